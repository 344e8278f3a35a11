// A plain TCP connection to a port of 127.0.0.1, for tests that play a client byte by byte.
#ifndef RIRERUVE_TESTS_SUPPORT_LOOPBACK_CONNECTION_H
#define RIRERUVE_TESTS_SUPPORT_LOOPBACK_CONNECTION_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace rireruve::testing {

// The connected socket, or -1 when nothing could be connected (nothing left open then).
inline int connectToLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace rireruve::testing

#endif
