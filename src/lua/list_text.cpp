#include "lua/list_text.h"

#include <climits>
#include <cstring>

namespace rireruve::lua {

std::string_view pushListText(lua_State* L, int index, ListForm form) {
    index = lua_absindex(L, index);
    // lua_rawgeti takes an int key; no table that fits in memory holds more elements.
    const size_t length = lua_rawlen(L, index);
    const int last = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);

    // Only one element at a time stands above the buffer, which luaL_addvalue requires.
    luaL_Buffer list;
    luaL_buffinit(L, &list);
    for (int i = 1; i <= last; ++i) {
        lua_rawgeti(L, index, i);
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        if (std::strlen(text) != size) {
            lua_pushlstring(L, text, std::strlen(text));
            lua_remove(L, -2);
        }
        luaL_addvalue(&list);
        luaL_addchar(&list, '|');
    }
    luaL_pushresult(&list);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    if (form == ListForm::separated && size > 0) {
        // The last "|" ends the last element; the separated form has none after it.
        lua_pushlstring(L, text, --size);
        lua_remove(L, -2);
        text = lua_tolstring(L, -1, nullptr);
    }
    return {text, size};
}

}  // namespace rireruve::lua
