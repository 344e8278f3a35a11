/*
 * A blocking TCP exchange over loopback that keeps nothing between calls: the port text is read
 * and range-checked before a socket is opened, and each call closes the descriptors it opened.
 */
#include "bare_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rireruve::bench {

namespace {

int portFrom(const char* portFile) {
    const int fd = ::open(portFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1025];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // One byte was held back from read, so the terminator still fits after 1024 bytes. An empty
    // file or a failed read leaves "", which atoi turns into 0, a port the caller refuses.
    text[got > 0 ? got : 0] = '\0';
    return std::atoi(text);
}

}  // namespace

// The same socket flags as the library's, so that both ask the kernel for the same work.
long bareExchange(const char* portFile, const char* request, std::size_t requestLength, char* reply,
                  std::size_t capacity) {
    const int port = portFrom(portFile);
    if (port < 1 || port > 65535) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    long received = -1;
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE. A
    // short send leaves -1 in place.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request, requestLength, MSG_NOSIGNAL) == static_cast<ssize_t>(requestLength)) {
        ::shutdown(fd, SHUT_WR);
        std::size_t length = 0;
        ssize_t got;
        // A reply may come in pieces, so each one lands after the last.
        while (length < capacity && (got = ::recv(fd, reply + length, capacity - length, 0)) > 0) {
            length += static_cast<std::size_t>(got);
        }
        received = static_cast<long>(length);
    }
    ::close(fd);
    return received;
}

}  // namespace rireruve::bench
