#include "standin/program/tool_run.h"

#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "standin/checks/journal_text.h"
#include "standin/notation/operation_names.h"
#include "standin/program/child_command.h"
#include "standin/program/seconds_text.h"
#include "standin/program/tool_status.h"
#include "standin/replies/chance_draw.h"

namespace rireruve::standin {

namespace {

// Threads that wait for connections; the server adds more while connections wait on purpose.
constexpr unsigned kWorkers = 4;

// The requests that the journal holds since a reset: a test that makes more reads them from the
// --log-json file.
constexpr std::size_t kJournalAtMost = 10000;

// A report's lines beyond this many are counted, not printed: a run of a thousand wrong requests
// is read from its first lines.
constexpr std::size_t kReportedAtMost = 40;

// How long a command whose time ran out has, after SIGTERM, to end before its group is killed.
constexpr std::chrono::seconds kKillAfter(2);

void printCapped(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size() && i < kReportedAtMost; ++i)
        std::fprintf(stderr, "  %s\n", lines[i].c_str());
    if (lines.size() > kReportedAtMost) {
        std::fprintf(stderr, "  ... and %zu more, left out\n", lines.size() - kReportedAtMost);
    }
}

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

// The next of the `waited` signals, 0 once `deadline` (if any) has passed, -1 for an interruption.
int nextSignal(const sigset_t& waited, const std::chrono::steady_clock::time_point* deadline) {
    if (deadline == nullptr) {
        int signal = 0;
        return sigwait(&waited, &signal) == 0 ? signal : -1;
    }
    const auto left = *deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration(0)) return 0;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    const int signal = sigtimedwait(&waited, nullptr, &wait);
    if (signal < 0) return errno == EAGAIN ? 0 : -1;
    return signal;
}

}  // namespace

ToolRun::ToolRun(const Options& options, ReplyTable replies, std::optional<Expectations> expectations,
                 std::ofstream& jsonLog)
    : options_(options),
      replies_(std::move(replies)),
      expectations_(std::move(expectations)),
      jsonLog_(jsonLog),
      writeLine_(lineTarget(options)),
      seed_(options.seed ? *options.seed : freshSeed()),
      service_(replies_, std::ref(writeLine_), settings()) {
    // Opened now, so that a file the run could not write refuses the run before it starts.
    const auto open = [](const std::string& path, std::ofstream& file) {
        if (path.empty()) return;
        file.open(path, std::ios::binary | std::ios::trunc);
        if (!file) endRun(path + ": cannot be written");
    };
    open(options.recordRepliesPath, recordedReplies_);
    open(options.recordExpectPath, recordedExpectations_);
    if (recordedReplies_.is_open() || recordedExpectations_.is_open()) recording_.emplace();
}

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
    {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        journalKept_ = true;
    }
    control.serve([this](const std::string& name, const std::string& client,
                         const std::string& text) { return answer(name, client, text); },
                  [](const std::string& notice) { fail(notice); });
}

void ToolRun::announce() {
    writeLine_(std::string(kProgram) + ": listening on 127.0.0.1:" + std::to_string(server_->port()));
    if (options_.seed || replies_.draws()) showSeed();
}

