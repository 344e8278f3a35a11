// A program run by a test as its own process, with its output on pipes the test reads.
#ifndef RIRERUVE_TESTS_CHILD_PROCESS_H
#define RIRERUVE_TESTS_CHILD_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace rireruve::testing {

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& word : argv) args.push_back(word.data());
        args.push_back(nullptr);
        const int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (error != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot run " + argv[0]);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitFor();
        }
        ::close(out_);
        ::close(err_);
    }

    // The next line of standard output without its line feed; false at the end of the output.
    bool readLine(std::string& line) {
        line.clear();
        for (;;) {
            const auto end = outBuffer_.find('\n');
            if (end != std::string::npos) {
                line = outBuffer_.substr(0, end);
                outBuffer_.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                line = outBuffer_;
                outBuffer_.clear();
                return !line.empty();
            }
            outBuffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Every line of standard output still to come, up to the end of the output.
    std::vector<std::string> remainingLines() {
        std::vector<std::string> lines;
        for (std::string line; readLine(line);) lines.push_back(line);
        return lines;
    }

    // All of standard error, once the program has closed it.
    std::string errorOutput() {
        std::string all;
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(err_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return all;
            all.append(chunk, static_cast<std::size_t>(got));
        }
    }

    void signal(int number) const { ::kill(pid_, number); }

    // The exit status, or 128 + the signal that ended the program.
    int waitForExit() {
        const int status = waitFor();
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    int waitFor() const {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outBuffer_;
};

}  // namespace rireruve::testing

#endif
