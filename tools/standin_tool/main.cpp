// rireruve-standin: the local service's stand-in as a program, for trying the library on a
// desktop and for tests that want a separate process. See usageText() for what it does.
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "exchange/eintr_retry.h"
#include "exchange/port_file.h"
#include "exchange/service_location.h"
#include "standin_tool/command_line.h"
#include "standin_service/control_channel.h"
#include "standin_service/expectations.h"
#include "standin_service/operation_names.h"
#include "standin_service/reply_table.h"
#include "standin_service/request_log.h"
#include "standin_service/standin_service.h"
#include "standin_server/standin_server.h"
#include "standin_tool/child_command.h"
#include "standin_tool/private_port_file.h"

namespace {

using namespace rireruve::standin;
using rireruve::exchange::retryOnEintr;

constexpr const char* kProgram = "rireruve-standin";
// Threads that wait for connections; the server adds more while connections wait on purpose.
constexpr unsigned kWorkers = 4;
// Sent by the last allowed request to the main thread, which waits for signals only.
constexpr int kCountReached = SIGUSR1;
// The exit statuses, as the help text's table gives them.
constexpr int kDiffer = 1;
constexpr int kNotStarted = 2;
constexpr int kCommandOtherwise = 3;
constexpr int kBothOtherwise = 4;
// As a shell answers a command it cannot run.
constexpr int kCannotRun = 127;

class LineWriter {
public:
    void operator()(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        // A reader behind a pipe sees each line before the client gets its reply.
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

int fail(const std::string& message, int status = kNotStarted) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

int exitStatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// The refusal when the command cannot be shown a port file of its own, with what to do instead:
// listen where the library looks already, or gain root's privilege where the tool lacks it. A
// refusal to root comes from the system (a chroot, whose root is no mount point to make private;
// a container that withholds the mount privilege), which no user can change from inside.
std::string refusal(const Options& options, int libraryPort, const std::string& reason) {
    const std::string portFile = rireruve::exchange::kPortFilePath;
    const std::string whyThatPort = ::access(portFile.c_str(), F_OK) == 0
                                        ? "which " + portFile + " names"
                                        : "its port when there is no " + portFile;
    const std::string ours = options.port == 0 ? "a free port" : "port " + std::to_string(options.port);
    const std::string instead = libraryPort > 0 && libraryPort <= 65535
                                    ? "Listen where the library looks, with --port " + std::to_string(libraryPort)
                                    : "Correct " + portFile;
    return "the library in the command would call port " + std::to_string(libraryPort) + " (" + whyThatPort +
           "), not " + ours + ", and the tool cannot give the command a " + portFile + " of its own here (" +
           reason + "). " + instead + (::geteuid() == 0 ? "" : ", or run the tool as root");
}

// Ends a run early with `status`, once the step that throws it has said why.
struct RunEnded {
    int status;
};

[[noreturn]] void endRun(const std::string& message, int status = kNotStarted) {
    throw RunEnded{fail(message, status)};
}

ReplyTable loadReplies(const Options& options) {
    if (options.repliesPath.empty()) return {};
    ReplyTable replies;
    try {
        replies = ReplyTable::fromFile(options.repliesPath);
    } catch (const std::exception& error) {
        endRun(options.repliesPath + ": " + error.what());
    }
    for (const std::string& warning : replies.warnings()) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.repliesPath.c_str(), warning.c_str());
    }
    return replies;
}

std::optional<Expectations> loadExpectations(const Options& options) {
    if (options.expectPath.empty()) return std::nullopt;
    try {
        return Expectations::fromFile(options.expectPath);
    } catch (const std::exception& error) {
        endRun(options.expectPath + ": " + error.what());
    }
}

void openJsonLog(const Options& options, std::ofstream& jsonLog) {
    if (options.jsonLogPath.empty()) return;
    jsonLog.open(options.jsonLogPath, std::ios::binary | std::ios::trunc);
    if (!jsonLog) endRun(options.jsonLogPath + ": cannot be written");
}

// Whether the command is shown a port file of its own, entered here when it is: needed unless the
// library would call the tool's port already. Before any thread starts: the kernel gives a user
// namespace to a process of one thread only.
bool enterPrivatePortFileWhereNeeded(const Options& options) {
    const int libraryPort = rireruve::exchange::readPortFile(rireruve::exchange::kPortFilePath);
    const bool needed = !options.command.empty() && (options.port == 0 || options.port != libraryPort);
    if (needed) {
        try {
            enterPrivatePortFile();
        } catch (const std::exception& error) {
            endRun(refusal(options, libraryPort, error.what()));
        }
    }
    return needed;
}

// Made while this is the only thread: the command finds it through its environment.
void openControlChannel(const Options& options, std::optional<ControlChannel>& control) {
    if (options.command.empty()) return;
    try {
        control.emplace();
    } catch (const std::exception& error) {
        endRun(error.what());
    }
    ::setenv(ControlChannel::kVariable, control->folder().c_str(), 1);
}

// Blocked before any thread starts, so that every thread inherits the mask and the signals reach
// only the main thread's sigwait. Gives the mask as it was, for the command.
sigset_t blockWaitedSignals(sigset_t& waited) {
    sigemptyset(&waited);
    for (const int signal : {SIGINT, SIGTERM, SIGCHLD, kCountReached}) sigaddset(&waited, signal);
    sigset_t original;
    pthread_sigmask(SIG_BLOCK, &waited, &original);
    return original;
}

void sortByNumber(std::vector<ReceivedRequest>& requests) {
    std::sort(requests.begin(), requests.end(),
              [](const ReceivedRequest& a, const ReceivedRequest& b) { return a.number < b.number; });
}

// One run of the tool, after its files are read and its namespace entered: the service, the
// control channel's answers, the command, the wait for the end, and what the run found.
class ToolRun {
public:
    ToolRun(const Options& options, ReplyTable replies, std::optional<Expectations> expectations,
            std::ofstream& jsonLog)
        : options_(options), replies_(std::move(replies)), expectations_(std::move(expectations)),
          jsonLog_(jsonLog), service_(replies_, std::ref(writeLine_), settings()) {}

