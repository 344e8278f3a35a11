#include "standin/program/child_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "exchange/eintr_retry.h"
#include "standin/server/system_words.h"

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

[[noreturn]] void runInChild(const char* program, char* const* argv, const sigset_t& mask, pid_t parent, int reportFd,
                             int goFd, int goWriteFd) {
    ::close(goWriteFd);
    // Asked for first, then the parent checked: had the tool died before the request, no signal
    // would ever come.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    // Set on both sides of the fork, so that the group exists whichever runs first.
    ::setpgid(0, 0);
    // Nothing of the command runs before its watchdog is in the group: what it started could
    // otherwise outlive a tool killed in between. The pipe's end without the tool's byte means
    // the tool is gone.
    char go = 0;
    if (retryOnEintr([&] { return ::read(goFd, &go, 1); }) != 1) ::_exit(127);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::execve(program, argv, environ);
    const int error = errno;
    // The report pipe closes on a successful exec; only a failure writes into it.
    retryOnEintr([&] { return ::write(reportFd, &error, sizeof error); });
    ::_exit(127);
}

// Removes the folder `name` in `directory` with all it holds (the control folder and its clients'
// folders), with system calls alone: a child forked from a process with threads may call no
// malloc, so no opendir.
void removeTreeAt(int directory, const char* name, int depth) {
    if (::unlinkat(directory, name, 0) == 0 || errno != EISDIR || depth == 0) return;
    const int fd = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(dirent64) char entries[4096];
    // A second pass for the entries that removing others may have moved past the first.
    for (int pass = 0; pass < 2; ++pass) {
        ::lseek(fd, 0, SEEK_SET);
        for (long got; (got = ::syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0;) {
            for (long at = 0; at < got;) {
                unsigned short length = 0;
                std::memcpy(&length, entries + at + offsetof(dirent64, d_reclen), sizeof length);
                const char* entry = entries + at + offsetof(dirent64, d_name);
                at += length;
                if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) removeTreeAt(fd, entry, depth - 1);
            }
        }
    }
    ::close(fd);
    ::unlinkat(directory, name, AT_REMOVEDIR);
}

// The watchdog: joins the command's group, waits for the tool's end of `toolAlive` to close, which
// only the tool's death does (the run's orderly end kills the group first), and then does what
// the tool would have done. Async-signal-safe calls only.
[[noreturn]] void watchOver(int toolAlive, pid_t group, const std::vector<const char*>& leftBehind) {
    ::setpgid(0, group);
    // Nothing of the tool's held open: its port, its pipes, the output a reader waits to see end.
    for (int fd = 0; fd < toolAlive; ++fd) ::close(fd);
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, toolAlive + 1, ~0U, 0) != 0)
#endif
        for (int fd = toolAlive + 1; fd < 65536; ++fd) ::close(fd);
    char byte = 0;
    while (::read(toolAlive, &byte, 1) < 0 && errno == EINTR) {
    }
    for (const char* path : leftBehind) removeTreeAt(AT_FDCWD, path, 2);
    ::kill(0, SIGKILL);
    ::_exit(0);
}

std::string cannotRun(const std::string& word, int error) { return "cannot run " + word + ": " + systemWords(error); }

// Each process that descends from a member of `group` but left it (with setsid, say): the group's
// signal never reaches them, and one that holds the tool's output open would keep whoever reads
// it waiting after the run. Read from /proc while the tree still stands; a process whose parents
// have all ended is not found.
std::vector<pid_t> escapedFrom(pid_t group) {
    std::vector<pid_t> escaped;
    struct Process {
        pid_t parent;
        pid_t group;
    };
    std::map<pid_t, Process> processes;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return escaped;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (id <= 0 || *end != '\0') continue;
        // Read with the system's calls: a process that ends meanwhile fails the read (ESRCH), which
        // the stream library would throw.
        const int fd = ::open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char bytes[1024];
        const ssize_t got = retryOnEintr([&] { return ::read(fd, bytes, sizeof bytes); });
        ::close(fd);
        if (got <= 0) continue;
        const std::string stat(bytes, static_cast<std::size_t>(got));
        // After the command's name, which may hold blanks and parentheses: the state, the parent, the group.
        const std::size_t name = stat.rfind(')');
        if (name == std::string::npos) continue;
        std::istringstream fields(stat.substr(name + 1));
        std::string state;
        long parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup) {
            processes[static_cast<pid_t>(id)] = {static_cast<pid_t>(parent), static_cast<pid_t>(processGroup)};
        }
    }
    ::closedir(proc);
    for (const auto& [id, process] : processes) {
        if (process.group == group) continue;
        // Up its parents, as far as the table holds them; a bounded walk, whatever /proc showed.
        auto at = processes.find(process.parent);
        for (int step = 0; at != processes.end() && step < 1024; ++step) {
            if (at->second.group == group) {
                escaped.push_back(id);
                break;
            }
            at = processes.find(at->second.parent);
        }
    }
    return escaped;
}

