// The stand-in tool as a program: started with --port 0, it is driven through the library's own
// exchange and raw sockets, and stopped by its count, by signals, or by its command ending; a
// command that uses the library reaches it on any port, or the tool refuses to run it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "standin/command_line.h"
#include "commands/operation_codes.h"
#include "exchange/service_channel.h"
#include "exchange/service_location.h"
#include "standin/reply_plan.h"
#include "standin/reply_table.h"
#include "standin/request_log.h"
#include "standin_server/stand_in_server.h"
#include "support/bean_text.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using rireruve::standin::defaultReply;
using rireruve::standin::Options;
using rireruve::standin::parseCommandLine;
using rireruve::standin::requestJsonLine;
using rireruve::standin::requestLine;
using rireruve::testing::ChildProcess;
using rireruve::testing::fieldsOf;
using rireruve::testing::TempDir;

// The port follows directly, so the same prefix serves to recognize the line and to cut the number
// out of it.
const std::string kListening = "rireruve-standin: listening on 127.0.0.1:";

// The words that start the tool with `options`; in a cross build the emulator comes first.
std::vector<std::string> tool(const std::vector<std::string>& options = {}) {
    // The macro stands inside a braced list, so it can expand to several words separated by
    // commas, such as an emulator and then the tool.
    std::vector<std::string> argv = {RIRERUVE_STANDIN_TOOL};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

// The words that run `command` against the tool on a free port, the tool started by `prefix`
// (which may change its user or its namespaces) when there is one.
std::vector<std::string> commandAgainstTheTool(const std::vector<std::string>& command,
                                               const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    // The -- must come last among the tool's own words: whatever follows it belongs to the
    // command, even if it looks like an option.
    for (const std::string& word : tool({"--port", "0", "--"})) argv.push_back(word);
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// The tool on a free port, with a port file naming it for the library's exchange.
class RunningTool {
public:
    explicit RunningTool(std::vector<std::string> options = {}) {
        // Port 0 asks the system for a free port, so tests that run side by side do not collide.
        options.insert(options.begin(), {"--port", "0"});
        process = std::make_unique<ChildProcess>(tool(options));
        std::string line;
        // Reading this line does two jobs: it waits until the tool is listening and it tells which
        // port was given. An exchange started earlier could find nobody there.
        if (!process->readLine(line) || line.rfind(kListening, 0) != 0) {
            // A constructor cannot use the ASSERT macros, which return from the function, so a
            // failed start is thrown and carries the tool's error output.
            throw std::runtime_error("the tool did not start: " + line + process->errorOutput());
        }
        port = static_cast<std::uint16_t>(std::stoi(line.substr(kListening.size())));
        portFile = dir.write("shell_port", std::to_string(port));
    }

    std::unique_ptr<Bean> exchange(const Bean& request) const {
        return std::unique_ptr<Bean>(rireruve::exchange::exchangeWith(request, portFile.c_str()));
    }

    std::string nextLine() const {
        std::string line;
        process->readLine(line);
        return line;
    }

    // Declared before the process, and so destroyed after it: the directory with the port file
    // outlasts the running tool.
    TempDir dir;
    std::unique_ptr<ChildProcess> process;
    std::uint16_t port = 0;
    std::string portFile;
};

// Sends `bytes` on a connection of its own, ends the sending side, and returns all the answer.
std::string sendRaw(std::uint16_t port, const std::string& bytes, bool reset = false) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // From here the descriptor is left to the connection object; only the path on which
        // connect failed closes it by hand.
        rireruve::standin::Connection connection(fd);
        connection.write(bytes);  // the tool may close before taking it all
        // A reset drops the connection at once, so there is no answer to wait for and the empty
        // string is returned.
        if (reset) {
            connection.reset();
            return answer;
        }
        ::shutdown(fd, SHUT_WR);
        // Serves here to read the answer up to its end. The shutdown has to come first, because it
        // is what tells the tool that the request is complete, even when it has no bytes.
        answer = connection.readRequest();
        return answer;
    }
    ::close(fd);
    throw std::runtime_error("cannot connect to the tool");
}

