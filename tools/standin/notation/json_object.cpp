#include "standin/notation/json_object.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "standin/notation/line_file.h"

namespace rireruve::standin {

namespace {

using Kind = JsonMember::Kind;

// Deep enough for any hand-written value, shallow enough that recursion stays cheap.
constexpr int kDepthLimit = 64;

class Reader {
public:
    Reader(std::string_view text, Comments comments) : text_(text), comments_(comments) {}

    JsonObject object() {
        JsonObject result;
        skipSpace();
        expect('{', "a JSON object, starting with {");
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return finished(result);
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') fail("a member's key in double quotes");
            const char* keyAt = text_.data() + at_;
            std::string key = string();
            const bool repeated = std::any_of(result.members.begin(), result.members.end(),
                                              [&key](const JsonMember& m) { return m.key == key; });
            if (repeated) {
                throw LineFault("\"" + key + "\" twice in one object: say each once (the library would take the last)",
                                keyAt);
            }
            skipSpace();
            expect(':', "a colon after the key");
            skipSpace();
            const std::size_t start = at_;
            const Kind kind = value(1);
            result.members.push_back({std::move(key), keyAt, kind, text_.substr(start, at_ - start)});
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            expect('}', "a comma or the closing }");
            return finished(result);
        }
    }

    // A text value alone, which a member's `raw` holds once the object was read.
    std::string text() {
        skipSpace();
        if (peek() != '"') fail("a text in double quotes");
        return string();
    }

private:
    JsonObject& finished(JsonObject& result) {
        result.end = at_;
        skipSpace();
        result.next = at_;
        return result;
    }

    [[noreturn]] void fail(const std::string& wanted) const {
        std::string found = "the end";
        if (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            found = c < 0x20 || c == 0x7F ? "the control character " + std::string(code)
                                          : "\"" + std::string(1, text_[at_]) + "\"";
        }
        throw LineFault("not valid JSON: " + wanted + " was expected, and " + found + " stands there",
                        text_.data() + std::min(at_, text_.size()));
    }

    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    void expect(char c, const char* wanted) {
        if (peek() != c) fail(wanted);
        ++at_;
    }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    void skipSpace() {
        for (;;) {
            while (at_ < text_.size() &&
                   (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
                ++at_;
            }
            if (comments_ == Comments::refused && (text_.substr(at_, 2) == "//" || text_.substr(at_, 2) == "/*")) {
                throw LineFault("a comment, which only a reply text takes (as the library does)", text_.data() + at_);
            }
            if (literal("//")) {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (literal("/*")) {
                const std::size_t close = text_.find("*/", at_);
                if (close == std::string_view::npos) fail("the end */ of a comment");
                at_ = close + 2;
            } else {
                return;
            }
        }
    }

    Kind value(int depth) {
        if (depth > kDepthLimit) {
            throw LineFault("nested deeper than " + std::to_string(kDepthLimit) + " levels, which no field needs",
                            text_.data() + at_);
        }
        const char c = peek();
        if (c == '"') {
            string();
            return Kind::text;
        }
        if (c == '{' || c == '[') {
            container(c == '{' ? '}' : ']', depth);
            return c == '{' ? Kind::object : Kind::array;
        }
        if (literal("true") || literal("false")) return Kind::boolean;
        if (literal("null")) return Kind::null;
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("a value");
    }

    void container(char close, int depth) {
        ++at_;
        skipSpace();
        if (peek() == close) {
            ++at_;
            return;
        }
        for (;;) {
            skipSpace();
            if (close == '}') {
                if (peek() != '"') fail("a member's key in double quotes");
                string();
                skipSpace();
                expect(':', "a colon after the key");
                skipSpace();
            }
            value(depth + 1);
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() != close) fail(close == '}' ? "a comma or the closing }" : "a comma or the closing ]");
            ++at_;
            return;
        }
    }

    bool digits() {
        const std::size_t start = at_;
        while (peek() >= '0' && peek() <= '9') ++at_;
        return at_ > start;
    }

    Kind number() {
        if (peek() == '-') ++at_;
        if (peek() == '0') {
            ++at_;
        } else if (!digits()) {
            fail("a digit");
        }
        Kind kind = Kind::integer;
        if (peek() == '.') {
            ++at_;
            if (!digits()) fail("a digit after the decimal point");
            kind = Kind::number;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!digits()) fail("a digit of the exponent");
            kind = Kind::number;
        }
        return kind;
    }

    unsigned hexDigits() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) fail("four hexadecimal digits after \\u");
            value = value * 16 + static_cast<unsigned>(digit);
            ++at_;
        }
        return value;
    }

    static void appendUtf8(std::string& out, unsigned point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    std::string string() {
        static constexpr std::string_view kEscaped = "\"\\/bfnrt";
        static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
        ++at_;
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) fail("the closing \" of a text");
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
                throw LineFault(
                    "a raw control character inside a text, which JSON writes escaped (" + std::string(escape) + ")",
                    text_.data() + at_);
            }
            ++at_;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            if (const std::size_t found = kEscaped.find(e); e != '\0' && found != std::string_view::npos) {
                out += kMeant[found];
                ++at_;
                continue;
            }
            if (e != 'u') fail("one of \" \\ / b f n r t u after a backslash");
            ++at_;
            unsigned point = hexDigits();
            if (point >= 0xD800 && point < 0xDC00) {
                // The library's reader takes no half of a pair alone, and so reads no field at all.
                if (!literal("\\u")) fail("the second half of a surrogate pair, \\uDC00 to \\uDFFF,");
                const unsigned low = hexDigits();
                if (low < 0xDC00 || low >= 0xE000) fail("the second half of a surrogate pair before this byte");
                point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, point);
        }
    }

    std::string_view text_;
    Comments comments_;
    std::size_t at_ = 0;
};

}  // namespace

JsonObject readJsonObject(std::string_view text, Comments comments) { return Reader(text, comments).object(); }

std::string jsonText(std::string_view raw) { return Reader(raw, Comments::refused).text(); }

const char* kindName(JsonMember::Kind kind) {
    switch (kind) {
        case Kind::text:
            return "a text";
        case Kind::integer:
            return "an integer";
        case Kind::number:
            return "a number with a fraction or an exponent";
        case Kind::boolean:
            return "a boolean";
        case Kind::null:
            return "null";
        case Kind::array:
            return "an array";
        case Kind::object:
            return "an object";
    }
    return "a value";
}

}  // namespace rireruve::standin
