// Every system call on a socket goes through here, so that EINTR, short writes, SIGPIPE and the
// caller's deadline are handled in one place.
#ifndef RIRERUVE_EXCHANGE_SOCKET_IO_H
#define RIRERUVE_EXCHANGE_SOCKET_IO_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace rireruve::exchange {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// An owned socket descriptor, closed when the owner goes, on every path.
class Socket {
public:
    // An IPv4 stream socket; not valid() when the system refuses one, and errno says why. With a
    // deadline no call on it waits past that point: the socket is non-blocking and every wait is
    // a poll bounded by what is left, measured anew after each interruption. Without one it
    // blocks, with no poll at all.
    static Socket openTcp(Deadline deadline = std::nullopt) noexcept;

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : fd_(other.fd_), deadline_(other.deadline_) { other.fd_ = -1; }
    ~Socket();

    bool valid() const noexcept { return fd_ >= 0; }

    // Connects to 127.0.0.1 at `port`. 0, or the errno of the failure: ETIMEDOUT once the
    // deadline has passed.
    int connectLoopback(std::uint16_t port) noexcept;

    // Sends all `length` bytes, continuing short sends. A peer that has gone makes this fail
    // rather than raise SIGPIPE in the host process. 0, or the errno of the failure.
    int sendAll(const char* data, std::size_t length) noexcept;

    // Ends the sending direction, so that the peer sees the end of the request.
    void shutdownSending() noexcept;

    // Up to `capacity` bytes: the count received, 0 at the end of the stream, -1 on an error,
    // with errno set (ETIMEDOUT once the deadline has passed).
    ssize_t receive(char* buffer, std::size_t capacity) noexcept;

private:
    Socket(int fd, Deadline deadline) noexcept : fd_(fd), deadline_(deadline) {}
    int fd_;
    Deadline deadline_;
};

}  // namespace rireruve::exchange

#endif
