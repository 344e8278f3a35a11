// The request builders and host requests through the exported methods, against a stand-in
// service on the port those methods use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rireruve/ZEDezizeRarav.h"
#include "support/bean_text.h"
#include "support/test_service.h"

namespace {

using rireruve::testing::answer;
using rireruve::testing::exportedPort;
using rireruve::testing::fieldsOf;
using rireruve::testing::TestService;

// What a call hands back, as a record: a builder's reply itself; for runSuCmd a new reply
// record holding the returned text in msg1; for toast, which returns nothing, a new reply record.
using Outcome = std::unique_ptr<Bean>;

struct Call {
    const char* name;
    std::function<Outcome()> call;
    std::function<void(Bean&)> fill;  // the request it must send, from a new record
    const char* handsBack;            // the outcome, as a reply text, when the service answers kAnswer
};

void PrintTo(const Call& c, std::ostream* os) { *os << c.name; }

Outcome own(Bean* reply) {
    if (reply == nullptr) throw std::logic_error("a builder returned null");
    return Outcome(reply);
}

Outcome textOutcome(std::string text) {
    auto outcome = std::make_unique<Bean>(0);
    outcome->msg1 = std::move(text);
    return outcome;
}

using Z = ZEDezizeRarav;

// What the service answers, and what each kind of caller hands back of it: a builder the whole
// reply record, runSuCmd its msg1, toast nothing.
constexpr const char* kAnswer = R"({"flag":true,"msg1":"ok","msg2":"m2","x":0})";
constexpr const char* kWholeReply = kAnswer;
constexpr const char* kMsg1Alone = R"({"msg1":"ok"})";
constexpr const char* kNothing = "{}";

// Distinct values in every position, so that a swapped field is caught. The three operations of
// one shape take the same texts, so their requests differ in type alone.
const std::vector<Call> kCalls = {
    {"getRUZIZVersions", [] { return own(Z::getRUZIZVersions()); }, [](Bean& b) { b.type = 32769; }, kWholeReply},
    {"getRUZIZ", [] { return own(Z::getRUZIZ("A", "B", 5)); },
     [](Bean& b) {
         b.type = 32770;
         b.msg1 = "A";
         b.msg2 = "B";
         b.x = 5;
     },
     kWholeReply},
    {"getQKOpenVPN", [] { return own(Z::getQKOpenVPN("o1", "o2")); },
     [](Bean& b) {
         b.type = 32771;
         b.msg1 = "o1";
         b.msg2 = "o2";
     },
     kWholeReply},
    {"getQKChangeLink", [] { return own(Z::getQKChangeLink("t1", "t2", "t3")); },
     [](Bean& b) {
         b.type = 32772;
         b.msg1 = "t1";
         b.msg2 = "t2";
         b.msg3 = "t3";
     },
     kWholeReply},
    {"getQKChangeISP", [] { return own(Z::getQKChangeISP("t1", "t2", "t3")); },
     [](Bean& b) {
         b.type = 32773;
         b.msg1 = "t1";
         b.msg2 = "t2";
         b.msg3 = "t3";
     },
     kWholeReply},
    {"getQKBalance", [] { return own(Z::getQKBalance("user", "pass")); },
     [](Bean& b) {
         b.type = 32774;
         b.msg1 = "user";
         b.msg2 = "pass";
     },
     kWholeReply},
    {"getQKAddNote", [] { return own(Z::getQKAddNote("n1", "n2", "n3", "n4")); },
     [](Bean& b) {
         b.type = 32775;
         b.msg1 = "n1";
         b.msg2 = "n2";
         b.msg3 = "n3";
         b.msg4 = "n4";
     },
     kWholeReply},
    {"getQKUnbind", [] { return own(Z::getQKUnbind("t1", "t2", "t3")); },
     [](Bean& b) {
         b.type = 32776;
         b.msg1 = "t1";
         b.msg2 = "t2";
         b.msg3 = "t3";
     },
     kWholeReply},
    {"getQKCloseVpn", [] { return own(Z::getQKCloseVpn()); }, [](Bean& b) { b.type = 32777; }, kWholeReply},
    {"getRUZIZStatus", [] { return own(Z::getRUZIZStatus()); }, [](Bean& b) { b.type = 32778; }, kWholeReply},
    {"getQKchangeDynamicIP", [] { return own(Z::getQKchangeDynamicIP()); }, [](Bean& b) { b.type = 32779; },
     kWholeReply},
    {"getQKBypassAddrs", [] { return own(Z::getQKBypassAddrs("1.1.1.1|2.2.2.2")); },
     [](Bean& b) {
         b.type = 32780;
         b.msg1 = "1.1.1.1|2.2.2.2";
     },
     kWholeReply},
    {"setProxySwitch_0", [] { return own(Z::setProxySwitch(0)); },
     [](Bean& b) {
         b.type = 32781;
         b.x = 0;
     },
     kWholeReply},
    {"setProxySwitch_minus_1", [] { return own(Z::setProxySwitch(-1)); }, [](Bean& b) { b.type = 32781; }, kWholeReply},
    {"setProxyApps", [] { return own(Z::setProxyApps("com.a|com.b|")); },
     [](Bean& b) {
         b.type = 32782;
         b.msg1 = "com.a|com.b|";
     },
     kWholeReply},
    {"getRUZIZ_empty_texts", [] { return own(Z::getRUZIZ("", "", -7)); },
     [](Bean& b) {
         b.type = 32770;
         b.x = -7;
     },
     kWholeReply},
    {"runSuCmd", [] { return textOutcome(Z::runSuCmd(const_cast<char*>("id -u"))); },
     [](Bean& b) {
         b.type = 131082;
         b.msg1 = "id -u";
     },
     kMsg1Alone},
    {"runSuCmd_empty", [] { return textOutcome(Z::runSuCmd(const_cast<char*>(""))); }, [](Bean& b) { b.type = 131082; },
     kMsg1Alone},
    {"toast",
     [] {
         Z::toast("hello", 3);
         return textOutcome("");
     },
     [](Bean& b) {
         b.type = 2048;
         b.msg1 = "hello";
         b.width = 3;
     },
     kNothing},
    {"toast_minus_1",
     [] {
         Z::toast("t", -1);
         return textOutcome("");
     },
     [](Bean& b) {
         b.type = 2048;
         b.msg1 = "t";
     },
     kNothing},
};

class Requests : public ::testing::TestWithParam<Call> {};

TEST_P(Requests, SendExactlyTheirFieldsAndHandBackTheirPartOfTheReply) {
    TestService service(answer(kAnswer), exportedPort());
    const Outcome outcome = GetParam().call();
    Bean handedBack(0);
    rireruve::testing::decode(handedBack, GetParam().handsBack);
    EXPECT_EQ(fieldsOf(*outcome), fieldsOf(handedBack));
    ASSERT_EQ(service.requests().size(), 1u);
    Bean expected(0);
    GetParam().fill(expected);
    Bean sent(0);
    std::string text = service.lastRequest();
    sent.setJson(text.data());
    EXPECT_EQ(fieldsOf(sent), fieldsOf(expected));
    EXPECT_EQ(text, expected.getJson()) << "the wire text itself";
}

TEST_P(Requests, WithNoServiceGiveTheDefaultReply) {
    // Nothing listens on the port under the lock, so every call meets a refused connection.
    const Outcome outcome = GetParam().call();
    EXPECT_EQ(fieldsOf(*outcome), fieldsOf(Bean(0)));
}

INSTANTIATE_TEST_SUITE_P(Table, Requests, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Requests, SendMsgCarriesAnyRecordAndOnlyReadsIt) {
    TestService service(answer(R"({"type":7,"msg5":"five","height":3})"), exportedPort());
    Bean request(INT64_MIN);
    request.msg1 = "one";
    request.msg5 = std::string("f\0ive", 5);
    request.flag = true;
    request.y = 1;
    request.width = 2;
    request.height = INT32_MIN;
    const std::string before = fieldsOf(request);
    const std::unique_ptr<Bean> reply(Z::sendMsg(&request));
    EXPECT_EQ(fieldsOf(request), before);
    EXPECT_EQ(service.lastRequest(), request.getJson());
    Bean expected(7);
    expected.msg5 = "five";
    expected.height = 3;
    EXPECT_EQ(fieldsOf(*reply), fieldsOf(expected));
}

TEST(Requests, NullTextsAreRefusedBeforeAnythingIsSent) {
    TestService service(answer("{}"), exportedPort());
    EXPECT_THROW(Z::runSuCmd(nullptr), std::logic_error);
    EXPECT_THROW(Z::toast(nullptr, 1), std::logic_error);
    EXPECT_THROW(Z::sendMsg(nullptr), std::invalid_argument);
    EXPECT_EQ(service.accepted(), 0u);
}

}  // namespace