// Each request carries its own msg1 and an x, so the log line is checked against what was really
// sent and not only against the operation.
TEST(StandInTool, AnswersEveryOperationAndLogsWhatItCarried) {
    RunningTool tool;
    std::size_t number = 0;
    for (const auto& operation : rireruve::commands::kOperationNames) {
        Bean request(operation.code);
        request.msg1 = std::string("for ") + operation.method;
        request.x = 3;
        const auto reply = tool.exchange(request);
        EXPECT_EQ(fieldsOf(*reply), fieldsOf(defaultReply(operation.code))) << operation.method;
        EXPECT_EQ(tool.nextLine(), requestLine(++number, request, true));
    }
    Bean unknown(0x1234);
    EXPECT_EQ(fieldsOf(*tool.exchange(unknown)), fieldsOf(defaultReply(0x1234)));
    // The number 17 means 16 operations came before: adding one to the library's table changes the
    // number expected here. A code without a name is logged in hexadecimal.
    EXPECT_EQ(tool.nextLine(), "#17 type 0x1234");
}

TEST(StandInTool, AnswersFromARepliesFileAndWarnsOfAReplyThatSetsNoField) {
    TempDir dir;
    // The line format of a replies file: an operation or a type code, then the reply. 32774 is
    // 0x8006 in decimal, and the comment line counts in the numbering.
    const std::string replies = dir.write("replies.txt",
                                          "# wrong password, empty balance\n"
                                          "getQKOpenVPN {\"flag\": false, \"msg1\": \"wrong password\"}\n"
                                          "32774 {\"flag\": true, \"msg1\": \"ok\", \"msg2\": \"0.00\", \"x\": 0}\n"
                                          "getQKUnbind {\"flags\": true}\n");
    // Exactly as many requests as are made below, so the tool ends by itself and its error output
    // can be compared as a whole.
    RunningTool tool({"--replies", replies, "--count", "4"});
    Bean wrong(0x8003);
    wrong.msg1 = "wrong password";
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8003))), fieldsOf(wrong));
    // msg3 stays empty although the default reply to a balance request fills it: a reply from the
    // file replaces the default completely.
    Bean balance(0x8006);
    balance.flag = true;
    balance.msg1 = "ok";
    balance.msg2 = "0.00";
    balance.x = 0;
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8006))), fieldsOf(balance));
    // "flags" is no field of a record, so the reply is as good as empty. The line is accepted all
    // the same, and the tool answers with a new record and warns on its error output.
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8008))), fieldsOf(Bean(0x8008)));
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8009))), fieldsOf(defaultReply(0x8009)));
    EXPECT_EQ(tool.process->waitForExit(), 0);
    EXPECT_EQ(tool.process->errorOutput(),
              "rireruve-standin: " + replies +
                  ": line 4: the reply for getQKUnbind sets no field, so it holds a new record's values "
                  "(flag false, texts empty, integers -1)\n");
}

// Every kind of bad request gets its own log line and number, the connection closes without an
// answer, and the tool goes on to serve the next client.
TEST(StandInTool, SurvivesAnyBytesAndClosesWithoutAReply) {
    RunningTool tool;
    struct Case {
        std::string bytes;
        bool reset;
        std::string line;
    };
    // The third text starts with a NUL byte, so its length of 4 has to be given. The last one
    // sends 3 << 20 = 3,145,728 bytes, but the log says 1,048,577: the tool stops one byte past
    // its limit of 1,048,576, which is enough to know that the request is too long.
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
    // Only the number is checked, because it depends on timing how much the tool reads before the
    // reset arrives.
    EXPECT_NE(tool.nextLine().rfind("#6 ", 0), std::string::npos);
    // A hand-written request is still answered.
    Bean expected(0);
    // 32777 is 0x8009. The request is valid JSON with a type but not laid out as the library
    // writes it, so it is answered and the log adds a remark.
    rireruve::testing::decode(expected, sendRaw(tool.port, R"({"type": 32777})"));
    EXPECT_EQ(fieldsOf(expected), fieldsOf(defaultReply(0x8009)));
    EXPECT_EQ(tool.nextLine(), "#7 getQKCloseVpn (not in the library's request form)");
    // An ordinary request at the end shows that the tool still works after all of the above.
    EXPECT_EQ(fieldsOf(*tool.exchange(Bean(0x8001))), fieldsOf(defaultReply(0x8001)));
    EXPECT_EQ(tool.nextLine(), "#8 getRUZIZVersions");
}

