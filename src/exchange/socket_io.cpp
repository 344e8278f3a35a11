#include "exchange/socket_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exchange/eintr_retry.h"

namespace rireruve::exchange {

namespace {

#if defined(MSG_NOSIGNAL)
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // the socket carries SO_NOSIGPIPE instead
#endif

// A connect interrupted by a signal goes on in the background; wait for its outcome instead of
// calling connect again, which would only answer EALREADY.
bool awaitInterruptedConnect(int fd) noexcept {
    pollfd waiting{fd, POLLOUT, 0};
    if (retryOnEintr([&waiting] { return ::poll(&waiting, 1, -1); }) < 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

Socket Socket::openTcp() noexcept {
#if defined(SOCK_CLOEXEC)
    // Close-on-exec, so that a host that starts programs does not hand them the connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
#endif
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    }
#endif
    return Socket(fd);
}

Socket::~Socket() {
    // Not retried on EINTR: on Linux the descriptor is released whatever close reports.
    if (fd_ >= 0) ::close(fd_);
}

bool Socket::connectLoopback(std::uint16_t port) noexcept {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr) != 1) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    return errno == EINTR && awaitInterruptedConnect(fd_);
}

bool Socket::sendAll(const char* data, std::size_t length) noexcept {
    while (length > 0) {
        const ssize_t sent = retryOnEintr([&] { return ::send(fd_, data, length, kSendFlags); });
        if (sent < 0) return false;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

void Socket::shutdownSending() noexcept { ::shutdown(fd_, SHUT_WR); }

ssize_t Socket::receive(char* buffer, std::size_t capacity) noexcept {
    return retryOnEintr([&] { return ::recv(fd_, buffer, capacity, 0); });
}

}  // namespace rireruve::exchange
