#include "lua/service_call.h"

namespace rireruve::lua {

namespace {

struct Delivery {
    const Bean* reply;
    Results results;
};

// Runs under lua_pcall with the Delivery as its one light userdata argument.
int pushResults(lua_State* L) {
    const auto* delivery = static_cast<const Delivery*>(lua_touserdata(L, 1));
    const Bean& reply = *delivery->reply;
    lua_settop(L, 0);
    if (delivery->results == Results::message) {
        lua_pushstring(L, reply.msg1.c_str());
        return 1;
    }
    lua_pushboolean(L, reply.flag);
    lua_pushstring(L, reply.msg1.c_str());
    if (delivery->results == Results::flagAndMessage) return 2;
    lua_pushstring(L, reply.msg2.c_str());
    lua_pushstring(L, reply.msg3.c_str());
    lua_pushboolean(L, reply.x != 0);
    return 5;
}

}  // namespace

void pushDelivery(lua_State* L) { lua_pushcfunction(L, pushResults); }

int deliverReply(lua_State* L, Bean* reply, Results results) {
    const int base = lua_gettop(L) - 1;
    Delivery delivery{reply, results};
    // A light userdata is a plain value: pushing it allocates nothing.
    lua_pushlightuserdata(L, &delivery);
    const int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    delete reply;
    if (status != LUA_OK) lua_error(L);
    return lua_gettop(L) - base;
}

int raiseFailure(lua_State* L, const char* message) { return luaL_error(L, "%s", message); }

}  // namespace rireruve::lua
