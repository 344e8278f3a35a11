#include "standin/checks/expectations.h"

#include <map>
#include <stdexcept>

#include "standin/checks/request_log.h"
#include "standin/checks/sequence_alignment.h"
#include "standin/notation/line_file.h"
#include "standin/notation/operation_names.h"

namespace rireruve::standin {

namespace {

// Pair worths: a request of the expected operation is worth pairing even when fields differ, so
// that it shows as one request with those fields, not as one missing and one unexpected; a full
// match is worth more, so that the one missing request of a run of one operation is the one
// whose fields no request carries.
constexpr unsigned kSameOperation = 1;
constexpr unsigned kFullMatch = 2;

}  // namespace

Expectations Expectations::fromText(std::string_view text) {
    Expectations expectations;
    forEachLine(text, [&expectations](std::string_view line, int number) {
        const std::string_view key = line.substr(0, line.find_first_of(kBlanks));
        RequestPattern pattern(key, trimmed(line.substr(key.size())));
        expectations.labels_.note(pattern.code(), pattern.label());
        expectations.expected_.push_back({number, std::move(pattern)});
    });
    return expectations;
}

Expectations Expectations::fromFile(const std::string& path) { return fromText(fileText(path)); }

std::string Expectations::describe(const Expected& expected) const {
    return "line " + std::to_string(expected.line) + " " + expected.pattern.describe();
}

std::string Expectations::requestName(const ReceivedRequest& received) const {
    return "request #" + std::to_string(received.number) + " " +
           (received.request ? labelOf(received.request->type) : "(bad: " + received.problem + ")");
}

std::vector<std::string> Expectations::differences(const std::vector<ReceivedRequest>& received) const {
    const auto worth = [&](std::size_t i, std::size_t j) -> unsigned {
        const RequestPattern& pattern = expected_[i].pattern;
        if (!received[j].request || !pattern.sameOperation(*received[j].request)) return 0;
        return pattern.matches(*received[j].request) ? kFullMatch : kSameOperation;
    };
    const auto pairs = alignSequences(expected_.size(), received.size(), kFullMatch, worth);

    // The events in the order of the requests; a missing one where it was expected.
    struct Event {
        enum Kind { paired, missing, unexpected } kind;
        std::size_t expected, request;  // request: the one after a missing event, or size()
    };
    std::vector<Event> events;
    std::size_t i = 0, j = 0;
    const auto upTo = [&](std::size_t pi, std::size_t pj) {
        for (; i < pi; ++i) events.push_back({Event::missing, i, j});
        for (; j < pj; ++j) events.push_back({Event::unexpected, 0, j});
    };
    for (const auto& [pi, pj] : pairs) {
        upTo(pi, pj);
        if (worth(pi, pj) != kFullMatch) events.push_back({Event::paired, pi, pj});
        i = pi + 1;
        j = pj + 1;
    }
    upTo(expected_.size(), received.size());

    // A missing request that came unpaired elsewhere was moved: one line, where it was expected.
    std::map<std::int64_t, std::vector<std::size_t>> unexpectedByOperation;  // event indexes
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (events[k].kind != Event::unexpected) continue;  // a missing event's request may be past the end
        const ReceivedRequest& r = received[events[k].request];
        if (r.request) unexpectedByOperation[r.request->type].push_back(k);
    }
    std::vector<std::size_t> movedFrom(events.size(), events.size());  // missing event -> unexpected event
    std::vector<bool> taken(events.size(), false);
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (events[k].kind != Event::missing) continue;
        const auto bucket = unexpectedByOperation.find(expected_[events[k].expected].pattern.code());
        if (bucket == unexpectedByOperation.end()) continue;
        for (const std::size_t u : bucket->second) {
            if (!taken[u] && worth(events[k].expected, events[u].request) == kFullMatch) {
                taken[u] = true;
                movedFrom[k] = u;
                break;
            }
        }
    }

    std::vector<std::string> lines;
    for (std::size_t k = 0; k < events.size(); ++k) {
        const Event& event = events[k];
        if (event.kind == Event::paired) {
            lines.push_back(requestName(received[event.request]) + ", line " +
                            std::to_string(expected_[event.expected].line) + ": " +
                            expected_[event.expected].pattern.fieldDifferences(*received[event.request].request));
        } else if (event.kind == Event::unexpected) {
            if (taken[k]) continue;
            const ReceivedRequest& r = received[event.request];
            lines.push_back(requestName(r) + (r.request ? requestFields(*r.request) : "") + ": unexpected");
        } else {
            const std::string where = event.request < received.size()
                                          ? ", expected before " + requestName(received[event.request])
                                          : ", expected after the last request";
            if (movedFrom[k] != events.size()) {
                lines.push_back("moved: " + describe(expected_[event.expected]) + " came as request #" +
                                std::to_string(received[events[movedFrom[k]].request].number) + where);
            } else {
                lines.push_back("missing: " + describe(expected_[event.expected]) +
                                (event.request < received.size() ? ", before " + requestName(received[event.request])
                                                                 : ", after the last request"));
            }
        }
    }
    return lines;
}

}  // namespace rireruve::standin
