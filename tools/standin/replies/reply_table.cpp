#include "standin/replies/reply_table.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include "record/reply_reader.h"
#include "standin/notation/bean_fields.h"
#include "standin/notation/field_rules.h"
#include "standin/notation/json_object.h"
#include "standin/notation/line_file.h"
#include "standin/notation/near_name.h"
#include "standin/notation/operation_names.h"
#include "standin/replies/reply_template.h"

namespace rireruve::standin {

Bean defaultReply(std::int64_t code) {
    Bean reply(code);
    const char* name = operationName(code);
    if (name == nullptr) {
        reply.msg1 = "no operation has type code " + hexCode(code);
        return reply;
    }
    reply.flag = true;
    reply.msg1 = std::string(name) + " ok";
    if (code == commands::kBalance) {
        reply.msg2 = "balance 100.00";
        reply.msg3 = "valid until 2099-12-31";
        reply.x = 1;
    }
    return reply;
}

ReplyTable ReplyTable::fromText(std::string_view text) {
    ReplyTable table;
    forEachLine(text, [&table](std::string_view line, int number) { table.addLine(line, number); });
    // A state is known only once every line is read; its fault is then placed in its line.
    if (const auto fault = table.scenarioFault()) {
        forEachLine(text, [&fault](std::string_view line, int number) {
            if (number == fault->first.line) throw LineFault(fault->second, line.data() + fault->first.offset);
        });
    }
    return table;
}

std::optional<std::pair<ReplyTable::StateWord, std::string>> ReplyTable::scenarioFault() const {
    // The states the scenario can reach: start, and each that a line in force in a reached state
    // moves to (a line that names no state is in force in all).
    std::set<std::string, std::less<>> reached = {std::string(kStartState)};
    for (bool grew = true; grew;) {
        grew = false;
        for (const StateWord& word : stateWords_) {
            if (word.moves && (word.from.empty() || reached.count(word.from) != 0)) {
                grew = reached.insert(word.name).second || grew;
            }
        }
    }
    std::vector<std::string_view> answering = {kStartState};
    std::vector<std::string_view> movedTo;
    for (const StateWord& word : stateWords_) (word.moves ? movedTo : answering).push_back(word.name);
    for (const StateWord& word : stateWords_) {
        if (!word.moves && reached.count(word.name) == 0) {
            const bool named = std::find(movedTo.begin(), movedTo.end(), word.name) != movedTo.end();
            return std::make_pair(
                word, named ? "state=" + word.name + ": the lines that move to " + word.name +
                                  " answer only in states the scenario never reaches from start, so this line "
                                  "never answers"
                            : "state=" + word.name + ": no line moves the scenario to " + word.name + " (then=" +
                                  word.name + ")" + didYouMean(word.name, movedTo) + ", so this line never answers");
        }
        if (word.moves && std::find(answering.begin(), answering.end(), word.name) == answering.end()) {
            return std::make_pair(word, "then=" + word.name + ": no line answers in state " + word.name +
                                            " (state=" + word.name + ")" + didYouMean(word.name, answering) +
                                            ", so the move changes nothing a line says");
        }
    }
    return std::nullopt;
}

void ReplyTable::addLine(std::string_view line, int number) {
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::string_view key = line.substr(0, line.find_first_of(kBlanks));
    const std::int64_t code = requireOperationCode(key);
    const std::string label = labelAsWritten(key, code);
    std::string_view rest = trimmed(line.substr(key.size()));
    ReplyPlan plan;
    plan.line = number;
    bool hasWhen = false;
    RequestPattern when;
    std::vector<std::string_view> seen;
    const char* cutWord = nullptr;
    const char* templateWord = nullptr;
    const char* chanceWord = nullptr;
    // A reply text starts with its object, or with a comment before it as the library allows.
    const auto replyTextStarts = [&rest] {
        return rest.front() == '{' || rest.substr(0, 2) == "/*" || rest.substr(0, 2) == "//";
    };
    while (!rest.empty() && !replyTextStarts()) {
        const std::string_view word = rest.substr(0, rest.find_first_of(kBlanks));
        const std::string_view name = word.substr(0, word.find('='));
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            throw LineFault("\"" + std::string(name) + "\" twice on one line", word.data());
        }
        seen.push_back(name);
        rest = trimmed(rest.substr(word.size()));
        if (word == "when") {
            if (rest.empty() || rest.front() != '{') {
                throw LineFault("when needs a JSON object of request fields after it", word.data());
            }
            const JsonObject object = readJsonObject(rest);
            when = RequestPattern(key, rest.substr(0, object.end), RequestPattern::Use::when);
            hasWhen = true;
            rest = trimmed(rest.substr(object.next));
            continue;
        }
        bool known = false;
        if (name == "cut") cutWord = word.data();
        if (name == "template") templateWord = word.data();
        if (name == "chance") chanceWord = word.data();
        if (name == "state" || name == "then") {
            stateWords_.push_back({number, static_cast<std::size_t>(word.data() - line.data()), name == "then",
                                   std::string(word.substr(std::min(word.size(), name.size() + 1))), ""});
        }
        try {
            known = applyPlanWord(word, plan);
        } catch (const std::invalid_argument& error) {
            throw LineFault(error.what(), word.data());
        }
        if (!known) {
            throw LineFault("\"" + std::string(word) + "\" is no word of a replies line (see --help), " +
                                "and a reply text starts with {",
                            word.data());
        }
    }
    try {
        checkPlan(plan, !rest.empty());
    } catch (const std::invalid_argument& error) {
        // At a chance with no fault to give, at the reply text a plan never sends, else at the words
        // that cannot go together.
        const bool chanceOfNothing = plan.chance > 0 && plan.ending == ReplyPlan::Ending::reply;
        throw LineFault(error.what(), chanceOfNothing ? chanceWord
                                      : rest.empty()  ? trimmed(line.substr(key.size())).data()
                                                      : rest.data());
    }
    if (rest.empty()) {
        plan.reply = defaultReply(code);
        if (plan.templated) checkTemplate(code, label, "{}", plan.reply, templateWord);
    } else {
        const std::string_view after = trimmed(rest.substr(readJsonObject(rest, Comments::taken).next));
        if (!after.empty()) {
            throw LineFault("\"" + std::string(after.substr(0, 40)) +
                                "\" after the reply text, which ends the line (words go before it)",
                            after.data());
        }
        const std::string replyText(rest);
        plan.reply = Bean(code);
        std::string writable = replyText;
        plan.reply.setJson(writable.data());
        warnOfSkippedFields(replyText, plan.reply, where, label);
        if (plan.templated) {
            checkTemplate(code, label, rest, plan.reply, templateWord);
        } else if (const std::string placeholder = placeholderIn(plan.reply);
                   // A brace written as \u007b says that the text means it, as a recording writes it.
                   !placeholder.empty() && rest.find(placeholder) != std::string_view::npos) {
            warnings_.push_back(where + "the reply for " + label + " holds " + placeholder +
                                ", which goes out as written: the word template makes it the request's field");
        }
        // Sent whole as the line's reply, or by chance in place of its fault.
        const bool sentWhole = plan.ending == ReplyPlan::Ending::reply || plan.chance > 0;
        if (sentWhole && plan.reply.getJson().size() > record::kReplyCapacity) {
            throw LineFault("the reply text would exceed the " + std::to_string(record::kReplyCapacity) +
                                " bytes that the library reads (too-long sends such a reply on purpose)",
                            rest.data());
        }
    }
    // The library reads a reply up to its closing brace: a cut from there on would cut nothing.
    const std::size_t objectSize = plan.reply.getJson().size() - 1;
    // A template's reply is as long as its request makes it.
    if (plan.ending == ReplyPlan::Ending::cut && plan.cutAt >= objectSize && !plan.templated) {
        throw LineFault("cut=" + std::to_string(plan.cutAt) + " cuts nothing of the reply, whose text is " +
                            std::to_string(objectSize) + " bytes to its closing brace: cut it at " +
                            std::to_string(objectSize - 1) + " bytes at most",
                        cutWord);
    }
    draws_ = draws_ || plan.draws();
    labels_.note(code, label);
    // A move's state word, recorded before the line's own state was known.
    for (StateWord& word : stateWords_) {
        if (word.line == number && word.moves) word.from = plan.state;
    }
    replyLines_.emplace(number, "line " + std::to_string(number) + " " +
                                    (hasWhen ? label + " when" + when.describe().substr(label.size()) : label) +
                                    (plan.state.empty() ? "" : " state=" + plan.state));
    // Matched by value: {"msg1": "bob"} and {"msg1":"bob"} are one group, taking turns.
    const auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
        return g.code == code && g.hasWhen == hasWhen && (!hasWhen || g.when.sameAs(when)) && g.state == plan.state;
    });
    if (group != groups_.end()) {
        group->plans.push_back(std::move(plan));
    } else {
        std::string state = plan.state;
        groups_.push_back({code, hasWhen, std::move(when), std::move(state), {std::move(plan)}});
    }
}

