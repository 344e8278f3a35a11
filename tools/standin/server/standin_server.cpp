#include "standin/server/standin_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "exchange/eintr_retry.h"
#include "standin/server/peer_user.h"
#include "standin/server/system_words.h"

namespace rireruve::standin {

using exchange::retryOnEintr;

namespace {

constexpr std::chrono::seconds kSpareIdle(2);

// A burst of connections (a test's thousand clients at once) waits in the listening queue for a
// thread; one that finds the queue full is reset, which the library reports as no reply. The
// kernel cuts a larger backlog to its own largest, which it may raise above SOMAXCONN.
int largestBacklog() {
    std::ifstream file("/proc/sys/net/core/somaxconn");
    int largest = 0;
    return file >> largest && largest > SOMAXCONN ? largest : SOMAXCONN;
}

// "127.0.0.1"; empty if the system cannot write it.
std::string addressText(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr ? text : "";
}

}  // namespace

Connection::Wait Connection::awaitReadable(std::chrono::milliseconds patience) const {
    pollfd waiting[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const nfds_t count = stopFd_ >= 0 ? 2 : 1;
    const int timeout = static_cast<int>(patience.count());
    if (retryOnEintr([&] { return ::poll(waiting, count, timeout); }) <= 0) return Wait::silent;
    if (count == 2 && waiting[1].revents != 0) return Wait::stopped;
    return Wait::ready;
}

std::string Connection::readRequest(std::size_t limit, std::chrono::milliseconds patience) {
    std::string request;
    char chunk[4096];
    while (fd_ >= 0 && request.size() < limit && awaitReadable(patience) == Wait::ready) {
        const ssize_t got = retryOnEintr([&] { return ::recv(fd_, chunk, sizeof chunk, 0); });
        if (got <= 0) break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    if (request.size() > limit) request.resize(limit);
    return request;
}

std::string Connection::peekRequest(std::size_t limit, std::chrono::milliseconds patience) {
    if (fd_ < 0) return {};
    // Waiting for the first bytes, not for the end of the client's sending side: a request larger
    // than the socket's receive queue cannot end before some of it is read, and a request that
    // came whole in the first bytes needs no wait at all.
    if (awaitReadable(patience) != Wait::ready) return {};
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) != 0 || queued <= 0) return {};
    std::string bytes(std::min(limit, static_cast<std::size_t>(queued)), '\0');
    const ssize_t got = retryOnEintr([&] { return ::recv(fd_, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT); });
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = retryOnEintr([&] { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool Connection::writeInPieces(std::string_view bytes, std::size_t pieceSize, std::chrono::milliseconds pause) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(pieceSize, bytes.size());
        if (!write(bytes.substr(0, n))) return false;
        bytes.remove_prefix(n);
        if (!bytes.empty() && !this->pause(pause)) return false;
    }
    return true;
}

bool Connection::awaitClientClose(std::chrono::milliseconds patience) {
    char chunk[512];
    while (fd_ >= 0 && awaitReadable(patience) == Wait::ready) {
        const ssize_t got = retryOnEintr([&] { return ::recv(fd_, chunk, sizeof chunk, 0); });
        if (got <= 0) return true;
    }
    return false;
}

bool Connection::pause(std::chrono::milliseconds duration) {
    if (stopFd_ < 0) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    // Interruptions restart the whole wait: a pause may come out a little long, never short.
    pollfd stop{stopFd_, POLLIN, 0};
    return retryOnEintr([&] { return ::poll(&stop, 1, static_cast<int>(duration.count())); }) == 0;
}

void Connection::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Connection::reset() noexcept {
    if (fd_ < 0) return;
    const linger abortive{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close();
}

Server::Server(Handler handler, std::uint16_t port, unsigned workers, Notice notice, bool ownUserOnly)
    : handler_(std::move(handler)),
      notice_(std::move(notice)),
      ownUserOnly_(ownUserOnly),
      baseWorkers_(workers == 0 ? 1 : workers) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        const int error = errno;
        for (const int fd : stopPipe_) ::close(fd);
        throw std::system_error(error, std::generic_category(), "socket");
    }
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, largestBacklog()) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(listenFd_);
        for (const int fd : stopPipe_) ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    port_ = ntohs(address.sin_port);
    // A waiting accept gives up after a while, so that a thread added for a burst of connections
    // that wait can end once it is idle. Threads are kept that long, not torn down after each
    // connection: a client's steady stream of exchanges then costs no thread per exchange.
    timeval idle{};
    idle.tv_sec = static_cast<time_t>(kSpareIdle.count());
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    // Fewer threads than asked for serve all the same, one connection after another; none at all
    // is no server.
    for (unsigned i = 0; i < baseWorkers_; ++i) {
        if (!addWorker() && i == 0) {
            ::close(listenFd_);
            for (const int fd : stopPipe_) ::close(fd);
            throw std::runtime_error("cannot start a thread: " + systemWords(EAGAIN));
        }
    }
}

