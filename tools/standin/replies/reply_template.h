// A reply made from its request: on a line with the word `template`, "{{msg1}}" in a reply's
// texts stands for the request's msg1, so that a reply can echo a user name or the list that a
// request sent.
#ifndef RIRERUVE_STANDIN_REPLIES_REPLY_TEMPLATE_H
#define RIRERUVE_STANDIN_REPLIES_REPLY_TEMPLATE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "rireruve/Bean.h"
#include "standin/replies/reply_plan.h"

namespace rireruve::standin {

// Throws LineFault, at its place in `replyText` (the reply as the line wrote it), for the first
// placeholder of `reply`'s texts that names no field, or a field that requests of `code` never
// send (`label` names the operation), or that is never closed; and for a reply with none, which
// the word could never change (at `word`, the word's place).
void checkTemplate(std::int64_t code, const std::string& label, std::string_view replyText, const Bean& reply,
                   const char* word);

// The first placeholder of a field's name in `reply`'s texts ("{{msg1}}"), or "": a line without
// the word sends it as written, which is worth a warning.
std::string placeholderIn(const Bean& reply);

// `reply` with each placeholder of its texts replaced by `request`'s field: a text as it came,
// an integer in decimal, flag as true or false.
Bean filledIn(const Bean& reply, const Bean& request);

// Why `plan`, its template filled from a request, cannot do what its line says, or "": a reply
// longer than the library reads (the script gets the default reply), or one too short for the
// line's cut (the script gets it whole). A file's fixed reply is refused for either; a template's
// length is its request's.
std::string filledReplyFault(const ReplyPlan& plan);

}  // namespace rireruve::standin

#endif
