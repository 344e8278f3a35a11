// The stand-in tool as a program: started with --port 0, it is driven through the library's own
// exchange and raw sockets, and stopped by its count or by signals; its options and help.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_channel.h"
#include "exchange/service_location.h"
#include "standin/checks/request_log.h"
#include "standin/handler/control_channel.h"
#include "standin/notation/operation_names.h"
#include "standin/program/command_line.h"
#include "standin/replies/reply_plan.h"
#include "standin/replies/reply_table.h"
#include "standin/server/standin_server.h"
#include "support/bean_text.h"
#include "support/child_process.h"
#include "support/open_descriptors.h"
#include "support/standin_tool.h"
#include "support/temp_dir.h"

namespace {

using rireruve::standin::defaultReply;
using rireruve::standin::Options;
using rireruve::standin::parseCommandLine;
using rireruve::standin::requestJsonLine;
using rireruve::standin::requestLine;
using rireruve::testing::ChildProcess;
using rireruve::testing::fieldsOf;
using rireruve::testing::kListening;
using rireruve::testing::TempDir;
using rireruve::testing::tool;
using rireruve::testing::untimed;

// The tool on a free port, with a port file naming it for the library's exchange.
class RunningTool {
public:
    // Starts the tool and returns only once it has announced its port, so a test holding a
    // RunningTool can connect at once. A tool that ends early or prints something else first makes
    // the constructor throw, with the tool's error output in the message.
    explicit RunningTool(std::vector<std::string> options = {}) {
        // The port goes in front of the test's own options: {"--count", "3"} becomes --port 0
        // --count 3.
        options.insert(options.begin(), {"--port", "0"});
        process = std::make_unique<ChildProcess>(tool(options));
        std::string line;
        if (!process->readLine(line) || line.rfind(kListening, 0) != 0) {
            throw std::runtime_error("the tool did not start: " + line + process->errorOutput());
        }
        // With --port 0 the tool picks its port at run time, and the digits after the kListening
        // prefix are the only place the test learns it from.
        port = static_cast<std::uint16_t>(std::stoi(line.substr(kListening.size())));
        // The library's exchange takes its port from a file, so this file steers requests to this
        // tool and leaves the machine's own port file out of the test.
        portFile = dir.write("shell_port", std::to_string(port));
    }

    // The library returns a bare pointer; taking it into a unique_ptr here means a test may ignore
    // the reply without leaking it.
    std::unique_ptr<Bean> exchange(const Bean& request) const {
        return std::unique_ptr<Bean>(rireruve::exchange::exchangeWith(request, portFile.c_str()));
    }

    // Takes one line and strips its time, which differs from run to run, so that the rest can be
    // compared with requestLine or a fixed text.
    std::string nextLine() const {
        std::string line;
        process->readLine(line);
        return untimed(line);
    }

    // Reads until the tool's output ends, so it is called only after something has been set to
    // stop the tool: a count that will be reached, or a signal.
    std::vector<std::string> remainingLines() const {
        std::vector<std::string> lines = process->remainingLines();
        for (std::string& line : lines) line = untimed(line);
        return lines;
    }

    // Members are destroyed in reverse order, so the process goes before the directory that holds
    // its port file. Keep `dir` declared ahead of `process`.
    TempDir dir;
    // Held by pointer because it can be built only in the constructor's body, after the options
    // are put together. Tests also use it directly for signals, exit status, error output and
    // lines with their times left on.
    std::unique_ptr<ChildProcess> process;
    std::uint16_t port = 0;
    std::string portFile;
};

// Where the system gives the tool no private port file for a command, a run with one proves
// nothing, and the test skips, saying so.
const std::string kNoPrivatePortFile = "this system gives the tool no private port file for a command: ";
bool noPrivatePortFile(const std::string& errors) {
    return errors.find("cannot give the command a ") != std::string::npos;
}

// Sends `bytes` on a connection of its own, ends the sending side, and returns all the answer.
std::string sendRaw(std::uint16_t port, const std::string& bytes, bool reset = false) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // From here the descriptor belongs to the Connection. The close at the end of the function is
    // reached only when connect failed and no Connection was made.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        rireruve::standin::Connection connection(fd);
        connection.write(bytes);  // the tool may close before taking it all
        // A reset gives up the connection without waiting for an answer, so this path returns an
        // empty string whatever the tool did.
        if (reset) {
            connection.reset();
            return answer;
        }
        ::shutdown(fd, SHUT_WR);
        // The server's own reading function serves here from the client's side: it collects what
        // the tool sends until the tool closes. A close without a reply gives an empty string.
        answer = connection.readRequest();
        return answer;
    }
    ::close(fd);
    // Throwing keeps a tool that has died apart from one that closed without a reply; an empty
    // string would make the bad request tests pass against a dead tool.
    throw std::runtime_error("cannot connect to the tool");
}

TEST(StandInTool, AnswersEveryOperationAndLogsWhatItCarried) {
    RunningTool tool;
    // Counts along with the tool: it is raised before use, so the first request is expected as #1.
    std::size_t number = 0;
    for (const auto& operation : rireruve::standin::kOperationNames) {
        Bean request(operation.code);
        // Fills a text and a number field with values of their own, so the log line has to show
        // what this very request carried and not just its type.
        request.msg1 = std::string("for ") + operation.method;
        request.x = 3;
        const auto reply = tool.exchange(request);
        EXPECT_EQ(fieldsOf(*reply), fieldsOf(defaultReply(operation.code))) << operation.method;
        EXPECT_EQ(tool.nextLine(), requestLine(++number, request, true));
    }
    Bean unknown(0x1234);
    EXPECT_EQ(fieldsOf(*tool.exchange(unknown)), fieldsOf(defaultReply(0x1234)));
    // The loop above used up #1 to #16, one for each entry of kOperationNames, so this request is
    // #17; adding an operation to the table moves the number. A code outside the table is logged
    // in hexadecimal instead of by name.
    EXPECT_EQ(tool.nextLine(), "#17 type 0x1234");
}

