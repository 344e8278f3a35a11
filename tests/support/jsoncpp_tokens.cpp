/*
 * Cuts a JSON text into tokens the way Json::Reader does and notes what JsonCpp's finished value
 * no longer shows. walkTokens drives the loop: readToken takes one token and moves the shared
 * position on, while the walk tracks the open containers, the token before and a comment in
 * between, to tell keys, values and separators apart. Numbers and strings are then judged by their
 * spelling, since readToken itself takes loose forms. The spans collected are offsets into the
 * text, which the oracle uses to patch it before JsonCpp parses it.
 */
#include "support/jsoncpp_tokens.h"

#include <sstream>
#include <string_view>

#include "support/reply_exemptions.h"

namespace rireruve::testing::oracle {
namespace {

// A comment is a kind of its own because the walk has to know that one stood between two tokens.
enum class Tok {
    objectBegin,
    objectEnd,
    arrayBegin,
    arrayEnd,
    comma,
    colon,
    string,
    number,
    literal,
    comment,
    end,
    error
};

// Offsets into the text, with end exclusive; a string's span includes both quotes.
struct Token {
    Tok kind;
    std::size_t begin;
    std::size_t end;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips blanks, reads the token at pos and leaves pos just past it. An error token also takes at
// least one byte, so a walk that carries on after one still makes progress.
Token readToken(const std::string& t, std::size_t& pos) {
    const std::size_t n = t.size();
    while (pos < n && (t[pos] == ' ' || t[pos] == '\t' || t[pos] == '\r' || t[pos] == '\n')) ++pos;
    const std::size_t begin = pos;
    if (pos == n) return {Tok::end, begin, pos};
    auto next = [&]() -> char { return pos < n ? t[pos++] : '\0'; };
    // Checks the rest of a literal after its first letter. On a mismatch pos stays put, so in trux
    // the error token is the t alone.
    auto word = [&](const char* rest, std::size_t length) {
        if (n - pos < length || t.compare(pos, length, rest) != 0) return Tok::error;
        pos += length;
        return Tok::literal;
    };
    Tok kind = Tok::error;
    switch (const char c = t[pos++]) {
        case '{':
            kind = Tok::objectBegin;
            break;
        case '}':
            kind = Tok::objectEnd;
            break;
        case '[':
            kind = Tok::arrayBegin;
            break;
        case ']':
            kind = Tok::arrayEnd;
            break;
        case ',':
            kind = Tok::comma;
            break;
        case ':':
            kind = Tok::colon;
            break;
        case 't':
            kind = word("rue", 3);
            break;
        case 'f':
            kind = word("alse", 4);
            break;
        case 'n':
            kind = word("ull", 3);
            break;
        case '"':
            // Without a closing quote the loop runs to the end of the text and the kind stays
            // error.
            while (pos < n) {
                const char ch = t[pos++];
                if (ch == '\\') {
                    // The byte after a backslash is passed over, so an escaped quote does not
                    // close the string.
                    if (pos < n) ++pos;
                } else if (ch == '"') {
                    kind = Tok::string;
                    break;
                }
            }
            break;
        case '/': {
            // A slash that opens no comment is an error token of itself and the byte after it.
            const char second = next();
            if (second == '*') {
                // Json::Reader also takes a lone '/' as the close when it is the text's last byte;
                // nothing can follow it then, so no verdict depends on that.
                while (pos + 1 < n) {
                    if (t[pos++] == '*' && t[pos] == '/') break;
                }
                if (next() == '/') kind = Tok::comment;
            } else if (second == '/') {
                // A line comment ends with LF, CR or CR LF, or with the text itself.
                while (pos < n) {
                    const char ch = t[pos++];
                    if (ch == '\n') break;
                    if (ch == '\r') {
                        if (pos < n && t[pos] == '\n') ++pos;
                        break;
                    }
                }
                kind = Tok::comment;
            }
            break;
        }
        default:
            if (c != '-' && !isDigit(c)) break;
            // Digits, then a fraction and an exponent, none of their parts required.
            kind = Tok::number;
            // p runs one byte ahead of pos: advance accepts the byte looked at last, then looks at
            // the next. For "12," it stops with the comma in ch and pos at 2, which leaves the
            // comma for the next token. The '0' in ch only starts the loop.
            std::size_t p = pos;
            char ch = '0';
            auto advance = [&] {
                pos = p;
                ch = p < n ? t[p++] : '\0';
            };
            while (isDigit(ch)) advance();
            if (ch == '.') {
                advance();
                while (isDigit(ch)) advance();
            }
            if (ch == 'e' || ch == 'E') {
                advance();
                if (ch == '+' || ch == '-') advance();
                while (isDigit(ch)) advance();
            }
            break;
    }
    return {kind, begin, pos};
}

// Matches the whole of s against JSON's number grammar. No digit may follow a leading 0, so 01
// stops at index 1 and fails the final length test; -.5 lacks an integer digit and 1. a fraction
// digit.
bool isStrictNumber(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

// Reads four hex digits without going past end: 00e9 gives 14 * 16 + 9 = 233. After a false return
// unit may hold a partial value.
bool hex4(const std::string& t, std::size_t at, std::size_t end, unsigned& unit) {
    if (end < at + 4) return false;
    unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = t[i];
        const int digit = isDigit(c)             ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// Walks the escapes of a string token as Json::Reader decodes them.
bool joinsHighSurrogateWithNonLow(const std::string& t, const Token& token) {
    const std::size_t end = token.end - 1;
    std::size_t i = token.begin + 1;
    while (i < end) {
        if (t[i++] != '\\') continue;
        if (i == end) return false;
        if (t[i++] != 'u') continue;
        unsigned unit = 0;
        if (!hex4(t, i, end, unit)) return false;
        i += 4;
        // Only D800 to DBFF opens a pair; a low surrogate on its own is passed over here.
        if (unit < 0xD800 || unit > 0xDBFF) continue;
        unsigned second = 0;
        // The second escape takes six bytes: backslash, u and four digits. Without a well-formed
        // one there is nothing to join.
        if (end - i < 6 || t[i] != '\\' || t[i + 1] != 'u' || !hex4(t, i + 2, end, second)) {
            return false;
        }
        i += 6;
        if (second < 0xDC00 || second > 0xDFFF) return true;
    }
    return false;
}

// A string may also be a key, which the caller rules out with previousIsKey.
bool endsValue(Tok kind) {
    return kind == Tok::string || kind == Tok::number || kind == Tok::literal || kind == Tok::objectEnd ||
           kind == Tok::arrayEnd;
}

}  // namespace

TokenWalk walkTokens(const std::string& t) {
    TokenWalk out;
    std::vector<Tok> open;
    std::size_t pos = 0;
    std::size_t deepBegin = 0;
    // Here end means that no token came before, so a comment ahead of the root is not taken for
    // one after a value.
    Tok previous = Tok::end;
    bool previousIsKey = false;  // a string where JsonCpp's object loop wants a member's name
    bool commentSincePrevious = false;
    for (;;) {
        const Token token = readToken(t, pos);
        if (token.kind == Tok::comment) {
            commentSincePrevious = true;
            continue;
        }
        // Taken before the token changes the stack: it tells where the token stands, not what it
        // opens.
        const bool inObject = !open.empty() && open.back() == Tok::objectBegin;
        // JsonCpp's object loop reads the token after a member's value without skipping
        // comments; when that was a comment, it takes the next token but '}' for the separator,
        // whatever it is, and goes on to the next member's name.
        const bool separatorAfterComment = commentSincePrevious && inObject && endsValue(previous) && !previousIsKey &&
                                           token.kind != Tok::comma && token.kind != Tok::objectEnd &&
                                           token.kind != Tok::end;
        if (separatorAfterComment) out.refusals |= bit(kCommentAsSeparator);
        // Set whatever the key was. It counts only where JsonCpp accepts the text, because
        // ReplyOracle::after looks at the refusals once it has a root object.
        if (previous == Tok::comma && token.kind == Tok::objectEnd) {
            out.refusals |= bit(kTrailingCommaAfterEmptyKey);
        }
        if (open.size() >= kJsonCppDepthLimit) out.tooDeepForJsonCpp = true;
        previousIsKey =
            token.kind == Tok::string && inObject && (previous == Tok::objectBegin || previous == Tok::comma);
        previous = separatorAfterComment ? Tok::comma : token.kind;
        commentSincePrevious = false;
        // A swallowed token must not reach the switch, where ']' would close the object and an
        // error token would end the walk.
        if (separatorAfterComment) continue;
        switch (token.kind) {
            case Tok::end:
            case Tok::error:
                return out;
            case Tok::objectEnd:
            case Tok::arrayEnd:
                if (open.empty()) return out;
                // Tested before the pop, so this closer ends the container opened at that depth.
                // Only one can be open there at a time, which is why a single deepBegin is enough,
                // and the spans never overlap.
                if (open.size() == kSplitDepth) out.deepContainers.emplace_back(deepBegin, token.end);
                open.pop_back();
                break;
            case Tok::comma:
            case Tok::colon:
                if (open.empty()) return out;
                break;
            case Tok::objectBegin:
            case Tok::arrayBegin:
                open.push_back(token.kind);
                if (open.size() == kSplitDepth) deepBegin = token.begin;
                break;
            case Tok::number: {
                const std::string number = t.substr(token.begin, token.end - token.begin);
                if (!isStrictNumber(number)) {
                    out.refusals |= bit(kMalformedNumber);
                    break;
                }
                // JsonCpp reads every number it cannot hold as an integer through a stream.
                std::istringstream stream(number);
                double value = 0;
                // Such a number has at least five bytes, as in 1e309, so the "null" the oracle
                // writes over it fits.
                if (!(stream >> value)) out.hugeNumbers.emplace_back(token.begin, token.end);
                break;
            }
            case Tok::string:
                if (joinsHighSurrogateWithNonLow(t, token)) out.refusals |= bit(kBogusSurrogatePair);
                break;
            case Tok::literal:
            case Tok::comment:
                break;
        }
        // Reached after a scalar root or the root's last closer; what follows in the text is not
        // read.
        if (open.empty()) {
            out.rootClosed = true;
            return out;
        }
    }
}

}  // namespace rireruve::testing::oracle
