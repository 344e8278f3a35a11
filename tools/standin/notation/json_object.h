// A strict reader of the one JSON object that a line of the tool's files carries: it tells the
// user where a text stops being JSON, which the library's own reader never says, and what kind of
// value each member has, so that a field the library would skip can be named. Its own rather than
// JsonCpp's: the libc++ builds build the tool, and Debian's JsonCpp, built for libstdc++, cannot
// link there; and JsonCpp's strict mode still takes comments between members, leading zeros and
// raw control characters in texts, and tells a fault's place only inside its message's text.
#ifndef RIRERUVE_STANDIN_NOTATION_JSON_OBJECT_H
#define RIRERUVE_STANDIN_NOTATION_JSON_OBJECT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rireruve::standin {

struct JsonMember {
    enum class Kind { text, integer, number, boolean, null, array, object };
    std::string key;    // decoded
    const char* keyAt;  // where the key stands in the text read, for messages
    Kind kind;
    std::string_view raw;  // the value as written
};

struct JsonObject {
    std::vector<JsonMember> members;  // in the order written, repeated keys included
    std::size_t end = 0;              // the offset just after the closing brace
    std::size_t next = 0;             // the offset after the blanks and comments that follow it
};

// The object at the start of `text`, with comments where the library's reader takes them
// ("//" to the line's end, "/*" to "*/") when `comments` says so. Throws LineFault saying what is
// wrong, at its place in `text`: a text that is no JSON, a key twice in the object (the library
// would take the last one silently), a value nested deeper than a hand-written one needs.
enum class Comments { refused, taken };
JsonObject readJsonObject(std::string_view text, Comments comments = Comments::refused);

// The text that a JSON text value as written (`raw`, quotes included, as JsonMember holds it)
// stands for, its escapes decoded.
std::string jsonText(std::string_view raw);

// "a text", "an integer", ...: for messages.
const char* kindName(JsonMember::Kind kind);

}  // namespace rireruve::standin

#endif
