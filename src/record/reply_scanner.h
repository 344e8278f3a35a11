// Part of the reply reader (see record/reply_fields.h for why its parts are headers): the value
// scanner's class, its cursor over the bytes as they are received, the gaps between values and the
// runs of plain bytes in strings. Its values are in record/reply_scanner_values.h, the root object
// in record/reply_scanner_root.h; those two include this header, and only they do.
#ifndef RIRERUVE_RECORD_REPLY_SCANNER_H
#define RIRERUVE_RECORD_REPLY_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "record/byte_blocks.h"
#include "record/reply_escapes.h"
#include "record/reply_fields.h"
#include "record/reply_stream.h"

namespace rireruve::record {
namespace {

// How a scan ends. `truncated` means the bytes ran out before the text could be judged, so more
// bytes might still make it valid; `invalid` means a byte that no continuation can mend. A NUL
// byte ends the reply text, so wherever one stands the text is cut there: invalid.
enum class Scan { complete, notObject, invalid, truncated };
enum class Step { ok, invalid, truncated };

// How a step that did not succeed ends the whole scan; only called with a failed step.
inline Scan scanEndedBy(Step failed) { return failed == Step::invalid ? Scan::invalid : Scan::truncated; }

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

// Reads the bytes from `begin` on. Where they run out it asks `stream` for more, if there is one,
// and goes on where it stood: the bytes stay where they arrived, so positions stay valid.
//
// A name ending in Fast is the inlined first try that a compact reply, as the service writes it,
// almost always takes; the member of the same name without it handles every other case.
template <typename Blocks>
class Scanner {
public:
    Scanner(const char* begin, const char* end, ReplyStream* stream, char* arena, StagedReply& staged)
        : begin_(begin), p_(begin), end_(end), stream_(stream), arenaEnd_(arena), staged_(staged) {}

    // The root object and its members (record/reply_scanner_root.h).
    Scan run();

private:
    // ---- Cursor and receives -----------------------------------------------------------------

    // Whether the byte at p_ + offset is in hand, receiving more, and so perhaps waiting on the
    // socket, while it is not.
    bool ensureByte(std::size_t offset = 0) {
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

    // ---- Gaps: blanks and comments -----------------------------------------------------------

    void skipBlanks() {
        while (ensureByte() && isBlank(*p_)) ++p_;
    }
    // Most gaps in a reply are empty: the next byte is neither blank nor the start of a comment.
    Step skipGapFast() {
        if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ' && *p_ != '/') return Step::ok;
        return skipGap();
    }
    Step skipGap();

    // ---- Runs of plain bytes in strings, a block at a time -----------------------------------

    // Most strings of a reply end within their first block, so that block is tried in place.
    bool toStopFast() {
        if (static_cast<std::size_t>(end_ - p_) >= Blocks::kWidth) {
            if (const auto stops = Blocks::stops(p_); stops != 0) {
                p_ += Blocks::firstStop(stops);
                return true;
            }
        }
        return toStop();
    }
    bool copyToStopFast(char*& out) {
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
    long plainLengthFast() const {
        if (static_cast<std::size_t>(end_ - p_) < Blocks::kWidth) return -1;
        const auto stops = Blocks::stops(p_);
        if ((stops & (0 - stops) & Blocks::quotes(p_)) == 0) return -1;
        return static_cast<long>(Blocks::firstStop(stops));
    }
    bool toStop();
    bool copyToStop(char*& out);
    // Where the bytes in hand end less than a block after p: the stops among them, found with the
    // block that ends where they end (its bytes before p were read already), so that no short
    // tail is searched a byte at a time. Byte p is bit 0. Only when a block's worth is in hand.
    bool tailFits() const { return static_cast<std::size_t>(end_ - begin_) >= Blocks::kWidth; }
    auto tailStops(const char* p) const {
        const char* const window = end_ - Blocks::kWidth;
        return Blocks::stops(window) >> (static_cast<std::size_t>(p - window) * Blocks::kBitsPerByte);
    }

    // ---- Values: strings and escapes, numbers, literals, nested values (reply_scanner_values.h)

    template <bool kDecode>
    Step scanString(char*& out);
    template <bool kDecode>
    Step scanEscape(char*& out);
    Step readHex4(std::size_t offset, unsigned& codeUnit);
    Step scanNumber();
    Step scanDigits();
    Step scanLiteral(const char* word);
    Step skipNested(bool isArray);

    // ---- The root object's members (reply_scanner_root.h) -----------------------------------

    // The field whose key stands compact at p_ (after its opening quote), followed by its closing
    // quote and the colon, which it then passes; kNoField, moving nothing, for any other bytes.
    int compactKeyFast() {
        constexpr std::size_t kWordBytes = CompactKeys::kWordBytes;
        const std::size_t inHand = static_cast<std::size_t>(end_ - p_);
        std::uint64_t word;
        if (inHand >= kWordBytes) {
            word = blocks::loadWord(p_);
        } else if (inHand != 0 && static_cast<std::size_t>(end_ - begin_) >= kWordBytes) {
            // Near the end of the bytes in hand, as the last key of a reply stands: the word that
            // ends where they end, its bytes before p_ shifted out and zeros in their place, which
            // no key's closing quote and colon match.
            word = blocks::loadWord(end_ - kWordBytes) >> (8 * (kWordBytes - inHand));
        } else {
            return kNoField;
        }
        const int field = kCompactKeys.fieldOf(word);
        if (field != kNoField) p_ += kCompactKeys.length[field];
        return field;
    }
    Step readKey(int& field);
    Step rootValue(int field);
    void stageInteger(int field, std::int64_t integer);
    Step stageText(int field);

    const char* const begin_;
    const char* p_;
    const char* end_;
    // Const, so that where there is no stream (setJson) the compiler drops every receive.
    ReplyStream* const stream_;
    bool streamEnded_ = false;
    // Past the last decoded byte that is kept; a key with escapes is decoded beyond it.
    char* arenaEnd_;
    // Where the string being decoded took its first \u0000, if it did.
    char* firstNul_ = nullptr;
    StagedReply& staged_;
    ContainerStack stack_;
};

// ---- Gaps ----------------------------------------------------------------------------------

// Whitespace and comments. Ends on the first byte of neither, or where the bytes run out.
template <typename Blocks>
Step Scanner<Blocks>::skipGap() {
    for (;;) {
        skipBlanks();
        if (!ensureByte() || *p_ != '/') return Step::ok;
        if (!ensureByte(1)) return Step::truncated;
        if (p_[1] == '/') {
            p_ += 2;
            for (; ensureByte() && *p_ != '\n' && *p_ != '\r'; ++p_) {
                if (*p_ == '\0') return Step::invalid;
            }
        } else if (p_[1] == '*') {
            p_ += 2;
            for (;; ++p_) {
                if (!ensureByte()) return Step::truncated;
                if (*p_ == '\0') return Step::invalid;
                if (*p_ == '*') {
                    if (!ensureByte(1)) return Step::truncated;
                    if (p_[1] == '/') break;
                }
            }
            p_ += 2;
        } else {
            return Step::invalid;
        }
    }
}

// ---- Runs ----------------------------------------------------------------------------------

// Moves p_ to the next '"', '\\' or NUL; false when the bytes run out first.
template <typename Blocks>
bool Scanner<Blocks>::toStop() {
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

}  // namespace
}  // namespace rireruve::record

#endif
