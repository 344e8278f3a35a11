// The reply text: one pass over the bytes, no value tree and no recursion. Nested values are
// skipped with a stack of one bit per open container, numbers are kept as their text, and only
// the root object's members are decoded. Whatever the bytes, it never crashes, never throws
// (except std::bad_alloc) and allocates at most in proportion to the text.
//
// The grammar is JSON with comments where the service's JSON library of record accepts them:
// before and after any value, before a member's key and before the '}' of an empty object.
// Raw control bytes inside strings are accepted for the same reason; malformed numbers are not.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/reply_numbers.h"
#include "exchange/reply_reader.h"
#include "rireruve/Bean.h"

namespace {

// ---- Fields and their staged values ----------------------------------------------------------

enum Field : int { kType, kMsg1, kMsg2, kMsg3, kMsg4, kMsg5, kFlag, kX, kY, kWidth, kHeight,
                   kFieldCount, kNoField = -1 };

constexpr bool isText(int field) { return field >= kMsg1 && field <= kMsg5; }
constexpr bool isInt32(int field) { return field >= kX && field <= kHeight; }

// The longest key, "height", decides how much of a key is worth keeping.
struct KeyBuffer {
    char bytes[6];
    std::size_t length = 0;
    bool tooLong = false;

    void append(const char* data, std::size_t n) {
        if (tooLong || n > sizeof bytes - length) {
            tooLong = true;
            return;
        }
        std::memcpy(bytes + length, data, n);
        length += n;
    }

    int field() const {
        static constexpr const char* names[kFieldCount] = {
            "type", "msg1", "msg2", "msg3", "msg4", "msg5", "flag", "x", "y", "width", "height"};
        if (tooLong) return kNoField;
        for (int f = 0; f < kFieldCount; ++f) {
            if (std::strlen(names[f]) == length && std::memcmp(names[f], bytes, length) == 0) {
                return f;
            }
        }
        return kNoField;
    }
};

// Values are staged and only reach the record once the whole text has proved valid.
struct StagedReply {
    enum class State : unsigned char { untouched, accepted, refused };

    State state[kFieldCount] = {};
    std::int64_t type = 0;
    bool flag = false;
    std::int32_t integer[4] = {};
    std::string text[5];

    void refuse(int field) {
        if (field != kNoField) state[field] = State::refused;
    }
    void accept(int field) { state[field] = State::accepted; }

    void commitTo(Bean& bean) noexcept {
        auto accepted = [this](int field) { return state[field] == State::accepted; };
        if (accepted(kType)) bean.type = type;
        std::string* beanText[5] = {&bean.msg1, &bean.msg2, &bean.msg3, &bean.msg4, &bean.msg5};
        for (int i = 0; i < 5; ++i) {
            if (!accepted(kMsg1 + i)) continue;
            // A decoded \u0000 ends the field, as a NUL ends every text of the system.
            const std::size_t nul = text[i].find('\0');
            if (nul != std::string::npos) text[i].resize(nul);
            beanText[i]->swap(text[i]);
        }
        if (accepted(kFlag)) bean.flag = flag;
        std::int32_t* beanInteger[4] = {&bean.x, &bean.y, &bean.width, &bean.height};
        for (int i = 0; i < 4; ++i) {
            if (accepted(kX + i)) *beanInteger[i] = integer[i];
        }
    }
};

// ---- The scanner -----------------------------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// How a scan ends. `truncated` means the bytes ran out before the text could be judged, so more
// bytes might still make it valid; `invalid` means a byte that no continuation can mend.
enum class Scan { complete, notObject, invalid, truncated };

// One bit per open container: set for an array, clear for an object. The first 4096 levels live
// in place, enough for any reply the channel receives.
class ContainerStack {
public:
    void push(bool isArray) {
        const std::size_t word = depth_ / 64;
        const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
        if (word >= kInlineWords && word - kInlineWords >= spill_.size()) spill_.push_back(0);
        std::uint64_t& bits = word < kInlineWords ? inline_[word] : spill_[word - kInlineWords];
        bits = isArray ? bits | bit : bits & ~bit;
        ++depth_;
    }
    void pop() { --depth_; }
    std::size_t depth() const { return depth_; }
    bool topIsArray() const {
        const std::size_t index = depth_ - 1;
        const std::size_t word = index / 64;
        const std::uint64_t bits = word < kInlineWords ? inline_[word] : spill_[word - kInlineWords];
        return (bits >> (index % 64)) & 1;
    }

private:
    static constexpr std::size_t kInlineWords = 64;
    std::uint64_t inline_[kInlineWords] = {};
    std::vector<std::uint64_t> spill_;
    std::size_t depth_ = 0;
};

enum class Step { ok, invalid, truncated };

Scan toScan(Step step) { return step == Step::invalid ? Scan::invalid : Scan::truncated; }

class Scanner {
public:
    Scanner(const char* begin, const char* end, StagedReply& staged)
        : p_(begin), end_(end), staged_(staged) {}

