/*
 * Checks a text against the JSON grammar in one forward pass and cuts it into the members of its
 * outer object. Reader keeps one cursor, pos_, and each reading helper starts there and leaves it
 * just past what it consumed, so the calls must follow the order of the text. entries() walks the
 * outer object and hands each value to readObject(), which recurses through skipValue() for
 * whatever is nested. A mismatch ends in fail(), which turns the cursor into a line and a column.
 */
#include "replies_file.h"

#include <cstdint>
#include <stdexcept>

namespace rireruve::standin {

namespace {

// A hostile or broken file must not run the reader's recursion out of stack.
constexpr int kMaxDepth = 64;

// Good for a single entries() call: the cursor is not rewound, so a second call would start at the
// end of the text and fail. The text is only viewed and must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::vector<ReplyEntry> entries() {
        skipBlanks();
        if (!at('{')) fail("the file must hold one JSON object");
        ++pos_;
        std::vector<ReplyEntry> entries;
        skipBlanks();
        if (at('}')) {
            ++pos_;
        } else {
            for (;;) {
                skipBlanks();
                ReplyEntry entry;
                // Taken before the key is read, because the value may span several lines and the
                // entry should point at where its member begins.
                entry.line = line();
                entry.key = readString();
                skipBlanks();
                expect(':');
                skipBlanks();
                if (!at('{')) fail("the reply for \"" + entry.key + "\" must be a JSON object");
                // readObject() moves the cursor past the closing brace, so start and pos_ then
                // enclose the object exactly as written, braces included and escapes left
                // undecoded.
                const std::size_t start = pos_;
                entry.memberNames = readObject(1);
                entry.replyText = std::string(text_.substr(start, pos_ - start));
                entries.push_back(std::move(entry));
                skipBlanks();
                // After a comma the loop insists on another key, so a trailing comma as in
                // {"a":{},} fails in readString().
                if (at(',')) {
                    ++pos_;
                    continue;
                }
                expect('}');
                break;
            }
        }
        skipBlanks();
        if (pos_ != text_.size()) fail("nothing may follow the object");
        return entries;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        std::size_t column = 1;
        for (std::size_t i = pos_; i > 0 && text_[i - 1] != '\n'; --i) ++column;
        throw std::runtime_error("line " + std::to_string(line()) + ", column " +
                                 std::to_string(column) + ": " + what);
    }

    // Counts the newlines before the cursor from the start of the text on each call, so entries()
    // rescans the preceding text once per member.
    int line() const {
        int lines = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) lines += text_[i] == '\n';
        return lines;
    }

    // False at the end of the text, so callers can test for a character without a bounds check of
    // their own.
    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    void expect(char c) {
        if (!at(c)) fail(std::string("'") + c + "' expected");
        ++pos_;
    }

    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // The object at pos_, checked through; returns its member names.
    std::vector<std::string> readObject(int depth) {
        // A reply object has depth 1 and each object or array inside adds one, so 64 levels pass
        // and the 65th fails. The file's outer object is not counted.
        if (depth > kMaxDepth) fail("nested too deeply");
        expect('{');
        std::vector<std::string> names;
        skipBlanks();
        if (at('}')) {
            ++pos_;
            return names;
        }
        for (;;) {
            skipBlanks();
            // Names are kept in file order with duplicates. Only the names of the reply object
            // itself reach the entry; skipValue() drops those of nested objects.
            names.push_back(readString());
            skipBlanks();
            expect(':');
            skipBlanks();
            skipValue(depth);
            skipBlanks();
            if (at(',')) {
                ++pos_;
                continue;
            }
            expect('}');
            return names;
        }
    }

    void skipArray(int depth) {
        if (depth > kMaxDepth) fail("nested too deeply");
        expect('[');
        skipBlanks();
        if (at(']')) {
            ++pos_;
            return;
        }
        for (;;) {
            skipBlanks();
            skipValue(depth);
            skipBlanks();
            if (at(',')) {
                ++pos_;
                continue;
            }
            expect(']');
            return;
        }
    }

    // The first character decides the kind of value. Nothing is kept, only the cursor moves, and
    // only objects and arrays deepen the count.
    void skipValue(int depth) {
        if (pos_ >= text_.size()) fail("a value expected");
        const char c = text_[pos_];
        if (c == '{') {
            readObject(depth + 1);
        } else if (c == '[') {
            skipArray(depth + 1);
        } else if (c == '"') {
            readString();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            skipNumber();
        } else if (!skipWord("true") && !skipWord("false") && !skipWord("null")) {
            // A word is not checked for what follows it: in truex the x is refused by the caller,
            // which expects a comma or a closing bracket there.
            fail("a value expected");
        }
    }

    bool skipWord(std::string_view word) {
        // substr() shortens at the end of the text, so a cut-off word compares unequal. The cursor
        // moves only on a match, which lets skipValue() try one word after another.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool digitAt() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

    void skipDigits() {
        if (!digitAt()) fail("a digit expected");
        while (digitAt()) ++pos_;
    }

    void skipNumber() {
        if (at('-')) ++pos_;
        // A leading zero stands alone: for 012 the number ends after the 0, and the caller then
        // fails on the 1.
        if (at('0')) {
            ++pos_;
        } else {
            skipDigits();
        }
        if (at('.')) {
            ++pos_;
            skipDigits();
        }
        if (at('e') || at('E')) {
            ++pos_;
            if (at('+') || at('-')) ++pos_;
            skipDigits();
        }
    }

    // Takes exactly four digits of either case; 00e9 gives 233. On a bad digit the cursor still
    // stands on it, so the message points there.
    unsigned readHex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            if (pos_ >= text_.size()) fail("four hexadecimal digits expected");
            const char c = text_[pos_];
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("four hexadecimal digits expected");
            }
            value = value * 16 + digit;
        }
        return value;
    }

    // Packs the code into one to four bytes, six bits in each continuation byte: 0xE9 becomes 0xC3
    // 0xA9. readString() has already joined or refused surrogates, so none arrives here.
    static void appendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string readString() {
        expect('"');
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("the string does not end");
            const char c = text_[pos_++];
            if (c == '"') return out;
            // The cast keeps bytes from 0x80 up from counting as negative where char is signed;
            // they are copied as they are. Stepping back makes the message point at the control
            // character.
            if (static_cast<unsigned char>(c) < 0x20) {
                --pos_;
                fail("a control character in a string must be escaped");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("the string does not end");
            const char escaped = text_[pos_++];
            switch (escaped) {
                case '"': case '\\': case '/': out += escaped; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t code = readHex4();
                    if (code >= 0xD800 && code < 0xDC00) {
                        if (!skipWord("\\u")) fail("a high surrogate must be followed by a low one");
                        const std::uint32_t low = readHex4();
                        if (low < 0xDC00 || low >= 0xE000) fail("a high surrogate must be followed by a low one");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        fail("a low surrogate without a high one");
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    --pos_;
                    fail(std::string("unknown escape \\") + escaped);
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// The entries own copies of their strings, so the text may go away after the call.
std::vector<ReplyEntry> readReplyEntries(std::string_view text) { return Reader(text).entries(); }

}  // namespace rireruve::standin
