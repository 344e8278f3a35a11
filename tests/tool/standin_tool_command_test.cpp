// The stand-in tool running a command: a command that uses the library reaches the tool on any
// port, or the tool refuses to run it; the tool exits with the command's status, and the command
// does not outlive the tool.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_location.h"
#include "rireruve/Bean.h"
#include "standin/checks/request_log.h"
#include "support/child_process.h"
#include "support/standin_tool.h"
#include "support/temp_dir.h"

namespace {

using rireruve::standin::requestLine;
using rireruve::testing::ChildProcess;
using rireruve::testing::commandAgainstTheTool;
using rireruve::testing::kListening;
using rireruve::testing::TempDir;
using rireruve::testing::tool;

// Whether this system lets a process have a mount namespace of its own, as root or in a user
// namespace of its own: the calls the tool makes, in a child of this process.
bool privateMountsAllowed() {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool entered = ::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        // Inside a chroot, say, the namespace is granted but its root is no mount point to make
        // private, and the tool refuses.
        const bool privateRoot = entered && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ::_exit(privateRoot ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr const char* kNoPrivateMounts =
    "this system allows no private mount namespace (as root or in a user namespace), which the tool "
    "needs to run a command against a port the library would not call; the refusal test covers it";

// The machine's own port file, to show that running a command leaves it as it was.
std::string machinePortFile() {
    std::ifstream file(rireruve::exchange::kPortFilePath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const bool directory =
        std::filesystem::is_directory(std::filesystem::path(rireruve::exchange::kPortFilePath).parent_path());
    return (directory ? "directory, " : "no directory, ") + (file ? "file " + text.str() : "no file");
}

// The tool on a free port runs the client program, whose request must reach it. `argv` starts the
// tool (with whatever changes its user first) and names the client as its command.
void expectTheCommandReachesTheTool(const std::vector<std::string>& argv) {
    const std::string portFileBefore = machinePortFile();
    ChildProcess running(argv);
    Bean request(0x8003);
    request.msg1 = "alice";
    request.msg2 = "s3cret";
    const auto lines = running.remainingLines();
    ASSERT_EQ(lines.size(), 4u) << running.errorOutput();
    EXPECT_EQ(lines[0].rfind(kListening, 0), 0u);
    EXPECT_EQ(rireruve::testing::untimed(lines[1]), requestLine(1, request, true));
    EXPECT_EQ(lines[2], "true getQKOpenVPN ok");
    EXPECT_EQ(lines[3], "rireruve-standin: stopped after 1 request");
    EXPECT_EQ(running.waitForExit(), 0);
    EXPECT_EQ(running.errorOutput(), "");
    EXPECT_EQ(machinePortFile(), portFileBefore);
}

TEST(StandInToolCommand, ReachesTheToolOnAFreePort) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    expectTheCommandReachesTheTool(commandAgainstTheTool({RIRERUVE_STANDIN_CLIENT}));
}

// Without root's privilege the tool needs a user namespace, which the kernel gives only to a
// process of one thread. Under an emulator the tool's process has more (qemu-user keeps a thread
// of its own), and the tool refuses instead.
bool toolRunsUnderAnEmulator() { return tool().size() > 1; }

// The tool, the client and the library the client loads, copied into a directory every user may
// enter: the build tree may lie where only its owner can, as a checkout in root's home (mode 0700)
// does. The client finds its library there by LD_LIBRARY_PATH, which comes before its runpath.
class CopiesForAnyUser {
public:
    CopiesForAnyUser()
        : tool_(copy(tool().back())),
          client_(copy(std::vector<std::string>{RIRERUVE_STANDIN_CLIENT}.back())),
          library_(copy(RIRERUVE_CLIENT_LIBRARY)) {
        using std::filesystem::perms;
        std::filesystem::permissions(dir_.path(), perms::owner_all | perms::group_read | perms::group_exec |
                                                      perms::others_read | perms::others_exec);
    }

    // `prefix`, then the copied tool on a free port running the copied client.
    std::vector<std::string> commandAfter(std::vector<std::string> prefix) const {
        for (const std::string& word : {std::string("env"), "LD_LIBRARY_PATH=" + dir_.path().string(), tool_,
                                        std::string("--port"), std::string("0"), std::string("--"), client_}) {
            prefix.push_back(word);
        }
        return prefix;
    }

private:
    std::string copy(const std::string& program) const {
        const std::filesystem::path copied = dir_.path() / std::filesystem::path(program).filename();
        std::filesystem::copy_file(program, copied);
        return copied.string();
    }

    TempDir dir_;
    std::string tool_, client_, library_;
};

TEST(StandInToolCommand, ReachesTheToolOnAFreePortForAnUnprivilegedUser) {
    if (::getuid() != 0) GTEST_SKIP() << "this user is unprivileged already: the test above covers it";
    if (toolRunsUnderAnEmulator()) {
        GTEST_SKIP() << "the tool runs under an emulator, whose own thread keeps the kernel from giving "
                        "its process a user namespace";
    }
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = nobody;
    for (const char* word : {"unshare", "--user", "--mount", "true"}) probe.push_back(word);
    if (ChildProcess(probe).waitForExit() != 0) {
        GTEST_SKIP() << "this system gives an unprivileged user no user namespace (or has no setpriv)";
    }
    std::vector<std::string> folder = nobody;
    for (const char* word : {"sh", "-c", "d=$(mktemp -d) && rmdir \"$d\""}) folder.push_back(word);
    if (ChildProcess(folder).waitForExit() != 0) {
        const char* tmp = std::getenv("TMPDIR");
        GTEST_SKIP() << "TMPDIR (" << (tmp != nullptr ? tmp : "/tmp")
                     << ") is closed to other users, and the tool, run as one, makes its control folder there";
    }
    const CopiesForAnyUser copies;
    expectTheCommandReachesTheTool(copies.commandAfter(nobody));
}

// A device's storage, with a port file naming another port, stands in a throwaway mount namespace
// (unshare's mounts are private), so that this machine's own /mnt is never written.
TEST(StandInToolCommand, CoversAPortFileNamingAnotherPortAndKeepsTheRestOfTheStorage) {
    if (ChildProcess({"unshare", "--mount", "true"}).waitForExit() != 0) {
        GTEST_SKIP() << "the test needs a mount namespace of its own, which takes root here";
    }
    const std::string storage =
        "mount -t tmpfs storage /mnt && mkdir -p /mnt/sdcard/photos && echo 4000 > /mnt/sdcard/shell_port && "
        "echo kept > /mnt/sdcard/photos/1 && \"$@\" && echo after: $(cat /mnt/sdcard/shell_port)";
    ChildProcess running(
        commandAgainstTheTool({"/bin/sh", "-c", "echo $(cat /mnt/sdcard/shell_port); cat /mnt/sdcard/photos/1"},
                              {"unshare", "--mount", "sh", "-c", storage, "sh"}));
    const auto lines = running.remainingLines();
    ASSERT_EQ(lines.size(), 5u) << running.errorOutput();
    ASSERT_EQ(lines[0].rfind(kListening, 0), 0u);
    EXPECT_EQ(lines[1], lines[0].substr(kListening.size()));
    EXPECT_EQ(lines[2], "kept");
    EXPECT_EQ(lines[3], "rireruve-standin: stopped after 0 requests");
    EXPECT_EQ(lines[4], "after: 4000");
    EXPECT_EQ(running.waitForExit(), 0);
}

// The command must not outlive a tool that is killed without a chance to stop it, nor the tool's
// control folder, which a helper would take for a live tool's. This process takes in the orphan, as
// a subreaper, so that it can see how the command ended.
TEST(StandInToolCommand, IsKilledWhenTheToolIsKilled) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        GTEST_SKIP() << "this system lets no process take in orphans (a subreaper), which the test needs to see "
                        "how the command ended";
    }
    ChildProcess running(
        commandAgainstTheTool({"/bin/sh", "-c", "echo $$; echo \"$RIRERUVE_STANDIN_CONTROL\"; exec sleep 30"}));
    std::string listening, pid, folder;
    ASSERT_TRUE(running.readLine(listening) && running.readLine(pid) && running.readLine(folder))
        << running.errorOutput();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    running.signal(SIGKILL);
    EXPECT_EQ(running.waitForExit(), 128 + SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(std::stoi(pid), &status, 0), std::stoi(pid));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the command ended with status " << status;
    // The watchdog, an orphan here too, removes the folder before it ends.
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

// With --log or --quiet the standard output is the command's alone, as a test runner's JSON or
// JUnit report needs it; the log file holds the tool's lines.
TEST(StandInToolCommand, LeavesTheStandardOutputToTheCommandWithLogOrQuiet) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    TempDir dir;
    const std::string log = (dir.path() / "tool.log").string();
    for (const std::vector<std::string>& option : {std::vector<std::string>{"--log", log}, {"--quiet"}}) {
        std::vector<std::string> argv = option;
        for (const char* word : {"--port", "0", "--", RIRERUVE_STANDIN_CLIENT}) argv.push_back(word);
        ChildProcess running(tool(argv));
        EXPECT_EQ(running.remainingLines(), std::vector<std::string>{"true getQKOpenVPN ok"}) << option[0];
        EXPECT_EQ(running.waitForExit(), 0) << running.errorOutput();
    }
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind(kListening, 0), 0u) << lines[0];
    EXPECT_EQ(lines[2], "rireruve-standin: stopped after 1 request");
}

