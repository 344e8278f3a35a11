// Tests that serve the exported methods' fixed port, or rely on nothing listening there, hold this
// machine-wide lock for as long as their process runs: ctest's resource lock covers one ctest run,
// and two builds tested at once (say the plain and the sanitizer one) share the port too.
#ifndef RIRERUVE_TESTS_EXPORTED_PORT_LOCK_H
#define RIRERUVE_TESTS_EXPORTED_PORT_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace rireruve::testing {

class ExportedPortLock {
public:
    ExportedPortLock() {
        const std::string path =
            (std::filesystem::temp_directory_path() / "rireruve-exported-port.lock").string();
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ExportedPortLock(const ExportedPortLock&) = delete;
    ExportedPortLock& operator=(const ExportedPortLock&) = delete;
    ~ExportedPortLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

}  // namespace rireruve::testing

#endif
