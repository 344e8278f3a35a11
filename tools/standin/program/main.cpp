// rireruve-standin: the local service's stand-in as a program, for trying the library on a
// desktop and for tests that want a separate process. See usageText() for what it does.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "exchange/port_file.h"
#include "exchange/service_location.h"
#include "standin/checks/expectations.h"
#include "standin/handler/control_channel.h"
#include "standin/notation/line_file.h"
#include "standin/program/command_line.h"
#include "standin/program/private_port_file.h"
#include "standin/program/tool_run.h"
#include "standin/program/tool_status.h"
#include "standin/replies/reply_table.h"

namespace {

using namespace rireruve::standin;

// The refusal when the command cannot be shown a port file of its own, with what to do instead:
// listen where the library looks already, or gain root's privilege where the tool lacks it. A
// refusal to root comes from the system (a chroot, whose root is no mount point to make private;
// a container that withholds the mount privilege), which no user can change from inside.
std::string refusal(const Options& options, int libraryPort, const std::string& reason) {
    const std::string portFile = rireruve::exchange::kPortFilePath;
    const std::string whyThatPort = ::access(portFile.c_str(), F_OK) == 0 ? "which " + portFile + " names"
                                                                          : "its port when there is no " + portFile;
    const std::string ours = options.port == 0 ? "a free port" : "port " + std::to_string(options.port);
    const std::string instead = libraryPort > 0 && libraryPort <= 65535
                                    ? "Listen where the library looks, with --port " + std::to_string(libraryPort)
                                    : "Correct " + portFile;
    return "the library in the command would call port " + std::to_string(libraryPort) + " (" + whyThatPort +
           "), not " + ours + ", and the tool cannot give the command a " + portFile + " of its own here (" + reason +
           "). " + instead + (::geteuid() == 0 ? "" : ", or run the tool as root");
}

// "FILE: line 3, column 17: why", with the line and a caret under the column where there is one.
std::string refusedFile(const std::string& path, const std::exception& error) {
    const auto* fault = dynamic_cast<const FileFault*>(&error);
    return path + ": " + error.what() + (fault != nullptr && !fault->excerpt().empty() ? "\n" + fault->excerpt() : "");
}

// The file a path names, as one key for every way of writing it; none for a path that names no
// regular file or is not given (a terminal or /dev/null may take several outputs).
std::optional<std::filesystem::path> fileKey(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return std::nullopt;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::filesystem::path key = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : key;
}

// Refuses, before any file is opened, two outputs in one file (each would overwrite the other's
// lines) and an output in an input's file, but for a recording over the file it replays.
void refuseFilesThatOverlap(const Options& options) {
    struct File {
        const char* option;
        const std::string& path;
        bool output;
        const char* recordedFrom;  // for a recording: the input it may overwrite, being its new version
    };
    const File files[] = {
        {"--replies", options.repliesPath, false, nullptr},
        {"--expect", options.expectPath, false, nullptr},
        {"--log", options.logPath, true, nullptr},
        {"--log-json", options.jsonLogPath, true, nullptr},
        {"--record-replies", options.recordRepliesPath, true, "--replies"},
        {"--record-expect", options.recordExpectPath, true, "--expect"},
    };
    for (const File& output : files) {
        const auto key = output.output ? fileKey(output.path) : std::nullopt;
        if (!key) continue;
        for (const File& other : files) {
            if (&other == &output || (other.output && &other > &output)) continue;
            if (output.recordedFrom != nullptr && std::string(output.recordedFrom) == other.option) continue;
            if (fileKey(other.path) != key) continue;
            endRun(std::string(output.option) + " and " + other.option + " name one file, " + output.path + ": " +
                   (other.output ? "each would overwrite what the other writes" : "the run would overwrite it"));
        }
    }
}

ReplyTable loadReplies(const Options& options) {
    if (options.repliesPath.empty()) return {};
    ReplyTable replies;
    try {
        replies = ReplyTable::fromFile(options.repliesPath);
    } catch (const std::exception& error) {
        endRun(refusedFile(options.repliesPath, error));
    }
    for (const std::string& warning : replies.warnings()) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.repliesPath.c_str(), warning.c_str());
    }
    if (options.strict && !replies.warnings().empty()) {
        endRun(options.repliesPath + ": refused, as --strict takes no warning");
    }
    return replies;
}

std::optional<Expectations> loadExpectations(const Options& options) {
    if (options.expectPath.empty()) return std::nullopt;
    try {
        return Expectations::fromFile(options.expectPath);
    } catch (const std::exception& error) {
        endRun(refusedFile(options.expectPath, error));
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, kCountReached}) sigaddset(&waited, signal);
    sigset_t original;
    pthread_sigmask(SIG_BLOCK, &waited, &original);
    return original;
}

int run(const Options& options) {
    try {
        refuseFilesThatOverlap(options);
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
        tool.startTheCommand(original,
                             control ? std::vector<std::string>{control->folder()} : std::vector<std::string>{});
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
