// The requests a run must bring, in order, and what differs from the requests that came. A line of
// an expectations file is the operation (name, Lua function or type code), count words, then at
// most one JSON object of the fields that matter; fields it leaves out are not checked.
//
// Count words: `times=N` stands for N such requests in a row in the line's place, as the line
// written N times would; `at-least=N` and `at-most=N` (one, or both for a range) for as many in a
// row as they allow; `never` for none in the whole run, wherever the line stands. Lines between
// an `any-order {` line and a `}` line are one stretch of the run in which their requests come in
// any order, each line's count among them.
#ifndef RIRERUVE_STANDIN_CHECKS_EXPECTATIONS_H
#define RIRERUVE_STANDIN_CHECKS_EXPECTATIONS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/checks/received_request.h"
#include "standin/notation/operation_labels.h"
#include "standin/replies/request_pattern.h"

namespace rireruve::standin {

class Expectations {
public:
    // Throws FileFault naming the line and column at fault and why: an unknown operation or a
    // type code none uses, a key that is no field or comes twice, a value of another kind than
    // its field's, a matcher that cannot hold, anything but one JSON object after the operation
    // and its count words, a count word unknown, repeated or at odds with another, a group that
    // nests, holds no line or is not closed.
    static Expectations fromText(std::string_view text);
    static Expectations fromFile(const std::string& path);

    // One line per difference, in the order of the requests: the two lists are aligned as
    // sequences, so an expected request that did not come, one that came unexpected (with its
    // fields), one that came elsewhere (moved) and the fields of a request that differ each
    // show once; a counted line that saw too few or too many names the requests it saw. Empty
    // when all agree. Memory linear in the two lists.
    std::vector<std::string> differences(const std::vector<ReceivedRequest>& received) const;

    // The name of `code` as this file first wrote it, with its wire name: for messages and logs.
    std::string labelOf(std::int64_t code) const { return labels_.of(code); }

private:
    static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);
    static constexpr int kNoGroup = -1;

    struct Expected {
        int line = 0;
        RequestPattern pattern;
        std::size_t least = 1;
        std::size_t most = 1;
        std::string countWords;  // as written, normalised: "times=2", "at-least=1 at-most=3", "never"
        int group = kNoGroup;    // its any-order group, numbered from 0

        bool counted() const { return !countWords.empty(); }
    };

    // One expected request, of one line, as the alignment pairs it with one received request.
    struct Slot {
        std::size_t expected;
    };

    void addLine(std::string_view line, int number, int& openGroup, int& groups);
    std::vector<Slot> slotsFor(const std::vector<const ReceivedRequest*>& requests,
                               std::vector<std::size_t>& expectedAt) const;
    std::string describe(const Expected& expected) const;
    std::string requestName(const ReceivedRequest& received) const;

    std::vector<Expected> expected_;
    OperationLabels labels_;
};

}  // namespace rireruve::standin

#endif
