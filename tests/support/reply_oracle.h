// JsonCpp's Json::Reader, with its default features, as the oracle for the reply reader: what the
// record's field rules make of the value tree that JsonCpp reads from a reply text, and the short
// list of places where the library deliberately reads otherwise.
//
// The reasoned exceptions; each one is recognised on the text itself, and only in the direction
// it goes:
//   JsonCpp accepts, the library finds the text invalid and leaves the record as it was:
//     loose numbers        "-", "01", "1.", "-.5", "1.e3": JsonCpp lexes any run of digits, one
//                          '.', an exponent; the library takes JSON numbers only.
//     comment as separator after a member and a comment, JsonCpp takes any next token in place
//                          of the ',' (a quirk of its object loop); the library wants ',' or '}'.
//     high surrogate       "\uD800\u0041": JsonCpp pairs a high surrogate with whatever escape
//                          follows; the library wants a low surrogate there, else the bytes
//                          would stand for no character.
//     trailing comma       "{"":1,}": JsonCpp ends an object at '}' after ',' when the last key
//                          was empty (it tests the key's text, not its presence).
//   The library accepts, JsonCpp rejects the whole text:
//     number beyond double "1e400": JsonCpp fails to read it as a double; the library keeps
//                          numbers as text, so the text is valid and no field takes the number.
//     any depth            past 1000 levels JsonCpp throws; the library has no depth limit.
//   Field by field:
//     type through double  a `type` with a fraction or exponent: JsonCpp rounds to a double
//                          first, which can move the integer part (at 2^53 and beyond, or a
//                          fraction within a rounding step of the next integer); the library takes
//                          the integer part exactly from the digits.
#ifndef RIRERUVE_TESTS_REPLY_ORACLE_H
#define RIRERUVE_TESTS_REPLY_ORACLE_H

#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <sstream>
#include <string>

#include "rireruve/Bean.h"
#include "support/bean_text.h"

namespace rireruve::testing::oracle {

// ---- JsonCpp's reading ---------------------------------------------------------------------

struct Reading {
    bool judged = true;          // false when JsonCpp gave up (it throws on deep nesting)
    bool parsed = false;         // Json::Reader accepted the text
    Bean record{0};              // the start record with the fields the text supplies
    bool typeFromDouble = false;  // `type` came from a number JsonCpp holds as a double
    double typeAsDouble = 0;
};

inline std::string cutAtNul(const std::string& text) { return text.substr(0, text.find('\0')); }

inline bool isIntegerValue(const Json::Value& v) {
    return v.type() == Json::intValue || v.type() == Json::uintValue;
}

// The record's field rules over JsonCpp's value tree.
inline void takeFields(const Json::Value& root, Reading& reading) {
    Bean& r = reading.record;
    if (root.isMember("type")) {
        const Json::Value& v = root["type"];
        if (v.isBool()) {
            r.type = v.asBool() ? 1 : 0;
        } else if (v.type() == Json::intValue) {
            r.type = v.asInt64();
        } else if (v.type() == Json::uintValue) {
            if (v.asUInt64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                r.type = static_cast<std::int64_t>(v.asUInt64());
            }
        } else if (v.type() == Json::realValue) {
            reading.typeFromDouble = true;
            reading.typeAsDouble = v.asDouble();
            const double whole = std::trunc(reading.typeAsDouble);
            if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) {
                r.type = static_cast<std::int64_t>(whole);
            }
        }
    }
    std::string* texts[] = {&r.msg1, &r.msg2, &r.msg3, &r.msg4, &r.msg5};
    const char* textKeys[] = {"msg1", "msg2", "msg3", "msg4", "msg5"};
    for (int i = 0; i < 5; ++i) {
        if (root.isMember(textKeys[i]) && root[textKeys[i]].isString()) {
            *texts[i] = cutAtNul(root[textKeys[i]].asString());
        }
    }
    if (root.isMember("flag") && root["flag"].isBool()) r.flag = root["flag"].asBool();
    std::int32_t* integers[] = {&r.x, &r.y, &r.width, &r.height};
    const char* integerKeys[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        if (!root.isMember(integerKeys[i])) continue;
        const Json::Value& v = root[integerKeys[i]];
        if (isIntegerValue(v) && v.isInt()) *integers[i] = v.asInt();
    }
}

// `text` runs to its first NUL, as a reply text does.
inline Reading readWithJsonCpp(const std::string& text, const Bean& start) {
    Reading reading;
    reading.record = start;
    const std::string document = cutAtNul(text);
    Json::Value root;
    Json::Reader reader;
    try {
        reading.parsed = reader.parse(document.data(), document.data() + document.size(), root, false);
    } catch (const std::exception&) {
        reading.judged = false;
        return reading;
    }
    if (reading.parsed && root.isObject()) takeFields(root, reading);
    return reading;
}

// ---- The exceptions, recognised on the text ------------------------------------------------

struct Leniencies {
    bool looseNumber = false;
    bool commentAsSeparator = false;
    bool highSurrogateWithoutLow = false;
    bool trailingComma = false;
    bool numberBeyondDouble = false;
};