TEST(StandInTool, AnswersFromARepliesFileAndWarnsOfAReplyThatSetsNoField) {
    TempDir dir;
    const std::string replies = dir.write("replies.txt",
                                          "# wrong password, empty balance\n"
                                          "getQKOpenVPN {\"flag\": false, \"msg1\": \"wrong password\"}\n"
                                          "32774 {\"flag\": true, \"msg1\": \"ok\", \"msg2\": \"0.00\", \"x\": 0}\n"
                                          "getQKUnbind {\"flags\": true}\n");
    RunningTool tool({"--replies", replies, "--count", "4"});
    Bean wrong(0x8003);
    wrong.msg1 = "wrong password";
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8003))), fieldsOf(wrong));
    Bean balance(0x8006);
    balance.flag = true;
    balance.msg1 = "ok";
    balance.msg2 = "0.00";
    balance.x = 0;
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8006))), fieldsOf(balance));
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8008))), fieldsOf(Bean(0x8008)));
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8009))), fieldsOf(defaultReply(0x8009)));
    EXPECT_EQ(tool.process->waitForExit(), 0);
    EXPECT_EQ(tool.process->errorOutput(),
              "rireruve-standin: " + replies +
                  ": line 4: the reply for getQKUnbind: \"flags\" is no field (did you mean \"flag\"?); the library "
                  "skips it\n"
                  "rireruve-standin: 1 request was answered by the tool's own default reply, as no replies line named "
                  "it:\n"
                  "  request #4 getQKCloseVpn\n");
}

TEST(StandInTool, SurvivesAnyBytesAndClosesWithoutAReply) {
    RunningTool tool;
    struct Case {
        std::string bytes;
        bool reset;
        std::string line;
    };
    // The third row gives its length because the text starts with a zero byte, where a plain C
    // string would end. The last row sends 3 << 20 = 3145728 bytes, yet the line reports 1048577:
    // the tool stops one byte past its limit of 1048576, which is enough to know the request is
    // too long.
    const std::vector<Case> cases = {
        {"", false, "#1 bad request (0 bytes): nothing was sent"},
        {"GET / HTTP/1.0\r\n\r\n", false, "#2 bad request (18 bytes): not a JSON object with request fields"},
        {std::string("\0\xff\xfe{", 4), false, "#3 bad request (4 bytes): not a JSON object with request fields"},
        {R"({"msg1":"alice"})", false, "#4 bad request (16 bytes): no type code"},
        {std::string(3 << 20, '{'), false, "#5 bad request (1048577 bytes): longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sendRaw(tool.port, c.bytes, c.reset), "") << c.line;
        EXPECT_EQ(tool.nextLine(), c.line);
    }
    // A client that resets its connection right after sending: whatever the tool read, it lives.
    sendRaw(tool.port, Bean(0x8003).getJson(), true);
    // The search is tied to position 0, so this asks only that the line starts with "#6 ". The
    // rest depends on whether the reset overtook the bytes, so it is left open.
    EXPECT_NE(tool.nextLine().rfind("#6 ", 0), std::string::npos);
    // A hand-written request is still answered.
    Bean expected(0);
    // 32777 is 0x8009 in decimal. The answer is decoded into a Bean of type 0, so a matching type
    // can only have come from the reply.
    rireruve::testing::decode(expected, sendRaw(tool.port, R"({"type": 32777})"));
    EXPECT_EQ(fieldsOf(expected), fieldsOf(defaultReply(0x8009)));
    EXPECT_EQ(tool.nextLine(), "#7 getQKCloseVpn (not in the library's request form)");
    // One ordinary exchange at the end shows that the requests before it left the tool working,
    // and that its numbering went on without a gap.
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8001))), fieldsOf(defaultReply(0x8001)));
    EXPECT_EQ(tool.nextLine(), "#8 getRUZIZVersions");
}

TEST(StandInTool, ExitsByItselfAfterItsCount) {
    RunningTool tool({"--count", "3"});
    tool.exchange(Bean(0x8001));
    // A refused request counts like an answered one: with --count 3, these four junk bytes are the
    // second of the three.
    sendRaw(tool.port, "junk");
    tool.exchange(Bean(0x8009));
    EXPECT_EQ(tool.remainingLines(),
              (std::vector<std::string>{"#1 getRUZIZVersions",
                                        "#2 bad request (4 bytes): not a JSON object with request fields",
                                        "#3 getQKCloseVpn", "rireruve-standin: stopped after 3 requests"}));
    EXPECT_EQ(tool.process->waitForExit(), 0);
}

// The count is reached when its requests are all answered, not when the last of them arrives: a
// slow reply to an earlier request still goes out in full.
TEST(StandInTool, ItsCountWaitsForAnEarlierRequestThatEndsLater) {
    TempDir dir;
    const std::string replies = dir.write("replies.txt", "getQKCloseVpn delay=300\n");
    RunningTool tool({"--replies", replies, "--count", "2"});
    // The exchange blocks until its delayed reply arrives, so it runs on a thread of its own while
    // this one sends the second request.
    auto slow = std::async(std::launch::async, [&tool] { return tool.exchange(Bean(0x8009)); });
    // Waiting for this line before sending the next request settles the order: the delayed request
    // is #1 and the quick one #2. Without the wait either could be first.
    EXPECT_EQ(tool.nextLine(), "#1 getQKCloseVpn [delay=300]");
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8001))), fieldsOf(defaultReply(0x8001)));
    // The second request has already brought the count to 2 by now, yet the first still gets its
    // whole reply.
    EXPECT_EQ(fieldsOf(*slow.get()), fieldsOf(defaultReply(0x8009)));
    EXPECT_EQ(tool.remainingLines(),
              (std::vector<std::string>{"#2 getRUZIZVersions", "rireruve-standin: stopped after 2 requests"}));
    EXPECT_EQ(tool.process->waitForExit(), 0);
}

