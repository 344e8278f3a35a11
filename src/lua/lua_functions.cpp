// The Lua module: fifteen functions, each reading its arguments, calling one request builder and
// handing back fields of the reply, and the entry points that register them. Too few arguments
// are answered, not raised: false and the argument-error text.
//
// Lua raises its errors with longjmp, which skips C++ destructors. Everything here that can raise
// (a number's conversion to text allocates) therefore runs while no C++ object with a destructor
// is alive, and hands back views into strings that Lua owns (src/lua/service_call.h).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "lua/list_text.h"
#include "lua/lua_versions.h"
#include "lua/service_call.h"
#include "rireruve/ZEDezizeRarav.h"
#include "rireruve/lua_module.h"
#include "rireruve/version.h"

namespace rireruve::lua {

namespace {

using Z = ZEDezizeRarav;

// ---- Arguments ---------------------------------------------------------------------------------

// A string or number argument as its text, up to the first zero byte; any other value, or a
// position past the last argument, is the empty text. Never an argument error. The view stays
// valid while the value stays on the stack.
std::string_view textArgument(lua_State* L, int index) {
    if (!lua_isstring(L, index)) return {};
    return lua_tolstring(L, index, nullptr);
}

// Truncated toward zero, NaN as 0, beyond the 32-bit range the nearest 32-bit limit. Integers of
// the Lua versions that have them arrive here converted to a number, which keeps their side of
// either limit.
int toInt32(lua_Number number) {
    if (std::isnan(number)) return 0;
    if (number <= static_cast<lua_Number>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (number >= static_cast<lua_Number>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<int>(number);
}

// The answer to too few arguments: false and "参数传递有误！".
int pushArgumentError(lua_State* L) {
    // Seven characters, the last the full-width exclamation mark U+FF01.
    static constexpr char kArgumentError[] =
        "\xe5\x8f\x82\xe6\x95\xb0\xe4\xbc\xa0\xe9\x80\x92\xe6\x9c\x89\xe8\xaf\xaf\xef\xbc\x81";
    lua_pushboolean(L, 0);
    lua_pushstring(L, kArgumentError);
    return 2;
}

// ---- The shapes of the functions ---------------------------------------------------------------

template <typename... Strings, std::size_t... I>
Bean* callWith(Bean* (*builder)(Strings...), const std::string_view* texts, std::index_sequence<I...>) {
    return builder(std::string(texts[I])...);
}

// A function whose arguments are all texts, passed to `builder` in order; it needs as many
// arguments as the builder takes.
template <typename... Strings>
int textOperation(lua_State* L, Results results, Bean* (*builder)(Strings...)) {
    constexpr int kTexts = static_cast<int>(sizeof...(Strings));
    if (lua_gettop(L) < kTexts) return pushArgumentError(L);
    // One more than the texts: closeRUZIZ and changeDynamicIP take none, and C++ has no array of
    // no elements.
    std::string_view texts[sizeof...(Strings) + 1];
    for (int i = 0; i < kTexts; ++i) texts[i] = textArgument(L, i + 1);
    return callService(L, results, [&] { return callWith(builder, texts, std::index_sequence_for<Strings...>{}); });
}

int listOperation(lua_State* L, ListForm form, Bean* (*builder)(std::string)) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const std::string_view list = pushListText(L, 1, form);
    return callService(L, Results::flagAndMessage, [&] { return builder(std::string(list)); });
}

// ---- The fifteen functions ---------------------------------------------------------------------

int unbind(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getQKUnbind); }
int addNote(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getQKAddNote); }
int getBalance(lua_State* L) { return textOperation(L, Results::balance, &Z::getQKBalance); }
int changeISP(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getQKChangeISP); }
int changeLink(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getQKChangeLink); }
int openVPN(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getQKOpenVPN); }
int RUZIZVersions(lua_State* L) { return textOperation(L, Results::message, &Z::getRUZIZVersions); }
int closeRUZIZ(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getQKCloseVpn); }
int getRUZIZStatus(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getRUZIZStatus); }
int changeDynamicIP(lua_State* L) { return textOperation(L, Results::flagAndMessage, &Z::getQKchangeDynamicIP); }
int NetworkFiltering(lua_State* L) { return listOperation(L, ListForm::separated, &Z::getQKBypassAddrs); }
int limitedAppName(lua_State* L) { return listOperation(L, ListForm::terminated, &Z::setProxyApps); }

