#include "standin/notation/operation_names.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/notation/line_file.h"
#include "standin/notation/near_name.h"

namespace rireruve::standin {

std::string hexCode(std::int64_t code) {
    char text[32];
    if (code < 0) {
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
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const std::uint64_t limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
    if (magnitude > limit) return std::nullopt;
    // Negation in unsigned arithmetic, so that the smallest code does not overflow.
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

std::int64_t requireOperationCode(std::string_view key) {
    const std::optional<std::int64_t> code = findOperationCode(key);
    if (!code) {
        std::vector<std::string_view> names;
        for (const OperationName& entry : kOperationNames) {
            names.push_back(entry.method);
            if (entry.luaFunction != nullptr) names.push_back(entry.luaFunction);
        }
        throw LineFault(
            "\"" + std::string(key) + "\" is neither an operation name nor a type code" + didYouMean(key, names),
            key.data());
    }
    if (operationName(*code) == nullptr) {
        // A typo of a code (0x8030 for 0x8003) would otherwise answer nothing the script sends.
        std::vector<std::string> codes;
        for (const OperationName& entry : kOperationNames) codes.push_back(hexCode(entry.code));
        const std::vector<std::string_view> names(codes.begin(), codes.end());
        const std::string_view near = nearestName(hexCode(*code), names);
        const std::string meant = near.empty() ? ""
                                               : " (did you mean " + std::string(near) + ", " +
                                                     operationLabel(*findOperationCode(near)) + "?)";
        throw LineFault("no operation uses type code " + hexCode(*code) + meant + "; --help lists them", key.data());
    }
    return *code;
}

namespace {

const OperationName* entryOf(std::int64_t code) {
    for (const OperationName& entry : kOperationNames) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

std::vector<std::string_view> sentFields(const OperationName& entry) {
    std::vector<std::string_view> fields;
    for (std::string_view rest = entry.sends; !rest.empty();) {
        const std::size_t blank = std::min(rest.find(' '), rest.size());
        fields.push_back(rest.substr(0, blank));
        rest.remove_prefix(std::min(blank + 1, rest.size()));
    }
    return fields;
}

}  // namespace

bool operationSends(std::int64_t code, std::string_view field) {
    const OperationName* entry = entryOf(code);
    if (entry == nullptr || field == "type") return true;
    const std::vector<std::string_view> fields = sentFields(*entry);
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

std::string fieldsSentBy(std::int64_t code) {
    const OperationName* entry = entryOf(code);
    const std::vector<std::string_view> fields =
        entry != nullptr ? sentFields(*entry) : std::vector<std::string_view>();
    if (fields.empty()) return "no field";
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == fields.size() ? " and " : ", ") + std::string(fields[i]);
    }
    return text;
}

std::string operationLabel(std::int64_t code) {
    const char* name = operationName(code);
    return name != nullptr ? std::string(name) : "type " + hexCode(code);
}

}  // namespace rireruve::standin
