// The stand-in's one line per request: its number, the operation, and the fields that differ from
// a new record's values, which is what the request carried.
#ifndef RIRERUVE_STANDIN_REQUEST_LOG_H
#define RIRERUVE_STANDIN_REQUEST_LOG_H

#include <cstddef>
#include <string>

#include "rireruve/Bean.h"
#include "standin/request_reading.h"

namespace rireruve::standin {

// " msg1=\"alice\" msg2=\"s3cret\"": the fields that differ from a new record of the request's type.
std::string requestFields(const Bean& request);

// For example: #3 getQKOpenVPN msg1="alice" msg2="s3cret"
std::string requestLine(std::size_t number, const Bean& request, bool inLibraryForm);

// For example: #4 bad request (12 bytes): no type code
std::string badRequestLine(std::size_t number, std::size_t size, const std::string& problem);

// The same as one JSON object on one line, for other programs: the number, the operation and
// every field of the request as the library's writer gives them, for example
//   {"number":3,"operation":"getQKOpenVPN","request":{"type":32771,"msg1":"alice",...}}
// or, for bytes that are no request, {"number":4,"bad":"no type code","bytes":12}.
std::string requestJsonLine(const ReceivedRequest& received);

}  // namespace rireruve::standin

#endif
