/*
 * Parses a reply into a RapidJSON tree, then walks the root object's members in order, giving
 * fillField a key test and a typed view of each value.
 */
#include "rapidjson_baseline.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "record_fields.h"

namespace rireruve::bench {

namespace {

struct MemberValue {
    const rapidjson::Value& v;

    // The strict bounds keep the cast from double within range: 2.9 becomes 2, while 1e19 leaves
    // out unchanged, as other kinds of value do.
    void readType(std::int64_t& out) const {
        if (v.IsBool()) {
            out = v.GetBool() ? 1 : 0;
        } else if (v.IsInt64()) {
            out = v.GetInt64();
        } else if (v.IsDouble() && v.GetDouble() > -9223372036854775808.0 && v.GetDouble() < 9223372036854775808.0) {
            out = static_cast<std::int64_t>(v.GetDouble());
        }
    }
    void readText(std::string& out) const {
        if (!v.IsString()) return;
        const std::string_view text(v.GetString(), v.GetStringLength());
        // Without a NUL, find gives npos and substr keeps the whole text.
        out.assign(text.substr(0, text.find('\0')));
    }
    void readFlag(bool& out) const {
        if (v.IsBool()) out = v.GetBool();
    }
    void readInt32(std::int32_t& out) const {
        if (v.IsInt()) out = v.GetInt();
    }
};

}  // namespace

bool rapidJsonFill(const char* text, std::size_t length, Bean& record) {
    rapidjson::Document document;
    // Parsing stops after the first complete value, so text following it is no error; comments are
    // accepted too.
    document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseCommentsFlag>(text, length);
    if (document.HasParseError() || !document.IsObject()) return false;
    for (const auto& member : document.GetObject()) {
        // The view points into the document, which outlives the loop.
        const std::string_view key(member.name.GetString(), member.name.GetStringLength());
        const MemberValue value{member.value};
        fillField(
            record, [&key](const char* name) { return key == name; }, value);
    }
    return true;
}

}  // namespace rireruve::bench
