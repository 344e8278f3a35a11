// The tool's time limit: whatever waits (a command that sleeps far longer, one that ignores
// SIGTERM, a reply that waits on purpose), the run ends at its limit, the command's whole group
// with it, saying so, with status 124. Limits are short and the waits far longer, so that what is
// tested is the end and its message, never a speed.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_channel.h"
#include "rireruve/Bean.h"
#include "standin/program/command_line.h"
#include "standin/program/test_time_limit.h"
#include "standin/replies/reply_plan.h"
#include "support/bean_text.h"
#include "support/child_process.h"
#include "support/standin_tool.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using rireruve::standin::parseCommandLine;
using rireruve::standin::ReplyPlan;
using rireruve::standin::TestTimeLimit;
using rireruve::testing::ChildProcess;
using rireruve::testing::kListening;
using rireruve::testing::TempDir;
using rireruve::testing::tool;

constexpr const char* kNoCommandHere = "the tool cannot run a command here";

// What a run ended with, its standard output and error apart.
struct Ending {
    int status = -1;
    std::vector<std::string> lines;
    std::string errors;
};

// Waits for the tool's end, far longer than any limit below: a tool that ignored its limit fails
// the test (and is killed) instead of hanging the suite.
Ending endOf(ChildProcess& program) {
    auto rest = std::async(std::launch::async, [&program] { return program.remainingLines(); });
    if (rest.wait_for(60s) != std::future_status::ready) {
        program.signal(SIGKILL);
        rest.wait();
        ADD_FAILURE() << "the tool outlived its time limit by a minute";
        return {};
    }
    Ending ending;
    ending.lines = rest.get();
    ending.errors = program.errorOutput();
    ending.status = program.waitForExit();
    return ending;
}

std::string limitMessage(const std::string& seconds, const std::string& how) {
    return "rireruve-standin: the time limit of " + seconds + " s (--time-limit) ran out: " + how + "\n";
}

TEST(StandInToolTimeLimit, EndsARunWithoutACommandThatWaitsForRequests) {
    ChildProcess program(tool({"--port", "0", "--count", "5", "--time-limit", "0.2"}));
    const Ending ending = endOf(program);
    EXPECT_EQ(ending.status, 124);
    EXPECT_EQ(ending.errors, limitMessage("0.2", "the tool stopped serving"));
    ASSERT_FALSE(ending.lines.empty());
    EXPECT_EQ(ending.lines.back(), "rireruve-standin: stopped after 0 requests");
}

