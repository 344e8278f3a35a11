/*
 * Turns the words of a replies line into a ReplyPlan and a plan back into words. applyPlanWord()
 * adds one word at a time to a plan that the caller keeps; checkPlan() belongs after the last
 * word, since a clash such as close with keep-open shows only in the finished plan. words()
 * rebuilds the text for error messages, and sendsBytes() tells which endings send anything.
 */
#include "standin/reply_plan.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "record/reply_reader.h"

namespace rireruve::standin {

namespace {

using Ending = ReplyPlan::Ending;

struct EndingWord {
    std::string_view word;
    Ending ending;
};

// Read in both directions: applyPlanWord() looks up the ending for a word, words() the word for an
// ending. Ending::reply has no row because it is what a plan has when no ending word was given.
constexpr EndingWord kEndingWords[] = {
    {"close", Ending::closeUnread},           {"no-reply", Ending::closeUnanswered},
    {"reset", Ending::resetUnread},           {"reset-after-read", Ending::resetAfterRead},
    {"garbage", Ending::garbage},             {"too-long", Ending::tooLong},
};

// A pause or a size in a word: a whole number up to a day's milliseconds, which no test needs
// to exceed and which keeps every later sum in range.
std::size_t wordNumber(std::string_view word, std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or blank for an unsigned value and reports overflow as an error. It
    // stops at the first other character, so 10x is caught by the comparison of end.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 86'400'000) {
        throw std::invalid_argument("\"" + std::string(word) + "\" needs whole numbers up to 86400000");
    }
    return value;
}

}  // namespace

// Descriptions only: applyPlanWord() parses by kEndingWords and its own branches, so a new word
// has to be added there too.
const PlanWord kPlanWords[9] = {
    {"close", "closes the connection without reading the request",
     "the default reply: false and \"\" (getBalance: false, \"\", \"\", \"\", true)"},
    {"no-reply", "reads the request, then closes without a reply", "the default reply"},
    {"reset", "resets the connection (RST) without reading the request", "the default reply"},
    {"reset-after-read", "reads the request, then resets the connection", "the default reply"},
    {"garbage", "reads the request, sends bytes that are no JSON, closes", "the default reply"},
    {"too-long", "sends the reply padded beyond the 4096 bytes the library reads",
     "the default reply: a reply cut at 4096 bytes is no reply"},
    {"delay=MS", "waits MS milliseconds, then does what the rest of the line says",
     "what the line gives, MS later (the library waits as long as it takes)"},
    {"pieces=N/MS", "sends its bytes N at a time, MS milliseconds apart", "what the line gives, whole"},
    {"keep-open", "keeps the connection open after sending, until the client closes it",
     "what the line gives (the library stops reading at the reply's end)"},
};

const std::string_view kGarbage = "\x01\xff not JSON \x7f";

bool ReplyPlan::sendsBytes() const {
    return ending == Ending::reply || ending == Ending::garbage || ending == Ending::tooLong;
}

std::string ReplyPlan::words() const {
    std::string text;
    const auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
    // The order is fixed, whatever order the line had, for example "delay=500 garbage
    // pieces=10/20". A delay of 0 leaves no word.
    if (delay.count() > 0) add("delay=" + std::to_string(delay.count()));
    for (const EndingWord& entry : kEndingWords) {
        if (entry.ending == ending) add(std::string(entry.word));
    }
    if (pieceSize > 0) add("pieces=" + std::to_string(pieceSize) + "/" + std::to_string(piecePause.count()));
    if (keepOpen) add("keep-open");
    return text;
}

std::string paddedBeyondCapacity(const Bean& reply) {
    const std::string text = reply.getJson();
    // substr(1) drops the reply's own opening brace, so the padding becomes the first member. Its
    // spaces alone fill the capacity, which puts the real fields beyond it.
    return "{\"padding\":\"" + std::string(record::kReplyCapacity, ' ') + "\"," + text.substr(1);
}

// Returns false for a word it does not know, leaving the caller to decide whether a reply text
// starts there; a known word with bad numbers throws instead.
bool applyPlanWord(std::string_view word, ReplyPlan& plan) {
    for (const EndingWord& entry : kEndingWords) {
        if (word != entry.word) continue;
        // Ending::reply also means that no ending was chosen yet, so a second ending word throws
        // even when it repeats the first.
        if (plan.ending != Ending::reply) {
            throw std::invalid_argument("one line takes one of close, no-reply, reset, reset-after-read, "
                                        "garbage and too-long");
        }
        plan.ending = entry.ending;
        return true;
    }
    if (word == "keep-open") {
        plan.keepOpen = true;
        return true;
    }
    // Without an equals sign the whole word is the name and the numbers are empty, so a bare delay
    // is refused by wordNumber().
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const std::string_view numbers =
        equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
    if (name == "delay") {
        plan.delay = std::chrono::milliseconds(wordNumber(word, numbers));
        return true;
    }
    if (name == "pieces") {
        const std::size_t slash = numbers.find('/');
        if (slash == std::string_view::npos) {
            throw std::invalid_argument("\"" + std::string(word) + "\" is pieces=N/MS");
        }
        plan.pieceSize = wordNumber(word, numbers.substr(0, slash));
        plan.piecePause = std::chrono::milliseconds(wordNumber(word, numbers.substr(slash + 1)));
        // Zero means "not in pieces" in a plan, and Connection::writeInPieces() would never
        // advance with it. A pause of 0 is allowed.
        if (plan.pieceSize == 0) {
            throw std::invalid_argument("\"" + std::string(word) + "\": pieces of 0 bytes");
        }
        return true;
    }
    return false;
}

void checkPlan(const ReplyPlan& plan, bool hasReplyText) {
    if (!plan.sendsBytes() && (plan.pieceSize > 0 || plan.keepOpen)) {
        throw std::invalid_argument("pieces and keep-open need bytes to send, and " + plan.words() +
                                    " sends none");
    }
    // too-long may carry a reply text because that text is what gets padded; garbage sends bytes,
    // but not the reply.
    if (hasReplyText && plan.ending != Ending::reply && plan.ending != Ending::tooLong) {
        throw std::invalid_argument("a reply text, but " + plan.words() + " sends no reply");
    }
}

}  // namespace rireruve::standin
