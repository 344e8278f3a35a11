// Runs a Lua script in the stock interpreter against the library, with a stand-in service on the
// port the library uses:
//
//   lua_script_runner [OPTIONS] INTERPRETER SCRIPT [ARGS...]
//
// The service echoes each request back so that scripts can see what was sent: `flag` true, `msg1`
// the request text without its final line feed (beyond 3000 bytes, which would not fit a reply,
// its length and Adler-32 sums), `msg2` the number of requests so far, `msg3` "third" and `x` 0.
// The options change the interpreter's world:
//   --no-service          nothing listens on the port
//   --replies FILE        the stand-in tool's own service answers, from FILE's lines
//   --port-file TEXT      the port file holds TEXT, in a mount namespace of the runner's own
//   --no-inet-sockets     the interpreter may make no IPv4 socket (tests/support/no_inet_sockets.h)
//   --descriptors N       the interpreter may hold no more than N descriptors
// Exits with the interpreter's status, or with 77 (which ctest counts as skipped) where it cannot have
// a network, a port file or a denial of its own.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/service_location.h"
#include "rireruve/Bean.h"
#include "standin/program/private_port_file.h"
#include "support/no_inet_sockets.h"
#include "support/private_network.h"
#include "support/standin_replies.h"
#include "support/test_service.h"

extern char** environ;

namespace {

constexpr int kSkipped = 77;

using rireruve::testing::Connection;
using rireruve::testing::TestService;

std::string summary(const std::string& text) {
    if (text.size() <= 3000) return text;
    unsigned long a = 1, b = 0;
    for (const char c : text) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return "adler32:" + std::to_string(text.size()) + ":" + std::to_string(a) + ":" + std::to_string(b);
}

TestService::Behaviour echo() {
    auto count = std::make_shared<std::atomic<int>>(0);
    return [count](Connection& connection, const std::function<std::string()>& read) {
        std::string request = read();
        if (!request.empty() && request.back() == '\n') request.pop_back();
        Bean reply(0);
        reply.flag = true;
        reply.msg1 = summary(request);
        reply.msg2 = std::to_string(++*count);
        reply.msg3 = "third";
        reply.x = 0;
        connection.write(reply.getJson());
    };
}

int runInterpreter(char** argv) {
    pid_t child;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::perror(argv[0]);
        return 127;
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {
        std::perror("waitpid");
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Options {
    bool withService = true;
    const char* replies = nullptr;
    const char* portFile = nullptr;
    bool noInetSockets = false;
    long descriptors = -1;
};

// Reads the options before INTERPRETER; the index of INTERPRETER, or 0 for a wrong option.
int readOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        const bool valued = option == "--replies" || option == "--port-file" || option == "--descriptors";
        if (valued && i + 1 == argc) return 0;
        if (option == "--no-service") {
            options.withService = false;
        } else if (option == "--no-inet-sockets") {
            options.noInetSockets = true;
        } else if (option == "--replies") {
            options.replies = argv[++i];
        } else if (option == "--port-file") {
            options.portFile = argv[++i];
        } else if (option == "--descriptors") {
            options.descriptors = std::atol(argv[++i]);
        } else {
            return 0;
        }
    }
    return i;
}

std::string contents(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(std::string("cannot read ") + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int skipped(const std::string& needs, const std::string& why) {
    std::printf("lua_script_runner: skipped: needs %s, and has %s\n", needs.c_str(), why.c_str());
    return kSkipped;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int first = readOptions(argc, argv, options);
    if (first == 0 || argc - first < 2) {
        std::fprintf(stderr,
                     "usage: %s [--no-service] [--replies FILE] [--port-file TEXT] [--no-inet-sockets] "
                     "[--descriptors N] INTERPRETER SCRIPT [ARGS...]\n",
                     argv[0]);
        return 2;
    }
    // Namespaces before any thread: the kernel gives a user namespace to single-threaded processes.
    if (options.portFile != nullptr) {
        try {
            rireruve::standin::enterPrivatePortFile();
            std::ofstream(rireruve::exchange::kPortFilePath) << options.portFile;
        } catch (const std::exception& error) {
            return skipped("a port file of its own", error.what());
        }
    }
    // The interpreter inherits the namespace, and with it the service's port and nothing else there.
    const std::string why = rireruve::testing::enterPrivateNetwork();
    if (!why.empty()) return skipped("the library's fixed port to itself", why);
    std::unique_ptr<TestService> echoing;
    std::unique_ptr<rireruve::testing::RepliesService> replying;
    if (options.withService) {
        try {
            if (options.replies != nullptr) {
                replying = std::make_unique<rireruve::testing::RepliesService>(contents(options.replies),
                                                                               rireruve::testing::exportedPort());
            } else {
                echoing = std::make_unique<TestService>(echo(), rireruve::testing::exportedPort());
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "lua_script_runner: no stand-in service: %s\n", error.what());
            return 1;
        }
    }
    if (options.noInetSockets) {
        const std::string denied = rireruve::testing::forbidInetSockets();
        if (!denied.empty()) return skipped("a denial of sockets", denied);
    }
    if (options.descriptors >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.descriptors), static_cast<rlim_t>(options.descriptors)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return skipped("a descriptor limit", std::strerror(errno));
    }
    return runInterpreter(argv + first);
}
