// The module inside an embedded Lua state, for what a script cannot see: the stack after each
// call, and C++ exceptions turned into Lua errors with nothing left behind.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "support/embedded_lua.h"
#include "support/failing_allocator.h"
#include "support/standin_replies.h"
#include "support/test_service.h"

namespace {

using rireruve::testing::answer;
using rireruve::testing::exportedPort;
using rireruve::testing::openModule;
using rireruve::testing::TestService;

class EmbeddedLua : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_EQ(openModule(L), LUA_OK) << lua_tostring(L, -1);
    }
    void TearDown() override { lua_close(L); }

    // Runs `chunk`, which returns the results of one call, and reports how many came back and
    // whether the stack is where it started once they are popped.
    int resultsOf(const std::string& chunk) {
        const int base = lua_gettop(L);
        EXPECT_EQ(luaL_loadstring(L, chunk.c_str()), LUA_OK);
        EXPECT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), LUA_OK) << lua_tostring(L, -1);
        const int results = lua_gettop(L) - base;
        lua_settop(L, base);
        return results;
    }

    lua_State* L = nullptr;
};

TEST_F(EmbeddedLua, EveryFunctionReturnsExactlyItsResults) {
    TestService service(answer(R"({"flag":true,"msg1":"ok","msg2":"b","msg3":"c","x":0})"), exportedPort());
    const std::pair<const char*, int> cases[] = {
        {"return unbind('a','b','c')", 2},
        {"return unbind('a')", 2},
        {"return addNote('a','b','c','d')", 2},
        {"return getBalance('u','p')", 5},
        {"return getBalance('u')", 2},
        {"return changeISP('a','b','c')", 2},
        {"return changeLink('a','b','c')", 2},
        {"return getVPN('a','b',nil,4)", 2},
        {"return openVPN('a','b','c','d','e')", 2},
        {"return RUZIZVersions()", 1},
        {"return VPNSOVersion()", 1},
        {"return closeRUZIZ()", 2},
        {"return getRUZIZStatus()", 2},
        {"return changeDynamicIP()", 2},
        {"return NetworkFiltering({'a','b'})", 2},
        {"return limitedAppName({'a','b'})", 2},
        {"return switchForVPN(1)", 2},
        {"return switchForVPN()", 2},
    };
    for (const auto& [chunk, expected] : cases) EXPECT_EQ(resultsOf(chunk), expected) << chunk;
}

TEST_F(EmbeddedLua, LongListsNeedNoMoreStack) {
    TestService service(answer(R"({"flag":true})"), exportedPort());
    EXPECT_EQ(resultsOf("local t = {} for i = 1, 100000 do t[i] = i end "
                        "return NetworkFiltering(t)"),
              2);
}

TEST_F(EmbeddedLua, AnExceptionBecomesALuaErrorAndLeaksNothing) {
    TestService service(answer(R"({"flag":true,"msg1":"ok"})"), exportedPort());
    // Not a tail call, which LuaJIT would run without the caller's frame, and so without its position.
    const char* const chunk = "local ok = openVPN('a', 'b') return ok";
    ASSERT_EQ(luaL_loadstring(L, chunk), LUA_OK);
    rireruve::testing::failAllocation(1);
    ASSERT_NE(lua_pcall(L, 0, LUA_MULTRET, 0), LUA_OK);
    EXPECT_TRUE(rireruve::testing::allocationFailed());
    // Raised like any error of a Lua library function: the caller's position, then the message.
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "[string \"" + std::string(chunk) + "\"]:1: std::bad_alloc");
    lua_settop(L, 0);
    EXPECT_EQ(service.accepted(), 0u) << "the failure came before anything was sent";
    // The state stays usable.
    ASSERT_EQ(luaL_dostring(L, "return openVPN('a', 'b')"), LUA_OK);
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_STREQ(lua_tostring(L, 2), "ok");
}