// A run checked against its expectations: the differences go to the error output, the exit status
// becomes 1, and every request is in the JSON log as well.
TEST(StandInTool, ReportsRequestsThatDifferFromTheExpectedAndLogsThemAsJson) {
    TempDir files;
    const std::string expected = files.write("expected.txt",
                                             "openVPN {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
                                             "getBalance\n");
    const std::string jsonLog = (files.path() / "requests.jsonl").string();
    // Both rounds write to the same JSON log. Finding exactly two lines in it after the second
    // round shows that a run starts the log afresh instead of adding to the old one.
    for (const bool asExpected : {true, false}) {
        RunningTool tool({"--count", "2", "--expect", expected, "--log-json", jsonLog});
        Bean login(0x8003);
        login.msg1 = "alice";
        login.msg2 = asExpected ? "s3cret" : "wrong";
        tool.exchange(login);
        // The second expected line is getBalance, which is 0x8006. Sending 0x8009 in the other
        // round makes one difference of type, beside the difference of field made by msg2 above.
        const Bean second(asExpected ? 0x8006 : 0x8009);
        tool.exchange(second);
        // Two request lines and the closing "stopped" line; the differences are not among them,
        // since they go to the error output.
        EXPECT_EQ(tool.remainingLines().size(), 3u);
        EXPECT_EQ(tool.process->waitForExit(), asExpected ? 0 : 1);
        EXPECT_EQ(tool.process->errorOutput(),
                  asExpected
                      ? ""
                      : "rireruve-standin: the requests differ from " + expected +
                            ":\n"
                            "  request #1 openVPN (getQKOpenVPN), line 1: msg2 is \"wrong\", expected \"s3cret\"\n"
                            "  missing: line 2 getBalance (getQKBalance), before request #2 getQKCloseVpn\n"
                            "  request #2 getQKCloseVpn: unexpected\n");
        std::ifstream log(jsonLog);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            std::string request = (n == 0 ? login : second).getJson();
            request.pop_back();
            // Requests are numbered from 1 while n starts at 0. Only the start of the line is
            // compared, because the value of "at" changes with each run.
            EXPECT_EQ(lines[n].rfind("{\"number\":" + std::to_string(n + 1) + ",\"at\":", 0), 0u) << lines[n];
            EXPECT_NE(lines[n].find(",\"request\":" + request + ",\"sent\":\"reply\",\"reply\":{"), std::string::npos)
                << lines[n];
        }
    }
}

// The tool's status tells whether the requests held and whether the command ended as it should,
// each whatever the other did.
TEST(StandInTool, ItsExitStatusTellsTheExpectationsAndTheCommandApart) {
    TempDir files;
    const std::string none = files.write("none.txt", "# no request at all\n");
    const std::string one = files.write("one.txt", "getBalance\n");
    struct Case {
        std::string expect;  // empty: no --expect
        std::string commandStatus;
        int commandExit;
        int status;
    };
    const std::vector<Case> cases = {
        {none, "", 0, 0}, {one, "", 0, 1},   {none, "", 2, 3}, {one, "", 2, 4}, {none, "2", 2, 0},
        {one, "2", 2, 1}, {none, "2", 0, 3}, {"", "", 5, 5},   {"", "5", 5, 0}, {"", "5", 0, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = {"--port", "0"};
        if (!c.expect.empty()) options.insert(options.end(), {"--expect", c.expect});
        if (!c.commandStatus.empty()) options.insert(options.end(), {"--command-status", c.commandStatus});
        options.insert(options.end(), {"--", "/bin/sh", "-c", "exit " + std::to_string(c.commandExit)});
        ChildProcess program(tool(options));
        const int status = program.waitForExit();
        const std::string errors = program.errorOutput();
        if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
        const std::string row =
            c.expect + " --command-status " + c.commandStatus + " exit " + std::to_string(c.commandExit);
        EXPECT_EQ(status, c.status) << row << errors;
        const bool otherwise = c.status == 3 || c.status == 4;
        EXPECT_EQ(errors.find("the command ended with status") != std::string::npos, otherwise) << row << errors;
    }
}

// Each log line ends with the time since the start, so that the gap between retries shows.
TEST(StandInTool, LogLinesEndWithTheTimeSinceTheStart) {
    RunningTool tool({"--count", "2"});
    // Checks the line apart from its time, then returns the time in seconds. For a line ending in
    // " +1.250" the number starts two characters after the space, and stod reads 1.25 and stops at
    // whatever is no part of a number. The request number is taken from the line itself, so the
    // same check serves both requests.
    const auto secondsOf = [](const std::string& line) {
        const std::size_t plus = line.rfind(" +");
        EXPECT_NE(plus, std::string::npos) << line;
        EXPECT_EQ(untimed(line), "#" + line.substr(1, line.find(' ') - 1) + " getRUZIZStatus") << line;
        return std::stod(line.substr(plus + 2));
    };
    tool.exchange(Bean(0x800a));
    std::string first;
    // Read from the process directly, because nextLine would strip the time that this test is
    // about.
    tool.process->readLine(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tool.exchange(Bean(0x800a));
    std::string second;
    tool.process->readLine(second);
    // The pause starts only after the first line has been read, so the two times lie at least 0.3
    // seconds apart. The 0.001 leaves room for the rounding of the printed times.
    EXPECT_GE(secondsOf(second) - secondsOf(first), 0.3 - 0.001) << first << "\n" << second;
    EXPECT_EQ(tool.process->waitForExit(), 0);
}

// What a shell script run as the tool's command printed after "> " (the answers it was given),
// with the tool's exit status and all of its standard error.
struct ScriptRun {
    std::vector<std::string> answers;
    int status = 0;
    std::string errors;
};

// Runs `script` in /bin/sh as the command of the tool on a free port with `options`; the script's
// "$@" is a library client that exchanges one request with the tool.
ScriptRun runScript(const std::string& script, const std::vector<std::string>& options = {}) {
    std::vector<std::string> words = {"--port", "0"};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), {"--", "/bin/sh", "-c", script, "sh"});
    for (const std::string& word : std::vector<std::string>{RIRERUVE_STANDIN_CLIENT}) words.push_back(word);
    ChildProcess program(tool(words));
    ScriptRun run;
    for (const std::string& line : program.remainingLines()) {
        if (line.rfind("> ", 0) == 0) run.answers.push_back(line.substr(2));
    }
    run.status = program.waitForExit();
    run.errors = program.errorOutput();
    return run;
}

