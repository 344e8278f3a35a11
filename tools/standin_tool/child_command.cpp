#include "standin_tool/child_command.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "exchange/eintr_retry.h"

extern char** environ;

namespace rireruve::standin {

namespace {

using exchange::retryOnEintr;

// The file that exec would run for `word`, found before the fork: between fork and exec a child of
// a process with threads may make only async-signal-safe calls, and a search through PATH is none.
std::string programFor(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::string directory = end > start ? directories.substr(start, end - start) : ".";
        const std::string candidate = directory + "/" + word;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    throw std::runtime_error("cannot run " + word + ": not found in PATH");
}

[[noreturn]] void runInChild(const char* program, char* const* argv, const sigset_t& mask, pid_t parent, int reportFd) {
    // Asked for first, then the parent checked: had the tool died before the request, no signal
    // would ever come.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::execve(program, argv, environ);
    const int error = errno;
    // The report pipe closes on a successful exec; only a failure writes into it.
    retryOnEintr([&] { return ::write(reportFd, &error, sizeof error); });
    ::_exit(127);
}

}  // namespace

pid_t startCommand(const std::vector<std::string>& command, const sigset_t& mask) {
    const std::string program = programFor(command[0]);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) runInChild(program.c_str(), argv.data(), mask, parent, report[1]);
    const int forkError = errno;
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        throw std::runtime_error("cannot run " + command[0] + ": " + std::system_category().message(forkError));
    }
    int execError = 0;
    const ssize_t got = retryOnEintr([&] { return ::read(report[0], &execError, sizeof execError); });
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        // The child is gone already; it is reaped with the other children by the caller.
        throw std::runtime_error("cannot run " + command[0] + ": " + std::system_category().message(execError));
    }
    return child;
}

int stopCommand(pid_t child, int signal, const sigset_t& waited) {
    ::kill(child, signal);
    bool killed = false;
    for (;;) {
        int status = 0;
        const pid_t ended = retryOnEintr([&] { return ::waitpid(child, &status, WNOHANG); });
        if (ended == child) return status;
        if (ended < 0) return 0;  // reaped already: nothing is left to stop
        // A SIGCHLD that comes between the look above and this wait stays pending, so it is
        // never missed.
        int next = 0;
        if (::sigwait(&waited, &next) != 0) continue;
        if ((next == SIGINT || next == SIGTERM) && !killed) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
}

}  // namespace rireruve::standin
