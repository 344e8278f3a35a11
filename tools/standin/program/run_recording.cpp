#include "standin/program/run_recording.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

#include "standin/checks/request_log.h"
#include "standin/notation/bean_fields.h"
#include "standin/notation/json_object.h"
#include "standin/notation/operation_names.h"
#include "standin/replies/reply_table.h"
#include "standin/replies/request_pattern.h"

namespace rireruve::standin {

namespace {

// The name a script writer knows the operation by: its Lua function's, else its method's; none
// for a type code no operation uses, which no line of the tool's files may name.
std::optional<std::string> keyOf(std::int64_t code) {
    for (const OperationName& entry : kOperationNames) {
        if (entry.code == code) return entry.luaFunction != nullptr ? entry.luaFunction : entry.method;
    }
    return std::nullopt;
}

// The record's text as the library's writer gives it, without its closing line feed.
std::string jsonOf(const Bean& bean) {
    std::string json = bean.getJson();
    if (!json.empty() && json.back() == '\n') json.pop_back();
    return json;
}

bool sameFields(const Bean& a, const Bean& b) {
    return std::all_of(kBeanFields.begin(), kBeanFields.end(), [&](const BeanField& f) { return f.same(a, b); });
}

std::string describe(const ReceivedRequest& entry) {
    return "request #" + std::to_string(entry.number) +
           (entry.request ? " " + operationLabel(entry.request->type)
                          : " of " + std::to_string(entry.size) + (entry.size == 1 ? " byte (" : " bytes (") +
                                entry.problem + ")");
}

// `{"msg1": "alice", "msg2": "s3cret"}`: the fields of `bean` that `named` picks, at their values as
// the library's writer wrote them, so that the strict reader reads them back as they were; empty
// when it picks none.
template <typename Pick>
std::string fieldsObject(const Bean& bean, Pick named) {
    const std::string json = jsonOf(bean);
    const Bean defaults(bean.type);
    std::string fields;
    for (const JsonMember& member : readJsonObject(json).members) {
        const BeanField* field = nullptr;
        for (const BeanField& f : kBeanFields) {
            if (member.key == f.name) field = &f;
        }
        if (field == nullptr || member.key == "type" || !named(*field, field->same(bean, defaults))) continue;
        fields += (fields.empty() ? "{\"" : ", \"") + member.key + "\": " + std::string(member.raw);
    }
    return fields.empty() ? "" : fields + "}";
}

// Every field the operation sends, and any other that the request changed.
std::string expectationLine(const std::string& key, const Bean& request) {
    const std::string fields = fieldsObject(request, [&request](const BeanField& field, bool asNew) {
        return !asNew || operationSends(request.type, field.name);
    });
    return fields.empty() ? key : key + " " + fields;
}

// The fields that differ from a new record's, which a reply leaves out for the same; flag at least,
// as a reply that sets no field is one that a file gets warned of.
// A text's "{{" (a request's own, echoed by a template) is written "\u007b{": the same text, which
// a replies line without the word template takes without a warning that it holds a placeholder.
std::string replyObject(const Bean& reply) {
    std::string fields = fieldsObject(reply, [](const BeanField&, bool asNew) { return !asNew; });
    if (fields.empty()) {
        fields = fieldsObject(reply, [](const BeanField& field, bool) { return std::string(field.name) == "flag"; });
    }
    // Only texts hold braces: the object's own open none twice.
    for (std::size_t at = fields.find("{{"); at != std::string::npos; at = fields.find("{{", at)) {
        fields.replace(at, 1, "\\u007b");
    }
    return fields;
}

}  // namespace

void RunRecording::sortByNumber() {
    std::sort(entries_.begin(), entries_.end(),
              [](const ReceivedRequest& a, const ReceivedRequest& b) { return a.number < b.number; });
}

void RunRecording::leaveOut(std::vector<std::string>& lines, const ReceivedRequest& entry, const std::string& why) {
    const std::string said = describe(entry) + ": " + why;
    lines.push_back("# left out: " + said);
    // In the order of the requests, each once, whichever file left it out first.
    const auto at = std::find_if(leftOut_.begin(), leftOut_.end(),
                                 [&entry](const auto& left) { return left.first >= entry.number; });
    if (at == leftOut_.end() || at->second != said) leftOut_.insert(at, {entry.number, said});
}

std::string RunRecording::repliesText() {
    sortByNumber();
    struct Line {
        std::int64_t code;  // 0: a comment
        std::string text;
    };
    std::vector<Line> lines;
    for (const ReceivedRequest& entry : entries_) {
        // Requests past the count went unanswered: no line answers them.
        if (!entry.request || entry.sent == "nothing") continue;
        const std::int64_t code = entry.request->type;
        const std::optional<std::string> key = keyOf(code);
        std::vector<std::string> comment;
        if (!key) {
            leaveOut(comment, entry, "no line may name a type code that no operation uses");
            lines.push_back({0, comment.front()});
            continue;
        }
        std::string text = *key;
        if (entry.sent != "reply") text += " " + entry.sent;
        if (entry.reply) text += " " + replyObject(*entry.reply);
        // Read back as a replies file would be, to be sure that it gives what was sent.
        bool same = false;
        try {
            const ReplyPlan plan = ReplyTable::fromText(text).planFor(code);
            same = plan.words() == (entry.sent == "reply" ? "" : entry.sent) &&
                   (!entry.reply || sameFields(plan.reply, *entry.reply));
        } catch (const std::exception&) {
        }
        if (!same) {
            leaveOut(comment, entry, "its answer cannot be written as a replies line that gives it again");
            lines.push_back({0, comment.front()});
            continue;
        }
        lines.push_back({code, text});
    }
    // An operation's last line answers all its later requests: its trailing repeats say nothing.
    std::map<std::int64_t, std::vector<std::size_t>> byOperation;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].code != 0) byOperation[lines[i].code].push_back(i);
    }
    std::vector<bool> dropped(lines.size(), false);
    for (const auto& [code, indexes] : byOperation) {
        for (std::size_t k = indexes.size() - 1; k > 0 && lines[indexes[k]].text == lines[indexes[k - 1]].text; --k) {
            dropped[indexes[k]] = true;
        }
    }
    std::string text =
        "# Recorded by rireruve-standin: what the run answered, in turn for each operation; an operation's\n"
        "# last line answers all its later requests.\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!dropped[i]) text += lines[i].text + "\n";
    }
    return text;
}

std::string RunRecording::expectationsText() {
    sortByNumber();
    std::string text = "# Recorded by rireruve-standin: the requests of the run, in order, with every field sent.\n";
    for (const ReceivedRequest& entry : entries_) {
        std::vector<std::string> comment;
        if (!entry.request) {
            leaveOut(comment, entry, "no line may name bytes that are no request");
            text += comment.front() + "\n";
            continue;
        }
        const std::optional<std::string> key = keyOf(entry.request->type);
        if (!key) {
            leaveOut(comment, entry, "no line may name a type code that no operation uses");
            text += comment.front() + "\n";
            continue;
        }
        std::string line;
        // Read back as an expectations file would be, to be sure that it takes the request.
        bool matches = false;
        try {
            line = expectationLine(*key, *entry.request);
            const std::size_t blank = line.find(' ');
            const std::string fields = blank == std::string::npos ? "" : line.substr(blank + 1);
            matches = RequestPattern(*key, fields).matches(*entry.request);
        } catch (const std::exception&) {
        }
        if (!matches) {
            leaveOut(comment, entry, "its fields cannot be written as a line that takes them again");
            text += comment.front() + "\n";
            continue;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace rireruve::standin