// The bad request in the middle counts toward the limit like the others, so the third connection
// is the last.
TEST(StandInTool, ExitsByItselfAfterItsCount) {
    RunningTool tool({"--count", "3"});
    tool.exchange(Bean(0x8001));
    sendRaw(tool.port, "junk");
    tool.exchange(Bean(0x8009));
    // The constructor has already taken the line about listening, so these are the lines from the
    // first request on.
    EXPECT_EQ(tool.process->remainingLines(),
              (std::vector<std::string>{"#1 getRUZIZVersions",
                                        "#2 bad request (4 bytes): not a JSON object with request fields",
                                        "#3 getQKCloseVpn", "rireruve-standin: stopped after 3 requests"}));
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
    // Both runs use the same files. The first sends what is expected; the second sends a wrong
    // msg2 and then 0x8009 in place of 0x8006.
    for (const bool asExpected : {true, false}) {
        RunningTool tool({"--count", "2", "--expect", expected, "--log-json", jsonLog});
        Bean login(0x8003);
        login.msg1 = "alice";
        login.msg2 = asExpected ? "s3cret" : "wrong";
        tool.exchange(login);
        const Bean second(asExpected ? 0x8006 : 0x8009);
        tool.exchange(second);
        // Two requests and the closing line. The differences are not among them, as they go to the
        // error output.
        EXPECT_EQ(tool.process->remainingLines().size(), 3u);
        EXPECT_EQ(tool.process->waitForExit(), asExpected ? 0 : 1);
        EXPECT_EQ(tool.process->errorOutput(),
                  asExpected ? ""
                             : "rireruve-standin: the requests differ from " + expected +
                                   ":\n"
                                   "  request #1 getQKOpenVPN (line 1 getQKOpenVPN msg1=\"alice\" msg2=\"s3cret\"): "
                                   "msg2 is \"wrong\", expected \"s3cret\"\n"
                                   "  request #2 getQKCloseVpn: unexpected\n"
                                   "  missing: line 2 getQKBalance, after the last request\n");
        // Read only after the tool has ended, when the log is complete.
        std::ifstream log(jsonLog);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        // The second run finds just its own two requests in the file it shares with the first, so
        // the log is started anew for each run. The size of 0 does not matter, as the line of a
        // good request carries no size.
        EXPECT_EQ(lines, (std::vector<std::string>{requestJsonLine({1, login, "", 0}),
                                                   requestJsonLine({2, second, "", 0})}));
    }
}

// Both signals count as a normal way to stop: the closing line is still printed and the status is
// 0, not 128 plus the signal.
TEST(StandInTool, InterruptAndTerminateStopItCleanly) {
    for (const int signal : {SIGINT, SIGTERM}) {
        RunningTool tool;
        tool.exchange(Bean(0x800a));
        tool.process->signal(signal);
        EXPECT_EQ(tool.process->remainingLines(),
                  (std::vector<std::string>{"#1 getRUZIZStatus", "rireruve-standin: stopped after 1 request"}))
            << signal;
        EXPECT_EQ(tool.process->waitForExit(), 0) << signal;
        EXPECT_EQ(tool.process->errorOutput(), "") << signal;
    }
}

TEST(StandInTool, SaysSoWhenThePortIsTaken) {
    // Holds a port for the whole test; its handler does nothing, since no connection is expected.
    rireruve::standin::Server holder([](rireruve::standin::Connection&) {});
    ChildProcess program(tool({"--port", std::to_string(holder.port())}));
    EXPECT_EQ(program.waitForExit(), 1);
    EXPECT_EQ(program.errorOutput(), "rireruve-standin: port " + std::to_string(holder.port()) +
                                      " on 127.0.0.1 is taken: another program is listening there. "
                                      "Stop it, or choose another port with --port\n");
    // The tool must notice the taken port without connecting to the program that holds it.
    EXPECT_EQ(holder.accepted(), 0u);
}

TEST(StandInTool, RefusesABadRepliesFileBeforeListening) {
    TempDir dir;
    const std::string replies = dir.write("replies.txt", "getQKOpenVPN {}\n\nopenVPN reset-before-read\n");
    ChildProcess program(tool({"--port", "0", "--replies", replies}));
    EXPECT_EQ(program.waitForExit(), 1);
    // Not even the line about listening may appear, so no client could have connected before the
    // file was refused.
    EXPECT_EQ(program.remainingLines(), std::vector<std::string>{});
    EXPECT_EQ(program.errorOutput(), "rireruve-standin: " + replies +
                                         ": line 3: \"reset-before-read\" is no word of a replies line (see --help), "
                                         "and a reply text starts with {\n");
}

