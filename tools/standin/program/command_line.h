// The tool's options, and the help text that documents them.
#ifndef RIRERUVE_STANDIN_PROGRAM_COMMAND_LINE_H
#define RIRERUVE_STANDIN_PROGRAM_COMMAND_LINE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/service_location.h"

namespace rireruve::standin {

struct Options {
    std::uint16_t port = exchange::kDefaultPort;
    std::string repliesPath;  // empty: default replies only
    std::string expectPath;   // empty: no check of the requests
    std::string jsonLogPath;  // empty: no JSON lines
    std::string logPath;      // empty: the tool's lines on its standard output
    bool quiet = false;       // no lines at all
    std::size_t count = 0;    // 0: no limit
    // The command's status that counts as success; unset and without --expect, the tool ends
    // with the command's own status.
    std::optional<int> commandStatus;
    // Warnings, replies lines that never answered and requests answered by the tool's own
    // defaults fail the run.
    bool strict = false;
    // What the replies' chances and jitters are drawn from; unset: a fresh one, which the log names.
    std::optional<std::uint64_t> seed;
    // 0: none. Once the run has lasted this long, it ends, and the command's group with it.
    std::chrono::milliseconds timeLimit{0};
    // Empty: not recorded. What the run's service answered, as a replies file, and what it was
    // asked, as an expectations file, written at the run's end.
    std::string recordRepliesPath;
    std::string recordExpectPath;
    bool help = false;
    std::vector<std::string> command;  // after "--": run it against the service
};

// The arguments after the program's name. Throws std::invalid_argument with a message for the
// user.
Options parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText(const std::string& program);

}  // namespace rireruve::standin

#endif
