// A caller as an app process may be when it calls the library: short of file descriptors, or
// running as a user who may not read the port file. The fault matrix runs it as a process of its
// own, so that the limits it takes on never reach the test runner.
//
//   constrained_client PORT_FILE THREADS CALLS [--free-descriptors N] [--user UID]
//
// Makes CALLS exchanges on each of THREADS threads through the channel's seam, then prints
// "answered A of T": how many of the T replies were not the default reply. Exits 77 when it
// cannot become UID.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_channel.h"
#include "support/bean_text.h"

namespace {

constexpr int kCannotBecomeUser = 77;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT_FILE THREADS CALLS [--free-descriptors N] [--user UID]\n", argv[0]);
        return 2;
    }
    const std::string portFile = argv[1];
    const int threads = std::atoi(argv[2]);
    const int calls = std::atoi(argv[3]);
    int freeDescriptors = -1;
    long user = -1;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--free-descriptors") == 0) freeDescriptors = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--user") == 0) user = std::atol(argv[i + 1]);
    }
    if (user >= 0 && !becomeUser(static_cast<uid_t>(user))) return kCannotBecomeUser;

    const std::string defaultReply = rireruve::testing::fieldsOf(Bean(0));
    std::atomic<int> answered{0};
    auto exchanges = [&] {
        for (int i = 0; i < calls; ++i) {
            const std::unique_ptr<Bean> reply(rireruve::exchange::exchangeWith(Bean(0x8003), portFile.c_str()));
            if (rireruve::testing::fieldsOf(*reply) != defaultReply) ++answered;
        }
    };
    // The threads are started before the limit is lowered, so that they take no descriptor from it.
    std::vector<std::thread> pool;
    std::atomic<bool> go{false};
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            while (!go) std::this_thread::yield();
            exchanges();
        });
    }
    if (freeDescriptors >= 0 && !leaveFreeDescriptors(freeDescriptors)) {
        std::perror("setrlimit");
        return 1;
    }
    go = true;
    for (std::thread& thread : pool) thread.join();
    std::printf("answered %d of %d\n", answered.load(), threads * calls);
    return 0;
}
