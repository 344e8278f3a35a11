// One run of the stand-in tool, after its files are read and its namespace entered.
#ifndef RIRERUVE_STANDIN_PROGRAM_TOOL_RUN_H
#define RIRERUVE_STANDIN_PROGRAM_TOOL_RUN_H

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/checks/expectations.h"
#include "standin/checks/request_log.h"
#include "standin/handler/control_channel.h"
#include "standin/handler/standin_service.h"
#include "standin/program/child_command.h"
#include "standin/program/command_line.h"
#include "standin/program/line_writer.h"
#include "standin/program/run_recording.h"
#include "standin/program/test_time_limit.h"
#include "standin/replies/reply_table.h"
#include "standin/server/standin_server.h"

namespace rireruve::standin {

// Sent by the last allowed request to the main thread, which waits for signals only.
inline constexpr int kCountReached = SIGUSR1;

// One run of the tool, after its files are read and its namespace entered: the service, the
// control channel's answers, the command, the wait for the end, and what the run found.
class ToolRun {
public:
    ToolRun(const Options& options, ReplyTable replies, std::optional<Expectations> expectations,
            std::ofstream& jsonLog);
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;
    // A run cut short by a throw takes the command's group with it, too.
    ~ToolRun() {
        if (group_) endGroup(*group_);
    }

    void listen();

    std::uint16_t port() const { return server_->port(); }

    void answerOn(ControlChannel& control);

    void announce();

    // Started from this thread, which lives as long as the process: the command's death signal
    // follows the thread that started it. `leftBehind`: what to remove should the tool be killed.
    void startTheCommand(const sigset_t& mask, const std::vector<std::string>& leftBehind);

    void waitForTheEnd(const sigset_t& waited);

    int exitStatus();

private:
    // --time-limit ran out: the command's group ended (SIGTERM, then SIGKILL), and said so.
    void endAtTheTimeLimit(const sigset_t& waited);
    // The recording's files, written; what they leave out, told.
    std::vector<std::string> writeTheRecording();

    StandInService::Settings settings();

    void record(const ReceivedRequest& request);
    std::string labelOf(std::int64_t code) const;
    // "request #3 openVPN (getQKOpenVPN), replies line 1: why", for a reply that missed its line.
    std::string missedReply(const ReceivedRequest& request) const;

    // The control channel's requests: what the command's test helper changes and checks, one
    // test at a time.
    std::vector<std::string> answer(const std::string& name, const std::string& client, const std::string& text);

    std::vector<std::string> reportDifferences();

    // The seed line, once: when the run starts with --seed or with replies that draw, or when the
    // control channel's replies first draw.
    void showSeed();

    // What the journal shows besides the expectations: replies lines of the file that never
    // answered, requests the tool's own defaults answered while replies or expectations were
    // given, expectations of the control channel never checked. Printed; in --strict a fault.
    std::vector<std::string> reportUnaccounted();
    std::vector<std::string> reportMissedReplies();
    bool testExpectationsLeft();

    const Options& options_;
    const ReplyTable replies_;
    const std::optional<Expectations> expectations_;
    std::ofstream& jsonLog_;
    LineWriter writeLine_;
    // The draws' seed, named in the log once a line draws by chance.
    const std::uint64_t seed_;
    bool seedShown_ = false;
    std::mutex receivedMutex_;
    std::vector<ReceivedRequest> received_;  // in the order the requests arrived
    std::optional<Expectations> testExpectations_;
    std::string testExpectationsClient_;  // the client that gave them, empty for a hand-written line
    std::vector<ReceivedRequest> testReceived_;
    // The journal's summary, for the end of the run.
    bool repliesGiven_ = false;  // replies from the control channel at any time
    std::set<int> fileLinesAnswered_;
    std::vector<std::string> answeredByDefault_;  // the first few requests, described
    // Replies that did not go out as their lines say (a template's filled reply too long for the
    // library, or too short for its cut): a fault of the run, whatever else held.
    std::vector<std::string> missedReplies_;
    std::size_t answeredByDefaultCount_ = 0;
    StandInService service_;
    std::optional<Server> server_;
    std::optional<CommandGroup> group_;
    std::optional<int> commandEnd_;  // the command's wait status
    // The journal that a test reads through the control channel: the requests since the last
    // reset, kept only where a command may ask for them, and only so many.
    bool journalKept_ = false;
    std::vector<ReceivedRequest> journal_;
    std::size_t journalLeftOut_ = 0;
    bool timeLimitRanOut_ = false;
    TestTimeLimit testLimit_;
    // With --record-replies or --record-expect: the journal whole, and the files it goes to.
    std::optional<RunRecording> recording_;
    std::ofstream recordedReplies_;
    std::ofstream recordedExpectations_;
};

}  // namespace rireruve::standin

#endif
