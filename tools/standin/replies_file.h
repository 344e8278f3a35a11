// The tool's own small reading of a replies file: one JSON object whose members each hold a reply
// object. Only the structure is read here; each reply object's text goes to the library's own
// reader, so the tool needs no JSON library at run time.
#ifndef RIRERUVE_STANDIN_REPLIES_FILE_H
#define RIRERUVE_STANDIN_REPLIES_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace rireruve::standin {

struct ReplyEntry {
    std::string key;                       // the member's name, decoded
    std::string replyText;                 // the member's value, an object, as written
    std::vector<std::string> memberNames;  // the reply object's own member names, decoded
    int line;                              // where the member starts, for messages
};

// The members of the file's object in file order. Throws std::runtime_error with "line L,
// column C: what" when the text is not one strict JSON object of objects.
std::vector<ReplyEntry> readReplyEntries(std::string_view text);

}  // namespace rireruve::standin

#endif
