// The reply text: one pass over the bytes, no value tree and no recursion. Every byte is scanned
// once, also when the bytes come in several receives: where they run out the scanner asks for
// more and goes on where it stood. Only the root object's members are decoded; nested values are
// checked and skipped with a stack of one bit per open container, so any depth is fine. Runs of
// plain bytes inside strings are found a block at a time (record/byte_blocks.h); a text the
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
//
// The reader's parts: the fields and their staging (reply_fields.h), the escapes
// (reply_escapes.h), the value scanner (reply_scanner.h and reply_values.h); here the root object
// and the entry points. They form one translation unit, so that the scanner inlines across them.

#include "record/reply_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "record/byte_blocks.h"
#include "record/reply_fields.h"
#include "record/reply_numbers.h"
#include "record/reply_scanner.h"
#include "record/reply_values.h"
#include "rireruve/Bean.h"

namespace rireruve::record {
namespace {

// ---- The root object's members -------------------------------------------------------------

// The cursor stands after the opening quote of a root member's key. A key without escapes is
// matched where it stands; one with escapes is decoded past the kept texts and forgotten once
// matched.
template <typename Blocks>
Step Scanner<Blocks>::readKey(int& field) {
    const char* const begin = p_;
    if (const long length = plainLengthFast(); length >= 0) {
        field = fieldNamed(begin, static_cast<std::size_t>(length));
        p_ = begin + length + 1;
        return Step::ok;
    }
    if (!toStopFast()) return Step::truncated;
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
        staged_.stageText(field, raw, 0);
        return Step::ok;
    }
    if (const long length = plainLengthFast(); length >= 0) {
        p_ = raw + length + 1;
        staged_.stageText(field, raw, static_cast<std::size_t>(length));
        return Step::ok;
    }
    if (!toStopFast()) return Step::truncated;
    const std::size_t rawLength = static_cast<std::size_t>(p_ - raw);
    if (*p_ == '"') {
        ++p_;
        staged_.stageText(field, raw, rawLength);
        return Step::ok;
    }
    char* const begin = arenaEnd_;
    std::memcpy(begin, raw, rawLength);
    char* out = begin + rawLength;
    firstNul_ = nullptr;
    if (const Step step = scanString<true>(out); step != Step::ok) return step;
    // A decoded \u0000 ends the field, as a NUL ends every text of the system.
    staged_.stageText(field, begin, static_cast<std::size_t>((firstNul_ != nullptr ? firstNul_ : out) - begin));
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
        if (std::int64_t integer = 0; readPlainInteger(begin, p_, integer)) {
            stageInteger(field, integer);
        } else if (field == kType && readInt64IntegerPart(begin, p_, staged_.type)) {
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

// The root object, member by member; only its members reach the staged reply. Each byte that
// should come next in a compact text, as the service writes it, is tried before any gap.
template <typename Blocks>
Scan Scanner<Blocks>::run() {
    if (const Step step = skipGapFast(); step != Step::ok) return toScan(step);
    if (!have()) return Scan::truncated;
    if (*p_ != '{') return Scan::notObject;
    ++p_;
    if (const Step step = skipGapFast(); step != Step::ok) return toScan(step);
    if (!have()) return Scan::truncated;
    if (*p_ == '}') return Scan::complete;
    if (*p_ != '"') return Scan::invalid;
    for (;;) {
        ++p_;
        int field = compactKeyFast();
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
        if (const Step step = skipGapFast(); step != Step::ok) return toScan(step);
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

// ---- Entry points --------------------------------------------------------------------------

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
    static constexpr std::size_t kInPlace = kReplyCapacity;
    // Block copies may write a block past the last decoded byte.
    static constexpr std::size_t kSlack = 16;
    std::unique_ptr<char[]> heap_;
    char inPlace_[kInPlace + kSlack];
    char* const begin_;
};

// Scans what `stream` brings after the bytes in [begin, end), with room for `capacity` bytes in
// all, and fills `reply` if the text proves a valid object. False when the bytes ran out first.
template <typename Blocks>
bool decode(const char* begin, const char* end, std::size_t capacity, ReplyStream* stream, Bean& reply) {
    TextArena arena(capacity);
    StagedReply staged;
    const Scan scan = Scanner<Blocks>(begin, end, stream, arena.begin(), staged).run();
    if (scan == Scan::complete) staged.commitTo(reply);
    return scan != Scan::truncated;
}

bool decode(const char* begin, const char* end, std::size_t capacity, ReplyStream* stream, Bean& reply,
            ByteSearch search) {
    return search == ByteSearch::plain ? decode<blocks::Plain>(begin, end, capacity, stream, reply)
                                       : decode<blocks::Native>(begin, end, capacity, stream, reply);
}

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
    decode(copy.data(), copy.data() + length, length, nullptr, bean, ByteSearch::native);
}

}  // namespace

void readReply(const char* received, std::size_t capacity, ReplyStream& stream, Bean& reply, ByteSearch search) {
    decode(received, received, capacity, &stream, reply, search);
}

bool decodeIfSettled(const char* received, std::size_t length, Bean& reply, ByteSearch search) {
    return decode(received, received + length, length, nullptr, reply, search);
}

}  // namespace rireruve::record

// The text is measured first (strlen), because the block search must know where the readable
// bytes end; then it is scanned once. A text in the record's own strings is read from a copy.
void Bean::setJson(const char* text) {
    if (text == nullptr) return;
    const std::size_t length = std::strlen(text);
    if (rireruve::record::insideTexts(*this, text)) return rireruve::record::setJsonFromCopy(*this, text, length);
    rireruve::record::decode(text, text + length, length, nullptr, *this, rireruve::record::ByteSearch::native);
}

void Bean::setJson(char* text) { setJson(static_cast<const char*>(text)); }
