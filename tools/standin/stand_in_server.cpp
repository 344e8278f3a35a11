/*
 * Accepts TCP connections on the loopback address with several threads that wait on one listening
 * socket, and runs the handler on each connection. Handlers can run at the same time, so state
 * they share needs its own locking. Connection wraps one descriptor with timed reads, complete
 * writes and two endings, an ordinary close and a reset.
 */
#include "stand_in_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace rireruve::standin {

namespace {

// True also when the peer hung up or the socket failed; the recv that follows tells which. An
// interrupted wait starts again with the full patience.
bool awaitReadable(int fd, std::chrono::milliseconds patience) {
    pollfd waiting{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, static_cast<int>(patience.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

std::string Connection::readRequest(std::size_t limit, std::chrono::milliseconds patience) {
    std::string request;
    char chunk[4096];
    // Patience limits each wait, not the total: reading ends at the limit, when the client closes
    // its side, on an error, or after a silence of that length. Whatever arrived by then is
    // returned.
    while (fd_ >= 0 && request.size() < limit && awaitReadable(fd_, patience)) {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    // The last chunk can overshoot: with a limit of 5000, two full chunks make 8192 bytes, which
    // are cut to 5000.
    if (request.size() > limit) request.resize(limit);
    return request;
}

bool Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and by
        // default end the process. send may take only part of the bytes, hence the loop.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool Connection::writeInPieces(std::string_view bytes, std::size_t pieceSize,
                               std::chrono::milliseconds pause) {
    while (!bytes.empty()) {
        // pieceSize must be above 0 or the loop never ends. Ten bytes in pieces of 4 go out as 4,
        // 4 and 2 with two pauses, none after the last.
        const std::size_t n = std::min(pieceSize, bytes.size());
        if (!write(bytes.substr(0, n))) return false;
        bytes.remove_prefix(n);
        if (!bytes.empty()) std::this_thread::sleep_for(pause);
    }
    return true;
}

// Discards what the client still sends. A receive error counts as closed too; false means the
// client stayed silent but connected for the whole patience, or the wait itself failed.
bool Connection::awaitClientClose(std::chrono::milliseconds patience) {
    char chunk[512];
    while (fd_ >= 0 && awaitReadable(fd_, patience)) {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
    }
    return false;
}

void Connection::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Connection::reset() noexcept {
    if (fd_ < 0) return;
    // Lingering switched on with a time of zero makes close drop unsent data and send RST instead
    // of the usual FIN.
    const linger abortive{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close();
}

Server::Server(Handler handler, std::uint16_t port, unsigned workers)
    : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With port 0 the system picks a free port, and getsockname reads the real number back for
    // port_.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 128) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first because close may overwrite errno. The destructor does not run when a
        // constructor throws, so the socket has to be closed here.
        const int error = errno;
        ::close(listenFd_);
        throw std::system_error(error, std::generic_category(),
                                "cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    port_ = ntohs(address.sin_port);
    for (unsigned i = 0; i < (workers == 0 ? 1 : workers); ++i) workers_.emplace_back([this] { serve(); });
}

// The order matters: stop() wakes the waiting workers, join waits for running handlers, and only
// then is the descriptor closed, so no worker can use a number that was already given to another
// file.
Server::~Server() {
    stop();
    for (std::thread& worker : workers_) worker.join();
    ::close(listenFd_);
}

// May be called repeatedly; only the first call shuts the socket down. Running handlers are not
// interrupted.
void Server::stop() noexcept {
    // Shutting a listening socket down wakes every thread blocked in accept on it.
    if (!stopping_.exchange(true)) ::shutdown(listenFd_, SHUT_RDWR);
}

void Server::serve() {
    while (!stopping_.load()) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // The shutdown makes accept fail as well; the flag tells that from a real error.
            if (stopping_.load()) return;
            // Out of descriptors or the like: wait a moment rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ++accepted_;
        Connection connection(fd);
        try {
            handler_(connection);
        } catch (...) {
            // A failing handler costs its connection, never the server.
        }
    }
}

}  // namespace rireruve::standin
