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
        const std::string problem = skippedBecause(member);
        if (!problem.empty()) throw LineFault(problem, member.keyAt);
        if (use == Use::when && !operationSends(code_, member.key)) {
            throw LineFault(label_ + " never sends " + member.key + " (it sends " + fieldsSentBy(code_) +
                                "), so this when would never match",
                            member.keyAt);
        }
        fields_.push_back(fieldNamed(member.key));
    }
    if (fields_.empty()) {
        throw LineFault("the object names no field (leave it out to check the operation alone)", fieldsText.data());
    }
    std::sort(fields_.begin(), fields_.end());  // in the record's order, as kBeanFields holds them
    std::string writable(fieldsText);
    values_.setJson(writable.data());
}

bool RequestPattern::matches(const Bean& request) const {
    return sameOperation(request) &&
           std::all_of(fields_.begin(), fields_.end(), [&](const BeanField* f) { return f->same(request, values_); });
}

bool RequestPattern::sameAs(const RequestPattern& other) const {
    return code_ == other.code_ && fields_ == other.fields_ &&
           std::all_of(fields_.begin(), fields_.end(),
                       [&](const BeanField* f) { return f->same(values_, other.values_); });
}

std::string RequestPattern::fieldDifferences(const Bean& request) const {
    std::string text;
    for (const BeanField* field : fields_) {
        if (field->same(request, values_)) continue;
        text += (text.empty() ? "" : "; ") + std::string(field->name) + " is " + field->show(request) + ", expected " +
                field->show(values_);
    }
    return text;
}

std::string RequestPattern::describe() const {
    std::string text = label_;
    for (const BeanField* field : fields_) text += std::string(" ") + field->name + "=" + field->show(values_);
    return text;
}

}  // namespace rireruve::standin
