// What the stand-in does with one request: the reply, or a fault in its place, and how the bytes
// go out. A replies file line gives it as words after the operation, each word one choice.
#ifndef RIRERUVE_STANDIN_REPLIES_REPLY_PLAN_H
#define RIRERUVE_STANDIN_REPLIES_REPLY_PLAN_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rireruve/Bean.h"

namespace rireruve::standin {

struct ReplyPlan {
    enum class Ending {
        reply,            // the reply record's text
        closeUnread,      // close, the request left unread
        closeUnanswered,  // read the request, close without a reply
        resetUnread,      // reset, the request left unread
        resetAfterRead,   // read the request, then reset
        garbage,          // bytes that are no JSON, then close
        tooLong,          // the reply padded beyond what the library reads
        cut,              // the reply's first cutAt bytes, then close
    };

    Ending ending = Ending::reply;
    Bean reply{0};
    std::chrono::milliseconds delay{0};   // before the ending, whichever it is
    std::chrono::milliseconds jitter{0};  // the delay drawn from delay - jitter to delay + jitter
    // In millionths, the chance that the ending is the line's fault rather than its reply; 0: no
    // chance, the ending always.
    std::uint32_t chance = 0;
    std::string drawnFrom;      // for a plan drawn by chance: the words it was drawn from
    std::size_t cutAt = 0;      // for a cut reply
    std::size_t pieceSize = 0;  // 0: all bytes in one write
    std::chrono::milliseconds piecePause{0};
    bool keepOpen = false;   // after sending, wait for the client to close
    bool templated = false;  // the reply's placeholders filled from the request
    int line = 0;            // the replies line that gives it; 0: the tool's own default reply
    bool ofFile = false;     // the line is a file's (ReplyTable::fromFile), not a text's given later
    // The run's scenario: the state in which the line answers (empty: any), and the state it
    // moves the scenario to once chosen (empty: the scenario stays).
    std::string state;
    std::string then;

    bool readsRequest() const { return ending != Ending::closeUnread && ending != Ending::resetUnread; }
    bool sendsBytes() const;
    // Whether a request's plan is drawn from this one by chance: a chance or a jitter.
    bool draws() const { return chance > 0 || jitter.count() > 0; }
    // Whether `reply` (the line's reply record) is what goes out, whole or in part.
    bool sendsReply() const { return ending == Ending::reply || ending == Ending::tooLong || ending == Ending::cut; }
    // The words that say what is sent, "" for a plain reply: for the log and the journal.
    std::string words() const;
    // The scenario's move, "then=NAME", or "": for the log.
    std::string scenarioWords() const { return then.empty() ? "" : "then=" + then; }
};

// One word of a replies file line: what it sets in a plan, and what the library's caller then
// sees.
struct PlanWord {
    enum class Sets { delay, chance, ending, pieces, keepOpen, templated, state, then };

    const char* word;  // as written, with its numbers' places: "delay=MS"
    const char* does;  // what the stand-in does
    const char* scriptSees;
    Sets sets;
    ReplyPlan::Ending ending = ReplyPlan::Ending::reply;  // the ending an ending word chooses
};

// Every word, in the order a line gives them, the help lists them and the log shows them.
extern const PlanWord kPlanWords[14];

// The state in which every run's scenario starts.
inline constexpr std::string_view kStartState = "start";

// "close, no-reply, ... and too-long": every word that chooses a line's ending, found by what it
// sets, so that a message naming them holds wherever kPlanWords lists them.
std::string endingWords();

// The bytes a tooLong plan sends for `reply`: its text with a padding field in front, so that
// the library's read fills up before the reply ends.
std::string paddedBeyondCapacity(const Bean& reply);

// The bytes a cut plan sends for `reply`: its text's first `cutAt` bytes.
std::string cutShort(const Bean& reply, std::size_t cutAt);

// The bytes a garbage plan sends.
extern const std::string_view kGarbage;

// Applies `word` to `plan`. False when `word` is none of kPlanWords' words; throws
// std::invalid_argument when it is one but its numbers are bad or it contradicts the plan.
bool applyPlanWord(std::string_view word, ReplyPlan& plan);

// Throws std::invalid_argument when the plan's words cannot go together, or with a reply text
// (`hasReplyText`) that the plan never sends.
void checkPlan(const ReplyPlan& plan, bool hasReplyText);

}  // namespace rireruve::standin

#endif
