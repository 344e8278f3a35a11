#include "exchange/port_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "exchange/eintr_retry.h"
#include "exchange/service_location.h"

namespace rireruve::exchange {

int parsePortText(const char* text, std::size_t length) noexcept {
    const char* p = text;
    const char* const end = text + length;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (p != end && isBlank(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    long long value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

namespace {

// The failures to open that say this process has no port file: no /mnt/sdcard (one open stands
// in for the test of the directory and the test of the file), no file in it, or a file this
// process may not read (an app without storage rights, whose service may then be on the default
// port). Any other failure (out of descriptors, of memory, an I/O error) says nothing about where
// the service listens.
bool meansNoPortFile(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM; }

// Reads until the end of the file or `size` bytes, however short each read comes back: a file
// system may answer a regular file's read with fewer bytes than remain (a FUSE daemon with direct
// I/O, as Android's shared storage is), and a port read from the first piece alone would be wrong.
// The bytes read, or -1 when a read fails.
ssize_t readUpTo(int fd, char* buffer, std::size_t size) {
    std::size_t length = 0;
    while (length < size) {
        const ssize_t got = retryOnEintr([&] { return ::read(fd, buffer + length, size - length); });
        if (got < 0) return -1;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(length);
}

}  // namespace

// Never waits: O_NONBLOCK makes the open of a FIFO return at once, and only a regular file's bytes
// are read, since a pipe, socket or terminal could hold the read forever.
int readPortFile(const char* path) noexcept {
    const int fd = retryOnEintr([path] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) return meansNoPortFile(errno) ? kDefaultPort : kUnreadablePort;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return kUnreadablePort;
    }
    char text[kPortFileReadLimit];
    const ssize_t got = readUpTo(fd, text, sizeof text);
    ::close(fd);
    if (got < 0) return kUnreadablePort;
    return parsePortText(text, static_cast<std::size_t>(got));
}

}  // namespace rireruve::exchange
