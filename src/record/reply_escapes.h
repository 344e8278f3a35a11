// Part of the reply reader (included by the walk, record/reply_walk.h; see
// record/reply_fields.h for why the parts are headers): what a string's escapes stand for, and
// code points written as UTF-8.
#ifndef RIRERUVE_RECORD_REPLY_ESCAPES_H
#define RIRERUVE_RECORD_REPLY_ESCAPES_H

namespace rireruve::record {
namespace {

// A byte's value as a hexadecimal digit, -1 for any other byte; a table, since a long reply
// brings its escapes by the hundred.
struct HexDigits {
    signed char value[256];
    constexpr HexDigits() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                       : -1);
        }
    }
};
constexpr HexDigits kHexDigits;

inline int hexValue(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }

// The four hex digits at p as one code unit, -1 when any of them is no hex digit.
inline long hex4(const char* p) {
    const int a = hexValue(p[0]), b = hexValue(p[1]), c = hexValue(p[2]), d = hexValue(p[3]);
    if ((a | b | c | d) < 0) return -1;
    return static_cast<long>((a << 12) | (b << 8) | (c << 4) | d);
}

// The byte that a backslash and this letter stand for, 0 for letters that are not such an escape.
struct OneCharacterEscapes {
    char byte[256];
    constexpr OneCharacterEscapes() : byte() {
        byte[static_cast<unsigned char>('"')] = '"';
        byte[static_cast<unsigned char>('\\')] = '\\';
        byte[static_cast<unsigned char>('/')] = '/';
        byte[static_cast<unsigned char>('b')] = '\b';
        byte[static_cast<unsigned char>('f')] = '\f';
        byte[static_cast<unsigned char>('n')] = '\n';
        byte[static_cast<unsigned char>('r')] = '\r';
        byte[static_cast<unsigned char>('t')] = '\t';
    }
};
constexpr OneCharacterEscapes kOneCharacterEscapes;

inline char* encodeUtf8(unsigned codePoint, char* out) {
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

}  // namespace
}  // namespace rireruve::record

#endif
