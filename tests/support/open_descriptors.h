// The process's open file descriptors, from /proc/self/fd, so that a test can show that a call
// left none behind: take one snapshot before, one after, and compare.
#ifndef RIRERUVE_TESTS_OPEN_DESCRIPTORS_H
#define RIRERUVE_TESTS_OPEN_DESCRIPTORS_H

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace rireruve::testing {

// Descriptor number -> what it refers to ("socket:[1234]", a path, ...).
using Descriptors = std::map<int, std::string>;

inline Descriptors openDescriptors() {
    Descriptors open;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return open;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own) continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        open[fd] = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?");
    }
    ::closedir(dir);
    return open;
}

// The descriptors open in `after` that were not open in `before`, as "fd -> target" lines.
inline std::string newDescriptors(const Descriptors& before, const Descriptors& after) {
    std::string text;
    for (const auto& [fd, target] : after) {
        const auto old = before.find(fd);
        if (old != before.end() && old->second == target) continue;
        text += std::to_string(fd) + " -> " + target + "\n";
    }
    return text;
}

}  // namespace rireruve::testing

#endif
