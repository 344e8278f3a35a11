#include "exchange/port_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "exchange/eintr_retry.h"
#include "exchange/service_location.h"

namespace rireruve::exchange {

namespace {

// The port file's text as atoi reads it, and whether its number may go on past the bytes in hand.
struct PortText {
    int value;
    bool runsToEnd;  // the number's last digit is the text's last byte
};

PortText scanPortText(const char* text, std::size_t length) noexcept {
    const char* p = text;
    const char* const end = text + length;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (p != end && isBlank(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* const digits = p;
    long long value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    const bool runsToEnd = p != digits && p == end;
    if (negative) return {value > INT_MAX ? INT_MIN : static_cast<int>(-value), runsToEnd};
    return {value > INT_MAX ? INT_MAX : static_cast<int>(value), runsToEnd};
}

}  // namespace

int parsePortText(const char* text, std::size_t length) noexcept { return scanPortText(text, length).value; }

namespace {

// How often a call on the port file is made while a signal, or a FUSE daemon, interrupts it.
constexpr int kInterruptedTries = 16;

// How many times the file is read whole while it changes under the reader.
constexpr int kVersionReads = 4;

template <typename Call>
auto retryInterrupted(Call call) noexcept -> decltype(call()) {
    return retryOnEintrAtMost(kInterruptedTries, call);
}

// The failures to open that say this process has no port file: no /mnt/sdcard (one open stands
// in for the test of the directory and the test of the file), no file in it, or a file this
// process may not read (an app without storage rights, whose service may then be on the default
// port). Any other failure (out of descriptors, of memory, an I/O error) says nothing about where
// the service listens.
bool meansNoPortFile(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM; }

// A file rewritten in place (truncated, then written, as the service writes it) changes its size or
// its times; the descriptor holds the same file throughout, whatever is renamed over its name.
bool sameVersion(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec && before.st_ctim.tv_sec == after.st_ctim.tv_sec &&
           before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// Reads from the start (with pread, so that reading again needs no seek) until `expected` bytes or
// the end of the file, however short each read comes back: a file system may answer a regular
// file's read with fewer bytes than remain (a FUSE daemon with direct I/O, as Android's shared
// storage is), and a port read from the first piece alone would be wrong. The first read is always
// made, for a file system that gives no size. The bytes read, at most `room`, or -1 when a read
// fails.
ssize_t readFromStart(int fd, char* text, std::size_t room, std::size_t expected) {
    std::size_t length = 0;
    do {
        const ssize_t got =
            retryInterrupted([&] { return ::pread(fd, text + length, room - length, static_cast<off_t>(length)); });
        if (got < 0) return -1;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    } while (length < expected);
    return static_cast<ssize_t>(length);
}

// The port that one version of the open file names: each reading is bracketed by the file's
// status, and read again while the two differ, since pieces of two versions can name a port that
// neither named (20000 rewritten as 31999 between two pieces reads 20999).
int portOfOneVersion(int fd) {
    struct stat before;
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return kUnreadablePort;
    for (int reading = 0; reading < kVersionReads; ++reading) {
        char text[kPortFileReadLimit];
        const std::size_t size = before.st_size > 0 ? static_cast<std::size_t>(before.st_size) : 0;
        const ssize_t got = readFromStart(fd, text, sizeof text, size < sizeof text ? size : sizeof text);
        struct stat after;
        if (got < 0 || ::fstat(fd, &after) != 0) return kUnreadablePort;
        if (sameVersion(before, after)) {
            const auto length = static_cast<std::size_t>(got);
            const PortText port = scanPortText(text, length);
            // Digits that reach the last byte read of a file that holds more (cut by the read
            // limit, or by an end that came before the size) may be the start of another number.
            const bool cut = port.runsToEnd && size > length;
            return cut ? kUnreadablePort : port.value;
        }
        before = after;
    }
    return kUnreadablePort;
}

}  // namespace

// Never waits: O_NONBLOCK makes the open of a FIFO return at once, and only a regular file's bytes
// are read, since a pipe, socket or terminal could hold the read forever.
int readPortFile(const char* path) noexcept {
    const int fd = retryInterrupted([path] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) return meansNoPortFile(errno) ? kDefaultPort : kUnreadablePort;
    const int port = portOfOneVersion(fd);
    ::close(fd);
    return port;
}

}  // namespace rireruve::exchange
