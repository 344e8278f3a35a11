// Every system call on a socket goes through here, so that EINTR, short writes and SIGPIPE are
// handled in one place.
#ifndef RIRERUVE_EXCHANGE_SOCKET_IO_H
#define RIRERUVE_EXCHANGE_SOCKET_IO_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace rireruve::exchange {

// An owned socket descriptor, closed when the owner goes, on every path.
class Socket {
public:
    // A blocking IPv4 stream socket; not valid() when the system refuses one.
    static Socket openTcp() noexcept;

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ~Socket();

    bool valid() const noexcept { return fd_ >= 0; }

    // Connects to 127.0.0.1 at `port`, waiting as long as the system lets it.
    bool connectLoopback(std::uint16_t port) noexcept;

    // Sends all `length` bytes, continuing short sends. A peer that has gone makes this fail
    // rather than raise SIGPIPE in the host process.
    bool sendAll(const char* data, std::size_t length) noexcept;

    // Ends the sending direction, so that the peer sees the end of the request.
    void shutdownSending() noexcept;

    // Up to `capacity` bytes: the count received, 0 at the end of the stream, -1 on an error.
    ssize_t receive(char* buffer, std::size_t capacity) noexcept;

private:
    explicit Socket(int fd) noexcept : fd_(fd) {}
    int fd_;
};

}  // namespace rireruve::exchange

#endif
