/*
 * Answers requests that arrive through one named pipe by writing to another, both in a freshly
 * made folder. The constructor prepares the folder and the descriptors, and serving starts one
 * thread that reads a request line, then its counted text, runs the handler and writes the reply.
 * Bytes read ahead stay in a buffer shared by the line reader and the counted reader, which only
 * that thread touches. Destruction wakes the thread through a separate unnamed pipe and joins it
 * before the folder goes.
 */
#include "standin_service/control_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "exchange/eintr_retry.h"

namespace rireruve::standin {

namespace {

using exchange::retryOnEintr;

// Reads errno, so it has to be called straight after the call that failed.
[[noreturn]] void failed(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), "control channel: " + what);
}

// A request's text is a replies or expectations file; more is no hand-written test's.
constexpr std::size_t kTextLimit = 16 << 20;

}  // namespace

ControlChannel::ControlChannel() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so it gets the
    // string's own writable buffer.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rireruve-standin-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) failed("cannot make a folder for it");
    folder_ = pattern;
    // A constructor that throws runs no destructor: the descriptors opened so far close as
    // members, and the folder goes here.
    try {
        for (const char* name : {"/requests", "/answers"}) {
            if (::mkfifo((folder_ + name).c_str(), 0600) != 0) failed("cannot make its pipes");
        }
        // Both ends held, so that opening either pipe never waits and reading never meets its end.
        requests_ = UniqueDescriptor(::open((folder_ + "/requests").c_str(), O_RDWR | O_CLOEXEC));
        if (!requests_) failed("cannot open its pipes");
        answers_ = UniqueDescriptor(::open((folder_ + "/answers").c_str(), O_RDWR | O_CLOEXEC));
        if (!answers_) failed("cannot open its pipes");
        int stop[2];
        if (::pipe2(stop, O_CLOEXEC) != 0) failed("cannot open its pipes");
        stopReading_ = UniqueDescriptor(stop[0]);
        stopWriting_ = UniqueDescriptor(stop[1]);
    } catch (...) {
        removeFolder();
        throw;
    }
}

ControlChannel::~ControlChannel() {
    // Not joinable when serve was never called. Otherwise the join has to come before the members
    // are destroyed, since the thread uses the descriptors, the buffer and the handler.
    if (thread_.joinable()) {
        const char stop = 0;
        (void)retryOnEintr([&] { return ::write(stopWriting_.get(), &stop, 1); });
        thread_.join();
    }
    removeFolder();
}

void ControlChannel::removeFolder() noexcept {
    ::unlink((folder_ + "/requests").c_str());
    ::unlink((folder_ + "/answers").c_str());
    ::rmdir(folder_.c_str());
}

void ControlChannel::serve(Handler handler) {
    // Stored before the thread starts, because the thread calls it without a lock. Call serve only
    // once: assigning over a running std::thread ends the program.
    handler_ = std::move(handler);
    thread_ = std::thread([this] { readRequests(); });
}

// Moves exactly `size` bytes from the front of the buffer to `out`, reading more as needed; any
// surplus stays for the next call. On false, `out` is untouched.
bool ControlChannel::readExactly(std::string& out, std::size_t size) {
    while (buffered_.size() < size) {
        pollfd waits[] = {{requests_.get(), POLLIN, 0}, {stopReading_.get(), POLLIN, 0}};
        // Waits without a time limit, and a stop wins even when request bytes are ready too.
        if (retryOnEintr([&] { return ::poll(waits, 2, -1); }) < 0 || waits[1].revents != 0) return false;
        char block[4096];
        const ssize_t got = retryOnEintr([&] { return ::read(requests_.get(), block, sizeof block); });
        if (got <= 0) return false;
        buffered_.append(block, static_cast<std::size_t>(got));
    }
    out = buffered_.substr(0, size);
    buffered_.erase(0, size);
    return true;
}

bool ControlChannel::readLine(std::string& line) {
    for (;;) {
        const std::size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return true;
        }
        std::string more;
        // Asks for one byte more than is buffered, which forces a read, then puts everything back
        // in front. With "chec" buffered and "k 3\nabc" arriving, five bytes are taken and
        // rejoined to "check 3\nabc"; the next round returns "check 3" and leaves "abc" as the
        // text.
        if (!readExactly(more, buffered_.size() + 1)) return false;
        buffered_ = more + buffered_;
    }
}

void ControlChannel::answer(const std::string& text) {
    std::size_t sent = 0;
    // A pipe may take only part of a long answer, so each round goes on from `sent`.
    while (sent < text.size()) {
        const ssize_t put =
            retryOnEintr([&] { return ::write(answers_.get(), text.data() + sent, text.size() - sent); });
        if (put <= 0) return;
        sent += static_cast<std::size_t>(put);
    }
}

void ControlChannel::readRequests() {
    std::string line;
    while (readLine(line)) {
        const std::size_t blank = line.find(' ');
        // Without a blank, `blank` is npos and the whole line is the name.
        const std::string name = line.substr(0, blank);
        std::string text;
        try {
            if (blank != std::string::npos) {
                const std::string length = line.substr(blank + 1);
                char* end = nullptr;
                const unsigned long long size = std::strtoull(length.c_str(), &end, 10);
                // A length must be there and be a number to its last character: "12x" stops at the
                // x. One too large for strtoull comes back as its maximum and fails the size test.
                if (length.empty() || *end != '\0' || size > kTextLimit) {
                    throw std::runtime_error("\"" + line + "\" is no request of the control channel");
                }
                if (!readExactly(text, static_cast<std::size_t>(size))) return;
            }
            const std::vector<std::string> lines = handler_(name, text);
            // Lines "a" and "b" give "ok 2\na\nb\n". A handler's line must hold no newline, or the
            // count would no longer match.
            std::string reply = "ok " + std::to_string(lines.size()) + "\n";
            for (const std::string& l : lines) reply += l + "\n";
            answer(reply);
        } catch (const std::exception& error) {
            std::string message = error.what();
            for (char& c : message) {
                // An error answer is a single line, so a newline in the message would leave a
                // remainder to be read as the next answer.
                if (c == '\n') c = ' ';
            }
            answer("error " + message + "\n");
        }
    }
}

}  // namespace rireruve::standin
