// The requests a run must bring, in order, and what differs from the requests that came. A line of
// an expectations file is written as a replies file line: the operation (name, Lua function or
// type code), then a JSON object of the fields that matter; fields it leaves out are not checked.
#ifndef RIRERUVE_STANDIN_EXPECTATIONS_H
#define RIRERUVE_STANDIN_EXPECTATIONS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rireruve/Bean.h"
#include "standin/bean_fields.h"
#include "standin/request_reading.h"

namespace rireruve::standin {

class Expectations {
public:
    // Throws std::runtime_error naming the line at fault: an unknown operation, or a text that
    // gives no field although it is not empty.
    static Expectations fromText(std::string_view text);
    static Expectations fromFile(const std::string& path);

    // One line per difference, in the order of the requests: an expected request that did not
    // come, one that came unexpected, a field with another value. Empty when all agree.
    std::vector<std::string> differences(const std::vector<ReceivedRequest>& received) const;

private:
    struct Expected {
        int line;
        std::int64_t code;
        Bean values{0};
        std::vector<const BeanField*> fields;  // those that matter, `type` aside
    };

    std::string describe(const Expected& expected) const;

    std::vector<Expected> expected_;
};

}  // namespace rireruve::standin

#endif
