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

int run(const Options& options) {
    ReplyTable replies;
    if (!options.repliesPath.empty()) {
        try {
            replies = ReplyTable::fromFile(options.repliesPath);
        } catch (const std::exception& error) {
            return fail(options.repliesPath + ": " + error.what());
        }
        for (const std::string& warning : replies.warnings()) {
            std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.repliesPath.c_str(), warning.c_str());
        }
    }

    std::optional<Expectations> expectations;
    if (!options.expectPath.empty()) {
        try {
            expectations = Expectations::fromFile(options.expectPath);
        } catch (const std::exception& error) {
            return fail(options.expectPath + ": " + error.what());
        }
    }
    std::ofstream jsonLog;
    if (!options.jsonLogPath.empty()) {
        jsonLog.open(options.jsonLogPath, std::ios::binary | std::ios::trunc);
        if (!jsonLog) return fail(options.jsonLogPath + ": cannot be written");
    }

    // Before any thread starts: the kernel gives a user namespace to a process of one thread only.
    const int libraryPort = rireruve::exchange::readPortFile(rireruve::exchange::kPortFilePath);
    const bool privatePortFile = !options.command.empty() && (options.port == 0 || options.port != libraryPort);
    if (privatePortFile) {
        try {
            enterPrivatePortFile();
        } catch (const std::exception& error) {
            return fail(refusal(options, libraryPort, error.what()));
        }
    }

    // Made while this is the only thread: the command finds it through its environment.
    std::optional<ControlChannel> control;
    if (!options.command.empty()) {
        try {
            control.emplace();
        } catch (const std::exception& error) {
            return fail(error.what());
        }
        ::setenv(ControlChannel::kVariable, control->folder().c_str(), 1);
    }

    // Blocked before any thread starts, so that every thread inherits the mask and the signals
    // reach only the sigwait below.
    sigset_t waited, original;
    sigemptyset(&waited);
    for (const int signal : {SIGINT, SIGTERM, SIGCHLD, kCountReached}) sigaddset(&waited, signal);
    pthread_sigmask(SIG_BLOCK, &waited, &original);

    LineWriter writeLine;
    const pthread_t mainThread = pthread_self();
    std::mutex receivedMutex;
    std::vector<ReceivedRequest> received;  // in the order the requests arrived
    // What the command's test helper checks through the control channel, one test at a time.
    std::optional<Expectations> testExpectations;
    std::vector<ReceivedRequest> testReceived;
    StandInService::Settings settings;
    settings.limit = options.count;
    // The names the files used, the expectations' first.
    settings.label = [&expectations, &replies](std::int64_t code) {
        const std::string wire = operationLabel(code);
        const std::string expected = expectations ? expectations->labelOf(code) : wire;
        return expected != wire ? expected : replies.labelOf(code);
    };
    settings.onLast = [mainThread] { pthread_kill(mainThread, kCountReached); };
    settings.record = [&](const ReceivedRequest& request) {
        std::lock_guard<std::mutex> lock(receivedMutex);
        if (jsonLog.is_open()) jsonLog << requestJsonLine(request) << '\n' << std::flush;
        if (expectations) received.push_back(request);
        if (testExpectations) testReceived.push_back(request);
    };
    StandInService service(replies, std::ref(writeLine), std::move(settings));
    std::optional<Server> server;
    try {
        server.emplace([&service](Connection& connection) { service.handle(connection); },
                       options.port, kWorkers, [](const std::string& notice) { fail(notice); });
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::address_in_use) {
            return fail("port " + std::to_string(options.port) +
                        " on 127.0.0.1 is taken: another program is listening there. Stop it, "
                        "or choose another port with --port");
        }
        return fail(error.what());
    }
    if (privatePortFile) {
        try {
            writePrivatePortFile(server->port());
        } catch (const std::exception& error) {
            return fail(error.what());
        }
    }
    if (control) {
        control->serve([&](const std::string& name, const std::string& text) -> std::vector<std::string> {
            if (name == "replies") {
                ReplyTable table = ReplyTable::fromText(text);
                std::vector<std::string> warnings = table.warnings();
                service.useReplies(std::move(table));
                return warnings;
            }
            std::lock_guard<std::mutex> lock(receivedMutex);
            if (name == "expect") {
                testExpectations = Expectations::fromText(text);
                testReceived.clear();
                return {};
            }
            if (name == "check") {
                if (!testExpectations) throw std::runtime_error("nothing to check: no expectations were given");
                std::sort(testReceived.begin(), testReceived.end(),
                          [](const ReceivedRequest& a, const ReceivedRequest& b) { return a.number < b.number; });
                std::vector<std::string> differences = testExpectations->differences(testReceived);
                testExpectations.reset();
                testReceived.clear();
                return differences;
            }
            if (name == "reset") {
                testExpectations.reset();
                testReceived.clear();
                service.useReplies(replies);
                return {};
            }
            throw std::runtime_error("\"" + name + "\" is no request of the control channel");
        });
    }
    // The channel's thread stops before the state that its answers use is destroyed.
    struct ControlStop {
        std::optional<ControlChannel>& channel;
        ~ControlStop() { channel.reset(); }
    } controlStop{control};
    writeLine(std::string(kProgram) + ": listening on 127.0.0.1:" + std::to_string(server->port()));

    // Started from this thread, which lives as long as the process: the command's death signal
    // follows the thread that started it.
    std::optional<pid_t> child;
    if (!options.command.empty()) {
        try {
            child = startCommand(options.command, original);
        } catch (const std::exception& error) {
            return fail(error.what(), kCannotRun);
        }
    }

    std::optional<int> commandStatus;
    for (bool running = true; running;) {
        int signal = 0;
        if (sigwait(&waited, &signal) != 0) continue;
        int waitStatus = 0;
        switch (signal) {
            case SIGCHLD:
                if (child && waitpid(*child, &waitStatus, WNOHANG) == *child) {
                    commandStatus = exitStatusOf(waitStatus);
                    running = false;
                }
                break;
            case SIGINT:
            case SIGTERM:
                if (child) commandStatus = exitStatusOf(stopCommand(*child, signal, waited));
                running = false;
                break;
            default:  // kCountReached: a command still running keeps the tool until it ends
                server->stop();
                running = child.has_value();
                break;
        }
    }
    server.reset();  // waits for requests in progress
    writeLine(std::string(kProgram) + ": stopped after " + std::to_string(service.handled()) +
              (service.handled() == 1 ? " request" : " requests"));
    std::vector<std::string> differences;
    if (expectations) {
        // Ordered by number: with requests in parallel, the log's order is the arrival order.
        std::sort(received.begin(), received.end(),
                  [](const ReceivedRequest& a, const ReceivedRequest& b) { return a.number < b.number; });
        differences = expectations->differences(received);
        if (!differences.empty()) {
            std::fprintf(stderr, "%s: the requests differ from %s:\n", kProgram, options.expectPath.c_str());
            for (const std::string& difference : differences) std::fprintf(stderr, "  %s\n", difference.c_str());
        }
    }
    if (commandStatus && !expectations && !options.commandStatus) return *commandStatus;
    const int wanted = options.commandStatus.value_or(0);
    const bool commandAsExpected = !commandStatus || *commandStatus == wanted;
    if (!commandAsExpected) {
        std::fprintf(stderr, "%s: the command ended with status %d, not %d\n", kProgram, *commandStatus, wanted);
    }
    const int status = differences.empty() ? (commandAsExpected ? 0 : kCommandOtherwise)
                                           : (commandAsExpected ? kDiffer : kBothOtherwise);
    return status;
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
