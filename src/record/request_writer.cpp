// The request text: a fixed member order and a fixed escape table, written by hand because no
// JSON library writes this exact form by default (docs/design.md, "Why its own JSON code").

#include <charconv>
#include <cstring>
#include <string>

#include "rireruve/Bean.h"

namespace {

// Texts end at their first NUL byte: the service reads them as C strings.
std::size_t textLength(const std::string& text) noexcept {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
}

void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    switch (byte) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
}

// Bytes from 0x80 up are copied as they are, so UTF-8 travels as UTF-8 and invalid UTF-8 is
// carried without being noticed.
void appendText(std::string& out, const std::string& text) {
    const char* run = text.data();
    const char* const end = run + textLength(text);
    out += '"';
    for (const char* p = run; p != end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(run, static_cast<std::size_t>(p - run));
        appendEscaped(out, byte);
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out += '"';
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace

std::string Bean::getJson() const {
    // The members stand in ascending byte order of their keys, not in declaration order.
    std::string out;
    out.reserve(160 + msg1.size() + msg2.size() + msg3.size() + msg4.size() + msg5.size());
    out += flag ? "{\"flag\":true,\"height\":" : "{\"flag\":false,\"height\":";
    appendInteger(out, height);
    out += ",\"msg1\":";
    appendText(out, msg1);
    out += ",\"msg2\":";
    appendText(out, msg2);
    out += ",\"msg3\":";
    appendText(out, msg3);
    out += ",\"msg4\":";
    appendText(out, msg4);
    out += ",\"msg5\":";
    appendText(out, msg5);
    out += ",\"type\":";
    appendInteger(out, type);
    out += ",\"width\":";
    appendInteger(out, width);
    out += ",\"x\":";
    appendInteger(out, x);
    out += ",\"y\":";
    appendInteger(out, y);
    out += "}\n";
    return out;
}
