// The stand-in's one line per request: its number, the operation, and the fields that differ from
// a new record's values, which is what the request carried.
#ifndef RIRERUVE_STANDIN_CHECKS_REQUEST_LOG_H
#define RIRERUVE_STANDIN_CHECKS_REQUEST_LOG_H

#include <chrono>
#include <cstddef>
#include <string>

#include "rireruve/Bean.h"
#include "standin/checks/received_request.h"

namespace rireruve::standin {

// " msg1=\"alice\" msg2=\"s3cret\"": the fields that differ from a new record of the request's type.
std::string requestFields(const Bean& request);

// For example: #3 getQKOpenVPN msg1="alice" msg2="s3cret"; `label` names the operation when given.
std::string requestLine(std::size_t number, const Bean& request, bool inLibraryForm, const std::string& label = "");

// " +1.204s": a log line's last word, the time since the service started, so that the gap between
// a script's retries shows.
std::string timeWord(std::chrono::microseconds at);

// `json` with every byte that is no part of valid UTF-8 written as \u00XX (the byte's value as
// a code point), so that the text is valid JSON whatever bytes a request's texts carried.
std::string validUtf8Json(const std::string& json);

// For example: #4 bad request (12 bytes): no type code
std::string badRequestLine(std::size_t number, std::size_t size, const std::string& problem);

// The same as one JSON object on one line, for other programs: the number, the seconds since the
// service started, the peer (the client's address and port, and its user where the server learnt
// it), the operation, every field of the request as the library's writer gives them, what was sent
// back and the replies line that gave it (none: the tool's own default; "file":true when it is the
// replies file's rather than a test's text's), for example
//   {"number":3,"at":1.204,"peer":{"address":"127.0.0.1","port":40312},"operation":"getQKOpenVPN",
//    "request":{"type":32771,"msg1":"alice",...},"sent":"reply","reply":{"flag":true,...},"line":2}
// or, for bytes that are no request, {"number":4,"at":1.3,"bad":"no type code","bytes":12,"sent":"nothing"}.
std::string requestJsonLine(const ReceivedRequest& received);

}  // namespace rireruve::standin

#endif
