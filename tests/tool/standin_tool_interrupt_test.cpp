// A command that ignores the signal the tool passes on: a second SIGINT ends it, and the tool.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/standin_tool.h"

namespace {

using namespace std::chrono_literals;
using rireruve::testing::ChildProcess;
using rireruve::testing::commandAgainstTheTool;
using rireruve::testing::kListening;

TEST(StandInToolInterrupt, ASecondSigintKillsACommandThatIgnoredTheFirst) {
    // The shell runs its trap between one sleep and the next, and says so: the first SIGINT has
    // then been passed on and ignored.
    const std::string script = "trap 'echo ignored' INT TERM; echo ready; while :; do sleep 0.05; done";
    ChildProcess tool(commandAgainstTheTool({"/bin/sh", "-c", script}));
    std::string line;
    ASSERT_TRUE(tool.readLine(line));
    if (line.rfind(kListening, 0) != 0) GTEST_SKIP() << "the tool cannot run a command here: " << tool.errorOutput();
    ASSERT_TRUE(tool.readLine(line));
    ASSERT_EQ(line, "ready");
    tool.signal(SIGINT);
    ASSERT_TRUE(tool.readLine(line));
    ASSERT_EQ(line, "ignored");
    tool.signal(SIGINT);
    auto rest = std::async(std::launch::async, [&tool] { return tool.remainingLines(); });
    if (rest.wait_for(60s) != std::future_status::ready) {
        tool.signal(SIGKILL);
        rest.wait();
        FAIL() << "the tool kept waiting for the command";
    }
    const std::vector<std::string> lines = rest.get();
    EXPECT_EQ(tool.waitForExit(), 128 + SIGKILL);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "rireruve-standin: stopped after 0 requests");
}

}  // namespace
