// The stand-in's one line per request: its number, the operation, and the fields that differ from
// a new record's values, which is what the request carried.
#ifndef RIRERUVE_STANDIN_REQUEST_LOG_H
#define RIRERUVE_STANDIN_REQUEST_LOG_H

#include <cstddef>
#include <string>

#include "rireruve/Bean.h"

namespace rireruve::standin {

// For example: #3 getQKOpenVPN msg1="alice" msg2="s3cret"
std::string requestLine(std::size_t number, const Bean& request, bool inLibraryForm);

// For example: #4 bad request (12 bytes): no type code
std::string badRequestLine(std::size_t number, std::size_t size, const std::string& problem);

}  // namespace rireruve::standin

#endif
