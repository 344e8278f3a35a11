#include "standin/replies/request_pattern.h"

#include <algorithm>
#include <stdexcept>

#include "standin/notation/field_rules.h"
#include "standin/notation/json_object.h"
#include "standin/notation/line_file.h"
#include "standin/notation/operation_names.h"

namespace rireruve::standin {

std::string labelAsWritten(std::string_view key, std::int64_t code) {
    const std::string wire = operationLabel(code);
    return key == wire ? wire : std::string(key) + " (" + wire + ")";
}

RequestPattern::RequestPattern(std::string_view key, std::string_view fieldsText, Use use)
    : code_(requireOperationCode(key)), label_(labelAsWritten(key, code_)), values_(code_) {
    if (fieldsText.empty()) return;
    const JsonObject object = readJsonObject(fieldsText);
    const std::string_view after = trimmed(fieldsText.substr(object.next));
    if (!after.empty()) {
        throw LineFault("\"" + std::string(after.substr(0, 40)) + "\" follows the fields' object, which ends the line",
                        after.data());
    }
    for (const JsonMember& member : object.members) {
        if (member.key == "type")
            throw LineFault("\"type\" is given by the operation, before the object", member.keyAt);
        const BeanField* field = fieldNamed(member.key);
        const bool matcher = field != nullptr && member.kind == JsonMember::Kind::object;
        const std::string problem = matcher ? "" : skippedBecause(member);
        if (!problem.empty()) throw LineFault(problem, member.keyAt);
        // The library's reader would keep the text up to the NUL, which would then match a request
        // that sent only that much.
        if (!matcher && member.kind == JsonMember::Kind::text && jsonText(member.raw).find('\0') != std::string::npos) {
            throw LineFault(quotedText(member.key) + ": " + std::string(member.raw.substr(0, 60)) +
                                " holds a NUL byte, which no request's text does: the library sends a text up to "
                                "its first NUL",
                            member.raw.data());
        }
        if ((use == Use::when || matcher) && !operationSends(code_, member.key)) {
            throw LineFault(
                label_ + " never sends " + member.key + " (it sends " + fieldsSentBy(code_) + "), so this " +
                    (use == Use::when ? "when would never match" : "matcher would only see a new record's value"),
                member.keyAt);
        }
        if (matcher) {
            matchers_.emplace_back(*field, member);
        } else {
            fields_.push_back(field);
        }
    }
    if (fields_.empty() && matchers_.empty()) {
        throw LineFault("the object names no field (leave it out to check the operation alone)", fieldsText.data());
    }
    std::sort(fields_.begin(), fields_.end());  // in the record's order, as kBeanFields holds them
    std::sort(matchers_.begin(), matchers_.end(),
              [](const FieldMatcher& a, const FieldMatcher& b) { return &a.field() < &b.field(); });
    // The library's reader skips a matcher's object, as it skips any value of another kind.
    std::string writable(fieldsText);
    values_.setJson(writable.data());
}

bool RequestPattern::matches(const Bean& request) const {
    return sameOperation(request) &&
           std::all_of(fields_.begin(), fields_.end(), [&](const BeanField* f) { return f->same(request, values_); }) &&
           std::all_of(matchers_.begin(), matchers_.end(), [&](const FieldMatcher& m) { return m.matches(request); });
}

bool RequestPattern::sameAs(const RequestPattern& other) const {
    if (code_ != other.code_) return false;
    // What a pattern asks of one field: nothing, a value (`absent` is the new record's), or a test.
    struct Asked {
        const Bean* value = nullptr;
        const FieldMatcher* matcher = nullptr;
    };
    const Bean newRecord(code_);
    const auto asked = [&newRecord](const RequestPattern& pattern, const BeanField& field) {
        Asked what;
        if (std::find(pattern.fields_.begin(), pattern.fields_.end(), &field) != pattern.fields_.end()) {
            what.value = &pattern.values_;
        }
        for (const FieldMatcher& matcher : pattern.matchers_) {
            if (&matcher.field() != &field) continue;
            if (matcher.test() == FieldMatcher::Test::absent) {
                what.value = &newRecord;
            } else {
                what.matcher = &matcher;
            }
        }
        return what;
    };
    return std::all_of(kBeanFields.begin(), kBeanFields.end(), [&](const BeanField& field) {
        const Asked mine = asked(*this, field), theirs = asked(other, field);
        if ((mine.value == nullptr) != (theirs.value == nullptr) ||
            (mine.matcher == nullptr) != (theirs.matcher == nullptr)) {
            return false;
        }
        return (mine.value == nullptr || field.same(*mine.value, *theirs.value)) &&
               (mine.matcher == nullptr || mine.matcher->sameAs(*theirs.matcher));
    });
}

std::string RequestPattern::fieldDifferences(const Bean& request) const {
    // In the record's order, values and matchers together.
    std::vector<std::pair<const BeanField*, std::string>> differences;
    for (const BeanField* field : fields_) {
        if (!field->same(request, values_)) differences.emplace_back(field, "expected " + field->show(values_));
    }
    for (const FieldMatcher& matcher : matchers_) {
        if (matcher.matches(request)) continue;
        differences.emplace_back(&matcher.field(), "expected " + matcher.expected());
    }
    std::stable_sort(differences.begin(), differences.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [field, expected] : differences) {
        text += (text.empty() ? "" : "; ") + std::string(field->name) + " is " + field->show(request) + ", " + expected;
    }
    return text;
}

std::string RequestPattern::describe() const {
    std::vector<std::pair<const BeanField*, std::string>> parts;
    for (const BeanField* field : fields_) parts.emplace_back(field, field->name + ("=" + field->show(values_)));
    for (const FieldMatcher& matcher : matchers_) parts.emplace_back(&matcher.field(), matcher.describe());
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text = label_;
    for (const auto& part : parts) text += " " + part.second;
    return text;
}

}  // namespace rireruve::standin