void ReplyTable::warnOfSkippedFields(std::string_view replyText, const Bean& reply, const std::string& where,
                                     const std::string& label) {
    const JsonObject object = readJsonObject(replyText, Comments::taken);
    const std::size_t before = warnings_.size();
    for (const JsonMember& member : object.members) {
        const std::string problem = skippedBecause(member);
        if (problem.empty()) continue;
        const BeanField* field = fieldNamed(member.key);
        warnings_.push_back(
            where + "the reply for " + label + ": " + problem + "; the library skips it" +
            (field ? ", so the script sees " + std::string(field->name) + " " + field->show(reply) : ""));
    }
    if (warnings_.size() == before && fieldsSupplied(std::string(replyText)).empty()) {
        warnings_.push_back(where + "the reply for " + label +
                            " sets no field, so it holds a new record's values (flag "
                            "false, texts empty, integers -1)");
    }
}

ReplyTable ReplyTable::withOperationsOf(const ReplyTable& other) const {
    ReplyTable merged = other;
    merged.draws_ = other.draws_ || draws_;
    for (const Group& group : groups_) {
        const bool named = std::any_of(other.groups_.begin(), other.groups_.end(),
                                       [&group](const Group& g) { return g.code == group.code; });
        if (!named) merged.groups_.push_back(group);
    }
    return merged;
}

