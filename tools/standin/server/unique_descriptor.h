// A file descriptor with one owner, closed when the owner goes, so that a throw or an early
// return between its opening and its use closes it too.
#ifndef RIRERUVE_STANDIN_SERVER_UNIQUE_DESCRIPTOR_H
#define RIRERUVE_STANDIN_SERVER_UNIQUE_DESCRIPTOR_H

#include <unistd.h>

#include <utility>

namespace rireruve::standin {

class UniqueDescriptor {
public:
    UniqueDescriptor() noexcept = default;
    // Takes `fd` (-1 for none).
    explicit UniqueDescriptor(int fd) noexcept : fd_(fd) {}
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueDescriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

}  // namespace rireruve::standin

#endif
