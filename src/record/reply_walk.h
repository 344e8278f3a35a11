// Part of the reply reader (see record/reply_fields.h for why its parts are headers): the walk over
// a reply's bytes as they are received: its cursor and receives, the gaps between values, the runs
// of plain bytes in strings, the values themselves, nested ones skipped, and the root object's keys.
#ifndef RIRERUVE_RECORD_REPLY_WALK_H
#define RIRERUVE_RECORD_REPLY_WALK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "record/byte_blocks.h"
#include "record/container_stack.h"
#include "record/reply_escapes.h"
#include "record/reply_fields.h"
#include "record/reply_numbers.h"
#include "record/reply_stream.h"
#include "record/scan_steps.h"

namespace rireruve::record {
namespace {

// Reads the bytes from `begin` on. Where they run out it asks `stream` for more, if there is one,
// and goes on where it stood: the bytes stay where they arrived, so positions stay valid.
//
// A name ending in Fast is the inlined first try that a compact reply, as the service writes it,
// almost always takes; the member of the same name without it handles every other case.
//
// The walk checks every byte and keeps nothing: what the root object's members hold is the
// visitor's (record/reply_staging.h), which reads each member's value with the walk's own steps.
template <typename Blocks>
class ReplyWalk {
public:
    ReplyWalk(const char* begin, const char* end, ReplyStream* stream, char* arena)
        : begin_(begin), p_(begin), end_(end), stream_(stream), arenaEnd_(arena) {}

    // The root object, member by member: `visitor.member(field)` reads each member's value, the
    // cursor on its first byte; `field` is the member's field, or kNoField.
    template <typename Visitor>
    Scan root(Visitor& visitor);

private:
    template <typename>
    friend class ReplyStaging;

    // ---- Cursor and receives -----------------------------------------------------------------

    // Whether the byte at p_ + offset is in hand, receiving more, and so perhaps waiting on the
    // socket, while it is not.
    bool ensureByte(std::size_t offset = 0) {
        while (static_cast<std::size_t>(end_ - p_) <= offset) {
            if (!more()) return false;
        }
        return true;
    }
    // A receive that brings nothing means no more will come (the service closed), so the stream
    // is not asked again.
    bool more() {
        if (stream_ == nullptr || streamEnded_) return false;
        const std::size_t got = stream_->receiveMore();
        streamEnded_ = got == 0;
        end_ += got;
        return got != 0;
    }

    // ---- Gaps: blanks and comments -----------------------------------------------------------

    void skipBlanks() {
        while (ensureByte() && isBlank(*p_)) ++p_;
    }
    // Most gaps in a reply are empty: the next byte is neither blank nor the start of a comment.
    Step skipGapFast() {
        if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ' && *p_ != '/') return Step::ok;
        return skipGap();
    }
    Step skipGap();

    // ---- Runs of plain bytes in strings, a block at a time -----------------------------------