ReplyTable ReplyTable::fromFile(const std::string& path) {
    ReplyTable table = fromText(fileText(path));
    // Merged with a text's lines later, its lines keep the mark of where they were written.
    for (Group& group : table.groups_) {
        for (ReplyPlan& plan : group.plans) plan.ofFile = true;
    }
    return table;
}

std::size_t ReplyTable::groupFor(const Bean& request, std::string_view state) const {
    std::size_t chosen = kDefaults;
    int chosenRank = -1;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        if (group.code != request.type || (!group.state.empty() && group.state != state)) continue;
        if (group.hasWhen && !group.when.matches(request)) continue;
        // The state's lines before the others, then `when` before without; the first of a rank.
        const int rank = (group.state.empty() ? 0 : 2) + (group.hasWhen ? 1 : 0);
        if (rank > chosenRank) {
            chosen = g;
            chosenRank = rank;
        }
    }
    return chosen;
}

ReplyPlan ReplyTable::planOf(std::size_t group, std::size_t turn, std::int64_t code) const {
    if (group >= groups_.size()) {
        ReplyPlan plan;
        plan.reply = defaultReply(code);
        return plan;
    }
    const std::vector<ReplyPlan>& plans = groups_[group].plans;
    return plans[std::min(turn, plans.size() - 1)];
}

ReplyPlan ReplyTable::planFor(std::int64_t code, std::size_t index) const {
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        if (groups_[g].code == code && !groups_[g].hasWhen && groups_[g].state.empty()) return planOf(g, index, code);
    }
    return planOf(kDefaults, index, code);
}

}  // namespace rireruve::standin
