#include "support/reply_oracle.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>

#include "support/bean_text.h"
#include "support/jsoncpp_tokens.h"

namespace rireruve::testing::oracle {

const char* const kFieldKeys[kFieldCount] = {"type", "msg1", "msg2", "msg3",  "msg4",  "msg5",
                                             "flag", "x",    "y",    "width", "height"};

namespace {

std::string textOf(const std::string& input) { return input.substr(0, input.find('\0')); }

std::string padded(const char* head, std::size_t length) {
    std::string out(head);
    out.resize(length, ' ');
    return out;
}

// JsonCpp's reading of `text`, past its two limits: numbers beyond double range become nulls,
// and containers nested past its depth limit are read on their own and replaced by a number of
// the same length, so that offsets stay those of `text`. `read` receives the text JsonCpp got.
std::optional<Json::Value> readWithJsonCpp(const std::string& text, std::string& read, unsigned& refusals,
                                           unsigned& workarounds, std::string& fault) {
    const TokenWalk walk = walkTokens(text);
    refusals |= walk.refusals;
    read = text;
    for (const auto& [begin, end] : walk.hugeNumbers) {
        read.replace(begin, end - begin, padded("null", end - begin));
        workarounds |= bit(kNumberPastDouble);
    }
    if (walk.tooDeepForJsonCpp) {
        workarounds |= bit(kDeepNesting);
        // Unbalanced brackets cannot make a value, whatever sits between them.
        if (!walk.rootClosed) return std::nullopt;
        for (const auto& [begin, end] : walk.deepContainers) {
            if (end - begin < 3) continue;  // an empty container holds no deeper value
            std::string innerRead;
            const std::optional<Json::Value> inner =
                readWithJsonCpp(read.substr(begin, end - begin), innerRead, refusals, workarounds, fault);
            if (!inner || inner->getOffsetLimit() != static_cast<std::ptrdiff_t>(end - begin)) {
                return std::nullopt;
            }
            // The blank in front keeps the number from joining a token before it.
            read.replace(begin, end - begin, padded(" 0", end - begin));
        }
    }
    Json::Reader reader;
    Json::Value root;
    try {
        if (!reader.parse(read.data(), read.data() + read.size(), root)) return std::nullopt;
    } catch (const std::exception& e) {
        // The token walk follows JsonCpp's parser to its first error, so no nesting it reaches
        // is left too deep for it.
        fault += "JsonCpp threw (" + std::string(e.what()) + ") on " + quoted(read.substr(0, 200)) + "\n";
        return std::nullopt;
    }
    return root;
}

// ---- The field rules on top of JsonCpp's values -------------------------------------------

enum Field : int { kType, kMsg1, kMsg2, kMsg3, kMsg4, kMsg5, kFlag, kX, kY, kWidth, kHeight };
static_assert(kHeight + 1 == kFieldCount);

int fieldOf(const std::string& key) {
    for (int f = 0; f < kFieldCount; ++f) {
        if (key == kFieldKeys[f]) return f;
    }
    return -1;
}

std::string* textField(Bean& b, int f) {
    std::string* texts[] = {&b.msg1, &b.msg2, &b.msg3, &b.msg4, &b.msg5};
    return texts[f - kMsg1];
}

std::int32_t* integerField(Bean& b, int f) {
    std::int32_t* integers[] = {&b.x, &b.y, &b.width, &b.height};
    return integers[f - kX];
}

// The integer part of a strict JSON number, toward zero, when it fits 64 bits. The decimal point
// is moved in the digit string itself and std::from_chars judges the range.
std::optional<std::int64_t> exactIntegerPart(std::string_view s) {
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    const std::size_t e = s.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        const bool negativeExponent = s[i] == '-';
        if (s[i] == '-' || s[i] == '+') ++i;
        for (; i < s.size(); ++i) {
            if (exponent < 1'000'000'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    const std::string_view mantissa = s.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::string digits(mantissa.substr(0, point));
    if (point < mantissa.size()) digits += mantissa.substr(point + 1);
    const long long digitCount = static_cast<long long>(digits.size());
    // Beyond 20 places past the digits only zero digits stay inside 64 bits, clamped or not.
    const long long integerLength = std::clamp(static_cast<long long>(point) + exponent, 0LL, digitCount + 20);
    std::string integer = digits.substr(0, static_cast<std::size_t>(std::min(integerLength, digitCount)));
    integer.append(static_cast<std::size_t>(std::max(0LL, integerLength - digitCount)), '0');
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    if (integer.empty()) return 0;
    if (negative) integer.insert(0, "-");
    std::int64_t value = 0;
    const char* const last = integer.data() + integer.size();
    const auto [end, error] = std::from_chars(integer.data(), last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// `type` as JsonCpp's number alone would give it.
std::optional<std::int64_t> typeFromJsonCpp(const Json::Value& v) {
    switch (v.type()) {
        case Json::intValue:
            return v.asInt64();
        case Json::uintValue:
            if (v.asUInt64() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(v.asUInt64());
        default: {
            const double whole = std::trunc(v.asDouble());
            if (!(whole >= -0x1p63 && whole < 0x1p63)) return std::nullopt;
            return static_cast<std::int64_t>(whole);
        }
    }
}

std::optional<std::int64_t> typeFromText(const Json::Value& v, const std::string& number, Verdict& verdict) {
    const std::optional<std::int64_t> exact = exactIntegerPart(number);
    const std::optional<std::int64_t> viaJsonCpp = typeFromJsonCpp(v);
    // Where JsonCpp's number is exact, the oracle's own arithmetic has to match it.
    const double d = v.asDouble();
    const double fraction = std::fabs(d - std::trunc(d));
    const bool exactInJsonCpp =
        v.type() != Json::realValue || (std::fabs(d) < 0x1p32 && fraction > 1e-5 && fraction < 1 - 1e-5);
    if (exactInJsonCpp && exact != viaJsonCpp) {
        verdict.oracleFault += "the oracle's integer part of " + number + " differs from JsonCpp's\n";
    }
    if (exact != viaJsonCpp) verdict.exemptions |= bit(kExactIntegerPart);
    return exact;
}

enum class Rules { jsonCppAlone, withExemptions };

void takeMembers(const Json::Value& root, const std::string& read, Rules rules, Verdict& verdict) {
    Bean& bean = verdict.record;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const int field = fieldOf(it.name());
        if (field < 0) continue;
        const Json::Value& v = *it;
        const bool isNumber = v.type() == Json::intValue || v.type() == Json::uintValue || v.type() == Json::realValue;
        const auto start = static_cast<std::size_t>(v.getOffsetStart());
        const auto limit = static_cast<std::size_t>(v.getOffsetLimit());
        const std::string number = isNumber ? read.substr(start, limit - start) : std::string();
        if (field == kType) {
            if (v.isBool()) {
                bean.type = v.asBool() ? 1 : 0;
            } else if (isNumber) {
                const std::optional<std::int64_t> type =
                    rules == Rules::jsonCppAlone ? typeFromJsonCpp(v) : typeFromText(v, number, verdict);
                if (type) bean.type = *type;
            }
        } else if (field <= kMsg5) {
            if (v.isString()) {
                std::string text = v.asString();
                text.resize(std::min(text.find('\0'), text.size()));
                *textField(bean, field) = text;
            }
        } else if (field == kFlag) {
            if (v.isBool()) bean.flag = v.asBool();
        } else if (isNumber && v.isInt()) {
            const bool writtenAsInteger = number.find_first_of(".eE") == std::string::npos;
            if (rules == Rules::jsonCppAlone || writtenAsInteger) {
                *integerField(bean, field) = v.asInt();
            } else {
                verdict.exemptions |= bit(kIntegerForm);
            }
        }
    }
}

}  // namespace

ReplyOracle::ReplyOracle(const std::string& input) {
    root_ = readWithJsonCpp(textOf(input), read_, refusals_, workarounds_, fault_);
}

Verdict ReplyOracle::after(const Bean& start) const {
    Verdict verdict{start, workarounds_, fault_};
    if (!root_ || !root_->isObject()) return verdict;
    if (refusals_ != 0) {
        verdict.exemptions |= refusals_;
        return verdict;
    }
    takeMembers(*root_, read_, Rules::withExemptions, verdict);
    return verdict;
}

JsonCppAlone jsonCppAloneAfter(const Bean& start, const std::string& input) {
    const std::string text = textOf(input);
    JsonCppAlone alone{start};
    Json::Reader reader;
    Json::Value root;
    try {
        if (!reader.parse(text.data(), text.data() + text.size(), root)) return alone;
    } catch (const std::exception&) {
        alone.threw = true;
        return alone;
    }
    if (root.isObject()) {
        Verdict verdict{start, 0, {}};
        takeMembers(root, text, Rules::jsonCppAlone, verdict);
        alone.record = verdict.record;
    }
    return alone;
}

}  // namespace rireruve::testing::oracle
