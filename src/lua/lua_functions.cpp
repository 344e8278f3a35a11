// The Lua module: fifteen functions, each reading its arguments, sending one request within the
// state's deadline and handing back fields of the reply, and the entry points that register them
// with the module's own fields. Too few arguments are answered, not raised: false and the
// argument-error text.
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

#include "commands/operation_codes.h"
#include "commands/request_sending.h"
#include "lua/list_text.h"
#include "lua/lua_versions.h"
#include "lua/service_call.h"
#include "lua/state_calls.h"
#include "rireruve/lua_module.h"
#include "rireruve/outcome.h"
#include "rireruve/version.h"

namespace rireruve::lua {

namespace {

using namespace rireruve::commands;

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

// The outcome of a call until its exchange tells another: a call that refuses its arguments, by
// answer or by a Lua error, sends nothing.
void beginCall(lua_State* L) { recordOutcome(stateCalls(L), Outcome::badArguments, 0); }

owned::Answer sendTexts(Operation operation, int x, const std::string_view* views, int count,
                        const CallOptions& options) {
    std::string texts[kMostTexts];
    for (int i = 0; i < count; ++i) texts[i] = std::string(views[i]);
    return sendRequest(operation, x, texts, static_cast<std::size_t>(count), options);
}

// A function whose arguments are all texts, `count` of them, sent in order; it needs that many.
int textOperation(lua_State* L, Results results, Operation operation, int count) {
    beginCall(L);
    if (lua_gettop(L) < count) return pushArgumentError(L);
    std::string_view texts[kMostTexts];
    for (int i = 0; i < count; ++i) texts[i] = textArgument(L, i + 1);
    return callService(L, results, [&](const CallOptions& options) {
        return sendTexts(operation, kNoInteger, texts, count, options);
    });
}

int listOperation(lua_State* L, ListForm form, Operation operation) {
    beginCall(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    const std::string_view list = pushListText(L, 1, form);
    return callService(L, Results::flagAndMessage,
                       [&](const CallOptions& options) { return sendTexts(operation, kNoInteger, &list, 1, options); });
}

// ---- The fifteen functions ---------------------------------------------------------------------

int unbind(lua_State* L) { return textOperation(L, Results::flagAndMessage, kUnbind, 3); }
int addNote(lua_State* L) { return textOperation(L, Results::flagAndMessage, kAddNote, 4); }
int getBalance(lua_State* L) { return textOperation(L, Results::balance, kBalance, 2); }
int changeISP(lua_State* L) { return textOperation(L, Results::flagAndMessage, kChangeIsp, 3); }
int changeLink(lua_State* L) { return textOperation(L, Results::flagAndMessage, kChangeLink, 3); }
int openVPN(lua_State* L) { return textOperation(L, Results::flagAndMessage, kOpenVpn, 2); }
int RUZIZVersions(lua_State* L) { return textOperation(L, Results::message, kVersions, 0); }
int closeRUZIZ(lua_State* L) { return textOperation(L, Results::flagAndMessage, kCloseVpn, 0); }
int getRUZIZStatus(lua_State* L) { return textOperation(L, Results::flagAndMessage, kVpnStatus, 0); }
int changeDynamicIP(lua_State* L) { return textOperation(L, Results::flagAndMessage, kChangeDynamicIp, 0); }
int NetworkFiltering(lua_State* L) { return listOperation(L, ListForm::separated, kBypassAddresses); }
int limitedAppName(lua_State* L) { return listOperation(L, ListForm::terminated, kProxyApps); }

int VPNSOVersion(lua_State* L) {
    lua_pushstring(L, RIRERUVE_VERSION);
    return 1;
}

// Position 3 only holds the place in front of the integer; the integer counts only when exactly
// four arguments are passed.
int getVPN(lua_State* L) {
    beginCall(L);
    if (lua_gettop(L) < 2) return pushArgumentError(L);
    const std::string_view texts[] = {textArgument(L, 1), textArgument(L, 2)};
    const int integer = lua_gettop(L) == 4 && lua_isnumber(L, 4) ? toInt32(lua_tonumber(L, 4)) : 0;
    return callService(L, Results::flagAndMessage,
                       [&](const CallOptions& options) { return sendTexts(kGetVpn, integer, texts, 2, options); });
}

// One argument is checked as a number; any other count means switch value 0. Values above 2 are
// not switch values and become 0 as well.
int switchForVPN(lua_State* L) {
    beginCall(L);
    int value = 0;
    if (lua_gettop(L) == 1) {
        value = toInt32(luaL_checknumber(L, 1));
        if (value > 2) value = 0;
    }
    return callService(L, Results::flagAndMessage, [value](const CallOptions& options) {
        return sendTexts(kProxySwitch, value, nullptr, 0, options);
    });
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

// Sets each function as a global, for the device's scripts, and as a field of the table at
// `table`. Globals and fields are then the same values on every Lua version.
void registerFunctions(lua_State* L, int table) {
    for (const luaL_Reg* entry = kFunctions; entry->name != nullptr; ++entry) {
        lua_pushcfunction(L, entry->func);
        lua_pushvalue(L, -1);
        lua_setfield(L, table, entry->name);
        lua_setglobal(L, entry->name);
    }
}

// The module's own fields, which are no globals: the state's deadline and its last outcome.
constexpr luaL_Reg kModuleFields[] = {
    {"settimeout", settimeout},
    {"outcome", outcome},
    {nullptr, nullptr},
};
constexpr int kModuleFieldCount = static_cast<int>(sizeof kModuleFields / sizeof kModuleFields[0]) - 1;

// Pushes the module's table: the fifteen functions, which become globals too, and its own fields.
void pushModule(lua_State* L) {
    openStateCalls(L);
    lua_createtable(L, 0, kFunctionCount + kModuleFieldCount);
    const int table = lua_gettop(L);
    registerFunctions(L, table);
    for (const luaL_Reg* entry = kModuleFields; entry->name != nullptr; ++entry) {
        lua_pushcfunction(L, entry->func);
        lua_setfield(L, table, entry->name);
    }
}

// A host's entry point returns no table, so the table waits in package.loaded.rireruve, where
// require "rireruve" would have left it, unless a table is there already.
void offerAsLoaded(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "rireruve");
        const bool taken = lua_istable(L, -1);
        lua_pop(L, 1);
        if (!taken) {
            lua_pushvalue(L, -2);
            lua_setfield(L, -2, "rireruve");
        }
    }
    lua_pop(L, 2);
}

}  // namespace

}  // namespace rireruve::lua

// The host's entry point: the globals, and as its one result the value that was on top.
extern "C" RIRERUVE_API int zarudod_uroza(lua_State* L) {
    using namespace rireruve::lua;
    checkLuaVersion(L);
    keepTopInRuziz(L);
    pushModule(L);
    offerAsLoaded(L);
    return 1;
}

// The one a stock interpreter's require looks for: the globals as well, and the module's table
// as require's value.
extern "C" RIRERUVE_API int luaopen_rireruve(lua_State* L) {
    using namespace rireruve::lua;
    checkLuaVersion(L);
    keepTopInRuziz(L);
    pushModule(L);
    return 1;
}