// `signal` to the group, and to what escaped it, found before the group's signal orphans them and
// sent after it, so that the group's members meet the signal first, as without them.
void signalGroup(pid_t group, int signal) {
    const std::vector<pid_t> escaped = escapedFrom(group);
    ::kill(-group, signal);
    for (const pid_t id : escaped) ::kill(id, signal);
}

}  // namespace

CommandGroup startCommand(const std::vector<std::string>& command, const sigset_t& mask,
                          const std::vector<std::string>& leftBehind) {
    const std::string program = programFor(command[0]);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<const char*> paths;
    for (const std::string& path : leftBehind) paths.push_back(path.c_str());
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const UniqueDescriptor reportRead(report[0]);
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0) {
        ::close(report[1]);
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    UniqueDescriptor goWrite(go[1]);
    const pid_t parent = ::getpid();
    CommandGroup group;
    group.command = ::fork();
    if (group.command == 0) runInChild(program.c_str(), argv.data(), mask, parent, report[1], go[0], go[1]);
    const int forkError = errno;
    ::close(report[1]);
    ::close(go[0]);
    if (group.command < 0) throw std::runtime_error(cannotRun(command[0], forkError));
    ::setpgid(group.command, group.command);
    // From here on, a throw closes the go pipe unwritten, and the child ends without running.
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    group.toolAlive = UniqueDescriptor(alive[1]);
    group.watchdog = ::fork();
    if (group.watchdog == 0) watchOver(alive[0], group.command, paths);
    const int watchdogError = errno;
    ::close(alive[0]);
    // Without its watchdog the command would outlive a killed tool: it does not run at all.
    if (group.watchdog < 0) throw std::runtime_error(cannotRun(command[0], watchdogError));
    ::setpgid(group.watchdog, group.command);
    const char byte = 1;
    if (retryOnEintr([&] { return ::write(goWrite.get(), &byte, 1); }) != 1) {
        const int error = errno;
        endGroup(group);
        throw std::runtime_error(cannotRun(command[0], error));
    }
    goWrite.reset();
    int execError = 0;
    const ssize_t got = retryOnEintr([&] { return ::read(reportRead.get(), &execError, sizeof execError); });
    if (got == static_cast<ssize_t>(sizeof execError)) {
        // The child is gone already; it is reaped with the other children by the caller.
        endGroup(group);
        throw std::runtime_error(cannotRun(command[0], execError));
    }
    return group;
}

int stopCommand(const CommandGroup& group, int signal, const sigset_t& waited, std::chrono::milliseconds killAfter) {
    signalGroup(group.command, signal);
    const auto killAt = std::chrono::steady_clock::now() + killAfter;
    bool killed = false;
    const auto kill = [&] {
        if (!killed) signalGroup(group.command, SIGKILL);
        killed = true;
    };
    for (;;) {
        int status = 0;
        const pid_t ended = retryOnEintr([&] { return ::waitpid(group.command, &status, WNOHANG); });
        if (ended == group.command) return status;
        if (ended < 0) return 0;  // reaped already: nothing is left to stop
        // A SIGCHLD that comes between the look above and this wait stays pending, so it is
        // never missed.
        int next = 0;
        if (killAfter.count() > 0 && !killed) {
            const auto left =
                std::max(killAt - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0));
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec wait{static_cast<time_t>(nanoseconds / 1000000000),
                                static_cast<long>(nanoseconds % 1000000000)};
            next = ::sigtimedwait(&waited, nullptr, &wait);
            if (next < 0) {
                if (errno == EAGAIN) kill();
                continue;
            }
        } else if (::sigwait(&waited, &next) != 0) {
            continue;
        }
        if (next == SIGINT || next == SIGTERM || next == SIGHUP) kill();
    }
}

void endGroup(CommandGroup& group) {
    if (group.watchdog <= 0) return;
    // Only while the watchdog is in it is the group's number sure to be the command's still.
    if (::getpgid(group.watchdog) == group.command) signalGroup(group.command, SIGKILL);
    ::kill(group.watchdog, SIGKILL);
    int status = 0;
    retryOnEintr([&] { return ::waitpid(group.watchdog, &status, 0); });
    group.watchdog = -1;
    group.toolAlive.reset();
}

std::string describeEnd(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        const char* name = ::sigabbrev_np(WTERMSIG(waitStatus));
        return name != nullptr ? std::string("killed by SIG") + name
                               : "killed by signal " + std::to_string(WTERMSIG(waitStatus));
    }
    return "status " + std::to_string(WEXITSTATUS(waitStatus));
}

}  // namespace rireruve::standin
