// The exchange against a real stand-in service on 127.0.0.1, through the channel's seam.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "exchange/service_channel.h"
#include "rireruve/Bean.h"
#include "support/bean_text.h"
#include "support/object_of_size.h"
#include "support/temp_dir.h"
#include "support/test_service.h"

namespace {

using namespace std::chrono_literals;
using rireruve::exchange::exchangeWith;
using rireruve::testing::answer;
using rireruve::testing::Connection;
using rireruve::testing::fieldsOf;
using rireruve::testing::objectOfSize;
using rireruve::testing::TempDir;
using rireruve::testing::TestService;
using Read = std::function<std::string()>;

std::unique_ptr<Bean> exchange(const TestService& service, const Bean& request = Bean(0x8003)) {
    return std::unique_ptr<Bean>(exchangeWith(request, service.portFile()));
}

// What a caller gets whenever no usable reply arrives: a record with type 0, not a copy of the
// request.
const std::string kDefaultReply = fieldsOf(Bean(0));

TEST(ServiceChannel, SendsTheWholeRequestTextThenEndsTheStream) {
    TestService service(answer(R"({"flag":true,"msg1":"ok"})"));
    Bean request(0x8003);
    request.msg1 = "A";
    // The line feed makes the comparison below cover a character that JSON text has to escape.
    request.msg2 = "B\n";
    const auto reply = exchange(service, request);
    // readRequest returns only once the client has ended its sending side.
    EXPECT_EQ(service.lastRequest(), request.getJson());
    // Starts from type 0 although the request had 0x8003: a reply that names no type does not
    // inherit the one of the request.
    Bean expected(0);
    expected.flag = true;
    expected.msg1 = "ok";
    EXPECT_EQ(fieldsOf(*reply), fieldsOf(expected));
    EXPECT_EQ(request.msg2, "B\n") << "the request record is only read";
}

// Borrows a port from a service that has already ended. The inner block matters: the service must
// be gone before the exchange starts, or it would answer.
TEST(ServiceChannel, NothingListeningGivesTheDefaultReply) {
    std::uint16_t closedPort;
    {
        TestService gone(answer("{}"));
        closedPort = gone.port();
    }
    TempDir dir;
    const std::string portFile = dir.write("shell_port", std::to_string(closedPort));
    const std::unique_ptr<Bean> reply(exchangeWith(Bean(0x8001), portFile.c_str()));
    // A failed exchange still returns a record, so callers can read the reply without checking for
    // null.
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(fieldsOf(*reply), kDefaultReply);
}

// A live service runs throughout, so a wrong contact shows twice: as flag true in the reply and as
// an accepted connection.
TEST(ServiceChannel, PortsOutsideTheTcpRangeAreNotContacted) {
    TestService service(answer(R"({"flag":true})"));
    TempDir dir;
    // 65536 + the service's port would reach the service if only the low 16 bits were used.
    for (const std::string& text : {std::string("0"), std::string("-1"),
                                    std::to_string(65536 + service.port()),
                                    std::string("100000000000000000000"), std::string("junk")}) {
        // With the service on port 40000, for example, the third text is 105536, whose low 16 bits
        // are 40000 again. The fourth text does not even fit in 64 bits.
        const std::string portFile = dir.write("shell_port", text);
        const std::unique_ptr<Bean> reply(exchangeWith(Bean(0x8001), portFile.c_str()));
        EXPECT_EQ(fieldsOf(*reply), kDefaultReply) << text;
    }
    // The replies alone would not show a connection that was opened and then given up; the count
    // does.
    EXPECT_EQ(service.accepted(), 0u);
}

// One way for the service to behave, with what the caller must get from it.
struct Misbehaviour {
    const char* name;
    // Receives the connection and a function that reads the request. A behaviour that never calls
    // the function leaves the request unread.
    TestService::Behaviour behaviour;
    bool flagExpected;  // true when the reply {"flag":true...} must still come through
};

void PrintTo(const Misbehaviour& c, std::ostream* os) { *os << c.name; }


class MisbehavingService : public ::testing::TestWithParam<Misbehaviour> {};

// When a reply comes through, only the flag is compared, since the other fields vary from case to
// case. When none does, every field must have its default, so no part of a broken reply may leak
// into the record.
TEST_P(MisbehavingService, NeverEndsTheProcessAndAnswersAsRuled) {
    TestService service(GetParam().behaviour);
    const auto reply = exchange(service);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->flag, GetParam().flagExpected) << fieldsOf(*reply);
    if (!GetParam().flagExpected) {
        EXPECT_EQ(fieldsOf(*reply), kDefaultReply);
    }
}

