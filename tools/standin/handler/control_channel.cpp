#include "standin/handler/control_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "exchange/eintr_retry.h"
#include "standin/server/system_words.h"

namespace rireruve::standin {

namespace {

using exchange::retryOnEintr;

[[noreturn]] void failed(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), "control channel: " + what);
}

// The folder's parent: TMPDIR made absolute, since the command may change its directory before
// it names the folder, or /tmp.
std::string temporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || *tmp == '\0') return "/tmp";
    if (*tmp == '/') return tmp;
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) failed("cannot make TMPDIR (" + std::string(tmp) + ") absolute");
    return std::string(here) + "/" + tmp;
}

// This process's id and start time (in clock ticks since boot, from /proc/self/stat): together
// they name this process alone, where an id may be given again once a process is gone.
std::string thisProcess() {
    char stat[4096] = {};
    const UniqueDescriptor file(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    const ssize_t got = file ? ::read(file.get(), stat, sizeof stat - 1) : -1;
    // The command's name, in parentheses, may hold blanks and parentheses itself.
    const char* closing = got > 0 ? std::strrchr(stat, ')') : nullptr;
    std::string start = "0";
    // Field 22, the 20th after the name, each after one blank.
    const char* field = closing;
    for (int number = 2; field != nullptr && number < 22; ++number) field = std::strchr(field + 1, ' ');
    if (field != nullptr) start.assign(field + 1, std::strcspn(field + 1, " "));
    return std::to_string(::getpid()) + " " + start + "\n";
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string withoutLineFeeds(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

ControlChannel::ControlChannel() {
    std::string pattern = temporaryDirectory() + "/rireruve-standin-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) failed("cannot make a folder for it");
    folder_ = pattern;
    // A constructor that throws runs no destructor: the descriptors opened so far close as
    // members, and the folder goes here.
    try {
        if (::mkfifo((folder_ + "/requests").c_str(), 0600) != 0) failed("cannot make its pipe");
        // Both ends held, so that a client's open never waits and reading never meets the end.
        requests_ = UniqueDescriptor(::open((folder_ + "/requests").c_str(), O_RDWR | O_CLOEXEC));
        if (!requests_) failed("cannot open its pipe");
        int stop[2];
        if (::pipe2(stop, O_CLOEXEC) != 0) failed("cannot open its pipe");
        stopReading_ = UniqueDescriptor(stop[0]);
        stopWriting_ = UniqueDescriptor(stop[1]);
        const UniqueDescriptor tool(::open((folder_ + "/tool").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        const std::string process = thisProcess();
        if (!tool || ::write(tool.get(), process.data(), process.size()) != static_cast<ssize_t>(process.size())) {
            failed("cannot write the tool's process id");
        }
    } catch (...) {
        removeFolder();
        throw;
    }
}

ControlChannel::~ControlChannel() {
    if (thread_.joinable()) {
        const char stop = 0;
        (void)retryOnEintr([&] { return ::write(stopWriting_.get(), &stop, 1); });
        thread_.join();
    }
    removeFolder();
}

void ControlChannel::removeFolder() noexcept {
    // Without a descriptor, which a process out of them has not; the clients' folders need one.
    for (const char* name : {"/requests", "/tool"}) ::unlink((folder_ + name).c_str());
    if (::rmdir(folder_.c_str()) == 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ControlChannel::serve(Handler handler, Notice notice) {
    handler_ = std::move(handler);
    notice_ = std::move(notice);
    try {
        thread_ = std::thread([this] { readRequests(); });
    } catch (const std::system_error& error) {
        throw std::runtime_error("control channel: cannot start its thread: " + systemWords(error.code().value()));
    }
}

void ControlChannel::readRequests() {
    // A client that closes its answers pipe before its answer comes must cost that answer only:
    // blocked, SIGPIPE leaves the write to fail with EPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (;;) {
        std::vector<pollfd> waits = {{stopReading_.get(), POLLIN, 0}, {requests_.get(), POLLIN, 0}};
        for (const Answer& answer : unsent_) waits.push_back({answer.pipe.get(), POLLOUT, 0});
        if (retryOnEintr([&] { return ::poll(waits.data(), waits.size(), -1); }) < 0 || waits[0].revents != 0) return;
        std::size_t index = 2;
        for (auto answer = unsent_.begin(); answer != unsent_.end(); ++index) {
            const bool done = waits[index].revents != 0 && !writeSome(*answer);
            answer = done ? unsent_.erase(answer) : std::next(answer);
        }
        if (waits[1].revents != 0) {
            if (!readMore()) return;
            takeLines();
        }
    }
}

bool ControlChannel::readMore() {
    char block[4096];
    const ssize_t got = retryOnEintr([&] { return ::read(requests_.get(), block, sizeof block); });
    if (got <= 0) return false;
    buffered_.append(block, static_cast<std::size_t>(got));
    return true;
}

void ControlChannel::takeLines() {
    // Each byte is searched once, however the line comes in: a line without its line feed costs
    // no more than its length.
    const auto tooLong = [this] {
        if (notice_) {
            notice_("control channel: a request line longer than " + std::to_string(kLineLimit) +
                    " bytes, skipped up to its line feed");
        }
    };
    std::size_t start = 0;
    for (std::size_t end; (end = buffered_.find('\n', start + searched_)) != std::string::npos;) {
        if (skippingLongLine_) {
            skippingLongLine_ = false;
        } else if (end - start > kLineLimit) {
            tooLong();
        } else {
            carryOut(buffered_.substr(start, end - start));
        }
        start = end + 1;
        searched_ = 0;
    }
    buffered_.erase(0, start);
    searched_ = buffered_.size();
    if (!skippingLongLine_ && buffered_.size() > kLineLimit) {
        tooLong();
        skippingLongLine_ = true;
    }
    if (skippingLongLine_) {
        buffered_.clear();
        searched_ = 0;
    }
}

void ControlChannel::carryOut(const std::string& line) {
    std::string client;
    std::string answer;
    try {
        answer = answerTo(line, client);
    } catch (const std::exception& error) {
        answer = "error " + withoutLineFeeds(error.what()) + "\n";
    }
    if (!client.empty()) {
        send(client, std::move(answer));
    } else if (answer.rfind("error ", 0) == 0 && notice_) {
        // A request written by hand, with no folder to answer in: only its error is worth telling.
        notice_("control channel: \"" + line + "\": " + answer.substr(6, answer.size() - 7));
    }
}

std::string ControlChannel::answerTo(const std::string& line, std::string& client) {
    std::istringstream words(line);
    std::string name, length, extra;
    words >> name >> client >> length >> extra;
    if (name.empty() || !extra.empty() || (!client.empty() && !isPlainName(client))) {
        client.clear();
        throw std::runtime_error("\"" + line + "\" is no request of the control channel");
    }
    std::string text;
    if (!length.empty()) {
        char* end = nullptr;
        const unsigned long long size = std::strtoull(length.c_str(), &end, 10);
        if (*end != '\0' || length[0] == '-') {
            throw std::runtime_error("\"" + line + "\" is no request of the control channel");
        }
        if (size > kTextLimit) {
            throw std::runtime_error("the text is " + length + " bytes long, more than the " +
                                     std::to_string(kTextLimit) + " a control request may carry");
        }
        const std::string path = folder_ + "/" + client + "/text";
        const UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<unsigned long long>(status.st_size) != size) {
            throw std::runtime_error("the request's text is not in " + path + " as its " + length + " bytes");
        }
        text.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = retryOnEintr([&] { return ::read(file.get(), &text[got], text.size() - got); });
            if (n <= 0) throw std::runtime_error("the request's text in " + path + " cannot be read");
            got += static_cast<std::size_t>(n);
        }
    }
    const std::vector<std::string> lines = handler_(name, client, text);
    std::string answer = "ok " + std::to_string(lines.size()) + "\n";
    for (const std::string& l : lines) answer += withoutLineFeeds(l) + "\n";
    return answer;
}

void ControlChannel::send(const std::string& client, std::string bytes) {
    const std::string path = folder_ + "/" + client + "/answers";
    // A client keeps its answers pipe open for reading before it asks; where none does, it is gone.
    Answer answer{UniqueDescriptor(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)),
                  std::move(bytes), 0};
    struct stat status {};
    if (!answer.pipe || ::fstat(answer.pipe.get(), &status) != 0 || !S_ISFIFO(status.st_mode)) {
        if (notice_) notice_("control channel: no client reads " + path + "; its answer is dropped");
        return;
    }
    if (writeSome(answer)) unsent_.push_back(std::move(answer));
}

bool ControlChannel::writeSome(Answer& answer) {
    while (answer.sent < answer.bytes.size()) {
        const ssize_t put = retryOnEintr([&] {
            return ::write(answer.pipe.get(), answer.bytes.data() + answer.sent, answer.bytes.size() - answer.sent);
        });
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (put <= 0) return false;  // the client has gone: its answer with it
        answer.sent += static_cast<std::size_t>(put);
    }
    return false;
}

}  // namespace rireruve::standin
