// A FUSE file system served by threads of the test: a directory of read-only files whose reads
// each answer at most a few bytes, fail, answer EINTR, find the end before the size, or find the
// file rewritten since the read before, as a FUSE daemon with direct I/O may answer them while the
// service rewrites its file.
// Android's shared storage, where the port file lies, is such a file system.
#ifndef RIRERUVE_TESTS_SHORT_READ_FS_H
#define RIRERUVE_TESTS_SHORT_READ_FS_H

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace rireruve::testing {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

class ShortReadFs {
public:
    // Reads that answer EINTR for as long as any reader keeps retrying: a reader that never gives
    // up gets the file after them, and so a port, instead of hanging the test.
    static constexpr int kForever = 10000;

    struct File {
        std::string bytes;
        std::size_t piece;          // the most bytes one read answers
        bool failsAfterFirstPiece;  // a read past the first piece fails with EIO
        int interruptedOpens = 0;   // opens answered with EINTR before the first that succeeds
        int interruptedReads = 0;   // reads answered with EINTR before the first that answers
        // After each read that answers bytes, the file is rewritten as the next of these, in place
        // (its size and its times change), and the next read finds that version.
        std::vector<std::string> rewrites = {};
        // A rewrite leaves the modification time as it was (a writer that restores it, as cp -p
        // does), or the change time (a file system that keeps none), or both (a clock too coarse).
        bool keepsModificationTime = false;
        bool keepsChangeTime = false;
        // Reads find the end after this many bytes, while the status still gives the whole size
        // (a daemon whose data lags behind the size it reports).
        std::size_t endsAfter = std::string::npos;
    };

    // Runs while a reader waits in a read of one of the files, on one of the file system's
    // threads; the others go on answering (the close of a copy of the file that exec closes, among
    // others), so it may wait for a program that the test starts meanwhile.
    using DuringRead = std::function<void()>;

    explicit ShortReadFs(const std::map<std::string, File>& files, DuringRead duringRead = {})
        : duringRead_(std::move(duringRead)) {
        for (const auto& [name, file] : files) files_.emplace(name, Served{file});
        files_.emplace(kProbe, Served{File{"", 1, false}});
        if (kUnderThreadSanitizer) {
            // libfuse closes its device while its own threads still read it, which ThreadSanitizer
            // reports as a race; the port file's reads, all this checks, have no threads.
            whyNot_ = "libfuse's teardown races under ThreadSanitizer";
            return;
        }
        static const fuse_operations operations = [] {
            fuse_operations o{};
            o.init = &ShortReadFs::init;
            o.getattr = &ShortReadFs::getattr;
            o.open = &ShortReadFs::open;
            o.read = &ShortReadFs::read;
            return o;
        }();
        char program[] = "rireruve-test";
        char* argv[] = {program, nullptr};
        fuse_args args = FUSE_ARGS_INIT(1, argv);
        fuse_ = fuse_new(&args, &operations, sizeof operations, this);
        // fuse_new may copy the arguments into storage of its own, which is the caller's to free.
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
        // The kernel waits for this daemon's answer to a flush at every close, unless an answer
        // told it that this file system has none: a reader that dies with a file open (a fault
        // the sanitizers end it for) would then wait in its exit for a daemon that died with it.
        const int probe = ::open(path(kProbe).c_str(), O_RDONLY | O_CLOEXEC);
        if (probe >= 0) ::close(probe);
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
    // A file as it stands now: the version a read finds, and how it got there.
    struct Served {
        File file;
        std::size_t rewritesDone = 0;
        int opens = 0;
        int reads = 0;
    };

    static constexpr const char* kProbe = ".flush-probe";

    static ShortReadFs& self() { return *static_cast<ShortReadFs*>(fuse_get_context()->private_data); }

    Served* fileAt(const char* path) {
        const auto found = files_.find(path[0] == '/' ? path + 1 : path);
        return found == files_.end() ? nullptr : &found->second;
    }

    // Every status from the daemon, never the kernel's copy: a rewrite shows in the next fstat.
    static void* init(fuse_conn_info*, fuse_config* config) {
        config->attr_timeout = 0;
        config->entry_timeout = 0;
        config->negative_timeout = 0;
        return fuse_get_context()->private_data;
    }

    static int getattr(const char* path, struct stat* status, fuse_file_info*) {
        std::memset(status, 0, sizeof *status);
        if (std::strcmp(path, "/") == 0) {
            status->st_mode = S_IFDIR | 0755;
            status->st_nlink = 2;
            return 0;
        }
        ShortReadFs& fs = self();
        std::lock_guard<std::mutex> lock(fs.mutex_);
        const Served* served = fs.fileAt(path);
        if (served == nullptr) return -ENOENT;
        status->st_mode = S_IFREG | 0444;
        status->st_nlink = 1;
        status->st_size = static_cast<off_t>(served->file.bytes.size());
        // Each rewrite is a modification and a change, at a time of its own.
        const auto when = static_cast<long>(served->rewritesDone);
        status->st_mtim.tv_nsec = served->file.keepsModificationTime ? 0 : when;
        status->st_ctim.tv_nsec = served->file.keepsChangeTime ? 0 : when;
        return 0;
    }

    static int open(const char* path, fuse_file_info* info) {
        ShortReadFs& fs = self();
        std::lock_guard<std::mutex> lock(fs.mutex_);
        Served* served = fs.fileAt(path);
        if (served == nullptr) return -ENOENT;
        if (served->opens++ < served->file.interruptedOpens) return -EINTR;
        // Past the page cache: each read of the reader's reaches this daemon with its own size,
        // and a short answer reaches the reader as it is.
        info->direct_io = 1;
        return 0;
    }

    static int read(const char* path, char* buffer, std::size_t size, off_t offset, fuse_file_info*) {
        ShortReadFs& fs = self();
        {
            std::lock_guard<std::mutex> lock(fs.mutex_);
            if (fs.fileAt(path) == nullptr) return -ENOENT;
        }
        // Unlocked: what runs here may wait for the other threads' answers.
        if (fs.duringRead_) fs.duringRead_();
        std::lock_guard<std::mutex> lock(fs.mutex_);
        Served& served = *fs.fileAt(path);
        File& file = served.file;
        if (served.reads++ < file.interruptedReads) return -EINTR;
        const auto from = static_cast<std::size_t>(offset);
        if (file.failsAfterFirstPiece && from > 0) return -EIO;
        const std::size_t held = std::min(file.bytes.size(), file.endsAfter);
        if (from >= held) return 0;
        const std::size_t length = std::min({size, file.piece, held - from});
        std::memcpy(buffer, file.bytes.data() + from, length);
        if (served.rewritesDone < file.rewrites.size()) file.bytes = file.rewrites[served.rewritesDone++];
        return static_cast<int>(length);
    }

    std::mutex mutex_;
    std::map<std::string, Served> files_;
    DuringRead duringRead_;
    TempDir mountPoint_;
    std::string whyNot_;
    fuse* fuse_ = nullptr;
    std::thread loop_;
};

}  // namespace rireruve::testing

#endif
