#include "standin/checks/expectations.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>

#include "standin/checks/group_sharing.h"
#include "standin/checks/request_log.h"
#include "standin/checks/sequence_alignment.h"
#include "standin/notation/line_file.h"
#include "standin/notation/near_name.h"
#include "standin/notation/operation_names.h"

namespace rireruve::standin {

namespace {

// Pair worths: a request of the expected operation is worth pairing with a line even when fields
// differ, so that it shows as one request with those fields, not as one missing and one
// unexpected; a full match is worth more, so that the one missing request of a run of one
// operation is the one whose fields no request carries. A counted line pairs only with requests
// it matches, and a line of one request takes a request before it, as a counted line counts what
// the others leave.
constexpr unsigned kSameOperation = 2;
constexpr unsigned kCountedMatch = 3;
constexpr unsigned kFullMatch = 4;

constexpr std::string_view kGroupStart = "any-order";
const std::vector<std::string_view> kCountWords = {"times", "at-least", "at-most", "never"};

// The requests a count message names at most; the rest are counted.
constexpr std::size_t kSeenShownAtMost = 10;

std::size_t countOf(std::string_view word, std::string_view name) {
    const std::string_view digits = word.substr(name.size() + 1);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw LineFault(std::string(name) + " takes a whole number, as in " + std::string(name) + "=2", word.data());
    }
    return value;
}

}  // namespace

Expectations Expectations::fromText(std::string_view text) {
    Expectations expectations;
    int openGroup = kNoGroup, groups = 0, openedAt = 0;
    forEachLine(text, [&](std::string_view line, int number) {
        if (openGroup == kNoGroup && line.substr(0, kGroupStart.size()) == kGroupStart) openedAt = number;
        expectations.addLine(line, number, openGroup, groups);
    });
    if (openGroup != kNoGroup) {
        // Read again to the line that opened it, so that the fault is placed as any other.
        forEachLine(text, [&](std::string_view line, int number) {
            if (number == openedAt) {
                throw LineFault("this any-order group is never closed: a line } ends it", line.data());
            }
        });
    }
    return expectations;
}

void Expectations::addLine(std::string_view line, int number, int& openGroup, int& groups) {
    const std::string_view key = line.substr(0, line.find_first_of(kBlanks));
    std::string_view rest = trimmed(line.substr(key.size()));
    if (key == "}") {
        if (openGroup == kNoGroup) throw LineFault("} closes no any-order group", line.data());
        if (!rest.empty()) throw LineFault("a } line holds nothing else", rest.data());
        if (expected_.empty() || expected_.back().group != openGroup) {
            throw LineFault("an any-order group of no line: put the lines it orders freely between { and }",
                            line.data());
        }
        openGroup = kNoGroup;
        return;
    }
    if (key == kGroupStart) {
        if (rest != "{") {
            throw LineFault("any-order takes { at the end of its line; its lines follow, up to a line }",
                            rest.empty() ? key.data() : rest.data());
        }
        if (openGroup != kNoGroup) {
            throw LineFault("any-order groups do not nest: a line } closes the one open first", key.data());
        }
        openGroup = groups++;
        return;
    }
    Expected expected;
    expected.line = number;
    expected.group = openGroup;
    std::vector<std::string_view> seen;
    std::optional<std::size_t> times, least, most;
    bool never = false;
    while (!rest.empty() && rest.front() != '{') {
        const std::string_view word = rest.substr(0, rest.find_first_of(kBlanks));
        const std::string_view name = word.substr(0, word.find('='));
        const bool known = std::find(kCountWords.begin(), kCountWords.end(), name) != kCountWords.end();
        if (!known) {
            // A near name is a count word misspelt; anything else, a fields' object mistyped.
            if (nearestName(name, kCountWords).empty()) break;
            throw LineFault("\"" + std::string(word) + "\" is no count word" + didYouMean(name, kCountWords) +
                                "; they are times=N, at-least=N, at-most=N and never",
                            word.data());
        }
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            throw LineFault("\"" + std::string(name) + "\" twice on one line", word.data());
        }
        const auto together = [&](std::string_view other) {
            if (std::find(seen.begin(), seen.end(), other) == seen.end()) return;
            throw LineFault(
                std::string(name) + " and " + std::string(other) + " cannot go together: " +
                    (name == "never" || other == "never" ? "never counts no request" : "times gives the count alone"),
                word.data());
        };
        if (name == "never") {
            if (word != name) throw LineFault("never takes no number", word.data());
            for (const char* other : {"times", "at-least", "at-most"}) together(other);
            never = true;
        } else {
            together("never");
            if (word.size() == name.size() || word[name.size()] != '=') {
                throw LineFault(std::string(name) + " takes a whole number, as in " + std::string(name) + "=2",
                                word.data());
            }
            const std::size_t count = countOf(word, name);
            if (name == "times") {
                together("at-least");
                together("at-most");
                times = count;
            } else {
                together("times");
                (name == "at-least" ? least : most) = count;
            }
            if (count == 0 && name != "at-least") {
                throw LineFault(std::string(word) + " lets no request come: write never", word.data());
            }
        }
        seen.push_back(name);
        expected.countWords += (expected.countWords.empty() ? "" : " ") + std::string(word);
        rest = trimmed(rest.substr(word.size()));
    }
    if (least && most && *least > *most) {
        throw LineFault(
            "at-least=" + std::to_string(*least) + " and at-most=" + std::to_string(*most) + " leave no count",
            trimmed(line.substr(key.size())).data());
    }
    if (never) {
        expected.least = expected.most = 0;
    } else if (times) {
        expected.least = expected.most = *times;
    } else if (least || most) {
        expected.least = least.value_or(0);
        expected.most = most.value_or(kUnbounded);
    }
    expected.pattern = RequestPattern(key, rest);
    labels_.note(expected.pattern.code(), expected.pattern.label());
    expected_.push_back(std::move(expected));
}