// A reply that waits on purpose holds up neither the end nor its client: the client gets its
// default reply when the run ends.
TEST(StandInToolTimeLimit, ARequestThatWaitsOnPurposeDoesNotHoldTheEnd) {
    TempDir dir;
    const std::string replies = dir.write("replies.txt", "getBalance delay=600000\n");
    ChildProcess program(tool({"--port", "0", "--replies", replies, "--time-limit", "0.5"}));
    std::string line;
    ASSERT_TRUE(program.readLine(line) && line.rfind(kListening, 0) == 0) << program.errorOutput();
    const std::string portFile = dir.write("shell_port", line.substr(kListening.size()));
    auto reply = std::async(std::launch::async, [&portFile] {
        return std::unique_ptr<Bean>(rireruve::exchange::exchangeWith(Bean(0x8006), portFile.c_str()));
    });
    const Ending ending = endOf(program);
    EXPECT_EQ(ending.status, 124);
    EXPECT_EQ(ending.errors, limitMessage("0.5", "the tool stopped serving"));
    ASSERT_EQ(reply.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(rireruve::testing::fieldsOf(*reply.get()), rireruve::testing::fieldsOf(Bean(0)));
}

// The differences found so far are reported as ever; the status says that the run did not end.
TEST(StandInToolTimeLimit, ReportsTheDifferencesAndEndsWithItsOwnStatus) {
    TempDir dir;
    const std::string expected = dir.write("expected.txt", "getBalance\n");
    ChildProcess program(tool({"--port", "0", "--expect", expected, "--time-limit", "0.2"}));
    const Ending ending = endOf(program);
    EXPECT_EQ(ending.status, 124);
    EXPECT_EQ(ending.errors, limitMessage("0.2", "the tool stopped serving") +
                                 "rireruve-standin: the requests differ from " + expected +
                                 ":\n  missing: line 1 getBalance (getQKBalance), after the last request\n");
}

// The command's whole group ends: SIGTERM first, and SIGKILL for what ignores it, a child the
// command started included, and one that left the group with setsid. The test takes in the orphaned child, to see how
// it ended. The limit leaves the shell time to start its child and say which it is, however busy the machine.
TEST(StandInToolTimeLimit, EndsTheCommandAndAllItStartedEvenWhatIgnoresSigterm) {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        GTEST_SKIP() << "this system lets no process take in orphans (a subreaper), which the test needs to see "
                        "how the command's child ended";
    }
    struct Case {
        std::string script;  // prints the process id of a child it starts
        int childSignal;     // what ended that child
        std::string commandEnd;
    };
    const std::vector<Case> cases = {
        {"sleep 600 & echo $!; wait", SIGTERM, "was killed by SIGTERM"},
        {"trap '' TERM; sleep 600 & echo $!; wait", SIGKILL, "was killed by SIGKILL"},
        // A child that left the group, which would hold the tool's output open for ten minutes.
        {"setsid sleep 600 & echo $!; wait", SIGTERM, "was killed by SIGTERM"},
        {"trap '' TERM; setsid sleep 600 & echo $!; wait", SIGKILL, "was killed by SIGKILL"},
        // A command that ends by itself on SIGTERM.
        {"trap 'exit 0' TERM; sleep 600 & echo $!; wait", SIGTERM, "ended with status 0"},
    };
    for (const Case& c : cases) {
        ChildProcess program(tool({"--port", "0", "--time-limit", "1", "--", "/bin/sh", "-c", c.script}));
        std::string line, child;
        ASSERT_TRUE(program.readLine(line)) << program.errorOutput();
        if (line.rfind(kListening, 0) != 0) GTEST_SKIP() << kNoCommandHere << ": " << program.errorOutput();
        ASSERT_TRUE(program.readLine(child)) << c.script;
        const Ending ending = endOf(program);
        EXPECT_EQ(ending.status, 124) << c.script;
        EXPECT_EQ(ending.errors,
                  limitMessage("1", "the command and all it started were ended (the command " + c.commandEnd + ")"))
            << c.script;
        // Dying, or left alive: a child that outlives the tool by far is killed here, not waited for.
        int status = 0;
        pid_t reaped = 0;
        int waitError = 0;
        for (int wait = 0; wait < 1000 && reaped == 0; ++wait) {
            reaped = ::waitpid(std::stoi(child), &status, WNOHANG);
            waitError = errno;
            if (reaped == 0) std::this_thread::sleep_for(10ms);
        }
        if (reaped < 0 && waitError == ECHILD) {
            // A shell that ends by itself may reap its child first: then the child is gone, and
            // no one can tell how it ended.
            EXPECT_NE(::kill(std::stoi(child), 0), 0) << c.script << ": the child is neither ended nor this test's";
            continue;
        }
        if (reaped == 0) {
            ADD_FAILURE() << c.script << ": the child outlived the tool";
            ::kill(std::stoi(child), SIGKILL);
            reaped = ::waitpid(std::stoi(child), &status, 0);
            continue;
        }
        ASSERT_EQ(reaped, std::stoi(child)) << c.script;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.childSignal) << c.script << ": status " << status;
    }
}

// A command that ends in time ends the run as it always did, with its own status.
TEST(StandInToolTimeLimit, LeavesARunThatEndsInTimeAsItWas) {
    ChildProcess program(tool({"--port", "0", "--time-limit", "600", "--", "/bin/sh", "-c", "exit 3"}));
    std::string line;
    ASSERT_TRUE(program.readLine(line));
    if (line.rfind(kListening, 0) != 0) GTEST_SKIP() << kNoCommandHere << ": " << program.errorOutput();
    const Ending ending = endOf(program);
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.errors, "");
}

// The help and docs/testing-scripts.md document the run's end: the options of this test and the
// recording's, and what each does.
TEST(StandInToolTimeLimit, TheHelpAndTheTestingPageDocumentTheRunsEnd) {
    std::ifstream file(RIRERUVE_TESTING_PAGE);
    ASSERT_TRUE(file) << RIRERUVE_TESTING_PAGE;
    std::ostringstream page;
    page << file.rdbuf();
    const std::string help = rireruve::standin::usageText("rireruve-standin");
    for (const std::string option : {"--time-limit SECONDS", "--record-replies FILE", "--record-expect FILE"}) {
        EXPECT_NE(help.find("\n  " + option + "\n"), std::string::npos) << option;
        EXPECT_NE(page.str().find("`" + option + "`"), std::string::npos) << option;
    }
    for (const std::string words : {"SIGKILL 2", "124", "passes the same script"}) {
        EXPECT_NE(help.find(words), std::string::npos) << words;
    }
}