    void listen() {
        try {
            server_.emplace([this](Connection& connection) { service_.handle(connection); }, options_.port, kWorkers,
                            [](const std::string& notice) { fail(notice); });
        } catch (const std::system_error& error) {
            if (error.code() == std::errc::address_in_use) {
                endRun("port " + std::to_string(options_.port) +
                       " on 127.0.0.1 is taken: another program is listening there. Stop it, "
                       "or choose another port with --port");
            }
            endRun(error.what());
        }
    }

    std::uint16_t port() const { return server_->port(); }

    void answerOn(ControlChannel& control) {
        control.serve([this](const std::string& name, const std::string& text) { return answer(name, text); });
    }

    void announce() {
        writeLine_(std::string(kProgram) + ": listening on 127.0.0.1:" + std::to_string(server_->port()));
    }

    // Started from this thread, which lives as long as the process: the command's death signal
    // follows the thread that started it.
    void startTheCommand(const sigset_t& mask) {
        if (options_.command.empty()) return;
        try {
            child_ = startCommand(options_.command, mask);
        } catch (const std::exception& error) {
            endRun(error.what(), kCannotRun);
        }
    }

    void waitForTheEnd(const sigset_t& waited) {
        for (bool running = true; running;) {
            int signal = 0;
            if (sigwait(&waited, &signal) != 0) continue;
            int waitStatus = 0;
            switch (signal) {
                case SIGCHLD:
                    if (child_ && waitpid(*child_, &waitStatus, WNOHANG) == *child_) {
                        commandStatus_ = exitStatusOf(waitStatus);
                        running = false;
                    }
                    break;
                case SIGINT:
                case SIGTERM:
                    if (child_) commandStatus_ = exitStatusOf(stopCommand(*child_, signal, waited));
                    running = false;
                    break;
                default:  // kCountReached: a command still running keeps the tool until it ends
                    server_->stop();
                    running = child_.has_value();
                    break;
            }
        }
        server_.reset();  // waits for requests in progress
        writeLine_(std::string(kProgram) + ": stopped after " + std::to_string(service_.handled()) +
                   (service_.handled() == 1 ? " request" : " requests"));
    }