// A control channel client in the shell, as the test helper is one: a folder of its own in the
// channel's with its answers pipe, `ask NAME [TEXT]` printing each line of the answer after "> ".
constexpr const char* kShellClient = R"sh(
d=$RIRERUVE_STANDIN_CONTROL
mkdir "$d/client-sh" && mkfifo "$d/client-sh/answers"
exec 3<>"$d/client-sh/answers"
ask() {
  if [ $# -gt 1 ]; then printf '%s' "$2" > "$d/client-sh/text"; printf '%s client-sh %d\n' "$1" "${#2}"
  else printf '%s client-sh\n' "$1"; fi > "$d/requests"
  read -r head <&3; echo "> $head"
  case $head in ok*) i=0; while [ $i -lt "${head#ok }" ]; do read -r l <&3; echo "> $l"; i=$((i+1)); done ;; esac
}
)sh";

// The control channel, as a test helper uses it from the command: replies changed and requests
// checked between the command's requests, errors answered, the tool's replies given back.
TEST(StandInTool, ItsCommandChangesRepliesAndChecksRequestsThroughTheControlChannel) {
    const std::string script = std::string(kShellClient) + R"sh(
ask replies 'openVPN {"flag": false, "msg1": "no", "x": "1"}'
ask expect 'openVPN {"msg1": "bob"}'
echo "> $("$@")"
ask check
ask reset
echo "> $("$@")"
ask replies 'openVPN {"msg1": 1'
ask frob
)sh";
    const auto [answers, status, errors] = runScript(script);
    if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(answers,
              (std::vector<std::string>{
                  "ok 1",
                  "line 1: the reply for openVPN (getQKOpenVPN): \"x\": \"1\" is a text, and x takes an integer; the "
                  "library skips it, so the script sees x -1",
                  "ok 0", "false no", "ok 1",
                  "request #1 openVPN (getQKOpenVPN), line 1: msg1 is \"alice\", expected \"bob\"", "ok 0",
                  "true getQKOpenVPN ok",
                  "error line 1, column 19: not valid JSON: a comma or the closing } was expected, and the end "
                  "stands there",
                  "error \"frob\" is no request of the control channel"}));
}

// The journal through the control channel: the requests since the last reset, each with its
// fields and the replies line that answered it.
TEST(StandInTool, ItsCommandReadsTheJournalThroughTheControlChannel) {
    const std::string script = std::string(kShellClient) + R"sh(
ask journal
"$@" > /dev/null
ask replies 'openVPN {"flag": false, "msg1": "no"}'
"$@" > /dev/null
ask journal
ask reset
ask journal
)sh";
    const auto [answers, status, errors] = runScript(script);
    if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
    EXPECT_EQ(status, 0) << errors;
    const std::string fields =
        "request={type=32771,msg1=\"alice\",msg2=\"s3cret\",msg3=\"\",msg4=\"\",msg5=\"\","
        "flag=false,x=-1,y=-1,width=-1,height=-1},sent=\"reply\",reply={type=32771,";
    ASSERT_EQ(answers.size(), 7u) << errors;
    EXPECT_EQ(answers[0], "ok 0");
    EXPECT_EQ(answers[1], "ok 0");
    EXPECT_EQ(answers[2], "ok 2");
    EXPECT_EQ(answers[3].rfind("{number=1,at=", 0), 0u) << answers[3];
    EXPECT_NE(answers[3].find(",operation=\"getQKOpenVPN\",call=\"openVPN\"," + fields + "msg1=\"getQKOpenVPN ok\","),
              std::string::npos)
        << answers[3];
    EXPECT_EQ(answers[3].find(",line="), std::string::npos) << answers[3];
    EXPECT_EQ(answers[4].rfind("{number=2,at=", 0), 0u) << answers[4];
    EXPECT_NE(answers[4].find(fields + "msg1=\"no\",msg2=\"\",msg3=\"\",msg4=\"\",msg5=\"\",flag=false,"),
              std::string::npos)
        << answers[4];
    EXPECT_EQ(answers[4].substr(answers[4].size() - 9), "},line=1}") << answers[4];
    EXPECT_EQ(answers[5], "ok 0");
    EXPECT_EQ(answers[6], "ok 0");
}

// Replies that draw, given through the control channel, name the run's seed once, where a run
// that started without draws named none; and a run that then fails says it again.
TEST(StandInTool, TheControlChannelsChancesNameTheSeed) {
    const std::string script = std::string(kShellClient) + R"sh(
ask replies 'openVPN {"flag": true}'
ask replies 'openVPN chance=50% reset'
ask replies 'getBalance delay=5~5'
exit 1
)sh";
    ChildProcess program(tool({"--port", "0", "--", "/bin/sh", "-c", script}));
    std::vector<std::string> seedLines;
    for (const std::string& line : program.remainingLines()) {
        if (line.find("seed") != std::string::npos) seedLines.push_back(line);
    }
    const int status = program.waitForExit();
    const std::string errors = program.errorOutput();
    if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
    EXPECT_EQ(status, 1);
    ASSERT_EQ(seedLines.size(), 1u);
    const std::string prefix = "rireruve-standin: seed ";
    ASSERT_EQ(seedLines[0].rfind(prefix, 0), 0u) << seedLines[0];
    const std::string seed = seedLines[0].substr(prefix.size(), seedLines[0].find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(seedLines[0], prefix + seed + " (--seed " + seed + " draws this run's chances again)");
    EXPECT_NE(errors.find("rireruve-standin: the replies drew from seed " + seed + ": --seed " + seed +
                          " draws the same again\n"),
              std::string::npos)
        << errors;
    // Without draws, none: the log of a plain run is as it was.
    ChildProcess plain(tool(
        {"--port", "0", "--", "/bin/sh", "-c", std::string(kShellClient) + "ask replies 'openVPN reset'\nexit 1"}));
    for (const std::string& line : plain.remainingLines()) EXPECT_EQ(line.find("seed"), std::string::npos) << line;
    EXPECT_EQ(plain.waitForExit(), 1);
    EXPECT_EQ(plain.errorOutput().find("seed"), std::string::npos) << plain.errorOutput();
}

