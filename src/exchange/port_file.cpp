#include "exchange/port_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "exchange/eintr_retry.h"
#include "exchange/service_location.h"
#include "rireruve/ZEDezizeRarav.h"

namespace rireruve::exchange {

int parsePortText(const char* text, std::size_t length) noexcept {
    const char* p = text;
    const char* const end = text + length;
    auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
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

// A missing /mnt/sdcard makes the open fail just as a missing file does, so one open stands in
// for both checks (does the directory exist, can the file be opened): the result is the default
// port either way.
int readPortFile(const char* path) noexcept {
    const int fd = retryOnEintr([path] { return ::open(path, O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return kDefaultPort;
    char text[kPortFileReadLimit];
    const ssize_t got = retryOnEintr([fd, &text] { return ::read(fd, text, sizeof text); });
    ::close(fd);
    return parsePortText(text, got > 0 ? static_cast<std::size_t>(got) : 0);
}

}  // namespace rireruve::exchange

int ZEDezizeRarav::readRogPort() { return rireruve::exchange::readPortFile(rireruve::exchange::kPortFilePath); }
