#include "standin_tool/tool_run.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "standin_service/operation_names.h"
#include "standin_tool/child_command.h"
#include "standin_tool/tool_status.h"

namespace rireruve::standin {

namespace {

// Threads that wait for connections; the server adds more while connections wait on purpose.
constexpr unsigned kWorkers = 4;

void sortByNumber(std::vector<ReceivedRequest>& requests) {
    std::sort(requests.begin(), requests.end(),
              [](const ReceivedRequest& a, const ReceivedRequest& b) { return a.number < b.number; });
}

// Where the tool's lines go: --quiet, --log FILE or the standard output.
std::FILE* lineTarget(const Options& options) {
    if (options.quiet) return nullptr;
    if (options.logPath.empty()) return stdout;
    // Closed on exec: the command's children hold no descriptor of the tool's.
    std::FILE* file = std::fopen(options.logPath.c_str(), "we");
    if (file == nullptr) endRun(options.logPath + ": cannot be written");
    return file;
}

}  // namespace

ToolRun::ToolRun(const Options& options, ReplyTable replies, std::optional<Expectations> expectations,
                 std::ofstream& jsonLog)
    : options_(options),
      replies_(std::move(replies)),
      expectations_(std::move(expectations)),
      jsonLog_(jsonLog),
      writeLine_(lineTarget(options)),
      service_(replies_, std::ref(writeLine_), settings()) {}

void ToolRun::listen() {
    try {
        server_.emplace([this](Connection& connection) { service_.handle(connection); }, options_.port, kWorkers,
                        [](const std::string& notice) { fail(notice); }, true);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::address_in_use) {
            endRun("port " + std::to_string(options_.port) +
                   " on 127.0.0.1 is taken: another program is listening there. Stop it, "
                   "or choose another port with --port");
        }
        endRun(error.what());
    }
}

void ToolRun::answerOn(ControlChannel& control) {
    control.serve([this](const std::string& name, const std::string& text) { return answer(name, text); },
                  [](const std::string& notice) { fail(notice); });
}

// Takes the port from the server rather than the options, so that --port 0 shows the port really
// in use. Needs listen() first.
void ToolRun::announce() {
    writeLine_(std::string(kProgram) + ": listening on 127.0.0.1:" + std::to_string(server_->port()));
}

void ToolRun::startTheCommand(const sigset_t& mask, const std::vector<std::string>& leftBehind) {
    if (options_.command.empty()) return;
    try {
        group_ = startCommand(options_.command, mask, leftBehind);
    } catch (const std::exception& error) {
        endRun(error.what(), kCannotRun);
    }
}

void ToolRun::waitForTheEnd(const sigset_t& waited) {
    for (bool running = true; running;) {
        int signal = 0;
        if (sigwait(&waited, &signal) != 0) continue;
        int waitStatus = 0;
        switch (signal) {
            case SIGCHLD:
                if (group_ && waitpid(group_->command, &waitStatus, WNOHANG) == group_->command) {
                    commandEnd_ = waitStatus;
                    running = false;
                }
                break;
            case SIGINT:
            case SIGTERM:
            case SIGHUP:
                if (group_) commandEnd_ = stopCommand(*group_, signal, waited);
                running = false;
                break;
            default:  // kCountReached: a command still running keeps the tool until it ends
                server_->stop();
                running = group_.has_value();
                break;
        }
    }
    // What the command left running goes with it.
    if (group_) endGroup(*group_);
    if (commandEnd_ && WIFSIGNALED(*commandEnd_)) fail("the command was " + describeEnd(*commandEnd_), 0);
    server_.reset();  // waits for requests in progress
    writeLine_(std::string(kProgram) + ": stopped after " + std::to_string(service_.handled()) +
               (service_.handled() == 1 ? " request" : " requests"));
}

int ToolRun::exitStatus() {
    const std::vector<std::string> differences = reportDifferences();
    if (commandEnd_ && !expectations_ && !options_.commandStatus) return exitStatusOf(*commandEnd_);
    const int wanted = options_.commandStatus.value_or(0);
    // A command killed by a signal never ended with a status, whatever number a shell gives it.
    const bool commandAsExpected =
        !commandEnd_ || (WIFEXITED(*commandEnd_) && WEXITSTATUS(*commandEnd_) == wanted);
    if (!commandAsExpected) {
        const std::string wantedText = std::to_string(wanted);
        fail(WIFEXITED(*commandEnd_)
                 ? "the command ended with " + describeEnd(*commandEnd_) + ", not " + wantedText
                 : "the command was " + describeEnd(*commandEnd_) + ", not ended with status " + wantedText,
             0);
    }
    return differences.empty() ? (commandAsExpected ? 0 : kCommandOtherwise)
                               : (commandAsExpected ? kDiffer : kBothOtherwise);
}

StandInService::Settings ToolRun::settings() {
    StandInService::Settings settings;
    settings.limit = options_.count;
    // The names the files used, the expectations' first.
    settings.label = [this](std::int64_t code) {
        // The expectations' label wins only where it differs from the plain operation label;
        // otherwise the reply table is asked.
        const std::string wire = operationLabel(code);
        const std::string expected = expectations_ ? expectations_->labelOf(code) : wire;
        return expected != wire ? expected : replies_.labelOf(code);
    };
    // pthread_self() is evaluated here, not when the callback runs, so the signal goes to the
    // constructing thread and not to the one that served the last request.
    settings.onLast = [mainThread = pthread_self()] { pthread_kill(mainThread, kCountReached); };
    settings.record = [this](const ReceivedRequest& request) { record(request); };
    return settings;
}

void ToolRun::record(const ReceivedRequest& request) {
    // Requests arrive on several threads at once; the lock keeps the JSON lines whole and covers
    // the test expectations, which the control channel may replace meanwhile.
    std::lock_guard<std::mutex> lock(receivedMutex_);
    if (jsonLog_.is_open()) jsonLog_ << requestJsonLine(request) << '\n' << std::flush;
    if (expectations_) received_.push_back(request);
    if (testExpectations_) testReceived_.push_back(request);
}

std::vector<std::string> ToolRun::answer(const std::string& name, const std::string& text) {
    if (name == "replies") {
        // Parsed before the swap, so text that throws leaves the current replies in use.
        ReplyTable table = ReplyTable::fromText(text);
        std::vector<std::string> warnings = table.warnings();
        service_.useReplies(std::move(table));
        return warnings;
    }
    std::lock_guard<std::mutex> lock(receivedMutex_);
    if (name == "expect") {
        // If parsing throws, the earlier expectations and their requests stay. On success the list
        // starts empty, so only later requests count.
        testExpectations_ = Expectations::fromText(text);
        testReceived_.clear();
        return {};
    }
    if (name == "check") {
        if (!testExpectations_) throw std::runtime_error("nothing to check: no expectations were given");
        sortByNumber(testReceived_);
        std::vector<std::string> differences = testExpectations_->differences(testReceived_);
        // A check uses up its expectations: a second one without a new "expect" throws.
        testExpectations_.reset();
        testReceived_.clear();
        return differences;
    }
    if (name == "reset") {
        testExpectations_.reset();
        testReceived_.clear();
        // replies_ is const, so this brings back the table the run started with.
        service_.useReplies(replies_);
        return {};
    }
    throw std::runtime_error("\"" + name + "\" is no request of the control channel");
}

std::vector<std::string> ToolRun::reportDifferences() {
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

}  // namespace rireruve::standin