    Scan run();

private:
    bool atEnd() const { return p_ == end_; }
    void skipWhitespace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    Step skipWhitespaceAndComments();
    template <typename Sink>
    Step scanString(Sink&& sink);
    Step scanNumber();
    Step scanLiteral(const char* word, std::size_t length);
    Step scanValue(int field, ContainerStack& stack);
    void stageNumber(int field, const char* begin, const char* end);
    void stageLiteral(int field, char first);

    const char* p_;
    const char* const end_;
    StagedReply& staged_;
};

Step Scanner::skipWhitespaceAndComments() {
    for (;;) {
        skipWhitespace();
        if (atEnd() || *p_ != '/') return Step::ok;
        if (end_ - p_ < 2) return Step::truncated;
        if (p_[1] == '/') {
            p_ += 2;
            while (p_ != end_ && *p_ != '\n' && *p_ != '\r') ++p_;
        } else if (p_[1] == '*') {
            const char* close = p_ + 2;
            while (close + 1 < end_ && !(close[0] == '*' && close[1] == '/')) ++close;
            if (close + 1 >= end_) return Step::truncated;
            p_ = close + 2;
        } else {
            return Step::invalid;
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the four hex digits after "\u" at `p`.
Step readUnicodeEscape(const char* p, const char* end, unsigned& codeUnit) {
    codeUnit = 0;
    for (int i = 0; i < 4; ++i) {
        if (p + i == end) return Step::truncated;
        const int digit = hexValue(p[i]);
        if (digit < 0) return Step::invalid;
        codeUnit = codeUnit * 16 + static_cast<unsigned>(digit);
    }
    return Step::ok;
}

std::size_t encodeUtf8(unsigned codePoint, char out[4]) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// The cursor stands on the opening quote. `sink(data, n)` receives the decoded bytes.
template <typename Sink>
Step Scanner::scanString(Sink&& sink) {
    ++p_;
    for (;;) {
        const char* run = p_;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\') ++p_;
        if (p_ != run) sink(run, static_cast<std::size_t>(p_ - run));
        if (atEnd()) return Step::truncated;
        if (*p_ == '"') {
            ++p_;
            return Step::ok;
        }
        if (end_ - p_ < 2) return Step::truncated;
        char simple = 0;
        switch (p_[1]) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return Step::invalid;
        }
        if (simple != 0) {
            sink(&simple, 1);
            p_ += 2;
            continue;
        }
        unsigned codePoint = 0;
        if (const Step step = readUnicodeEscape(p_ + 2, end_, codePoint); step != Step::ok) {
            return step;
        }
        p_ += 6;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            // A high surrogate must be followed by a low surrogate escape; anything else would
            // have to be turned into bytes that stand for no character.
            if (atEnd() || (*p_ == '\\' && end_ - p_ < 2)) return Step::truncated;
            if (p_[0] != '\\' || p_[1] != 'u') return Step::invalid;
            unsigned low = 0;
            if (const Step step = readUnicodeEscape(p_ + 2, end_, low); step != Step::ok) {
                return step;
            }
            if (low < 0xDC00 || low > 0xDFFF) return Step::invalid;
            p_ += 6;
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        }
        char utf8[4];
        sink(utf8, encodeUtf8(codePoint, utf8));
    }
}

Step Scanner::scanNumber() {
    auto digits = [this]() -> Step {
        if (atEnd()) return Step::truncated;
        if (!isDigit(*p_)) return Step::invalid;
        while (p_ != end_ && isDigit(*p_)) ++p_;
        return Step::ok;
    };
    if (*p_ == '-') ++p_;
    if (atEnd()) return Step::truncated;
    if (*p_ == '0') {
        ++p_;
    } else if (const Step step = digits(); step != Step::ok) {
        return step;
    }
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (const Step step = digits(); step != Step::ok) return step;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (const Step step = digits(); step != Step::ok) return step;
    }
    return Step::ok;
}

Step Scanner::scanLiteral(const char* word, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i, ++p_) {
        if (atEnd()) return Step::truncated;
        if (*p_ != word[i]) return Step::invalid;
    }
    return Step::ok;
}

void Scanner::stageNumber(int field, const char* begin, const char* end) {
    if (field == kNoField) return;
    bool accepted = false;
    if (field == kType) {
        accepted = rireruve::exchange::readInt64IntegerPart(begin, end, staged_.type);
    } else if (isInt32(field)) {
        accepted = rireruve::exchange::readInt32(begin, end, staged_.integer[field - kX]);
    }
    accepted ? staged_.accept(field) : staged_.refuse(field);
}

void Scanner::stageLiteral(int field, char first) {
    if (field == kNoField) return;
    if (first == 'n' || (field != kType && field != kFlag)) {
        staged_.refuse(field);
    } else if (field == kType) {
        staged_.type = first == 't' ? 1 : 0;
        staged_.accept(field);
    } else {
        staged_.flag = first == 't';
        staged_.accept(field);
    }
}

