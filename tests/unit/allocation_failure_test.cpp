// Memory running out at every allocation in turn: for N = 1, 2, ... the N-th C++ allocation of a
// call fails, until the call completes without reaching it. Each failure must reach a native
// caller as std::bad_alloc and a script as a Lua error, leave no allocation and no descriptor
// behind, and a call that completes must give what it gives with memory to spare. The same again
// with the Lua state's own allocator failing under the Lua functions.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rireruve/ZEDezizeRarav.h"
#include "support/bean_text.h"
#include "support/embedded_lua.h"
#include "support/failing_allocator.h"
#include "support/open_descriptors.h"
#include "support/test_service.h"

namespace {

using rireruve::testing::allocationFailed;
using rireruve::testing::answer;
using rireruve::testing::Descriptors;
using rireruve::testing::exportedPort;
using rireruve::testing::failAllocation;
using rireruve::testing::fieldsOf;
using rireruve::testing::liveAllocations;
using rireruve::testing::newDescriptors;
using rireruve::testing::openDescriptors;
using rireruve::testing::openModule;
using rireruve::testing::stopFailingAllocations;
using rireruve::testing::TestService;
using Z = ZEDezizeRarav;

// Texts past the short-string buffer, so that every copy of them allocates.
const std::string kLong = "a text long enough to live on the heap, ";
const std::string kReply = R"({"flag":true,"msg1":"first reply text, long enough for the heap",)"
                           R"("msg2":"second reply text, long enough for the heap",)"
                           R"("msg3":"third reply text, long enough for the heap","x":1})";

// No call of this suite comes near this many allocations; reaching it means the loop never ends.
constexpr long kAllocationLimit = 100000;

// The library's part of a call ends where its result is handed over: from there on only the
// test's own formatting allocates, and nothing of it may fail.
template <typename Result>
Result handedOver(Result result) {
    stopFailingAllocations();
    return result;
}

std::string own(Bean* reply) {
    const std::unique_ptr<Bean> owned(handedOver(reply));
    return fieldsOf(*owned);
}

struct NativeCall {
    const char* name;
    std::function<std::string()> run;  // the call, with what it handed back as text
};

void PrintTo(const NativeCall& call, std::ostream* os) { *os << call.name; }

Bean filledRecord() {
    Bean bean(77);
    bean.msg1 = kLong + "1";
    bean.msg5 = kLong + "5";
    return bean;
}

// setJson must leave the record as it was when it runs out of memory.
std::string decodeIntoFilledRecord() {
    // Formatted once, on the first run, which arms nothing: a stream swallows its own failures.
    static const std::string before = fieldsOf(filledRecord());
    Bean bean = filledRecord();
    std::string text = kReply;
    try {
        bean.setJson(text.data());
    } catch (const std::bad_alloc&) {
        stopFailingAllocations();
        if (fieldsOf(bean) != before) ADD_FAILURE() << "setJson changed the record and then failed";
        throw;
    }
    stopFailingAllocations();
    return fieldsOf(bean);
}

std::string encodeFilledRecord() {
    Bean bean(0x8007);
    bean.msg1 = kLong + "\"quoted\"";
    bean.msg2 = kLong + "\x01\x1f";
    bean.msg3 = kLong;
    bean.msg4 = kLong;
    bean.msg5 = kLong;
    return handedOver(bean.getJson());
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += "[" + part + "]";
    return text;
}

const NativeCall kNativeCalls[] = {
    {"sendMsg",
     [] {
         Bean request(0x8003);
         request.msg1 = kLong;
         return own(Z::sendMsg(&request));
     }},
    {"getRUZIZVersions", [] { return own(Z::getRUZIZVersions()); }},
    {"getRUZIZ", [] { return own(Z::getRUZIZ(kLong, kLong, 5)); }},
    {"getQKOpenVPN", [] { return own(Z::getQKOpenVPN(kLong, kLong)); }},
    {"getQKChangeLink", [] { return own(Z::getQKChangeLink(kLong, kLong, kLong)); }},
    {"getQKChangeISP", [] { return own(Z::getQKChangeISP(kLong, kLong, kLong)); }},
    {"getQKBalance", [] { return own(Z::getQKBalance(kLong, kLong)); }},
    {"getQKAddNote", [] { return own(Z::getQKAddNote(kLong, kLong, kLong, kLong)); }},
    {"getQKUnbind", [] { return own(Z::getQKUnbind(kLong, kLong, kLong)); }},
    {"getQKCloseVpn", [] { return own(Z::getQKCloseVpn()); }},
    {"getRUZIZStatus", [] { return own(Z::getRUZIZStatus()); }},
    {"getQKchangeDynamicIP", [] { return own(Z::getQKchangeDynamicIP()); }},
    {"getQKBypassAddrs", [] { return own(Z::getQKBypassAddrs(kLong + "|" + kLong)); }},
    {"setProxySwitch", [] { return own(Z::setProxySwitch(2)); }},
    {"setProxyApps", [] { return own(Z::setProxyApps(kLong + "|" + kLong + "|")); }},
    {"runSuCmd",
     [] {
         std::string c = kLong;
         return handedOver(Z::runSuCmd(c.data()));
     }},
    {"toast",
     [] {
         Z::toast(kLong.c_str(), 3);
         return handedOver(std::string("returned"));
     }},
    {"spliteString", [] { return joined(handedOver(Z::spliteString((kLong + ";" + kLong + ",,x").c_str(), ",;"))); }},
    {"getJson", encodeFilledRecord},
    {"setJson", decodeIntoFilledRecord},
};

// Runs `attempt` for N = 1, 2, ... with the N-th allocation failing, until an attempt reaches no
// armed failure; `attempt` reports whether it failed as a caller must see it. Returns the number
// of failure points tried.
long everyFailurePoint(const std::function<bool(long)>& attempt) {
    long n = 1;
    for (; n < kAllocationLimit; ++n) {
        const long held = liveAllocations();
        failAllocation(n);
        const bool reportedFailure = attempt(n);
        const bool failed = allocationFailed();
        stopFailingAllocations();
        EXPECT_EQ(liveAllocations(), held) << "allocations left behind when allocation " << n << " failed";
        EXPECT_EQ(reportedFailure, failed)
            << "allocation " << n << (failed ? " failed unreported" : " did not fail, yet a failure was reported");
        if (!failed) break;
    }
    EXPECT_LT(n, kAllocationLimit);
    return n - 1;
}

class NativeAllocationFailure : public ::testing::TestWithParam<NativeCall> {};

TEST_P(NativeAllocationFailure, SurfacesAsBadAllocAndLeavesNothingBehind) {
    const Descriptors before = openDescriptors();
    long points = 0;
    {
        TestService service(answer(kReply), exportedPort());
        const std::string expected = GetParam().run();
        points = everyFailurePoint([&](long n) {
            try {
                const std::string got = GetParam().run();
                EXPECT_EQ(got, expected) << "with allocation " << n << " armed";
                return false;
            } catch (const std::bad_alloc&) {
                return true;
            } catch (const std::exception& error) {
                ADD_FAILURE() << "allocation " << n << " failed as " << error.what();
                return true;
            }
        });
    }
    EXPECT_EQ(newDescriptors(before, openDescriptors()), "");
    std::printf("%s: %ld allocation failure points\n", GetParam().name, points);
}

INSTANTIATE_TEST_SUITE_P(Table, NativeAllocationFailure, ::testing::ValuesIn(kNativeCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lua ---------------------------------------------------------------------------------------

// One call of each of the fifteen functions, with texts that live on the heap once copied.
const char* const kLuaCalls[] = {
    "return unbind(long, long, long)",
    "return addNote(long, long, long, long)",
    "return getBalance(long, long)",
    "return changeISP(long, long, long)",
    "return changeLink(long, long, long)",
    "return getVPN(long, long, nil, 7)",
    "return openVPN(long, long)",
    "return RUZIZVersions()",
    "return VPNSOVersion()",
    "return closeRUZIZ()",
    "return getRUZIZStatus()",
    "return changeDynamicIP()",
    "return NetworkFiltering({long, 1, long})",
    "return limitedAppName({long, 2.5, long})",
    "return switchForVPN(1)",
};

std::string callName(const char* chunk) {
    const std::string text = chunk + 7;  // after "return "
    return text.substr(0, text.find('('));
}

// The results a call left above `base`, as text, popped.
std::string takeResults(lua_State* L, int base) {
    std::string text;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (lua_isboolean(L, i)) {
            text += lua_toboolean(L, i) ? "true;" : "false;";
        } else if (lua_type(L, i) == LUA_TSTRING) {
            text += std::string("'") + lua_tostring(L, i) + "';";
        } else {
            text += std::string(luaL_typename(L, i)) + "?;";
        }
    }
    lua_settop(L, base);
    return text;
}

// A Lua allocator that can be told to run out of memory from its N-th growth on. Memory stays
// out until disarmed: a single refusal would only be absorbed by the emergency collection with
// which Lua retries a failed allocation. Shrinking never fails, as Lua requires.
struct LuaAllocations {
    long countdown = 0;
    bool failed = false;
};

void* countingLuaAlloc(void* ud, void* block, std::size_t oldSize, std::size_t size) {
    auto* control = static_cast<LuaAllocations*>(ud);
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    const bool grows = block == nullptr || size > oldSize;
    if (grows && control->countdown > 0 && (control->failed || --control->countdown == 0)) {
        control->failed = true;
        control->countdown = 1;
        return nullptr;
    }
    return std::realloc(block, size);
}

class LuaAllocationFailure : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        L = lua_newstate(countingLuaAlloc, &luaAllocations);
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(openModule(L), LUA_OK) << lua_tostring(L, -1);
        lua_pushlstring(L, kLong.data(), kLong.size());
        lua_setglobal(L, "long");
        ASSERT_EQ(luaL_loadstring(L, GetParam()), LUA_OK);
        chunk = lua_gettop(L);
    }
    void TearDown() override { lua_close(L); }