    // Most strings of a reply end within their first block, so that block is tried in place.
    bool toStopFast() {
        if (static_cast<std::size_t>(end_ - p_) >= Blocks::kWidth) {
            if (const auto stops = Blocks::stops(p_); stops != 0) {
                p_ += Blocks::firstStop(stops);
                return true;
            }
        }
        return toStop();
    }
    bool copyToStopFast(char*& out) {
        if (const char* const p = p_; static_cast<std::size_t>(end_ - p) >= Blocks::kWidth) {
            const auto stops = Blocks::stops(p);
            std::memcpy(out, p, Blocks::kWidth);
            if (stops != 0) {
                const std::size_t n = Blocks::firstStop(stops);
                p_ = p + n;
                out += n;
                return true;
            }
        }
        return copyToStop(out);
    }
    // The length of a string that ends within the block at p_ with no escape before its closing
    // quote, or -1. Whether the first stop is the quote comes from the masks, not from reading
    // the byte again once its place is known.
    long plainLengthFast() const {
        if (static_cast<std::size_t>(end_ - p_) < Blocks::kWidth) return -1;
        const auto stops = Blocks::stops(p_);
        if ((stops & (0 - stops) & Blocks::quotes(p_)) == 0) return -1;
        return static_cast<long>(Blocks::firstStop(stops));
    }
    bool toStop();
    bool copyToStop(char*& out);
    // Inlined whatever the compiler's count says: out of line, the block loop's cursors would live
    // in memory instead of registers.
    [[gnu::always_inline]] static inline bool decodeEasyEscape(const char*& p, char*& o, const char* end);
    // Where the bytes in hand end less than a block after p: the stops among them, found with the
    // block that ends where they end (its bytes before p were read already), so that no short
    // tail is searched a byte at a time. Byte p is bit 0. Only when a block's worth is in hand.
    bool tailFits() const { return static_cast<std::size_t>(end_ - begin_) >= Blocks::kWidth; }
    auto tailStops(const char* p) const {
        const char* const window = end_ - Blocks::kWidth;
        return Blocks::stops(window) >> (static_cast<std::size_t>(p - window) * Blocks::kBitsPerByte);
    }

    // ---- Values: strings and escapes, numbers, literals, nested values ------------------------

    template <bool kDecode>
    Step scanString(char*& out);
    template <bool kDecode>
    Step scanEscape(char*& out);
    Step readHex4(std::size_t offset, unsigned& codeUnit);
    Step scanNumber();
    Step scanDigits();
    Step scanLiteral(const char* word);
    Step skipNested(bool isArray);
    // The states of skipNested, each of which passes its bytes and names the next.
    enum class Expect { firstKey, key, arrayStart, value, afterValue };
    Step nestedKey(Expect& expect, char*& scratch);
    Step nestedArrayStart(Expect& expect);
    Step nestedValue(Expect& expect, char*& scratch);
    Step nestedAfterValue(Expect& expect);

    // ---- The root object's keys ---------------------------------------------------------------

    // The field whose key stands compact at p_ (after its opening quote), followed by its closing
    // quote and the colon, which it then passes; kNoField, moving nothing, for any other bytes.
    int compactKeyFast() {
        constexpr std::size_t kWordBytes = CompactKeys::kWordBytes;
        const std::size_t inHand = static_cast<std::size_t>(end_ - p_);
        std::uint64_t word;
        if (inHand >= kWordBytes) {
            word = blocks::loadWord(p_);
        } else if (inHand != 0 && static_cast<std::size_t>(end_ - begin_) >= kWordBytes) {
            // Near the end of the bytes in hand, as the last key of a reply stands: the word that
            // ends where they end, its bytes before p_ shifted out and zeros in their place, which
            // no key's closing quote and colon match.
            word = blocks::loadWord(end_ - kWordBytes) >> (8 * (kWordBytes - inHand));
        } else {
            return kNoField;
        }
        const int field = kCompactKeys.fieldOf(word);
        if (field != kNoField) p_ += kCompactKeys.length[field];
        return field;
    }
    Step readKey(int& field);
    // After a root member's value: past the comma to the next key's opening quote (`more` true),
    // or onto the closing brace.
    Step toNextMember(bool& more);

