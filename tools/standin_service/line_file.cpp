/*
 * Loads a whole file into a string and strips what surrounds its useful text. Views returned by
 * the two trimming functions share the caller's characters and must not outlive them.
 */
#include "standin_service/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "exchange/eintr_retry.h"

namespace rireruve::standin {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Text of blanks alone has no first character to start from, and substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}

std::string fileText(const std::string& path) {
    using exchange::retryOnEintr;
    const auto unreadable = [](const std::string& why) { return std::runtime_error("cannot be read: " + why); };
    const int fd = retryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) throw unreadable(std::strerror(errno));
    std::string text;
    struct stat status {};
    // Opening a directory for reading succeeds, so it is caught here. The error code is kept in
    // problem because close may change errno before the message is built.
    int problem = ::fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    char block[16384];
    while (problem == 0) {
        const ssize_t got = retryOnEintr([&] { return ::read(fd, block, sizeof block); });
        if (got < 0) problem = errno;
        if (got <= 0) break;
        text.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (problem == EISDIR) throw unreadable("it is a directory, not a file");
    if (problem != 0) throw unreadable(std::strerror(problem));
    return text;
}

}  // namespace rireruve::standin
