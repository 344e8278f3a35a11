// Runs a Lua script in the stock interpreter against the library, with a stand-in service on the
// port the library uses:
//
//   lua_script_runner [--no-service] INTERPRETER SCRIPT [ARGS...]
//
// The service echoes each request back so that scripts can see what was sent: `flag` true, `msg1`
// the request text without its final line feed (beyond 3000 bytes, which would not fit a reply,
// its length and Adler-32 sums), `msg2` the number of requests so far, `msg3` "third" and `x` 0.
// Exits with the interpreter's status, or with 77 (which ctest counts as skipped) where it cannot have
// a network of its own.
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rireruve/Bean.h"
#include "support/private_network.h"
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

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool withService = !(argc > 1 && std::strcmp(argv[1], "--no-service") == 0);
    if (!withService) ++first;
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: %s [--no-service] INTERPRETER SCRIPT [ARGS...]\n", argv[0]);
        return 2;
    }
    // The interpreter inherits the namespace, and with it the service's port and nothing else there.
    const std::string why = rireruve::testing::enterPrivateNetwork();
    if (!why.empty()) {
        std::printf("lua_script_runner: skipped: needs the library's fixed port to itself, and has %s\n", why.c_str());
        return kSkipped;
    }
    std::unique_ptr<TestService> service;
    if (withService) {
        try {
            service = std::make_unique<TestService>(echo(), rireruve::testing::exportedPort());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "lua_script_runner: no stand-in service: %s\n", error.what());
            return 1;
        }
    }
    return runInterpreter(argv + first);
}
