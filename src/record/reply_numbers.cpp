// Numbers of the reply text, from the text itself: the walk has checked their grammar, and
// nothing goes through a double, which would round large values.

#include "record/reply_numbers.h"

#include <cstdint>
#include <limits>

namespace rireruve::record {

bool readInt64IntegerPart(const char* p, const char* end, std::int64_t& out) {
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const intBegin = p;
    while (p != end && isDigit(*p)) ++p;
    const char* const intEnd = p;
    const char* fracBegin = p;
    const char* fracEnd = p;
    if (p != end && *p == '.') {
        fracBegin = ++p;
        while (p != end && isDigit(*p)) ++p;
        fracEnd = p;
    }
    std::int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; p != end; ++p) {
            // Saturate: any exponent beyond this range moves every digit out of or into the
            // integer part alike, and the text cannot hold that many digits anyway.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }

    // The significant digits are the integer digits followed by the fraction digits; the decimal
    // point stands `pointPosition` digits from their start.
    auto digitAt = [&](std::int64_t i) -> int {
        const std::int64_t intCount = intEnd - intBegin;
        return i < intCount ? intBegin[i] - '0' : fracBegin[i - intCount] - '0';
    };
    const std::int64_t digitCount = (intEnd - intBegin) + (fracEnd - fracBegin);
    std::int64_t first = 0;
    while (first < digitCount && digitAt(first) == 0) ++first;
    if (first == digitCount) {
        out = 0;
        return true;
    }
    const std::int64_t pointPosition = (intEnd - intBegin) + exponent;

    // magnitude = the digits [first, pointPosition), with zeros past the last digit.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    if (first < pointPosition) {
        if (pointPosition - first > 19) return false;
        for (std::int64_t i = first; i < pointPosition; ++i) {
            const int digit = i < digitCount ? digitAt(i) : 0;
            if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / 10) return false;
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit);
        }
    }
    out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace rireruve::record
