// Many threads at once against one stand-in service with several workers: mixed exchanges (whole
// replies, replies in pieces, no reply at all) and splits, every result checked against what
// its own thread asked for, so that a crossed reply, a shared buffer or a data race shows. The
// ThreadSanitizer preset runs this too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_channel.h"
#include "rireruve/ZEDezizeRarav.h"
#include "support/bean_text.h"
#include "support/test_service.h"

namespace {

using rireruve::testing::Connection;
using rireruve::testing::fieldsOf;
using rireruve::testing::TestService;

constexpr int kThreads = 16;
constexpr int kRoundsPerThread = 300;
constexpr unsigned kServiceWorkers = 8;

// How the service treats a request, chosen by the request itself (its msg3).
enum class Manner { whole, pieces, silent, kCount };

constexpr const char* kMannerNames[] = {"whole", "pieces", "silent"};

// The reply the service derives from a request: every field depends on the request, so a reply
// that reached the wrong caller cannot pass for the right one.
Bean replyTo(const Bean& request) {
    Bean reply(request.type + 1);
    reply.flag = true;
    reply.msg1 = request.msg1;
    reply.msg2 = std::string(request.msg2.rbegin(), request.msg2.rend());
    reply.msg4 = std::to_string(request.x);
    reply.x = request.x + 1;
    reply.height = static_cast<std::int32_t>(request.msg1.size());
    return reply;
}

TestService::Behaviour deriveReplies() {
    return [](Connection& c, const std::function<std::string()>& read) {
        std::string text = read();
        Bean request(0);
        request.setJson(text.data());
        if (request.msg3 == kMannerNames[static_cast<int>(Manner::silent)]) return;
        const std::string reply = replyTo(request).getJson();
        if (request.msg3 == kMannerNames[static_cast<int>(Manner::pieces)]) {
            c.writeInPieces(reply, 7, std::chrono::milliseconds(0));
        } else {
            c.write(reply);
        }
    };
}

// A request unique to (thread, round), with texts of varied length and bytes that need escapes.
Bean requestFor(int thread, int round) {
    static constexpr std::int64_t kTypes[] = {0x8001, 0x8003, 0x8006, 0x800c, 0x800e, 0x2000a, 0x800};
    Bean request(kTypes[(thread + round) % 7]);
    request.msg1 = "t" + std::to_string(thread) + "r" + std::to_string(round) + "\"\\\n\x01\xe4\xb8\xad" +
                   std::string(static_cast<std::size_t>((thread * 31 + round * 17) % 700), 'p');
    request.msg2 = "abc" + std::to_string(round * thread);
    request.msg3 = kMannerNames[(round + thread) % static_cast<int>(Manner::kCount)];
    request.x = thread * 100000 + round;
    return request;
}

Bean expectedReply(const Bean& request) {
    if (request.msg3 == kMannerNames[static_cast<int>(Manner::silent)]) return Bean(0);
    return replyTo(request);
}

TEST(ThreadStress, SixteenThreadsOfMixedExchangesAndSplitsEachGetTheirOwnResults) {
    TestService service(deriveReplies(), 0, kServiceWorkers);
    std::atomic<int> checked{0};
    std::atomic<int> wrong{0};
    std::vector<std::string> firstWrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRoundsPerThread; ++round) {
                const Bean request = requestFor(t, round);
                const std::unique_ptr<Bean> reply(rireruve::exchange::exchangeWith(request, service.portFile()));
                const std::string got = fieldsOf(*reply);
                const std::string expected = fieldsOf(expectedReply(request));

                const std::string text = "," + std::to_string(t) + ";;" + std::to_string(round) + ",x" +
                                         std::string(static_cast<std::size_t>(round % 40), 'y') + ";";
                const std::vector<std::string> tokens = ZEDezizeRarav::spliteString(text.c_str(), ",;");
                const std::vector<std::string> expectedTokens = {
                    std::to_string(t), std::to_string(round),
                    "x" + std::string(static_cast<std::size_t>(round % 40), 'y')};

                ++checked;
                // Each thread writes only its own slot.
                std::string& mine = firstWrong[static_cast<std::size_t>(t)];
                if (got != expected || tokens != expectedTokens) {
                    ++wrong;
                    if (mine.empty())
                        mine = "round " + std::to_string(round) + ": got " + got + "\n  expected " + expected;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(checked.load(), kThreads * kRoundsPerThread);
    EXPECT_EQ(wrong.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(firstWrong[static_cast<std::size_t>(t)], "") << "thread " << t;
    }
    EXPECT_EQ(service.accepted(), static_cast<std::size_t>(kThreads * kRoundsPerThread));
}

}  // namespace
