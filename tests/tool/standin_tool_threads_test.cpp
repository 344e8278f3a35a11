// The tool where the system gives it fewer threads than it would start: it says so once, serves
// every connection in turn, and its run goes on to its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "exchange/service_channel.h"
#include "standin/replies/reply_table.h"
#include "support/bean_text.h"
#include "support/standin_tool.h"
#include "support/temp_dir.h"

namespace {

using rireruve::testing::fieldsOf;
using rireruve::testing::kListening;

constexpr int kNoTaskLimit = 77;
// Tasks the tool may have: its main thread and two that serve; it would start four.
constexpr rlim_t kTasks = 3;
constexpr int kExchanges = 8;

// The tool, started with `options` under a limit of kTasks tasks, its output on pipes. Root is
// exempt from the limit, so root runs it as a user no process has; any other user counts its
// tasks afresh in a user namespace of its own. The program is opened before the user changes, so
// that the tool runs from a checkout other users cannot enter.
class LimitedTool {
public:
    explicit LimitedTool(const std::vector<std::string>& options) {
        std::vector<std::string> argv = rireruve::testing::tool(options);
        std::vector<char*> args;
        for (std::string& word : argv) args.push_back(word.data());
        args.push_back(nullptr);
        const int program = ::open(args[0], O_RDONLY | O_CLOEXEC);
        int out[2], err[2];
        if (program < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot start the tool");
        }
        const uid_t unused = 2000000000u + static_cast<uid_t>(::getpid() % 100000);
        const bool root = ::geteuid() == 0;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Between fork and exec: async-signal-safe calls only.
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            const bool alone = root ? ::setgroups(0, nullptr) == 0 && ::setgid(unused) == 0 && ::setuid(unused) == 0
                                    : ::unshare(CLONE_NEWUSER) == 0;
            const rlimit limit{kTasks, kTasks};
            if (!alone || ::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(kNoTaskLimit);
            ::fexecve(program, args.data(), environ);
            ::_exit(127);
        }
        ::close(program);
        ::close(out[1]);
        ::close(err[1]);
        out_ = ::fdopen(out[0], "r");
        err_ = err[0];
    }
    LimitedTool(const LimitedTool&) = delete;
    LimitedTool& operator=(const LimitedTool&) = delete;
    ~LimitedTool() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitForExit();
        }
        if (out_ != nullptr) std::fclose(out_);
        ::close(err_);
    }

    bool readLine(std::string& line) {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, out_) == nullptr) return false;
        line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return true;
    }
    std::string errorOutput() {
        std::string all;
        char chunk[4096];
        for (ssize_t got; (got = ::read(err_, chunk, sizeof chunk)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            all.append(chunk, static_cast<std::size_t>(got));
        }
        return all;
    }
    int waitForExit() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int err_ = -1;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(StandInToolThreads, ServesEveryConnectionUnderATaskLimitAndSaysSoOnce) {
    if (rireruve::testing::tool().size() > 1)
        GTEST_SKIP() << "the tool runs under an emulator, whose threads count too";
    LimitedTool tool({"--port", "0", "--count", std::to_string(kExchanges)});
    std::string first;
    if (!tool.readLine(first)) {
        const int status = tool.waitForExit();
        if (status == kNoTaskLimit) GTEST_SKIP() << "no user here to be limited to " << kTasks << " tasks";
        FAIL() << "the tool ended with " << status << ": " << tool.errorOutput();
    }
    ASSERT_EQ(first.rfind(kListening, 0), 0u) << first;
    rireruve::testing::TempDir dir;
    const std::string portFile = dir.write("shell_port", first.substr(kListening.size()));
    // More exchanges at once than the tool has threads: the rest wait their turn.
    std::vector<std::future<std::unique_ptr<Bean>>> exchanges;
    for (int i = 0; i < kExchanges; ++i) {
        exchanges.push_back(std::async(std::launch::async, [&portFile] {
            return std::unique_ptr<Bean>(rireruve::exchange::exchangeWith(Bean(0x8003), portFile.c_str()));
        }));
    }
    for (auto& exchange : exchanges) {
        EXPECT_EQ(fieldsOf(*exchange.get()), fieldsOf(rireruve::standin::defaultReply(0x8003)));
    }
    std::vector<std::string> lines;
    for (std::string line; tool.readLine(line);) lines.push_back(line);
    const std::string errors = tool.errorOutput();
    EXPECT_EQ(tool.waitForExit(), 0) << errors;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "rireruve-standin: stopped after " + std::to_string(kExchanges) + " requests");
    EXPECT_EQ(occurrences(errors, "cannot start another thread"), 1u) << errors;
}

// Where the limit leaves no task for the command or the control channel's thread, the tool says
// which limit in words, not errno's "Resource temporarily unavailable", and runs nothing.
TEST(StandInToolThreads, SaysInWordsThatTheTaskLimitStopsTheCommand) {
    if (rireruve::testing::tool().size() > 1)
        GTEST_SKIP() << "the tool runs under an emulator, whose threads count too";
    LimitedTool tool({"--port", "0", "--", "/bin/sh", "-c", "echo ran"});
    std::vector<std::string> lines;
    for (std::string line; tool.readLine(line);) lines.push_back(line);
    const std::string errors = tool.errorOutput();
    const int status = tool.waitForExit();
    if (status == kNoTaskLimit) GTEST_SKIP() << "no user here to be limited to " << kTasks << " tasks";
    if (errors.find("cannot give the command a ") != std::string::npos) {
        GTEST_SKIP() << "this system gives the limited tool no private port file: " << errors;
    }
    EXPECT_NE(status, 0);
    EXPECT_NE(errors.find("the limit on tasks is reached (ulimit -u, or a container's pids limit)"), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("Resource temporarily unavailable"), std::string::npos) << errors;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ran"), 0) << "the command ran";
}

}  // namespace
