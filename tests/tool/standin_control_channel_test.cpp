// The control channel as its clients meet it: each answer in the asking client's own pipe, whoever
// else asks or stops reading; limits on lines and texts; nothing of it open to another user or
// left to a command's children.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "standin/handler/control_channel.h"
#include "standin/server/unique_descriptor.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using rireruve::standin::ControlChannel;
using rireruve::standin::UniqueDescriptor;

// A channel in a folder of the test's, whose handler answers a request with its name and the
// length of its text, or, for "many N", N lines of 100 bytes; and that keeps its notices.
class Channel {
public:
    Channel() {
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
        channel_.emplace();
        channel_->serve(
            [this](const std::string& name, const std::string&, const std::string& text) {
                ++handled_;
                if (name.rfind("many", 0) == 0) {
                    return std::vector<std::string>(std::stoul(text), std::string(100, 'x'));
                }
                return std::vector<std::string>{name + " " + std::to_string(text.size())};
            },
            [this](const std::string& notice) {
                std::lock_guard<std::mutex> lock(mutex_);
                notices_.push_back(notice);
            });
    }

    const std::string& folder() const { return channel_->folder(); }
    int handled() const { return handled_.load(); }
    std::vector<std::string> notices() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_;
    }
    void stop() { channel_.reset(); }

    // Writes `bytes` to the requests pipe as one write, as a client's one line goes.
    void write(const std::string& bytes) const {
        const UniqueDescriptor requests(::open((folder() + "/requests").c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(requests);
        ASSERT_EQ(::write(requests.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    rireruve::testing::TempDir dir_;
    std::optional<ControlChannel> channel_;
    std::atomic<int> handled_{0};
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

// A client as the Lua helper is one: a folder of its own with its answers pipe held open.
class Client {
public:
    Client(const Channel& channel, const std::string& name) : channel_(channel), name_("client-" + name) {
        const std::string folder = channel.folder() + "/" + name_;
        if (::mkdir(folder.c_str(), 0700) != 0 || ::mkfifo((folder + "/answers").c_str(), 0600) != 0) {
            throw std::runtime_error("cannot make " + folder);
        }
        answers_ = UniqueDescriptor(::open((folder + "/answers").c_str(), O_RDWR | O_CLOEXEC));
    }

    // Sends a request, and a text when there is one; the answer is read by answer().
    void ask(const std::string& request, const std::string* text = nullptr) const {
        std::string line = request + " " + name_;
        if (text != nullptr) {
            std::ofstream(channel_.folder() + "/" + name_ + "/text", std::ios::binary) << *text;
            line += " " + std::to_string(text->size());
        }
        channel_.write(line + "\n");
    }

    // The answer's head and lines; throws after a minute without it, which only a fault takes.
    std::vector<std::string> answer() {
        std::vector<std::string> lines = {nextLine()};
        if (lines[0].rfind("ok ", 0) == 0) {
            for (unsigned long i = 0, count = std::stoul(lines[0].substr(3)); i < count; ++i) {
                lines.push_back(nextLine());
            }
        }
        return lines;
    }

    void closeAnswers() { answers_.reset(); }

private:
    std::string nextLine() {
        for (;;) {
            const std::size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            pollfd wait{answers_.get(), POLLIN, 0};
            if (::poll(&wait, 1, 60000) != 1) throw std::runtime_error(name_ + ": no answer within a minute");
            char block[4096];
            const ssize_t got = ::read(answers_.get(), block, sizeof block);
            if (got <= 0) throw std::runtime_error(name_ + ": the answers pipe ended");
            buffered_.append(block, static_cast<std::size_t>(got));
        }
    }

    const Channel& channel_;
    std::string name_;
    UniqueDescriptor answers_;
    std::string buffered_;
};

std::vector<std::string> okWith(const std::string& line) { return {"ok 1", line}; }

TEST(StandInControlChannel, AnswersEachOfTwoBusyClientsInItsOwnPipe) {
    Channel channel;
    auto asker = [&channel](const std::string& name) {
        Client client(channel, name);
        int wrong = 0;
        for (int i = 0; i < 300; ++i) {
            const std::string request = name + "-" + std::to_string(i);
            client.ask(request);
            wrong += client.answer() != okWith(request + " 0");
        }
        return wrong;
    };
    auto first = std::async(std::launch::async, asker, "a");
    auto second = std::async(std::launch::async, asker, "b");
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
}

// A setup step's request whose answer is never read, a client killed between its request and its
// answer, and a client that reads nothing of an answer larger than a pipe holds: none puts another
// client's answers behind, and the channel still stops at once.
TEST(StandInControlChannel, AnAnswerNobodyReadsHoldsUpNoOtherClientAndNoStop) {
    Channel channel;
    Client unread(channel, "unread");
    const std::string lines = "2000";  // 200 kB of answer
    unread.ask("many", &lines);
    Client gone(channel, "gone");
    gone.closeAnswers();
    gone.ask("lost");
    channel.write("reset\n");
    Client reader(channel, "reader");
    for (const char* request : {"one", "two"}) {
        reader.ask(request);
        EXPECT_EQ(reader.answer(), okWith(std::string(request) + " 0"));
    }
    EXPECT_EQ(channel.handled(), 5);
    const std::string gonePipe = channel.folder() + "/client-gone/answers";
    auto stopped = std::async(std::launch::async, [&channel] { channel.stop(); });
    ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready) << "the channel waits for its unread answer";
    EXPECT_EQ(channel.notices(),
              std::vector<std::string>{"control channel: no client reads " + gonePipe + "; its answer is dropped"});
}

TEST(StandInControlChannel, RefusesATextOverItsLimitAndALineOverItsLimit) {
    Channel channel;
    Client client(channel, "c");
    const std::string limit = std::to_string(ControlChannel::kTextLimit);
    channel.write("replies client-c " + std::to_string(ControlChannel::kTextLimit + 1) + "\n");
    EXPECT_EQ(client.answer(),
              std::vector<std::string>{"error the text is " + std::to_string(ControlChannel::kTextLimit + 1) +
                                       " bytes long, more than the " + limit + " a control request may carry"});
    const std::string text(ControlChannel::kLineLimit, 'x');
    client.ask("replies", &text);
    EXPECT_EQ(client.answer(), okWith("replies " + std::to_string(text.size())));
    // A line over the limit, in pieces and without its line feed at first, is told of once it
    // passes the limit, not held whole until its line feed comes; it is skipped up to its line
    // feed, and the request after it is answered.
    const std::string longLine = "check client-c " + std::string(ControlChannel::kLineLimit, '0');
    for (std::size_t at = 0; at < longLine.size(); at += 1000) channel.write(longLine.substr(at, 1000));
    const std::vector<std::string> tooLong = {"control channel: a request line longer than " +
                                              std::to_string(ControlChannel::kLineLimit) +
                                              " bytes, skipped up to its line feed"};
    // A minute without the notice only a fault takes.
    for (const auto deadline = std::chrono::steady_clock::now() + 1min;
         channel.notices().empty() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(channel.notices(), tooLong) << "before its line feed";
    channel.write("\nnext client-c\n");
    EXPECT_EQ(client.answer(), okWith("next 0"));
    EXPECT_EQ(channel.notices(), tooLong);
}

TEST(StandInControlChannel, AnswersOnlyInItsOwnFolderAndTellsOfWhatItCannotAnswer) {
    Channel channel;
    Client client(channel, "c");
    channel.write("frob ../client-c\nfrob client-c 12 more\nfrob client-c -1\n");
    channel.write("frob client-c\n");
    EXPECT_EQ(client.answer(),
              std::vector<std::string>{"error \"frob client-c -1\" is no request of the control channel"});
    EXPECT_EQ(client.answer(), okWith("frob 0"));
    EXPECT_EQ(channel.handled(), 1);
    EXPECT_EQ(channel.notices(),
              (std::vector<std::string>{
                  "control channel: \"frob ../client-c\": \"frob ../client-c\" is no request of the control channel",
                  "control channel: \"frob client-c 12 more\": \"frob client-c 12 more\" is no request of the "
                  "control channel"}));
}

// Only its user may reach the channel; the command and its children inherit none of its
// descriptors; and its folder names the tool's process, for a client to tell a live tool.
TEST(StandInControlChannel, IsPrivateClosedOnExecAndNamesItsTool) {
    Channel channel;
    struct stat status {};
    ASSERT_EQ(::stat(channel.folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    for (const char* name : {"/requests", "/tool"}) {
        ASSERT_EQ(::stat((channel.folder() + name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
    }
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.string().rfind(channel.folder(), 0) != 0) continue;
        ++found;
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0) << target << " stays open in a command";
    }
    EXPECT_EQ(found, 1) << "the requests pipe is open once";
    std::ifstream tool(channel.folder() + "/tool");
    std::string pid, start;
    tool >> pid >> start;
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 20; ++i) fields >> field;
    EXPECT_EQ(pid, std::to_string(::getpid()));
    EXPECT_EQ(start, field);
}

TEST(StandInControlChannel, MakesARelativeTmpdirAbsolute) {
    rireruve::testing::TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("relative");
    ::setenv("TMPDIR", "relative", 1);
    {
        const ControlChannel channel;
        EXPECT_EQ(channel.folder().rfind((dir.path() / "relative/rireruve-standin-").string(), 0), 0u)
            << channel.folder();
    }
    std::filesystem::current_path(before);
}

}  // namespace
