// The reply text: one pass over the bytes, no value tree and no recursion. Every byte is scanned
// once, also when the bytes come in several receives: where they run out the scanner asks for
// more and goes on where it stood. Only the root object's members are decoded; nested values are
// checked and skipped with a stack of one bit per open container, so any depth is fine. Runs of
// plain bytes inside strings are found a block at a time (exchange/byte_blocks.h); a text the
// record takes is staged where it stands, or decoded into an arena when it has escapes. Whatever
// the bytes, it never crashes, never throws (except std::bad_alloc) and allocates at most in
// proportion to the text.
//
// The grammar is JSON with comments exactly where JsonCpp's Json::Reader, the service's JSON
// library, accepts them: before and after any value, before a member's key and before the '}' of
// an empty object, but neither between a key and its colon nor before the ']' of an empty array.
// These places are not a matter of taste: a reply the service's own library reads must be read
// here too, so they follow that library and must not be "fixed". Raw control bytes inside strings
// are accepted for the same reason. Where this reader deliberately parts from JsonCpp (malformed
// numbers, among others), tests/support/reply_exemptions.cpp names each case with its reason.

#include "exchange/reply_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exchange/byte_blocks.h"
#include "exchange/reply_numbers.h"
#include "exchange/service_channel.h"
#include "rireruve/Bean.h"

namespace {

using rireruve::exchange::isDigit;

// ---- Fields and their staged values ----------------------------------------------------------

enum Field : int { kType, kMsg1, kMsg2, kMsg3, kMsg4, kMsg5, kFlag, kX, kY, kWidth, kHeight,
                   kFieldCount, kNoField = -1 };

constexpr bool isText(int field) { return field >= kMsg1 && field <= kMsg5; }
constexpr bool isInt32(int field) { return field >= kX && field <= kHeight; }

[[gnu::always_inline]] inline int fieldNamed(const char* key, std::size_t length) {
    switch (length) {
    case 1: return *key == 'x' ? kX : *key == 'y' ? kY : kNoField;
    case 4:
        if (std::memcmp(key, "msg", 3) == 0 && key[3] >= '1' && key[3] <= '5') return kMsg1 + (key[3] - '1');
        if (std::memcmp(key, "type", 4) == 0) return kType;
        return std::memcmp(key, "flag", 4) == 0 ? kFlag : kNoField;
    case 5: return std::memcmp(key, "width", 5) == 0 ? kWidth : kNoField;
    case 6: return std::memcmp(key, "height", 6) == 0 ? kHeight : kNoField;
    default: return kNoField;
    }
}

// Each key as a compact reply writes it, with the quote and colon that follow it: the eight bytes
// after a key's opening quote, masked to its length, are one word to compare, which settles the
// key, the end of its string and the colon at once. The first byte names the one key it can be
// ("msg" and its digit name five).
struct CompactKeys {
    static constexpr std::size_t kWordBytes = 8;
    std::uint64_t word[kFieldCount] = {};
    std::uint64_t mask[kFieldCount] = {};
    // Bytes from after the opening quote to after the colon.
    std::size_t length[kFieldCount] = {};
    signed char byFirstByte[256] = {};

    constexpr CompactKeys() {
        for (signed char& field : byFirstByte) field = kNoField;
        add(kType, "type");
        add(kMsg1, "msg1");
        add(kMsg2, "msg2");
        add(kMsg3, "msg3");
        add(kMsg4, "msg4");
        add(kMsg5, "msg5");
        add(kFlag, "flag");
        add(kX, "x");
        add(kY, "y");
        add(kWidth, "width");
        add(kHeight, "height");
    }

private:
    constexpr void add(int field, const char* key) {
        std::size_t n = 0;
        for (; key[n] != '\0'; ++n) {
            word[field] |= std::uint64_t{static_cast<unsigned char>(key[n])} << (8 * n);
        }
        word[field] |= std::uint64_t{'"'} << (8 * n) | std::uint64_t{':'} << (8 * (n + 1));
        length[field] = n + 2;
        mask[field] = length[field] == kWordBytes ? ~std::uint64_t{0}
                                                  : (std::uint64_t{1} << (8 * length[field])) - 1;
        if (!isText(field) || field == kMsg1) {
            byFirstByte[static_cast<unsigned char>(key[0])] = static_cast<signed char>(field);
        }
    }
};
constexpr CompactKeys kCompactKeys;

// Values are staged and only reach the record once the whole text has proved valid; a text
// waits where it stands in the reply, or decoded in the scanner's arena when it has escapes.
struct StagedReply {
    // The values are read only where their flag is set.
    bool accepted[kFieldCount] = {};
    std::int64_t type;
    bool flag;
    std::int32_t integer[4];
    const char* text[5];
    std::size_t textLength[5];

