// The stand-in's server and its first look at a request: what it waits for, and the threads it
// keeps. With a patience of an hour, a wait for the end of a client's sending side would hold an
// exchange for an hour; the bounds only turn that into a failure instead of a hang.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_channel.h"
#include "standin/handler/standin_service.h"
#include "standin/notation/request_reading.h"
#include "standin/replies/reply_table.h"
#include "standin/server/peer_user.h"
#include "standin/server/standin_server.h"
#include "support/bean_text.h"
#include "support/loopback_connection.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using rireruve::standin::Connection;
using rireruve::standin::Server;
using rireruve::standin::StandInService;
using rireruve::testing::fieldsOf;

// The tool's service in this process, patient for an hour, with a port file naming it.
class PatientService {
public:
    PatientService()
        : service_(
              rireruve::standin::ReplyTable(), [](const std::string&) {}, settings()),
          server_([this](Connection& c) { service_.handle(c); }, 0, 1),
          portFile_(dir_.write("shell_port", std::to_string(server_.port()))) {}

    const char* portFile() const { return portFile_.c_str(); }
    std::uint16_t port() const { return server_.port(); }
    std::size_t accepted() const { return server_.accepted(); }
    void stop() { server_.stop(); }

private:
    static StandInService::Settings settings() {
        StandInService::Settings settings;
        settings.patience = 1h;
        return settings;
    }

    StandInService service_;
    rireruve::testing::TempDir dir_;
    Server server_;
    std::string portFile_;
};

// A request of the largest size the stand-in takes, far beyond what a socket's receive queue
// holds: the library cannot end its sending side before the stand-in reads.
TEST(StandInServer, AnswersTheLargestRequestThroughTheLibrary) {
    PatientService service;
    Bean request(0x8003);
    request.msg1 = std::string(rireruve::standin::kRequestLimit - request.getJson().size(), 'a');
    ASSERT_EQ(request.getJson().size(), rireruve::standin::kRequestLimit);
    auto exchange = std::async(std::launch::async, [&] {
        return std::unique_ptr<Bean>(rireruve::exchange::exchangeWith(request, service.portFile()));
    });
    if (exchange.wait_for(60s) != std::future_status::ready) {
        service.stop();  // which ends the exchange, so that the test fails rather than hangs
        FAIL() << "the stand-in waited for the end of the request";
    }
    EXPECT_EQ(fieldsOf(*exchange.get()), fieldsOf(rireruve::standin::defaultReply(0x8003)));
}

// A client that sends a whole request and never ends its sending side is answered all the same,
// whether its request is there when the stand-in first looks or comes only after it has begun to
// wait for the first bytes (a look that did not wait would find nothing, and the read after it
// would wait for the end of the sending side).
TEST(StandInServer, AnswersAWholeRequestWhoseClientKeepsSending) {
    for (const bool late : {false, true}) {
        PatientService service;
        const int fd = rireruve::testing::connectToLoopback(service.port());
        ASSERT_GE(fd, 0);
        if (late) {
            while (service.accepted() == 0) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(100ms);
        }
        const std::string request = Bean(0x8006).getJson();
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        auto reply = std::async(std::launch::async, [fd] {
            std::string bytes;
            char chunk[4096];
            for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
                bytes.append(chunk, static_cast<std::size_t>(got));
            return bytes;
        });
        const bool answered = reply.wait_for(60s) == std::future_status::ready;
        ::shutdown(fd, SHUT_RDWR);  // ends the receive above, answered or not
        const std::string bytes = reply.get();
        ::close(fd);
        ASSERT_TRUE(answered) << "the stand-in waited for the end of the client's sending side"
                              << (late ? ", late" : "");
        EXPECT_EQ(bytes, rireruve::standin::defaultReply(0x8006).getJson());
    }
}

// Each request is journalled with its peer: the client's address and port, and its user where the
// server looks it up (a server for its own user's programs only), not where it does not.
TEST(StandInServer, JournalsEachRequestWithTheClientsAddressPortAndUser) {
    for (const bool ownUserOnly : {false, true}) {
        std::mutex mutex;
        std::vector<rireruve::standin::ReceivedRequest> journal;
        StandInService::Settings settings;
        settings.record = [&](const rireruve::standin::ReceivedRequest& received) {
            std::lock_guard<std::mutex> lock(mutex);
            journal.push_back(received);
        };
        StandInService service(
            rireruve::standin::ReplyTable(), [](const std::string&) {}, settings);
        Server server([&service](Connection& c) { service.handle(c); }, 0, 1, {}, ownUserOnly);
        const int fd = rireruve::testing::connectToLoopback(server.port());
        ASSERT_GE(fd, 0);
        sockaddr_in client{};
        socklen_t clientLength = sizeof client;
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&client), &clientLength), 0);
        // Whether the kernel tells a socket's user at all: asked of this end, it names the server's.
        const bool kernelTellsUsers = rireruve::standin::peerUser(fd).has_value();
        const std::string request = Bean(0x8006).getJson();
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        ::shutdown(fd, SHUT_WR);
        char chunk[4096];
        while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
        }
        ::close(fd);
        server.stop();
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(journal.size(), 1u);
        const rireruve::standin::Peer& peer = journal[0].peer;
        EXPECT_EQ(peer.address, "127.0.0.1");
        EXPECT_EQ(peer.port, ntohs(client.sin_port));
        if (!ownUserOnly) {
            EXPECT_FALSE(peer.user.has_value());
        } else if (kernelTellsUsers) {
            EXPECT_EQ(peer.user, std::optional<uid_t>(::geteuid()));
        } else {
            GTEST_SKIP() << "the kernel tells no socket's user here (no sock_diag), so none is journalled";
        }
    }
}