    int exitStatus() {
        const std::vector<std::string> differences = reportDifferences();
        if (commandStatus_ && !expectations_ && !options_.commandStatus) return *commandStatus_;
        const int wanted = options_.commandStatus.value_or(0);
        const bool commandAsExpected = !commandStatus_ || *commandStatus_ == wanted;
        if (!commandAsExpected) {
            std::fprintf(stderr, "%s: the command ended with status %d, not %d\n", kProgram, *commandStatus_, wanted);
        }
        return differences.empty() ? (commandAsExpected ? 0 : kCommandOtherwise)
                                   : (commandAsExpected ? kDiffer : kBothOtherwise);
    }

private:
    StandInService::Settings settings() {
        StandInService::Settings settings;
        settings.limit = options_.count;
        // The names the files used, the expectations' first.
        settings.label = [this](std::int64_t code) {
            const std::string wire = operationLabel(code);
            const std::string expected = expectations_ ? expectations_->labelOf(code) : wire;
            return expected != wire ? expected : replies_.labelOf(code);
        };
        settings.onLast = [mainThread = pthread_self()] { pthread_kill(mainThread, kCountReached); };
        settings.record = [this](const ReceivedRequest& request) { record(request); };
        return settings;
    }

    void record(const ReceivedRequest& request) {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        if (jsonLog_.is_open()) jsonLog_ << requestJsonLine(request) << '\n' << std::flush;
        if (expectations_) received_.push_back(request);
        if (testExpectations_) testReceived_.push_back(request);
    }

    // The control channel's requests: what the command's test helper changes and checks, one
    // test at a time.
    std::vector<std::string> answer(const std::string& name, const std::string& text) {
        if (name == "replies") {
            ReplyTable table = ReplyTable::fromText(text);
            std::vector<std::string> warnings = table.warnings();
            service_.useReplies(std::move(table));
            return warnings;
        }
        std::lock_guard<std::mutex> lock(receivedMutex_);
        if (name == "expect") {
            testExpectations_ = Expectations::fromText(text);
            testReceived_.clear();
            return {};
        }
        if (name == "check") {
            if (!testExpectations_) throw std::runtime_error("nothing to check: no expectations were given");
            sortByNumber(testReceived_);
            std::vector<std::string> differences = testExpectations_->differences(testReceived_);
            testExpectations_.reset();
            testReceived_.clear();
            return differences;
        }
        if (name == "reset") {
            testExpectations_.reset();
            testReceived_.clear();
            service_.useReplies(replies_);
            return {};
        }
        throw std::runtime_error("\"" + name + "\" is no request of the control channel");
    }

    std::vector<std::string> reportDifferences() {
        if (!expectations_) return {};
        // Ordered by number: with requests in parallel, the log's order is the arrival order.
        sortByNumber(received_);
        std::vector<std::string> differences = expectations_->differences(received_);
        if (!differences.empty()) {
            std::fprintf(stderr, "%s: the requests differ from %s:\n", kProgram, options_.expectPath.c_str());
            for (const std::string& difference : differences) std::fprintf(stderr, "  %s\n", difference.c_str());
        }
        return differences;
    }

    const Options& options_;
    const ReplyTable replies_;
    const std::optional<Expectations> expectations_;
    std::ofstream& jsonLog_;
    LineWriter writeLine_;
    std::mutex receivedMutex_;
    std::vector<ReceivedRequest> received_;  // in the order the requests arrived
    std::optional<Expectations> testExpectations_;
    std::vector<ReceivedRequest> testReceived_;
    StandInService service_;
    std::optional<Server> server_;
    std::optional<pid_t> child_;
    std::optional<int> commandStatus_;
};

int run(const Options& options) {
    try {
        ReplyTable replies = loadReplies(options);
        std::optional<Expectations> expectations = loadExpectations(options);
        std::ofstream jsonLog;
        openJsonLog(options, jsonLog);
        const bool privatePortFile = enterPrivatePortFileWhereNeeded(options);
        std::optional<ControlChannel> control;
        openControlChannel(options, control);
        sigset_t waited;
        const sigset_t original = blockWaitedSignals(waited);

        ToolRun tool(options, std::move(replies), std::move(expectations), jsonLog);
        tool.listen();
        if (privatePortFile) {
            try {
                writePrivatePortFile(tool.port());
            } catch (const std::exception& error) {
                endRun(error.what());
            }
        }
        if (control) tool.answerOn(*control);
        // The channel's thread stops before the run whose state its answers use is destroyed.
        struct ControlStop {
            std::optional<ControlChannel>& channel;
            ~ControlStop() { channel.reset(); }
        } controlStop{control};
        tool.announce();
        tool.startTheCommand(original);
        tool.waitForTheEnd(waited);
        return tool.exitStatus();
    } catch (const RunEnded& ended) {
        return ended.status;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        return fail(std::string(error.what()) + " (see --help)");
    }
    if (options.help) {
        std::fputs(usageText(kProgram).c_str(), stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
