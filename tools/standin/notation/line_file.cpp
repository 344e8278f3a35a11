#include "standin/notation/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exchange/eintr_retry.h"

namespace rireruve::standin {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line's excerpt goes at most this far either side of its column.
constexpr std::size_t kExcerptReach = 60;

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters, not bytes: a column is what an editor shows.
std::size_t charactersIn(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuationByte(c); }));
}

// The line, cut around `offset` where long, and a caret line under `offset`; tabs stay tabs
// under tabs, so that the caret stands under its character however wide a terminal draws a tab.
std::string excerptOf(std::string_view line, std::size_t offset) {
    std::size_t from = offset > kExcerptReach ? offset - kExcerptReach : 0;
    while (from > 0 && continuationByte(line[from])) --from;
    std::size_t to = std::min(line.size(), offset + kExcerptReach);
    while (to < line.size() && continuationByte(line[to])) ++to;
    std::string shown = from > 0 ? "..." : "";
    std::string caret = from > 0 ? "   " : "";
    for (std::size_t i = from; i < to; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        shown += c == '\t' || c >= 0x20 ? static_cast<char>(c) : '?';
        if (i < offset && !continuationByte(line[i])) caret += c == '\t' ? '\t' : ' ';
    }
    if (to < line.size()) shown += "...";
    return "  " + shown + "\n  " + caret + "^";
}

// A file that a UTF-16 editor saved: a byte-order mark of UTF-16, or NUL bytes beside its letters.
bool looksLikeUtf16(std::string_view text) {
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return true;
    const std::string_view start = text.substr(0, 200);
    return std::count(start.begin(), start.end(), '\0') * 3 >= static_cast<std::ptrdiff_t>(start.size());
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void forEachLine(std::string_view text, const std::function<void(std::string_view line, int number)>& visit) {
    if (!text.empty() && looksLikeUtf16(text)) {
        throw FileFault("the file is UTF-16 (NUL bytes beside its letters): save it as UTF-8", "");
    }
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    int number = 0;
    while (!text.empty()) {
        std::string_view raw = text.substr(0, std::min(text.find('\n'), text.size()));
        text.remove_prefix(std::min(raw.size() + 1, text.size()));
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        ++number;
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(number);
        const auto placed = [&](const char* at, const std::string& why) {
            if (at == nullptr || at < raw.data() || at > raw.data() + raw.size())
                return FileFault(where + ": " + why, "");
            const auto offset = static_cast<std::size_t>(at - raw.data());
            return FileFault(where + ", column " + std::to_string(charactersIn(raw.substr(0, offset)) + 1) + ": " + why,
                             excerptOf(raw, offset));
        };
        if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
            throw placed(line.data() + nul, "a NUL byte, which no text file holds");
        }
        try {
            visit(line, number);
        } catch (const LineFault& fault) {
            throw placed(fault.at(), fault.what());
        } catch (const std::invalid_argument& error) {
            throw placed(nullptr, error.what());
        }
    }
}

std::string fileText(const std::string& path) {
    using exchange::retryOnEintr;
    const auto unreadable = [](const std::string& why) { return std::runtime_error("cannot be read: " + why); };
    const int fd = retryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) throw unreadable(std::strerror(errno));
    std::string text;
    struct stat status {};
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