TEST(StandInToolCommand, RefusesBeforeRunningWhenItCannotPointTheLibraryAtItsPort) {
    // Where the system allows private mounts, a user namespace without an id mapping takes them
    // away: there the tool has no privilege and cannot make a user namespace of its own.
    std::vector<std::string> prefix;
    if (privateMountsAllowed()) {
        prefix = {"unshare", "--user"};
        if (ChildProcess({"unshare", "--user", "true"}).waitForExit() != 0) {
            GTEST_SKIP() << "this system allows private mounts but no user namespace to take them away in";
        }
    }
    TempDir dir;
    const std::string ran = (dir.path() / "ran").string();
    ChildProcess refused(commandAgainstTheTool({"/bin/sh", "-c", "echo > " + ran}, prefix));
    EXPECT_EQ(refused.remainingLines(), std::vector<std::string>{}) << "it listened";
    EXPECT_EQ(refused.waitForExit(), 2);
    const std::string message = refused.errorOutput();
    EXPECT_EQ(message.rfind("rireruve-standin: the library in the command would call port ", 0), 0u) << message;
    EXPECT_NE(message.find(
                  ", not a free port, and the tool cannot give the command a /mnt/sdcard/shell_port of its own here ("),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Listen where the library looks, with --port "), std::string::npos) << message;
    // Root is refused only where the system allows no private mounts (a chroot, say), so more
    // privilege is advised only to a tool without it.
    const bool toolIsRoot = prefix.empty() && ::geteuid() == 0;
    EXPECT_EQ(message.find(", or run the tool as root") != std::string::npos, !toolIsRoot) << message;
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the command ran";
}

// Whether process `pid` has ended: gone, or a zombie that its parent has yet to collect.
bool hasEnded(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    if (!file) return true;
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The state follows the command's name, which may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// What the command starts is ended with the tool, however the tool ends: its group is killed at
// the end of a run, and by the watchdog when the tool itself is killed.
TEST(StandInToolCommand, EndsTheCommandsWholeTreeHoweverItEnds) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    for (const int stop : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
        // A background job of a shell ignores SIGINT, so only the end of its group can end it.
        ChildProcess running(commandAgainstTheTool({"/bin/sh", "-c", "sleep 30 & echo $!; wait"}));
        std::string listening, pid;
        ASSERT_TRUE(running.readLine(listening) && running.readLine(pid)) << running.errorOutput();
        running.signal(stop);
        running.waitForExit();
        const pid_t grandchild = std::stoi(pid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!hasEnded(grandchild) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(hasEnded(grandchild)) << "the command's child outlived the tool ended by " << ::strsignal(stop);
        ::kill(grandchild, SIGKILL);
    }
}

// A command killed by a signal is named so, and never taken for an exit status, whatever number a
// shell would give it; a command that exits with that number has one.
TEST(StandInToolCommand, NamesTheSignalThatKilledTheCommandAndTakesItForNoStatus) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    struct Case {
        std::vector<std::string> status;
        std::string script;
        int exit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "kill -KILL $$", 128 + SIGKILL, "rireruve-standin: the command was killed by SIGKILL\n"},
        {{"--command-status", "137"},
         "kill -KILL $$",
         3,
         "rireruve-standin: the command was killed by SIGKILL\n"
         "rireruve-standin: the command was killed by SIGKILL, not ended with status 137\n"},
        {{"--command-status", "137"}, "exit 137", 0, ""},
        // A signal's status holds no exit status, which reads as 0: a killed command is no success.
        {{"--command-status", "0"},
         "kill -KILL $$",
         3,
         "rireruve-standin: the command was killed by SIGKILL\n"
         "rireruve-standin: the command was killed by SIGKILL, not ended with status 0\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = {"--port", "0"};
        options.insert(options.end(), c.status.begin(), c.status.end());
        for (const char* word : {"--", "/bin/sh", "-c"}) options.push_back(word);
        options.push_back(c.script);
        ChildProcess running(tool(options));
        running.remainingLines();
        EXPECT_EQ(running.waitForExit(), c.exit) << c.script;
        EXPECT_EQ(running.errorOutput(), c.message) << c.script;
    }
}

TEST(StandInToolCommand, ExitsWithTheCommandsStatus) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"/bin/sh", "-c", "exit 0"}, 0},
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        {{"/nonexistent/command"}, 127},
        {{"rireruve-no-such-command"}, 127},
    };
    for (const auto& [command, status] : cases) {
        ChildProcess running(commandAgainstTheTool(command));
        const auto lines = running.remainingLines();
        ASSERT_FALSE(lines.empty()) << command.back() << running.errorOutput();
        EXPECT_EQ(lines[0].rfind(kListening, 0), 0u);
        EXPECT_EQ(running.waitForExit(), status) << command.back();
        if (status != 127) {
            EXPECT_EQ(lines, (std::vector<std::string>{lines[0], "rireruve-standin: stopped after 0 requests"}));
        }
    }
    ChildProcess missing(commandAgainstTheTool({"/nonexistent/command"}));
    EXPECT_EQ(missing.waitForExit(), 127);
    EXPECT_EQ(missing.errorOutput(), "rireruve-standin: cannot run /nonexistent/command: No such file or directory\n");
}

}  // namespace
