#include "standin/notation/field_rules.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "standin/notation/near_name.h"

namespace rireruve::standin {

namespace {

using Kind = JsonMember::Kind;

bool isText(std::string_view name) { return name.size() == 4 && name.substr(0, 3) == "msg"; }

// Whether an integer as written lies in the range of `Integer`.
template <typename Integer>
bool inRange(std::string_view written) {
    Integer value = 0;
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), value);
    return error == std::errc() && end == written.data() + written.size();
}

// The integer part of a number as written, which is what the library keeps of a type code.
std::string_view integerPart(std::string_view written) { return written.substr(0, written.find_first_of(".eE")); }

}  // namespace

const BeanField* fieldNamed(std::string_view key) {
    for (const BeanField& field : kBeanFields) {
        if (key == field.name) return &field;
    }
    return nullptr;
}

std::string skippedBecause(const JsonMember& member) {
    const BeanField* field = fieldNamed(member.key);
    if (field == nullptr) {
        std::vector<std::string_view> names;
        for (const BeanField& f : kBeanFields) names.push_back(f.name);
        return quotedText(member.key) + " is no field" + didYouMean(member.key, names);
    }
    const std::string name = field->name;
    const std::string shown = quotedText(member.key) + ": " + std::string(member.raw.substr(0, 60));
    const auto wrongKind = [&](const char* wanted) {
        return shown + " is " + kindName(member.kind) + ", and " + name + " takes " + wanted;
    };
    if (isText(name)) return member.kind == Kind::text ? "" : wrongKind("a text");
    if (name == "flag") return member.kind == Kind::boolean ? "" : wrongKind("true or false");
    if (name == "type") {
        if (member.kind == Kind::boolean) return "";
        if (member.kind != Kind::integer && member.kind != Kind::number) return wrongKind("a number");
        return inRange<std::int64_t>(integerPart(member.raw)) ? "" : shown + " is outside type's 64-bit range";
    }
    if (member.kind != Kind::integer) return wrongKind("an integer");
    return inRange<std::int32_t>(member.raw) ? "" : shown + " is outside " + name + "'s 32-bit range";
}

}  // namespace rireruve::standin
