// The reply's numbers, read exactly from their JSON text. The readings take a number that the
// reply's walk has already found well formed, and leave `out` alone when they refuse it.
#ifndef RIRERUVE_RECORD_REPLY_NUMBERS_H
#define RIRERUVE_RECORD_REPLY_NUMBERS_H

#include <cstdint>

namespace rireruve::record {

// JSON's digits are ASCII's alone, whatever the locale.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An integer as written (digits with an optional leading minus: no fraction, no exponent, so 5.0
// and 1e2 are not) of at most 18 digits, which every 64-bit integer holds; false for any other
// number. Inline, as most members of a reply are such numbers. x, y, width and height take only
// these, and within 32 bits; the integers of 19 digits and more are all beyond that.
inline bool readPlainInteger(const char* p, const char* end, std::int64_t& out) {
    const bool negative = *p == '-';
    if (negative) ++p;
    if (end - p > 18) return false;
    std::int64_t magnitude = 0;
    for (; p != end; ++p) {
        if (!isDigit(*p)) return false;
        magnitude = magnitude * 10 + (*p - '0');
    }
    out = negative ? -magnitude : magnitude;
    return true;
}

// type: any number whose integer part, truncated toward zero and taken exactly from the decimal
// digits and exponent, fits 64 bits.
bool readInt64IntegerPart(const char* begin, const char* end, std::int64_t& out);

}  // namespace rireruve::record

#endif
