#include "standin/notation/field_matcher.h"

#include <locale.h>
#include <regex.h>
#include <wchar.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "standin/notation/line_file.h"
#include "standin/notation/near_name.h"

namespace rireruve::standin {

// A compiled expression, matched by one thread at a time: the C library's matcher keeps a cache
// in it, under a lock of its own that no race detector sees. Compiled twice: for a text of UTF-8
// as grep -E reads it in a UTF-8 locale, a character at a time (`.` and `[ë]` one character,
// [[:alpha:]] letters beyond ASCII), and for any other text a byte at a time, as the C locale
// reads it, so that `.` still matches a byte that is no UTF-8.
struct FieldMatcher::Compiled {
    regex_t bytes{};
    regex_t characters{};
    bool bytesCompiled = false;
    bool charactersCompiled = false;  // false where the system has no UTF-8 locale
    std::mutex lock;

    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() {
        if (bytesCompiled) ::regfree(&bytes);
        if (charactersCompiled) ::regfree(&characters);
    }
};

namespace {

// The UTF-8 locale, made once; none where the system has none.
locale_t utf8Locale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// The C library's calls of this thread under `locale` while it lives; the others' are untouched.
class LocaleInUse {
public:
    explicit LocaleInUse(locale_t locale) : before_(::uselocale(locale)) {}
    ~LocaleInUse() { ::uselocale(before_); }
    LocaleInUse(const LocaleInUse&) = delete;
    LocaleInUse& operator=(const LocaleInUse&) = delete;

private:
    locale_t before_;
};

// Whether `text` is UTF-8 throughout, NUL bytes apart; under the UTF-8 locale.
bool isUtf8(const std::string& text) {
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = ::mbrlen(text.data() + i, text.size() - i, &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) return false;
        i += length == 0 ? 1 : length;
    }
    return true;
}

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
    if (operand_.empty() && test_ != Test::equalsIgnoringCase) {
        // Found in every text, it would check nothing while the line seemed to.
        throw LineFault(shown +
                            " holds for every text: leave the field out to take any value, or test it with "
                            "present",
                        test.raw.data());
    }
    if (test_ == Test::matches) {
        compile(test.raw.data());
    } else if (operand_.find('\0') != std::string::npos) {
        throw LineFault(quotedText(operand_) +
                            " holds a NUL byte, which no request's text does (the library sends a "
                            "text up to its first NUL): this matcher would never hold",
                        test.raw.data());
    }
}

void FieldMatcher::compile(const char* at) {
    for (std::size_t i = 0; i + 1 < operand_.size(); ++i) {
        if (operand_[i] != '\\') continue;
        const char next = operand_[++i];
        if ((next >= '0' && next <= '9') || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
            throw LineFault("the regular expression " + quotedText(operand_) + " has \\" + next +
                                ", which a POSIX extended expression does not give a meaning: write a class such as "
                                "[0-9] or [[:space:]]",
                            at);
        }
    }
    if (operand_.find('\0') != std::string::npos) {
        throw LineFault("the regular expression " + quotedText(operand_) + " holds a NUL, which would end it", at);
    }
    regex_ = std::make_shared<Compiled>();
    const int fault = ::regcomp(&regex_->bytes, operand_.c_str(), REG_EXTENDED | REG_NOSUB);
    if (fault != 0) {
        char why[200];
        ::regerror(fault, &regex_->bytes, why, sizeof why);
        throw LineFault("the regular expression " + quotedText(operand_) + " does not compile: " + why, at);
    }
    regex_->bytesCompiled = true;
    if (const locale_t utf8 = utf8Locale()) {
        const LocaleInUse inUse(utf8);
        // An expression that is no UTF-8 itself is matched byte by byte alone.
        regex_->charactersCompiled =
            isUtf8(operand_) && ::regcomp(&regex_->characters, operand_.c_str(), REG_EXTENDED | REG_NOSUB) == 0;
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
            return searched(*field_->text(request));
        case Test::equalsIgnoringCase:
            return equalIgnoringCase(*field_->text(request), operand_);
    }
    return false;
}

bool FieldMatcher::searched(const std::string& text) const {
    // The whole text, NUL bytes included, as REG_STARTEND delimits it.
    regmatch_t whole[1];
    whole[0].rm_so = 0;
    whole[0].rm_eo = static_cast<regoff_t>(text.size());
    const std::lock_guard<std::mutex> lock(regex_->lock);
    if (regex_->charactersCompiled) {
        const LocaleInUse inUse(utf8Locale());
        if (isUtf8(text)) return ::regexec(&regex_->characters, text.data(), 1, whole, REG_STARTEND) == 0;
    }
    return ::regexec(&regex_->bytes, text.data(), 1, whole, REG_STARTEND) == 0;
}

bool FieldMatcher::sameAs(const FieldMatcher& other) const {
    if (field_ != other.field_ || test_ != other.test_) return false;
    // "Bob" and "bob" ignoring case hold for the same texts.
    return test_ == Test::equalsIgnoringCase ? equalIgnoringCase(operand_, other.operand_) : operand_ == other.operand_;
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
