// The channel through which a command under the tool changes its replies and checks its requests
// while the tool runs: two named pipes in a private folder, read and written with plain file
// calls, so that a script's test helper needs no socket library and no process status, on every
// Lua. The tool keeps both pipes open at both ends, so neither side ever waits to open one, and
// the command, the tool's child, cannot outlive the tool to wait on an answer that never comes.
//
// A request is a line "NAME" or "NAME LENGTH" followed by LENGTH bytes; the answer is a line
// "ok COUNT" followed by COUNT lines, or one line "error MESSAGE".
#ifndef RIRERUVE_STANDIN_SERVICE_CONTROL_CHANNEL_H
#define RIRERUVE_STANDIN_SERVICE_CONTROL_CHANNEL_H

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standin_service/unique_descriptor.h"

namespace rireruve::standin {

class ControlChannel {
public:
    // The answer's lines for a request; std::runtime_error for an error answer.
    using Handler = std::function<std::vector<std::string>(const std::string& name, const std::string& text)>;

    // The environment variable that names the channel's folder to the command.
    static constexpr const char* kVariable = "RIRERUVE_STANDIN_CONTROL";

    // Makes the folder and its pipes; throws std::system_error. No thread starts yet.
    ControlChannel();
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    const std::string& folder() const noexcept { return folder_; }

    // Answers requests on a thread of its own until the channel is destroyed.
    void serve(Handler handler);

private:
    void readRequests();
    bool readExactly(std::string& out, std::size_t size);
    bool readLine(std::string& line);
    void answer(const std::string& text);
    void removeFolder() noexcept;

    std::string folder_;
    UniqueDescriptor requests_;
    UniqueDescriptor answers_;
    UniqueDescriptor stopReading_;
    UniqueDescriptor stopWriting_;
    std::string buffered_;
    Handler handler_;
    std::thread thread_;
};

}  // namespace rireruve::standin

#endif
