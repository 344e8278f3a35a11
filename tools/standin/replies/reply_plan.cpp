#include "standin/replies/reply_plan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

#include "record/reply_reader.h"

namespace rireruve::standin {

namespace {

using Ending = ReplyPlan::Ending;
using Sets = PlanWord::Sets;

// A pause or a size in a word: a whole number up to a day's milliseconds, which no test needs
// to exceed and which keeps every later sum in range.
std::size_t wordNumber(std::string_view word, std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 86'400'000) {
        throw std::invalid_argument("\"" + std::string(word) + "\" needs whole numbers up to 86400000");
    }
    return value;
}

// "30%", "0.5%": a chance in millionths, more than none and less than certain.
std::uint32_t chanceOf(std::string_view word, std::string_view text) {
    const auto refused = [&word] {
        return std::invalid_argument("\"" + std::string(word) +
                                     "\" needs a chance above 0% and below 100%, with at most four decimals");
    };
    if (text.size() < 2 || text.back() != '%') throw refused();
    text.remove_suffix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > 3 || !digits(whole) || !digits(decimals) || decimals.size() > 4 ||
        (point != std::string_view::npos && decimals.empty())) {
        throw refused();
    }
    std::uint32_t millionths = 0;
    for (const char c : whole) millionths = millionths * 10 + static_cast<std::uint32_t>(c - '0');
    millionths *= 10'000;
    std::uint32_t place = 1'000;
    for (const char c : decimals) {
        millionths += static_cast<std::uint32_t>(c - '0') * place;
        place /= 10;
    }
    if (millionths == 0 || millionths >= 1'000'000) throw refused();
    return millionths;
}

