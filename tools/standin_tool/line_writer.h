// Lines to the tool's standard output from any thread, each whole and at once.
#ifndef RIRERUVE_STANDIN_TOOL_LINE_WRITER_H
#define RIRERUVE_STANDIN_TOOL_LINE_WRITER_H

#include <cstdio>
#include <mutex>
#include <string>

namespace rireruve::standin {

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

}  // namespace rireruve::standin

#endif
