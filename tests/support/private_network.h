// A network namespace of the process's own, with its loopback up: there the library's fixed port
// (the one it calls when no port file names another) is free for a test's service, whatever else
// on the machine listens on it, and two test processes never meet on it. Root makes one directly;
// a user, inside a user namespace of their own where the kernel allows it.
#ifndef RIRERUVE_TESTS_SUPPORT_PRIVATE_NETWORK_H
#define RIRERUVE_TESTS_SUPPORT_PRIVATE_NETWORK_H

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace rireruve::testing {

namespace private_network_detail {

inline bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

// A new network namespace holds a loopback interface that is down.
inline std::string bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no socket to bring the loopback up: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    const std::string failure = up ? "" : std::string("cannot bring the loopback up: ") + std::strerror(errno);
    ::close(fd);
    return failure;
}

}  // namespace private_network_detail

// Moves the calling process into a network namespace of its own. Call it before any thread starts:
// the kernel gives a user namespace to a process of one thread only. Returns "" once the process
// is there, or else why it is not (and then the process's network is unchanged).
inline std::string enterPrivateNetwork() {
    using namespace private_network_detail;
    if (::unshare(CLONE_NEWNET) != 0) {
        const int asRoot = errno;
        // The same user and group inside as outside, so that files made in the namespace are the
        // user's as before.
        const std::string uid = std::to_string(::getuid());
        const std::string gid = std::to_string(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            return std::string("no network namespace of its own: as this user, ") + std::strerror(asRoot) +
                   "; in a user namespace, " + std::strerror(errno) +
                   " (run as root, or where the kernel gives users their own user namespaces)";
        }
        if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !writeFile("/proc/self/gid_map", gid + " " + gid + " 1")) {
            return std::string("cannot map the user into its user namespace: ") + std::strerror(errno);
        }
    }
    return bringLoopbackUp();
}

}  // namespace rireruve::testing

#endif