Expectations Expectations::fromFile(const std::string& path) { return fromText(fileText(path)); }

std::string Expectations::describe(const Expected& expected) const {
    return "line " + std::to_string(expected.line) + " " + expected.pattern.describe();
}

std::string Expectations::requestName(const ReceivedRequest& received) const {
    return "request #" + std::to_string(received.number) + " " +
           (received.request ? labelOf(received.request->type) : "(bad: " + received.problem + ")");
}

std::vector<Expectations::Slot> Expectations::slotsFor(const std::vector<const ReceivedRequest*>& requests,
                                                       std::vector<std::size_t>& expectedAt) const {
    // Where each line most likely stands among the requests, found by a walk that takes, for each
    // line in turn, the request it matches where the walk stands, and for a counted line or a
    // group the matching requests in a row from the first one it matches; a counted line takes all
    // it can, up to its most. A line or group that may take none begins where the walk stands or
    // takes none: a request it matches further on may be a later line's. The alignment then
    // judges: the walk only says how many requests each counted line stands for and in which
    // order a group's lines come.
    const std::size_t n = requests.size();
    const auto matches = [&](std::size_t e, std::size_t p) {
        return expected_[e].most > 0 && requests[p]->request && expected_[e].pattern.matches(*requests[p]->request);
    };
    const auto firstFrom = [&](std::size_t from, bool mayTakeNone, const auto& fits) {
        if (mayTakeNone) return from < n && fits(from) ? from : n;
        while (from < n && !fits(from)) ++from;
        return from;
    };
    std::vector<Slot> slots;
    std::size_t cursor = 0;
    for (std::size_t e = 0; e < expected_.size();) {
        const Expected& line = expected_[e];
        if (line.group != kNoGroup) {
            std::size_t end = e;
            while (end < expected_.size() && expected_[end].group == line.group) expectedAt[end++] = cursor;
            std::vector<std::size_t> taken(end - e, 0);
            const bool mayTakeNone = std::all_of(expected_.begin() + static_cast<std::ptrdiff_t>(e),
                                                 expected_.begin() + static_cast<std::ptrdiff_t>(end),
                                                 [](const Expected& k) { return k.least == 0; });
            std::size_t p = firstFrom(cursor, mayTakeNone, [&](std::size_t q) {
                for (std::size_t k = e; k < end; ++k) {
                    if (matches(k, q)) return true;
                }
                return false;
            });
            // The stretch goes on while its requests can be shared among the lines, each within
            // its most; the lines then take them so that each has its least where it can.
            std::vector<std::size_t> least, most;
            for (std::size_t k = e; k < end; ++k) {
                least.push_back(expected_[k].least);
                most.push_back(expected_[k].most);
            }
            GroupSharing sharing(std::move(least), std::move(most));
            const std::size_t first = p;
            for (; p < n; ++p) {
                std::vector<bool> fits;
                for (std::size_t k = e; k < end; ++k) fits.push_back(matches(k, p));
                if (!sharing.add(std::move(fits))) break;
            }
            for (const std::size_t k : sharing.lines()) {
                ++taken[k];
                slots.push_back({e + k});
            }
            if (p > first) cursor = p;
            // A line of one request that the stretch lacks is paired where the alignment can.
            for (std::size_t k = e; k < end; ++k) {
                if (!expected_[k].counted() && taken[k - e] == 0) slots.push_back({k});
            }
            e = end;
            continue;
        }
        expectedAt[e] = cursor;
        if (!line.counted()) {
            // Past its request only where it stands: a line that came elsewhere (moved) leaves the
            // walk where it was, for the lines after it.
            slots.push_back({e});
            if (cursor < n && matches(e, cursor)) ++cursor;
        } else {
            const std::size_t p = firstFrom(cursor, line.least == 0, [&](std::size_t q) { return matches(e, q); });
            std::size_t run = 0;
            while (p + run < n && run < line.most && matches(e, p + run)) {
                slots.push_back({e});
                ++run;
            }
            if (run > 0) cursor = p + run;
        }
        ++e;
    }
    return slots;
}

