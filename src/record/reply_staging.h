// Part of the reply reader (see record/reply_fields.h for why its parts are headers): what the
// walk's root members leave in the staged reply, the walk's visitor. It reads each member's value
// with the walk's own steps, and keeps what the record takes.
#ifndef RIRERUVE_RECORD_REPLY_STAGING_H
#define RIRERUVE_RECORD_REPLY_STAGING_H

#include <cstdint>
#include <cstring>

#include "record/reply_fields.h"
#include "record/reply_numbers.h"
#include "record/reply_walk.h"
#include "record/scan_steps.h"

namespace rireruve::record {
namespace {

template <typename Blocks>
class ReplyStaging {
public:
    ReplyStaging(ReplyWalk<Blocks>& walk, StagedReply& staged) : walk_(walk), staged_(staged) {}

    // The cursor stands on the first byte of a root member's value; `field` is its field, or
    // kNoField.
    Step member(int field);

private:
    Step stageString(int field);
    Step stageText(int field);
    Step stageLiteral(int field, char first);
    Step stageNumber(int field, char first);
    void stageInteger(int field, std::int64_t integer);

    ReplyWalk<Blocks>& walk_;
    StagedReply& staged_;
};

template <typename Blocks>
Step ReplyStaging<Blocks>::member(int field) {
    const char first = *walk_.p_;
    switch (first) {
        case '"':
            ++walk_.p_;
            return stageString(field);
        case '{':
        case '[':
            staged_.refuse(field);
            return walk_.skipNested(first == '[');
        case 't':
        case 'f':
        case 'n':
            return stageLiteral(field, first);
        default:
            return stageNumber(field, first);
    }
}

// The cursor stands after the opening quote.
template <typename Blocks>
Step ReplyStaging<Blocks>::stageString(int field) {
    if (isText(field)) return stageText(field);
    staged_.refuse(field);
    char* scratch = walk_.arenaEnd_;
    return walk_.template scanString<false>(scratch);
}

// The cursor stands after the opening quote of a text the record takes. A text without escapes
// is staged where it stands; one with escapes is decoded into the arena.
template <typename Blocks>
Step ReplyStaging<Blocks>::stageText(int field) {
    ReplyWalk<Blocks>& w = walk_;
    const char* const raw = w.p_;
    // Texts the service leaves empty are most of a reply's texts.
    if (raw != w.end_ && *raw == '"') {
        ++w.p_;
        staged_.stageText(field, raw, 0);
        return Step::ok;
    }
    if (const long length = w.plainLengthFast(); length >= 0) {
        w.p_ = raw + length + 1;
        staged_.stageText(field, raw, static_cast<std::size_t>(length));
        return Step::ok;
    }
    if (!w.toStopFast()) return Step::truncated;
    const std::size_t rawLength = static_cast<std::size_t>(w.p_ - raw);
    if (*w.p_ == '"') {
        ++w.p_;
        staged_.stageText(field, raw, rawLength);
        return Step::ok;
    }
    char* const begin = w.arenaEnd_;
    std::memcpy(begin, raw, rawLength);
    char* out = begin + rawLength;
    w.firstNul_ = nullptr;
    if (const Step step = w.template scanString<true>(out); step != Step::ok) return step;
    // A decoded \u0000 ends the field, as a NUL ends every text of the system.
    staged_.stageText(field, begin, static_cast<std::size_t>((w.firstNul_ != nullptr ? w.firstNul_ : out) - begin));
    w.arenaEnd_ = out;
    return Step::ok;
}

// `type` takes a boolean as 1 or 0, `flag` as itself; null leaves every field as it was.
template <typename Blocks>
Step ReplyStaging<Blocks>::stageLiteral(int field, char first) {
    const Step step = walk_.scanLiteral(first == 't' ? "true" : first == 'f' ? "false" : "null");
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

template <typename Blocks>
Step ReplyStaging<Blocks>::stageNumber(int field, char first) {
    ReplyWalk<Blocks>& w = walk_;
    if (first != '-' && !isDigit(first)) return Step::invalid;
    const char* const begin = w.p_;
    // Most numbers of a reply are short integers whose next byte is in hand already: read in the
    // same loop that finds their end.
    const char* const digits = w.p_ + (first == '-');
    const char* p = digits;
    std::uint64_t magnitude = 0;
    for (unsigned digit; p != w.end_ && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
        magnitude = magnitude * 10 + digit;
    }
    const std::size_t count = static_cast<std::size_t>(p - digits);
    // 'E' | 0x20 is 'e'. From one to 18 digits, the first 0 only alone: no overflow, no other form.
    if (p != w.end_ && *p != '.' && (*p | 0x20) != 'e' && count - 1 < 18 && (*digits != '0' || count == 1)) {
        w.p_ = p;
        const auto integer = static_cast<std::int64_t>(magnitude);
        stageInteger(field, first == '-' ? -integer : integer);
        return Step::ok;
    }
    if (const Step step = w.scanNumber(); step != Step::ok) return step;
    if (std::int64_t integer = 0; readPlainInteger(begin, w.p_, integer)) {
        stageInteger(field, integer);
    } else if (field == kType && readInt64IntegerPart(begin, w.p_, staged_.type)) {
        staged_.accept(field);
    } else {
        staged_.refuse(field);
    }
    return Step::ok;
}

// An integer written as one: `type` takes it whole, the four int32 fields when it fits.
template <typename Blocks>
void ReplyStaging<Blocks>::stageInteger(int field, std::int64_t integer) {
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

}  // namespace
}  // namespace rireruve::record

#endif  // RIRERUVE_RECORD_REPLY_STAGING_H
