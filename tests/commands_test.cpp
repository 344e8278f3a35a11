// The request builders and host requests through the exported methods, against a stand-in
// service on the port those methods use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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

// One row of the table. The call sits in a std::function so that building the table sends nothing;
// a request goes out only when a test invokes it, after that test has decided whether a service is
// listening.
struct Call {
    const char* name;
    std::function<Outcome()> call;
    std::function<void(Bean&)> fill;  // the request it must send, from a new record
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages;
// without it a struct holding std::function members would be shown as raw bytes.
void PrintTo(const Call& c, std::ostream* os) { *os << c.name; }

// Takes ownership of the raw pointer a builder returns. A null becomes an exception, which fails
// the one test, where the later dereference of the outcome would bring down the whole run.
Outcome own(Bean* reply) {
    if (reply == nullptr) throw std::logic_error("a builder returned null");
    return Outcome(reply);
}

// Puts a bare text into a record, so that fieldsOf compares runSuCmd and toast the same way as the
// builders.
Outcome textOutcome(std::string text) {
    auto outcome = std::make_unique<Bean>(0);
    outcome->msg1 = std::move(text);
    return outcome;
}

using Z = ZEDezizeRarav;

// Distinct values in every position, so that a swapped field is caught.
const std::vector<Call> kCalls = {
    {"getRUZIZVersions", [] { return own(Z::getRUZIZVersions()); }, [](Bean& b) { b.type = 32769; }},
    {"getRUZIZ", [] { return own(Z::getRUZIZ("A", "B", 5)); },
     [](Bean& b) { b.type = 32770; b.msg1 = "A"; b.msg2 = "B"; b.x = 5; }},
    {"getQKOpenVPN", [] { return own(Z::getQKOpenVPN("o1", "o2")); },
     [](Bean& b) { b.type = 32771; b.msg1 = "o1"; b.msg2 = "o2"; }},
    {"getQKChangeLink", [] { return own(Z::getQKChangeLink("t1", "t2", "t3")); },
     [](Bean& b) { b.type = 32772; b.msg1 = "t1"; b.msg2 = "t2"; b.msg3 = "t3"; }},
    {"getQKChangeISP", [] { return own(Z::getQKChangeISP("t1", "t2", "t3")); },
     [](Bean& b) { b.type = 32773; b.msg1 = "t1"; b.msg2 = "t2"; b.msg3 = "t3"; }},
    {"getQKBalance", [] { return own(Z::getQKBalance("user", "pass")); },
     [](Bean& b) { b.type = 32774; b.msg1 = "user"; b.msg2 = "pass"; }},
    {"getQKAddNote", [] { return own(Z::getQKAddNote("n1", "n2", "n3", "n4")); },
     [](Bean& b) { b.type = 32775; b.msg1 = "n1"; b.msg2 = "n2"; b.msg3 = "n3"; b.msg4 = "n4"; }},
    {"getQKUnbind", [] { return own(Z::getQKUnbind("t1", "t2", "t3")); },
     [](Bean& b) { b.type = 32776; b.msg1 = "t1"; b.msg2 = "t2"; b.msg3 = "t3"; }},
    {"getQKCloseVpn", [] { return own(Z::getQKCloseVpn()); }, [](Bean& b) { b.type = 32777; }},
    {"getRUZIZStatus", [] { return own(Z::getRUZIZStatus()); }, [](Bean& b) { b.type = 32778; }},
    {"getQKchangeDynamicIP", [] { return own(Z::getQKchangeDynamicIP()); }, [](Bean& b) { b.type = 32779; }},
    {"getQKBypassAddrs", [] { return own(Z::getQKBypassAddrs("1.1.1.1|2.2.2.2")); },
     [](Bean& b) { b.type = 32780; b.msg1 = "1.1.1.1|2.2.2.2"; }},
    {"setProxySwitch_0", [] { return own(Z::setProxySwitch(0)); }, [](Bean& b) { b.type = 32781; b.x = 0; }},
    {"setProxySwitch_minus_1", [] { return own(Z::setProxySwitch(-1)); }, [](Bean& b) { b.type = 32781; }},
    {"setProxyApps", [] { return own(Z::setProxyApps("com.a|com.b|")); },
     [](Bean& b) { b.type = 32782; b.msg1 = "com.a|com.b|"; }},
    {"getRUZIZ_empty_texts", [] { return own(Z::getRUZIZ("", "", -7)); },
     [](Bean& b) { b.type = 32770; b.x = -7; }},
    {"runSuCmd", [] { return textOutcome(Z::runSuCmd(const_cast<char*>("id -u"))); },
     [](Bean& b) { b.type = 131082; b.msg1 = "id -u"; }},
    {"runSuCmd_empty", [] { return textOutcome(Z::runSuCmd(const_cast<char*>(""))); },
     [](Bean& b) { b.type = 131082; }},
    {"toast", [] { Z::toast("hello", 3); return textOutcome(""); }, [](Bean& b) { b.type = 2048; b.msg1 = "hello"; b.width = 3; }},
    {"toast_minus_1", [] { Z::toast("t", -1); return textOutcome(""); }, [](Bean& b) { b.type = 2048; b.msg1 = "t"; }},
};

// TEST_P rows run under the instantiated name Table/Requests; the plain TESTs below share the word
// but derive from ::testing::Test and take no parameter.
class Requests : public ::testing::TestWithParam<Call> {};

// With the service answering {"flag":true,"msg1":"ok"}, what the caller gets.
Bean answeredOutcome(const std::string& name) {
    Bean outcome(0);
    // rfind with position 0 is a prefix test, so toast_minus_1 is covered along with toast.
    if (name.rfind("toast", 0) == 0) return outcome;  // reads nothing of the reply
    outcome.msg1 = "ok";
    if (name.rfind("runSuCmd", 0) != 0) outcome.flag = true;  // runSuCmd hands back msg1 alone
    return outcome;
}

TEST_P(Requests, SendExactlyTheirFieldsAndEveryOtherAtItsDefault) {
    TestService service(answer(R"({"flag":true,"msg1":"ok"})"), exportedPort());
    const Outcome outcome = GetParam().call();
    EXPECT_EQ(fieldsOf(*outcome), fieldsOf(answeredOutcome(GetParam().name)));
    ASSERT_EQ(service.requests().size(), 1u);
    Bean expected(0);
    // A row sets only what differs from a new record: setProxySwitch(-1) fills in nothing but the
    // type, because x is expected to be -1 already, while setProxySwitch(0) has to state x = 0.
    GetParam().fill(expected);
    Bean sent(0);
    std::string text = service.lastRequest();
    sent.setJson(text.data());
    EXPECT_EQ(fieldsOf(sent), fieldsOf(expected));
    // Comparing decoded fields would let a different member order or escape pass; this holds the
    // bytes to getJson's form, its closing newline included. It also fails if setJson altered the
    // buffer it was given above.
    EXPECT_EQ(text, expected.getJson()) << "the wire text itself";
}

TEST_P(Requests, WithNoServiceGiveTheDefaultReply) {
    // Nothing listens on the port under the lock, so every call meets a refused connection.
    const Outcome outcome = GetParam().call();
    EXPECT_EQ(fieldsOf(*outcome), fieldsOf(Bean(0)));
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores; hence minus_1 and not -1.
INSTANTIATE_TEST_SUITE_P(Table, Requests, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Requests, BuildersReturnTheDecodedReplyOrTheDefaultOne) {
    {
        TestService service(answer(R"({"flag":true,"msg1":"done","msg2":"m2","x":0})"), exportedPort());
        const std::unique_ptr<Bean> reply(Z::getQKBalance("u", "p"));
        EXPECT_TRUE(reply->flag);
        EXPECT_EQ(reply->msg1, "done");
        EXPECT_EQ(reply->msg2, "m2");
        // A 0 here must come from the reply, since a new record's x is not 0.
        EXPECT_EQ(reply->x, 0);
    }
    // The service went out of scope with the block above, so the same call now finds no listener.
    const std::unique_ptr<Bean> reply(Z::getQKBalance("u", "p"));
    EXPECT_EQ(fieldsOf(*reply), fieldsOf(Bean(0)));
    EXPECT_EQ(Z::runSuCmd(const_cast<char*>("ls")), "");
}

TEST(Requests, SameShapeOperationsDifferOnlyInType) {
    TestService service(answer("{}"), exportedPort());
    // The returned owner is dropped at once, which frees the reply; only the requests matter here.
    own(Z::getQKChangeLink("p", "q", "r"));
    own(Z::getQKChangeISP("p", "q", "r"));
    own(Z::getQKUnbind("p", "q", "r"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<Bean> sent;
    for (std::string text : requests) {
        sent.emplace_back(0);
        sent.back().setJson(text.data());
    }
    EXPECT_EQ(sent[0].type, 32772);
    EXPECT_EQ(sent[1].type, 32773);
    EXPECT_EQ(sent[2].type, 32776);
    // With the types checked, clearing them leaves only the other fields to compare.
    for (Bean& b : sent) b.type = 0;
    EXPECT_EQ(fieldsOf(sent[0]), fieldsOf(sent[1]));
    EXPECT_EQ(fieldsOf(sent[0]), fieldsOf(sent[2]));
}

TEST(Requests, SendMsgCarriesAnyRecordAndOnlyReadsIt) {
    TestService service(answer(R"({"type":7,"msg5":"five","height":3})"), exportedPort());
    // The lowest 64-bit value takes 20 characters with its sign, the longest integer the request
    // writer has to print.
    Bean request(INT64_MIN);
    request.msg1 = "one";
    // The explicit length keeps the bytes after the NUL in the record; the writer stops at the
    // NUL, so msg5 travels as "f".
    request.msg5 = std::string("f\0ive", 5);
    request.flag = true;
    request.y = 1;
    request.width = 2;
    request.height = INT32_MIN;
    const std::string before = fieldsOf(request);
    const std::unique_ptr<Bean> reply(Z::sendMsg(&request));
    EXPECT_EQ(fieldsOf(request), before);
    EXPECT_EQ(service.lastRequest(), request.getJson());
    // The fields the reply leaves out must hold defaults, not values carried over from the
    // request, such as its msg1 or its flag.
    Bean expected(7);
    expected.msg5 = "five";
    expected.height = 3;
    EXPECT_EQ(fieldsOf(*reply), fieldsOf(expected));
}

TEST(Requests, NullTextsAreRefusedBeforeAnythingIsSent) {
    TestService service(answer("{}"), exportedPort());
    // EXPECT_THROW also accepts derived types, so any std::logic_error passes here, while sendMsg
    // below must throw the narrower std::invalid_argument.
    EXPECT_THROW(Z::runSuCmd(nullptr), std::logic_error);
    EXPECT_THROW(Z::toast(nullptr, 1), std::logic_error);
    EXPECT_THROW(Z::sendMsg(nullptr), std::invalid_argument);
    // The service is listening throughout, so a count of zero shows that the calls threw before
    // connecting, not that a connection failed.
    EXPECT_EQ(service.accepted(), 0u);
}

}  // namespace