int VPNSOVersion(lua_State* L) {
    lua_pushstring(L, RIRERUVE_VERSION);
    return 1;
}

// Position 3 only holds the place in front of the integer; the integer counts only when exactly
// four arguments are passed.
int getVPN(lua_State* L) {
    if (lua_gettop(L) < 2) return pushArgumentError(L);
    const std::string_view first = textArgument(L, 1);
    const std::string_view second = textArgument(L, 2);
    const int integer = lua_gettop(L) == 4 && lua_isnumber(L, 4) ? toInt32(lua_tonumber(L, 4)) : 0;
    return callService(L, Results::flagAndMessage,
                       [&] { return Z::getRUZIZ(std::string(first), std::string(second), integer); });
}

// One argument is checked as a number; any other count means switch value 0. Values above 2 are
// not switch values and become 0 as well.
int switchForVPN(lua_State* L) {
    int value = 0;
    if (lua_gettop(L) == 1) {
        value = toInt32(luaL_checknumber(L, 1));
        if (value > 2) value = 0;
    }
    return callService(L, Results::flagAndMessage, [value] { return Z::setProxySwitch(value); });
}

// ---- Registration ------------------------------------------------------------------------------

// In the order the device's module registers them.
constexpr luaL_Reg kFunctions[] = {
    {"unbind", unbind},
    {"addNote", addNote},
    {"getBalance", getBalance},
    {"changeISP", changeISP},
    {"changeLink", changeLink},
    {"getVPN", getVPN},
    {"openVPN", openVPN},
    {"RUZIZVersions", RUZIZVersions},
    {"VPNSOVersion", VPNSOVersion},
    {"closeRUZIZ", closeRUZIZ},
    {"getRUZIZStatus", getRUZIZStatus},
    {"changeDynamicIP", changeDynamicIP},
    {"NetworkFiltering", NetworkFiltering},
    {"limitedAppName", limitedAppName},
    {"switchForVPN", switchForVPN},
    {nullptr, nullptr},
};
constexpr int kFunctionCount = static_cast<int>(sizeof kFunctions / sizeof kFunctions[0]) - 1;

// The global ruziz belongs to the module's interface on the device: scripts written there may read
// it to learn what their host's loader passed on top (under require, the module's file or name).
// Nothing in the module reads it; it is set, whichever way the module is opened, for them.
void keepTopInRuziz(lua_State* L) {
    // On an empty stack there is no value to keep: ruziz, and the entry point's result, are nil.
    if (lua_gettop(L) == 0) lua_pushnil(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "ruziz");
}

// Sets each function as a global, for the device's scripts, and also as a field of the table at
// `table` when it is not 0. Globals and fields are then the same values on every Lua version.
void registerFunctions(lua_State* L, int table) {
    for (const luaL_Reg* entry = kFunctions; entry->name != nullptr; ++entry) {
        lua_pushcfunction(L, entry->func);
        if (table != 0) {
            lua_pushvalue(L, -1);
            lua_setfield(L, table, entry->name);
        }
        lua_setglobal(L, entry->name);
    }
}

}  // namespace

}  // namespace rireruve::lua

// The host's entry point: the globals, and as its one result the value that was on top.
extern "C" RIRERUVE_API int zarudod_uroza(lua_State* L) {
    using namespace rireruve::lua;
    checkLuaVersion(L);
    keepTopInRuziz(L);
    registerFunctions(L, 0);
    return 1;
}

// The one a stock interpreter's require looks for: the globals as well, and a table of the
// fifteen functions as require's value.
extern "C" RIRERUVE_API int luaopen_rireruve(lua_State* L) {
    using namespace rireruve::lua;
    checkLuaVersion(L);
    keepTopInRuziz(L);
    lua_createtable(L, 0, kFunctionCount);
    registerFunctions(L, lua_gettop(L));
    return 1;
}
