#include "standin/notation/field_matcher.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "standin/notation/line_file.h"
#include "standin/notation/near_name.h"

namespace rireruve::standin {

namespace {

using Test = FieldMatcher::Test;

struct TestName {
    const char* name;
    Test test;
    bool takesText;  // else it takes true
};

constexpr TestName kTests[] = {
    {"contains", Test::contains, true},
    {"matches", Test::matches, true},
    {"equals-ignoring-case", Test::equalsIgnoringCase, true},
    {"present", Test::present, false},
    {"absent", Test::absent, false},
};

const char* const kTestList = "contains, matches, equals-ignoring-case, present and absent";

const TestName& testNamed(const JsonMember& member) {
    std::vector<std::string_view> names;
    for (const TestName& t : kTests) {
        if (member.key == t.name) return t;
        names.push_back(t.name);
    }
    throw LineFault(
        quotedText(member.key) + " is no matcher" + didYouMean(member.key, names) + "; the matchers are " + kTestList,
        member.keyAt);
}

// Letters A to Z and a to z as one; every other byte as itself.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

FieldMatcher::FieldMatcher(const BeanField& field, const JsonMember& member) : field_(&field) {
    const JsonObject object = readJsonObject(member.raw);
    if (object.members.empty()) {
        throw LineFault("an empty matcher: name one of " + std::string(kTestList), member.raw.data());
    }
    if (object.members.size() > 1) {
        throw LineFault("one matcher per field: " + quotedText(object.members[1].key) + " follows " +
                            quotedText(object.members[0].key),
                        object.members[1].keyAt);
    }
    const JsonMember& test = object.members.front();
    const TestName& named = testNamed(test);
    test_ = named.test;
    const std::string shown = quotedText(test.key) + ": " + std::string(test.raw.substr(0, 60));
    if (!named.takesText) {
        if (test.raw != "true") {
            throw LineFault(shown + " is " + (test.raw == "false" ? "false" : kindName(test.kind)) + ", and " +
                                test.key + " takes true (the other state is " +
                                (test_ == Test::present ? "absent" : "present") + ")",
                            test.keyAt);
        }
        return;
    }
    if (test.kind != JsonMember::Kind::text) {
        throw LineFault(shown + " is " + kindName(test.kind) + ", and " + test.key + " takes a text", test.keyAt);
    }
    if (field.text(Bean(0)) == nullptr) {
        throw LineFault(test.key + " tests a text, and " + field.name + " holds an integer or a boolean " +
                            "(present, absent or a value test it)",
                        test.keyAt);
    }
    operand_ = jsonText(test.raw);
    if (test_ == Test::matches) {
        try {
            regex_ = std::make_shared<const std::regex>(operand_, std::regex::ECMAScript);
        } catch (const std::regex_error& error) {
            throw LineFault(
                "the regular expression " + quotedText(operand_) + " does not compile (ECMAScript): " + error.what(),
                test.raw.data());
        }
    }
}

bool FieldMatcher::matches(const Bean& request) const {
    switch (test_) {
        case Test::present:
            return !field_->same(request, Bean(request.type));
        case Test::absent:
            return field_->same(request, Bean(request.type));
        case Test::contains:
            return field_->text(request)->find(operand_) != std::string::npos;
        case Test::matches:
            return std::regex_search(*field_->text(request), *regex_);
        case Test::equalsIgnoringCase:
            return equalIgnoringCase(*field_->text(request), operand_);
    }
    return false;
}

bool FieldMatcher::sameAs(const FieldMatcher& other) const {
    return field_ == other.field_ && test_ == other.test_ && operand_ == other.operand_;
}

std::string FieldMatcher::describe() const {
    for (const TestName& t : kTests) {
        if (t.test == test_)
            return std::string(field_->name) + " " + t.name + (t.takesText ? " " + quotedText(operand_) : "");
    }
    return field_->name;
}

std::string FieldMatcher::expected() const {
    switch (test_) {
        case Test::contains:
            return "a text that contains " + quotedText(operand_);
        case Test::matches:
            return "a text that matches " + quotedText(operand_);
        case Test::equalsIgnoringCase:
            return quotedText(operand_) + " ignoring case";
        case Test::present:
            return "it present (another value than a new record's)";
        case Test::absent:
            return "it absent (a new record's value)";
    }
    return describe();
}

}  // namespace rireruve::standin