// A channel that cannot open all of its pipes (the process out of descriptors after one, two or
// three of them) leaves none of them open and no folder behind.
TEST(StandInTool, AControlChannelThatCannotOpenLeavesNothingBehind) {
    // The channel makes its folder under TMPDIR. Pointing that at an empty directory makes a
    // folder left behind easy to see, and keeps other programs' files out of the check.
    TempDir dir;
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied before setenv changes the variable, since the pointer from getenv need not stay valid
    // after that.
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Descriptors are numbered from the lowest free one: with the gaps below the highest filled,
    // a limit `room` past it leaves room for exactly that many more.
    const int highest = rireruve::testing::openDescriptors().rbegin()->first;
    std::vector<int> gapFillers;
    // open returns the lowest free number, so the first one above `highest` shows that no gap is
    // left. With 0, 1, 2 and 5 open, it fills 3 and 4, then gets 6, closes it and stops.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        if (fd > highest) {
            ::close(fd);
            break;
        }
        gapFillers.push_back(fd);
    }
    // Taken after the gaps are filled, so that the fillers do not count as descriptors the channel
    // left open.
    const rireruve::testing::Descriptors before = rireruve::testing::openDescriptors();
    int refusals = 0;
    for (int room = 0; room <= 5; ++room) {
        rlimit lowered = limit;
        // The limit is one more than the highest number a descriptor may have. With `highest` 5
        // and `room` 2 it is 8, which leaves just 6 and 7 to open.
        lowered.rlim_cur = static_cast<rlim_t>(highest + 1 + room);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        bool refused = false;
        try {
            // The channel lives only inside the try block. When there is room for it to open, it
            // is destroyed right here, so the checks below also cover a channel that opened and
            // closed normally.
            rireruve::standin::ControlChannel channel;
        } catch (const std::system_error&) {
            refused = true;
        }
        // Raised again before anything is checked: listing the open descriptors and looking into
        // the directory take descriptors themselves, and would fail under the lowered limit.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        refusals += refused;
        EXPECT_EQ(rireruve::testing::newDescriptors(before, rireruve::testing::openDescriptors()), "") << room;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << room << ": a folder was left in " << dir.path();
    }
    for (const int fd : gapFillers) ::close(fd);
    if (oldTmp != nullptr) {
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_GE(refusals, 3) << "too few of the channel's opening steps were refused to show anything";
}

// A closed terminal (SIGHUP) stops it as cleanly as SIGINT and SIGTERM do.
// A run's chances and jitters come again from its seed: the same faults and delays, request for
// request, whether the seed was given or the tool drew one and named it.
TEST(StandInTool, ASeedGivesARunsChancesAgain) {
    TempDir dir;
    const std::string replies = dir.write("replies.txt",
                                          "openVPN chance=50% reset {\"flag\": true, \"msg1\": \"through\"}\n"
                                          "getBalance delay=10~10 chance=30% no-reply\n");
    struct Run {
        std::string seedLine;
        std::vector<std::string> seen;  // each reply, and the log's words for it
    };
    const auto run = [&replies](std::vector<std::string> options) {
        options.insert(options.begin(), {"--replies", replies});
        RunningTool tool(options);
        Run result{tool.nextLine(), {}};
        for (int i = 0; i < 24; ++i) {
            const auto reply = tool.exchange(Bean(i % 2 == 0 ? 0x8003 : 0x8006));
            const std::string line = tool.nextLine();
            result.seen.push_back(fieldsOf(*reply) + " " + line.substr(std::min(line.find('['), line.size())));
        }
        return result;
    };
    const Run given = run({"--seed", "12345"});
    EXPECT_EQ(given.seedLine, "rireruve-standin: seed 12345 (--seed 12345 draws this run's chances again)");
    const auto through = std::count_if(given.seen.begin(), given.seen.end(),
                                       [](const std::string& s) { return s.find("through") != std::string::npos; });
    EXPECT_GT(through, 0) << "the chance never gave the reply";
    EXPECT_LT(through, 12) << "the chance never gave the fault";
    EXPECT_EQ(run({"--seed", "12345"}).seen, given.seen);
    EXPECT_NE(run({"--seed", "54321"}).seen, given.seen);

    const Run drawn = run({});
    const std::string prefix = "rireruve-standin: seed ";
    ASSERT_EQ(drawn.seedLine.rfind(prefix, 0), 0u) << drawn.seedLine;
    const std::string seed =
        drawn.seedLine.substr(prefix.size(), drawn.seedLine.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(run({"--seed", seed}).seen, drawn.seen) << seed;
}

TEST(StandInTool, InterruptAndTerminateStopItCleanly) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        RunningTool tool;
        tool.exchange(Bean(0x800a));
        tool.process->signal(signal);
        EXPECT_EQ(tool.remainingLines(),
                  (std::vector<std::string>{"#1 getRUZIZStatus", "rireruve-standin: stopped after 1 request"}))
            << signal;
        EXPECT_EQ(tool.process->waitForExit(), 0) << signal;
        EXPECT_EQ(tool.process->errorOutput(), "") << signal;
    }
}

TEST(StandInTool, SaysSoWhenThePortIsTaken) {
    rireruve::standin::Server holder([](rireruve::standin::Connection&) {});
    ChildProcess program(tool({"--port", std::to_string(holder.port())}));
    EXPECT_EQ(program.waitForExit(), 2);
    EXPECT_EQ(program.errorOutput(), "rireruve-standin: port " + std::to_string(holder.port()) +
                                         " on 127.0.0.1 is taken: another program is listening there. "
                                         "Stop it, or choose another port with --port\n");
    // The tool finds out that the port is taken without connecting to it, so the program already
    // listening there sees nothing.
    EXPECT_EQ(holder.accepted(), 0u);
}

TEST(StandInTool, RefusesABadRepliesFileBeforeListening) {
    TempDir dir;
    const std::string replies = dir.write("replies.txt", "getQKOpenVPN {}\n\nopenVPN reset-before-read\n");
    ChildProcess program(tool({"--port", "0", "--replies", replies}));
    EXPECT_EQ(program.waitForExit(), 2);
    EXPECT_EQ(program.remainingLines(), std::vector<std::string>{});
    EXPECT_EQ(program.errorOutput(), "rireruve-standin: " + replies +
                                         ": line 3, column 9: \"reset-before-read\" is no word of a replies line (see "
                                         "--help), and a reply text starts with {\n"
                                         "  openVPN reset-before-read\n"
                                         "          ^\n");
}