    void accept(int field) { accepted[field] = true; }
    void refuse(int field) {
        if (field != kNoField) accepted[field] = false;
    }

    // A text longer than its field can hold is built before the first field changes, so that
    // running out of memory leaves the record as it was; the others are copied into the room
    // their field has, which allocates nothing. Kept out of the scanner's code: inlined there it
    // made the 4 KiB reply's string loop a tenth slower on this project's benchmark machine.
    [[gnu::noinline]] void commitTo(Bean& bean) const {
        bool grows = false;
        for (int i = 0; i < 5; ++i) grows |= needsRoom(bean, i);
        if (!grows) return apply(bean, nullptr);
        std::string grown[5];
        for (int i = 0; i < 5; ++i) {
            if (needsRoom(bean, i)) grown[i].assign(text[i], textLength[i]);
        }
        apply(bean, grown);
    }

private:
    static constexpr std::string Bean::*kBeanText[5] = {&Bean::msg1, &Bean::msg2, &Bean::msg3, &Bean::msg4,
                                                        &Bean::msg5};
    static constexpr std::int32_t Bean::*kBeanInteger[4] = {&Bean::x, &Bean::y, &Bean::width, &Bean::height};

    bool needsRoom(const Bean& bean, int i) const {
        return accepted[kMsg1 + i] && textLength[i] > (bean.*kBeanText[i]).capacity();
    }

