// The Lua function names that the stand-in takes in its files and lists in its help, against the
// module itself: each named function, called in an embedded state, sends that operation's code.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "standin/notation/operation_names.h"
#include "support/bean_text.h"
#include "support/embedded_lua.h"
#include "support/test_service.h"

namespace {

TEST(StandInLuaNames, EachNamedFunctionSendsItsOperation) {
    rireruve::testing::TestService service(rireruve::testing::answer(R"({"flag": true})"),
                                           rireruve::testing::exportedPort());
    lua_State* L = luaL_newstate();
    ASSERT_EQ(rireruve::testing::openModule(L), LUA_OK) << lua_tostring(L, -1);
    std::size_t sent = 0;
    for (const auto& operation : rireruve::standin::kOperationNames) {
        if (operation.luaFunction == nullptr) continue;
        // Enough arguments for any of the functions: a table for the list functions, which the
        // others take as an empty text.
        const std::string call = std::string("return ") + operation.luaFunction + "({}, 'b', 'c', 'd')";
        ASSERT_EQ(luaL_dostring(L, call.c_str()), LUA_OK) << operation.luaFunction << ": " << lua_tostring(L, -1);
        lua_settop(L, 0);
        ASSERT_EQ(service.requests().size(), ++sent) << operation.luaFunction << " sent nothing";
        Bean request(0);
        rireruve::testing::decode(request, service.lastRequest());
        EXPECT_EQ(request.type, operation.code) << operation.luaFunction;
    }
    EXPECT_EQ(sent, 14u) << "every function but VPNSOVersion sends an operation";
    lua_close(L);
}

}  // namespace
