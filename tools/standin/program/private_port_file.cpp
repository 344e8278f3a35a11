#include "standin/program/private_port_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/port_file.h"
#include "exchange/service_location.h"
#include "standin/server/unique_descriptor.h"

namespace rireruve::standin {

namespace {

[[noreturn]] void refused(const std::string& step) { throw std::runtime_error(step + ": " + std::strerror(errno)); }

void writeAll(const std::string& path, const std::string& text, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0) refused("open " + path);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    ::close(fd);
    errno = error;
    if (!written) refused("write " + path);
}

// The parent of `path`, or "/" for an entry of the root.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An empty directory or file, as the entry to be bound on it is a directory or not.
bool makeMountPoint(const std::string& path, bool directory) {
    if (directory) return ::mkdir(path.c_str(), 0755) == 0;
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void enterMountNamespace() {
    if (::unshare(CLONE_NEWNS) == 0) return;
    if (errno != EPERM) refused("unshare(CLONE_NEWNS)");
    // Without the privilege: a user namespace in which this user keeps its own ids.
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) refused("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    // A process may map its own group only once it has given up setgroups.
    writeAll("/proc/self/setgroups", "deny", 0);
    writeAll("/proc/self/uid_map", uid + " " + uid + " 1\n", 0);
    writeAll("/proc/self/gid_map", gid + " " + gid + " 1\n", 0);
}

// Covers `directory` with a tmpfs that holds the same entries, each bound to the original (a
// symbolic link copied), except `left` (which the caller makes anew). The original stays
// reachable through a descriptor while it is covered.
void shadow(const std::string& directory, const std::string& left) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) refused("stat " + directory);
    const UniqueDescriptor original(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!original) refused("open " + directory);
    const std::string through = "/proc/self/fd/" + std::to_string(original.get()) + "/";
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) refused("list " + directory);
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != left) names.push_back(name);
    }
    char options[32];
    std::snprintf(options, sizeof options, "mode=%o,size=1m", static_cast<unsigned>(status.st_mode & 07777));
    if (::mount("rireruve-standin", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
        refused("mount a tmpfs on " + directory);
    }
    for (const std::string& name : names) {
        const std::string source = through + name;
        const std::string target = directory + "/" + name;
        struct stat entry {};
        if (::lstat(source.c_str(), &entry) != 0) refused("stat " + directory + "/" + name);
        if (S_ISLNK(entry.st_mode)) {
            std::vector<char> link(static_cast<std::size_t>(entry.st_size) + 1);
            const ssize_t length = ::readlink(source.c_str(), link.data(), link.size());
            if (length < 0) refused("read the link " + target);
            if (::symlink(std::string(link.data(), static_cast<std::size_t>(length)).c_str(), target.c_str()) != 0) {
                refused("copy the link " + target);
            }
            continue;
        }
        if (!makeMountPoint(target, S_ISDIR(entry.st_mode))) refused("make a place for " + target);
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            refused("bind " + target);
        }
    }
}

}  // namespace

void enterPrivatePortFile() {
    const std::string file = exchange::kPortFilePath;
    const std::string directory = parentOf(file);
    const std::string above = parentOf(directory);
    if (!isDirectory(directory) && !isDirectory(above)) {
        throw std::runtime_error("this machine has neither " + directory + " nor " + above);
    }
    enterMountNamespace();
    // Nothing mounted from here on may reach the machine's other namespaces.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) refused("make the mounts private");
    if (isDirectory(directory)) {
        shadow(directory, nameOf(file));
    } else {
        shadow(above, nameOf(directory));
        if (::mkdir(directory.c_str(), 0755) != 0) refused("make " + directory);
    }
}

void writePrivatePortFile(std::uint16_t port) {
    writeAll(exchange::kPortFilePath, std::to_string(port), O_CREAT | O_TRUNC | O_NOFOLLOW);
    if (exchange::readPortFile(exchange::kPortFilePath) != port) {
        throw std::runtime_error(std::string("the library does not read port ") + std::to_string(port) +
                                 " from the private " + exchange::kPortFilePath);
    }
}

}  // namespace rireruve::standin
