// A caller as an app process may be when it calls the library: short of file descriptors,
// running as a user who may not read the port file, or without the right to make a socket. The fault matrix runs it as
// a process of its own, so that the limits it takes on never reach the test runner.
//
//   constrained_client PORT_FILE THREADS CALLS [--free-descriptors N] [--user UID] [--no-inet-sockets]
//
// Makes CALLS exchanges on each of THREADS threads through the channel's seam, then prints the
// last exchange's outcome ("outcome not permitted 13": its word and errno) and "answered A of T":
// how many of the T replies were not the default reply. Exits 77 when it cannot become UID or
// cannot be denied sockets, saying why.
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exchange/service_channel.h"
#include "support/bean_text.h"
#include "support/no_inet_sockets.h"

namespace {

constexpr int kCannotConstrain = 77;

// Lowers the descriptor limit so that exactly `count` more descriptors can be opened: those free
// below it are the lowest unused numbers, which is where the kernel takes new ones from.
bool leaveFreeDescriptors(int count) {
    int fd = 0;
    for (int free = 0; free < count; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) ++free;
    }
    const rlimit limit{static_cast<rlim_t>(fd), static_cast<rlim_t>(fd)};
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool becomeUser(uid_t uid) {
    if (::geteuid() == uid) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

// What every thread does once the go is given.
struct Calls {
    const std::string portFile;
    const int each;
    const std::string defaultReply;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> answered{0};
    std::atomic<rireruve::Outcome> lastOutcome{rireruve::Outcome::answered};
    std::atomic<int> lastError{0};
};

void* runCalls(void* argument) {
    Calls& calls = *static_cast<Calls*>(argument);
    ++calls.ready;
    while (!calls.go) sched_yield();
    for (int i = 0; i < calls.each; ++i) {
        const rireruve::owned::Answer answer =
            rireruve::exchange::exchangeWith(Bean(0x8003), calls.portFile.c_str(), rireruve::CallOptions());
        if (rireruve::testing::fieldsOf(*answer.reply) != calls.defaultReply) ++calls.answered;
        calls.lastOutcome = answer.outcome;
        calls.lastError = answer.error;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s PORT_FILE THREADS CALLS [--free-descriptors N] [--user UID] [--no-inet-sockets]\n",
                     argv[0]);
        return 2;
    }
    const std::string portFile = argv[1];
    const int threads = std::atoi(argv[2]);
    const int callsEach = std::atoi(argv[3]);
    int freeDescriptors = -1;
    long user = -1;
    bool noInetSockets = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-inet-sockets") == 0) noInetSockets = true;
        if (i + 1 == argc) break;
        if (std::strcmp(argv[i], "--free-descriptors") == 0)
            freeDescriptors = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--user") == 0)
            user = std::atol(argv[++i]);
    }
    if (user >= 0 && !becomeUser(static_cast<uid_t>(user))) return kCannotConstrain;
    // Before the threads start, which inherit the filter.
    if (noInetSockets) {
        const std::string why = rireruve::testing::forbidInetSockets();
        if (!why.empty()) {
            std::printf("cannot deny this process sockets: %s\n", why.c_str());
            return kCannotConstrain;
        }
    }

    Calls calls{portFile, callsEach, rireruve::testing::fieldsOf(Bean(0))};
    // Everything that may want a descriptor of its own happens before the limit is lowered: the
    // threads start and wait for the go, and one exchange (not counted) runs the whole path once,
    // since UndefinedBehaviorSanitizer opens a pipe when it first checks an object's type. The
    // threads are POSIX threads: std::thread's state is such an object, checked as a thread ends.
    std::vector<pthread_t> pool(static_cast<std::size_t>(threads));
    for (pthread_t& thread : pool) {
        if (::pthread_create(&thread, nullptr, runCalls, &calls) != 0) return 1;
    }
    while (calls.ready < threads) sched_yield();
    if (freeDescriptors >= 0) {
        delete rireruve::exchange::exchangeWith(Bean(0x8003), portFile.c_str());
        if (!leaveFreeDescriptors(freeDescriptors)) {
            std::perror("setrlimit");
            return 1;
        }
    }
    calls.go = true;
    for (const pthread_t thread : pool) ::pthread_join(thread, nullptr);
    std::printf("outcome %s %d\n", rireruve::outcomeWord(calls.lastOutcome.load()), calls.lastError.load());
    std::printf("answered %d of %d\n", calls.answered.load(), threads * callsEach);
    return 0;
}