// The cursor stands on the first byte of a value. Scalars are read whole; an opening bracket is
// pushed and left to the main loop. `field` is the root member's field, or kNoField.
Step Scanner::scanValue(int field, ContainerStack& stack) {
    const bool staging = field != kNoField;
    const char first = *p_;
    const char* const begin = p_;
    switch (first) {
    case '{':
    case '[':
        if (staging) staged_.refuse(field);
        stack.push(first == '[');
        ++p_;
        return Step::ok;
    case '"': {
        if (staging && isText(field)) {
            std::string& text = staged_.text[field - kMsg1];
            text.clear();
            const Step step =
                scanString([&text](const char* data, std::size_t n) { text.append(data, n); });
            if (step == Step::ok) staged_.accept(field);
            return step;
        }
        if (staging) staged_.refuse(field);
        return scanString([](const char*, std::size_t) {});
    }
    case 't':
    case 'f':
    case 'n': {
        const char* word = first == 't' ? "true" : first == 'f' ? "false" : "null";
        const Step step = scanLiteral(word, std::strlen(word));
        if (step == Step::ok && staging) stageLiteral(field, first);
        return step;
    }
    default:
        if (first != '-' && !isDigit(first)) return Step::invalid;
        const Step step = scanNumber();
        if (step == Step::ok && staging) stageNumber(field, begin, p_);
        return step;
    }
}

// An explicit state machine over the container stack; the root object is depth 1, and only
// members at that depth reach the staged reply.
Scan Scanner::run() {
    if (const Step step = skipWhitespaceAndComments(); step != Step::ok) return toScan(step);
    if (atEnd()) return Scan::truncated;
    if (*p_ != '{') return Scan::notObject;

    ContainerStack stack;
    stack.push(false);
    ++p_;
    int field = kNoField;
    enum class Expect { firstKey, key, value, afterValue } expect = Expect::firstKey;
    for (;;) {
        Step step = Step::ok;
        switch (expect) {
        case Expect::firstKey:
            step = skipWhitespaceAndComments();
            if (step != Step::ok) return toScan(step);
            if (atEnd()) return Scan::truncated;
            if (*p_ == '}') {
                ++p_;
                stack.pop();
                expect = Expect::afterValue;
                continue;
            }
            [[fallthrough]];
        case Expect::key: {
            if (atEnd()) return Scan::truncated;
            if (*p_ != '"') return Scan::invalid;
            if (stack.depth() == 1) {
                KeyBuffer key;
                step = scanString([&key](const char* data, std::size_t n) { key.append(data, n); });
                field = key.field();
            } else {
                step = scanString([](const char*, std::size_t) {});
            }
            if (step != Step::ok) return toScan(step);
            // Between a key and its colon only blanks may stand, no comment.
            skipWhitespace();
            if (atEnd()) return Scan::truncated;
            if (*p_ != ':') return Scan::invalid;
            ++p_;
            step = skipWhitespaceAndComments();
            if (step != Step::ok) return toScan(step);
            expect = Expect::value;
            continue;
        }
        case Expect::value: {
            if (atEnd()) return Scan::truncated;
            const std::size_t depth = stack.depth();
            step = scanValue(depth == 1 ? field : kNoField, stack);
            if (step != Step::ok) return toScan(step);
            if (stack.depth() == depth) {
                expect = Expect::afterValue;
            } else if (!stack.topIsArray()) {
                expect = Expect::firstKey;
            } else {
                // After '[' only blanks may stand before an empty array's ']'.
                skipWhitespace();
                if (atEnd()) return Scan::truncated;
                if (*p_ == ']') {
                    ++p_;
                    stack.pop();
                    expect = Expect::afterValue;
                } else {
                    step = skipWhitespaceAndComments();
                    if (step != Step::ok) return toScan(step);
                    expect = Expect::value;
                }
            }
            continue;
        }
        case Expect::afterValue: {
            if (stack.depth() == 0) return Scan::complete;
            step = skipWhitespaceAndComments();
            if (step != Step::ok) return toScan(step);
            if (atEnd()) return Scan::truncated;
            const bool inArray = stack.topIsArray();
            if (*p_ == (inArray ? ']' : '}')) {
                ++p_;
                stack.pop();
                continue;
            }
            if (*p_ != ',') return Scan::invalid;
            ++p_;
            step = skipWhitespaceAndComments();
            if (step != Step::ok) return toScan(step);
            expect = inArray ? Expect::value : Expect::key;
            continue;
        }
        }
    }
}

}  // namespace

namespace rireruve::exchange {

bool decodeIfSettled(const char* received, std::size_t length, Bean& reply) {
    // The text ends at its first NUL byte, and nothing after it can change it.
    const void* nul = std::memchr(received, '\0', length);
    const char* const end = nul != nullptr ? static_cast<const char*>(nul) : received + length;
    StagedReply staged;
    const Scan scan = Scanner(received, end, staged).run();
    if (scan == Scan::truncated && nul == nullptr) return false;
    if (scan == Scan::complete) staged.commitTo(reply);
    return true;
}

}  // namespace rireruve::exchange

void Bean::setJson(char* text) {
    if (text == nullptr) return;
    rireruve::exchange::decodeIfSettled(text, std::strlen(text), *this);
}
