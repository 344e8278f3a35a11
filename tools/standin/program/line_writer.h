// The tool's lines from any thread, each whole and at once: to its standard output, to a log file
// (which keeps the output the command's own: busted -o json stays JSON), or nowhere.
#ifndef RIRERUVE_STANDIN_PROGRAM_LINE_WRITER_H
#define RIRERUVE_STANDIN_PROGRAM_LINE_WRITER_H

#include <cstdio>
#include <mutex>
#include <string>

namespace rireruve::standin {

class LineWriter {
public:
    // Writes to `out`, nowhere when it is null; a file other than stdout is closed with the writer.
    explicit LineWriter(std::FILE* out = stdout) noexcept : out_(out) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() {
        if (out_ != nullptr && out_ != stdout) std::fclose(out_);
    }

    void operator()(const std::string& line) {
        if (out_ == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fputc('\n', out_);
        // A reader behind a pipe sees each line before the client gets its reply.
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    std::mutex mutex_;
};

}  // namespace rireruve::standin

#endif
