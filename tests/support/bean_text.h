// A readable form of every field of a record, so that a failed comparison shows what differs.
#ifndef RIRERUVE_TESTS_BEAN_TEXT_H
#define RIRERUVE_TESTS_BEAN_TEXT_H

#include <ostream>
#include <sstream>
#include <string>

#include "rireruve/Bean.h"

namespace rireruve::testing {

inline std::string quoted(const std::string& bytes) {
    std::ostringstream out;
    out << '"';
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            static const char hex[] = "0123456789abcdef";
            out << "\\x" << hex[c >> 4] << hex[c & 15];
        } else {
            out << c;
        }
    }
    out << '"';
    return out.str();
}

inline std::string fieldsOf(const Bean& b) {
    std::ostringstream out;
    out << "type=" << b.type << " msg1=" << quoted(b.msg1) << " msg2=" << quoted(b.msg2) << " msg3=" << quoted(b.msg3)
        << " msg4=" << quoted(b.msg4) << " msg5=" << quoted(b.msg5) << " flag=" << (b.flag ? "true" : "false")
        << " x=" << b.x << " y=" << b.y << " width=" << b.width << " height=" << b.height;
    return out.str();
}

// Decodes `text` into `bean` through the public entry, which takes writable characters.
inline void decode(Bean& bean, std::string text) { bean.setJson(text.data()); }

}  // namespace rireruve::testing

#endif
