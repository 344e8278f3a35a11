// The record's eleven fields as a table, so the log, the replies file and the request check walk
// them in one loop instead of eleven copies.
#ifndef RIRERUVE_STANDIN_NOTATION_BEAN_FIELDS_H
#define RIRERUVE_STANDIN_NOTATION_BEAN_FIELDS_H

#include <string>
#include <vector>

#include "rireruve/Bean.h"

namespace rireruve::standin {

struct BeanField {
    const char* name;  // also the field's JSON key
    bool (*same)(const Bean&, const Bean&);
    // The field's value, readable: texts quoted and escaped, long ones cut.
    std::string (*show)(const Bean&);
    // The field's text, for a text field; nullptr for the others.
    const std::string* (*text)(const Bean&);
};

// In declaration order.
extern const std::vector<BeanField> kBeanFields;

// The fields that `text` supplies in a kind the library's own reader accepts, found by decoding it
// into two records that differ in every field: a supplied field ends up the same in both. A text
// the reader rejects supplies nothing.
std::vector<const BeanField*> fieldsSupplied(const std::string& text);

// `bytes` in double quotes with quotes, backslashes and control bytes escaped; bytes from 0x80 up
// pass, so UTF-8 stays readable. Beyond `limit` bytes the text is cut and its length shown.
std::string quotedText(const std::string& bytes, std::size_t limit = 200);

}  // namespace rireruve::standin

#endif
