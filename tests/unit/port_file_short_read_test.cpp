// The port file read from a file system that answers each read with a few bytes, or fails: the
// port is the one the whole file names, and the request goes there.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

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

#else

TEST(PortFileReadShort, NeedsAFuseFileSystem) {
    GTEST_SKIP() << "built without libfuse3-dev (or cross-built): no file system that reads short";
}

#endif

}  // namespace
