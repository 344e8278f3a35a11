// The reply text: one pass over the bytes, no value tree and no recursion. Every byte is scanned
// once, also when the bytes come in several receives: where they run out the walk asks for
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
// The reader's parts: the fields and their staged values (reply_fields.h), the escapes
// (reply_escapes.h), how a step ends (scan_steps.h), the open containers (container_stack.h), the
// walk over the bytes (reply_walk.h) and its visitor, which keeps what the record takes
// (reply_staging.h); here the entry points. They form one translation unit, so that the walk and
// its visitor inline into each other.

#include "record/reply_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "record/byte_blocks.h"
#include "record/reply_fields.h"
#include "record/reply_staging.h"
#include "record/reply_walk.h"
#include "rireruve/Bean.h"

namespace rireruve::record {
namespace {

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
// all, and fills `reply` if the text proves a valid object. Says how the scan ended.
template <typename Blocks>
Scan decode(const char* begin, const char* end, std::size_t capacity, ReplyStream* stream, Bean& reply) {
    TextArena arena(capacity);
    StagedReply staged;
    ReplyWalk<Blocks> walk(begin, end, stream, arena.begin());
    ReplyStaging<Blocks> staging(walk, staged);
    const Scan scan = walk.root(staging);
    if (scan == Scan::complete) staged.commitTo(reply);
    return scan;
}

Scan decode(const char* begin, const char* end, std::size_t capacity, ReplyStream* stream, Bean& reply,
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

bool readReply(const char* received, std::size_t capacity, ReplyStream& stream, Bean& reply, ByteSearch search) {
    return decode(received, received, capacity, &stream, reply, search) == Scan::complete;
}

bool decodeIfSettled(const char* received, std::size_t length, Bean& reply, ByteSearch search) {
    return decode(received, received + length, length, nullptr, reply, search) != Scan::truncated;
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