// Whether this system lets a process have a mount namespace of its own, as root or in a user
// namespace of its own: the calls the tool makes, in a child of this process.
bool privateMountsAllowed() {
    // unshare changes the calling process for good, so the attempt is made in a child and the test
    // process keeps its own namespaces.
    const pid_t child = ::fork();
    if (child == 0) {
        // The first form needs privilege. Without it, a user namespace created along with the
        // mount namespace can supply what is needed.
        const bool entered = ::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        // Inside a chroot, say, the namespace is granted but its root is no mount point to make
        // private, and the tool refuses.
        const bool privateRoot = entered && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ::_exit(privateRoot ? 0 : 1);
    }
    int status = 0;
    // Waits again when a signal interrupts the call; otherwise the status would be read before the
    // child had set it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed fork, or a child that ended by a signal, counts as "not allowed".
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
    // Looked at separately, so that a directory created and left behind is noticed even when no
    // file is in it.
    const bool directory = std::filesystem::is_directory(std::filesystem::path(rireruve::exchange::kPortFilePath).parent_path());
    // Whether the file could be opened shows in its own stream. Inserting an empty buffer marks
    // only the text stream as failed, so an empty file is still told apart from a missing one.
    return (directory ? "directory, " : "no directory, ") + (file ? "file " + text.str() : "no file");
}

// The tool on a free port, started after `prefix` (which may change its user), runs the client
// program, whose request must reach it.
void expectTheCommandReachesTheTool(const std::vector<std::string>& prefix) {
    const std::string portFileBefore = machinePortFile();
    ChildProcess running(commandAgainstTheTool({RIRERUVE_STANDIN_CLIENT}, prefix));
    // Must match what the client program sends, field by field, since the log line is compared
    // with it.
    Bean request(0x8003);
    request.msg1 = "alice";
    request.msg2 = "s3cret";
    const auto lines = running.remainingLines();
    // Stops here if the count is off, because the checks below use the lines by index.
    ASSERT_EQ(lines.size(), 4u) << running.errorOutput();
    EXPECT_EQ(lines[0].rfind(kListening, 0), 0u);
    EXPECT_EQ(lines[1], requestLine(1, request, true));
    // Printed by the client, which shares the tool's output. It comes after the log line, so the
    // tool must log a request before the client can print the reply.
    EXPECT_EQ(lines[2], "true getQKOpenVPN ok");
    EXPECT_EQ(lines[3], "rireruve-standin: stopped after 1 request");
    EXPECT_EQ(running.waitForExit(), 0);
    EXPECT_EQ(running.errorOutput(), "");
    // The port file given to the command must leave no trace outside it, neither in the file nor
    // in its directory.
    EXPECT_EQ(machinePortFile(), portFileBefore);
}

TEST(StandInToolCommand, ReachesTheToolOnAFreePort) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    expectTheCommandReachesTheTool({});
}

// Without root's privilege the tool needs a user namespace, which the kernel gives only to a
// process of one thread. Under an emulator the tool's process has more (qemu-user keeps a thread
// of its own), and the tool refuses instead.
bool toolRunsUnderAnEmulator() { return tool().size() > 1; }

TEST(StandInToolCommand, ReachesTheToolOnAFreePortForAnUnprivilegedUser) {
    if (::getuid() != 0) GTEST_SKIP() << "this user is unprivileged already: the test above covers it";
    if (toolRunsUnderAnEmulator()) {
        GTEST_SKIP() << "the tool runs under an emulator, whose own thread keeps the kernel from giving "
                        "its process a user namespace";
    }
    // Drops to an unprivileged user and group and clears the extra groups, so nothing of root's
    // rights is left to the tool.
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // Tries the same kind of namespaces with unshare first: if the system refuses them to this
    // user, the test is skipped, as the tool could not succeed either.
    std::vector<std::string> probe = nobody;
    for (const char* word : {"unshare", "--user", "--mount", "true"}) probe.push_back(word);
    if (ChildProcess(probe).waitForExit() != 0) {
        GTEST_SKIP() << "this system gives an unprivileged user no user namespace (or has no setpriv)";
    }
    expectTheCommandReachesTheTool(nobody);
}