inline bool isStrictNumber(const std::string& t) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the escape whose 'u' stands at `i`; -1 when four hex digits do not follow.
inline long unicodeEscapeAt(const std::string& s, std::size_t i) {
    if (i + 4 >= s.size()) return -1;
    long value = 0;
    for (std::size_t k = 1; k <= 4; ++k) {
        const int d = hexDigit(s[i + k]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// A walk over the tokens as JsonCpp's lexer cuts them, up to the end of the root value (what
// follows it is ignored by both readers).
inline Leniencies leniencies(const std::string& text) {
    Leniencies found;
    const std::string s = cutAtNul(text);
    enum class Token { none, open, close, value, key, comma, colon };
    std::string stack;
    Token last = Token::none;  // the last token that is not a comment
    bool commentSinceLast = false;
    // After a member's value and a comment, JsonCpp's object loop takes any token but '}' for the
    // separator, an error token included.
    auto separatesAfterComment = [&](Token token, char first) {
        const bool afterMemberValue = last == Token::value || last == Token::close;
        if (!commentSinceLast || !afterMemberValue || stack.empty() || stack.back() != '{' ||
            token == Token::comma || (token == Token::close && first == '}')) {
            return false;
        }
        found.commentAsSeparator = true;
        return true;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '/') {
            if (i + 1 < s.size() && s[i + 1] == '*') {
                std::size_t p = i + 2;
                while (p + 1 < s.size() && !(s[p] == '*' && s[p + 1] == '/')) ++p;
                i = p + 2;
            } else if (i + 1 < s.size() && s[i + 1] == '/') {
                std::size_t p = i + 2;
                while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
                i = p + 1;
            } else {
                // Not a comment: JsonCpp's error token, of the slash and the byte after it.
                i += 2;
                if (!separatesAfterComment(Token::none, '/')) break;
                last = Token::comma;
                commentSinceLast = false;
                continue;
            }
            commentSinceLast = true;
            continue;
        }
        Token token = Token::value;
        if (c == '{' || c == '[') {
            token = Token::open;
            ++i;
        } else if (c == '}' || c == ']') {
            token = Token::close;
            ++i;
        } else if (c == ',') {
            token = Token::comma;
            ++i;
        } else if (c == ':') {
            token = Token::colon;
            ++i;
        } else if (c == '"') {
            std::size_t p = i + 1;
            while (p < s.size() && s[p] != '"') {
                if (s[p] == '\\' && p + 1 < s.size() && s[p + 1] == 'u') {
                    const long high = unicodeEscapeAt(s, p + 1);
                    if (high >= 0xD800 && high <= 0xDBFF && p + 11 < s.size() && s[p + 6] == '\\' &&
                        s[p + 7] == 'u') {
                        const long low = unicodeEscapeAt(s, p + 7);
                        if (low >= 0 && (low < 0xDC00 || low > 0xDFFF)) found.highSurrogateWithoutLow = true;
                    }
                }
                p += s[p] == '\\' ? 2 : 1;
            }
            i = p + 1;
            std::size_t q = i;
            while (q < s.size() && (s[q] == ' ' || s[q] == '\t' || s[q] == '\r' || s[q] == '\n')) ++q;
            token = !stack.empty() && stack.back() == '{' && q < s.size() && s[q] == ':' &&
                            (last == Token::open || last == Token::comma)
                        ? Token::key
                        : Token::value;
        } else if ((c >= '0' && c <= '9') || c == '-') {
            std::size_t p = i + 1;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
            if (p < s.size() && s[p] == '.') {
                ++p;
                while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
            }
            if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
                ++p;
                if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
                while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
            }
            const std::string number = s.substr(i, p - i);
            if (!isStrictNumber(number)) {
                found.looseNumber = true;
            } else {
                double value = 0;
                std::istringstream in(number);
                if (!(in >> value)) found.numberBeyondDouble = true;
            }
            i = p;
        } else if (c == 't' || c == 'f' || c == 'n') {
            const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            if (s.compare(i, std::strlen(word), word) == 0) {
                i += std::strlen(word);
            } else {
                token = Token::none;  // an error token of the first byte alone
                ++i;
            }
        } else {
            token = Token::none;  // JsonCpp's error token, still a token
            ++i;
        }
        if (separatesAfterComment(token, c)) {
            token = Token::comma;  // which is what JsonCpp takes it for, a bracket included
        } else if (token == Token::open) {
            stack += c;
        } else if (token == Token::close) {
            if (c == '}' && last == Token::comma) found.trailingComma = true;
            if (!stack.empty()) stack.pop_back();
        }
        if (token == Token::none) break;
        last = token;
        commentSinceLast = false;
        if (stack.empty()) break;  // the root value is complete
    }
    return found;
}

// ---- The verdict ---------------------------------------------------------------------------

// Empty when `ours` (the library's reading of `text` into `start`) agrees with JsonCpp's, or
// differs from it only as one of the listed exceptions; otherwise what differs.
inline std::string disagreement(const std::string& text, const Bean& start, const Bean& ours) {
    const Reading theirs = readWithJsonCpp(text, start);
    if (!theirs.judged) return "";
    const std::string mine = fieldsOf(ours), oracle = fieldsOf(theirs.record);
    if (mine == oracle) return "";
    const Leniencies lenient = leniencies(text);
    const bool oursUnchanged = mine == fieldsOf(start);
    if (theirs.parsed && oursUnchanged &&
        (lenient.looseNumber || lenient.commentAsSeparator || lenient.highSurrogateWithoutLow ||
         lenient.trailingComma)) {
        return "";
    }
    if (!theirs.parsed && lenient.numberBeyondDouble) return "";
    if (theirs.typeFromDouble) {
        Bean sameType = ours;
        sameType.type = theirs.record.type;
        const double d = theirs.typeAsDouble;
        const bool nearRoundedValue = std::fabs(d - static_cast<double>(ours.type)) <= 1.0 + std::fabs(d) * 1e-15;
        const bool atTheRangeEdge = std::fabs(d) >= 9.2e18;
        if (fieldsOf(sameType) == oracle && (nearRoundedValue || atTheRangeEdge)) return "";
    }
    return "library: " + mine + "\n jsoncpp: " + oracle + (theirs.parsed ? "" : " (jsoncpp: invalid text)");
}

}  // namespace rireruve::testing::oracle

#endif