Server::~Server() {
    stop();
    // No worker is added once stopping is set, so the list taken here is the last one.
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(workersMutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
}

void Server::stop() noexcept {
    if (stopping_.exchange(true)) return;
    // Shutting a listening socket down wakes every thread blocked in accept on it; closing the
    // pipe's write end makes its read end readable for every connection that waits.
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(stopPipe_[1]);
}

bool Server::addWorker() {
    std::lock_guard<std::mutex> lock(workersMutex_);
    if (stopping_.load()) return true;
    // Threads that retired are joined here rather than by themselves.
    workers_.remove_if([](Worker& worker) {
        if (!worker.done.load()) return false;
        worker.thread.join();
        return true;
    });
    try {
        Worker& worker = workers_.emplace_back();
        try {
            worker.thread = std::thread([this, &worker] { serve(worker); });
        } catch (...) {
            workers_.pop_back();
            throw;
        }
    } catch (const std::exception& error) {
        // Out of tasks or of address space (a task limit, a container's pids limit): the
        // connections that find no thread wait in the listening queue until one is free.
        const auto* refusal = dynamic_cast<const std::system_error*>(&error);
        if (!toldShortOfThreads_.exchange(true) && notice_) {
            notice_("cannot start another thread (" +
                    (refusal != nullptr ? systemWords(refusal->code().value()) : std::string(error.what())) +
                    "): connections wait for a free one");
        }
        return false;
    }
    ++live_;
    return true;
}

bool Server::retireIfSpare() {
    std::lock_guard<std::mutex> lock(workersMutex_);
    if (live_ <= baseWorkers_ || waiting_.load() == 0) return false;
    --live_;
    return true;
}

void Server::serve(Worker& self) {
    while (!stopping_.load()) {
        ++waiting_;
        sockaddr_in client{};
        socklen_t clientLength = sizeof client;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&client), &clientLength, SOCK_CLOEXEC);
        const int error = errno;
        const bool wasLastWaiting = --waiting_ == 0;
        if (fd < 0) {
            if (stopping_.load()) break;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // Idle for kSpareIdle: a thread beyond the base count is no longer needed.
                if (retireIfSpare()) break;
                continue;
            }
            if (error == EINTR || error == ECONNABORTED) continue;
            // Out of descriptors or the like: wait a moment rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (wasLastWaiting) addWorker();
        ++accepted_;
        // Where the kernel cannot tell, the connection is served: no user's program is refused on
        // a guess. Root's are served too: root may read the tool's folder and files as well.
        Peer peer{addressText(client.sin_addr), ntohs(client.sin_port), ownUserOnly_ ? peerUser(fd) : std::nullopt};
        if (peer.user && *peer.user != ::geteuid() && *peer.user != 0) {
            if (notice_) {
                notice_("a connection from user " + std::to_string(*peer.user) +
                        "'s program is refused: the tool answers its own user's programs only");
            }
            // Read to its end first: closed with its request unread, the connection would be reset,
            // and a reset ends the library's host.
            Connection refused(fd, stopPipe_[0]);
            refused.readRequest();
            continue;
        }
        Connection connection(fd, stopPipe_[0], std::move(peer));
        try {
            handler_(connection);
        } catch (...) {
            // A failing handler costs its connection, never the server.
        }
    }
    self.done.store(true);
}

}  // namespace rireruve::standin
