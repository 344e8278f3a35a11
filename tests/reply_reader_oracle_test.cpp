// The reply reader against JsonCpp's Json::Reader (default features): JsonCpp says what a text
// holds, the field rules below say what the record takes of it, and kExemptions says where the
// reader deliberately reads otherwise, and why. Nothing else may differ.
//
// Inputs: every file of the JSONTestSuite corpus in the shared test data, each as is and as a
// member value; generated replies from a fixed seed; and truncations and byte flips of some.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "rireruve/Bean.h"
#include "support/bean_text.h"

#ifndef RIRERUVE_JSON_TEST_SUITE_DIR
#error "RIRERUVE_JSON_TEST_SUITE_DIR must name the JSONTestSuite folder of the shared test data"
#endif

namespace {

using rireruve::testing::decode;
using rireruve::testing::fieldsOf;
using rireruve::testing::quoted;

// ---- Where the reader parts from JsonCpp on purpose -------------------------------------------

enum Exemption : unsigned {
    // The enumerators are positions, not masks: bit() shifts by them, namesOf() counts through
    // them, and kExemptions is indexed by them. A new one goes before kExemptionCount, with its
    // table row at the same position, or names and reasons would be reported for the wrong
    // exemption.
    kIntegerForm,
    kExactIntegerPart,
    kBogusSurrogatePair,
    kNumberPastDouble,
    kDeepNesting,
    kMalformedNumber,
    kCommentAsSeparator,
    kTrailingCommaAfterEmptyKey,
    kExemptionCount
};

// `name` goes into failure messages and the recorded test property, and namesOf() comparisons rest
// on it, so names have to differ. `reason` is printed when JsonCpp alone turns out to agree with
// the reader and the exemption has lost its ground.
struct ExemptionInfo {
    const char* name;
    const char* reason;
};

// The one list of deliberate differences. Each is applied only where its own condition holds; the
// ExemptionIsStillNeeded cases below show JsonCpp alone still disagreeing with the reader on each.
const ExemptionInfo kExemptions[kExemptionCount] = {
    {"integer_form",
     "JsonCpp reports 5.0 and 1e2 as integers. x, y, width and height take only numbers written "
     "as integers, so the oracle reads how a number was written from its offsets in the text."},
    {"exact_integer_part",
     "JsonCpp goes through double for a fraction, an exponent or an integer past 64 bits (it takes "
     "-9223372036854775809 for INT64_MIN, 9007199254740993.5 for ...994). type takes the integer "
     "part exactly from the decimal text, so the oracle computes it from the text too."},
    {"bogus_surrogate_pair",
     "JsonCpp joins a high surrogate escape with any \\u escape that follows, low surrogate or "
     "not, into bytes that stand for no character. The reader refuses such a text."},
    {"number_past_double",
     "JsonCpp rejects the whole text for one number beyond double range, such as 1e400. The "
     "reader reads the text and the field refuses the number, so the oracle hands JsonCpp a null "
     "in its place: every field refuses a null alike."},
    {"deep_nesting",
     "JsonCpp throws past 1000 levels of nesting; the reader has no limit. The oracle reads each "
     "container nested that deep on its own and hands JsonCpp a number in its place: below the "
     "root's members only validity counts."},
    {"malformed_number",
     "JsonCpp accepts numbers such as -, 01, 1., 2.e3 and -01. The reader takes strict JSON "
     "numbers only and refuses the text."},
    {"comment_as_separator",
     "After a comment that follows a member's value JsonCpp takes any token as the separator, as "
     "in {\"a\":1 /*c*/ 5 \"b\":2}. The reader wants ',' or '}' there and refuses the text."},
    {"trailing_comma_after_empty_key",
     "JsonCpp accepts '}' after a comma when the member before it had the empty key, as in "
     "{\"\":1,}. The reader refuses every trailing comma."},
};

// Turns a position into its mask, so that several exemptions fit in one unsigned: kMalformedNumber
// is 5 and gives 32.
constexpr unsigned bit(Exemption e) { return 1u << e; }

// Lists the names in enum order, so equal masks give equal strings and tests can compare the text
// instead of the number. Mask 5 (bits 0 and 2) gives "integer_form, bogus_surrogate_pair"; mask 0
// gives "none".
std::string namesOf(unsigned exemptions) {
    std::string names;
    for (unsigned e = 0; e < kExemptionCount; ++e) {
        if ((exemptions & (1u << e)) == 0) continue;
        if (!names.empty()) names += ", ";
        names += kExemptions[e].name;
    }
    return names.empty() ? "none" : names;
}

// ---- JsonCpp's tokens, found as Json::Reader finds them ---------------------------------------
//
// The oracle needs to know what JsonCpp's value tree cannot tell: how numbers and strings were
// written, where comments stood, how deep containers go. Json::Reader's tokens do not depend on
// the parser's state, so they can be read apart from it.

enum class Tok {
    // `literal` covers true, false and null. `end` means the text ran out between tokens, while
    // `error` is a byte or an unfinished string, word or comment that makes no token.
    objectBegin, objectEnd, arrayBegin, arrayEnd, comma, colon,
    string, number, literal, comment, end, error
};

// Offsets are half-open, [begin, end), into the text being read. A string token includes both its
// quotes, which the surrogate walk relies on.
struct Token {
    Tok kind;
    std::size_t begin;
    std::size_t end;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips blanks, then reads one token and leaves `pos` just behind it, so repeated calls walk the
// text. The first byte decides the kind. At the end of the text `pos` stays put and the kind is
// `end`, however often it is called.
Token readToken(const std::string& t, std::size_t& pos) {
    const std::size_t n = t.size();
    while (pos < n && (t[pos] == ' ' || t[pos] == '\t' || t[pos] == '\r' || t[pos] == '\n')) ++pos;
    const std::size_t begin = pos;
    if (pos == n) return {Tok::end, begin, pos};
    // The NUL returned at the end cannot be mistaken for a byte of the text, since textOf() has
    // cut the input at its first NUL before it gets here.
    auto next = [&]() -> char { return pos < n ? t[pos++] : '\0'; };
    // The word's first letter is already consumed, so this compares the rest. What follows is not
    // looked at: "nulll" gives a literal and then, from the last letter, an error token.
    auto word = [&](const char* rest, std::size_t length) {
        if (n - pos < length || t.compare(pos, length, rest) != 0) return Tok::error;
        pos += length;
        return Tok::literal;
    };
    Tok kind = Tok::error;
    switch (const char c = t[pos++]) {
    case '{': kind = Tok::objectBegin; break;
    case '}': kind = Tok::objectEnd; break;
    case '[': kind = Tok::arrayBegin; break;
    case ']': kind = Tok::arrayEnd; break;
    case ',': kind = Tok::comma; break;
    case ':': kind = Tok::colon; break;
    case 't': kind = word("rue", 3); break;
    case 'f': kind = word("alse", 4); break;
    case 'n': kind = word("ull", 3); break;
    case '"':
        // A backslash takes the next byte with it, so an escaped quote does not close the string.
        // Whether the escape is valid is not judged here. Without a closing quote `kind` stays
        // `error`.
        while (pos < n) {
            const char ch = t[pos++];
            if (ch == '\\') {
                if (pos < n) ++pos;
            } else if (ch == '"') {
                kind = Tok::string;
                break;
            }
        }
        break;
    case '/': {
        const char second = next();
        if (second == '*') {
            // Json::Reader also takes a lone '/' as the close when it is the text's last byte;
            // nothing can follow it then, so no verdict depends on that.
            while (pos + 1 < n) {
                if (t[pos++] == '*' && t[pos] == '/') break;
            }
            if (next() == '/') kind = Tok::comment;
        } else if (second == '/') {
            while (pos < n) {
                const char ch = t[pos++];
                if (ch == '\n') break;
                // A carriage return alone ends a line comment, and a following line feed belongs
                // to the same line end. The end of the text closes the comment as well.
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
        // `p` runs one byte ahead: advance() sets `pos` to the offset of the byte it puts into
        // `ch`, so `pos` marks the first byte not yet accepted. The starting '0' forces one
        // advance. For "12," `ch` becomes '2' with `pos` 1, then ',' with `pos` 2, and the token
        // ends at 2.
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

// Checks the whole of `s` against the JSON number grammar. readToken() is looser on purpose, as
// JsonCpp is, and this function tells the two apart.
bool isStrictNumber(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    // A leading zero stands alone: in "01" the 1 is neither point nor exponent, so the final
    // length test fails. In "2.e3" the empty digit run after the point fails instead.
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

// Reads four hex digits of either case at `at` and returns false if they would pass `end` or one
// is no hex digit. "00e9" gives 0xE9. After a failure `unit` may hold a partial value, so callers
// must not use it.
bool hex4(const std::string& t, std::size_t at, std::size_t end, unsigned& unit) {
    if (end < at + 4) return false;
    unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = t[i];
        const int digit = isDigit(c) ? c - '0'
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
    // Leaves out the closing quote, so the token has to be a complete string; lex() calls this for
    // Tok::string alone.
    const std::size_t end = token.end - 1;
    std::size_t i = token.begin + 1;
    while (i < end) {
        if (t[i++] != '\\') continue;
        if (i == end) return false;
        if (t[i++] != 'u') continue;
        unsigned unit = 0;
        // A broken escape ends the walk with false: the result is meant for texts JsonCpp accepts,
        // where the reader's refusal needs an exemption.
        if (!hex4(t, i, end, unit)) return false;
        i += 4;
        // Everything but a high surrogate is passed over, a low surrogate standing alone included,
        // so that one gives no refusal.
        if (unit < 0xD800 || unit > 0xDBFF) continue;
        unsigned second = 0;
        if (end - i < 6 || t[i] != '\\' || t[i + 1] != 'u' || !hex4(t, i + 2, end, second)) {
            return false;
        }
        i += 6;
        if (second < 0xDC00 || second > 0xDFFF) return true;
    }
    return false;
}

constexpr std::size_t kJsonCppDepthLimit = 1000;
constexpr std::size_t kSplitDepth = 500;

// What the tokens of the root value show. The walk ends with the root value, as both readers do.
struct Lexed {
    // The bits count for something only when JsonCpp accepted the text, so lex() may set them for
    // texts that JsonCpp refuses as well.
    unsigned refusals = 0;  // exemptions under which the reader refuses what JsonCpp accepts
    // Half-open offsets into the text that was walked, in text order and without overlap.
    // Replacements of equal length therefore keep the later entries valid.
    std::vector<std::pair<std::size_t, std::size_t>> hugeNumbers;
    std::vector<std::pair<std::size_t, std::size_t>> deepContainers;  // opened at kSplitDepth
    bool tooDeepForJsonCpp = false;
    // Stays false when the text ends, a token is bad or a closer or separator comes with nothing
    // open before the root value is complete.
    bool rootClosed = false;
};

bool endsValue(Tok kind) {
    return kind == Tok::string || kind == Tok::number || kind == Tok::literal ||
           kind == Tok::objectEnd || kind == Tok::arrayEnd;
}

// Walks tokens up to the end of the root value and collects evidence. It keeps a stack of open
// containers for depth and context but does not check the grammar: a closer pops whatever is on
// top, matching or not, because the verdict on validity is JsonCpp's.
Lexed lex(const std::string& t) {
    Lexed out;
    std::vector<Tok> open;
    std::size_t pos = 0;
    // One variable is enough, since at most one container can be open at the split depth at a
    // time; it is overwritten when the next one opens.
    std::size_t deepBegin = 0;
    Tok previous = Tok::end;
    bool commentSincePrevious = false;
    for (;;) {
        const Token token = readToken(t, pos);
        if (token.kind == Tok::comment) {
            commentSincePrevious = true;
            continue;
        }
        // In a text JsonCpp accepts, a value followed by a comment is a member's value (JsonCpp
        // wants ':' straight after a key) and the token after the comment is its separator.
        if (commentSincePrevious && endsValue(previous) && !open.empty() &&
            open.back() == Tok::objectBegin && token.kind != Tok::comma &&
            token.kind != Tok::objectEnd) {
            out.refusals |= bit(kCommentAsSeparator);
        }
        // The key is not checked for being empty. For a member with another key JsonCpp refuses
        // the trailing comma itself, and Oracle::after() returns before it looks at the refusals.
        if (previous == Tok::comma && token.kind == Tok::objectEnd) {
            out.refusals |= bit(kTrailingCommaAfterEmptyKey);
        }
        // Set when a token is met with 1000 containers already open, be it a value or a closer.
        if (open.size() >= kJsonCppDepthLimit) out.tooDeepForJsonCpp = true;
        previous = token.kind;
        commentSincePrevious = false;
        switch (token.kind) {
        case Tok::end:
        case Tok::error:
            return out;
        case Tok::objectEnd:
        case Tok::arrayEnd:
            if (open.empty()) return out;
            // Has to come before the pop: the stack still counts the container being closed, so
            // size 500 means that this is the one whose start is in deepBegin.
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
            // Tested after the push, so the size includes this container, in step with the test at
            // its close.
            if (open.size() == kSplitDepth) deepBegin = token.begin;
            break;
        case Tok::number: {
            const std::string number = t.substr(token.begin, token.end - token.begin);
            // A malformed number does not stop the walk, because JsonCpp may go on past it, but it
            // skips the range test below, which is meant for numbers the reader accepts.
            if (!isStrictNumber(number)) {
                out.refusals |= bit(kMalformedNumber);
                break;
            }
            // JsonCpp reads every number it cannot hold as an integer through a stream.
            std::istringstream stream(number);
            double value = 0;
            // Extraction through a stream asks the standard library itself instead of comparing
            // with a fixed bound, so numbers right at double's edge, such as
            // 1.7976931348623159e308, get the same verdict here as in JsonCpp.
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
        // With nothing open after a value or a closer the root is complete, also when it is a bare
        // number or string. Trailing text is not walked, so it can add neither refusals nor spans.
        if (open.empty()) {
            out.rootClosed = true;
            return out;
        }
    }
}

// `length` must not be below the length of `head`, or resize() would cut it. The callers keep to
// that: a number past double takes at least five bytes, as 9e308 does, and a replaced container at
// least three.
std::string padded(const char* head, std::size_t length) {
    std::string out(head);
    out.resize(length, ' ');
    return out;
}

// JsonCpp's reading of `text`, past its two limits: numbers beyond double range become nulls,
// and containers nested past its depth limit are read on their own and replaced by a number of
// the same length, so that offsets stay those of `text`. `read` receives the text JsonCpp got.
std::optional<Json::Value> readWithJsonCpp(const std::string& text, std::string& read,
                                           Lexed& lexed, unsigned& workarounds) {
    // `lexed` describes the text as given, and `read` starts as a copy of it. The replacements
    // below keep its length, so spans from the walk hold in both.
    lexed = lex(text);
    read = text;
    for (const auto& [begin, end] : lexed.hugeNumbers) {
        read.replace(begin, end - begin, padded("null", end - begin));
        workarounds |= bit(kNumberPastDouble);
    }
    if (lexed.tooDeepForJsonCpp) {
        workarounds |= bit(kDeepNesting);
        // Unbalanced brackets cannot make a value, whatever sits between them.
        if (!lexed.rootClosed) return std::nullopt;
        // Works on `read` and not on `text`, so that numbers already turned into null stay so
        // inside the piece. The recursion adds its own workarounds to the same mask; its
        // innerLexed is dropped, since the outer walk has passed over the same tokens.
        for (const auto& [begin, end] : lexed.deepContainers) {
            if (end - begin < 3) continue;  // an empty container holds no deeper value
            std::string innerRead;
            Lexed innerLexed;
            const std::optional<Json::Value> inner = readWithJsonCpp(
                read.substr(begin, end - begin), innerRead, innerLexed, workarounds);
            // The inner value has to fill its span exactly. JsonCpp stops after the first complete
            // value, so a success that ends earlier would leave bytes inside the span unread.
            if (!inner || inner->getOffsetLimit() != static_cast<std::ptrdiff_t>(end - begin)) {
                return std::nullopt;
            }
            // The blank in front keeps the number from joining a token before it.
            read.replace(begin, end - begin, padded(" 0", end - begin));
        }
    }
    Json::Reader reader;
    Json::Value root;
    try {
        if (!reader.parse(read.data(), read.data() + read.size(), root)) return std::nullopt;
    } catch (const std::exception& e) {
        // A separator taken after a comment can hide tokens from the walk above; the reader
        // refuses such a text in any case.
        if ((lexed.refusals & bit(kCommentAsSeparator)) == 0) {
            // Any other throw means that the workarounds above did not keep the text within
            // JsonCpp's limits, so the oracle itself is at fault and the test must fail instead of
            // counting the text as refused.
            ADD_FAILURE() << "JsonCpp threw (" << e.what() << ") on "
                          << quoted(read.substr(0, 200));
        }
        return std::nullopt;
    }
    return root;
}

// ---- The field rules on top of JsonCpp's values -----------------------------------------------

enum Field : int { kType, kMsg1, kMsg2, kMsg3, kMsg4, kMsg5, kFlag, kX, kY, kWidth, kHeight,
                   kFieldCount };

const char* const kFieldKeys[kFieldCount] = {"type", "msg1",  "msg2", "msg3", "msg4",  "msg5",
                                             "flag", "x",     "y",    "width", "height"};

// Returns the field's number or -1 for a key the record does not take. The comparison is
// case-sensitive and covers the key's full length, so "msg1" followed by a NUL matches nothing.
int fieldOf(const std::string& key) {
    for (int f = 0; f < kFieldCount; ++f) {
        if (key == kFieldKeys[f]) return f;
    }
    return -1;
}

// `f` must lie in kMsg1 to kMsg5, as nothing checks the index: kMsg3 is 3 and gives element 2,
// msg3. The pointer leads into `b` and lives as long as it does.
std::string* textField(Bean& b, int f) {
    std::string* texts[] = {&b.msg1, &b.msg2, &b.msg3, &b.msg4, &b.msg5};
    return texts[f - kMsg1];
}

// The same scheme for kX to kHeight; any other field would index outside the array.
std::int32_t* integerField(Bean& b, int f) {
    std::int32_t* integers[] = {&b.x, &b.y, &b.width, &b.height};
    return integers[f - kX];
}

// The integer part of a strict JSON number, toward zero, when it fits 64 bits. The decimal point
// is moved in the digit string itself and std::from_chars judges the range.
std::optional<std::int64_t> exactIntegerPart(std::string_view s) {
    // Needs a strict, non-empty number, since s.front() and s[i] are read unchecked. For "-12.9"
    // the digits are "129" with the point at 2; the first two make "12", and the sign put back
    // gives -12, cut toward zero and not rounded.
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    const std::size_t e = s.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        const bool negativeExponent = s[i] == '-';
        if (s[i] == '-' || s[i] == '+') ++i;
        for (; i < s.size(); ++i) {
            // The exponent stops growing once it reaches 10^15, so a long run of exponent digits
            // cannot overflow it. The clamp on integerLength below makes its exact size beyond
            // that irrelevant.
            if (exponent < 1'000'000'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    const std::string_view mantissa = s.substr(0, e);
    // Without a point find() returns npos, and the minimum puts the point behind the last digit.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::string digits(mantissa.substr(0, point));
    if (point < mantissa.size()) digits += mantissa.substr(point + 1);
    const long long digitCount = static_cast<long long>(digits.size());
    // Beyond 20 places past the digits only zero digits stay inside 64 bits, clamped or not.
    const long long integerLength =
        std::clamp(static_cast<long long>(point) + exponent, 0LL, digitCount + 20);
    // Takes the digits left of the moved point. For "92233720368547758.07e2" the point stands at
    // 17 and moves to 19, so all nineteen digits count and give 9223372036854775807, which still
    // fits.
    std::string integer =
        digits.substr(0, static_cast<std::size_t>(std::min(integerLength, digitCount)));
    // Fills up with zeros when the point moves past the last digit: "1e19" becomes a 1 and
    // nineteen zeros, which from_chars then finds out of range.
    integer.append(static_cast<std::size_t>(std::max(0LL, integerLength - digitCount)), '0');
    // Without leading zeros an empty string means zero. The test for it comes before the sign goes
    // in, because "-0.5" would otherwise leave a bare "-" that from_chars cannot read.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    if (integer.empty()) return 0;
    if (negative) integer.insert(0, "-");
    std::int64_t value = 0;
    const char* const last = integer.data() + integer.size();
    const auto [end, error] = std::from_chars(integer.data(), last, value);
    // The sign is part of the string and not applied afterwards, so -9223372036854775808 is
    // accepted although its positive counterpart does not fit.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// `type` as JsonCpp's number alone would give it.
std::optional<std::int64_t> typeFromJsonCpp(const Json::Value& v) {
    // Expects a number; the default branch serves real values and cuts them toward zero, with
    // whatever rounding double already brought in.
    switch (v.type()) {
    case Json::intValue:
        return v.asInt64();
    case Json::uintValue:
        if (v.asUInt64() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(v.asUInt64());
    default: {
        const double whole = std::trunc(v.asDouble());
        // The range is checked before the cast, since converting a double outside it is undefined.
        // The upper bound is exclusive because 2^63 itself does not fit, and the negated form
        // turns away a NaN too.
        if (!(whole >= -0x1p63 && whole < 0x1p63)) return std::nullopt;
        return static_cast<std::int64_t>(whole);
    }
    }
}

std::optional<std::int64_t> typeFromText(const Json::Value& v, const std::string& number,
                                         unsigned& exemptions) {
    // The value from the text is the one returned. JsonCpp's serves as a cross-check and to tell
    // whether the exemption made a difference: for 0.99999999999999999999 JsonCpp gives 1, the
    // text gives 0, and the bit is set.
    const std::optional<std::int64_t> exact = exactIntegerPart(number);
    const std::optional<std::int64_t> viaJsonCpp = typeFromJsonCpp(v);
    // Where JsonCpp's number is exact, the oracle's own arithmetic has to match it.
    const double d = v.asDouble();
    const double fraction = std::fabs(d - std::trunc(d));
    // Below 2^32 neighbouring doubles lie less than 5e-7 apart, so a fraction more than 1e-5 away
    // from a whole number cannot have been rounded across it. There both ways must agree, and a
    // difference is the oracle's own error.
    const bool exactInJsonCpp = v.type() != Json::realValue ||
                                (std::fabs(d) < 0x1p32 && fraction > 1e-5 && fraction < 1 - 1e-5);
    if (exactInJsonCpp && exact != viaJsonCpp) {
        ADD_FAILURE() << "the oracle's integer part of " << number << " differs from JsonCpp's";
    }
    if (exact != viaJsonCpp) exemptions |= bit(kExactIntegerPart);
    return exact;
}

// jsonCppAlone exists to show that an exemption still matters; the comparison proper runs with
// withExemptions.
enum class Rules { jsonCppAlone, withExemptions };

// Applies the field rules to the members of an accepted object. `read` must be the very text
// JsonCpp parsed, because numbers are cut out of it by JsonCpp's offsets. A member of the wrong
// kind leaves its field alone and does not stop the others.
void takeMembers(const Json::Value& root, const std::string& read, Rules rules, Bean& bean,
                 unsigned& exemptions) {
    for (auto it = root.begin(); it != root.end(); ++it) {
        const int field = fieldOf(it.name());
        if (field < 0) continue;
        const Json::Value& v = *it;
        const bool isNumber = v.type() == Json::intValue || v.type() == Json::uintValue ||
                              v.type() == Json::realValue;
        const auto start = static_cast<std::size_t>(v.getOffsetStart());
        const auto limit = static_cast<std::size_t>(v.getOffsetLimit());
        // The number as written, which JsonCpp's value no longer shows: 5, 5.0 and 50e-1 differ
        // here alone.
        const std::string number = isNumber ? read.substr(start, limit - start) : std::string();
        if (field == kType) {
            if (v.isBool()) {
                bean.type = v.asBool() ? 1 : 0;
            } else if (isNumber) {
                const std::optional<std::int64_t> type = rules == Rules::jsonCppAlone
                                                             ? typeFromJsonCpp(v)
                                                             : typeFromText(v, number, exemptions);
                // A number outside 64 bits leaves the old type in place; it is neither clamped nor
                // set to zero.
                if (type) bean.type = *type;
            }
        } else if (field <= kMsg5) {
            if (v.isString()) {
                std::string text = v.asString();
                // An escaped NUL becomes a real one in JsonCpp's string, and the record keeps what
                // stands before it. Without a NUL the minimum leaves the text whole.
                text.resize(std::min(text.find('\0'), text.size()));
                *textField(bean, field) = text;
            }
        } else if (field == kFlag) {
            if (v.isBool()) bean.flag = v.asBool();
        } else if (isNumber && v.isInt()) {
            // isInt() has already turned away values outside 32 bits, such as 2147483648, so what
            // remains is the notation. 1e2 passes isInt() as 100 but contains an 'e', so under the
            // exemptions the field stays as it was.
            const bool writtenAsInteger = number.find_first_of(".eE") == std::string::npos;
            if (rules == Rules::jsonCppAlone || writtenAsInteger) {
                *integerField(bean, field) = v.asInt();
            } else {
                exemptions |= bit(kIntegerForm);
            }
        }
    }
}

// Cuts at the first NUL, or keeps everything when there is none, because find() then returns npos.
// Both JsonCpp paths go through this, so bytes behind a NUL count for neither.
std::string textOf(const std::string& input) { return input.substr(0, input.find('\0')); }

// What the reader must make of one input: JsonCpp's reading, the field rules and the exemptions.
class Oracle {
public:
    // The text is read once, here; after() only applies the result, so one oracle serves several
    // starting records.
    explicit Oracle(const std::string& input) {
        Lexed lexed;
        root_ = readWithJsonCpp(textOf(input), read_, lexed, workarounds_);
        refusals_ = lexed.refusals;
    }

    // `exemptions` gathers those that decided this verdict.
    Bean after(Bean record, unsigned& exemptions) const {
        // Workarounds are reported even when the text is then refused, because they shaped what
        // JsonCpp was given. Refusals are added further down, once JsonCpp has accepted an object,
        // since before that they decide nothing.
        exemptions |= workarounds_;
        if (!root_ || !root_->isObject()) return record;
        if (refusals_ != 0) {
            exemptions |= refusals_;
            return record;
        }
        takeMembers(*root_, read_, Rules::withExemptions, record, exemptions);
        return record;
    }

private:
    std::optional<Json::Value> root_;
    std::string read_;
    unsigned refusals_ = 0;
    unsigned workarounds_ = 0;
};

// JsonCpp with the field rules and no exemption; `threw` tells that it gave no answer.
Bean jsonCppAloneAfter(Bean record, const std::string& input, bool& threw) {
    const std::string text = textOf(input);
    Json::Reader reader;
    Json::Value root;
    threw = false;
    try {
        if (!reader.parse(text.data(), text.data() + text.size(), root)) return record;
    } catch (const std::exception&) {
        threw = true;
        return record;
    }
    // Filled by nobody under jsonCppAlone; takeMembers() merely needs the argument.
    unsigned ignored = 0;
    if (root.isObject()) takeMembers(root, text, Rules::jsonCppAlone, record, ignored);
    return record;
}

// ---- The comparison ---------------------------------------------------------------------------

// Records whose every field differs from what replies usually carry, so that "unchanged" shows;
// the two differ in each field, flag included.
std::vector<Bean> prefilledRecords() {
    Bean first(0x5EED'0000'1234);
    first.msg1 = "keep-1";
    first.msg2 = "keep-2";
    first.msg3 = "keep-3";
    first.msg4 = "keep-4";
    first.msg5 = "keep-5";
    first.flag = false;
    first.x = 1111;
    first.y = -2222;
    first.width = 3333;
    first.height = -4444;
    // The second record also carries a control byte, a byte that is not UTF-8 and the two 32-bit
    // extremes, so fields that a reply leaves out are seen to survive unchanged with such contents
    // too.
    Bean second(-77);
    second.msg1 = "old\x01";
    second.msg2 = "\xff";
    second.msg3 = "x";
    second.msg4 = "s";
    second.msg5 = "long text kept";
    second.flag = true;
    second.x = INT32_MIN;
    second.y = INT32_MAX;
    second.width = 7;
    second.height = 12345;
    return {first, second};
}

// Deep replies run to thousands of bytes, so a message shows the first 400 and the full size.
std::string shown(const std::string& input) {
    constexpr std::size_t kShownBytes = 400;
    if (input.size() <= kShownBytes) return quoted(input);
    return quoted(input.substr(0, kShownBytes)) + "... (" + std::to_string(input.size()) +
           " bytes)";
}

// Collects the outcome of many comparisons in one test. check() may be called any number of times;
// expectAgreement() has to follow at the end, because mismatches past the first twenty are counted
// but not reported one by one.
class Differential {
public:
    void check(const std::string& label, const std::string& input) {
        ++inputs_;
        const Oracle oracle(input);
        for (const Bean& record : records_) {
            Bean ours = record;
            decode(ours, input);
            unsigned exemptions = 0;
            const Bean expected = oracle.after(record, exemptions);
            used_ |= exemptions;
            // Judged by the oracle's expectation and not by the reader's result, so the count
            // describes the inputs even when the reader is wrong.
            if (fieldsOf(expected) != fieldsOf(record)) ++changed_;
            if (fieldsOf(ours) == fieldsOf(expected)) continue;
            if (++mismatches_ <= kShownMismatches) {
                ADD_FAILURE() << label << "\n  input:    " << shown(input)
                              << "\n  reader:   " << fieldsOf(ours)
                              << "\n  expected: " << fieldsOf(expected)
                              << "\n  from:     " << fieldsOf(record)
                              << "\n  exemptions applied: " << namesOf(exemptions);
            }
        }
    }

    void expectAgreement() {
        EXPECT_EQ(mismatches_, 0u) << "disagreements over " << inputs_ << " inputs (the first "
                                   << kShownMismatches << " are shown)";
        ::testing::Test::RecordProperty("inputs", std::to_string(inputs_));
        ::testing::Test::RecordProperty("exemptions_applied", namesOf(used_));
    }

    std::size_t changed() const { return changed_; }
    // Every input is tried on both records, so this is twice the number of inputs and on the same
    // scale as changed().
    std::size_t comparisons() const { return inputs_ * records_.size(); }

private:
    static constexpr std::size_t kShownMismatches = 20;
    const std::vector<Bean> records_ = prefilledRecords();
    std::size_t inputs_ = 0;
    std::size_t mismatches_ = 0;
    std::size_t changed_ = 0;
    unsigned used_ = 0;
};

// ---- Generated replies ------------------------------------------------------------------------

class Random {
public:
    // The seed and the order of the draws fix the sequence, so "reply #17" in a failure is the
    // same text on the next run of the same build. One added or removed draw changes the replies
    // that come after it.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // `n` must not be zero, as it is the divisor. oneIn(1) is therefore always true, which deep()
    // uses to spend its fault for certain.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool oneIn(std::size_t n) { return below(n) == 0; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    std::uint64_t state_;
};

// Fixed, so that failures repeat. The tests add 0, 1 and 2 to it and so draw different replies
// from one another.
constexpr std::uint64_t kSeed = 0x7265706C79u;

// Numbers at the edges of each field's range and of double's, written every way JSON allows.
const std::string kNumbers[] = {
    "0", "-0", "1", "-1", "7", "5.0", "1e2", "1E2", "1e+2", "1e-2", "-0.0", "0.5", "-12.9",
    "123e-2", "1.5e3", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
    "18446744073709551615", "18446744073709551616", "9223372036854775807.9",
    "92233720368547758.07e2", "9.223372036854775807e18", "9.223372036854775808e18",
    "-9.223372036854775808e18", "-9.2233720368547758089e18", "9007199254740993",
    "9007199254740993.5", "0.99999999999999999999", "-0.99999999999999999999e1", "1e18", "1e19",
    "1e400", "-1e400", "1e309", "1e-400", "-1e-400", "1.7976931348623157e308",
    "1.7976931348623159e308", "0e999999999999", "0.000e-99999", "1E-0000000000000000000001",
    "123456789012345678901234567890", "1" + std::string(400, '0'),
    "-" + std::string(320, '9') + ".5", "0." + std::string(400, '0') + "1e400"};
const char* const kMalformedNumbers[] = {"-", "01", "-01", "1.", "2.e3", "-.5", ".5", "+1", "1e",
                                         "1e+", "0x10", "1.5.3", "--1", "NaN", "Infinity", "1 2",
                                         "1/**/2", "- 1"};
// Near misses in case, length and blanks, none of which may reach a field. The doubled backslashes
// leave an escape in the JSON text for the readers to decode.
const char* const kOtherKeys[] = {"", "k", "a", "Flag", "MSG1", "typ", "types", "msg", "msg6",
                                  "msg0", "xy", "x ", " x", "widths", "heights", "msg1\\u0000",
                                  "h\\u00e9ight", "\\ud83d\\ude00"};
const char* const kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"};
// Raw bytes for the inside of a string: UTF-8 of two, three and four bytes, bytes that are not
// UTF-8, and brackets and comment openers that must not count as structure there.
const char* const kTexts[] = {"ok", "a b", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
                              "\xff\xfe", "\x80", "{}[],:", "//", "/*"};
const char* const kBlanks[] = {" ", "\n", "\t", "\r\n", "  "};
const char* const kComments[] = {"/* note */", "// line\n", "/**/", "/***/", "/* a*b/c */",
                                 "//\r", "/*\n*/"};
// "// to the end" is a proper comment but has no line end, so it swallows whatever the writer puts
// behind it on that line.
const char* const kBrokenComments[] = {"/", "/x", "/* open", "// to the end", "/*/"};
const char* const kBadLiterals[] = {"tru", "nul", "True", "fals", "nulll"};
const char* const kBadEscapes[] = {"\\x", "\\u12G4", "\\U0041", "\\'", "\\"};
// What follows the root value must not matter, broken or not. The last entry gives its length of
// 14, a NUL and thirteen bytes, because a plain C string would end at the NUL and be empty.
const std::string kTrailers[] = {"", " ", "\n", " trailing words", "{\"flag\":true}", "]", "}",
                                 "/* open", "// end", "\"x\"",
                                 std::string("\0{\"flag\":true}", 14)};

// Reply-like texts: mostly well-formed objects over the eleven keys and others, with values of
// every kind, comments where they are allowed and duplicate keys. One reply in three carries one
// fault (a comment where none may stand, a malformed number or escape, a missing or extra
// separator, a broken comment): alone, so that no other fault hides it.
class ReplyWriter {
public:
    ReplyWriter(Random& random, bool allowDeep) : r_(random), allowDeep_(allowDeep) {}

    std::string reply() {
        // This is an allowance, not a fault already made: if no fault() draw hits on the way, the
        // reply comes out well-formed after all.
        faultsLeft_ = r_.oneIn(3) ? 1 : 0;
        std::string out = gap();
        // One reply in thirty has any value as its root, so that roots which are not objects are
        // seen to leave the record alone.
        out += r_.oneIn(30) ? value(1) : object(0);
        if (r_.oneIn(12)) out += std::string(1, '\0') + "{\"flag\":true}";
        return out + r_.pick(kTrailers);
    }

private:
    // At this depth value() writes empty containers instead of recursing, which bounds the size of
    // a reply; deep() builds its nesting without recursion and is not held to it.
    static constexpr int kMaxDepth = 4;

    bool fault(std::size_t oneIn) {
        // The allowance is tested first, so without one no number is drawn. Taking it down on a
        // hit keeps a reply to one fault at most.
        if (faultsLeft_ == 0 || !r_.oneIn(oneIn)) return false;
        --faultsLeft_;
        return true;
    }

    std::string gap() {
        if (fault(40)) return r_.pick(kBrokenComments);
        switch (r_.below(12)) {
        case 0: case 1: case 2: case 3: case 4: case 5: return "";
        case 6: case 7: return r_.pick(kBlanks);
        case 8: case 9: case 10: return std::string(r_.pick(kComments)) + r_.pick(kBlanks);
        default: return " /* c */ // d\n ";
        }
    }

    // Between a key and its colon, and inside an empty array, a comment is refused.
    std::string tightGap() {
        if (fault(6)) return r_.pick(kComments);
        return r_.oneIn(4) ? r_.pick(kBlanks) : "";
    }

    std::string key() {
        const std::size_t kind = r_.below(20);
        if (kind < 14) return kFieldKeys[r_.below(kFieldCount)];
        if (kind < 17) {
            // A field's name with one letter escaped, in upper or lower case hex.
            std::string name = kFieldKeys[r_.below(kFieldCount)];
            const std::size_t at = r_.below(name.size());
            const char* hex = r_.oneIn(2) ? "0123456789abcdef" : "0123456789ABCDEF";
            const auto c = static_cast<unsigned char>(name[at]);
            return name.replace(at, 1, std::string("\\u00") + hex[c >> 4] + hex[c & 15]);
        }
        return r_.pick(kOtherKeys);
    }

    std::string number() {
        if (fault(6)) return r_.pick(kMalformedNumbers);
        switch (r_.below(6)) {
        case 0: case 1: case 2: return r_.pick(kNumbers);
        // The random shift spreads the magnitudes: shifted by 24, a 32-bit number lands between
        // -128 and 127, while a shift of 0 keeps the full range. Without it nearly all numbers
        // would be close to the limits.
        case 3: return std::to_string(static_cast<std::int32_t>(r_.next()) >> r_.below(32));
        case 4: return std::to_string(static_cast<std::int64_t>(r_.next()) >> r_.below(64));
        default: break;
        }
        std::string out = r_.oneIn(3) ? "-" : "";
        if (r_.oneIn(4)) {
            // Leading fraction zeros that the exponent moves back: the value stays small.
            const std::size_t zeros = r_.below(60);
            // With three zeros, 123456 and an exponent of 5 this writes 0.000123456e5, which is
            // 12.3456. The point has to be moved exactly to get 12.
            out += "0." + std::string(zeros, '0') + std::to_string(r_.next() % 1000000);
            return out + "e" + std::to_string(zeros + r_.below(25));
        }
        // The first digit is 1 to 9 unless the integer part is a single 0, so no forbidden leading
        // zero arises. Up to 22 digits go past the 19 that 64 bits can hold.
        const std::size_t intDigits = r_.oneIn(4) ? 0 : 1 + r_.below(22);
        out += intDigits == 0 ? "0" : std::to_string(1 + r_.below(9));
        for (std::size_t i = 1; i < intDigits; ++i) out += digit();
        if (r_.oneIn(2)) {
            out += '.';
            for (std::size_t i = 0, n = 1 + r_.below(22); i < n; ++i) out += digit();
        }
        if (r_.oneIn(2)) {
            out += r_.oneIn(2) ? "e" : "E";
            out += r_.oneIn(3) ? "-" : r_.oneIn(2) ? "+" : "";
            const std::size_t digits = r_.oneIn(15) ? 12 : 1 + r_.below(3);
            for (std::size_t i = 0; i < digits; ++i) out += digit();
        }
        return out;
    }

    char digit() { return static_cast<char>('0' + r_.below(10)); }

    std::string escape(std::size_t unit) {
        const char* hex = r_.oneIn(2) ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string out = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 15];
        return out;
    }

    std::string string() {
        std::string out = "\"";
        for (std::size_t piece = 0, n = r_.below(6); piece < n; ++piece) {
            const std::size_t high = 0xD800 + r_.below(0x400);
            const std::size_t low = 0xDC00 + r_.below(0x400);
            if (fault(10)) {
                switch (r_.below(3)) {
                case 0: out += escape(high) + escape(r_.below(0xD800)); break;
                case 1: out += escape(high) + (r_.oneIn(2) ? "x" : "\\n"); break;
                default: out += r_.pick(kBadEscapes); break;
                }
                continue;
            }
            switch (r_.below(12)) {
            case 0: case 1: out += r_.pick(kTexts); break;
            case 2: case 3: out += r_.pick(kEscapes); break;
            case 4: out += escape(r_.below(0xD800)); break;
            case 5: case 6: out += escape(high) + escape(low); break;
            // A low surrogate alone, like the raw control and non-ASCII bytes below, is written
            // without spending the fault: both sides are expected to read it alike.
            case 7: out += escape(low); break;
            case 8: out += "\\u0000"; break;
            case 9: out += static_cast<char>(1 + r_.below(31)); break;
            case 10: out += static_cast<char>(0x80 + r_.below(0x80)); break;
            default: out += escape(0xE000 + r_.below(0x2000)); break;
            }
        }
        // A high surrogate then meets the closing quote.
        if (fault(20)) out += escape(0xD800 + r_.below(0x400));
        return out + "\"";
    }

    std::string value(int depth) {
        if (fault(40)) return r_.pick(kBadLiterals);
        switch (r_.below(20)) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: return number();
        case 7: case 8: case 9: case 10: return string();
        case 11: case 12: return "true";
        case 13: return "false";
        case 14: return "null";
        case 15: case 16: return depth < kMaxDepth ? array(depth + 1) : "[]";
        case 17: case 18: return depth < kMaxDepth ? object(depth + 1) : "{}";
        default: return allowDeep_ && r_.oneIn(4) ? deep() : "[[{}]]";
        }
    }

    std::string array(int depth) {
        if (r_.oneIn(6)) return "[" + tightGap() + "]";
        std::string out = "[";
        for (std::size_t i = 0, n = 1 + r_.below(4); i < n; ++i) {
            if (i > 0) out += fault(30) ? " " : ",";
            out += gap() + value(depth) + gap();
        }
        return out + (fault(30) ? ",]" : "]");
    }

    std::string object(int depth) {
        if (r_.oneIn(depth == 0 ? 30 : 8)) return "{" + gap() + "}";
        std::string out = "{";
        // The root gets up to nine members from eleven field names, so duplicate keys come up
        // often; nested objects stay at three.
        for (std::size_t i = 0, n = 1 + r_.below(depth == 0 ? 9 : 3); i < n; ++i) {
            if (i > 0) out += fault(40) ? " " : ",";
            out += gap() + (fault(60) ? "'k'" : "\"" + key() + "\"") + tightGap();
            out += fault(60) ? "" : ":";
            out += gap() + value(depth) + gap();
        }
        return out + (fault(30) ? ",}" : "}");
    }

    // A member value nested past JsonCpp's limit; in a faulty reply, broken deep inside.
    std::string deep() {
        // Between 990 and 2989 levels, so that both sides of JsonCpp's limit are met and the
        // longest ones have to be split more than once.
        const std::size_t levels = kJsonCppDepthLimit - 10 + r_.below(2000);
        std::string opening;
        std::string closing;
        for (std::size_t i = 0; i < levels; ++i) {
            const bool isArray = r_.below(3) != 0;
            opening += isArray ? "[" : "{\"d\":";
            closing += isArray ? "]" : "}";
        }
        // Closers were collected in opening order. Each is a single byte, so reversing the string
        // puts the innermost first.
        std::reverse(closing.begin(), closing.end());
        std::string inner = r_.oneIn(2) ? "1" : r_.oneIn(2) ? "[]" : "\"s\"";
        if (fault(1)) {
            switch (r_.below(3)) {
            case 0: inner = "1 2"; break;
            // One closer missing leaves the containers around it unbalanced. The case below swaps
            // a closer for the other kind instead: the count still comes out even for lex(), and
            // JsonCpp has to find the mismatch in the piece.
            case 1: closing.erase(r_.below(closing.size()), 1); break;
            default: {
                char& c = closing[r_.below(closing.size())];
                c = c == ']' ? '}' : ']';
                break;
            }
            }
        }
        return opening + inner + closing;
    }

    Random& r_;
    const bool allowDeep_;
    int faultsLeft_ = 0;
};

// ---- The tests --------------------------------------------------------------------------------

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnTheJsonTestSuiteCorpus) {
    const std::filesystem::path corpus = RIRERUVE_JSON_TEST_SUITE_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "JSONTestSuite corpus not found at " << corpus
                     << ": it comes with the shared test data beside the source tree, not with "
                        "the project";
    }
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"test_parsing", "test_transform"}) {
        const std::filesystem::path dir = corpus / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() == ".json") files.push_back(entry.path());
        }
    }
    // directory_iterator promises no order; sorting makes the sequence of checks, and with it the
    // twenty failures shown, the same from run to run.
    std::sort(files.begin(), files.end());
    // With no files the comparison would pass without having compared anything.
    ASSERT_FALSE(files.empty()) << "no .json files in " << corpus;

    Differential differential;
    for (const auto& file : files) {
        const std::string body = readFile(file);
        const std::string name = file.parent_path().filename().string() + "/" +
                                 file.filename().string();
        differential.check(name, body);
        // The members in front are valid and would change the record, so a broken body shows as
        // msg1, flag and x staying untouched, and a good one as all three taken.
        differential.check(name + " as a member value",
                           R"({"msg1":"s","flag":true,"x":7,"k":)" + body + "}");
    }
    differential.expectAgreement();
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnGeneratedReplies) {
    Random random(kSeed);
    ReplyWriter writer(random, /*allowDeep=*/true);
    Differential differential;
    for (int i = 0; i < 4000; ++i) {
        differential.check("reply #" + std::to_string(i), writer.reply());
    }
    differential.expectAgreement();
    // A generator whose replies all fail, or all succeed, would prove little.
    EXPECT_GT(differential.changed(), differential.comparisons() / 4);
    // Together with the check above, between a quarter and three quarters of the comparisons must
    // change the record.
    EXPECT_LT(differential.changed(), differential.comparisons() * 3 / 4);
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnTruncatedReplies) {
    Random random(kSeed + 1);
    ReplyWriter writer(random, /*allowDeep=*/false);
    Differential differential;
    for (int i = 0; i < 40; ++i) {
        const std::string text = writer.reply();
        // Runs from the empty text to the whole reply, so a cut falls inside every token once.
        // Deep replies are left out, as the work grows with the square of the length.
        for (std::size_t length = 0; length <= text.size(); ++length) {
            differential.check("reply #" + std::to_string(i) + " cut to " + std::to_string(length),
                               text.substr(0, length));
        }
    }
    differential.expectAgreement();
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnRepliesWithOneByteChanged) {
    static const char kBytes[] = {'{', '}', '[', ']', '"', '\\', ',', ':', '/', '*', ' ', '0', '1',
                                  '-', '+', '.', 'e', 'u', 'n', 't', '\n', '\0', '\x7f', '\x80'};
    Random random(kSeed + 2);
    ReplyWriter writer(random, /*allowDeep=*/false);
    Differential differential;
    for (int i = 0; i < 300; ++i) {
        const std::string text = writer.reply();
        // below() cannot take zero, so an empty text has no position to draw.
        if (text.empty()) continue;
        for (int flip = 0; flip < 8; ++flip) {
            std::string changed = text;
            const std::size_t at = random.below(text.size());
            // Three times in four the new byte is one that matters to JSON, since a random one
            // mostly breaks the text in the same dull way. It may equal the old byte, which
            // repeats the unchanged reply, or be a NUL, which ends the text there.
            changed[at] = random.oneIn(4) ? static_cast<char>(1 + random.below(255))
                                          : random.pick(kBytes);
            differential.check("reply #" + std::to_string(i) + " with byte " + std::to_string(at) +
                                   " changed",
                               changed);
        }
    }
    differential.expectAgreement();
}

struct ExemptionCase {
    const char* name;
    Exemption exemption;
    std::string text;
};

// GoogleTest finds this by argument type and prints the case's name in place of the struct's
// bytes.
void PrintTo(const ExemptionCase& c, std::ostream* os) { *os << c.name; }

// Every third level is an object and the others arrays, and the closers run the same indices
// backwards: two levels around "1" give {"d":[1]}.
std::string nested(std::size_t levels, const std::string& inner) {
    std::string out;
    for (std::size_t i = 0; i < levels; ++i) out += i % 3 == 0 ? "{\"d\":" : "[";
    out += inner;
    for (std::size_t i = levels; i-- > 0;) out += i % 3 == 0 ? "}" : "]";
    return out;
}

class ExemptionIsStillNeeded : public ::testing::TestWithParam<ExemptionCase> {};

// Each exemption must still be a real disagreement, and the oracle must apply exactly it.
TEST_P(ExemptionIsStillNeeded, JsonCppAloneDisagreesAndTheOracleAgrees) {
    // Three readings of one text from the same record: the reader's, the oracle's and JsonCpp's
    // alone. The first two must agree, with this case's exemption and no other, and the third must
    // differ. A throw counts as differing, which is how the deep cases qualify.
    const ExemptionCase& c = GetParam();
    const Bean record = prefilledRecords().front();
    Bean ours = record;
    decode(ours, c.text);
    unsigned exemptions = 0;
    const Bean expected = Oracle(c.text).after(record, exemptions);
    EXPECT_EQ(fieldsOf(ours), fieldsOf(expected)) << "input: " << shown(c.text);
    EXPECT_EQ(namesOf(exemptions), namesOf(bit(c.exemption)));
    bool threw = false;
    const Bean alone = jsonCppAloneAfter(record, c.text, threw);
    EXPECT_TRUE(threw || fieldsOf(alone) != fieldsOf(ours))
        << "JsonCpp alone now reads " << shown(c.text) << " as the reader does, so this no longer "
        << "holds: " << kExemptions[c.exemption].reason;
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ExemptionIsStillNeeded,
    ::testing::Values(
        ExemptionCase{"x_5_0", kIntegerForm, R"({"x":5.0})"},
        ExemptionCase{"height_1e2", kIntegerForm, R"({"height":1e2,"y":3})"},
        ExemptionCase{"below_int64_min", kExactIntegerPart, R"({"type":-9223372036854775809})"},
        ExemptionCase{"past_double_precision", kExactIntegerPart, R"({"type":9007199254740993.5})"},
        ExemptionCase{"rounds_up_in_double", kExactIntegerPart,
                      R"({"type":0.99999999999999999999})"},
        ExemptionCase{"high_then_non_low", kBogusSurrogatePair,
                      R"({"flag":true,"msg1":"\ud800\u0041"})"},
        ExemptionCase{"high_then_non_low_in_key", kBogusSurrogatePair,
                      R"({"flag":true,"\uDBFF\uD800":1})"},
        ExemptionCase{"type_1e400", kNumberPastDouble, R"({"flag":true,"type":1e400})"},
        ExemptionCase{"long_integer_for_x", kNumberPastDouble,
                      R"({"flag":true,"x":1)" + std::string(400, '0') + "}"},
        ExemptionCase{"deep_valid", kDeepNesting,
                      R"({"flag":true,"k":)" + nested(1500, "1") + "}"},
        ExemptionCase{"deep_invalid", kDeepNesting,
                      R"({"flag":true,"k":)" + nested(2600, "1 2") + "}"},
        ExemptionCase{"bare_minus", kMalformedNumber, R"({"flag":true,"x":-})"},
        ExemptionCase{"leading_zero", kMalformedNumber, R"({"flag":true,"x":01})"},
        ExemptionCase{"no_fraction_digits", kMalformedNumber, R"({"flag":true,"x":1.})"},
        ExemptionCase{"no_fraction_digits_before_exponent", kMalformedNumber,
                      R"({"flag":true,"type":2.e3})"},
        ExemptionCase{"negative_leading_zero", kMalformedNumber, R"({"flag":true,"y":-01})"},
        ExemptionCase{"number_after_comment", kCommentAsSeparator,
                      R"({"a":1 /*c*/ 5 "flag":true})"},
        ExemptionCase{"bracket_after_comment", kCommentAsSeparator,
                      "{\"a\":\"v\" // c\n ] \"flag\":true}"},
        ExemptionCase{"empty_key_trailing_comma", kTrailingCommaAfterEmptyKey,
                      R"({"flag":true,"":1,})"},
        ExemptionCase{"empty_key_comma_comment", kTrailingCommaAfterEmptyKey,
                      R"({"flag":true,"":[],/**/})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
