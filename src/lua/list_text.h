// A Lua table of texts joined into one list text with "|".
#ifndef RIRERUVE_LUA_LIST_TEXT_H
#define RIRERUVE_LUA_LIST_TEXT_H

#include <string_view>

#include "lua/lua_versions.h"

namespace rireruve::lua {

enum class ListForm {
    terminated,  // every element followed by "|": a|b|
    separated,   // "|" between elements only:      a|b
};

// Joins the elements 1..#t (raw access, the raw length) of the table at `index`, in `form`.
// Strings and numbers contribute their text up to the first zero byte; other values nothing, not
// even a separator. Pushes the list text, which the returned view points into. Works in Lua's
// own buffer, so it may raise a Lua memory error, and takes constant stack room for any length.
std::string_view pushListText(lua_State* L, int index, ListForm form);

}  // namespace rireruve::lua

#endif
