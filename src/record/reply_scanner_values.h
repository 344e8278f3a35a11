// Part of the value scanner (record/reply_scanner.h; see record/reply_fields.h for why the reply
// reader's parts are headers): the values below the root object's members, and the strings,
// numbers and literals of every value: checked, and a string decoded where the record takes it.
// Included by record/reply_scanner_root.h alone.
#ifndef RIRERUVE_RECORD_REPLY_SCANNER_VALUES_H
#define RIRERUVE_RECORD_REPLY_SCANNER_VALUES_H

#include <cstddef>

#include "record/reply_escapes.h"
#include "record/reply_numbers.h"
#include "record/reply_scanner.h"

namespace rireruve::record {
namespace {

// ---- Strings and escapes -------------------------------------------------------------------

// The cursor stands after the opening quote. With kDecode the decoded bytes go to `out`.
template <typename Blocks>
template <bool kDecode>
Step Scanner<Blocks>::scanString(char*& out) {
    for (;;) {
        if (!(kDecode ? copyToStopFast(out) : toStopFast())) return Step::truncated;
        if (*p_ == '"') {
            ++p_;
            return Step::ok;
        }
        if (*p_ == '\0') return Step::invalid;
        if (const Step step = scanEscape<kDecode>(out); step != Step::ok) return step;
    }
}

// The four hex digits from p_ + offset on. Digit by digit only where the bytes run out, so that
// a bad digit is told from a cut one.
template <typename Blocks>
Step Scanner<Blocks>::readHex4(std::size_t offset, unsigned& codeUnit) {
    if (static_cast<std::size_t>(end_ - p_) >= offset + 4) {
        const long unit = hex4(p_ + offset);
        if (unit < 0) return Step::invalid;
        codeUnit = static_cast<unsigned>(unit);
        return Step::ok;
    }
    codeUnit = 0;
    for (std::size_t i = offset; i < offset + 4; ++i) {
        if (!ensureByte(i)) return Step::truncated;
        const int digit = hexValue(p_[i]);
        if (digit < 0) return Step::invalid;
        codeUnit = codeUnit * 16 + static_cast<unsigned>(digit);
    }
    return Step::ok;
}

// The cursor stands on a backslash.
template <typename Blocks>
template <bool kDecode>
Step Scanner<Blocks>::scanEscape(char*& out) {
    if (!ensureByte(1)) return Step::truncated;
    const char simple = kOneCharacterEscapes.byte[static_cast<unsigned char>(p_[1])];
    if (simple == 0 && p_[1] != 'u') return Step::invalid;
    if (simple != 0) {
        if (kDecode) *out++ = simple;
        p_ += 2;
        return Step::ok;
    }
    unsigned codePoint = 0;
    if (const Step step = readHex4(2, codePoint); step != Step::ok) return step;
    p_ += 6;
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        // A high surrogate must be followed by a low surrogate escape; anything else would have
        // to be turned into bytes that stand for no character.
        if (!ensureByte() || (*p_ == '\\' && !ensureByte(1))) return Step::truncated;
        if (p_[0] != '\\' || p_[1] != 'u') return Step::invalid;
        unsigned low = 0;
        if (const Step step = readHex4(2, low); step != Step::ok) return step;
        if (low < 0xDC00 || low > 0xDFFF) return Step::invalid;
        p_ += 6;
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
    }
    if (kDecode) {
        if (codePoint == 0 && firstNul_ == nullptr) firstNul_ = out;
        out = encodeUtf8(codePoint, out);
    }
    return Step::ok;
}

// ---- Numbers and literals ------------------------------------------------------------------

template <typename Blocks>
Step Scanner<Blocks>::scanDigits() {
    if (!ensureByte()) return Step::truncated;
    if (!isDigit(*p_)) return Step::invalid;
    do {
        ++p_;
    } while (ensureByte() && isDigit(*p_));
    return Step::ok;
}

template <typename Blocks>
Step Scanner<Blocks>::scanNumber() {
    if (*p_ == '-') ++p_;
    if (!ensureByte()) return Step::truncated;
    if (*p_ == '0') {
        ++p_;
    } else if (const Step step = scanDigits(); step != Step::ok) {
        return step;
    }
    if (ensureByte() && *p_ == '.') {
        ++p_;
        if (const Step step = scanDigits(); step != Step::ok) return step;
    }
    if (ensureByte() && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (ensureByte() && (*p_ == '+' || *p_ == '-')) ++p_;
        if (const Step step = scanDigits(); step != Step::ok) return step;
    }
    return Step::ok;
}

template <typename Blocks>
Step Scanner<Blocks>::scanLiteral(const char* word) {
    for (; *word != '\0'; ++word, ++p_) {
        if (!ensureByte()) return Step::truncated;
        if (*p_ != *word) return Step::invalid;
    }
    return Step::ok;
}

// ---- Nested values -------------------------------------------------------------------------

// The cursor stands on the '{' or '[' of a value below the root's members: an explicit state
// machine over the container stack checks it up to its closing bracket and keeps nothing.
template <typename Blocks>
Step Scanner<Blocks>::skipNested(bool isArray) {
    stack_.push(isArray);
    ++p_;
    enum class Expect { firstKey, key, arrayStart, value, afterValue };
    Expect expect = isArray ? Expect::arrayStart : Expect::firstKey;
    char* scratch = arenaEnd_;
    for (;;) {
        Step step = Step::ok;
        switch (expect) {
            case Expect::firstKey:
                if (step = skipGapFast(); step != Step::ok) return step;
                if (!ensureByte()) return Step::truncated;
                if (*p_ == '}') {
                    expect = Expect::afterValue;  // which closes the empty container
                    continue;
                }
                [[fallthrough]];
            case Expect::key:
                if (!ensureByte()) return Step::truncated;
                if (*p_ != '"') return Step::invalid;
                ++p_;
                if (step = scanString<false>(scratch); step != Step::ok) return step;
                // Between a key and its colon only blanks may stand, no comment.
                skipBlanks();
                if (!ensureByte()) return Step::truncated;
                if (*p_ != ':') return Step::invalid;
                ++p_;
                if (step = skipGapFast(); step != Step::ok) return step;
                expect = Expect::value;
                continue;
            case Expect::arrayStart:
                // After '[' only blanks may stand before an empty array's ']'.
                skipBlanks();
                if (!ensureByte()) return Step::truncated;
                if (*p_ == ']') {
                    expect = Expect::afterValue;  // which closes the empty container
                    continue;
                }
                if (step = skipGapFast(); step != Step::ok) return step;
                expect = Expect::value;
                continue;
            case Expect::value: {
                if (!ensureByte()) return Step::truncated;
                const char first = *p_;
                if (first == '{' || first == '[') {
                    stack_.push(first == '[');
                    ++p_;
                    expect = first == '[' ? Expect::arrayStart : Expect::firstKey;
                    continue;
                }
                if (first == '"') {
                    ++p_;
                    step = scanString<false>(scratch);
                } else if (first == 't' || first == 'f' || first == 'n') {
                    step = scanLiteral(first == 't' ? "true" : first == 'f' ? "false" : "null");
                } else if (first == '-' || isDigit(first)) {
                    step = scanNumber();
                } else {
                    return Step::invalid;
                }
                if (step != Step::ok) return step;
                expect = Expect::afterValue;
                continue;
            }
            case Expect::afterValue: {
                if (stack_.empty()) return Step::ok;
                if (step = skipGapFast(); step != Step::ok) return step;
                if (!ensureByte()) return Step::truncated;
                const bool inArray = stack_.topIsArray();
                if (*p_ == (inArray ? ']' : '}')) {
                    ++p_;
                    stack_.pop();
                    continue;
                }
                if (*p_ != ',') return Step::invalid;
                ++p_;
                if (step = skipGapFast(); step != Step::ok) return step;
                expect = inArray ? Expect::value : Expect::key;
                continue;
            }
        }
    }
}

}  // namespace
}  // namespace rireruve::record

#endif
