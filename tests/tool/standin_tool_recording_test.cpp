// A run recorded for a golden test: --record-replies and --record-expect write what the run
// answered and what it was asked, in the tool's own notations; given back to --replies and
// --expect, they pass the same script with the same answers and fail a script that changed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/service_channel.h"
#include "rireruve/Bean.h"
#include "support/bean_text.h"
#include "support/child_process.h"
#include "support/standin_tool.h"
#include "support/temp_dir.h"

namespace {

using rireruve::testing::ChildProcess;
using rireruve::testing::fieldsOf;
using rireruve::testing::kListening;
using rireruve::testing::TempDir;
using rireruve::testing::tool;

Bean request(std::int64_t type, const std::string& msg1 = "", const std::string& msg2 = "") {
    Bean bean(type);
    bean.msg1 = msg1;
    bean.msg2 = msg2;
    return bean;
}

const Bean kLogin = request(0x8003, "alice", "s3cret");
const Bean kBalance = request(0x8006, "alice", "s3cret");
const Bean kBobsBalance = request(0x8006, "bob", "pw");
const Bean kLink = request(0x8004, "alice");  // its msg2 and msg3 sent empty
const Bean kClose = request(0x8009);

// A script: its requests in order. The one recorded logs in until it gets through, asks for two
// balances, changes its link, and closes.
const std::vector<Bean> kScript = {kLogin, kLogin, kLogin, kLogin, kBalance, kBobsBalance, kBalance, kLink, kClose};

// Faults, a `when` line and pieces, and an operation the file leaves to the tool's default.
constexpr const char* kReplies =
    "openVPN reset\n"
    "openVPN delay=20 no-reply\n"
    "openVPN {\"flag\": true, \"msg1\": \"connected\"}\n"
    "getBalance when {\"msg1\": \"bob\"} {\"flag\": true, \"msg1\": \"ok\", \"msg2\": \"0.00\"}\n"
    "getBalance pieces=8/1 {\"flag\": true, \"msg1\": \"ok\", \"msg2\": \"12.50\", \"x\": 1}\n";

// A run of the tool on a free port (`runOf`), driven by the test as a script would drive it, and ended with
// SIGTERM, as a person ends a run without a command.
struct Played {
    int status = -1;
    std::string errors;
    std::vector<std::string> replies;  // each reply's fields, in order
};

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void sendRaw(std::uint16_t port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::shutdown(fd, SHUT_WR);
    char chunk[512];
    while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
    ::close(fd);
}

Played runOf(const TempDir& dir, std::vector<std::string> options, const std::vector<Bean>& script,
             const std::vector<std::string>& raw = {}) {
    // The tool's lines in a file, which names the port: its standard output is read by no one.
    const std::string log = (dir.path() / "tool.log").string();
    ::unlink(log.c_str());
    options.insert(options.begin(), {"--port", "0", "--log", log});
    ChildProcess program(tool(options));
    Played run;
    std::string first;
    for (int tries = 0; tries < 10000 && first.rfind(kListening, 0) != 0; ++tries) {
        std::ifstream file(log);
        std::getline(file, first);
        if (first.rfind(kListening, 0) != 0) ::usleep(1000);
    }
    if (first.rfind(kListening, 0) != 0) {
        ADD_FAILURE() << "the tool did not start: " << program.errorOutput();
        return run;
    }
    const auto port = static_cast<std::uint16_t>(std::stoi(first.substr(kListening.size())));
    const std::string portFile = dir.write("shell_port", std::to_string(port));
    for (const std::string& bytes : raw) sendRaw(port, bytes);
    for (const Bean& bean : script) {
        const std::unique_ptr<Bean> reply(rireruve::exchange::exchangeWith(bean, portFile.c_str()));
        run.replies.push_back(fieldsOf(*reply));
    }
    program.signal(SIGTERM);
    run.status = program.waitForExit();
    run.errors = program.errorOutput();
    return run;
}

// The files a recorded run wrote, and the run.
struct Recording {
    std::string replies;
    std::string expectations;
    Played run;
};

// `script` answered from `replies` and recorded in files of `dir`.
Recording record(const TempDir& dir, const std::string& replies, const std::vector<Bean>& script) {
    Recording recording{
        (dir.path() / "recorded-replies.txt").string(), (dir.path() / "recorded-expect.txt").string(), {}};
    recording.run = runOf(dir,
                          {"--replies", dir.write("replies.txt", replies), "--record-replies", recording.replies,
                           "--record-expect", recording.expectations},
                          script);
    return recording;
}

TEST(StandInToolRecording, WritesWhatTheRunAnsweredAndWasAskedInTheToolsOwnNotations) {
    TempDir dir;
    const auto [recordedReplies, recordedExpectations, recorded] = record(dir, kReplies, kScript);
    EXPECT_EQ(recorded.status, 0) << recorded.errors;
    // In turn for each operation, the operation's last answer once (its later repeats are what a
    // last line gives anyway); the balances as they came, bob's between alice's.
    EXPECT_EQ(readFile(recordedReplies),
              "# Recorded by rireruve-standin: what the run answered, in turn for each operation; an operation's\n"
              "# last line answers all its later requests.\n"
              "openVPN reset\n"
              "openVPN delay=20 no-reply\n"
              "openVPN {\"flag\": true, \"msg1\": \"connected\"}\n"
              "getBalance pieces=8/1 {\"flag\": true, \"msg1\": \"ok\", \"msg2\": \"12.50\", \"x\": 1}\n"
              "getBalance {\"flag\": true, \"msg1\": \"ok\", \"msg2\": \"0.00\"}\n"
              "getBalance pieces=8/1 {\"flag\": true, \"msg1\": \"ok\", \"msg2\": \"12.50\", \"x\": 1}\n"
              "changeLink {\"flag\": true, \"msg1\": \"getQKChangeLink ok\"}\n"
              "closeRUZIZ {\"flag\": true, \"msg1\": \"getQKCloseVpn ok\"}\n");
    // Every field each operation sends, an empty one included.
    EXPECT_EQ(readFile(recordedExpectations),
              "# Recorded by rireruve-standin: the requests of the run, in order, with every field sent.\n"
              "openVPN {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
              "openVPN {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
              "openVPN {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
              "openVPN {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
              "getBalance {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
              "getBalance {\"msg1\": \"bob\", \"msg2\": \"pw\"}\n"
              "getBalance {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
              "changeLink {\"msg1\": \"alice\", \"msg2\": \"\", \"msg3\": \"\"}\n"
              "closeRUZIZ\n");
}

// The golden test: the recording, replayed under --strict, passes the same script with the same
// answers, and fails each change of it.
TEST(StandInToolRecording, ReplayedItPassesTheSameScriptAndFailsAChangedOne) {
    TempDir dir;
    const auto [recordedReplies, recordedExpectations, recorded] = record(dir, kReplies, kScript);
    ASSERT_EQ(recorded.status, 0) << recorded.errors;
    // The script's answers were of every kind: faults' defaults and replies.
    EXPECT_EQ(recorded.replies[0], fieldsOf(Bean(0)));
    EXPECT_NE(recorded.replies[2], fieldsOf(Bean(0)));

    struct Case {
        const char* change;
        std::vector<Bean> script;
        int status;
    };
    std::vector<Bean> otherPassword = kScript;
    otherPassword[3] = request(0x8003, "alice", "wrong");
    std::vector<Bean> swapped = kScript;
    std::swap(swapped[5], swapped[6]);
    std::vector<Bean> shorter(kScript.begin(), kScript.end() - 1);
    std::vector<Bean> longer = kScript;
    longer.push_back(kClose);
    std::vector<Bean> anEmptyField = kScript;
    anEmptyField[4] = request(0x8006, "alice", "");
    std::vector<Bean> aFieldFilled = kScript;
    aFieldFilled[7] = request(0x8004, "alice", "line 2");
    const std::vector<Case> cases = {
        {"none", kScript, 0},
        {"another password", otherPassword, 1},
        {"two balances swapped", swapped, 1},
        {"the last call left out", shorter, 1},
        {"a call more", longer, 1},
        {"a field sent empty", anEmptyField, 1},
        {"a field filled that was sent empty", aFieldFilled, 1},
    };
    for (const Case& c : cases) {
        const Played replay =
            runOf(dir, {"--strict", "--replies", recordedReplies, "--expect", recordedExpectations}, c.script);
        EXPECT_EQ(replay.status, c.status) << c.change << ": " << replay.errors;
        if (c.status == 0) {
            EXPECT_EQ(replay.replies, recorded.replies) << c.change;
            EXPECT_EQ(replay.errors, "") << c.change;
        } else {
            EXPECT_NE(replay.errors.find("rireruve-standin: the requests differ from " + recordedExpectations + ":\n"),
                      std::string::npos)
                << c.change << ": " << replay.errors;
        }
    }
}

// A template that echoes a request's own "{{msg2}}" is recorded as a text that means its braces,
// so that the golden test's --strict takes it without a warning that it holds a placeholder.
TEST(StandInToolRecording, AnEchoedPlaceholderReplaysUnderStrict) {
    TempDir dir;
    const std::vector<Bean> script = {request(0x8003, "{{msg2}}", "pw")};
    const auto [recordedReplies, recordedExpectations, recorded] =
        record(dir, "openVPN template {\"flag\": true, \"msg1\": \"hi {{msg1}}\"}\n", script);
    ASSERT_EQ(recorded.status, 0) << recorded.errors;
    EXPECT_NE(readFile(recordedReplies).find("openVPN {\"flag\": true, \"msg1\": \"hi \\u007b{msg2}}\"}\n"),
              std::string::npos)
        << readFile(recordedReplies);
    const Played replay =
        runOf(dir, {"--strict", "--replies", recordedReplies, "--expect", recordedExpectations}, script);
    EXPECT_EQ(replay.status, 0) << replay.errors;
    EXPECT_EQ(replay.errors, "");
    EXPECT_EQ(replay.replies, recorded.replies);
}

// What neither file can name is said, in the files as comments and to the user, and fails a
// strict run; the rest is recorded all the same.
TEST(StandInToolRecording, SaysWhatItLeavesOut) {
    TempDir dir;
    const std::string recordedReplies = (dir.path() / "recorded-replies.txt").string();
    const std::string recordedExpectations = (dir.path() / "recorded-expect.txt").string();
    for (const bool strict : {false, true}) {
        std::vector<std::string> options = {"--record-replies", recordedReplies, "--record-expect",
                                            recordedExpectations};
        if (strict) options.push_back("--strict");
        const Played run = runOf(dir, options, {kClose}, {"junk", "{\"type\": 32816}"});
        EXPECT_EQ(run.status, strict ? 1 : 0) << run.errors;
        const std::string junk =
            "request #1 of 4 bytes (not a JSON object with request fields): no line may name bytes that are no request";
        const std::string unknown = "request #2 type 0x8030: no line may name a type code that no operation uses";
        EXPECT_NE(run.errors.find("rireruve-standin: the recording leaves out 2 requests, which a replay will report:\n"
                                  "  " +
                                  junk + "\n  " + unknown + "\n"),
                  std::string::npos)
            << run.errors;
        const std::string expectations = readFile(recordedExpectations);
        EXPECT_NE(expectations.find("# left out: " + junk + "\n# left out: " + unknown + "\ncloseRUZIZ\n"),
                  std::string::npos)
            << expectations;
        const std::string replies = readFile(recordedReplies);
        EXPECT_NE(replies.find("# left out: " + unknown + "\ncloseRUZIZ {"), std::string::npos) << replies;
    }
}

// A file that cannot be written refuses the run before it starts, not at its end.
TEST(StandInToolRecording, RefusesARecordingItCannotWriteBeforeTheRun) {
    TempDir dir;
    for (const std::string option : {"--record-replies", "--record-expect"}) {
        const std::string path = (dir.path() / "no-such-folder" / "recording.txt").string();
        ChildProcess program(tool({"--port", "0", option, path}));
        EXPECT_EQ(program.remainingLines(), std::vector<std::string>{}) << option;
        EXPECT_EQ(program.waitForExit(), 2) << option;
        EXPECT_EQ(program.errorOutput(), "rireruve-standin: " + path + ": cannot be written\n") << option;
    }
}

// Two outputs in one file would interleave into a file that no replay reads, and an output over
// an input would destroy it: refused before any file is opened, whichever way the path is written.
// A recording over the file it replays is its new version, and a device file takes any output.
TEST(StandInToolRecording, RefusesFilesThatOverlapBeforeOpeningAny) {
    TempDir dir;
    const std::string replies = dir.write("replies.txt", "openVPN {\"flag\": true}\n");
    const std::string expected = dir.write("expected.txt", "openVPN\n");
    const std::string recording = (dir.path() / "recording.txt").string();
    const std::string sameRecording = (dir.path() / "." / "recording.txt").string();
    struct Case {
        std::vector<std::string> options;
        std::string refusal;  // "": taken
    };
    const std::vector<Case> cases = {
        {{"--record-replies", recording, "--record-expect", sameRecording},
         "--record-expect and --record-replies name one file, " + sameRecording +
             ": each would overwrite what the other writes"},
        {{"--log-json", recording, "--record-expect", recording},
         "--record-expect and --log-json name one file, " + recording + ": each would overwrite what the other writes"},
        {{"--replies", replies, "--log", replies},
         "--log and --replies name one file, " + replies + ": the run would overwrite it"},
        {{"--expect", expected, "--record-replies", expected},
         "--record-replies and --expect name one file, " + expected + ": the run would overwrite it"},
        {{"--replies", replies, "--record-replies", replies}, ""},
        {{"--log", "/dev/null", "--log-json", "/dev/null"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = {"--port", "0", "--time-limit", "0.1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ChildProcess program(tool(options));
        program.remainingLines();
        const int status = program.waitForExit();
        if (c.refusal.empty()) {
            EXPECT_EQ(status, 124) << c.options[1] << ": " << program.errorOutput();
            continue;
        }
        EXPECT_EQ(status, 2) << c.refusal;
        EXPECT_EQ(program.errorOutput(), "rireruve-standin: " + c.refusal + "\n");
        EXPECT_FALSE(std::filesystem::exists(recording)) << "opened before the refusal: " << c.refusal;
        std::ifstream kept(replies);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "openVPN {\"flag\": true}\n") << c.refusal;
    }
}

}  // namespace