TEST(StandInTool, HelpDocumentsEveryOptionWordAndOperation) {
    ChildProcess program(tool({"--help"}));
    std::string help;
    for (const std::string& line : program.remainingLines()) help += line + "\n";
    EXPECT_EQ(program.waitForExit(), 0);
    for (const char* word : {"--port N",
                             "--replies FILE",
                             "--expect FILE",
                             "--log-json FILE",
                             "--count N",
                             "--help",
                             "-- COMMAND",
                             "SIGTERM",
                             "Default replies: flag true and msg1 \"<operation> ok\"",
                             "longer than 1 MiB (1048576 bytes) are refused",
                             "127  COMMAND cannot be run",
                             "private mount namespace",
                             "killed with all it started when the tool ends",
                             "--command-status N",
                             "Exit status:",
                             "--log FILE",
                             "--quiet",
                             "143 for SIGTERM",
                             "SIGHUP",
                             "--strict  ",
                             "--seed N"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    for (const auto& word : rireruve::standin::kPlanWords) {
        EXPECT_NE(help.find(std::string("  ") + word.word + " "), std::string::npos) << word.word;
        EXPECT_NE(help.find(word.scriptSees), std::string::npos) << word.word;
    }
    // Each operation on one line with the Lua function that sends it, so that either name is found.
    for (const auto& operation : rireruve::standin::kOperationNames) {
        const std::size_t line = help.find(std::string("  ") + operation.method + " ");
        ASSERT_NE(line, std::string::npos) << operation.method;
        const std::string text = help.substr(line, help.find('\n', line) - line);
        EXPECT_NE(text.find(operation.luaFunction != nullptr ? operation.luaFunction : " - "), std::string::npos)
            << text;
    }
}

TEST(StandInToolCommandLine, ReadsItsOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::uint16_t port;
        std::string replies;
        std::size_t count;
        bool help;
        std::vector<std::string> command;
    };
    // The first row gives the defaults: port 12333, and a count of 0, which stands for no count,
    // since --count itself refuses 0. In the last row the second --port comes after --, so it
    // stays a word of the command and its "x" is never read as a port.
    const std::vector<Case> cases = {
        {{}, 12333, "", 0, false, {}},
        {{"--port", "0"}, 0, "", 0, false, {}},
        {{"--port=65535", "--count=2"}, 65535, "", 2, false, {}},
        {{"--replies", "r.json", "--count", "1"}, 12333, "r.json", 1, false, {}},
        {{"-h"}, 12333, "", 0, true, {}},
        {{"--port", "1", "--", "lua5.2", "--port", "x"}, 1, "", 0, false, {"lua5.2", "--port", "x"}},
    };
    for (const Case& c : cases) {
        const Options options = parseCommandLine(c.arguments);
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.repliesPath, c.replies);
        EXPECT_EQ(options.count, c.count);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.command, c.command);
    }
}

TEST(StandInToolCommandLine, RefusesWhatItCannotUse) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port", "65536"}, "--port takes a whole number from 0 to 65535, not \"65536\""},
        {{"--port", "-1"}, "--port takes a whole number from 0 to 65535, not \"-1\""},
        {{"--port", "12x"}, "--port takes a whole number from 0 to 65535, not \"12x\""},
        {{"--port="}, "--port takes a whole number from 0 to 65535, not \"\""},
        {{"--count", "0"}, "--count takes a whole number from 1 to"},
        {{"--port"}, "--port needs a value"},
        {{"--replies="}, "--replies needs a file name"},
        {{"--verbose"}, "unknown option \"--verbose\""},
        {{"12333"}, "unknown option \"12333\""},
        {{"--"}, "-- must be followed by a command"},
        {{"--quiet", "--log", "tool.log"}, "--quiet and --log exclude each other"},
        {{"--log="}, "--log needs a file name"},
        {{"--seed", "18446744073709551616"}, "--seed takes a whole number from 0 to 18446744073709551615"},
        {{"--seed", "-1"}, "--seed takes a whole number from 0 to 18446744073709551615"},
        // A second value would drop the first: expectations that are never checked.
        {{"--expect", "common.txt", "--expect", "login.txt"},
         "--expect given twice: it takes one value, and the second would drop the first"},
        {{"--replies=a.txt", "--replies", "b.txt"}, "--replies given twice"},
        {{"--time-limit", "1", "--time-limit=600"}, "--time-limit given twice"},
        {{"--seed", "1", "--port", "0", "--seed", "1"}, "--seed given twice"},
        {{"--record-replies", "a.txt", "--record-replies", "b.txt"}, "--record-replies given twice"},
    };
    for (const auto& [arguments, message] : cases) {
        try {
            parseCommandLine(arguments);
            ADD_FAILURE() << "accepted " << arguments[0];
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    }
    ChildProcess program(tool({"--verbose"}));
    EXPECT_EQ(program.waitForExit(), 2);
    EXPECT_EQ(program.errorOutput(), "rireruve-standin: unknown option \"--verbose\" (see --help)\n");
}

// The port is open to every user, the tool's files are not: a request from another user's program
// (a child of this root process that took nobody's ids) neither counts nor takes a reply turn.
TEST(StandInTool, RefusesAndReportsAnotherUsersRequest) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can be another user in a child, as the test needs";
    RunningTool tool({"--count", "1"});
    const std::string request = Bean(0x8003).getJson();
    const pid_t child = ::fork();
    if (child == 0) {
        // Between fork and exec in a process with threads: system calls alone.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(tool.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's request ended with " << status;
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8003))), fieldsOf(defaultReply(0x8003)));
    const std::vector<std::string> lines = tool.remainingLines();
    EXPECT_EQ(tool.process->waitForExit(), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("#1 ", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back(), "rireruve-standin: stopped after 1 request");
    EXPECT_EQ(tool.process->errorOutput(),
              "rireruve-standin: a connection from user 65534's program is refused: "
              "the tool answers its own user's programs only\n");
}

}  // namespace