// A client of another user, in a child that took that user's ids, is refused and reported; one of
// this user's is served beside it.
TEST(StandInServer, RefusesAndReportsAnotherUsersConnection) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can be another user in a child, as the test needs";
    std::mutex mutex;
    std::vector<std::string> notices;
    std::atomic<int> served{0};
    Server server(
        [&served](Connection& c) {
            ++served;
            c.write("served");
        },
        0, 1,
        [&](const std::string& notice) {
            std::lock_guard<std::mutex> lock(mutex);
            notices.push_back(notice);
        },
        true);
    const std::uint16_t port = server.port();
    const pid_t child = ::fork();
    if (child == 0) {
        // Between fork and exec in a process with threads: system calls alone.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        ::shutdown(fd, SHUT_WR);
        char byte = 0;
        // The end of the stream, neither a reply nor a reset: refused.
        ::_exit(::recv(fd, &byte, 1, 0) == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's client ended with " << status;
    const int fd = rireruve::testing::connectToLoopback(port);
    ASSERT_GE(fd, 0);
    char reply[16] = {};
    EXPECT_EQ(::recv(fd, reply, sizeof reply, MSG_WAITALL), 6);
    ::close(fd);
    EXPECT_EQ(std::string(reply), "served");
    EXPECT_EQ(served.load(), 1);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(notices, std::vector<std::string>{"a connection from user 65534's program is refused: the tool "
                                                "answers its own user's programs only"});
}

// A thousand clients at once wait in the listening queue rather than being reset: the queue is as
// deep as the kernel allows (ss shows a listening socket's backlog as its Send-Q).
TEST(StandInServer, QueuesAsManyConnectionsAsTheSystemAllows) {
    std::ifstream limitFile("/proc/sys/net/core/somaxconn");
    int limit = 0;
    if (!(limitFile >> limit)) GTEST_SKIP() << "this system shows no /proc/sys/net/core/somaxconn";
    Server server([](Connection&) {}, 0, 1);
    const std::string command = "ss -Hltn 'sport = :" + std::to_string(server.port()) + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> ss(::popen(command.c_str(), "r"), ::pclose);
    char line[512] = {};
    if (!ss || std::fgets(line, sizeof line, ss.get()) == nullptr) {
        GTEST_SKIP() << "no ss (Debian's iproute2) to show the listening queue";
    }
    std::istringstream words(line);
    std::string state, received, backlog;
    words >> state >> received >> backlog;
    EXPECT_EQ(backlog, std::to_string(limit)) << line;
}

std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

// Threads added for a burst of connections that wait end once they are idle; the server keeps
// the threads it was asked for.
TEST(StandInServer, SpareThreadsRetireAfterABurst) {
    Server server([](Connection& c) { c.readRequest(); }, 0, 1);
    // Counted with the server's own thread running, so that a thread a runtime starts with the
    // first one (ThreadSanitizer's) counts in both.
    const std::size_t idle = threadsOfThisProcess();
    std::vector<int> waiting;
    for (int i = 0; i < 8; ++i) waiting.push_back(rireruve::testing::connectToLoopback(server.port()));
    for (const int fd : waiting) ASSERT_GE(fd, 0);
    // Each waiting connection holds a thread, and one more waits for the next connection.
    const auto burst = std::chrono::steady_clock::now() + 60s;
    while (server.accepted() < waiting.size() && std::chrono::steady_clock::now() < burst) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(threadsOfThisProcess(), idle + waiting.size());
    for (const int fd : waiting) ::close(fd);
    const auto calm = std::chrono::steady_clock::now() + 60s;
    while (threadsOfThisProcess() > idle && std::chrono::steady_clock::now() < calm) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(threadsOfThisProcess(), idle);
}

// A thread beyond the base count, idle past its time while every other is busy, stays: it is the
// only one that takes a new connection. (Were it to retire, a quick exchange would wait for a busy
// one to end.) Three seconds pass the idle time; the server is right whatever the wait.
TEST(StandInServer, KeepsTheOnlyWaitingThreadWhileTheOthersAreBusy) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> busy{0};
    Server server(
        [&](Connection& c) {
            if (c.readRequest(4) == "busy") {
                ++busy;
                released.wait();
            }
            c.write("done");
        },
        0, 1);
    std::vector<int> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(rireruve::testing::connectToLoopback(server.port()));
        ASSERT_GE(held.back(), 0);
        ASSERT_EQ(::send(held.back(), "busy", 4, MSG_NOSIGNAL), 4);
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (busy.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(busy.load(), 2);
    std::this_thread::sleep_for(3s);
    const int quick = rireruve::testing::connectToLoopback(server.port());
    ASSERT_GE(quick, 0);
    ASSERT_EQ(::send(quick, "fast", 4, MSG_NOSIGNAL), 4);
    ::shutdown(quick, SHUT_WR);
    pollfd answer{quick, POLLIN, 0};
    const bool answered = ::poll(&answer, 1, 60000) == 1;
    release.set_value();
    char reply[8] = {};
    EXPECT_TRUE(answered) << "the quick exchange waited for a busy one";
    EXPECT_EQ(::recv(quick, reply, sizeof reply, MSG_WAITALL), 4);
    ::close(quick);
    for (const int fd : held) ::close(fd);
}

}  // namespace
