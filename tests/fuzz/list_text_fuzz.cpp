// The list texts of limitedAppName and NetworkFiltering, built by an embedded Lua state from a
// table the input describes: elements of every kind, holes, named fields, and sometimes
// metamethods that raw access must not see. Both forms must equal a list text built
// independently from the elements, the table's values must stay as they were, and the stack
// must hold only the one list text afterwards.
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "lua/list_text.h"

namespace {

int meta(lua_State* L) {
    lua_pushinteger(L, 1000);
    return 1;
}

// A state of its own for each input, closed afterwards, so that the fuzzer's leak check sees
// every input start from nothing.
struct OwnState {
    lua_State* const L = luaL_newstate();
    ~OwnState() { lua_close(L); }
};

// The element's piece of the list text, or false when it contributes nothing; numbers in Lua's
// own number format.
bool pieceOf(lua_State* L, int index, std::string& piece) {
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* text = lua_tostring(L, index);
        piece.assign(text);  // up to the first zero byte
        return true;
    }
    if (lua_type(L, index) == LUA_TNUMBER) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, lua_tonumber(L, index));
        piece = buffer;
        return true;
    }
    return false;
}

void pushElement(lua_State* L, rireruve::testing::FuzzInput& input, int kind) {
    switch (kind) {
        case 0:
        case 1: {
            const std::string text = input.text();
            lua_pushlstring(L, text.data(), text.size());
            break;
        }
        case 2:
            lua_pushinteger(L, input.value<std::int32_t>());
            break;
        case 3:
            lua_pushnumber(L, input.value<double>());
            break;
        case 4:
            lua_pushboolean(L, input.byte() & 1);
            break;
        case 5:
            lua_newtable(L);
            break;
        case 6:
            lua_pushcfunction(L, meta);
            break;
        default:
            lua_pushnil(L);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const OwnState state;
    lua_State* const L = state.L;
    rireruve::testing::FuzzInput input(data, size);
    const std::uint8_t shape = input.byte();

    lua_newtable(L);
    const int table = lua_gettop(L);
    for (int position = 1; !input.empty() && position <= 2000; ++position) {
        const std::uint8_t kind = input.byte();
        if ((kind & 0x80) != 0) {  // a named field, never an element
            const std::string name = "k" + input.text();
            pushElement(L, input, kind & 7);
            lua_setfield(L, table, name.c_str());
            --position;
            continue;
        }
        pushElement(L, input, kind & 7);
        lua_rawseti(L, table, position);
    }
    if ((shape & 1) != 0) {
        lua_newtable(L);
        lua_pushcfunction(L, meta);
        lua_setfield(L, -2, "__len");
        lua_pushcfunction(L, meta);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, table);
    }

    std::string terminated;
    std::vector<int> kinds;
    const int length = static_cast<int>(lua_rawlen(L, table));
    for (int i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, i);
        kinds.push_back(lua_type(L, -1));
        std::string piece;
        if (pieceOf(L, -1, piece)) terminated += piece + "|";
        lua_pop(L, 1);
    }
    const std::string separated = terminated.empty() ? "" : terminated.substr(0, terminated.size() - 1);

    using rireruve::lua::ListForm;
    for (const auto& [form, expected] :
         {std::pair{ListForm::terminated, terminated}, std::pair{ListForm::separated, separated}}) {
        const std::string got(rireruve::lua::pushListText(L, table, form));
        FUZZ_CHECK(lua_gettop(L) == table + 1, "the stack holds more than the list text");
        FUZZ_CHECK(got == expected, "list text " + got + "\n expected " + expected);
        lua_pop(L, 1);
    }
    for (int i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, i);
        FUZZ_CHECK(lua_type(L, -1) == kinds[static_cast<std::size_t>(i - 1)], "an element changed its kind");
        lua_pop(L, 1);
    }
    return 0;
}