// A device's storage, with a port file naming another port, stands in a throwaway mount namespace
// (unshare's mounts are private), so that this machine's own /mnt is never written.
TEST(StandInToolCommand, CoversAPortFileNamingAnotherPortAndKeepsTheRestOfTheStorage) {
    // Probes for the namespace that the whole test runs in, and skips if the system refuses it.
    if (ChildProcess({"unshare", "--mount", "true"}).waitForExit() != 0) {
        GTEST_SKIP() << "the test needs a mount namespace of its own, which takes root here";
    }
    // Covers /mnt with a storage of its own, where the port file says 4000, runs the tool as "$@",
    // and prints the port file once more afterwards. The steps are joined with &&, so the last
    // line appears only if the tool ended with status 0.
    const std::string storage =
        "mount -t tmpfs storage /mnt && mkdir -p /mnt/sdcard/photos && echo 4000 > /mnt/sdcard/shell_port && "
        "echo kept > /mnt/sdcard/photos/1 && \"$@\" && echo after: $(cat /mnt/sdcard/shell_port)";
    // The final "sh" fills $0 of the inner shell, so "$@" holds exactly the words of the tool. The
    // command prints the port through echo, which ends the line whether or not the file does.
    ChildProcess running(
        commandAgainstTheTool({"/bin/sh", "-c", "echo $(cat /mnt/sdcard/shell_port); cat /mnt/sdcard/photos/1"},
                              {"unshare", "--mount", "sh", "-c", storage, "sh"}));
    const auto lines = running.remainingLines();
    ASSERT_EQ(lines.size(), 5u) << running.errorOutput();
    ASSERT_EQ(lines[0].rfind(kListening, 0), 0u);
    // The command sees the tool's real port and not 4000.
    EXPECT_EQ(lines[1], lines[0].substr(kListening.size()));
    // Only the port file is covered; the other files in the storage stay visible to the command.
    EXPECT_EQ(lines[2], "kept");
    EXPECT_EQ(lines[3], "rireruve-standin: stopped after 0 requests");
    // Outside the command the old port file is still there, untouched.
    EXPECT_EQ(lines[4], "after: 4000");
    EXPECT_EQ(running.waitForExit(), 0);
}

// The command must not outlive a tool that is killed without a chance to stop it. This process
// takes in the orphan, as a subreaper, so that it can see how the command ended.
TEST(StandInToolCommand, IsKilledWhenTheToolIsKilled) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    // Makes orphaned descendants children of this process, which is what allows the waitpid below
    // to collect the command.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        GTEST_SKIP() << "this system lets no process take in orphans (a subreaper), which the test needs to see "
                        "how the command ended";
    }
    // exec keeps the process id, so the number printed by the shell is that of the sleep. Its 30
    // seconds bound how long the command could live if it were not killed.
    ChildProcess running(commandAgainstTheTool({"/bin/sh", "-c", "echo $$; exec sleep 30"}));
    std::string listening, pid;
    // The second line also proves that the command is running before the tool is killed.
    ASSERT_TRUE(running.readLine(listening) && running.readLine(pid)) << running.errorOutput();
    running.signal(SIGKILL);
    // A death by signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(running.waitForExit(), 128 + SIGKILL);
    int status = 0;
    // Works only once the tool is gone: until then the command is the tool's child and not one of
    // this process.
    ASSERT_EQ(::waitpid(std::stoi(pid), &status, 0), std::stoi(pid));
    // A sleep that ran to its end would exit normally, so death by SIGKILL shows that the command
    // was stopped along with the tool.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the command ended with status " << status;
}