    // `grown`, where given, holds the texts built beforehand: those that needed room are the
    // ones not empty, since each is longer than its field's capacity.
    void apply(Bean& bean, std::string* grown) const noexcept {
        if (accepted[kType]) bean.type = type;
        for (int i = 0; i < 5; ++i) {
            if (!accepted[kMsg1 + i]) continue;
            std::string& field = bean.*kBeanText[i];
            if (grown != nullptr && !grown[i].empty()) {
                field.swap(grown[i]);
            } else {
                field.clear();
                if (textLength[i] != 0) field.append(text[i], textLength[i]);
            }
        }
        if (accepted[kFlag]) bean.flag = flag;
        for (int i = 0; i < 4; ++i) {
            if (accepted[kX + i]) bean.*kBeanInteger[i] = integer[i];
        }
    }
};

// Room for every decoded byte of a reply: no escape decodes to more bytes than it is written
// with, so the bytes of a reply are room enough for its texts and keys together. Whatever the
// channel receives fits in place.
class TextArena {
public:
    explicit TextArena(std::size_t capacity)
        : begin_(capacity <= kInPlace ? inPlace_ : (heap_.reset(new char[capacity + kSlack]), heap_.get())) {}
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    char* begin() const { return begin_; }

private:
    static constexpr std::size_t kInPlace = rireruve::exchange::kReplyCapacity;
    // Block copies may write a block past the last decoded byte.
    static constexpr std::size_t kSlack = 16;
    std::unique_ptr<char[]> heap_;
    char inPlace_[kInPlace + kSlack];
    char* const begin_;
};

// One bit per open container: set for an array, clear for an object. The first 64 levels live in
// place; deeper ones, which no reply of the service has, spill to the heap.
class ContainerStack {
public:
    void push(bool isArray) {
        const std::size_t word = depth_ / 64;
        const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
        if (word > spill_.size()) spill_.push_back(0);
        std::uint64_t& bits = word == 0 ? inPlace_ : spill_[word - 1];
        bits = isArray ? bits | bit : bits & ~bit;
        ++depth_;
    }
    void pop() { --depth_; }
    bool empty() const { return depth_ == 0; }
    bool topIsArray() const {
        const std::size_t index = depth_ - 1;
        const std::size_t word = index / 64;
        const std::uint64_t bits = word == 0 ? inPlace_ : spill_[word - 1];
        return (bits >> (index % 64)) & 1;
    }

private:
    std::uint64_t inPlace_ = 0;
    std::vector<std::uint64_t> spill_;
    std::size_t depth_ = 0;
};

// ---- The scanner -----------------------------------------------------------------------------

// How a scan ends. `truncated` means the bytes ran out before the text could be judged, so more
// bytes might still make it valid; `invalid` means a byte that no continuation can mend. A NUL
// byte ends the reply text, so wherever one stands the text is cut there: invalid.
enum class Scan { complete, notObject, invalid, truncated };
enum class Step { ok, invalid, truncated };

Scan toScan(Step step) { return step == Step::invalid ? Scan::invalid : Scan::truncated; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

int hexValue(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }

// The four hex digits at p as one code unit, -1 when any of them is no hex digit.
long hex4(const char* p) {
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

// Reads the bytes from `begin` on. Where they run out it asks `stream` for more, if there is one,
// and goes on where it stood: the bytes stay where they arrived, so positions stay valid.
template <typename Blocks>
class Scanner {
public:
    Scanner(const char* begin, const char* end, rireruve::exchange::ReplyStream* stream, char* arena,
            StagedReply& staged)
        : begin_(begin), p_(begin), end_(end), stream_(stream), arenaEnd_(arena), staged_(staged) {}

    Scan run();

private:
    // Whether the byte at p_ + offset is in hand, receiving more while it is not.
    bool have(std::size_t offset = 0) {
        while (static_cast<std::size_t>(end_ - p_) <= offset) {
            if (!more()) return false;
        }
        return true;
    }
    // A receive that brings nothing means no more will come (the service closed), so the stream
    // is not asked again.
    bool more() {
        if (stream_ == nullptr || streamEnded_) return false;
        const std::size_t got = stream_->receiveMore();
        streamEnded_ = got == 0;
        end_ += got;
        return got != 0;
    }

    void skipBlanks() {
        while (have() && isBlank(*p_)) ++p_;
    }
    // Most gaps in a reply are empty: the next byte is neither blank nor the start of a comment.
    Step gap() {
        if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ' && *p_ != '/') return Step::ok;
        return skipGap();
    }
    Step skipGap();
    // Most strings of a reply end within their first block, so that block is tried in place.
    bool toStop() {
        if (static_cast<std::size_t>(end_ - p_) >= Blocks::kWidth) {
            if (const auto stops = Blocks::stops(p_); stops != 0) {
                p_ += Blocks::firstStop(stops);
                return true;
            }
        }
        return findStop();
    }
    bool copiedToStop(char*& out) {
        if (const char* const p = p_; static_cast<std::size_t>(end_ - p) >= Blocks::kWidth) {
            const auto stops = Blocks::stops(p);
            std::memcpy(out, p, Blocks::kWidth);
            if (stops != 0) {
                const std::size_t n = Blocks::firstStop(stops);
                p_ = p + n;
                out += n;
                return true;
            }
        }
        return copyToStop(out);
    }
    // The length of a string that ends within the block at p_ with no escape before its closing
    // quote, or -1. Whether the first stop is the quote comes from the masks, not from reading
    // the byte again once its place is known.
    long closingInFirstBlock() const {
        if (static_cast<std::size_t>(end_ - p_) < Blocks::kWidth) return -1;
        const auto stops = Blocks::stops(p_);
        if ((stops & (0 - stops) & Blocks::quotes(p_)) == 0) return -1;
        return static_cast<long>(Blocks::firstStop(stops));
    }
    bool findStop();
    bool copyToStop(char*& out);
    // Where the bytes in hand end less than a block after p: the stops among them, found with the
    // block that ends where they end (its bytes before p were read already), so that no short
    // tail is searched a byte at a time. Byte p is bit 0. Only when a block's worth is in hand.
    bool tailFits() const { return static_cast<std::size_t>(end_ - begin_) >= Blocks::kWidth; }
    auto tailStops(const char* p) const {
        const char* const window = end_ - Blocks::kWidth;
        return Blocks::stops(window) >> (static_cast<std::size_t>(p - window) * Blocks::kBitsPerByte);
    }
    template <bool kDecode>
    Step scanString(char*& out);
    template <bool kDecode>
    Step scanEscape(char*& out);
    Step readHex4(std::size_t offset, unsigned& codeUnit);
    Step scanNumber();
    Step scanDigits();
    Step scanLiteral(const char* word);
    Step readKey(int& field);
    // The field whose key stands compact at p_ (after its opening quote), followed by its closing
    // quote and the colon, which it then passes; kNoField, moving nothing, for any other bytes.
    int compactKey() {
        constexpr std::size_t kWordBytes = CompactKeys::kWordBytes;
        const std::size_t inHand = static_cast<std::size_t>(end_ - p_);
        std::uint64_t word;
        if (inHand >= kWordBytes) {
            word = rireruve::exchange::blocks::loadWord(p_);
        } else if (inHand != 0 && static_cast<std::size_t>(end_ - begin_) >= kWordBytes) {
            // Near the end of the bytes in hand, as the last key of a reply stands: the word that
            // ends where they end, its bytes before p_ shifted out and zeros in their place, which
            // no key's closing quote and colon match.
            word = rireruve::exchange::blocks::loadWord(end_ - kWordBytes) >> (8 * (kWordBytes - inHand));
        } else {
            return kNoField;
        }
        int field = kCompactKeys.byFirstByte[word & 0xFF];
        if (field == kMsg1) {
            const unsigned digit = static_cast<unsigned>((word >> 24) & 0xFF) - unsigned{'1'};
            if (digit > kMsg5 - kMsg1) return kNoField;
            field += static_cast<int>(digit);
        }
        if (field == kNoField) return kNoField;
        if ((word & kCompactKeys.mask[field]) != kCompactKeys.word[field]) return kNoField;
        p_ += kCompactKeys.length[field];
        return field;
    }
    Step rootValue(int field);
    void stageInteger(int field, std::int64_t integer);
    Step stageText(int field);
    Step skipNested(bool isArray);

    const char* const begin_;
    const char* p_;
    const char* end_;
    // Const, so that where there is no stream (setJson) the compiler drops every receive.
    rireruve::exchange::ReplyStream* const stream_;
    bool streamEnded_ = false;
    // Past the last decoded byte that is kept; a key with escapes is decoded beyond it.
    char* arenaEnd_;
    // Where the string being decoded took its first \u0000, if it did.
    char* firstNul_ = nullptr;
    StagedReply& staged_;
    ContainerStack stack_;
};

// Whitespace and comments. Ends on the first byte of neither, or where the bytes run out.
template <typename Blocks>
Step Scanner<Blocks>::skipGap() {
    for (;;) {
        skipBlanks();
        if (!have() || *p_ != '/') return Step::ok;
        if (!have(1)) return Step::truncated;
        if (p_[1] == '/') {
            p_ += 2;
            for (; have() && *p_ != '\n' && *p_ != '\r'; ++p_) {
                if (*p_ == '\0') return Step::invalid;
            }
        } else if (p_[1] == '*') {
            p_ += 2;
            for (;; ++p_) {
                if (!have()) return Step::truncated;
                if (*p_ == '\0') return Step::invalid;
                if (*p_ == '*') {
                    if (!have(1)) return Step::truncated;
                    if (p_[1] == '/') break;
                }
            }
            p_ += 2;
        } else {
            return Step::invalid;
        }
    }
}

// Moves p_ to the next '"', '\\' or NUL; false when the bytes run out first.
template <typename Blocks>
bool Scanner<Blocks>::findStop() {
    for (;;) {
        const char* p = p_;
        const char* const end = end_;
        while (static_cast<std::size_t>(end - p) >= Blocks::kWidth) {
            const auto stops = Blocks::stops(p);
            if (stops != 0) {
                p_ = p + Blocks::firstStop(stops);
                return true;
            }
            p += Blocks::kWidth;
        }
        if (p != end && tailFits()) {
            if (const auto stops = tailStops(p); stops != 0) {
                p_ = p + Blocks::firstStop(stops);
                return true;
            }
            p = end;
        }
        for (; p != end; ++p) {
            if (*p == '"' || *p == '\\' || *p == '\0') {
                p_ = p;
                return true;
            }
        }
        p_ = p;
        if (!more()) return false;
    }
}

// The same, copying the bytes passed over to `out`, and decoding on the way the escapes that
// need no care: those of one character, and \u escapes of a character that is neither a
// surrogate nor NUL, all of whose bytes are in hand. Every other escape is left to scanEscape.
// A block is copied whole before it is searched; the arena's slack takes the bytes past the stop.
template <typename Blocks>
bool Scanner<Blocks>::copyToStop(char*& out) {
    // In locals: a store through `o` might otherwise alias the members, which would then be
    // reloaded after every block.
    char* o = out;
    for (;;) {
        const char* p = p_;
        const char* const end = end_;
        while (static_cast<std::size_t>(end - p) >= Blocks::kWidth) {
            std::memcpy(o, p, Blocks::kWidth);
            const auto stops = Blocks::stops(p);
            if (stops == 0) {
                p += Blocks::kWidth;
                o += Blocks::kWidth;
                continue;
            }
            const std::size_t n = Blocks::firstStop(stops);
            p += n;
            o += n;
            if (*p == '\\' && end - p >= 6) {
                if (const char simple = kOneCharacterEscapes.byte[static_cast<unsigned char>(p[1])]; simple != 0) {
                    *o++ = simple;
                    p += 2;
                    continue;
                }
                if (p[1] == 'u') {
                    const long unit = hex4(p + 2);
                    if (unit > 0 && (unit < 0xD800 || unit > 0xDFFF)) {
                        o = encodeUtf8(static_cast<unsigned>(unit), o);
                        p += 6;
                        continue;
                    }
                }
            }
            p_ = p;
            out = o;
            return true;
        }
        if (p != end && tailFits()) {
            const auto stops = tailStops(p);
            const std::size_t n = stops != 0 ? Blocks::firstStop(stops) : static_cast<std::size_t>(end - p);
            std::memcpy(o, p, n);
            p += n;
            o += n;
            if (p != end) {
                p_ = p;
                out = o;
                return true;
            }
        }
        for (; p != end; ++p) {
            if (*p == '"' || *p == '\\' || *p == '\0') {
                p_ = p;
                out = o;
                return true;
            }
            *o++ = *p;
        }
        p_ = p;
        if (!more()) {
            out = o;
            return false;
        }
    }
}

// The cursor stands after the opening quote. With kDecode the decoded bytes go to `out`.
template <typename Blocks>
template <bool kDecode>
Step Scanner<Blocks>::scanString(char*& out) {
    for (;;) {
        if (!(kDecode ? copiedToStop(out) : toStop())) return Step::truncated;
        if (*p_ == '"') {
            ++p_;
            return Step::ok;
        }
        if (*p_ == '\0') return Step::invalid;
        if (const Step step = scanEscape<kDecode>(out); step != Step::ok) return step;
    }
}

// The four hex digits from p_ + offset on. Digit by digit only where the bytes run out, so that
// a bad digit is told from a cut one.
template <typename Blocks>
Step Scanner<Blocks>::readHex4(std::size_t offset, unsigned& codeUnit) {
    if (static_cast<std::size_t>(end_ - p_) >= offset + 4) {
        const long unit = hex4(p_ + offset);
        if (unit < 0) return Step::invalid;
        codeUnit = static_cast<unsigned>(unit);
        return Step::ok;
    }
    codeUnit = 0;
    for (std::size_t i = offset; i < offset + 4; ++i) {
        if (!have(i)) return Step::truncated;
        const int digit = hexValue(p_[i]);
        if (digit < 0) return Step::invalid;
        codeUnit = codeUnit * 16 + static_cast<unsigned>(digit);
    }
    return Step::ok;
}

// The cursor stands on a backslash.
template <typename Blocks>
template <bool kDecode>
Step Scanner<Blocks>::scanEscape(char*& out) {
    if (!have(1)) return Step::truncated;
    const char simple = kOneCharacterEscapes.byte[static_cast<unsigned char>(p_[1])];
    if (simple == 0 && p_[1] != 'u') return Step::invalid;
    if (simple != 0) {
        if (kDecode) *out++ = simple;
        p_ += 2;
        return Step::ok;
    }
    unsigned codePoint = 0;
    if (const Step step = readHex4(2, codePoint); step != Step::ok) return step;
    p_ += 6;
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        // A high surrogate must be followed by a low surrogate escape; anything else would have
        // to be turned into bytes that stand for no character.
        if (!have() || (*p_ == '\\' && !have(1))) return Step::truncated;
        if (p_[0] != '\\' || p_[1] != 'u') return Step::invalid;
        unsigned low = 0;
        if (const Step step = readHex4(2, low); step != Step::ok) return step;
        if (low < 0xDC00 || low > 0xDFFF) return Step::invalid;
        p_ += 6;
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
    }
    if (kDecode) {
        if (codePoint == 0 && firstNul_ == nullptr) firstNul_ = out;
        out = encodeUtf8(codePoint, out);
    }
    return Step::ok;
}

template <typename Blocks>
Step Scanner<Blocks>::scanDigits() {
    if (!have()) return Step::truncated;
    if (!isDigit(*p_)) return Step::invalid;
    do {
        ++p_;
    } while (have() && isDigit(*p_));
    return Step::ok;
}

template <typename Blocks>
Step Scanner<Blocks>::scanNumber() {
    if (*p_ == '-') ++p_;
    if (!have()) return Step::truncated;
    if (*p_ == '0') {
        ++p_;
    } else if (const Step step = scanDigits(); step != Step::ok) {
        return step;
    }
    if (have() && *p_ == '.') {
        ++p_;
        if (const Step step = scanDigits(); step != Step::ok) return step;
    }
    if (have() && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (have() && (*p_ == '+' || *p_ == '-')) ++p_;
        if (const Step step = scanDigits(); step != Step::ok) return step;
    }
    return Step::ok;
}

template <typename Blocks>
Step Scanner<Blocks>::scanLiteral(const char* word) {
    for (; *word != '\0'; ++word, ++p_) {
        if (!have()) return Step::truncated;
        if (*p_ != *word) return Step::invalid;
    }
    return Step::ok;
}

// The cursor stands after the opening quote of a root member's key. A key without escapes is
// matched where it stands; one with escapes is decoded past the kept texts and forgotten once
// matched.
template <typename Blocks>
Step Scanner<Blocks>::readKey(int& field) {
    const char* const begin = p_;
    if (const long length = closingInFirstBlock(); length >= 0) {
        field = fieldNamed(begin, static_cast<std::size_t>(length));
        p_ = begin + length + 1;
        return Step::ok;
    }
    if (!toStop()) return Step::truncated;
    if (*p_ == '"') {
        field = fieldNamed(begin, static_cast<std::size_t>(p_ - begin));
        ++p_;
        return Step::ok;
    }
    char* const decoded = arenaEnd_;
    char* out = decoded;
    std::memcpy(out, begin, static_cast<std::size_t>(p_ - begin));
    out += p_ - begin;
    if (const Step step = scanString<true>(out); step != Step::ok) return step;
    field = fieldNamed(decoded, static_cast<std::size_t>(out - decoded));
    return Step::ok;
}

// The cursor stands after the opening quote of a text the record takes. A text without escapes
// is staged where it stands; one with escapes is decoded into the arena.
template <typename Blocks>
Step Scanner<Blocks>::stageText(int field) {
    const char* const raw = p_;
    // Texts the service leaves empty are most of a reply's texts.
    if (raw != end_ && *raw == '"') {
        ++p_;
        staged_.text[field - kMsg1] = raw;
        staged_.textLength[field - kMsg1] = 0;
        staged_.accept(field);
        return Step::ok;
    }
    if (const long length = closingInFirstBlock(); length >= 0) {
        p_ = raw + length + 1;
        staged_.text[field - kMsg1] = raw;
        staged_.textLength[field - kMsg1] = static_cast<std::size_t>(length);
        staged_.accept(field);
        return Step::ok;
    }
    if (!toStop()) return Step::truncated;
    const std::size_t rawLength = static_cast<std::size_t>(p_ - raw);
    if (*p_ == '"') {
        ++p_;
        staged_.text[field - kMsg1] = raw;
        staged_.textLength[field - kMsg1] = rawLength;
        staged_.accept(field);
        return Step::ok;
    }
    char* const begin = arenaEnd_;
    std::memcpy(begin, raw, rawLength);
    char* out = begin + rawLength;
    firstNul_ = nullptr;
    if (const Step step = scanString<true>(out); step != Step::ok) return step;
    // A decoded \u0000 ends the field, as a NUL ends every text of the system.
    staged_.text[field - kMsg1] = begin;
    staged_.textLength[field - kMsg1] = static_cast<std::size_t>((firstNul_ != nullptr ? firstNul_ : out) - begin);
    staged_.accept(field);
    arenaEnd_ = out;
    return Step::ok;
}

// The cursor stands on the first byte of a root member's value; `field` is its field, or kNoField.
template <typename Blocks>
Step Scanner<Blocks>::rootValue(int field) {
    const char first = *p_;
    switch (first) {
    case '"': {
        ++p_;
        if (isText(field)) return stageText(field);
        staged_.refuse(field);
        char* scratch = arenaEnd_;
        return scanString<false>(scratch);
    }
    case '{':
    case '[':
        staged_.refuse(field);
        return skipNested(first == '[');
    case 't':
    case 'f':
    case 'n': {
        const Step step = scanLiteral(first == 't' ? "true" : first == 'f' ? "false" : "null");
        if (step != Step::ok) return step;
        if (field == kType && first != 'n') {
            staged_.type = first == 't' ? 1 : 0;
            staged_.accept(field);
        } else if (field == kFlag && first != 'n') {
            staged_.flag = first == 't';
            staged_.accept(field);
        } else {
            staged_.refuse(field);
        }
        return Step::ok;
    }
    default: {
        if (first != '-' && !isDigit(first)) return Step::invalid;
        const char* const begin = p_;
        // Most numbers of a reply are short integers whose next byte is in hand already: read in
        // the same loop that finds their end.
        const char* const digits = p_ + (first == '-');
        const char* p = digits;
        std::uint64_t magnitude = 0;
        for (unsigned digit; p != end_ && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
            magnitude = magnitude * 10 + digit;
        }
        const std::size_t count = static_cast<std::size_t>(p - digits);
        // 'E' | 0x20 is 'e'. From one to 18 digits, the first 0 only alone: no overflow, no other
        // form.
        if (p != end_ && *p != '.' && (*p | 0x20) != 'e' && count - 1 < 18 && (*digits != '0' || count == 1)) {
            p_ = p;
            const auto integer = static_cast<std::int64_t>(magnitude);
            stageInteger(field, first == '-' ? -integer : integer);
            return Step::ok;
        }
        if (const Step step = scanNumber(); step != Step::ok) return step;
        if (std::int64_t integer = 0; rireruve::exchange::readPlainInteger(begin, p_, integer)) {
            stageInteger(field, integer);
        } else if (field == kType && rireruve::exchange::readInt64IntegerPart(begin, p_, staged_.type)) {
            staged_.accept(field);
        } else {
            staged_.refuse(field);
        }
        return Step::ok;
    }
    }
}

// An integer written as one: `type` takes it whole, the four int32 fields when it fits.
template <typename Blocks>
void Scanner<Blocks>::stageInteger(int field, std::int64_t integer) {
    if (field == kType) {
        staged_.type = integer;
        staged_.accept(field);
    } else if (isInt32(field) && integer >= INT32_MIN && integer <= INT32_MAX) {
        staged_.integer[field - kX] = static_cast<std::int32_t>(integer);
        staged_.accept(field);
    } else {
        staged_.refuse(field);
    }
}

// The cursor stands on the '{' or '[' of a value below the root's members: an explicit state
// machine over the container stack checks it up to its closing bracket and keeps nothing.
template <typename Blocks>
Step Scanner<Blocks>::skipNested(bool isArray) {
    stack_.push(isArray);
    ++p_;
    enum class Expect { firstKey, key, arrayStart, value, afterValue };
    Expect expect = isArray ? Expect::arrayStart : Expect::firstKey;
    char* scratch = arenaEnd_;
    for (;;) {
        Step step = Step::ok;
        switch (expect) {
        case Expect::firstKey:
            if (step = gap(); step != Step::ok) return step;
            if (!have()) return Step::truncated;
            if (*p_ == '}') {
                expect = Expect::afterValue;  // which closes the empty container
                continue;
            }
            [[fallthrough]];
        case Expect::key:
            if (!have()) return Step::truncated;
            if (*p_ != '"') return Step::invalid;
            ++p_;
            if (step = scanString<false>(scratch); step != Step::ok) return step;
            // Between a key and its colon only blanks may stand, no comment.
            skipBlanks();
            if (!have()) return Step::truncated;
            if (*p_ != ':') return Step::invalid;
            ++p_;
            if (step = gap(); step != Step::ok) return step;
            expect = Expect::value;
            continue;
        case Expect::arrayStart:
            // After '[' only blanks may stand before an empty array's ']'.
            skipBlanks();
            if (!have()) return Step::truncated;
            if (*p_ == ']') {
                expect = Expect::afterValue;  // which closes the empty container
                continue;
            }
            if (step = gap(); step != Step::ok) return step;
            expect = Expect::value;
            continue;
        case Expect::value: {
            if (!have()) return Step::truncated;
            const char first = *p_;
            if (first == '{' || first == '[') {
                stack_.push(first == '[');
                ++p_;
                expect = first == '[' ? Expect::arrayStart : Expect::firstKey;
                continue;
            }
            if (first == '"') {
                ++p_;
                step = scanString<false>(scratch);
            } else if (first == 't' || first == 'f' || first == 'n') {
                step = scanLiteral(first == 't' ? "true" : first == 'f' ? "false" : "null");
            } else if (first == '-' || isDigit(first)) {
                step = scanNumber();
            } else {
                return Step::invalid;
            }
            if (step != Step::ok) return step;
            expect = Expect::afterValue;
            continue;
        }
        case Expect::afterValue: {
            if (stack_.empty()) return Step::ok;
            if (step = gap(); step != Step::ok) return step;
            if (!have()) return Step::truncated;
            const bool inArray = stack_.topIsArray();
            if (*p_ == (inArray ? ']' : '}')) {
                ++p_;
                stack_.pop();
                continue;
            }
            if (*p_ != ',') return Step::invalid;
            ++p_;
            if (step = gap(); step != Step::ok) return step;
            expect = inArray ? Expect::value : Expect::key;
            continue;
        }
        }
    }
}

// The root object, member by member; only its members reach the staged reply. Each byte that
// should come next in a compact text, as the service writes it, is tried before any gap.
template <typename Blocks>
Scan Scanner<Blocks>::run() {
    if (const Step step = gap(); step != Step::ok) return toScan(step);
    if (!have()) return Scan::truncated;
    if (*p_ != '{') return Scan::notObject;
    ++p_;
    if (const Step step = gap(); step != Step::ok) return toScan(step);
    if (!have()) return Scan::truncated;
    if (*p_ == '}') return Scan::complete;
    if (*p_ != '"') return Scan::invalid;
    for (;;) {
        ++p_;
        int field = compactKey();
        if (field == kNoField) {
            if (const Step step = readKey(field); step != Step::ok) return toScan(step);
            // Between a key and its colon only blanks may stand, no comment.
            if (p_ == end_ || *p_ != ':') {
                skipBlanks();
                if (!have()) return Scan::truncated;
                if (*p_ != ':') return Scan::invalid;
            }
            ++p_;
        }
        if (const Step step = gap(); step != Step::ok) return toScan(step);
        if (!have()) return Scan::truncated;
        if (const Step step = rootValue(field); step != Step::ok) return toScan(step);
        if (static_cast<std::size_t>(end_ - p_) >= 2 && p_[0] == ',' && p_[1] == '"') {
            ++p_;
            continue;
        }
        if (p_ == end_ || (*p_ != ',' && *p_ != '}')) {
            if (const Step step = skipGap(); step != Step::ok) return toScan(step);
            if (!have()) return Scan::truncated;
        }
        if (*p_ == '}') return Scan::complete;
        if (*p_ != ',') return Scan::invalid;
        ++p_;
        if (p_ == end_ || *p_ != '"') {
            if (const Step step = skipGap(); step != Step::ok) return toScan(step);
            if (!have()) return Scan::truncated;
        }
        if (*p_ != '"') return Scan::invalid;
    }
}

// Scans what `stream` brings after the bytes in [begin, end), with room for `capacity` bytes in
// all, and fills `reply` if the text proves a valid object. False when the bytes ran out first.
template <typename Blocks>
bool decode(const char* begin, const char* end, std::size_t capacity, rireruve::exchange::ReplyStream* stream,
            Bean& reply) {
    TextArena arena(capacity);
    StagedReply staged;
    const Scan scan = Scanner<Blocks>(begin, end, stream, arena.begin(), staged).run();
    if (scan == Scan::complete) staged.commitTo(reply);
    return scan != Scan::truncated;
}

bool decode(const char* begin, const char* end, std::size_t capacity, rireruve::exchange::ReplyStream* stream,
            Bean& reply, rireruve::exchange::ByteSearch search) {
    namespace blocks = rireruve::exchange::blocks;
    return search == rireruve::exchange::ByteSearch::plain
               ? decode<blocks::Plain>(begin, end, capacity, stream, reply)
               : decode<blocks::Native>(begin, end, capacity, stream, reply);
}

}  // namespace

namespace rireruve::exchange {

void readReply(const char* received, std::size_t capacity, ReplyStream& stream, Bean& reply, ByteSearch search) {
    decode(received, received, capacity, &stream, reply, search);
}

bool decodeIfSettled(const char* received, std::size_t length, Bean& reply, ByteSearch search) {
    return decode(received, received + length, length, nullptr, reply, search);
}

}  // namespace rireruve::exchange

namespace {

// Whether `text` starts inside one of the record's own texts (its bytes or its terminating NUL,
// so it also ends there). Staged texts point into the reply's bytes and are written into the
// fields one after another, so a reply kept in a field would be overwritten, or freed, while it
// is still read. One unsigned compare a field: an address below the field's wraps to a large
// difference.
bool insideTexts(const Bean& bean, const char* text) {
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    // As unsigned, so that the five are or-ed without a branch each.
    const auto inside = [at](const std::string& field) -> unsigned {
        return at - reinterpret_cast<std::uintptr_t>(field.data()) <= field.size();
    };
    return (inside(bean.msg1) | inside(bean.msg2) | inside(bean.msg3) | inside(bean.msg4) | inside(bean.msg5)) != 0;
}

[[gnu::noinline]] void setJsonFromCopy(Bean& bean, const char* text, std::size_t length) {
    const std::string copy(text, length);
    decode(copy.data(), copy.data() + length, length, nullptr, bean, rireruve::exchange::ByteSearch::native);
}

}  // namespace

// The text is measured first (strlen), because the block search must know where the readable
// bytes end; then it is scanned once. A text in the record's own strings is read from a copy.
void Bean::setJson(char* text) {
    if (text == nullptr) return;
    const std::size_t length = std::strlen(text);
    if (insideTexts(*this, text)) return setJsonFromCopy(*this, text, length);
    decode(text, text + length, length, nullptr, *this, rireruve::exchange::ByteSearch::native);
}
