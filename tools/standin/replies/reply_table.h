// What the stand-in answers to each operation: a default reply per type code, or the replies and
// faults that a replies file gives for it, in turn.
#ifndef RIRERUVE_STANDIN_REPLIES_REPLY_TABLE_H
#define RIRERUVE_STANDIN_REPLIES_REPLY_TABLE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rireruve/Bean.h"
#include "standin/notation/operation_labels.h"
#include "standin/replies/reply_plan.h"
#include "standin/replies/request_pattern.h"

namespace rireruve::standin {

// The reply when no file says otherwise: `flag` true and msg1 "<operation> ok"; the balance also
// fills msg2, msg3 and x. A type code that no operation uses gets `flag` false and msg1 naming it.
Bean defaultReply(std::int64_t code);

class ReplyTable {
public:
    ReplyTable() = default;

    // The replies a file's text gives: one line per reply, its operation's name or type code,
    // blanks, then words of kPlanWords, optionally `when` and a JSON object of request fields,
    // and last the reply text, one JSON object. Several lines for one operation (and one `when`,
    // the same fields at the same values however written) answer its requests in turn, the last
    // one all that follow; a line with `when` answers only the requests whose fields match, before
    // the lines without. Blank lines and lines that start with # are skipped. Throws FileFault
    // naming the line and column at fault: an operation or type code that none uses, an unknown
    // word, a word or key twice, words that cannot go together, a `when` that never matches, a
    // reply text that is no JSON or has anything after it, or a reply too long for the
    // library's one read.
    static ReplyTable fromText(std::string_view text);
    static ReplyTable fromFile(const std::string& path);

    // "line L: ..." for each reply field that the library would skip, saying what the script
    // sees instead, and for each reply text that sets no field, so that a misspelt reply is not
    // taken silently for a new record's values.
    const std::vector<std::string>& warnings() const noexcept { return warnings_; }

    // The group of lines that answers `request` while the run's scenario is in `state`: of its
    // operation's lines in force (those of `state` and those that name no state), the lines of
    // `state` first, and of each, a `when` group whose fields it matches before the lines without
    // `when`; kDefaults where the file gives none.
    static constexpr std::size_t kDefaults = static_cast<std::size_t>(-1);
    std::size_t groupFor(const Bean& request, std::string_view state = kStartState) const;

    // What to do with the `turn`-th request (from 0) that `group` answers, for type code `code`.
    // Fields that a file's reply leaves out hold a new record's values, exactly as the library
    // would read that reply.
    ReplyPlan planOf(std::size_t group, std::size_t turn, std::int64_t code) const;

    // The same for the `index`-th request of `code` that no `when` or `state` line answers.
    ReplyPlan planFor(std::int64_t code, std::size_t index = 0) const;

    // The reply of the first plan for `code`.
    Bean replyTo(std::int64_t code) const { return planFor(code).reply; }

    // The operation as the file first named it, with its wire name: for messages and logs.
    std::string labelOf(std::int64_t code) const { return labels_.of(code); }

    // Every line that gives a reply, by number, with its operation and `when`: "line 3 openVPN
    // (getQKOpenVPN) when msg1=\"bob\"", so that a line which never answered can be named.
    const std::map<int, std::string>& replyLines() const noexcept { return replyLines_; }

    // This table with `other`'s lines in place of its own for each operation that `other` names;
    // the other operations keep theirs.
    ReplyTable withOperationsOf(const ReplyTable& other) const;

    // Whether a line draws by chance (a chance or a jitter), for which a run's seed counts.
    bool draws() const noexcept { return draws_; }

    // True when no line gives a reply: every request gets the tool's own default.
    bool empty() const noexcept { return groups_.empty(); }

private:
    struct Group {
        std::int64_t code;
        bool hasWhen;  // false: answers every request of `code` that no `when` group takes
        RequestPattern when;
        std::string state;  // empty: answers in every state
        std::vector<ReplyPlan> plans;
    };

    // Where a line names a scenario's state, for a fault found once every line is read.
    struct StateWord {
        int line;
        std::size_t offset;  // of the word in its trimmed line
        bool moves;          // then=, else state=
        std::string name;
        std::string from;  // for then=: the state its line answers in, empty for any
    };

    void addLine(std::string_view line, int number);
    // The first state word that can never take effect, and why; none when every state the lines
    // answer in is reached from start and every move goes to a state some line answers in.
    std::optional<std::pair<StateWord, std::string>> scenarioFault() const;
    void warnOfSkippedFields(std::string_view replyText, const Bean& reply, const std::string& where,
                             const std::string& label);

    std::vector<Group> groups_;
    OperationLabels labels_;
    std::map<int, std::string> replyLines_;
    std::vector<std::string> warnings_;
    std::vector<StateWord> stateWords_;
    bool draws_ = false;
};

}  // namespace rireruve::standin

#endif
