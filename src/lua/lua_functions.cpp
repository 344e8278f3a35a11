// The Lua functions: each reads its arguments, calls one request builder and hands back fields of
// the reply. Too few arguments are answered, not raised: false and the argument-error text.

#include "lua/lua_functions.h"

#include <cstddef>
#include <string>
#include <utility>

#include "lua/list_text.h"
#include "lua/lua_arguments.h"
#include "lua/service_call.h"
#include "rireruve/ZEDezizeRarav.h"
#include "rireruve/version.h"

namespace rireruve::lua {

namespace {

using Z = ZEDezizeRarav;

template <typename... Strings, std::size_t... I>
Bean* callWith(Bean* (*builder)(Strings...), const TextView* texts, std::index_sequence<I...>) {
    return builder(texts[I].toString()...);
}

// A function whose arguments are all texts, passed to `builder` in order.
template <typename... Strings>
int textOperation(lua_State* L, int fewest, Results results, Bean* (*builder)(Strings...)) {
    if (lua_gettop(L) < fewest) return pushArgumentError(L);
    TextView texts[sizeof...(Strings) + 1];
    for (int i = 0; i < static_cast<int>(sizeof...(Strings)); ++i) texts[i] = textArgument(L, i + 1);
    return callService(L, results, [&] {
        return callWith(builder, texts, std::index_sequence_for<Strings...>{});
    });
}

int listOperation(lua_State* L, ListForm form, Bean* (*builder)(std::string)) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const TextView list = pushListText(L, 1, form);
    return callService(L, Results::flagAndMessage, [&] { return builder(list.toString()); });
}

int unbind(lua_State* L) { return textOperation(L, 3, Results::flagAndMessage, &Z::getQKUnbind); }
int addNote(lua_State* L) { return textOperation(L, 4, Results::flagAndMessage, &Z::getQKAddNote); }
int getBalance(lua_State* L) { return textOperation(L, 2, Results::balance, &Z::getQKBalance); }
int changeISP(lua_State* L) { return textOperation(L, 3, Results::flagAndMessage, &Z::getQKChangeISP); }
int changeLink(lua_State* L) { return textOperation(L, 3, Results::flagAndMessage, &Z::getQKChangeLink); }
int openVPN(lua_State* L) { return textOperation(L, 2, Results::flagAndMessage, &Z::getQKOpenVPN); }
int RUZIZVersions(lua_State* L) { return textOperation(L, 0, Results::message, &Z::getRUZIZVersions); }
int closeRUZIZ(lua_State* L) { return textOperation(L, 0, Results::flagAndMessage, &Z::getQKCloseVpn); }
int getRUZIZStatus(lua_State* L) { return textOperation(L, 0, Results::flagAndMessage, &Z::getRUZIZStatus); }
int changeDynamicIP(lua_State* L) {
    return textOperation(L, 0, Results::flagAndMessage, &Z::getQKchangeDynamicIP);
}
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
    const TextView first = textArgument(L, 1);
    const TextView second = textArgument(L, 2);
    const int integer =
        lua_gettop(L) == 4 && lua_isnumber(L, 4) ? toInt32(lua_tonumberx(L, 4, nullptr)) : 0;
    return callService(L, Results::flagAndMessage, [&] {
        return Z::getRUZIZ(first.toString(), second.toString(), integer);
    });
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

}  // namespace

const LuaFunction kLuaFunctions[15] = {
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
};

}  // namespace rireruve::lua