    // Calls the chunk; the status, with the results or the error message taken as text.
    int call(std::string& results) {
        collectGarbage();
        const int base = lua_gettop(L);
        lua_pushvalue(L, chunk);
        const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
        stopFailingAllocations();
        results = takeResults(L, base);
        return status;
    }

    // Dead strings of an earlier call would be revived instead of allocated anew.
    void collectGarbage() {
        const long countdown = luaAllocations.countdown;
        luaAllocations.countdown = 0;
        lua_gc(L, LUA_GCCOLLECT, 0);
        luaAllocations.countdown = countdown;
    }

    LuaAllocations luaAllocations;
    lua_State* L = nullptr;
    int chunk = 0;
};

TEST_P(LuaAllocationFailure, ACppFailureBecomesALuaErrorAndLeavesNothingBehind) {
    const Descriptors before = openDescriptors();
    long points = 0;
    {
        TestService service(answer(kReply), exportedPort());
        std::string expected;
        ASSERT_EQ(call(expected), LUA_OK) << expected;
        points = everyFailurePoint([&](long n) {
            std::string got;
            const int status = call(got);
            if (status == LUA_OK) {
                EXPECT_EQ(got, expected) << "with allocation " << n << " armed";
                return false;
            }
            const std::string tail = "std::bad_alloc';";
            EXPECT_TRUE(got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0)
                << "allocation " << n << " failed as " << got;
            return true;
        });
        // The state is still fit for use.
        std::string again;
        EXPECT_EQ(call(again), LUA_OK);
        EXPECT_EQ(again, expected);
    }
    EXPECT_EQ(newDescriptors(before, openDescriptors()), "");
    std::printf("%s: %ld C++ allocation failure points\n", callName(GetParam()).c_str(), points);
}

