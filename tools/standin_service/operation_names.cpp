/*
 * Translates between operation names and type codes in both directions. A key is tried against the
 * table first and as a number after that; requireOperationCode turns a failed search into an
 * exception with a suggestion, and operationLabel falls back to hexadecimal for a code the table
 * lacks.
 */
#include "standin_service/operation_names.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin_service/near_name.h"

namespace rireruve::standin {

std::string hexCode(std::int64_t code) {
    char text[32];
    if (code < 0) {
        // Subtracting as unsigned gives the magnitude even of the smallest code, which has no
        // positive counterpart in 64 bits: -5 becomes "-0x5".
        std::snprintf(text, sizeof text, "-0x%llx", 0ULL - static_cast<unsigned long long>(code));
    } else {
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(code));
    }
    return text;
}

std::optional<std::int64_t> findOperationCode(std::string_view key) {
    for (const OperationName& entry : kOperationNames) {
        const bool luaName = entry.luaFunction != nullptr && key == entry.luaFunction;
        if (key == entry.method || luaName) return entry.code;
    }
    std::string_view digits = key;
    int base = 10;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // The sign comes before the prefix, so "-0x5" is read and "0x-5" is refused below. A bare "0x"
    // stays decimal and fails at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // The negative side reaches one further: -0x8000000000000000 is accepted, the same digits
    // without the minus are not.
    const std::uint64_t limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
    if (magnitude > limit) return std::nullopt;
    // Negation in unsigned arithmetic, so that the smallest code does not overflow.
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

std::int64_t requireOperationCode(std::string_view key) {
    const std::optional<std::int64_t> code = findOperationCode(key);
    if (!code) {
        // Both spellings of each operation are offered to the search for a near name, leaving out
        // the null Lua names, from which no string_view can be made.
        std::vector<std::string_view> names;
        for (const OperationName& entry : kOperationNames) {
            names.push_back(entry.method);
            if (entry.luaFunction != nullptr) names.push_back(entry.luaFunction);
        }
        throw std::invalid_argument("\"" + std::string(key) + "\" is neither an operation name nor a type code" +
                                    didYouMean(key, names));
    }
    return *code;
}

std::string operationLabel(std::int64_t code) {
    const char* name = operationName(code);
    return name != nullptr ? std::string(name) : "type " + hexCode(code);
}

}  // namespace rireruve::standin
