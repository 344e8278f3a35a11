// Tells a request from any other bytes a client may send, with the library's own reader.
#ifndef RIRERUVE_STANDIN_NOTATION_REQUEST_READING_H
#define RIRERUVE_STANDIN_NOTATION_REQUEST_READING_H

#include <cstddef>
#include <optional>
#include <string>

#include "rireruve/Bean.h"

namespace rireruve::standin {

// The longest request a stand-in takes (the tool refuses longer ones); the library's longest come
// from lists of a few thousand items.
inline constexpr std::size_t kRequestLimit = 1 << 20;

struct RequestReading {
    std::optional<Bean> request;  // set when the bytes are a request
    std::string problem;          // what is wrong with them otherwise
    // The bytes are exactly the text the library writes for `request`; a hand-written request
    // (other spacing, fields left out) is answered all the same, and marked in the log.
    bool inLibraryForm = false;
};

// A request is a JSON object with an accepted `type`, at most kRequestLimit bytes long; fields it
// leaves out take a new record's values.
RequestReading readRequestText(const std::string& bytes);

}  // namespace rireruve::standin

#endif
