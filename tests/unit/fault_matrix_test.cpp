// Every way the local service can misbehave, each met through the exported API and through a Lua
// function in an embedded state: what the caller gets, that this process goes on, and that the
// call leaves no descriptor open and no C++ allocation behind. Port-file faults go through the
// channel's seam, since the exported methods always read the device's port file.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "exchange/service_channel.h"
#include "exchange/service_location.h"
#include "rireruve/ZEDezizeRarav.h"
#include "support/bean_text.h"
#include "support/child_process.h"
#include "support/embedded_lua.h"
#include "support/failing_allocator.h"
#include "support/object_of_size.h"
#include "support/open_descriptors.h"
#include "support/temp_dir.h"
#include "support/test_service.h"

namespace {

using namespace std::chrono_literals;
using rireruve::exchange::kDefaultPort;
using rireruve::testing::ChildProcess;
using rireruve::testing::Connection;
using rireruve::testing::Descriptors;
using rireruve::testing::exportedPort;
using rireruve::testing::fieldsOf;
using rireruve::testing::liveAllocations;
using rireruve::testing::newDescriptors;
using rireruve::testing::objectOfSize;
using rireruve::testing::openDescriptors;
using rireruve::testing::openModule;
using rireruve::testing::TempDir;
using rireruve::testing::TestService;
using Read = std::function<std::string()>;

constexpr const char* kReply = R"({"flag":true,"msg1":"ok","msg2":"two"})";

// Bytes that are no JSON at all, NUL and high bytes among them.
std::string binaryGarbage() {
    std::string bytes(600, '\0');
    unsigned state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    bytes[0] = '\x9c';
    return bytes;
}

// A request large enough that the sender is still sending when a service that reads nothing
// closes: the next send then meets a closed connection, which raises SIGPIPE unless suppressed.
constexpr std::size_t kOversizedRequest = 16u << 20;

struct Fault {
    const char* name;
    TestService::Behaviour behaviour;  // empty: nothing listens
    std::string decodedAs;             // the reply text the caller must end up with; "": none
    std::size_t requestText = 1;       // bytes of the first text sent
};

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

const Fault kFaults[] = {
    {"nothing_listening", nullptr, ""},
    {"accept_and_close", [](Connection& c, const Read&) { c.close(); }, ""},
    {"close_before_reading_sigpipe", [](Connection& c, const Read&) { c.close(); }, "", kOversizedRequest},
    {"reset_before_reading", [](Connection& c, const Read&) { c.reset(); }, ""},
    {"read_then_close_without_reply", [](Connection&, const Read& read) { read(); }, ""},
    {"reset_after_reading",
     [](Connection& c, const Read& read) {
         read();
         c.reset();
     },
     ""},
    {"reset_mid_reply",
     [](Connection& c, const Read& read) {
         read();
         c.write(R"({"flag":true,"ms)");
         std::this_thread::sleep_for(20ms);
         c.reset();
     },
     ""},
    {"tiny_pieces_with_pauses",
     [](Connection& c, const Read& read) {
         read();
         c.writeInPieces(kReply, 1, 2ms);
     },
     kReply},
    // Written in pieces, so that several receives fill the buffer exactly to its cap.
    {"exactly_4096_bytes",
     [](Connection& c, const Read& read) {
         read();
         c.writeInPieces(objectOfSize(4096), 1000, 5ms);
     },
     objectOfSize(4096)},
    {"4097_bytes",
     [](Connection& c, const Read& read) {
         read();
         c.write(objectOfSize(4097));
     },
     ""},
    {"64_kib",
     [](Connection& c, const Read& read) {
         read();
         c.write(objectOfSize(64 << 10));
     },
     ""},
    {"binary_garbage",
     [](Connection& c, const Read& read) {
         read();
         c.write(binaryGarbage());
     },
     ""},
    {"valid_object_then_garbage",
     [](Connection& c, const Read& read) {
         read();
         c.write(std::string(kReply) + std::string("\xff\0{{{garbage", 12));
     },
     kReply},
    {"answer_then_keep_open",
     [](Connection& c, const Read& read) {
         read();
         c.write(kReply);
         c.awaitClientClose();
     },
     kReply},
    {"garbage_then_keep_open",
     [](Connection& c, const Read& read) {
         read();
         c.write("\x01\xff garbage");
         c.awaitClientClose();
     },
     ""},
};

// The record the caller must receive: the default reply, or the decoding of the expected text.
Bean expectedReply(const Fault& fault) {
    Bean expected(0);
    rireruve::testing::decode(expected, fault.decodedAs);
    return expected;
}

enum class Entry { exported, lua };

void PrintTo(Entry entry, std::ostream* os) { *os << (entry == Entry::exported ? "exported" : "lua"); }

// What one call handed back, in the shape both entries share: flag and msg1.
struct Outcome {
    bool flag = false;
    std::string msg1;
    std::string everyField;  // all fields of the reply record, where the caller sees them
};

Outcome callExported(const std::string& text) {
    const std::unique_ptr<Bean> reply(ZEDezizeRarav::getQKOpenVPN(text, "b"));
    return {reply->flag, reply->msg1, fieldsOf(*reply)};
}

Outcome callLua(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "payload");
    const int base = lua_gettop(L);
    Outcome outcome;
    if (luaL_dostring(L, "return openVPN(payload, 'b')") != LUA_OK) {
        ADD_FAILURE() << "Lua error: " << lua_tostring(L, -1);
    } else if (lua_gettop(L) - base != 2 || !lua_isboolean(L, base + 1) || !lua_isstring(L, base + 2)) {
        ADD_FAILURE() << "openVPN must return a boolean and a string";
    } else {
        outcome.flag = lua_toboolean(L, base + 1) != 0;
        std::size_t size = 0;
        const char* msg1 = lua_tolstring(L, base + 2, &size);
        outcome.msg1.assign(msg1, size);
    }
    lua_settop(L, base);
    lua_pushnil(L);
    lua_setglobal(L, "payload");
    lua_gc(L, LUA_GCCOLLECT, 0);
    return outcome;
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<Fault, Entry>> {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_EQ(openModule(L), LUA_OK) << lua_tostring(L, -1);
    }
    void TearDown() override { lua_close(L); }

