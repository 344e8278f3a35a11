// A run's journal written as the tool's own files, for a golden test: a replies file that answers
// the same script the same way again, and an expectations file that the same script's requests
// pass and a changed script's fail.
#ifndef RIRERUVE_STANDIN_PROGRAM_RUN_RECORDING_H
#define RIRERUVE_STANDIN_PROGRAM_RUN_RECORDING_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "standin/checks/received_request.h"

namespace rireruve::standin {

class RunRecording {
public:
    void add(const ReceivedRequest& entry) { entries_.push_back(entry); }

    // One line per answered request, in the order of the requests: the operation (its Lua
    // function's name where it has one), the words of what was done (a fault, a delay, pieces),
    // then the reply the script got, whole. The lines of an operation answer its requests in
    // turn, and its last line all that follow, so the trailing repeats of an operation's last
    // answer are left out.
    std::string repliesText();

    // One line per request, in order: the operation, and every field that the operation sends or
    // that differs from a new record's value, at the value it came with.
    std::string expectationsText();

    // "request #4 ...: why" for each request that neither file can name, such as bytes that are
    // no request or a type code no operation uses: a comment in the files, and told to the user.
    std::vector<std::string> leftOut() const {
        std::vector<std::string> lines;
        for (const auto& [number, line] : leftOut_) lines.push_back(line);
        return lines;
    }

private:
    void sortByNumber();
    void leaveOut(std::vector<std::string>& lines, const ReceivedRequest& entry, const std::string& why);

    std::vector<ReceivedRequest> entries_;
    std::vector<std::pair<std::size_t, std::string>> leftOut_;  // by request number
};

}  // namespace rireruve::standin

#endif
