// The stand-in tool's reading of the port file that a command's library would read: a file that is
// there but cannot be read sends the library nowhere (port 0), never to the fixed port, so a tool
// on the fixed port must still give the command a port file of its own. The run has a network
// namespace of its own, where the fixed port is free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/standin_tool.h"

namespace {

using rireruve::testing::ChildProcess;
using rireruve::testing::kListening;
using rireruve::testing::tool;

TEST(StandInToolPortFile, AnUnreadablePortFileIsNoPortSoTheFixedPortIsGivenToTheCommand) {
    if (ChildProcess({"unshare", "--mount", "true"}).waitForExit() != 0) {
        GTEST_SKIP() << "the test needs a mount namespace of its own, which takes root here";
    }
    // Each makes /mnt/sdcard/shell_port something the library opens or finds but cannot read.
    const std::vector<std::string> unreadable = {
        "mkdir shell_port",
        "mkfifo shell_port",
        "ln -s shell_port shell_port",
        "ln -s /dev/zero shell_port",
    };
    for (const std::string& make : unreadable) {
        // A throwaway mount namespace holds the device's storage, so this machine's /mnt is never
        // written.
        const std::string storage =
            "mount -t tmpfs storage /mnt && mkdir /mnt/sdcard && cd /mnt/sdcard && " + make + " && exec \"$@\"";
        std::vector<std::string> argv = {"unshare", "--mount", "sh", "-c", storage, "sh"};
        for (const std::string& word : tool({"--", RIRERUVE_STANDIN_CLIENT})) argv.push_back(word);
        ChildProcess running(argv);
        const auto lines = running.remainingLines();
        ASSERT_EQ(lines.size(), 4u) << make << "\n" << running.errorOutput();
        EXPECT_EQ(lines[0], kListening + "12333") << make;
        EXPECT_EQ(lines[2], "true getQKOpenVPN ok") << make << ": the command's request missed the tool";
        EXPECT_EQ(lines[3], "rireruve-standin: stopped after 1 request") << make;
        EXPECT_EQ(running.waitForExit(), 0) << make;
    }
}

}  // namespace