    lua_State* L = nullptr;
};

TEST_P(FaultMatrix, CallerGetsItsReplyAndNothingIsLeftOpen) {
    const auto& [fault, entry] = GetParam();
    const std::string text(fault.requestText, 'c');
    const Bean expected = expectedReply(fault);
    const Descriptors before = openDescriptors();
    {
        std::optional<TestService> service;
        if (fault.behaviour) service.emplace(fault.behaviour, exportedPort());
        const long held = liveAllocations();
        {
            const Outcome got = entry == Entry::exported ? callExported(text) : callLua(L, text);
            EXPECT_EQ(got.flag, expected.flag);
            EXPECT_EQ(got.msg1, expected.msg1);
            if (entry == Entry::exported) {
                EXPECT_EQ(got.everyField, fieldsOf(expected));
            }
        }
        EXPECT_EQ(liveAllocations(), held) << "C++ allocations left behind by the call";
        if (service) {
            EXPECT_EQ(service->accepted(), 1u);
        }
    }
    // The service is gone with all of its own descriptors, so whatever is new is the caller's.
    EXPECT_EQ(newDescriptors(before, openDescriptors()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Values(Entry::exported, Entry::lua)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Entry::exported ? "_exported" : "_lua");
                         });

// Port files that name no port this process may contact. A live service stands by on a port that
// the low 16 bits of some of the texts would name, and must never see a connection.
class PortFileFault : public ::testing::TestWithParam<const char*> {};

std::string portFileText(const std::string& kind, std::uint16_t livePort, std::uint16_t closedPort) {
    if (kind == "closed_port") return std::to_string(closedPort) + "\n";
    if (kind == "port_0") return "0";
    if (kind == "65536") return "65536";
    if (kind == "65536_plus_live_port") return std::to_string(65536 + livePort);
    if (kind == "negative") return "-1";
    if (kind == "negative_wrapping_to_live_port") return "-" + std::to_string(65536 - livePort);
    if (kind == "ten_to_the_20") return "100000000000000000000";
    return "not a number";
}