void ToolRun::showSeed() {
    std::lock_guard<std::mutex> lock(receivedMutex_);
    if (seedShown_) return;
    seedShown_ = true;
    const std::string seed = std::to_string(seed_);
    writeLine_(std::string(kProgram) + ": seed " + seed + " (--seed " + seed + " draws this run's chances again)");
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
    const auto deadline = std::chrono::steady_clock::now() + options_.timeLimit;
    for (bool running = true; running;) {
        const int signal = nextSignal(waited, options_.timeLimit.count() > 0 ? &deadline : nullptr);
        if (signal < 0) continue;
        if (signal == 0) {
            endAtTheTimeLimit(waited);
            break;
        }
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
    if (commandEnd_ && WIFSIGNALED(*commandEnd_) && !timeLimitRanOut_) {
        fail("the command was " + describeEnd(*commandEnd_), 0);
    }
    server_.reset();  // waits for requests in progress
    writeLine_(std::string(kProgram) + ": stopped after " + std::to_string(service_.handled()) +
               (service_.handled() == 1 ? " request" : " requests"));
}

void ToolRun::endAtTheTimeLimit(const sigset_t& waited) {
    timeLimitRanOut_ = true;
    std::string how = "the tool stopped serving";
    if (group_) {
        commandEnd_ = stopCommand(*group_, SIGTERM, waited, kKillAfter);
        // A command may end by itself on SIGTERM, with a status.
        how = "the command and all it started were ended (the command " +
              std::string(WIFSIGNALED(*commandEnd_) ? "was " : "ended with ") + describeEnd(*commandEnd_) + ")";
    }
    fail("the time limit of " + secondsText(options_.timeLimit) + " (--time-limit) ran out: " + how, 0);
}

std::vector<std::string> ToolRun::writeTheRecording() {
    if (!recording_) return {};
    std::lock_guard<std::mutex> lock(receivedMutex_);
    const auto write = [](std::ofstream& file, const std::string& path, const std::string& text) {
        if (!file.is_open()) return;
        file << text << std::flush;
        if (!file) fail(path + ": the recording could not be written whole", 0);
    };
    write(recordedReplies_, options_.recordRepliesPath, recording_->repliesText());
    write(recordedExpectations_, options_.recordExpectPath, recording_->expectationsText());
    const std::vector<std::string> leftOut = recording_->leftOut();
    if (!leftOut.empty()) {
        std::fprintf(stderr, "%s: the recording leaves out %zu %s, which a replay will report:\n", kProgram,
                     leftOut.size(), leftOut.size() == 1 ? "request" : "requests");
        printCapped(leftOut);
    }
    return leftOut;
}

int ToolRun::exitStatus() {
    std::vector<std::string> differences = reportDifferences();
    const std::vector<std::string> missed = reportMissedReplies();
    differences.insert(differences.end(), missed.begin(), missed.end());
    const std::vector<std::string> unaccounted = reportUnaccounted();
    if (options_.strict) differences.insert(differences.end(), unaccounted.begin(), unaccounted.end());
    const std::vector<std::string> leftOut = writeTheRecording();
    if (options_.strict) differences.insert(differences.end(), leftOut.begin(), leftOut.end());
    if (testExpectationsLeft()) differences.push_back("expectations never checked");
    // A run that failed by chance can be run again: the seed is said where --quiet leaves it out.
    const auto ended = [this](int status) {
        // The control channel may still answer while the run ends.
        std::unique_lock<std::mutex> lock(receivedMutex_);
        if (status != 0 && seedShown_) {
            std::fprintf(stderr, "%s: the replies drew from seed %llu: --seed %llu draws the same again\n", kProgram,
                         static_cast<unsigned long long>(seed_), static_cast<unsigned long long>(seed_));
        }
        return status;
    };
    if (const std::string ranOut = testLimit_.clear(); !ranOut.empty()) {
        fail(ranOut + ", and no reset followed", 0);
        differences.push_back(ranOut);
    }
    // The run did not come to its end, whatever it had shown so far.
    if (timeLimitRanOut_) return ended(kTimeLimit);
    if (commandEnd_ && differences.empty() && !expectations_ && !options_.commandStatus) {
        return ended(exitStatusOf(*commandEnd_));
    }
    const int wanted = options_.commandStatus.value_or(0);
    // A command killed by a signal never ended with a status, whatever number a shell gives it.
    const bool commandAsExpected = !commandEnd_ || (WIFEXITED(*commandEnd_) && WEXITSTATUS(*commandEnd_) == wanted);
    if (!commandAsExpected) {
        const std::string wantedText = std::to_string(wanted);
        fail(WIFEXITED(*commandEnd_)
                 ? "the command ended with " + describeEnd(*commandEnd_) + ", not " + wantedText
                 : "the command was " + describeEnd(*commandEnd_) + ", not ended with status " + wantedText,
             0);
    }
    return ended(differences.empty() ? (commandAsExpected ? 0 : kCommandOtherwise)
                                     : (commandAsExpected ? kDiffer : kBothOtherwise));
}

StandInService::Settings ToolRun::settings() {
    StandInService::Settings settings;
    settings.limit = options_.count;
    settings.label = [this](std::int64_t code) { return labelOf(code); };
    settings.onLast = [mainThread = pthread_self()] { pthread_kill(mainThread, kCountReached); };
    settings.record = [this](const ReceivedRequest& request) { record(request); };
    settings.seed = seed_;
    settings.adjust = [this](ReplyPlan& plan) {
        testLimit_.cut(plan, [](const std::string& notice) { fail(notice, 0); });
    };
    return settings;
}

std::string ToolRun::labelOf(std::int64_t code) const {
    // The names the files used, the expectations' first.
    const std::string wire = operationLabel(code);
    const std::string expected = expectations_ ? expectations_->labelOf(code) : wire;
    return expected != wire ? expected : replies_.labelOf(code);
}

void ToolRun::record(const ReceivedRequest& request) {
    std::lock_guard<std::mutex> lock(receivedMutex_);
    if (jsonLog_.is_open()) jsonLog_ << requestJsonLine(request) << '\n' << std::flush;
    if (request.replyLine != 0 && request.replyLineOfFile) fileLinesAnswered_.insert(request.replyLine);
    // Accounted for: answered by a replies line, or checked by expectations.
    const bool checked = expectations_.has_value() || testExpectations_.has_value();
    if (request.request && request.replyLine == 0 && request.sent != "nothing" && !checked) {
        if (++answeredByDefaultCount_ <= kReportedAtMost) {
            answeredByDefault_.push_back("request #" + std::to_string(request.number) + " " +
                                         labelOf(request.request->type) + requestFields(*request.request));
        }
    }
    if (!request.missed.empty()) missedReplies_.push_back(missedReply(request));
    if (journalKept_) {
        if (journal_.size() < kJournalAtMost) {
            journal_.push_back(request);
        } else {
            ++journalLeftOut_;
        }
    }
    if (expectations_) received_.push_back(request);
    if (testExpectations_) testReceived_.push_back(request);
    if (recording_) recording_->add(request);
}

std::vector<std::string> ToolRun::answer(const std::string& name, const std::string& client, const std::string& text) {
    if (name == "replies" || name == "replace-replies") {
        ReplyTable table = ReplyTable::fromText(text);
        std::vector<std::string> warnings = table.warnings();
        if (options_.strict && !warnings.empty()) {
            throw std::runtime_error(warnings.front() + " (--strict: warnings refuse the replies)");
        }
        if (table.draws()) showSeed();
        {
            std::lock_guard<std::mutex> lock(receivedMutex_);
            repliesGiven_ = true;
        }
        if (name == "replies") {
            service_.mergeReplies(table);
        } else {
            service_.useReplies(std::move(table));
        }
        return warnings;
    }
    std::lock_guard<std::mutex> lock(receivedMutex_);
    if (name == "journal") {
        if (journalLeftOut_ > 0) {
            throw std::runtime_error("the journal holds the first " + std::to_string(kJournalAtMost) +
                                     " requests since the last reset, and " + std::to_string(journalLeftOut_) +
                                     " more came: reset more often, or read --log-json's file");
        }
        sortByNumber(journal_);
        std::vector<std::string> entries;
        for (const ReceivedRequest& request : journal_) entries.push_back(journalText(request));
        return entries;
    }
    // The requests carry no mark of the process that caused them, so the tool checks one test at
    // a time: another process's expect, check or reset would take this test's requests or drop
    // its expectations.
    if (testExpectations_ && !client.empty() && !testExpectationsClient_.empty() && client != testExpectationsClient_ &&
        (name == "expect" || name == "check" || name == "reset" || name == "limit")) {
        throw std::runtime_error("another process of this run (" + testExpectationsClient_ +
                                 ") has given expectations and not checked them; the tool checks one "
                                 "process's test at a time");
    }
    if (name == "expect") {
        // A second set would replace the first, and the requests the first expected would go
        // unchecked.
        if (testExpectations_) {
            throw std::runtime_error("expectations are given already and not checked: check them first");
        }
        testExpectations_ = Expectations::fromText(text);
        testExpectationsClient_ = client;
        testReceived_.clear();
        return {};
    }
    if (name == "limit") {
        const auto limit = secondsFromText(text);
        if (!limit)
            throw std::runtime_error("a test's time limit is seconds from 0.001 to 86400, not \"" + text + "\"");
        if (const std::string ranOut = testLimit_.arm(*limit, client); !ranOut.empty()) {
            throw std::runtime_error(ranOut + ": a new limit does not undo that, and the next reset ends it");
        }
        return {};
    }
    if (name == "check") {
        if (!testExpectations_) throw std::runtime_error("nothing to check: no expectations were given");
        sortByNumber(testReceived_);
        std::vector<std::string> differences = testExpectations_->differences(testReceived_);
        for (const ReceivedRequest& request : testReceived_) {
            if (!request.missed.empty()) differences.push_back(missedReply(request));
        }
        testExpectations_.reset();
        testReceived_.clear();
        // A test past its limit fails, whatever its requests: they were cut short.
        if (const std::string ranOut = testLimit_.ranOut(); !ranOut.empty()) {
            testLimit_.clear();
            throw std::runtime_error(ranOut);
        }
        return differences;
    }
    if (name == "reset") {
        const bool unchecked = testExpectations_.has_value();
        testExpectations_.reset();
        testReceived_.clear();
        journal_.clear();
        journalLeftOut_ = 0;
        service_.restart(replies_);
        const std::string ranOut = testLimit_.clear();
        // Reset all the same, so that the next test starts clean, and then said: a test that
        // forgot its check, or ran past its limit unseen, must not pass.
        if (unchecked) {
            throw std::runtime_error("the expectations given before this reset were never checked" +
                                     (ranOut.empty() ? "" : "; and " + ranOut));
        }
        if (!ranOut.empty()) throw std::runtime_error(ranOut + ", before this reset");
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
        printCapped(differences);
    }
    return differences;
}

bool ToolRun::testExpectationsLeft() {
    // The control channel may still answer while the run ends.
    std::lock_guard<std::mutex> lock(receivedMutex_);
    return testExpectations_.has_value();
}

std::string ToolRun::missedReply(const ReceivedRequest& request) const {
    return "request #" + std::to_string(request.number) + " " + labelOf(request.request->type) + ", replies line " +
           std::to_string(request.replyLine) + ": " + request.missed;
}

std::vector<std::string> ToolRun::reportMissedReplies() {
    std::lock_guard<std::mutex> lock(receivedMutex_);
    if (!missedReplies_.empty()) {
        std::fprintf(stderr, "%s: %zu %s not go out as %s:\n", kProgram, missedReplies_.size(),
                     missedReplies_.size() == 1 ? "reply did" : "replies did",
                     missedReplies_.size() == 1 ? "its line says" : "their lines say");
        printCapped(missedReplies_);
    }
    return missedReplies_;
}

std::vector<std::string> ToolRun::reportUnaccounted() {
    std::lock_guard<std::mutex> lock(receivedMutex_);
    std::vector<std::string> lines;
    std::vector<std::string> unanswered;
    for (const auto& [number, line] : replies_.replyLines()) {
        if (fileLinesAnswered_.count(number) == 0) unanswered.push_back(line);
    }
    if (!unanswered.empty()) {
        std::fprintf(stderr, "%s: %s: %zu %s never answered a request:\n", kProgram, options_.repliesPath.c_str(),
                     unanswered.size(), unanswered.size() == 1 ? "line" : "lines");
        printCapped(unanswered);
        lines.insert(lines.end(), unanswered.begin(), unanswered.end());
    }
    const bool checkedRun = !replies_.empty() || repliesGiven_ || options_.strict;
    if (checkedRun && answeredByDefaultCount_ > 0) {
        std::fprintf(stderr, "%s: %zu %s answered by the tool's own default reply, as no replies line named %s:\n",
                     kProgram, answeredByDefaultCount_, answeredByDefaultCount_ == 1 ? "request was" : "requests were",
                     answeredByDefaultCount_ == 1 ? "it" : "them");
        std::vector<std::string> shown = answeredByDefault_;
        if (answeredByDefaultCount_ > shown.size()) {
            shown.push_back("... and " + std::to_string(answeredByDefaultCount_ - shown.size()) + " more, left out");
        }
        for (const std::string& line : shown) std::fprintf(stderr, "  %s\n", line.c_str());
        lines.insert(lines.end(), answeredByDefault_.begin(), answeredByDefault_.end());
    }
    if (testExpectations_) {
        std::fprintf(stderr, "%s: the expectations given last through the control channel were never checked\n",
                     kProgram);
    }
    return lines;
}

}  // namespace rireruve::standin