// A chance in millionths as written: 300000 as "30%", 5000 as "0.5%".
std::string percent(std::uint32_t millionths) {
    std::string text = std::to_string(millionths / 10'000);
    if (const std::uint32_t rest = millionths % 10'000; rest != 0) {
        std::string decimals = std::to_string(10'000 + rest).substr(1);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text + "%";
}

// A scenario's state: a name as a script writer would type it, so that a stray character is not
// taken for part of one.
std::string stateName(std::string_view word, std::string_view text) {
    const bool named = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
    if (!named) {
        throw std::invalid_argument("\"" + std::string(word) + "\" needs a state's name: letters, digits, - and _");
    }
    return std::string(text);
}

}  // namespace

const PlanWord kPlanWords[14] = {
    {"delay=MS[~J]", "waits MS ms, give or take J drawn from the seed, then does what the rest of the line says",
     "what the line gives, MS later (the library waits as long as it takes)", Sets::delay},
    {"chance=P%", "makes the line's fault happen to P% of its requests, by the seed; the rest get its reply",
     "the fault's default reply, or the line's reply", Sets::chance},
    {"close", "closes the connection without reading the request",
     "the default reply: false and \"\" (getBalance: false, \"\", \"\", \"\", true)", Sets::ending,
     Ending::closeUnread},
    {"no-reply", "reads the request, then closes without a reply", "the default reply", Sets::ending,
     Ending::closeUnanswered},
    {"reset", "resets the connection (RST) without reading the request", "the default reply", Sets::ending,
     Ending::resetUnread},
    {"reset-after-read", "reads the request, then resets the connection", "the default reply", Sets::ending,
     Ending::resetAfterRead},
    {"garbage", "reads the request, sends bytes that are no JSON, closes", "the default reply", Sets::ending,
     Ending::garbage},
    {"too-long", "sends the reply padded beyond the 4096 bytes the library reads",
     "the default reply: a reply cut at 4096 bytes is no reply", Sets::ending, Ending::tooLong},
    {"cut=N", "sends the reply's first N bytes, then closes",
     "the default reply: a reply cut short is no reply (\"unusable reply\")", Sets::ending, Ending::cut},
    {"pieces=N/MS", "sends its bytes N at a time, MS milliseconds apart", "what the line gives, whole", Sets::pieces},
    {"keep-open", "keeps the connection open after sending, until the client closes it",
     "what the line gives (the library stops reading at the reply's end)", Sets::keepOpen},
    {"template", "fills each {{FIELD}} in the reply's texts with the request's FIELD",
     "the reply, with the request's values in its texts", Sets::templated},
    {"state=NAME", "answers only while the run's scenario is in state NAME (it starts in start)",
     "what the line gives, in state NAME; in another, what the other lines give", Sets::state},
    {"then=NAME", "moves the run's scenario to state NAME once it has chosen this line",
     "what the line gives; later requests what the lines of state NAME give", Sets::then},
};

namespace {

// A word's name: what comes before its numbers.
std::string_view nameOf(std::string_view word) { return word.substr(0, word.find('=')); }

}  // namespace

std::string endingWords() {
    std::string list;
    std::string_view last;
    for (const PlanWord& entry : kPlanWords) {
        if (entry.sets != Sets::ending) continue;
        if (!last.empty()) list += (list.empty() ? "" : ", ") + std::string(last);
        last = entry.word;
    }
    return list + " and " + std::string(last);
}

const std::string_view kGarbage = "\x01\xff not JSON \x7f";

bool ReplyPlan::sendsBytes() const { return sendsReply() || ending == Ending::garbage; }

std::string ReplyPlan::words() const {
    std::string text;
    const auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
    for (const PlanWord& entry : kPlanWords) {
        switch (entry.sets) {
            case Sets::delay:
                if (delay.count() > 0 || jitter.count() > 0) {
                    add("delay=" + std::to_string(delay.count()) +
                        (jitter.count() > 0 ? "~" + std::to_string(jitter.count()) : ""));
                }
                break;
            case Sets::chance:
                if (chance > 0) add("chance=" + percent(chance));
                break;
            case Sets::ending:
                if (entry.ending == ending) add(ending == Ending::cut ? "cut=" + std::to_string(cutAt) : entry.word);
                break;
            case Sets::pieces:
                if (pieceSize > 0)
                    add("pieces=" + std::to_string(pieceSize) + "/" + std::to_string(piecePause.count()));
                break;
            case Sets::keepOpen:
                if (keepOpen) add(entry.word);
                break;
            case Sets::templated:  // how the reply is made, which the reply shows
            case Sets::state:
            case Sets::then:  // what the scenario does, which scenarioWords() tells
                break;
        }
    }
    return text;
}

std::string cutShort(const Bean& reply, std::size_t cutAt) { return reply.getJson().substr(0, cutAt); }

std::string paddedBeyondCapacity(const Bean& reply) {
    const std::string text = reply.getJson();
    return "{\"padding\":\"" + std::string(record::kReplyCapacity, ' ') + "\"," + text.substr(1);
}

bool applyPlanWord(std::string_view word, ReplyPlan& plan) {
    const std::string_view name = nameOf(word);
    for (const PlanWord& entry : kPlanWords) {
        const std::string_view written = entry.word;
        if (nameOf(written) != name) continue;
        const bool takesNumbers = name.size() != written.size();
        // A word without numbers is the whole word; one with them is checked below.
        if (!takesNumbers && name.size() != word.size()) return false;
        const std::string_view numbers = name.size() < word.size() ? word.substr(name.size() + 1) : std::string_view();
        switch (entry.sets) {
            case Sets::delay: {
                const std::size_t tilde = numbers.find('~');
                plan.delay = std::chrono::milliseconds(wordNumber(word, numbers.substr(0, tilde)));
                if (tilde != std::string_view::npos) {
                    plan.jitter = std::chrono::milliseconds(wordNumber(word, numbers.substr(tilde + 1)));
                    if (plan.jitter.count() == 0) {
                        throw std::invalid_argument("\"" + std::string(word) + "\": ~0 draws nothing, leave it out");
                    }
                    if (plan.jitter > plan.delay) {
                        throw std::invalid_argument("\"" + std::string(word) +
                                                    "\": a delay less its jitter would be below 0");
                    }
                }
                break;
            }
            case Sets::chance:
                plan.chance = chanceOf(word, numbers);
                break;
            case Sets::ending:
                if (plan.ending != Ending::reply) {
                    throw std::invalid_argument("one line takes one of " + endingWords());
                }
                plan.ending = entry.ending;
                if (takesNumbers) {
                    plan.cutAt = wordNumber(word, numbers);
                    if (plan.cutAt == 0) {
                        throw std::invalid_argument("\"" + std::string(word) + "\" sends nothing: that is no-reply");
                    }
                }
                break;
            case Sets::pieces: {
                const std::size_t slash = numbers.find('/');
                if (slash == std::string_view::npos) {
                    throw std::invalid_argument("\"" + std::string(word) + "\" is pieces=N/MS");
                }
                plan.pieceSize = wordNumber(word, numbers.substr(0, slash));
                plan.piecePause = std::chrono::milliseconds(wordNumber(word, numbers.substr(slash + 1)));
                if (plan.pieceSize == 0) {
                    throw std::invalid_argument("\"" + std::string(word) + "\": pieces of 0 bytes");
                }
                break;
            }
            case Sets::keepOpen:
                plan.keepOpen = true;
                break;
            case Sets::templated:
                plan.templated = true;
                break;
            case Sets::state:
                plan.state = stateName(word, numbers);
                break;
            case Sets::then:
                plan.then = stateName(word, numbers);
                break;
        }
        return true;
    }
    return false;
}

void checkPlan(const ReplyPlan& plan, bool hasReplyText) {
    if (plan.chance > 0 && plan.ending == Ending::reply) {
        throw std::invalid_argument("chance=" + percent(plan.chance) +
                                    " needs a fault word whose chance it gives: " + "one of " + endingWords());
    }
    // By chance the line sends its reply instead of its fault, and each word must go with that.
    if (plan.chance > 0) return;
    if (!plan.sendsBytes() && (plan.pieceSize > 0 || plan.keepOpen)) {
        throw std::invalid_argument("pieces and keep-open need bytes to send, and " + plan.words() + " sends none");
    }
    if (plan.templated && !plan.sendsReply()) {
        throw std::invalid_argument("template fills a reply, and " + plan.words() + " sends none");
    }
    if (hasReplyText && !plan.sendsReply()) {
        throw std::invalid_argument("a reply text, but " + plan.words() + " sends no reply");
    }
}

}  // namespace rireruve::standin
