/*
 * Builds a table of the record's fields, each entry holding plain functions that compare, show or
 * fetch that field, and two helpers around it. The functions are stamped out of templates from a
 * pointer to member, so one line in the table is all that a field needs. fieldsSupplied walks the
 * table over two decoded records, and quotedText renders the text fields for show.
 */
#include "standin/notation/bean_fields.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "standin/notation/distinct_records.h"

namespace rireruve::standin {

namespace {

template <auto Member>
bool sameField(const Bean& a, const Bean& b) {
    return a.*Member == b.*Member;
}

std::string showValue(const std::string& text) { return quotedText(text); }
std::string showValue(bool value) { return value ? "true" : "false"; }
std::string showValue(std::int64_t value) { return std::to_string(value); }
std::string showValue(std::int32_t value) { return std::to_string(value); }

template <auto Member>
std::string showField(const Bean& bean) {
    return showValue(bean.*Member);
}

// For a std::string the plain overload wins over the template, so other kinds of field fall
// through to nullptr. The pointer leads into the record itself and lasts no longer than it does.
const std::string* textOf(const std::string& text) { return &text; }
template <typename Value>
const std::string* textOf(const Value&) {
    return nullptr;
}

template <auto Member>
const std::string* textField(const Bean& bean) {
    return textOf(bean.*Member);
}

template <auto Member>
BeanField field(const char* name) {
    return {name, &sameField<Member>, &showField<Member>, &textField<Member>};
}

}  // namespace

const std::vector<BeanField> kBeanFields = {
    field<&Bean::type>("type"),   field<&Bean::msg1>("msg1"),     field<&Bean::msg2>("msg2"),
    field<&Bean::msg3>("msg3"),   field<&Bean::msg4>("msg4"),     field<&Bean::msg5>("msg5"),
    field<&Bean::flag>("flag"),   field<&Bean::x>("x"),           field<&Bean::y>("y"),
    field<&Bean::width>("width"), field<&Bean::height>("height"),
};

std::vector<const BeanField*> fieldsSupplied(const std::string& text) {
    auto [first, second] = distinctRecords();
    // setJson wants writable characters; each call gets its own copy.
    std::string copy = text;
    first.setJson(copy.data());
    copy = text;
    second.setJson(copy.data());
    std::vector<const BeanField*> supplied;
    for (const BeanField& f : kBeanFields) {
        if (f.same(first, second)) supplied.push_back(&f);
    }
    return supplied;
}

std::string quotedText(const std::string& bytes, std::size_t limit) {
    std::size_t shown = bytes.size();
    if (shown > limit) {
        // With a limit of 200 and a two-byte character at bytes 199 and 200, byte 200 is a
        // continuation, so the cut moves back to 199. Reading bytes[shown] stays in range because
        // shown is below the size here.
        shown = limit;
        // Cut before a UTF-8 continuation byte, not inside a character.
        while (shown > 0 && (static_cast<unsigned char>(bytes[shown]) & 0xC0) == 0x80) --shown;
    }
    // Each byte of kEscaped is shown as a backslash and the letter beside it in kEscapeLetters.
    static constexpr std::string_view kEscaped = "\"\\\n\r\t";
    static constexpr std::string_view kEscapeLetters = "\"\\nrt";
    std::string out = "\"";
    for (std::size_t i = 0; i < shown; ++i) {
        // Unsigned, since a signed char from 0x80 up would be negative and pass for a control byte
        // below.
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t escape = kEscaped.find(static_cast<char>(c));
        if (escape != std::string_view::npos) {
            out += '\\';
            out += kEscapeLetters[escape];
        } else if (c < 0x20 || c == 0x7F) {
            // Backslash, x, two digits and the closing NUL: byte 0x01 becomes \x01.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    if (shown < bytes.size()) out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

}  // namespace rireruve::standin