    const char* const begin_;
    const char* p_;
    const char* end_;
    // Const, so that where there is no stream (setJson) the compiler drops every receive.
    ReplyStream* const stream_;
    bool streamEnded_ = false;
    // Past the last decoded byte that is kept; a key with escapes is decoded beyond it.
    char* arenaEnd_;
    // Where the string being decoded took its first \u0000, if it did.
    char* firstNul_ = nullptr;
    ContainerStack stack_;
};

// ---- Gaps ----------------------------------------------------------------------------------

// Whitespace and comments. Ends on the first byte of neither, or where the bytes run out.
template <typename Blocks>
Step ReplyWalk<Blocks>::skipGap() {
    for (;;) {
        skipBlanks();
        if (!ensureByte() || *p_ != '/') return Step::ok;
        if (!ensureByte(1)) return Step::truncated;
        if (p_[1] == '/') {
            p_ += 2;
            for (; ensureByte() && *p_ != '\n' && *p_ != '\r'; ++p_) {
                if (*p_ == '\0') return Step::invalid;
            }
        } else if (p_[1] == '*') {
            p_ += 2;
            for (;; ++p_) {
                if (!ensureByte()) return Step::truncated;
                if (*p_ == '\0') return Step::invalid;
                if (*p_ == '*') {
                    if (!ensureByte(1)) return Step::truncated;
                    if (p_[1] == '/') break;
                }
            }
            p_ += 2;
        } else {
            return Step::invalid;
        }
    }
}

// ---- Runs ----------------------------------------------------------------------------------

// Moves p_ to the next '"', '\\' or NUL; false when the bytes run out first.
template <typename Blocks>
bool ReplyWalk<Blocks>::toStop() {
    for (;;) {
        const char* p = p_;
        const char* const end = end_;
        while (static_cast<std::size_t>(end - p) >= Blocks::kWidth) {
            const auto stops = Blocks::stops(p);
            if (stops != 0) {
                p_ = p + Blocks::firstStop(stops);
                return true;
            }
            p += Blocks::kWidth;
        }
        if (p != end && tailFits()) {
            if (const auto stops = tailStops(p); stops != 0) {
                p_ = p + Blocks::firstStop(stops);
                return true;
            }
            p = end;
        }
        for (; p != end; ++p) {
            if (*p == '"' || *p == '\\' || *p == '\0') {
                p_ = p;
                return true;
            }
        }
        p_ = p;
        if (!more()) return false;
    }
}

// An escape at p that needs no care, decoded to o, both moved past it: one of one character, or a
// \u escape of a character that is neither a surrogate nor NUL, all of whose bytes are in hand.
// False, moving nothing, for anything else, which is left to scanEscape.
template <typename Blocks>
bool ReplyWalk<Blocks>::decodeEasyEscape(const char*& p, char*& o, const char* end) {
    if (*p != '\\' || end - p < 6) return false;
    if (const char simple = kOneCharacterEscapes.byte[static_cast<unsigned char>(p[1])]; simple != 0) {
        *o++ = simple;
        p += 2;
        return true;
    }
    if (p[1] != 'u') return false;
    const long unit = hex4(p + 2);
    if (unit <= 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
    o = encodeUtf8(static_cast<unsigned>(unit), o);
    p += 6;
    return true;
}

// The same as toStop, copying the bytes passed over to `out`, and decoding on the way the escapes
// that need no care (decodeEasyEscape).
// A block is copied whole before it is searched; the arena's slack takes the bytes past the stop.
template <typename Blocks>
bool ReplyWalk<Blocks>::copyToStop(char*& out) {
    // In locals: a store through `o` might otherwise alias the members, which would then be
    // reloaded after every block.
    char* o = out;
    for (;;) {
        const char* p = p_;
        const char* const end = end_;
        while (static_cast<std::size_t>(end - p) >= Blocks::kWidth) {
            std::memcpy(o, p, Blocks::kWidth);
            const auto stops = Blocks::stops(p);
            if (stops == 0) {
                p += Blocks::kWidth;
                o += Blocks::kWidth;
                continue;
            }
            const std::size_t n = Blocks::firstStop(stops);
            p += n;
            o += n;
            if (decodeEasyEscape(p, o, end)) continue;
            p_ = p;
            out = o;
            return true;
        }
        if (p != end && tailFits()) {
            const auto stops = tailStops(p);
            const std::size_t n = stops != 0 ? Blocks::firstStop(stops) : static_cast<std::size_t>(end - p);
            std::memcpy(o, p, n);
            p += n;
            o += n;
            if (p != end) {
                p_ = p;
                out = o;
                return true;
            }
        }
        for (; p != end; ++p) {
            if (*p == '"' || *p == '\\' || *p == '\0') {
                p_ = p;
                out = o;
                return true;
            }
            *o++ = *p;
        }
        p_ = p;
        if (!more()) {
            out = o;
            return false;
        }
    }
}

// ---- Strings and escapes -------------------------------------------------------------------

// The cursor stands after the opening quote. With kDecode the decoded bytes go to `out`.
template <typename Blocks>
template <bool kDecode>
Step ReplyWalk<Blocks>::scanString(char*& out) {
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
Step ReplyWalk<Blocks>::readHex4(std::size_t offset, unsigned& codeUnit) {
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
Step ReplyWalk<Blocks>::scanEscape(char*& out) {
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
Step ReplyWalk<Blocks>::scanDigits() {
    if (!ensureByte()) return Step::truncated;
    if (!isDigit(*p_)) return Step::invalid;
    do {
        ++p_;
    } while (ensureByte() && isDigit(*p_));
    return Step::ok;
}

template <typename Blocks>
Step ReplyWalk<Blocks>::scanNumber() {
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
Step ReplyWalk<Blocks>::scanLiteral(const char* word) {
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
Step ReplyWalk<Blocks>::skipNested(bool isArray) {
    stack_.push(isArray);
    ++p_;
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
                step = nestedKey(expect, scratch);
                break;
            case Expect::key:
                step = nestedKey(expect, scratch);
                break;
            case Expect::arrayStart:
                step = nestedArrayStart(expect);
                break;
            case Expect::value:
                step = nestedValue(expect, scratch);
                break;
            case Expect::afterValue:
                if (stack_.empty()) return Step::ok;
                step = nestedAfterValue(expect);
                break;
        }
        if (step != Step::ok) return step;
    }
}

// A member's key, its colon and the gap after it.
template <typename Blocks>
Step ReplyWalk<Blocks>::nestedKey(Expect& expect, char*& scratch) {
    if (!ensureByte()) return Step::truncated;
    if (*p_ != '"') return Step::invalid;
    ++p_;
    if (const Step step = scanString<false>(scratch); step != Step::ok) return step;
    // Between a key and its colon only blanks may stand, no comment.
    skipBlanks();
    if (!ensureByte()) return Step::truncated;
    if (*p_ != ':') return Step::invalid;
    ++p_;
    expect = Expect::value;
    return skipGapFast();
}

// After '[' only blanks may stand before an empty array's ']'.
template <typename Blocks>
Step ReplyWalk<Blocks>::nestedArrayStart(Expect& expect) {
    skipBlanks();
    if (!ensureByte()) return Step::truncated;
    if (*p_ == ']') {
        expect = Expect::afterValue;  // which closes the empty container
        return Step::ok;
    }
    expect = Expect::value;
    return skipGapFast();
}

// A value: a container opens, anything else is passed whole.
template <typename Blocks>
Step ReplyWalk<Blocks>::nestedValue(Expect& expect, char*& scratch) {
    if (!ensureByte()) return Step::truncated;
    const char first = *p_;
    if (first == '{' || first == '[') {
        stack_.push(first == '[');
        ++p_;
        expect = first == '[' ? Expect::arrayStart : Expect::firstKey;
        return Step::ok;
    }
    expect = Expect::afterValue;
    if (first == '"') {
        ++p_;
        return scanString<false>(scratch);
    }
    if (first == 't' || first == 'f' || first == 'n') {
        return scanLiteral(first == 't' ? "true" : first == 'f' ? "false" : "null");
    }
    if (first == '-' || isDigit(first)) return scanNumber();
    return Step::invalid;
}

// After a value in an open container: its closing bracket, or a comma and what follows it.
template <typename Blocks>
Step ReplyWalk<Blocks>::nestedAfterValue(Expect& expect) {
    if (const Step step = skipGapFast(); step != Step::ok) return step;
    if (!ensureByte()) return Step::truncated;
    const bool inArray = stack_.topIsArray();
    if (*p_ == (inArray ? ']' : '}')) {
        ++p_;
        stack_.pop();
        return Step::ok;
    }
    if (*p_ != ',') return Step::invalid;
    ++p_;
    expect = inArray ? Expect::value : Expect::key;
    return skipGapFast();
}

// ---- The root object's keys ----------------------------------------------------------------

// The cursor stands after the opening quote of a root member's key. A key without escapes is
// matched where it stands; one with escapes is decoded past the kept texts and forgotten once
// matched.
template <typename Blocks>
Step ReplyWalk<Blocks>::readKey(int& field) {
    const char* const begin = p_;
    if (const long length = plainLengthFast(); length >= 0) {
        field = fieldNamed(begin, static_cast<std::size_t>(length));
        p_ = begin + length + 1;
        return Step::ok;
    }
    if (!toStopFast()) return Step::truncated;
    if (*p_ == '"') {
        field = fieldNamed(begin, static_cast<std::size_t>(p_ - begin));
        ++p_;
        return Step::ok;
    }
    char* const decoded = arenaEnd_;
    char* out = decoded;
    std::memcpy(out, begin, static_cast<std::size_t>(p_ - begin));
    out += p_ - begin;
    if (const Step step = scanString<true>(out); step != Step::ok) return step;
    field = fieldNamed(decoded, static_cast<std::size_t>(out - decoded));
    return Step::ok;
}

// ---- The root object -----------------------------------------------------------------------

// Each byte that should come next in a compact text, as the service writes it, is tried before any
// gap.
template <typename Blocks>
template <typename Visitor>
Scan ReplyWalk<Blocks>::root(Visitor& visitor) {
    if (const Step step = skipGapFast(); step != Step::ok) return scanEndedBy(step);
    if (!ensureByte()) return Scan::truncated;
    if (*p_ != '{') return Scan::notObject;
    ++p_;
    if (const Step step = skipGapFast(); step != Step::ok) return scanEndedBy(step);
    if (!ensureByte()) return Scan::truncated;
    if (*p_ == '}') return Scan::complete;
    if (*p_ != '"') return Scan::invalid;
    for (;;) {
        ++p_;
        int field = compactKeyFast();
        if (field == kNoField) {
            if (const Step step = readKey(field); step != Step::ok) return scanEndedBy(step);
            // Between a key and its colon only blanks may stand, no comment.
            if (p_ == end_ || *p_ != ':') {
                skipBlanks();
                if (!ensureByte()) return Scan::truncated;
                if (*p_ != ':') return Scan::invalid;
            }
            ++p_;
        }
        if (const Step step = skipGapFast(); step != Step::ok) return scanEndedBy(step);
        if (!ensureByte()) return Scan::truncated;
        if (const Step step = visitor.member(field); step != Step::ok) return scanEndedBy(step);
        if (static_cast<std::size_t>(end_ - p_) >= 2 && p_[0] == ',' && p_[1] == '"') {
            ++p_;
            continue;
        }
        bool more = false;
        if (const Step step = toNextMember(more); step != Step::ok) return scanEndedBy(step);
        if (!more) return Scan::complete;
    }
}

template <typename Blocks>
Step ReplyWalk<Blocks>::toNextMember(bool& more) {
    if (p_ == end_ || (*p_ != ',' && *p_ != '}')) {
        if (const Step step = skipGap(); step != Step::ok) return step;
        if (!ensureByte()) return Step::truncated;
    }
    if (*p_ == '}') return Step::ok;
    if (*p_ != ',') return Step::invalid;
    ++p_;
    if (p_ == end_ || *p_ != '"') {
        if (const Step step = skipGap(); step != Step::ok) return step;
        if (!ensureByte()) return Step::truncated;
    }
    if (*p_ != '"') return Step::invalid;
    more = true;
    return Step::ok;
}

}  // namespace
}  // namespace rireruve::record

#endif  // RIRERUVE_RECORD_REPLY_WALK_H
