#include "rapidjson_baseline.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace rireruve::bench {

namespace {

void readType(const rapidjson::Value& v, std::int64_t& out) {
    if (v.IsBool()) {
        out = v.GetBool() ? 1 : 0;
    } else if (v.IsInt64()) {
        out = v.GetInt64();
    } else if (v.IsDouble() && v.GetDouble() > -9223372036854775808.0 && v.GetDouble() < 9223372036854775808.0) {
        out = static_cast<std::int64_t>(v.GetDouble());
    }
}

void readText(const rapidjson::Value& v, std::string& out) {
    if (!v.IsString()) return;
    const std::string_view text(v.GetString(), v.GetStringLength());
    out.assign(text.substr(0, text.find('\0')));
}

void readInt32(const rapidjson::Value& v, std::int32_t& out) {
    if (v.IsInt()) out = v.GetInt();
}

}  // namespace

bool rapidJsonFill(const char* text, std::size_t length, Bean& record) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseCommentsFlag>(text, length);
    if (document.HasParseError() || !document.IsObject()) return false;
    for (const auto& member : document.GetObject()) {
        const std::string_view key(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& v = member.value;
        if (key == "type") {
            readType(v, record.type);
        } else if (key == "msg1") {
            readText(v, record.msg1);
        } else if (key == "msg2") {
            readText(v, record.msg2);
        } else if (key == "msg3") {
            readText(v, record.msg3);
        } else if (key == "msg4") {
            readText(v, record.msg4);
        } else if (key == "msg5") {
            readText(v, record.msg5);
        } else if (key == "flag") {
            if (v.IsBool()) record.flag = v.GetBool();
        } else if (key == "x") {
            readInt32(v, record.x);
        } else if (key == "y") {
            readInt32(v, record.y);
        } else if (key == "width") {
            readInt32(v, record.width);
        } else if (key == "height") {
            readInt32(v, record.height);
        }
    }
    return true;
}

}  // namespace rireruve::bench
