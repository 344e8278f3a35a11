#include "jsoncpp_baseline.h"

#include <cstdint>
#include <cstring>

namespace rireruve::bench {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the four hex digits at `p`, or -1 when they are not four hex digits.
long codeUnitAt(const char* p, const char* end) {
    // Checked before a digit is read, so an escape cut short by the end of the text gives -1.
    if (end - p < 4) return -1;
    long unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(p[i]);
        if (digit < 0) return -1;
        // For "00e9" unit goes 0, 0, 14, then 14 * 16 + 9 = 233, which is 0xE9.
        unit = unit * 16 + digit;
    }
    return unit;
}

// The range picks the lead byte, and each byte after it carries six bits; the last one is shared
// by the multi-byte forms. U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned long point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
        return;
    }
    if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (point & 0x3F));
}

}  // namespace

Json::Value toJsonValue(const Bean& record) {
    Json::Value value(Json::objectValue);
    value["type"] = Json::Int64(record.type);
    value["msg1"] = record.msg1.c_str();
    value["msg2"] = record.msg2.c_str();
    value["msg3"] = record.msg3.c_str();
    value["msg4"] = record.msg4.c_str();
    value["msg5"] = record.msg5.c_str();
    value["flag"] = record.flag;
    value["x"] = record.x;
    value["y"] = record.y;
    value["width"] = record.width;
    value["height"] = record.height;
    return value;
}

std::string fastWriterText(Json::FastWriter& writer, const Bean& record) { return writer.write(toJsonValue(record)); }

std::string exactFastWriterText(Json::FastWriter& writer, const Bean& record) {
    return mendFastWriterText(fastWriterText(writer, record));
}

// FastWriter escapes nothing but '"', '\\', control bytes and non-ASCII characters, and only the
// last two differ from the request text, so only \u escapes need looking at.
std::string mendFastWriterText(const std::string& written) {
    const char* p = written.data();
    const char* const end = p + written.size();
    std::string out;
    out.reserve(written.size());
    while (p != end) {
        const char* backslash = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        if (backslash == nullptr) backslash = end;
        out.append(p, static_cast<std::size_t>(backslash - p));
        p = backslash;
        if (p == end) break;
        if (end - p < 2 || p[1] != 'u') {
            out.append(p, end - p < 2 ? 1 : 2);
            p += end - p < 2 ? 1 : 2;
            continue;
        }
        const long unit = codeUnitAt(p + 2, end);
        if (unit < 0) {
            out.append(p, 2);
            p += 2;
            continue;
        }
        p += 6;
        if (unit < 0x20) {
            static constexpr char hex[] = "0123456789ABCDEF";
            const char escape[] = {'\\', 'u', '0', '0', hex[unit >> 4], hex[unit & 0xF]};
            out.append(escape, sizeof escape);
            continue;
        }
        unsigned long point = static_cast<unsigned long>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            const long low = codeUnitAt(p + 2, end);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                point = 0x10000 + ((point - 0xD800) << 10) + static_cast<unsigned long>(low - 0xDC00);
                p += 6;
            }
        }
        appendUtf8(out, point);
    }
    return out;
}

bool readerParse(Json::Reader& reader, const std::string& text, Json::Value& root) {
    return reader.parse(text.data(), text.data() + text.size(), root, /*collectComments=*/false);
}

void fillFromTree(const Json::Value& root, Bean& record) {
    // Looking up a key in a value that is neither an object nor null breaks a JsonCpp
    // precondition. Below, a const lookup of an absent key gives a null value, so missing or
    // wrongly typed members leave their fields as they were.
    if (!root.isObject()) return;
    if (const Json::Value& v = root["type"]; v.isBool() || v.isInt64())
        record.type = v.isBool() ? v.asBool() : v.asInt64();
    std::string* texts[] = {&record.msg1, &record.msg2, &record.msg3, &record.msg4, &record.msg5};
    const char* textKeys[] = {"msg1", "msg2", "msg3", "msg4", "msg5"};
    for (int i = 0; i < 5; ++i) {
        // Going through c_str() cuts the text at its first NUL, as toJsonValue does.
        if (const Json::Value& v = root[textKeys[i]]; v.isString()) *texts[i] = v.asString().c_str();
    }
    if (const Json::Value& v = root["flag"]; v.isBool()) record.flag = v.asBool();
    std::int32_t* integers[] = {&record.x, &record.y, &record.width, &record.height};
    const char* integerKeys[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        if (const Json::Value& v = root[integerKeys[i]]; v.isInt()) *integers[i] = v.asInt();
    }
}

}  // namespace rireruve::bench
