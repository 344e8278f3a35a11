// The port file read from a file system that answers each read with a few bytes, fails, answers
// EINTR, or rewrites the file between two reads: the port is the one a whole version of the file
// names, and the request goes there, or no port is named and nothing is sent; never another port.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/port_file.h"
#include "exchange/service_channel.h"
#include "rireruve/Bean.h"
#include "support/test_service.h"

#if RIRERUVE_TEST_FUSE
#include "support/short_read_fs.h"
#endif

namespace {

using rireruve::exchange::exchangeWith;
using rireruve::exchange::kUnreadablePort;
using rireruve::exchange::readPortFile;
using rireruve::testing::TestService;

#if RIRERUVE_TEST_FUSE
using rireruve::testing::ShortReadFs;

#define SKIP_WITHOUT(fs) \
    if (!(fs).mounted()) GTEST_SKIP() << (fs).whyNot()

constexpr const char* kReply = R"({"flag":true,"msg1":"ok"})";

TEST(PortFileReadShort, EverySplitOfTheFileGivesThePortItNames) {
    TestService service(rireruve::testing::answer(kReply));
    const std::string port = std::to_string(service.port());
    std::map<std::string, ShortReadFs::File> files;
    for (std::size_t piece = 1; piece <= port.size() + 1; ++piece) {
        files["pieces-of-" + std::to_string(piece)] = {port + "\n", piece, false};
    }
    files["blanks-and-letters"] = {"  " + port + "abc", 1, false};
    ShortReadFs fs(files);
    SKIP_WITHOUT(fs);
    Bean request(0x8003);
    request.msg1 = "alice";
    request.msg2 = "s3cret";
    std::size_t exchanges = 0;
    for (const auto& [name, file] : files) {
        EXPECT_EQ(readPortFile(fs.path(name).c_str()), service.port()) << name;
        const std::unique_ptr<Bean> reply(exchangeWith(request, fs.path(name).c_str()));
        EXPECT_TRUE(reply->flag) << name;
        EXPECT_EQ(reply->msg1, "ok") << name;
        EXPECT_EQ(service.accepted(), ++exchanges) << name;
        EXPECT_EQ(service.lastRequest(), request.getJson()) << name;
    }
}

// A read that fails once the first piece has come: neither that piece's digits, nor the port for
// no port file, but a port no exchange contacts.
TEST(PortFileReadShort, AFailedReadGivesAPortNoExchangeContacts) {
    TestService service(rireruve::testing::answer(kReply));
    const std::string port = std::to_string(service.port());
    ShortReadFs fs({{"shell_port", {port + "\n", port.size() - 1, true}}});
    SKIP_WITHOUT(fs);
    EXPECT_EQ(readPortFile(fs.path("shell_port").c_str()), kUnreadablePort);
    const std::unique_ptr<Bean> reply(exchangeWith(Bean(0x8003), fs.path("shell_port").c_str()));
    EXPECT_FALSE(reply->flag);
    EXPECT_EQ(service.accepted(), 0u);
}

// Each file names the service's port, or no port at all: the request reaches the service, or
// nothing does.
struct Case {
    const char* name;
    ShortReadFs::File file;
    bool namesTheService;
};

void expectEachCase(const std::vector<Case>& cases, TestService& service) {
    std::map<std::string, ShortReadFs::File> files;
    for (const Case& c : cases) files[c.name] = c.file;
    ShortReadFs fs(files);
    SKIP_WITHOUT(fs);
    Bean request(0x8003);
    request.msg1 = "alice";
    request.msg2 = "s3cret";
    std::size_t exchanges = 0;
    for (const Case& c : cases) {
        const int expected = c.namesTheService ? service.port() : kUnreadablePort;
        EXPECT_EQ(readPortFile(fs.path(c.name).c_str()), expected) << c.name;
        const std::unique_ptr<Bean> reply(exchangeWith(request, fs.path(c.name).c_str()));
        EXPECT_EQ(reply->flag, c.namesTheService) << c.name;
        if (c.namesTheService) ++exchanges;
        EXPECT_EQ(service.accepted(), exchanges) << c.name;
    }
}

// A signal, or the daemon, may interrupt any call; a few interruptions are waited out, but calls
// that are interrupted for ever are given up, at once, rather than spun on.
TEST(PortFileReadShort, InterruptionsAreRetriedAFewTimesThenGivenUp) {
    TestService service(rireruve::testing::answer(kReply));
    const std::string text = std::to_string(service.port()) + "\n";
    ShortReadFs::File firstRead{text, 2, false};
    firstRead.interruptedReads = 1;
    ShortReadFs::File everyRead{text, 2, false};
    everyRead.interruptedReads = ShortReadFs::kForever;
    ShortReadFs::File firstOpen{text, 2, false};
    firstOpen.interruptedOpens = 1;
    ShortReadFs::File everyOpen{text, 2, false};
    everyOpen.interruptedOpens = ShortReadFs::kForever;
    expectEachCase({{"first-read-interrupted", firstRead, true},
                    {"every-read-interrupted", everyRead, false},
                    {"first-open-interrupted", firstOpen, true},
                    {"every-open-interrupted", everyOpen, false}},
                   service);
}

// A service rewrites its file in place: pieces of two versions could name a port neither
// named, so the file is read again until one version was read whole, or no port is named. Any of
// its size and its two times tells the versions apart.
TEST(PortFileReadShort, AFileRewrittenDuringTheReadGivesOneVersionsPortOrNone) {
    TestService service(rireruve::testing::answer(kReply));
    const std::string port = std::to_string(service.port());
    // Another port of as many digits, so that the size does not tell them apart.
    const std::string other = std::string(1, port[0] == '2' ? '3' : '2') + port.substr(1);
    ShortReadFs::File rewritten{other + "\n", 2, false};
    rewritten.rewrites = {port + "\n"};
    ShortReadFs::File modificationTimeKept = rewritten;
    modificationTimeKept.keepsModificationTime = true;
    ShortReadFs::File changeTimeKept = rewritten;
    changeTimeKept.keepsChangeTime = true;
    // Only the size tells: the second version is a byte longer.
    ShortReadFs::File timesKept{other + "\n", 2, false};
    timesKept.rewrites = {port + "\n\n"};
    timesKept.keepsModificationTime = timesKept.keepsChangeTime = true;
    ShortReadFs::File truncated{port + "\n", 2, false};
    truncated.rewrites = {""};
    ShortReadFs::File changing{other + "\n", 2, false};
    for (int i = 0; i < 1000; ++i) changing.rewrites.push_back((i % 2 == 0 ? port : other) + "\n");
    // A reader that rereads without end finds the file settled, naming the service, at last.
    changing.rewrites.push_back(port + "\n");
    expectEachCase({{"rewritten-between-two-pieces", rewritten, true},
                    {"rewritten-modification-time-kept", modificationTimeKept, true},
                    {"rewritten-change-time-kept", changeTimeKept, true},
                    {"rewritten-longer-times-kept", timesKept, true},
                    {"truncated-between-two-pieces", truncated, false},
                    {"rewritten-at-every-read", changing, false}},
                   service);
}

// Only the first 1024 bytes are read, in pieces of 1000 here: a number that runs up to the last
// of them may go on, and names no port.
TEST(PortFileReadShort, ALongFileIsReadUpToTheLimitInPieces) {
    TestService service(rireruve::testing::answer(kReply));
    const std::string port = std::to_string(service.port());
    expectEachCase(
        {{"port-then-blanks-past-the-limit", {port + "\n" + std::string(1500, ' '), 1000, false}, true},
         {"number-ending-at-the-limit-and-the-end", {std::string(1024 - port.size(), ' ') + port, 1000, false}, true},
         {"number-cut-by-the-limit", {std::string(1022, ' ') + port, 1000, false}, false}},
        service);
}

// A read that finds the end before the size the file's status gives, the file unchanged: digits
// that run up to that end may go on in the bytes not read, and name no port; a number that ended
// before it does.
TEST(PortFileReadShort, AnEndBeforeTheSizeCutsNoNumberShort) {
    TestService service(rireruve::testing::answer(kReply));
    const std::string port = std::to_string(service.port());
    ShortReadFs::File cutInTheNumber{port + "\n", 2, false};
    cutInTheNumber.endsAfter = 2;
    ShortReadFs::File endAfterTheNumber{port + "\n\n\n", 2, false};
    endAfterTheNumber.endsAfter = port.size() + 1;
    expectEachCase(
        {{"end-inside-the-number", cutInTheNumber, false}, {"end-after-the-number", endAfterTheNumber, true}}, service);
}

#else

TEST(PortFileReadShort, NeedsAFuseFileSystem) {
    GTEST_SKIP() << "built without libfuse3-dev (or cross-built): no file system that reads short";
}

#endif

}  // namespace
