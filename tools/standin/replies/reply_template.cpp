#include "standin/replies/reply_template.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "record/reply_reader.h"
#include "standin/notation/bean_fields.h"
#include "standin/notation/json_object.h"
#include "standin/notation/line_file.h"
#include "standin/notation/near_name.h"
#include "standin/notation/operation_names.h"

namespace rireruve::standin {

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
// A placeholder's text in a message goes this far at most.
constexpr std::size_t kShown = 40;

// The reply's texts, in which placeholders stand.
struct TextField {
    const char* name;
    std::string Bean::*text;
};
constexpr TextField kTextFields[] = {
    {"msg1", &Bean::msg1}, {"msg2", &Bean::msg2}, {"msg3", &Bean::msg3}, {"msg4", &Bean::msg4}, {"msg5", &Bean::msg5},
};

// A request's field as a placeholder gives it; none for a name that is no field.
std::optional<std::string> valueOf(const Bean& request, std::string_view name) {
    for (const TextField& field : kTextFields) {
        if (name == field.name) return request.*field.text;
    }
    if (name == "flag") return std::string(request.flag ? "true" : "false");
    if (name == "type") return std::to_string(request.type);
    if (name == "x") return std::to_string(request.x);
    if (name == "y") return std::to_string(request.y);
    if (name == "width") return std::to_string(request.width);
    if (name == "height") return std::to_string(request.height);
    return std::nullopt;
}

struct Placeholder {
    std::size_t at;    // of its "{{"
    std::size_t size;  // npos: never closed
    std::string_view name;
};

// Each "{{...}}" of `text`, in order.
std::vector<Placeholder> placeholdersOf(std::string_view text) {
    std::vector<Placeholder> found;
    for (std::size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at)) {
        const std::size_t close = text.find(kClose, at + kOpen.size());
        if (close == std::string_view::npos) {
            found.push_back({at, std::string_view::npos, {}});
            break;
        }
        found.push_back({at, close + kClose.size() - at, text.substr(at + kOpen.size(), close - at - kOpen.size())});
        at = close + kClose.size();
    }
    return found;
}

std::vector<std::string_view> fieldNames() {
    std::vector<std::string_view> names;
    for (const BeanField& field : kBeanFields) names.emplace_back(field.name);
    return names;
}

}  // namespace

void checkTemplate(std::int64_t code, const std::string& label, std::string_view replyText, const Bean& reply,
                   const char* word) {
    const JsonObject object = readJsonObject(replyText, Comments::taken);
    bool any = false;
    for (const TextField& field : kTextFields) {
        // Where the text stands as written, for the fault's place; its key where an escape hides it.
        const auto member = std::find_if(object.members.begin(), object.members.end(),
                                         [&field](const JsonMember& m) { return m.key == field.name; });
        for (const Placeholder& placeholder : placeholdersOf(reply.*field.text)) {
            any = true;
            const std::string written = (reply.*field.text).substr(placeholder.at, std::min(placeholder.size, kShown));
            const char* at = nullptr;
            if (member != object.members.end()) {
                const std::size_t found = member->raw.find(written);
                at = found != std::string_view::npos ? member->raw.data() + found : member->keyAt;
            }
            if (placeholder.size == std::string_view::npos) {
                throw LineFault("\"" + written + "\" in " + field.name + " has no closing }}", at);
            }
            if (!valueOf(reply, placeholder.name)) {
                throw LineFault(written + " names no field" + didYouMean(placeholder.name, fieldNames()), at);
            }
            if (!operationSends(code, placeholder.name)) {
                throw LineFault(written + ": " + label + " never sends " + std::string(placeholder.name) +
                                    " (it sends " + fieldsSentBy(code) +
                                    "), so it would always stand for a new "
                                    "record's value",
                                at);
            }
        }
    }
    if (!any) {
        throw LineFault(
            "template, but no {{FIELD}} in the reply's texts for it to fill (\"msg1\": \"hello, {{msg1}}\")", word);
    }
}

std::string placeholderIn(const Bean& reply) {
    for (const TextField& field : kTextFields) {
        for (const Placeholder& placeholder : placeholdersOf(reply.*field.text)) {
            if (placeholder.size != std::string_view::npos && valueOf(reply, placeholder.name)) {
                return (reply.*field.text).substr(placeholder.at, placeholder.size);
            }
        }
    }
    return "";
}

Bean filledIn(const Bean& reply, const Bean& request) {
    Bean filled = reply;
    for (const TextField& field : kTextFields) {
        const std::string& text = reply.*field.text;
        std::string out;
        std::size_t from = 0;
        for (const Placeholder& placeholder : placeholdersOf(text)) {
            if (placeholder.size == std::string_view::npos) break;
            out.append(text, from, placeholder.at - from);
            out += valueOf(request, placeholder.name).value_or(std::string(text, placeholder.at, placeholder.size));
            from = placeholder.at + placeholder.size;
        }
        out.append(text, from, std::string::npos);
        filled.*field.text = std::move(out);
    }
    return filled;
}

std::string filledReplyFault(const ReplyPlan& plan) {
    if (!plan.templated) return "";
    const std::size_t size = plan.reply.getJson().size();
    if (plan.ending == ReplyPlan::Ending::reply && size > record::kReplyCapacity) {
        return "the template's reply is " + std::to_string(size) + " bytes, more than the " +
               std::to_string(record::kReplyCapacity) + " that the library reads, so the script got the default reply";
    }
    // The library reads a reply up to its closing brace, one byte before the text's end.
    if (plan.ending == ReplyPlan::Ending::cut && plan.cutAt >= size - 1) {
        return "cut=" + std::to_string(plan.cutAt) + " cuts nothing of the template's reply, whose text is " +
               std::to_string(size - 1) + " bytes to its closing brace, so the script got the reply whole";
    }
    return "";
}

}  // namespace rireruve::standin