TEST_F(EmbeddedLua, EntryPointOnAnEmptyStackSetsRuzizToNil) {
    lua_pushstring(L, "before");
    lua_setglobal(L, "ruziz");
    lua_settop(L, 0);
    // Called directly, as a host might, with nothing on the stack.
    EXPECT_EQ(zarudod_uroza(L), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_getglobal(L, "ruziz");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
}

TEST_F(EmbeddedLua, RequiresEntryPointAddsATableOfTheFunctionsToTheGlobals) {
    lua_settop(L, 0);
    lua_pushstring(L, "rireruve");
    lua_pushstring(L, "/path/rireruve.so");
    ASSERT_EQ(luaopen_rireruve(L), 1);
    // The loader's two values stay below the one result.
    ASSERT_EQ(lua_gettop(L), 3);
    ASSERT_TRUE(lua_istable(L, 3));
    lua_getglobal(L, "ruziz");
    EXPECT_STREQ(lua_tostring(L, -1), "/path/rireruve.so");
    lua_pop(L, 1);
    // The fifteen functions, each the global of its name, and the module's own fields, which are
    // no globals.
    int fields = 0;
    for (lua_pushnil(L); lua_next(L, 3) != 0; lua_pop(L, 1)) {
        ++fields;
        const std::string name = lua_tostring(L, -2);
        lua_getglobal(L, name.c_str());
        if (name == "settimeout" || name == "outcome") {
            EXPECT_TRUE(lua_iscfunction(L, -2) && lua_isnil(L, -1)) << name;
        } else {
            EXPECT_TRUE(lua_iscfunction(L, -1) && lua_rawequal(L, -1, -2)) << name;
        }
        lua_pop(L, 1);
    }
    EXPECT_EQ(fields, 15 + 2);
    lua_settop(L, 0);
}

}  // namespace

namespace {

// What `chunk` returns, as one text: "false|text", with "nil" for nil.
std::string textOf(lua_State* L, const char* chunk) {
    const int base = lua_gettop(L);
    if (luaL_dostring(L, chunk) != LUA_OK) return std::string("error: ") + lua_tostring(L, -1);
    std::string text;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (i > base + 1) text += "|";
        if (lua_isnil(L, i)) {
            text += "nil";
        } else if (lua_isboolean(L, i)) {
            text += lua_toboolean(L, i) ? "true" : "false";
        } else {
            text += lua_tostring(L, i);
        }
    }
    lua_settop(L, base);
    return text;
}

// Two states of one thread, each with its deadline and its outcome, through the table that the
// host's entry point leaves in package.loaded: neither sees the other's.
TEST(EmbeddedLuaStates, KeepTheirOwnDeadlineAndOutcome) {
    const rireruve::testing::RepliesService service(R"(openVPN delay=500 {"flag": true, "msg1": "late"})",
                                                    exportedPort());
    lua_State* hasty = luaL_newstate();
    lua_State* patient = luaL_newstate();
    ASSERT_EQ(openModule(hasty), LUA_OK);
    ASSERT_EQ(openModule(patient), LUA_OK);
    const char* kOutcome = "return package.loaded.rireruve.outcome()";
    EXPECT_EQ(textOf(hasty, "package.loaded.rireruve.settimeout(0.1) return openVPN('a', 'b')"), "false|");
    EXPECT_EQ(textOf(hasty, kOutcome), "timed out|Connection timed out");
    EXPECT_EQ(textOf(patient, kOutcome), "nil|nil");
    EXPECT_EQ(textOf(patient, "return openVPN('a', 'b')"), "true|late");
    EXPECT_EQ(textOf(patient, kOutcome), "answered|nil");
    EXPECT_EQ(textOf(hasty, kOutcome), "timed out|Connection timed out");
    // Opened again, a state keeps what it had.
    ASSERT_EQ(openModule(hasty), LUA_OK);
    EXPECT_EQ(textOf(hasty, kOutcome), "timed out|Connection timed out");
    lua_close(hasty);
    lua_close(patient);
}

}  // namespace
