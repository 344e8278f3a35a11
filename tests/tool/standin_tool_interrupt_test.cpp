// A command that ignores the signal the tool passes on: a second one ends it, and the tool.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/standin_tool.h"

namespace {

using namespace std::chrono_literals;
using rireruve::testing::ChildProcess;
using rireruve::testing::commandAgainstTheTool;
using rireruve::testing::kListening;

// The tool's lines still to come once it has ended; none if it has not ended within a minute,
// and it is then killed.
std::optional<std::vector<std::string>> linesToTheEnd(ChildProcess& tool) {
    auto rest = std::async(std::launch::async, [&tool] { return tool.remainingLines(); });
    if (rest.wait_for(60s) != std::future_status::ready) {
        tool.signal(SIGKILL);
        rest.wait();
        return std::nullopt;
    }
    return rest.get();
}

// Whichever of SIGINT, SIGTERM and SIGHUP comes second, it kills: a user is never left without a way
// to stop the tool.
TEST(StandInToolInterrupt, ASecondStopSignalKillsACommandThatIgnoredTheFirst) {
    const std::vector<std::pair<int, int>> signals = {{SIGINT, SIGINT},  {SIGINT, SIGTERM}, {SIGTERM, SIGTERM},
                                                      {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}, {SIGTERM, SIGHUP}};
    for (const auto& [first, second] : signals) {
        // The shell runs its trap between one sleep and the next, and says so: the first signal
        // has then been passed on and ignored.
        const std::string script = "trap 'echo ignored' INT TERM HUP; echo ready; while :; do sleep 0.05; done";
        ChildProcess tool(commandAgainstTheTool({"/bin/sh", "-c", script}));
        std::string line;
        ASSERT_TRUE(tool.readLine(line));
        if (line.rfind(kListening, 0) != 0)
            GTEST_SKIP() << "the tool cannot run a command here: " << tool.errorOutput();
        ASSERT_TRUE(tool.readLine(line));
        ASSERT_EQ(line, "ready");
        tool.signal(first);
        ASSERT_TRUE(tool.readLine(line));
        ASSERT_EQ(line, "ignored");
        tool.signal(second);
        const std::optional<std::vector<std::string>> rest = linesToTheEnd(tool);
        if (!rest) FAIL() << "the tool kept waiting for the command after " << first << ", then " << second;
        const std::vector<std::string>& lines = *rest;
        EXPECT_EQ(tool.waitForExit(), 128 + SIGKILL) << first << ", then " << second;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "rireruve-standin: stopped after 0 requests");
    }
}

// The signal goes to the command's whole group, not to the command alone: a program the command
// waits for (a test runner's worker) stops on it as well, in its own way, and the command then ends.
TEST(StandInToolInterrupt, TheStopSignalReachesEveryProcessOfTheCommand) {
    // The outer shell runs its trap only once the inner one has ended; only the group's signal
    // ends the inner one.
    const std::string inner =
        "trap 'echo inner stopped; exit 0' INT TERM HUP; echo ready; while :; do sleep 0.05; done";
    const std::string script = "trap 'echo outer stopped' INT TERM HUP; /bin/sh -c \"" + inner + "\"";
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        ChildProcess tool(commandAgainstTheTool({"/bin/sh", "-c", script}));
        std::string line;
        ASSERT_TRUE(tool.readLine(line));
        if (line.rfind(kListening, 0) != 0)
            GTEST_SKIP() << "the tool cannot run a command here: " << tool.errorOutput();
        ASSERT_TRUE(tool.readLine(line));
        ASSERT_EQ(line, "ready");
        tool.signal(stop);
        const std::optional<std::vector<std::string>> rest = linesToTheEnd(tool);
        if (!rest) FAIL() << "the command's own child never had " << stop;
        EXPECT_EQ(*rest, (std::vector<std::string>{"inner stopped", "outer stopped",
                                                   "rireruve-standin: stopped after 0 requests"}))
            << stop;
        EXPECT_EQ(tool.waitForExit(), 0) << stop;
    }
}

}  // namespace