std::vector<std::string> Expectations::differences(const std::vector<ReceivedRequest>& received) const {
    // The requests each counted line saw, by their index in `received`.
    std::vector<std::vector<std::size_t>> seen(expected_.size());
    // A request that a never line matches is that line's fault alone; the rest are aligned.
    std::vector<std::size_t> restIndex;
    std::vector<const ReceivedRequest*> rest;
    for (std::size_t j = 0; j < received.size(); ++j) {
        const auto never = std::find_if(expected_.begin(), expected_.end(), [&](const Expected& e) {
            return e.most == 0 && received[j].request && e.pattern.matches(*received[j].request);
        });
        if (never != expected_.end()) {
            seen[static_cast<std::size_t>(never - expected_.begin())].push_back(j);
        } else {
            restIndex.push_back(j);
            rest.push_back(&received[j]);
        }
    }
    std::vector<std::size_t> expectedAt(expected_.size(), 0);
    const std::vector<Slot> slots = slotsFor(rest, expectedAt);
    const auto slotLine = [&](std::size_t i) -> const Expected& { return expected_[slots[i].expected]; };
    const auto worth = [&](std::size_t i, std::size_t j) -> unsigned {
        const Expected& line = slotLine(i);
        if (!rest[j]->request || !line.pattern.sameOperation(*rest[j]->request)) return 0;
        if (line.pattern.matches(*rest[j]->request)) return line.counted() ? kCountedMatch : kFullMatch;
        return line.counted() ? 0 : kSameOperation;
    };
    const auto pairs = alignSequences(slots.size(), rest.size(), kFullMatch, worth);

    // The events in the order of the requests; a missing one where it was expected.
    struct Event {
        enum Kind { paired, missing, unexpected } kind;
        std::size_t slot, request;  // request: the one after a missing event, or rest.size()
    };
    std::vector<Event> events;
    std::size_t i = 0, j = 0;
    const auto upTo = [&](std::size_t pi, std::size_t pj) {
        for (; i < pi; ++i) {
            // A counted line's request that the alignment left is one it did not see.
            if (!slotLine(i).counted()) events.push_back({Event::missing, i, j});
        }
        for (; j < pj; ++j) events.push_back({Event::unexpected, 0, j});
    };
    for (const auto& [pi, pj] : pairs) {
        upTo(pi, pj);
        if (slotLine(pi).counted()) {
            seen[slots[pi].expected].push_back(restIndex[pj]);
        } else if (worth(pi, pj) != kFullMatch) {
            events.push_back({Event::paired, pi, pj});
        }
        i = pi + 1;
        j = pj + 1;
    }
    upTo(slots.size(), rest.size());

    // A missing request that came unpaired elsewhere was moved: one line, where it was expected.
    std::map<std::int64_t, std::vector<std::size_t>> unexpectedByOperation;  // event indexes
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (events[k].kind != Event::unexpected) continue;  // a missing event's request may be past the end
        const ReceivedRequest& r = *rest[events[k].request];
        if (r.request) unexpectedByOperation[r.request->type].push_back(k);
    }
    std::vector<std::size_t> movedFrom(events.size(), events.size());  // missing event -> unexpected event
    std::vector<bool> taken(events.size(), false);
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (events[k].kind != Event::missing) continue;
        const auto bucket = unexpectedByOperation.find(slotLine(events[k].slot).pattern.code());
        if (bucket == unexpectedByOperation.end()) continue;
        for (const std::size_t u : bucket->second) {
            if (!taken[u] && worth(events[k].slot, events[u].request) == kFullMatch) {
                taken[u] = true;
                movedFrom[k] = u;
                break;
            }
        }
    }
    // A request beyond a counted line's most counts among what that line saw: the nearest such
    // line before it, else the first.
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (events[k].kind != Event::unexpected || taken[k] || !rest[events[k].request]->request) continue;
        const Bean& request = *rest[events[k].request]->request;
        std::size_t chosen = expected_.size();
        for (std::size_t e = 0; e < expected_.size(); ++e) {
            const Expected& line = expected_[e];
            if (line.most == 0 || line.most == kUnbounded || seen[e].size() < line.most ||
                !line.pattern.matches(request)) {
                continue;
            }
            if (chosen == expected_.size() || expectedAt[e] <= events[k].request) chosen = e;
        }
        if (chosen == expected_.size()) continue;
        seen[chosen].push_back(restIndex[events[k].request]);
        taken[k] = true;
    }

    // Each line with the index in `received` of the request it stands at, for the order.
    std::vector<std::pair<std::size_t, std::string>> lines;
    const auto at = [&](std::size_t p) { return p < rest.size() ? restIndex[p] : received.size(); };
    for (std::size_t k = 0; k < events.size(); ++k) {
        const Event& event = events[k];
        if (event.kind == Event::paired) {
            lines.emplace_back(at(event.request),
                               requestName(*rest[event.request]) + ", line " +
                                   std::to_string(slotLine(event.slot).line) + ": " +
                                   slotLine(event.slot).pattern.fieldDifferences(*rest[event.request]->request));
        } else if (event.kind == Event::unexpected) {
            if (taken[k]) continue;
            const ReceivedRequest& r = *rest[event.request];
            lines.emplace_back(at(event.request),
                               requestName(r) + (r.request ? requestFields(*r.request) : "") + ": unexpected");
        } else if (movedFrom[k] != events.size()) {
            const std::string where = event.request < rest.size()
                                          ? ", expected before " + requestName(*rest[event.request])
                                          : ", expected after the last request";
            lines.emplace_back(at(event.request), "moved: " + describe(slotLine(event.slot)) + " came as request #" +
                                                      std::to_string(rest[events[movedFrom[k]].request]->number) +
                                                      where);
        } else {
            lines.emplace_back(at(event.request),
                               "missing: " + describe(slotLine(event.slot)) +
                                   (event.request < rest.size() ? ", before " + requestName(*rest[event.request])
                                                                : ", after the last request"));
        }
    }
    for (std::size_t e = 0; e < expected_.size(); ++e) {
        const Expected& line = expected_[e];
        std::vector<std::size_t>& saw = seen[e];
        if (!line.counted() || (saw.size() >= line.least && saw.size() <= line.most)) continue;
        std::sort(saw.begin(), saw.end());
        std::string list;
        for (std::size_t s = 0; s < saw.size() && s < kSeenShownAtMost; ++s) {
            list += (s == 0 ? "#" : ", #") + std::to_string(received[saw[s]].number);
        }
        if (saw.size() > kSeenShownAtMost) list += ", and " + std::to_string(saw.size() - kSeenShownAtMost) + " more";
        lines.emplace_back(saw.empty() ? at(expectedAt[e]) : saw.front(),
                           describe(line) + " " + line.countWords + ": saw " +
                               (saw.empty() ? "none"
                                            : std::to_string(saw.size()) +
                                                  (saw.size() == 1 ? " (request " : " (requests ") + list + ")"));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (auto& line : lines) out.push_back(std::move(line.second));
    return out;
}

}  // namespace rireruve::standin