// A test's limit (the helper's standin.limit): a wait that would pass it ends there without a reply,
// and once it has run out every plan ends at once, unanswered; said once, and counted.
TEST(StandInTestTimeLimit, CutsTheWaitsThatPassItAndEveryPlanAfterIt) {
    std::vector<std::string> notices;
    const TestTimeLimit::Notice notice = [&notices](const std::string& text) { notices.push_back(text); };
    const auto delayed = [](std::chrono::milliseconds delay, ReplyPlan::Ending ending = ReplyPlan::Ending::reply) {
        ReplyPlan plan;
        plan.delay = delay;
        plan.ending = ending;
        plan.pieceSize = 8;
        plan.piecePause = 5ms;
        return plan;
    };
    TestTimeLimit limit;
    ReplyPlan plan = delayed(24h);
    limit.cut(plan, notice);
    EXPECT_EQ(plan.words(), "delay=86400000 pieces=8/5") << "cut without a limit";

    limit.arm(600s, "client-a");
    plan = delayed(10ms);
    limit.cut(plan, notice);
    EXPECT_EQ(plan.words(), "delay=10 pieces=8/5") << "cut within the limit";
    plan = delayed(24h);
    limit.cut(plan, notice);
    EXPECT_EQ(plan.ending, ReplyPlan::Ending::closeUnanswered);
    EXPECT_TRUE(plan.delay > 590s && plan.delay <= 600s) << plan.delay.count();
    EXPECT_EQ(plan.pieceSize, 0u);
    EXPECT_EQ(limit.ranOut(), "") << "before its end";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "the time limit of 600 s that the test of client-a set (standin.limit) runs out: the service ends its "
              "waits there, and closes the requests after it unanswered, until the next reset");

    limit.arm(1ms, "client-a");
    std::this_thread::sleep_for(20ms);  // far past the limit
    plan = delayed(0ms);
    limit.cut(plan, notice);
    EXPECT_EQ(plan.words(), "no-reply");
    plan = delayed(0ms, ReplyPlan::Ending::resetUnread);  // a plan that leaves the request unread keeps its end
    limit.cut(plan, notice);
    EXPECT_EQ(plan.words(), "reset");
    EXPECT_EQ(notices.size(), 2u) << "a limit armed anew is said anew";
    const std::string ranOut =
        "the time limit of 0.001 s that the test set (standin.limit) ran out: 2 requests were cut short, closed "
        "unanswered";
    EXPECT_EQ(limit.ranOut(), ranOut);
    // A test that set another limit once its own had run out would pass: the new one is refused.
    EXPECT_EQ(limit.arm(600s, "client-a"), ranOut) << "armed anew once run out";
    EXPECT_EQ(limit.ranOut(), ranOut) << "a refused limit leaves the one that ran out";
    EXPECT_EQ(limit.clear(), ranOut);
    EXPECT_EQ(limit.ranOut(), "") << "once cleared";
    EXPECT_EQ(limit.arm(600s, "client-a"), "") << "armed once cleared";
    plan = delayed(0ms);
    limit.cut(plan, notice);
    EXPECT_EQ(plan.words(), "pieces=8/5") << "cut once cleared";
}

TEST(StandInToolTimeLimit, ReadsSecondsWithUpToThreeDecimals) {
    const std::vector<std::pair<std::string, long long>> taken = {
        {"2", 2000}, {"0.5", 500}, {"0.25", 250}, {"1.001", 1001}, {"0.001", 1}, {"86400", 86400000}, {"600.0", 600000},
    };
    for (const auto& [text, milliseconds] : taken) {
        EXPECT_EQ(parseCommandLine({"--time-limit", text}).timeLimit.count(), milliseconds) << text;
    }
    EXPECT_EQ(parseCommandLine({}).timeLimit.count(), 0);
    for (const std::string text :
         {"0", "0.0004", "1.2345", "-1", "+1", "1e3", "", ".5", "5.", "86400.001", " 1", "x"}) {
        try {
            parseCommandLine({"--time-limit", text});
            ADD_FAILURE() << "took \"" << text << "\"";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()),
                      "--time-limit takes seconds from 0.001 to 86400, with up to three "
                      "decimals, not \"" +
                          text + "\"");
        }
    }
}

}  // namespace