TEST_P(PortFileFault, GivesTheDefaultReplyWithoutAConnection) {
    std::uint16_t closedPort;
    {
        TestService gone(rireruve::testing::answer(kReply));
        closedPort = gone.port();
    }
    const Descriptors before = openDescriptors();
    {
        TestService live(rireruve::testing::answer(kReply));
        TempDir dir;
        const std::string portFile = dir.write("shell_port", portFileText(GetParam(), live.port(), closedPort));
        const long held = liveAllocations();
        {
            const std::unique_ptr<Bean> reply(rireruve::exchange::exchangeWith(Bean(0x8003), portFile.c_str()));
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(fieldsOf(*reply), fieldsOf(Bean(0)));
        }
        EXPECT_EQ(liveAllocations(), held);
        EXPECT_EQ(live.accepted(), 0u);
    }
    EXPECT_EQ(newDescriptors(before, openDescriptors()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, PortFileFault,
                         ::testing::Values("closed_port", "port_0", "65536", "65536_plus_live_port", "negative",
                                           "negative_wrapping_to_live_port", "ten_to_the_20", "not_a_number"),
                         [](const auto& info) { return std::string(info.param); });

// Port files that exist but hold no bytes to read without waiting: each is answered at once with
// the default reply, and neither the default port nor anything else is contacted.
TEST(PortFileThatIsNoFile, GivesTheDefaultReplyAtOnce) {
    TestService atDefaultPort(rireruve::testing::answer(kReply), kDefaultPort);
    TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe whose writing end stays open and silent: a read of it would wait for ever.
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::filesystem::path linkToPipe = dir.path() / "link_to_pipe";
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(pipeEnds[0]), linkToPipe);
    for (const std::string& portFile : {fifo, linkToPipe.string(), dir.path().string()}) {
        const std::unique_ptr<Bean> reply(rireruve::exchange::exchangeWith(Bean(0x8003), portFile.c_str()));
        EXPECT_EQ(fieldsOf(*reply), fieldsOf(Bean(0))) << portFile;
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(atDefaultPort.accepted(), 0u);
}

// The library called from a process of its own (tests/unit/constrained_client.cpp), so that its
// limits stay there; its last line says how many replies were not the default reply.
std::string constrainedRun(const std::vector<std::string>& arguments, int& status) {
    std::vector<std::string> command = {RIRERUVE_CONSTRAINED_CLIENT};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess child(command);
    const std::vector<std::string> lines = child.remainingLines();
    const std::string errors = child.errorOutput();
    status = child.waitForExit();
    if (status != 0 && status != 77) ADD_FAILURE() << "constrained client: " << errors;
    return lines.empty() ? std::string() : lines.back();
}

// Short of descriptors, the port file cannot be opened: that says nothing about where the service
// listens, so nothing may go to the default port in its stead.
struct Scarcity {
    const char* name;
    int threads;
    int callsEach;
    int freeDescriptors;
};

void PrintTo(const Scarcity& scarcity, std::ostream* os) { *os << scarcity.name; }

class ShortOfDescriptors : public ::testing::TestWithParam<Scarcity> {};

TEST_P(ShortOfDescriptors, SendsNothingToTheDefaultPort) {
    const Scarcity& scarcity = GetParam();
    TestService atDefaultPort(rireruve::testing::answer(kReply), kDefaultPort);
    TestService named(rireruve::testing::answer(kReply), 0, 4);
    int status = 0;
    const std::string summary =
        constrainedRun({named.portFile(), std::to_string(scarcity.threads), std::to_string(scarcity.callsEach),
                        "--free-descriptors", std::to_string(scarcity.freeDescriptors)},
                       status);
    EXPECT_EQ(status, 0);
    const int total = scarcity.threads * scarcity.callsEach;
    // One descriptor is the socket's, so no exchange can read the port file and none is answered.
    if (scarcity.freeDescriptors == 1) {
        EXPECT_EQ(summary, "answered 0 of " + std::to_string(total));
    }
    EXPECT_EQ(summary.rfind("answered ", 0), 0u) << summary;
    EXPECT_EQ(atDefaultPort.accepted(), 0u) << summary;
}

INSTANTIATE_TEST_SUITE_P(Table, ShortOfDescriptors,
                         ::testing::Values(Scarcity{"one_free", 1, 200, 1},
                                           Scarcity{"sixteen_threads_eight_free", 16, 100, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A port file this process may not read is as good as none: an app without storage rights talks
// to a service on the default port.
TEST(UnreadablePortFile, GoesToTheDefaultPort) {
    constexpr uid_t kNobody = 65534;
    TestService atDefaultPort(rireruve::testing::answer(kReply), kDefaultPort);
    TestService named(rireruve::testing::answer(R"({"msg1":"named"})"));
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const std::string portFile = dir.write("shell_port", std::to_string(named.port()));
    std::filesystem::permissions(portFile, std::filesystem::perms::none);
    std::vector<std::string> arguments = {portFile, "1", "1"};
    if (::geteuid() == 0) arguments.insert(arguments.end(), {"--user", std::to_string(kNobody)});
    int status = 0;
    const std::string summary = constrainedRun(arguments, status);
    if (status == 77) GTEST_SKIP() << "cannot run a process as a user without the right to read the file";
    EXPECT_EQ(summary, "answered 1 of 1");
    EXPECT_EQ(atDefaultPort.accepted(), 1u);
    EXPECT_EQ(named.accepted(), 0u);
}

}  // namespace