namespace {

// A request past the count is not answered, but it is checked: extra calls do not pass.
TEST(StandInToolAccounting, ACountHidesNoRequestFromTheExpectations) {
    TempDir files;
    const std::string replies = files.write("replies.txt", "getRUZIZStatus delay=300\n");
    const std::string expected = files.write("expected.txt", "getRUZIZStatus\n");
    RunningTool tool({"--count", "1", "--replies", replies, "--expect", expected});
    auto first = std::async(std::launch::async, [&tool] { return tool.exchange(Bean(0x800a)); });
    EXPECT_EQ(tool.nextLine(), "#1 getRUZIZStatus [delay=300]");
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8009))), fieldsOf(Bean(0))) << "answered past the count";
    first.get();
    EXPECT_EQ(tool.process->waitForExit(), 1);
    EXPECT_NE(tool.process->errorOutput().find("  request #2 getQKCloseVpn: unexpected\n"), std::string::npos)
        << tool.process->errorOutput();
}

// Every request is answered by a replies line or checked by expectations, or reported; a line
// that never answered is reported too. --strict makes them fail the run, and a warning refuse the
// file.
TEST(StandInToolAccounting, UnansweredLinesAndDefaultAnswersAreReportedAndFailAStrictRun) {
    TempDir files;
    const std::string replies = files.write("replies.txt",
                                            "openVPN {\"flag\": true, \"msg1\": \"connected\"}\n"
                                            "getBalance when {\"msg1\": \"bob\"} {\"flag\": true}\n");
    for (const bool strict : {false, true}) {
        std::vector<std::string> options = {"--count", "2", "--replies", replies};
        if (strict) options.push_back("--strict");
        RunningTool tool(options);
        EXPECT_EQ(tool.exchange(Bean(0x8003))->msg1, "connected");
        tool.exchange(Bean(0x8009));  // the script's wrong call
        EXPECT_EQ(tool.process->waitForExit(), strict ? 1 : 0);
        EXPECT_EQ(tool.process->errorOutput(),
                  "rireruve-standin: " + replies +
                      ": 1 line never answered a request:\n"
                      "  line 2 getBalance (getQKBalance) when msg1=\"bob\"\n"
                      "rireruve-standin: 1 request was answered by the tool's own default reply, as no replies line "
                      "named it:\n"
                      "  request #2 getQKCloseVpn\n");
    }
    const std::string misspelt = files.write("misspelt.txt", "openVPN {\"mgs1\": \"connected\"}\n");
    ChildProcess program(tool({"--port", "0", "--strict", "--replies", misspelt}));
    EXPECT_EQ(program.waitForExit(), 2);
    EXPECT_NE(program.errorOutput().find(misspelt + ": refused, as --strict takes no warning\n"), std::string::npos)
        << program.errorOutput();
}

// A template's reply is as long as its request makes it: one too long for the library's read,
// or too short for its line's cut, does not do what the line says, and fails the run (and a
// test's check), naming the request and the line, whatever else held.
TEST(StandInToolAccounting, ATemplatesReplyThatMissesItsLineFailsTheRun) {
    struct Case {
        std::string line;
        std::string user;
        bool replyArrives;
        std::string missed;  // "": the line did what it says
    };
    const std::string greeting = "{\"flag\": true, \"msg1\": \"{{msg1}}\"}";
    const std::vector<Case> cases = {
        {"openVPN template " + greeting, std::string(5000, 'a'), false,
         "the template's reply is 5114 bytes, more than the 4096 that the library reads, so the script got the "
         "default reply"},
        {"openVPN template " + greeting, std::string(3900, 'a'), true, ""},
        {"openVPN template cut=140 " + greeting, "a", true,
         "cut=140 cuts nothing of the template's reply, whose text is 114 bytes to its closing brace, so the script "
         "got the reply whole"},
        {"openVPN template cut=140 " + greeting, std::string(100, 'a'), false, ""},
        // A chance that gives the line's reply leaves its cut out.
        {"openVPN template chance=0.0001% cut=140 " + greeting, "a", true, ""},
    };
    for (const Case& c : cases) {
        TempDir files;
        RunningTool tool({"--count", "1", "--seed", "0", "--replies", files.write("replies.txt", c.line + "\n")});
        Bean request(0x8003);
        request.msg1 = c.user;
        EXPECT_EQ(tool.exchange(request)->flag, c.replyArrives) << c.line;
        EXPECT_EQ(tool.process->waitForExit(), c.missed.empty() ? 0 : 1) << c.line;
        EXPECT_EQ(tool.process->errorOutput(),
                  c.missed.empty()
                      ? ""
                      : "rireruve-standin: 1 reply did not go out as its line says:\n"
                        "  request #1 openVPN (getQKOpenVPN), replies line 1: " +
                            c.missed +
                            "\nrireruve-standin: the replies drew from seed 0: --seed 0 draws the same again\n")
            << c.line;
    }
    const std::string script = std::string(kShellClient) + R"sh(
ask replies 'openVPN template cut=140 {"flag": true, "msg1": "{{msg1}}"}'
ask expect 'openVPN'
echo "> $("$@")"
ask check
)sh";
    const auto [answers, status, errors] = runScript(script);
    if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
    const std::string missed =
        "request #1 getQKOpenVPN, replies line 1: cut=140 cuts nothing of the template's reply, whose text "
        "is 118 bytes to its closing brace, so the script got the reply whole";
    EXPECT_EQ(answers, (std::vector<std::string>{"ok 0", "ok 0", "true alice", "ok 1", missed}));
    EXPECT_EQ(status, 1) << errors;
    EXPECT_NE(errors.find("\n  " + missed + "\n"), std::string::npos) << errors;
}

