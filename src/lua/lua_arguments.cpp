/*
 * Converts Lua arguments leniently: unsuitable text becomes empty and numbers are clamped, with a
 * ready-made false-and-message answer for a failed call.
 */
#include "lua/lua_arguments.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace rireruve::lua {

TextView textArgument(lua_State* L, int index) {
    if (!lua_isstring(L, index)) return {};
    // Converts a number in place, so its stack slot holds a string afterwards.
    const char* text = lua_tolstring(L, index, nullptr);
    return {text, std::strlen(text)};
}

int toInt32(lua_Number number) {
    // NaN would fail both comparisons below and reach the cast, which is undefined for it; 3e9
    // gives 2147483647, -2.7 gives -2.
    if (std::isnan(number)) return 0;
    if (number <= static_cast<lua_Number>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (number >= static_cast<lua_Number>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<int>(number);
}

int pushArgumentError(lua_State* L) {
    // "参数传递有误！": seven characters, the last the full-width exclamation mark U+FF01.
    static constexpr char kArgumentError[] =
        "\xe5\x8f\x82\xe6\x95\xb0\xe4\xbc\xa0\xe9\x80\x92\xe6\x9c\x89\xe8\xaf\xaf\xef\xbc\x81";
    lua_pushboolean(L, 0);
    lua_pushstring(L, kArgumentError);
    // A lua_CFunction can return this count directly.
    return 2;
}

}  // namespace rireruve::lua
