// A strict reader of the one JSON object that a line of the tool's files carries: it tells the
// user where a text stops being JSON, which the library's own reader never says, and what kind of
// value each member has, so that a field the library would skip can be named.
#ifndef RIRERUVE_STANDIN_SERVICE_JSON_OBJECT_H
#define RIRERUVE_STANDIN_SERVICE_JSON_OBJECT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rireruve::standin {

struct JsonMember {
    enum class Kind { text, integer, number, boolean, null, array, object };
    std::string key;  // decoded
    Kind kind;
    std::string_view raw;  // the value as written
};

struct JsonObject {
    std::vector<JsonMember> members;  // in the order written, repeated keys included
    std::size_t end = 0;              // the offset just after the closing brace
    std::size_t next = 0;             // the offset after the blanks and comments that follow it
};

// The object at the start of `text`, with comments where the library's reader takes them
// ("//" to the line's end, "/*" to "*/"). Throws std::invalid_argument saying what is wrong and
// at which byte (from 1).
JsonObject readJsonObject(std::string_view text);

// "a text", "an integer", ...: for messages.
const char* kindName(JsonMember::Kind kind);

}  // namespace rireruve::standin

#endif