// The size cases mark the limit of 4096 bytes: a reply of exactly that size counts, while one byte
// more is cut off, loses its closing brace and is thus invalid as a whole. The 4096 bytes are sent
// in pieces of 1000, four full ones and one of 96, so the channel has to collect them.
INSTANTIATE_TEST_SUITE_P(
    Table, MisbehavingService,
    ::testing::Values(
        Misbehaviour{"accept_and_close",
                     [](Connection& c, const Read&) { c.close(); }, false},
        Misbehaviour{"read_then_close_without_reply",
                     [](Connection&, const Read& read) { read(); }, false},
        Misbehaviour{"reset_before_reading",
                     [](Connection& c, const Read&) { c.reset(); }, false},
        Misbehaviour{"reset_after_reading",
                     [](Connection& c, const Read& read) { read(); c.reset(); }, false},
        Misbehaviour{"reply_in_pieces_with_pauses",
                     [](Connection& c, const Read& read) {
                         read();
                         // The 39 bytes go out as 13 pieces of 3, which splits keys and values
                         // across arrivals. A reader that took the first piece for the whole reply
                         // would fail.
                         c.writeInPieces(R"({"msg2":"p", "flag" : true, "msg3":"q"})", 3, 20ms);
                     },
                     true},
        Misbehaviour{"reply_of_exactly_4096_bytes",
                     [](Connection& c, const Read& read) { read(); c.writeInPieces(objectOfSize(4096), 1000, 5ms); },
                     true},
        Misbehaviour{"reply_of_4097_bytes_is_cut",
                     [](Connection& c, const Read& read) { read(); c.write(objectOfSize(4097)); }, false},
        Misbehaviour{"reply_of_5000_bytes_is_cut",
                     [](Connection& c, const Read& read) { read(); c.write(objectOfSize(5000)); }, false},
        Misbehaviour{"answer_then_keep_open",
                     [](Connection& c, const Read& read) {
                         read();
                         c.write(R"({"flag":true} )");
                         // The service closes only after the client does, so the exchange has to
                         // finish without seeing the end of the stream.
                         c.awaitClientClose();
                     },
                     true},
        Misbehaviour{"garbage_then_keep_open",
                     [](Connection& c, const Read& read) {
                         read();
                         c.write("\x01\xff garbage");
                         // As with the valid answer above, the client must finish first, this time
                         // with nothing it can use.
                         c.awaitClientClose();
                     },
                     false},
        Misbehaviour{"object_then_garbage",
                     [](Connection& c, const Read& read) { read(); c.write(R"({"flag":true}<<<garbage>>>)"); }, true},
        Misbehaviour{"reset_mid_reply",
                     [](Connection& c, const Read& read) {
                         read();
                         c.write(R"({"flag":tr)");
                         // Gives the client time to receive the half-written word before the reset
                         // arrives.
                         std::this_thread::sleep_for(20ms);
                         c.reset();
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceChannel, CloseBeforeReadingDoesNotRaiseSigpipe) {
    // The service closes while the client still sends a large request: without MSG_NOSIGNAL the
    // second send raises SIGPIPE and ends this process.
    TestService service([](Connection& c, const Read&) { c.reset(); });
    Bean request(0x2000a);
    // 4 << 20 is 4,194,304 bytes, so much that the reset is meant to arrive while the request is
    // still being sent.
    request.msg1 = std::string(4 << 20, 'c');
    const auto reply = exchange(service, request);
    EXPECT_EQ(fieldsOf(*reply), kDefaultReply);
}

TEST(ServiceChannel, A4096ByteReplyEndsAtItsLastByte) {
    TestService service(answer(objectOfSize(4096)));
    const auto reply = exchange(service);
    EXPECT_TRUE(reply->flag);
    // The frame {"flag":true,"msg1":""} takes 23 bytes, which leaves 4096 - 23 = 4073 for the
    // text. If the last byte were lost, the brace would be missing and both checks would fail.
    EXPECT_EQ(reply->msg1, std::string(4096 - 23, 'x'));
}

}  // namespace
