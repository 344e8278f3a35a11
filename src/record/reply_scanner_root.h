// Part of the value scanner (record/reply_scanner.h): the root object and its members, the only
// values that reach the staged reply. Included by record/reply_reader.cpp alone, which holds the
// entry points.
#ifndef RIRERUVE_RECORD_REPLY_SCANNER_ROOT_H
#define RIRERUVE_RECORD_REPLY_SCANNER_ROOT_H

#include <cstdint>
#include <cstring>

#include "record/byte_blocks.h"
#include "record/reply_fields.h"
#include "record/reply_numbers.h"
#include "record/reply_scanner.h"
#include "record/reply_scanner_values.h"

namespace rireruve::record {
namespace {

// ---- The root object's members -------------------------------------------------------------

// The cursor stands after the opening quote of a root member's key. A key without escapes is
// matched where it stands; one with escapes is decoded past the kept texts and forgotten once
// matched.
template <typename Blocks>
Step Scanner<Blocks>::readKey(int& field) {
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

// The cursor stands after the opening quote of a text the record takes. A text without escapes
// is staged where it stands; one with escapes is decoded into the arena.
template <typename Blocks>
Step Scanner<Blocks>::stageText(int field) {
    const char* const raw = p_;
    // Texts the service leaves empty are most of a reply's texts.
    if (raw != end_ && *raw == '"') {
        ++p_;
        staged_.stageText(field, raw, 0);
        return Step::ok;
    }
    if (const long length = plainLengthFast(); length >= 0) {
        p_ = raw + length + 1;
        staged_.stageText(field, raw, static_cast<std::size_t>(length));
        return Step::ok;
    }
    if (!toStopFast()) return Step::truncated;
    const std::size_t rawLength = static_cast<std::size_t>(p_ - raw);
    if (*p_ == '"') {
        ++p_;
        staged_.stageText(field, raw, rawLength);
        return Step::ok;
    }
    char* const begin = arenaEnd_;
    std::memcpy(begin, raw, rawLength);
    char* out = begin + rawLength;
    firstNul_ = nullptr;
    if (const Step step = scanString<true>(out); step != Step::ok) return step;
    // A decoded \u0000 ends the field, as a NUL ends every text of the system.
    staged_.stageText(field, begin, static_cast<std::size_t>((firstNul_ != nullptr ? firstNul_ : out) - begin));
    arenaEnd_ = out;
    return Step::ok;
}

// The cursor stands on the first byte of a root member's value; `field` is its field, or kNoField.
template <typename Blocks>
Step Scanner<Blocks>::rootValue(int field) {
    const char first = *p_;
    switch (first) {
        case '"': {
            ++p_;
            if (isText(field)) return stageText(field);
            staged_.refuse(field);
            char* scratch = arenaEnd_;
            return scanString<false>(scratch);
        }
        case '{':
        case '[':
            staged_.refuse(field);
            return skipNested(first == '[');
        case 't':
        case 'f':
        case 'n': {
            const Step step = scanLiteral(first == 't' ? "true" : first == 'f' ? "false" : "null");
            if (step != Step::ok) return step;
            if (field == kType && first != 'n') {
                staged_.type = first == 't' ? 1 : 0;
                staged_.accept(field);
            } else if (field == kFlag && first != 'n') {
                staged_.flag = first == 't';
                staged_.accept(field);
            } else {
                staged_.refuse(field);
            }
            return Step::ok;
        }
        default: {
            if (first != '-' && !isDigit(first)) return Step::invalid;
            const char* const begin = p_;
            // Most numbers of a reply are short integers whose next byte is in hand already: read in
            // the same loop that finds their end.
            const char* const digits = p_ + (first == '-');
            const char* p = digits;
            std::uint64_t magnitude = 0;
            for (unsigned digit; p != end_ && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
                magnitude = magnitude * 10 + digit;
            }
            const std::size_t count = static_cast<std::size_t>(p - digits);
            // 'E' | 0x20 is 'e'. From one to 18 digits, the first 0 only alone: no overflow, no other
            // form.
            if (p != end_ && *p != '.' && (*p | 0x20) != 'e' && count - 1 < 18 && (*digits != '0' || count == 1)) {
                p_ = p;
                const auto integer = static_cast<std::int64_t>(magnitude);
                stageInteger(field, first == '-' ? -integer : integer);
                return Step::ok;
            }
            if (const Step step = scanNumber(); step != Step::ok) return step;
            if (std::int64_t integer = 0; readPlainInteger(begin, p_, integer)) {
                stageInteger(field, integer);
            } else if (field == kType && readInt64IntegerPart(begin, p_, staged_.type)) {
                staged_.accept(field);
            } else {
                staged_.refuse(field);
            }
            return Step::ok;
        }
    }
}

// An integer written as one: `type` takes it whole, the four int32 fields when it fits.
template <typename Blocks>
void Scanner<Blocks>::stageInteger(int field, std::int64_t integer) {
    if (field == kType) {
        staged_.type = integer;
        staged_.accept(field);
    } else if (isInt32(field) && integer >= INT32_MIN && integer <= INT32_MAX) {
        staged_.integer[field - kX] = static_cast<std::int32_t>(integer);
        staged_.accept(field);
    } else {
        staged_.refuse(field);
    }
}

// The root object, member by member; only its members reach the staged reply. Each byte that
// should come next in a compact text, as the service writes it, is tried before any gap.
template <typename Blocks>
Scan Scanner<Blocks>::run() {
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
        if (const Step step = rootValue(field); step != Step::ok) return scanEndedBy(step);
        if (static_cast<std::size_t>(end_ - p_) >= 2 && p_[0] == ',' && p_[1] == '"') {
            ++p_;
            continue;
        }
        if (p_ == end_ || (*p_ != ',' && *p_ != '}')) {
            if (const Step step = skipGap(); step != Step::ok) return scanEndedBy(step);
            if (!ensureByte()) return Scan::truncated;
        }
        if (*p_ == '}') return Scan::complete;
        if (*p_ != ',') return Scan::invalid;
        ++p_;
        if (p_ == end_ || *p_ != '"') {
            if (const Step step = skipGap(); step != Step::ok) return scanEndedBy(step);
            if (!ensureByte()) return Scan::truncated;
        }
        if (*p_ != '"') return Scan::invalid;
    }
}

}  // namespace
}  // namespace rireruve::record

#endif  // RIRERUVE_RECORD_REPLY_SCANNER_ROOT_H
