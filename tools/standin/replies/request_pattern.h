// The fields a line of the tool's files names for requests of one operation: what an expectation
// checks, and what a reply chosen by the request answers. A field's value is the value it must
// hold, or a matcher (a JSON object, see field_matcher.h). The operation is kept under the name
// the file used, so that messages speak the file's language.
#ifndef RIRERUVE_STANDIN_REPLIES_REQUEST_PATTERN_H
#define RIRERUVE_STANDIN_REPLIES_REQUEST_PATTERN_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rireruve/Bean.h"
#include "standin/notation/bean_fields.h"
#include "standin/notation/field_matcher.h"

namespace rireruve::standin {

class RequestPattern {
public:
    RequestPattern() = default;

    // What the pattern is for: an expectation may name any field (a field that differs is told at
    // the check), a `when` only fields its operation sends, since any other would never match.
    enum class Use { expectation, when };

    // `key` is the operation as written; `fieldsText` empty or exactly one JSON object of request
    // fields, each once, each of the kind the field holds or a matcher. Throws LineFault with the
    // reason, a matcher of a field the operation never sends included: it would only ever see a
    // new record's value.
    RequestPattern(std::string_view key, std::string_view fieldsText, Use use = Use::expectation);

    std::int64_t code() const noexcept { return code_; }
    bool sameOperation(const Bean& request) const { return request.type == code_; }
    bool matches(const Bean& request) const;
    // The same operation and fields at the same values, however the texts were written; a field
    // absent is the field at a new record's value.
    bool sameAs(const RequestPattern& other) const;
    // "x is 3, expected 2; msg1 is \"a\", expected one that contains \"tok-\"" for each named
    // field that differs, "" when none does.
    std::string fieldDifferences(const Bean& request) const;
    // The operation as the file named it, then the fields: changeLink (getQKChangeLink) x=2
    // msg1 contains "tok-"
    std::string describe() const;
    const std::string& label() const noexcept { return label_; }

private:
    std::int64_t code_ = 0;
    std::string label_;
    Bean values_{0};
    std::vector<const BeanField*> fields_;  // those compared with values_, in the record's order
    std::vector<FieldMatcher> matchers_;    // in the record's order
};

// The operation as the file wrote it, with the wire name beside a Lua function's or a code's:
// "changeLink (getQKChangeLink)", "getQKChangeLink", "0x8004 (getQKChangeLink)".
std::string labelAsWritten(std::string_view key, std::int64_t code);

}  // namespace rireruve::standin

#endif
