// The reply's numbers, read exactly from their JSON text. Both take a number that the reply
// scanner has already found well formed, and leave `out` alone when they refuse it.
#ifndef RIRERUVE_EXCHANGE_REPLY_NUMBERS_H
#define RIRERUVE_EXCHANGE_REPLY_NUMBERS_H

#include <cstdint>

namespace rireruve::exchange {

// JSON's digits are ASCII's alone, whatever the locale.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// x, y, width and height: an integer as written (no fraction, no exponent, so 5.0 and 1e2 are
// refused) within 32 bits.
bool readInt32(const char* begin, const char* end, std::int32_t& out);

// type: any number whose integer part, truncated toward zero and taken exactly from the decimal
// digits and exponent, fits 64 bits.
bool readInt64IntegerPart(const char* begin, const char* end, std::int64_t& out);

}  // namespace rireruve::exchange

#endif
