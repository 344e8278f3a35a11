// The channel through which a command under the tool changes its replies and checks its requests
// while the tool runs, read and written with plain file calls, so that a script's test helper
// needs no socket library and no process status, on every Lua.
//
// The tool's private folder holds `requests`, a named pipe every client writes to, and `tool`, the
// tool's process id and start time, by which a client tells a live tool from a folder that a
// killed one left behind. Each client makes a folder of its own in it, `client-…`, holding its
// `answers` pipe (opened for reading and writing before its first request, so that the tool never
// waits to open it) and, for a request with a text, the file `text`. A request is one line of at
// most kLineLimit bytes, "NAME CLIENT" or "NAME CLIENT LENGTH" (the text's size, at most
// kTextLimit): short enough for the pipe to take each client's line whole, never mixed with
// another's. The answer, in the client's own pipe, is a line "ok COUNT" followed by COUNT lines,
// or one line "error MESSAGE". Answers are written without waiting: an answer nobody reads holds
// up neither the other clients nor the tool's end.
#ifndef RIRERUVE_STANDIN_HANDLER_CONTROL_CHANNEL_H
#define RIRERUVE_STANDIN_HANDLER_CONTROL_CHANNEL_H

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "standin/server/unique_descriptor.h"

namespace rireruve::standin {

class ControlChannel {
public:
    // The answer's lines for a request from `client` (empty for a line written by hand);
    // std::runtime_error for an error answer.
    using Handler = std::function<std::vector<std::string>(const std::string& name, const std::string& client,
                                                           const std::string& text)>;
    // Told of what the channel cannot answer: a line too long, a client gone.
    using Notice = std::function<void(const std::string&)>;

    // The environment variable that names the channel's folder to the command.
    static constexpr const char* kVariable = "RIRERUVE_STANDIN_CONTROL";
    // PIPE_BUF on Linux: the longest write that a pipe keeps whole among other writers'.
    static constexpr std::size_t kLineLimit = 4096;
    // A request's text is a replies or expectations file; more is no hand-written test's.
    static constexpr std::size_t kTextLimit = 16 << 20;

    // Makes the folder (in TMPDIR, made absolute, or /tmp) and its pipe; throws
    // std::system_error. No thread starts yet.
    ControlChannel();
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    const std::string& folder() const noexcept { return folder_; }

    // Answers requests on a thread of its own until the channel is destroyed.
    void serve(Handler handler, Notice notice);

private:
    struct Answer {
        UniqueDescriptor pipe;
        std::string bytes;
        std::size_t sent = 0;
    };

    void readRequests();
    bool readMore();
    void takeLines();
    void carryOut(const std::string& line);
    std::string answerTo(const std::string& line, std::string& client);
    void send(const std::string& client, std::string bytes);
    bool writeSome(Answer& answer);
    void removeFolder() noexcept;

    std::string folder_;
    UniqueDescriptor requests_;
    UniqueDescriptor stopReading_;
    UniqueDescriptor stopWriting_;
    std::string buffered_;
    std::size_t searched_ = 0;       // bytes of buffered_ known to hold no line feed
    bool skippingLongLine_ = false;  // dropping the rest of a line over the limit
    std::list<Answer> unsent_;
    Handler handler_;
    Notice notice_;
    std::thread thread_;
};

}  // namespace rireruve::standin

#endif