// A long list of differences is cut, saying how many were left out.
TEST(StandInToolAccounting, ALongReportIsCappedWithACountOfTheRest) {
    TempDir files;
    std::string lines;
    for (int n = 0; n < 100; ++n) lines += "addNote {\"msg1\": \"" + std::to_string(n) + "\"}\n";
    RunningTool tool({"--count", "1", "--expect", files.write("expected.txt", lines)});
    tool.exchange(Bean(0x8009));
    EXPECT_EQ(tool.process->waitForExit(), 1);
    const std::string errors = tool.process->errorOutput();
    EXPECT_NE(errors.find("\n  ... and 61 more, left out\n"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 42) << errors;
}

// The control channel as strict as the files: a check with nothing to check, a second expect
// before a check, a reset over expectations never checked and expectations left at the end each
// say so; a test's replies keep the file's for the operations they leave out, unless replaced.
TEST(StandInToolAccounting, TheControlChannelRefusesWhatWouldLoseACheck) {
    TempDir files;
    const std::string replies = files.write("replies.txt", "openVPN {\"flag\": true, \"msg1\": \"file\"}\n");
    const std::string script = std::string(kShellClient) + R"sh(
ask check
ask expect 'closeRUZIZ'
ask expect 'openVPN'
ask reset
ask replies 'getBalance {"flag": true, "msg1": "test"}'
echo "> $("$@")"
ask replace-replies 'getBalance {"flag": true, "msg1": "test"}'
echo "> $("$@")"
ask expect 'closeRUZIZ'
)sh";
    const auto [answers, status, errors] = runScript(script, {"--replies", replies});
    if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
    EXPECT_EQ(answers,
              (std::vector<std::string>{"error nothing to check: no expectations were given", "ok 0",
                                        "error expectations are given already and not checked: check them first",
                                        "error the expectations given before this reset were never checked", "ok 0",
                                        "true file", "ok 0", "true getQKOpenVPN ok", "ok 0"}));
    EXPECT_EQ(status, 1) << errors;
    EXPECT_NE(errors.find("the expectations given last through the control channel were never checked"),
              std::string::npos)
        << errors;
}

// --strict holds the control channel's replies as it holds a replies file: a reply that draws a
// warning is refused, and the replies in force stay; without it the warning comes with the answer.
TEST(StandInToolAccounting, UnderStrictTheControlChannelRefusesRepliesThatDrawAWarning) {
    const std::string script = std::string(kShellClient) + R"sh(
ask replies 'openVPN {"flag": false, "mgs1": "no"}'
echo "> $("$@")"
)sh";
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> answers;
        int status;  // under --strict the default reply that answered fails the run
    };
    const std::string warning =
        "line 1: the reply for openVPN (getQKOpenVPN): \"mgs1\" is no field (did you mean \"msg1\"?); the library "
        "skips it";
    const std::vector<Case> cases = {
        {{}, {"ok 1", warning, "false "}, 0},
        {{"--strict"}, {"error " + warning + " (--strict: warnings refuse the replies)", "true getQKOpenVPN ok"}, 1},
    };
    for (const Case& c : cases) {
        const auto [answers, status, errors] = runScript(script, c.options);
        if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
        EXPECT_EQ(answers, c.answers) << errors;
        EXPECT_EQ(status, c.status) << errors;
    }
}

// A test's replies keep the file's lines for the operations they leave out: a file's line that
// answers beside them has answered, and a test's line of the same number is not the file's, in the
// run's report and in the journal.
TEST(StandInToolAccounting, AFileLineAnswersBesideATestsRepliesAndOnlyIt) {
    TempDir files;
    const std::string replies = files.write("replies.txt", "openVPN {\"flag\": true, \"msg1\": \"file\"}\n");
    struct Case {
        const char* testReplies;
        const char* answer;  // what the command's openVPN got
        int status;          // under --strict
        const char* errors;
        const char* journalEnd;  // of the journal's entry of the openVPN
    };
    const std::vector<Case> cases = {
        {"getBalance {\"flag\": true, \"msg1\": \"test\"}", "true file", 0, "", ",line=1,file=true}"},
        {"openVPN {\"flag\": true, \"msg1\": \"test\"}", "true test", 1,
         ": 1 line never answered a request:\n  line 1 openVPN (getQKOpenVPN)\n", "},line=1}"},
    };
    for (const Case& c : cases) {
        const std::string script =
            std::string(kShellClient) + "ask replies '" + c.testReplies + "'\necho \"> $(\"$@\")\"\nask journal\n";
        const auto [answers, status, errors] = runScript(script, {"--strict", "--replies", replies});
        if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
        ASSERT_EQ(answers.size(), 4u) << errors;
        EXPECT_EQ(std::vector<std::string>(answers.begin(), answers.begin() + 3),
                  (std::vector<std::string>{"ok 0", c.answer, "ok 1"}))
            << c.testReplies;
        const std::string& entry = answers[3];
        EXPECT_EQ(entry.substr(entry.size() - std::min(entry.size(), std::strlen(c.journalEnd))), c.journalEnd)
            << entry;
        EXPECT_EQ(status, c.status) << c.testReplies << "\n" << errors;
        EXPECT_EQ(errors, *c.errors == '\0' ? "" : "rireruve-standin: " + replies + c.errors) << c.testReplies;
    }
}

// Requests carry no mark of the process that caused them: while one process's expectations wait
// for their check, another's expect, check or reset is refused, and the first's check still holds.
TEST(StandInToolAccounting, AnotherProcessCannotTakeOrDropATestsExpectations) {
    const std::string script = R"sh(
d=$RIRERUVE_STANDIN_CONTROL
for c in client-a client-b; do mkdir "$d/$c" && mkfifo "$d/$c/answers"; done
exec 3<>"$d/client-a/answers" 4<>"$d/client-b/answers"
ask() {
  if [ $# -gt 3 ]; then printf '%s' "$4" > "$d/$1/text"; printf '%s %s %d\n' "$3" "$1" "${#4}"
  else printf '%s %s\n' "$3" "$1"; fi > "$d/requests"
  read -r head <&"$2"; echo "> $head"
}
ask client-a 3 expect 'openVPN {"msg1": "alice"}'
ask client-b 4 expect 'closeRUZIZ'
ask client-b 4 check
ask client-b 4 reset
"$@" > /dev/null
ask client-a 3 check
ask client-b 4 expect 'closeRUZIZ'
ask client-b 4 check
)sh";
    const auto [answers, status, errors] = runScript(script);
    if (noPrivatePortFile(errors)) GTEST_SKIP() << kNoPrivatePortFile << errors;
    const std::string refused =
        "error another process of this run (client-a) has given expectations and not checked them; the tool "
        "checks one process's test at a time";
    EXPECT_EQ(answers, (std::vector<std::string>{"ok 0", refused, refused, refused, "ok 0", "ok 0", "ok 1"}));
    EXPECT_EQ(status, 0) << errors;
}

}  // namespace
