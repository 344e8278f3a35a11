// The check of a run's requests against an expectations file: what it reports for each kind of
// difference, and the lines it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "standin/checks/expectations.h"
#include "standin/checks/request_log.h"

namespace {

using rireruve::standin::Expectations;
using rireruve::standin::ReceivedRequest;

ReceivedRequest request(std::size_t number, std::int64_t code, const std::string& msg1 = "",
                        const std::string& msg2 = "") {
    Bean bean(code);
    bean.msg1 = msg1;
    bean.msg2 = msg2;
    ReceivedRequest received;
    received.number = number;
    received.request = bean;
    received.size = bean.getJson().size();
    return received;
}

ReceivedRequest badRequest(std::size_t number) {
    ReceivedRequest received;
    received.number = number;
    received.problem = "no type code";
    received.size = 12;
    return received;
}

constexpr const char* kExpected =
    "# the script logs in, then asks for its balance\n"
    "openVPN {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
    "\n"
    "getBalance {\"msg1\": \"alice\"}\n";

TEST(StandInExpectations, ReportEachDifferenceOnceInTheOrderOfTheRequests) {
    struct Case {
        const char* name;
        std::vector<ReceivedRequest> received;
        std::vector<std::string> differences;
    };
    const std::vector<Case> cases = {
        {"all as expected, other fields unchecked",
         {request(1, 0x8003, "alice", "s3cret"), request(2, 0x8006, "alice", "anything")},
         {}},
        {"a field differs",
         {request(1, 0x8003, "alice", "wrong"), request(2, 0x8006, "alice")},
         {"request #1 openVPN (getQKOpenVPN), line 2: msg2 is \"wrong\", expected \"s3cret\""}},
        {"two fields differ, said in one line",
         {request(1, 0x8003, "bob", "wrong"), request(2, 0x8006, "alice")},
         {"request #1 openVPN (getQKOpenVPN), line 2: msg1 is \"bob\", expected \"alice\"; msg2 is \"wrong\", "
          "expected \"s3cret\""}},
        {"one missing, the rest still matched",
         {request(1, 0x8006, "alice")},
         {"missing: line 2 openVPN (getQKOpenVPN) msg1=\"alice\" msg2=\"s3cret\", before request #1 getBalance "
          "(getQKBalance)"}},
        {"none came",
         {},
         {"missing: line 2 openVPN (getQKOpenVPN) msg1=\"alice\" msg2=\"s3cret\", after the last request",
          "missing: line 4 getBalance (getQKBalance) msg1=\"alice\", after the last request"}},
        {"one unexpected in between, shown with its fields, and a bad request at the end",
         {request(1, 0x8003, "alice", "s3cret"), request(2, 0x8009, "x"), request(3, 0x8006, "alice"), badRequest(4)},
         {"request #2 getQKCloseVpn msg1=\"x\": unexpected", "request #4 (bad: no type code): unexpected"}},
        {"in the wrong order",
         {request(1, 0x8006, "alice"), request(2, 0x8003, "alice", "s3cret")},
         {"moved: line 2 openVPN (getQKOpenVPN) msg1=\"alice\" msg2=\"s3cret\" came as request #2, expected "
          "before request #1 getBalance (getQKBalance)"}},
    };
    const Expectations expectations = Expectations::fromText(kExpected);
    for (const Case& c : cases) EXPECT_EQ(expectations.differences(c.received), c.differences) << c.name;
}

// In a run of one operation, the request that did not come or came twice is the one named, found by
// its fields, wherever it stands.
TEST(StandInExpectations, ARunOfOneOperationNamesTheOneRequestMissingOrExtra) {
    const Expectations expectations = Expectations::fromText(
        "changeLink {\"msg1\": \"a\"}\nchangeLink {\"msg1\": \"b\"}\nchangeLink {\"msg1\": \"c\"}\n");
    struct Case {
        std::vector<std::string> sent;
        std::vector<std::string> differences;
    };
    const std::vector<Case> cases = {
        {{"a", "c"},
         {"missing: line 2 changeLink (getQKChangeLink) msg1=\"b\", before request #2 changeLink "
          "(getQKChangeLink)"}},
        {{"b", "c"},
         {"missing: line 1 changeLink (getQKChangeLink) msg1=\"a\", before request #1 changeLink "
          "(getQKChangeLink)"}},
        {{"a", "b"}, {"missing: line 3 changeLink (getQKChangeLink) msg1=\"c\", after the last request"}},
        {{"a", "b", "b", "c"}, {"request #3 changeLink (getQKChangeLink) msg1=\"b\": unexpected"}},
        {{"a", "x", "c"}, {"request #2 changeLink (getQKChangeLink), line 2: msg1 is \"x\", expected \"b\""}},
    };
    for (const Case& c : cases) {
        std::vector<ReceivedRequest> received;
        for (const std::string& msg1 : c.sent) received.push_back(request(received.size() + 1, 0x8004, msg1));
        EXPECT_EQ(expectations.differences(received), c.differences) << c.sent.size();
    }
}

// Long runs, compared without a table of every expected line against every request.
TEST(StandInExpectations, LongRunsFindTheirFewDifferences) {
    std::string text;
    std::vector<ReceivedRequest> received;
    constexpr int kLines = 3000;
    for (int n = 0; n < kLines; ++n) {
        text += "addNote {\"msg1\": \"" + std::to_string(n) + "\"}\n";
        if (n != 1000) received.push_back(request(received.size() + 1, 0x8007, std::to_string(n)));
        if (n == 2000) received.push_back(request(received.size() + 1, 0x8007, "extra"));
    }
    EXPECT_EQ(
        Expectations::fromText(text).differences(received),
        (std::vector<std::string>{
            "missing: line 1001 addNote (getQKAddNote) msg1=\"1000\", before request #1001 addNote (getQKAddNote)",
            "request #2001 addNote (getQKAddNote) msg1=\"extra\": unexpected"}));
}

TEST(StandInExpectations, AnOperationAloneChecksNoField) {
    const Expectations expectations = Expectations::fromText("closeRUZIZ\n0x8009\n");
    EXPECT_EQ(expectations.differences({request(1, 0x8009, "x"), request(2, 0x8009, "", "y")}),
              std::vector<std::string>{});
}

TEST(StandInExpectations, ABadLineIsRefusedWithItsNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"openVPM {}",
         "line 2, column 1: \"openVPM\" is neither an operation name nor a type code (did you mean \"openVPN\"?)"},
        {"openVpn",
         "line 2, column 1: \"openVpn\" is neither an operation name nor a type code (did you mean \"openVPN\"?)"},
        {"openVPN {\"msg1\": \"s3cret\", \"msg1\": \"alice\"}",
         "line 2, column 28: \"msg1\" twice in one object: say each once (the library would take the last)"},
        {"0x8030",
         "line 2, column 1: no operation uses type code 0x8030 (did you mean 0x8003, getQKOpenVPN?); --help "
         "lists them"},
        {"32816 {\"msg1\": \"a\"}",
         "line 2, column 1: no operation uses type code 0x8030 (did you mean 0x8003, "
         "getQKOpenVPN?); --help lists them"},
        {"openVPN {}", "line 2, column 9: the object names no field (leave it out to check the operation alone)"},
        {"openVPN {\"msg1\": \"alice\", \"mgs2\": \"x\"}",
         "line 2, column 27: \"mgs2\" is no field (did you mean \"msg2\"?)"},
        {"openVPN {\"msg1\": \"alice\", \"msg2\": 12345}",
         "line 2, column 27: \"msg2\": 12345 is an integer, and msg2 takes a text"},
        {"openVPN {\"x\": \"999\"}", "line 2, column 10: \"x\": \"999\" is a text, and x takes an integer"},
        {"openVPN {\"x\": 7.0}",
         "line 2, column 10: \"x\": 7.0 is a number with a fraction or an exponent, and x takes an integer"},
        {"openVPN {\"x\": 2147483648}", "line 2, column 10: \"x\": 2147483648 is outside x's 32-bit range"},
        {"openVPN {\"flag\": \"true\"}",
         "line 2, column 10: \"flag\": \"true\" is a text, and flag takes true or false"},
        {"openVPN {\"type\": 5}", "line 2, column 10: \"type\" is given by the operation, before the object"},
        {"openVPN {\"msg1\": \"a\"} {\"msg2\": \"b\"}",
         "line 2, column 23: \"{\"msg2\": \"b\"}\" follows the fields' object, which ends the line"},
        {"openVPN msg1=alice",
         "line 2, column 9: not valid JSON: a JSON object, starting with { was expected, and \"m\" "
         "stands there"},
        {"openVPN {\"msg1\": \"alice\"",
         "line 2, column 25: not valid JSON: a comma or the closing } was expected, and the end "
         "stands there"},
    };
    for (const auto& [line, message] : cases) {
        try {
            Expectations::fromText("# first\n" + line);
            ADD_FAILURE() << "accepted " << line;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(StandInRequestLog, AJsonLineCarriesEveryFieldOfTheRequestItsTimeAndWhatWasSent) {
    ReceivedRequest login = request(3, 0x8003, "al\"ice", "\xff\xE4\xB8\xAD\xED\xA0\x80");
    login.at = std::chrono::microseconds(1'204'999);
    login.sent = "reply";
    Bean reply(0x8003);
    reply.flag = true;
    login.reply = reply;
    EXPECT_EQ(
        rireruve::standin::requestJsonLine(login),
        "{\"number\":3,\"at\":1.204,\"operation\":\"getQKOpenVPN\",\"request\":{\"flag\":false,\"height\":-1,"
        "\"msg1\":\"al\\\"ice\",\"msg2\":\"\\u00FF\xE4\xB8\xAD\\u00ED\\u00A0\\u0080\",\"msg3\":\"\",\"msg4\":\"\","
        "\"msg5\":\"\",\"type\":32771,\"width\":-1,\"x\":-1,\"y\":-1},\"sent\":\"reply\",\"reply\":{\"flag\":true,"
        "\"height\":-1,\"msg1\":\"\",\"msg2\":\"\",\"msg3\":\"\",\"msg4\":\"\",\"msg5\":\"\",\"type\":32771,"
        "\"width\":-1,\"x\":-1,\"y\":-1}}");
    // The replies line that answered it, where one did.
    login.replyLine = 2;
    const std::string answered = rireruve::standin::requestJsonLine(login);
    EXPECT_EQ(answered.substr(answered.size() - 10), ",\"line\":2}") << answered;
    ReceivedRequest bad = badRequest(4);
    bad.at = std::chrono::microseconds(62'000'001);
    EXPECT_EQ(rireruve::standin::requestJsonLine(bad),
              "{\"number\":4,\"at\":62.000,\"bad\":\"no type code\",\"bytes\":12,\"sent\":\"nothing\"}");
}

// The journal keeps who sent each request: the client's address and port, and its user where the
// server learnt it.
TEST(StandInRequestLog, AJsonLineCarriesThePeer) {
    ReceivedRequest login = request(3, 0x8003, "alice");
    login.at = std::chrono::microseconds(1'204'999);
    login.sent = "reply";
    login.peer = {"127.0.0.1", 40312, 1000};
    const std::string withUser = rireruve::standin::requestJsonLine(login);
    EXPECT_EQ(withUser.rfind("{\"number\":3,\"at\":1.204,\"peer\":{\"address\":\"127.0.0.1\",\"port\":40312,"
                             "\"user\":1000},\"operation\":\"getQKOpenVPN\",",
                             0),
              0u)
        << withUser;
    login.peer.user.reset();
    const std::string withoutUser = rireruve::standin::requestJsonLine(login);
    EXPECT_NE(withoutUser.find(",\"peer\":{\"address\":\"127.0.0.1\",\"port\":40312},"), std::string::npos)
        << withoutUser;
    ReceivedRequest bad = badRequest(4);
    bad.peer = {"127.0.0.1", 40313, std::nullopt};
    EXPECT_EQ(rireruve::standin::requestJsonLine(bad),
              "{\"number\":4,\"at\":0.000,\"peer\":{\"address\":\"127.0.0.1\",\"port\":40313},\"bad\":\"no type "
              "code\",\"bytes\":12,\"sent\":\"nothing\"}");
}

// Each byte that starts no valid UTF-8 sequence is escaped, and every valid one kept.
TEST(StandInRequestLog, InvalidUtf8IsEscapedAndValidUtf8Kept) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\xC3\xA9z", "a\xC3\xA9z"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC3", "\\u00C3"},
        {"\xC0\xAF", "\\u00C0\\u00AF"},                        // an overlong form
        {"\xE0\x80\x80", "\\u00E0\\u0080\\u0080"},             // an overlong form
        {"\xF4\x90\x80\x80", "\\u00F4\\u0090\\u0080\\u0080"},  // beyond U+10FFFF
        {"\x80z", "\\u0080z"},
    };
    for (const auto& [bytes, written] : cases) {
        EXPECT_EQ(rireruve::standin::validUtf8Json("\"" + bytes + "\""), "\"" + written + "\"") << written;
    }
}

}  // namespace
