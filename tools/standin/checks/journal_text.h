// The journal's entries as the test helper reads them: one Lua table constructor per request, which
// the helper loads as data, in an empty environment, on every Lua from 5.1.
#ifndef RIRERUVE_STANDIN_CHECKS_JOURNAL_TEXT_H
#define RIRERUVE_STANDIN_CHECKS_JOURNAL_TEXT_H

#include <string>

#include "standin/checks/received_request.h"

namespace rireruve::standin {

// For example
//   {number=3,at=1.204,operation="getQKOpenVPN",call="openVPN",request={type=32771,msg1="alice",...},
//    sent="reply",reply={type=32771,flag=true,...},line=2}
// with every field of the request and of the reply, `call` the Lua function that sends the
// operation (none for one that no Lua function sends) and `line` the replies line that answered
// (none for the tool's own default), with file=true when that line is the replies file's rather
// than a test's text's; for bytes that are no request
//   {number=4,at=1.3,bad="no type code",bytes=12,sent="nothing"}.
// Texts are written with decimal escapes for every byte but printable ASCII, so any bytes a
// request carried come back as they were, and the line holds no line feed.
std::string journalText(const ReceivedRequest& received);

}  // namespace rireruve::standin

#endif