TEST(StandInToolCommand, RefusesBeforeRunningWhenItCannotPointTheLibraryAtItsPort) {
    // Where the system allows private mounts, a user namespace without an id mapping takes them
    // away: there the tool has no privilege and cannot make a user namespace of its own.
    std::vector<std::string> prefix;
    // If the system forbids private mounts anyway, the prefix stays empty and the tool meets the
    // refusal without help.
    if (privateMountsAllowed()) {
        prefix = {"unshare", "--user"};
        if (ChildProcess({"unshare", "--user", "true"}).waitForExit() != 0) {
            GTEST_SKIP() << "this system allows private mounts but no user namespace to take them away in";
        }
    }
    TempDir dir;
    // The command would create this file, so its absence at the end proves that the command never
    // ran.
    const std::string ran = (dir.path() / "ran").string();
    ChildProcess refused(commandAgainstTheTool({"/bin/sh", "-c", "echo > " + ran}, prefix));
    EXPECT_EQ(refused.remainingLines(), std::vector<std::string>{}) << "it listened";
    EXPECT_EQ(refused.waitForExit(), 1);
    const std::string message = refused.errorOutput();
    // The message is checked in parts, because the port the library would call depends on the
    // machine's own port file.
    EXPECT_EQ(message.rfind("rireruve-standin: the library in the command would call port ", 0), 0u) << message;
    EXPECT_NE(message.find(", not a free port, and the tool cannot give the command a /mnt/sdcard/shell_port of its own here ("),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Listen where the library looks, with --port "), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the command ran";
}

TEST(StandInToolCommand, ExitsWithTheCommandsStatus) {
    if (!privateMountsAllowed()) GTEST_SKIP() << kNoPrivateMounts;
    // The tool passes on the command's own status: a signal becomes 128 plus its number, so
    // SIGTERM gives 143, and a command that cannot be run gives 127. That last case is tried with
    // a full path and with a name that has to be looked up.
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
        // An assertion and not a mere expectation, as the next check reads the first line.
        ASSERT_FALSE(lines.empty()) << command.back() << running.errorOutput();
        EXPECT_EQ(lines[0].rfind(kListening, 0), 0u);
        EXPECT_EQ(running.waitForExit(), status) << command.back();
        // For a command that could not be run, only the line about listening and the status are
        // checked.
        if (status != 127) {
            EXPECT_EQ(lines, (std::vector<std::string>{lines[0], "rireruve-standin: stopped after 0 requests"}));
        }
    }
    ChildProcess missing(commandAgainstTheTool({"/nonexistent/command"}));
    EXPECT_EQ(missing.waitForExit(), 127);
    EXPECT_EQ(missing.errorOutput(), "rireruve-standin: cannot run /nonexistent/command: No such file or directory\n");
}

TEST(StandInTool, HelpDocumentsEveryOptionWordAndOperation) {
    ChildProcess program(tool({"--help"}));
    std::string help;
    // Puts the line ends back, because one of the phrases searched for runs over two lines.
    for (const std::string& line : program.remainingLines()) help += line + "\n";
    EXPECT_EQ(program.waitForExit(), 0);
    for (const char* word : {"--port N", "--replies FILE", "--expect FILE", "--log-json FILE", "--count N", "--help",
                             "-- COMMAND", "SIGTERM", "Default replies: flag true and msg1 \"<operation> ok\"",
                             "longer than 1 MiB (1048576 bytes) are refused", "127 when COMMAND cannot be run",
                             "private mount namespace", "killed\n                  when the tool ends"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // Goes through the tool's own table, so a word added there without an entry in the help fails
    // here. The spaces around the word keep it from matching inside a longer one.
    for (const auto& word : rireruve::standin::kPlanWords) {
        EXPECT_NE(help.find(std::string("  ") + word.word + " "), std::string::npos) << word.word;
        EXPECT_NE(help.find(word.scriptSees), std::string::npos) << word.word;
    }
    // Each operation on one line with the Lua function that sends it, so that either name is found.
    for (const auto& operation : rireruve::commands::kOperationNames) {
        const std::size_t line = help.find(std::string("  ") + operation.method + " ");
        ASSERT_NE(line, std::string::npos) << operation.method;
        // Cut to a single line, so that a Lua name on some other line cannot satisfy the check.
        const std::string text = help.substr(line, help.find('\n', line) - line);
        // An operation that no Lua function sends has a null pointer here, and its line must show
        // a dash instead.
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
    // Values may follow an option as the next word or after an equals sign. A count of 0 is the
    // default and means no limit. After --, the words go to the command unread: the second
    // "--port" in the last case does not change the port from 1.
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
    // Numbers must be whole and in range, with nothing after the digits. A count of 0 is refused
    // when given, although it is the default, and a bare word such as 12333 is not taken for a
    // port.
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
    };
    for (const auto& [arguments, message] : cases) {
        try {
            parseCommandLine(arguments);
            ADD_FAILURE() << "accepted " << arguments[0];
        } catch (const std::invalid_argument& error) {
            // Compares only the beginning, so the upper limit of --count need not be written out
            // here.
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    }
    ChildProcess program(tool({"--verbose"}));
    // A wrong command line exits with 2, which sets it apart from the 1 of a run that failed, for
    // instance on a taken port.
    EXPECT_EQ(program.waitForExit(), 2);
    EXPECT_EQ(program.errorOutput(), "rireruve-standin: unknown option \"--verbose\" (see --help)\n");
}

}  // namespace
