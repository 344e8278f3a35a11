#include "exchange/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "exchange/eintr_retry.h"

namespace rireruve::exchange {

namespace {

#if defined(MSG_NOSIGNAL)
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // the socket carries SO_NOSIGPIPE instead
#endif

// Waits until `fd` is ready for `events`, or the deadline passes: 0, ETIMEDOUT, or poll's errno.
// A signal only shortens one poll; the time left is taken from the clock again, so that
// interruptions neither stretch the deadline nor end the wait early.
int awaitReady(int fd, short events, const Deadline& deadline) noexcept {
    pollfd waiting{fd, events, 0};
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ETIMEDOUT;
            timeout = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
        }
        const int ready = ::poll(&waiting, 1, timeout);
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

bool wouldBlock(int error) noexcept { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

Socket Socket::openTcp(Deadline deadline) noexcept {
    int type = SOCK_STREAM;
#if defined(SOCK_CLOEXEC)
    // Close-on-exec, so that a host that starts programs does not hand them the connection.
    type |= SOCK_CLOEXEC;
#endif
#if defined(SOCK_NONBLOCK)
    if (deadline) type |= SOCK_NONBLOCK;
#endif
    const int fd = ::socket(AF_INET, type, 0);
#if !defined(SOCK_NONBLOCK)
    if (fd >= 0 && deadline) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    }
#endif
    return Socket(fd, deadline);
}

Socket::~Socket() {
    // Not retried on EINTR: on Linux the descriptor is released whatever close reports.
    if (fd_ >= 0) ::close(fd_);
}

int Socket::connectLoopback(std::uint16_t port) noexcept {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr) != 1) return EINVAL;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    // A connect interrupted by a signal goes on in the background, as a non-blocking one does:
    // wait for its outcome instead of calling connect again, which would only answer EALREADY.
    if (errno != EINTR && errno != EINPROGRESS) return errno;
    if (const int waited = awaitReady(fd_, POLLOUT, deadline_); waited != 0) return waited;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

int Socket::sendAll(const char* data, std::size_t length) noexcept {
    while (length > 0) {
        const ssize_t sent = retryOnEintr([&] { return ::send(fd_, data, length, kSendFlags); });
        if (sent < 0) {
            if (!wouldBlock(errno)) return errno;
            if (const int waited = awaitReady(fd_, POLLOUT, deadline_); waited != 0) return waited;
            continue;
        }
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return 0;
}

void Socket::shutdownSending() noexcept { ::shutdown(fd_, SHUT_WR); }

ssize_t Socket::receive(char* buffer, std::size_t capacity) noexcept {
    for (;;) {
        const ssize_t got = retryOnEintr([&] { return ::recv(fd_, buffer, capacity, 0); });
        if (got >= 0 || !wouldBlock(errno)) return got;
        if (const int waited = awaitReady(fd_, POLLIN, deadline_); waited != 0) {
            errno = waited;
            return -1;
        }
    }
}

}  // namespace rireruve::exchange
