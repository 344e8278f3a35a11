// Which members of a JSON object the library's reader takes as the record's fields, and why it
// skips the others, for the messages of the tool's files.
#ifndef RIRERUVE_STANDIN_NOTATION_FIELD_RULES_H
#define RIRERUVE_STANDIN_NOTATION_FIELD_RULES_H

#include <string>
#include <string_view>

#include "standin/notation/bean_fields.h"
#include "standin/notation/json_object.h"

namespace rireruve::standin {

// The field whose key is `key`, or nullptr.
const BeanField* fieldNamed(std::string_view key);

// Why the library skips `member` instead of filling a field from it, for example
// "\"mgs2\" is no field (did you mean \"msg2\"?)" or "\"x\": 7.0 is a number with a fraction or
// an exponent, and x takes an integer"; "" when the library takes it.
std::string skippedBecause(const JsonMember& member);

}  // namespace rireruve::standin

#endif