TEST_P(LuaAllocationFailure, ALuaMemoryErrorLeavesNothingBehind) {
    const Descriptors before = openDescriptors();
    long points = 0;
    {
        TestService service(answer(kReply), exportedPort());
        std::string expected;
        ASSERT_EQ(call(expected), LUA_OK) << expected;
        long n = 1;
        for (; n < kAllocationLimit; ++n) {
            collectGarbage();
            const long held = liveAllocations();
            luaAllocations = {n, false};
            const int base = lua_gettop(L);
            lua_pushvalue(L, chunk);
            const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
            const bool failed = luaAllocations.failed;
            luaAllocations = {};
            EXPECT_EQ(liveAllocations(), held) << "C++ allocations left behind when Lua allocation " << n << " failed";
            const std::string got = takeResults(L, base);
            if (status == LUA_OK) {
                EXPECT_EQ(got, expected) << "with Lua allocation " << n << " armed";
            } else {
                // Raised again after the reply record is released, a memory error out of the
                // protected push arrives as a runtime error with the memory error's message.
                EXPECT_TRUE(status == LUA_ERRMEM || status == LUA_ERRRUN) << status;
                EXPECT_EQ(got, "'not enough memory';");
                EXPECT_TRUE(failed);
            }
            if (!failed) break;
        }
        EXPECT_LT(n, kAllocationLimit);
        points = n - 1;
        std::string again;
        EXPECT_EQ(call(again), LUA_OK);
        EXPECT_EQ(again, expected);
    }
    EXPECT_EQ(newDescriptors(before, openDescriptors()), "");
    std::printf("%s: %ld Lua allocation failure points\n", callName(GetParam()).c_str(), points);
}

INSTANTIATE_TEST_SUITE_P(Table, LuaAllocationFailure, ::testing::ValuesIn(kLuaCalls),
                         [](const auto& info) { return callName(info.param); });

}  // namespace
