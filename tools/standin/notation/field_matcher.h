// A test of one request field other than equality, written where a field's value goes as a JSON
// object, which no request field ever is: {"contains": "tok-"}, {"matches": "^[0-9]+$"},
// {"equals-ignoring-case": "Alice"} for a text field, {"present": true} (another value than a new
// record's) and {"absent": true} (a new record's value) for any field.
//
// A regular expression is a POSIX extended one, as grep -E reads it in a UTF-8 locale (a text that
// is no UTF-8, byte by byte), matched by the C library:
// std::regex's matcher recurses once per character and overflows the stack on a text of some ten
// thousand bytes, where a request's text may be a mebibyte.
#ifndef RIRERUVE_STANDIN_NOTATION_FIELD_MATCHER_H
#define RIRERUVE_STANDIN_NOTATION_FIELD_MATCHER_H

#include <memory>
#include <string>

#include "rireruve/Bean.h"
#include "standin/notation/bean_fields.h"
#include "standin/notation/json_object.h"

namespace rireruve::standin {

class FieldMatcher {
public:
    enum class Test { contains, matches, equalsIgnoringCase, present, absent };

    // `member` names `field` and holds an object. Throws LineFault at the place at fault: not one
    // member, a matcher's name that is none (with the nearest), an operand of another kind than
    // the matcher takes, a text matcher of a field that holds no text, a regular expression that
    // does not compile or has a backslash before a letter or digit, to which POSIX gives no
    // meaning (the C library would match the letter itself: \d as d).
    FieldMatcher(const BeanField& field, const JsonMember& member);

    const BeanField& field() const noexcept { return *field_; }
    Test test() const noexcept { return test_; }
    bool matches(const Bean& request) const;
    // The same test of the same field with the same operand (ignoring case, for equals-ignoring-case).
    bool sameAs(const FieldMatcher& other) const;
    // For messages: msg1 contains "tok-", msg2 present.
    std::string describe() const;
    // What a field that fails the test was expected to be: a text that contains "tok-", it absent
    // (a new record's value).
    std::string expected() const;

private:
    void compile(const char* at);
    bool searched(const std::string& text) const;

    const BeanField* field_;
    Test test_;
    std::string operand_;  // the text of contains, matches, equals-ignoring-case
    struct Compiled;
    std::shared_ptr<Compiled> regex_;  // compiled once, shared by the pattern's copies
};

}  // namespace rireruve::standin

#endif
