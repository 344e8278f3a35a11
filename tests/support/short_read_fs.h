// A FUSE file system served by threads of the test: a directory of read-only files whose reads
// each answer at most a few bytes, or fail, as a FUSE daemon with direct I/O may answer them.
// Android's shared storage, where the port file lies, is such a file system.
#ifndef RIRERUVE_TESTS_SHORT_READ_FS_H
#define RIRERUVE_TESTS_SHORT_READ_FS_H

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace rireruve::testing {

class ShortReadFs {
public:
    struct File {
        std::string bytes;
        std::size_t piece;          // the most bytes one read answers
        bool failsAfterFirstPiece;  // a read past the first piece fails with EIO
    };

    // Runs while a reader waits in a read of one of the files, on one of the file system's
    // threads; the others go on answering (the close of a copy of the file that exec closes, among
    // others), so it may wait for a program that the test starts meanwhile.
    using DuringRead = std::function<void()>;

    explicit ShortReadFs(std::map<std::string, File> files, DuringRead duringRead = {})
        : files_(std::move(files)), duringRead_(std::move(duringRead)) {
        static const fuse_operations operations = [] {
            fuse_operations o{};
            o.getattr = &ShortReadFs::getattr;
            o.open = &ShortReadFs::open;
            o.read = &ShortReadFs::read;
            return o;
        }();
        char program[] = "rireruve-test";
        char* argv[] = {program, nullptr};
        fuse_args args = FUSE_ARGS_INIT(1, argv);
        fuse_ = fuse_new(&args, &operations, sizeof operations, this);
        // fuse_new copies the arguments into memory of the list's own, which is the caller's to free.
        fuse_opt_free_args(&args);
        if (fuse_ == nullptr) {
            whyNot_ = "libfuse could not set up a file system";
            return;
        }
        if (fuse_mount(fuse_, mountPoint_.path().c_str()) != 0) {
            whyNot_ = "no FUSE mount here (needs /dev/fuse and root, or fusermount3)";
            fuse_destroy(fuse_);
            fuse_ = nullptr;
            return;
        }
        loop_ = std::thread([this] { fuse_loop_mt(fuse_, 0); });
    }
    ShortReadFs(const ShortReadFs&) = delete;
    ShortReadFs& operator=(const ShortReadFs&) = delete;
    ~ShortReadFs() {
        if (fuse_ == nullptr) return;
        // Unmounting ends the kernel's connection, which ends the loop's waits for requests.
        fuse_exit(fuse_);
        fuse_unmount(fuse_);
        loop_.join();
        fuse_destroy(fuse_);
    }

    bool mounted() const { return fuse_ != nullptr; }
    const std::string& whyNot() const { return whyNot_; }
    std::string path(const std::string& name) const { return (mountPoint_.path() / name).string(); }

private:
    static ShortReadFs& self() { return *static_cast<ShortReadFs*>(fuse_get_context()->private_data); }

    const File* fileAt(const char* path) const {
        const auto found = files_.find(path[0] == '/' ? path + 1 : path);
        return found == files_.end() ? nullptr : &found->second;
    }

    static int getattr(const char* path, struct stat* status, fuse_file_info*) {
        std::memset(status, 0, sizeof *status);
        if (std::strcmp(path, "/") == 0) {
            status->st_mode = S_IFDIR | 0755;
            status->st_nlink = 2;
            return 0;
        }
        const File* file = self().fileAt(path);
        if (file == nullptr) return -ENOENT;
        status->st_mode = S_IFREG | 0444;
        status->st_nlink = 1;
        status->st_size = static_cast<off_t>(file->bytes.size());
        return 0;
    }

    static int open(const char* path, fuse_file_info* info) {
        if (self().fileAt(path) == nullptr) return -ENOENT;
        // Past the page cache: each read of the reader's reaches this daemon with its own size,
        // and a short answer reaches the reader as it is.
        info->direct_io = 1;
        return 0;
    }

    static int read(const char* path, char* buffer, std::size_t size, off_t offset, fuse_file_info*) {
        ShortReadFs& fs = self();
        const File* file = fs.fileAt(path);
        if (file == nullptr) return -ENOENT;
        if (fs.duringRead_) fs.duringRead_();
        const auto from = static_cast<std::size_t>(offset);
        if (file->failsAfterFirstPiece && from > 0) return -EIO;
        if (from >= file->bytes.size()) return 0;
        const std::size_t length = std::min({size, file->piece, file->bytes.size() - from});
        std::memcpy(buffer, file->bytes.data() + from, length);
        return static_cast<int>(length);
    }

    std::map<std::string, File> files_;
    DuringRead duringRead_;
    TempDir mountPoint_;
    std::string whyNot_;
    fuse* fuse_ = nullptr;
    std::thread loop_;
};

}  // namespace rireruve::testing

#endif
