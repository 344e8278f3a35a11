// The requests a run must bring, in order, and what differs from the requests that came. A line of
// an expectations file is the operation (name, Lua function or type code), then at most one JSON
// object of the fields that matter; fields it leaves out are not checked.
#ifndef RIRERUVE_STANDIN_CHECKS_EXPECTATIONS_H
#define RIRERUVE_STANDIN_CHECKS_EXPECTATIONS_H

#include <cstdint>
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
    // its field's, anything but one JSON object after the operation.
    static Expectations fromText(std::string_view text);
    static Expectations fromFile(const std::string& path);

    // One line per difference, in the order of the requests: the two lists are aligned as
    // sequences, so an expected request that did not come, one that came unexpected (with its
    // fields), one that came elsewhere (moved) and the fields of a request that differ each
    // show once. Empty when all agree. Memory linear in the two lists.
    std::vector<std::string> differences(const std::vector<ReceivedRequest>& received) const;

    // The name of `code` as this file first wrote it, with its wire name: for messages and logs.
    std::string labelOf(std::int64_t code) const { return labels_.of(code); }

private:
    struct Expected {
        int line;
        RequestPattern pattern;
    };

    std::string describe(const Expected& expected) const;
    std::string requestName(const ReceivedRequest& received) const;

    std::vector<Expected> expected_;
    OperationLabels labels_;
};

}  // namespace rireruve::standin

#endif
