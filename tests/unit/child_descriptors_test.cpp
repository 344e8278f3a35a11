// A host that starts a program while an exchange runs on another thread: the program holds
// neither the exchange's socket, which would keep the connection open past the exchange and let
// the program talk to the service, nor the port file.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "exchange/service_channel.h"
#include "rireruve/Bean.h"
#include "support/child_descriptors.h"
#include "support/open_descriptors.h"
#include "support/test_service.h"

#if RIRERUVE_TEST_FUSE
#include "support/short_read_fs.h"
#endif

namespace {

using rireruve::exchange::exchangeWith;
using rireruve::testing::Descriptors;
using rireruve::testing::descriptorsOfAChild;
using rireruve::testing::TestService;

constexpr const char* kReply = R"({"flag":true,"msg1":"ok"})";

// The child's descriptors with `wanted` in their target, as "fd -> target" lines.
std::string heldWith(const Descriptors& held, const std::string& wanted, const Descriptors& before = {}) {
    std::string lines;
    for (const auto& [fd, target] : held) {
        if (target.find(wanted) == std::string::npos) continue;
        bool inheritedAlready = false;
        for (const auto& [oldFd, oldTarget] : before) inheritedAlready |= oldTarget == target;
        if (!inheritedAlready) lines += std::to_string(fd) + " -> " + target + "\n";
    }
    return lines;
}

// The standard output of the child, which proves that the listing ran.
bool listed(const Descriptors& held) { return held.count(1) == 1; }

TEST(ChildDescriptors, AChildStartedWhileTheServiceAnswersHoldsNoSocket) {
    // Sockets this process had before the exchange (from whoever started it) are not its own.
    const Descriptors before = rireruve::testing::openDescriptors();
    std::mutex mutex;
    Descriptors held;
    TestService service([&](rireruve::testing::Connection& connection, const std::function<std::string()>& read) {
        read();
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = descriptorsOfAChild();
        }
        connection.write(kReply);
    });
    const std::unique_ptr<Bean> reply(exchangeWith(Bean(0x8003), service.portFile()));
    EXPECT_TRUE(reply->flag);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_TRUE(listed(held));
    EXPECT_EQ(heldWith(held, "socket:", before), "");
}

#if RIRERUVE_TEST_FUSE

TEST(ChildDescriptors, AChildStartedWhileThePortFileIsReadHoldsNoPortFile) {
    TestService service(rireruve::testing::answer(kReply));
    // The first read waits until the child has listed its descriptors.
    std::promise<void> reading, listedThem;
    std::once_flag first;
    rireruve::testing::ShortReadFs fs({{"shell_port", {std::to_string(service.port()), 64, false}}}, [&] {
        std::call_once(first, [&] {
            reading.set_value();
            listedThem.get_future().wait();
        });
    });
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    auto exchange = std::async(std::launch::async, [&fs] {
        return std::unique_ptr<Bean>(exchangeWith(Bean(0x8003), fs.path("shell_port").c_str()));
    });
    reading.get_future().wait();
    const Descriptors held = descriptorsOfAChild();
    listedThem.set_value();
    EXPECT_TRUE(exchange.get()->flag);
    ASSERT_TRUE(listed(held));
    EXPECT_EQ(heldWith(held, fs.path("shell_port")), "");
}

#else

TEST(ChildDescriptors, AChildStartedWhileThePortFileIsReadHoldsNoPortFile) {
    GTEST_SKIP() << "built without libfuse3-dev (or cross-built): no file system that holds a read";
}

#endif

}  // namespace
