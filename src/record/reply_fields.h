// Part of the reply reader (included by record/reply_reader.cpp, the walk and its visitor): the
// record's eleven fields as the reply names them, and their values staged until the whole text
// has proved valid. The parts of the reader are headers of one translation unit, in an unnamed
// namespace as one file would be, so that the walk's paths inline across them.
#ifndef RIRERUVE_RECORD_REPLY_FIELDS_H
#define RIRERUVE_RECORD_REPLY_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "record/byte_blocks.h"
#include "rireruve/Bean.h"

namespace rireruve::record {
namespace {

enum Field : int {
    kType,
    kMsg1,
    kMsg2,
    kMsg3,
    kMsg4,
    kMsg5,
    kFlag,
    kX,
    kY,
    kWidth,
    kHeight,
    kFieldCount,
    kNoField = -1
};

constexpr bool isText(int field) { return field >= kMsg1 && field <= kMsg5; }
constexpr bool isInt32(int field) { return field >= kX && field <= kHeight; }

// Each field's key in the reply, its name in the record; the one list of them.
constexpr const char* kKeyOf[kFieldCount] = {"type", "msg1", "msg2", "msg3",  "msg4",  "msg5",
                                             "flag", "x",    "y",    "width", "height"};

// Each key as a compact reply writes it, with the quote and colon that follow it: the eight bytes
// after a key's opening quote, masked to its length, are one word to compare, which settles the
// key, the end of its string and the colon at once. The first byte names the one key it can be
// ("msg" and its digit name five).
struct CompactKeys {
    static constexpr std::size_t kWordBytes = 8;
    // The longest key whose quote and colon fit the word with it.
    static constexpr std::size_t kLongestKey = kWordBytes - 2;
    std::uint64_t word[kFieldCount] = {};
    std::uint64_t mask[kFieldCount] = {};
    // Bytes from after the opening quote to after the colon.
    std::size_t length[kFieldCount] = {};
    signed char byFirstByte[256] = {};

    constexpr CompactKeys() {
        for (signed char& field : byFirstByte) field = kNoField;
        for (int field = 0; field < kFieldCount; ++field) add(field, kKeyOf[field]);
    }

    // The field whose key, quote and colon the word starts with; kNoField for any other bytes.
    int fieldOf(std::uint64_t bytes) const {
        int field = byFirstByte[bytes & 0xFF];
        if (field == kMsg1) {
            const unsigned digit = static_cast<unsigned>((bytes >> 24) & 0xFF) - unsigned{'1'};
            if (digit > kMsg5 - kMsg1) return kNoField;
            field += static_cast<int>(digit);
        }
        if (field == kNoField || (bytes & mask[field]) != word[field]) return kNoField;
        return field;
    }

private:
    constexpr void add(int field, const char* key) {
        std::size_t n = 0;
        for (; key[n] != '\0'; ++n) {
            word[field] |= std::uint64_t{static_cast<unsigned char>(key[n])} << (8 * n);
        }
        word[field] |= std::uint64_t{'"'} << (8 * n) | std::uint64_t{':'} << (8 * (n + 1));
        length[field] = n + 2;
        mask[field] = length[field] == kWordBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length[field])) - 1;
        if (!isText(field) || field == kMsg1) {
            byFirstByte[static_cast<unsigned char>(key[0])] = static_cast<signed char>(field);
        }
    }
};
constexpr CompactKeys kCompactKeys;

// The field a key of any form names, once it stands decoded and whole: its bytes with the quote
// and colon a compact reply would write after them are looked up as a compact key.
inline int fieldNamed(const char* key, std::size_t length) {
    if (length == 0 || length > CompactKeys::kLongestKey) return kNoField;
    char bytes[CompactKeys::kWordBytes] = {};
    std::memcpy(bytes, key, length);
    bytes[length] = '"';
    bytes[length + 1] = ':';
    return kCompactKeys.fieldOf(blocks::loadWord(bytes));
}

// Values are staged and only reach the record once the whole text has proved valid; a text
// waits where it stands in the reply, or decoded in the walk's arena when it has escapes.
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
    void stageText(int field, const char* bytes, std::size_t length) {
        text[field - kMsg1] = bytes;
        textLength[field - kMsg1] = length;
        accept(field);
    }

    // A text longer than its field can hold is built before the first field changes, so that
    // running out of memory leaves the record as it was; the others are copied into the room
    // their field has, which allocates nothing. Kept out of the walk's code: inlined there it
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

}  // namespace
}  // namespace rireruve::record

#endif
