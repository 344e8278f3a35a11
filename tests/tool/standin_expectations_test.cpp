// The check of a run's requests against an expectations file: what it reports for each kind of
// difference, and the lines it refuses.
#include <gtest/gtest.h>
#include <locale.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "standin/checks/expectations.h"
#include "standin/checks/journal_text.h"
#include "standin/checks/request_log.h"
#include "standin/notation/line_file.h"
#include "standin/replies/reply_table.h"

namespace {

using rireruve::standin::Expectations;
using rireruve::standin::ReceivedRequest;

// Builds a good request as the service would have put it on record. Fields not given keep what
// Bean(code) sets, which the JSON line test below shows as -1 for the numbers and empty texts.
// `number` is the request's place in the run, counted from 1, and the messages quote it as "#1".
ReceivedRequest request(std::size_t number, std::int64_t code, const std::string& msg1 = "",
                        const std::string& msg2 = "") {
    Bean bean(code);
    bean.msg1 = msg1;
    bean.msg2 = msg2;
    ReceivedRequest received;
    received.number = number;
    received.request = bean;
    // The size follows from the record's own JSON, so it always agrees with the fields set above.
    received.size = bean.getJson().size();
    return received;
}

// A request that could not be read: `request` stays unset and `problem` says why. The 12 is an
// arbitrary size that comes back as "bytes":12 in the JSON line test.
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

// Whole lists are compared, so a difference reported twice, out of order or in other words fails
// the case.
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
    // The three lines share one operation and differ only in msg1, so the operation alone cannot
    // tell which of them went unanswered.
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
        // The size is read before the push, so the numbers run from 1.
        for (const std::string& msg1 : c.sent) received.push_back(request(received.size() + 1, 0x8004, msg1));
        EXPECT_EQ(expectations.differences(received), c.differences) << c.sent.size();
    }
}

// Long runs, compared without a table of every expected line against every request.
TEST(StandInExpectations, LongRunsFindTheirFewDifferences) {
    std::string text;
    std::vector<ReceivedRequest> received;
    // A full table would hold 3000 x 3000, or nine million, pairs.
    constexpr int kLines = 3000;
    for (int n = 0; n < kLines; ++n) {
        text += "addNote {\"msg1\": \"" + std::to_string(n) + "\"}\n";
        if (n != 1000) received.push_back(request(received.size() + 1, 0x8007, std::to_string(n)));
        // One request was skipped earlier, so n = 2000 is request #2000 and the extra one is
        // #2001.
        if (n == 2000) received.push_back(request(received.size() + 1, 0x8007, "extra"));
    }
    EXPECT_EQ(
        Expectations::fromText(text).differences(received),
        (std::vector<std::string>{
            "missing: line 1001 addNote (getQKAddNote) msg1=\"1000\", before request #1001 addNote (getQKAddNote)",
            "request #2001 addNote (getQKAddNote) msg1=\"extra\": unexpected"}));
}

// The two lines name the same operation, once by name and once by type code. The requests carry a
// msg1 and a msg2 that neither line mentions, and no difference may come of them.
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

// The requests of `codes`, numbered from 1, each without fields but `msg1` where given as
// "CODE:TEXT".
std::vector<ReceivedRequest> requests(const std::vector<std::string>& codes) {
    std::vector<ReceivedRequest> received;
    for (const std::string& code : codes) {
        const std::size_t colon = code.find(':');
        received.push_back(request(received.size() + 1, std::stoll(code.substr(0, colon), nullptr, 16),
                                   colon == std::string::npos ? "" : code.substr(colon + 1)));
    }
    return received;
}

struct CountCase {
    std::vector<std::string> sent;  // type codes in hexadecimal, a msg1 after a colon
    std::vector<std::string> differences;
};

void expectDifferences(const std::string& text, const std::vector<CountCase>& cases) {
    const Expectations expectations = Expectations::fromText(text);
    for (const CountCase& c : cases) {
        std::string sent;
        for (const std::string& code : c.sent) sent += code + " ";
        EXPECT_EQ(expectations.differences(requests(c.sent)), c.differences) << text << "sent: " << sent;
    }
}

// A counted line stands for a run of requests in its place, and names what it saw when the run is
// too short or too long; never holds for the whole run.
TEST(StandInExpectations, ACountedLineNamesTheRequestsItSaw) {
    expectDifferences(
        "openVPN at-least=1 {\"msg1\": \"alice\"}\n"
        "getBalance times=2\n"
        "closeRUZIZ never\n",
        {
            {{"8003:alice", "8006", "8006"}, {}},
            {{"8003:alice", "8003:alice", "8003:alice", "8006", "8006"}, {}},
            {{"8003:alice", "8006"}, {"line 2 getBalance (getQKBalance) times=2: saw 1 (request #2)"}},
            {{"8003:alice", "8006", "8006", "8006"},
             {"line 2 getBalance (getQKBalance) times=2: saw 3 (requests #2, #3, #4)"}},
            {{"8003:alice", "8006", "8009", "8006"}, {"line 3 closeRUZIZ (getQKCloseVpn) never: saw 1 (request #3)"}},
            {{"8009", "8003:alice", "8006", "8006", "8009"},
             {"line 3 closeRUZIZ (getQKCloseVpn) never: saw 2 (requests #1, #5)"}},
            {{"8006", "8006"}, {"line 1 openVPN (getQKOpenVPN) msg1=\"alice\" at-least=1: saw none"}},
            {{"8003:bob", "8006", "8006"},
             {"request #1 openVPN (getQKOpenVPN) msg1=\"bob\": unexpected",
              "line 1 openVPN (getQKOpenVPN) msg1=\"alice\" at-least=1: saw none"}},
        });
    expectDifferences("getRUZIZStatus at-most=2\ngetRUZIZStatus at-least=1 at-most=2 {\"msg1\": \"b\"}\nopenVPN\n",
                      {
                          {{"800a", "800a", "800a:b", "800a:b", "8003"}, {}},
                          {{"800a", "800a", "800a", "800a:b", "8003"},
                           {"line 1 getRUZIZStatus at-most=2: saw 3 (requests #1, #2, #3)"}},
                          {{"800a", "8003"}, {"line 2 getRUZIZStatus msg1=\"b\" at-least=1 at-most=2: saw none"}},
                          // The first counted line takes all it can: the more particular line goes first.
                          {{"800a:b", "8003"}, {"line 2 getRUZIZStatus msg1=\"b\" at-least=1 at-most=2: saw none"}},
                      });
    // A line that lets none come gives way to the line after it, of the same operation.
    expectDifferences("openVPN at-least=0\nopenVPN {\"msg1\": \"a\"}\n",
                      {{{"8003:a"}, {}},
                       {{"8003:x", "8003:a"}, {}},
                       {{"8003:x"}, {"missing: line 2 openVPN (getQKOpenVPN) msg1=\"a\", after the last request"}}});
    // A line or a group that may take none and meets another request where it stands takes none: a
    // request it matches further on is a later line's.
    expectDifferences("openVPN\ngetBalance at-most=1 {\"msg1\": \"b\"}\ngetBalance at-least=1\n",
                      {{{"8003", "8006:a", "8006:b"}, {}}, {{"8003", "8006:b", "8006:a"}, {}}});
    expectDifferences("getBalance at-least=0 {\"msg1\": \"b\"}\nany-order {\ngetBalance\nopenVPN at-most=1\n}\n",
                      {{{"8003", "8006:b"}, {}}, {{"8006:b", "8003", "8006:b"}, {}}});
    expectDifferences("any-order {\ngetBalance at-most=1 {\"msg1\": \"b\"}\n}\nopenVPN\ngetBalance at-least=1\n",
                      {{{"8003", "8006:a", "8006:b"}, {}}});
    // A counted line counts only requests it matches, whatever the alignment would gain by pairing it
    // with another.
    expectDifferences("openVPN at-least=1 {\"msg1\": \"a\"}\nopenVPN {\"msg1\": \"a\"}\n",
                      {{{"8003:b", "8003:a"},
                        {"request #1 openVPN (getQKOpenVPN) msg1=\"b\": unexpected",
                         "line 1 openVPN (getQKOpenVPN) msg1=\"a\" at-least=1: saw none"}}});
    // times=N is the line written N times, whatever comes after it.
    const Expectations counted = Expectations::fromText("changeLink times=3 {\"msg1\": \"a\"}\ngetBalance\n");
    const Expectations written = Expectations::fromText(
        "changeLink {\"msg1\": \"a\"}\nchangeLink {\"msg1\": \"a\"}\nchangeLink {\"msg1\": \"a\"}\ngetBalance\n");
    for (const auto& sent : std::vector<std::vector<std::string>>{{"8004:a", "8004:a", "8004:a", "8006"},
                                                                  {"8004:a", "8004:a", "8004:a", "8004:a", "8006"},
                                                                  {"8004:a", "8006"}}) {
        EXPECT_EQ(counted.differences(requests(sent)).empty(), written.differences(requests(sent)).empty())
            << sent.size();
    }
}

// The lines of an any-order group come in any order among themselves, each with its count, in one
// stretch of the run between the lines around it.
TEST(StandInExpectations, AnAnyOrderGroupTakesItsRequestsInAnyOrder) {
    expectDifferences(
        "openVPN\n"
        "any-order {\n"
        "  getBalance\n"
        "  getRUZIZStatus times=2\n"
        "  RUZIZVersions\n"
        "}\n"
        "closeRUZIZ\n",
        {
            {{"8003", "800a", "8006", "8001", "800a", "8009"}, {}},
            {{"8003", "8001", "800a", "800a", "8006", "8009"}, {}},
            {{"8003", "8001", "800a", "8006", "8009"}, {"line 4 getRUZIZStatus times=2: saw 1 (request #3)"}},
            {{"8003", "8006", "800a", "800a", "8009", "8001"},
             {"moved: line 5 RUZIZVersions (getRUZIZVersions) came as request #6, expected before request #5 "
              "closeRUZIZ (getQKCloseVpn)"}},
            {{"8003", "8006", "800a", "800a", "8001", "8001", "8009"},
             {"request #5 RUZIZVersions (getRUZIZVersions): unexpected"}},
            {{"8006", "800a", "800a", "8001", "8003", "8009"},
             {"moved: line 1 openVPN (getQKOpenVPN) came as request #5, expected before request #1 getBalance "
              "(getQKBalance)"}},
        });
    // A group's line still short of its least takes a request before a line that has enough.
    expectDifferences("any-order {\ngetRUZIZStatus at-least=0\ngetRUZIZStatus {\"msg1\": \"b\"}\n}\n",
                      {{{"800a", "800a:b", "800a"}, {}}});
    // A request that two lines match goes to the one the others leave room in, whatever the order of
    // the lines and of the requests: a general line listed first does not take the particular one's.
    expectDifferences("any-order {\nopenVPN\nopenVPN {\"msg1\": \"alice\"}\n}\n",
                      {{{"8003:alice", "8003:anna"}, {}},
                       {{"8003:anna", "8003:alice"}, {}},
                       {{"8003:anna", "8003:bob"},
                        {"request #2 openVPN (getQKOpenVPN), line 3: msg1 is \"bob\", expected \"alice\""}}});
    expectDifferences(
        "any-order {\nopenVPN {\"msg1\": {\"contains\": \"l\"}}\nopenVPN {\"msg1\": {\"contains\": \"n\"}}\n}\n",
        {{{"8003:alan", "8003:lil"}, {}}, {{"8003:alan", "8003:nan"}, {}}, {{"8003:lil", "8003:alan"}, {}}});
    expectDifferences(
        "any-order {\nopenVPN at-least=1\nopenVPN times=2 {\"msg1\": \"a\"}\n}\n",
        {{{"8003:a", "8003:a", "8003:b"}, {}},
         {{"8003:a", "8003:b"}, {"line 3 openVPN (getQKOpenVPN) msg1=\"a\" times=2: saw 1 (request #1)"}}});
    // A whole file in one group: counts over the run, in any order.
    expectDifferences("any-order {\nopenVPN at-least=1\ngetBalance times=2\n}\ncloseRUZIZ never\n",
                      {
                          {{"8006", "8003", "8003", "8006"}, {}},
                          {{"8006", "8003", "8009"},
                           {"line 3 getBalance (getQKBalance) times=2: saw 1 (request #1)",
                            "line 5 closeRUZIZ (getQKCloseVpn) never: saw 1 (request #3)"}},
                      });
}

// A field's value may be a matcher: a test of the field other than equality, in an expectation and
// in a when.
TEST(StandInExpectations, MatchersTestTheFieldTheyName) {
    const Expectations expectations = Expectations::fromText(
        "openVPN {\"msg1\": {\"equals-ignoring-case\": \"Alice\"}, \"msg2\": {\"matches\": \"^[0-9]+$\"}}\n"
        "addNote {\"msg1\": {\"contains\": \"tok-\"}, \"msg2\": {\"present\": true}, \"msg3\": {\"absent\": true}}\n");
    const auto note = [](const std::string& msg1, const std::string& msg2, const std::string& msg3) {
        ReceivedRequest r = request(2, 0x8007, msg1, msg2);
        r.request->msg3 = msg3;
        return r;
    };
    struct Case {
        std::vector<ReceivedRequest> received;
        std::vector<std::string> differences;
    };
    const std::vector<Case> cases = {
        {{request(1, 0x8003, "ALICE", "2027"), note("a tok-12", "n", "")}, {}},
        {{request(1, 0x8003, "alicia", "20x7"), note("a tok-12", "n", "")},
         {"request #1 openVPN (getQKOpenVPN), line 1: msg1 is \"alicia\", expected \"Alice\" ignoring case; msg2 is "
          "\"20x7\", expected a text that matches \"^[0-9]+$\""}},
        {{request(1, 0x8003, "alice", "1"), note("tok", "", "x")},
         {"request #2 addNote (getQKAddNote), line 2: msg1 is \"tok\", expected a text that contains \"tok-\"; "
          "msg2 is \"\", expected it present (another value than a new record's); msg3 is \"x\", expected it "
          "absent (a new record's value)"}},
        {{note("tok-1", "n", "")},
         {"missing: line 1 openVPN (getQKOpenVPN) msg1 equals-ignoring-case \"Alice\" msg2 matches \"^[0-9]+$\", "
          "before request #2 addNote (getQKAddNote)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(expectations.differences(c.received), c.differences);
    // A long text, which a matcher that recursed once per character would never get through.
    const Expectations pattern = Expectations::fromText("addNote {\"msg1\": {\"matches\": \"^(a|b)*$\"}}\n");
    EXPECT_EQ(pattern.differences({note(std::string(1 << 20, 'a'), "", "")}), std::vector<std::string>{});
    // The whole text, past a NUL byte in it.
    EXPECT_EQ(Expectations::fromText("addNote {\"msg1\": {\"matches\": \"a$\"}}\n")
                  .differences({note(std::string("b\0a", 3), "", "")}),
              std::vector<std::string>{});
    EXPECT_EQ(pattern.differences({note("abc", "", "")}).size(), 1u);

    // A when's matcher chooses the lines that answer, and the same matcher, however written, is one
    // group taking turns.
    using rireruve::standin::ReplyTable;
    const ReplyTable table = ReplyTable::fromText(
        "getBalance when {\"msg1\": {\"matches\": \"^tok-[0-9]+$\"}} {\"flag\": true, \"msg1\": \"token\"}\n"
        "getBalance when {\"msg2\": {\"absent\": true}} {\"flag\": false, \"msg1\": \"no password\"}\n"
        "getBalance when {\"msg1\":{\"matches\":\"^tok-[0-9]+$\"}} {\"flag\": true, \"msg1\": \"token again\"}\n"
        "getBalance {\"flag\": true, \"msg1\": \"anyone\"}\n");
    const auto balance = [](const char* user, const char* password) {
        Bean b(0x8006);
        b.msg1 = user;
        b.msg2 = password;
        return b;
    };
    EXPECT_EQ(table.planOf(table.groupFor(balance("tok-12", "pw")), 0, 0x8006).reply.msg1, "token");
    EXPECT_EQ(table.planOf(table.groupFor(balance("tok-12", "pw")), 1, 0x8006).reply.msg1, "token again");
    EXPECT_EQ(table.planOf(table.groupFor(balance("tok-12x", "pw")), 0, 0x8006).reply.msg1, "anyone");
    EXPECT_EQ(table.planOf(table.groupFor(balance("bob", "")), 0, 0x8006).reply.msg1, "no password");
    EXPECT_EQ(table.replyLines().at(1), "line 1 getBalance (getQKBalance) when msg1 matches \"^tok-[0-9]+$\"");
    // Operands that differ in case alone hold for the same texts ignoring case: one group, too.
    const ReplyTable anyCase = ReplyTable::fromText(
        "getBalance when {\"msg1\": {\"equals-ignoring-case\": \"Bob\"}} {\"flag\": true, \"msg1\": \"first\"}\n"
        "getBalance when {\"msg1\": {\"equals-ignoring-case\": \"bob\"}} {\"flag\": true, \"msg1\": \"second\"}\n");
    EXPECT_EQ(anyCase.planOf(anyCase.groupFor(balance("BOB", "")), 1, 0x8006).reply.msg1, "second");
    // A field absent is the field at a new record's value.
    const ReplyTable absent = ReplyTable::fromText(
        "getBalance when {\"msg2\": \"\"} reset\n"
        "getBalance when {\"msg2\": {\"absent\": true}} {\"flag\": false, \"msg1\": \"no password\"}\n"
        "getBalance when {\"msg2\": {\"present\": true}} {\"flag\": true, \"msg1\": \"password\"}\n");
    EXPECT_EQ(absent.planOf(absent.groupFor(balance("bob", "")), 1, 0x8006).reply.msg1, "no password");
    EXPECT_EQ(absent.planOf(absent.groupFor(balance("bob", "pw")), 0, 0x8006).reply.msg1, "password");
    EXPECT_NE(absent.groupFor(balance("bob", "")), absent.groupFor(balance("bob", "pw")));
}

// A regular expression reads a text of UTF-8 a character at a time, as grep -E does in a UTF-8
// locale, and any other text a byte at a time.
TEST(StandInExpectations, ARegularExpressionReadsUtf8ByCharacters) {
    const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) {
        GTEST_SKIP() << "this system has no C.UTF-8 locale, so the tool matches byte by byte";
    }
    ::freelocale(utf8);
    const auto note = [](const std::string& msg1) { return request(1, 0x8007, msg1); };
    const std::vector<std::pair<std::string, std::string>> held = {
        {"^Zo.$", "Zo\xC3\xAB"},
        {"^[[:alpha:]]+$", "Zo\xC3\xAB"},
        {"^Zo[\xC3\xAB]$", "Zo\xC3\xAB"},
        {"^.{3}$", "\xE4\xB8\xAD\xE6\x96\x87!"},
        {"^a.b$",
         "a\xFF"
         "b"},
        {"^.x$", "\xC3x"},
    };
    for (const auto& [expression, text] : held) {
        EXPECT_EQ(Expectations::fromText("addNote {\"msg1\": {\"matches\": \"" + expression + "\"}}\n")
                      .differences({note(text)}),
                  std::vector<std::string>{})
            << expression << " " << text;
    }
    EXPECT_EQ(Expectations::fromText("addNote {\"msg1\": {\"matches\": \"^Zo..$\"}}\n")
                  .differences({note("Zo\xC3\xAB")})
                  .size(),
              1u);
}

// The message of a text refused, or "" when it is taken.
template <typename Reader>
std::string refusal(Reader read, const std::string& text) {
    try {
        read(text);
    } catch (const rireruve::standin::FileFault& fault) {
        return std::string(fault.what()) + "\n" + fault.excerpt();
    }
    return "";
}

// A count, a group or a matcher that could never hold, or that says one thing twice, is refused
// where it stands.
TEST(StandInExpectations, ACountAGroupOrAMatcherThatCannotHoldIsRefused) {
    const auto expectations = [](const std::string& text) { Expectations::fromText(text); };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"openVPN time=2",
         "line 1, column 9: \"time=2\" is no count word (did you mean \"times\"?); they are times=N, "
         "at-least=N, at-most=N and never\n  openVPN time=2\n          ^"},
        {"openVPN times=two",
         "line 1, column 9: times takes a whole number, as in times=2\n  openVPN times=two\n          ^"},
        {"openVPN times", "line 1, column 9: times takes a whole number, as in times=2\n  openVPN times\n          ^"},
        {"openVPN times=2 times=3",
         "line 1, column 17: \"times\" twice on one line\n  openVPN times=2 times=3\n  "
         "                ^"},
        {"openVPN times=2 at-least=1",
         "line 1, column 17: at-least and times cannot go together: times gives the count alone\n  openVPN times=2 "
         "at-least=1\n                  ^"},
        {"openVPN never times=2",
         "line 1, column 15: times and never cannot go together: never counts no request\n  openVPN never times=2\n"
         "                ^"},
        {"openVPN never=1", "line 1, column 9: never takes no number\n  openVPN never=1\n          ^"},
        {"openVPN times=0",
         "line 1, column 9: times=0 lets no request come: write never\n  openVPN times=0\n          ^"},
        {"openVPN at-most=0",
         "line 1, column 9: at-most=0 lets no request come: write never\n  openVPN at-most=0\n          ^"},
        {"openVPN at-least=3 at-most=2",
         "line 1, column 9: at-least=3 and at-most=2 leave no count\n  openVPN at-least=3 at-most=2\n          ^"},
        {"}", "line 1, column 1: } closes no any-order group\n  }\n  ^"},
        {"any-order\nopenVPN\n}",
         "line 1, column 1: any-order takes { at the end of its line; its lines follow, up to "
         "a line }\n  any-order\n  ^"},
        {"any-order {\n}",
         "line 2, column 1: an any-order group of no line: put the lines it orders freely between { "
         "and }\n  }\n  ^"},
        {"any-order {\nopenVPN\nany-order {\n}\n}",
         "line 3, column 1: any-order groups do not nest: a line } closes the one open first\n  any-order {\n  ^"},
        {"openVPN\n  any-order {\ngetBalance\n",
         "line 2, column 3: this any-order group is never closed: a line } ends it\n    any-order {\n    ^"},
        {"openVPN {\"msg1\": {\"contain\": \"a\"}}",
         "line 1, column 19: \"contain\" is no matcher (did you mean \"contains\"?); the matchers are contains, "
         "matches, equals-ignoring-case, present and absent\n  openVPN {\"msg1\": {\"contain\": \"a\"}}\n"
         "                    ^"},
        {"openVPN {\"msg1\": {\"matches\": \"(\"}}",
         "line 1, column 30: the regular expression \"(\" does not compile: Unmatched ( or \\(\n  openVPN {\"msg1\": "
         "{\"matches\": \"(\"}}\n                               ^"},
        {"openVPN {\"msg1\": {\"matches\": \"^\\\\d+$\"}}",
         "line 1, column 30: the regular expression \"^\\\\d+$\" has \\d, which a POSIX extended expression does not "
         "give a meaning: write a class such as [0-9] or [[:space:]]\n  openVPN {\"msg1\": {\"matches\": "
         "\"^\\\\d+$\"}}\n                               ^"},
        {"getVPN {\"x\": {\"contains\": \"1\"}}",
         "line 1, column 15: contains tests a text, and x holds an integer or a boolean (present, absent or a value "
         "test it)\n  getVPN {\"x\": {\"contains\": \"1\"}}\n                ^"},
        {"openVPN {\"msg3\": {\"present\": true}}",
         "line 1, column 10: openVPN (getQKOpenVPN) never sends msg3 (it sends msg1 and msg2), so this matcher would "
         "only see a new record's value\n  openVPN {\"msg3\": {\"present\": true}}\n           ^"},
        {"openVPN {\"msg1\": {}}",
         "line 1, column 18: an empty matcher: name one of contains, matches, equals-ignoring-case, present and "
         "absent\n  openVPN {\"msg1\": {}}\n                   ^"},
        {"openVPN {\"msg1\": {\"contains\": \"a\", \"matches\": \"b\"}}",
         "line 1, column 36: one matcher per field: \"matches\" follows \"contains\"\n  openVPN {\"msg1\": "
         "{\"contains\": \"a\", \"matches\": \"b\"}}\n                                     ^"},
        {"openVPN {\"msg1\": {\"present\": false}}",
         "line 1, column 19: \"present\": false is false, and present takes true (the other state is absent)\n  "
         "openVPN {\"msg1\": {\"present\": false}}\n                    ^"},
        // The library's texts end at their first NUL: a value would be cut there, a matcher never hold.
        {"openVPN {\"msg1\": \"a\\u0000b\"}",
         "line 1, column 18: \"msg1\": \"a\\u0000b\" holds a NUL byte, which no request's text does: the library "
         "sends a text up to its first NUL\n  openVPN {\"msg1\": \"a\\u0000b\"}\n                   ^"},
        {"openVPN {\"msg1\": {\"contains\": \"a\\u0000\"}}",
         "line 1, column 31: \"a\\x00\" holds a NUL byte, which no request's text does (the library sends a text up "
         "to its first NUL): this matcher would never hold\n  openVPN {\"msg1\": {\"contains\": \"a\\u0000\"}}\n"
         "                                ^"},
        {"openVPN {\"msg1\": {\"equals-ignoring-case\": \"\\u0000\"}}",
         "line 1, column 43: \"\\x00\" holds a NUL byte, which no request's text does (the library sends a text up to "
         "its first NUL): this matcher would never hold\n  openVPN {\"msg1\": {\"equals-ignoring-case\": "
         "\"\\u0000\"}}\n                                            ^"},
        // An empty operand is found in every text: the line would check nothing.
        {"openVPN {\"msg1\": {\"contains\": \"\"}}",
         "line 1, column 31: \"contains\": \"\" holds for every text: leave the field out to take any value, or "
         "test it with present\n  openVPN {\"msg1\": {\"contains\": \"\"}}\n                                ^"},
        {"openVPN {\"msg1\": {\"matches\": \"\"}}",
         "line 1, column 30: \"matches\": \"\" holds for every text: leave the field out to take any value, or "
         "test it with present\n  openVPN {\"msg1\": {\"matches\": \"\"}}\n                               ^"},
        {"openVPN {\"msg1\": {\"contains\": 5}}",
         "line 1, column 19: \"contains\": 5 is an integer, and contains takes a text\n  openVPN {\"msg1\": "
         "{\"contains\": 5}}\n                    ^"},
    };
    for (const auto& [text, message] : cases) {
        const std::string refused = refusal(expectations, text);
        EXPECT_EQ(refused, message) << text;
    }
    // In a when, as in an expectation.
    const auto replies = [](const std::string& text) { rireruve::standin::ReplyTable::fromText(text); };
    EXPECT_EQ(refusal(replies, "openVPN when {\"msg1\": {\"matchs\": \"a\"}} {}"),
              "line 1, column 24: \"matchs\" is no matcher (did you mean \"matches\"?); the matchers are contains, "
              "matches, equals-ignoring-case, present and absent\n  openVPN when {\"msg1\": {\"matchs\": \"a\"}} "
              "{}\n                         ^");
    EXPECT_EQ(refusal(replies, "getBalance when {\"msg1\": \"bob\\u0000\"} {}").substr(0, 104),
              "line 1, column 26: \"msg1\": \"bob\\u0000\" holds a NUL byte, which no request's text does: the "
              "library sends");
    // Today's files mean what they meant: words that are no count word stay a fields' object mistyped.
    EXPECT_EQ(refusal(expectations, "openVPN msg1=alice").substr(0, 93),
              "line 1, column 9: not valid JSON: a JSON object, starting with { was expected, and \"m\" stands");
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
    // The replies file's line, told from a test's text's line of the same number.
    login.replyLineOfFile = true;
    const std::string ofFile = rireruve::standin::requestJsonLine(login);
    EXPECT_EQ(ofFile.substr(ofFile.size() - 22), ",\"line\":2,\"file\":true}") << ofFile;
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

// The journal's entry for the test helper: a Lua table of every field, the Lua function, what was
// sent and the line that sent it, with any bytes of a text escaped so that Lua reads them back.
TEST(StandInRequestLog, AJournalEntryIsALuaTableOfTheRequest) {
    ReceivedRequest login = request(3, 0x8003, "al\"ice\n",
                                    "\\\xff"
                                    "1");
    login.at = std::chrono::microseconds(1'204'999);
    login.sent = "delay=200 no-reply";
    login.replyLine = 2;
    EXPECT_EQ(
        rireruve::standin::journalText(login),
        "{number=3,at=1.204,operation=\"getQKOpenVPN\",call=\"openVPN\",request={type=32771,msg1=\"al\\034ice\\010\","
        "msg2=\"\\092\\2551\",msg3=\"\",msg4=\"\",msg5=\"\",flag=false,x=-1,y=-1,width=-1,height=-1},"
        "sent=\"delay=200 no-reply\",line=2}");
    ReceivedRequest toast = request(1, 0x800, "hi");
    toast.sent = "reply";
    Bean reply(0x800);
    reply.flag = true;
    toast.reply = reply;
    EXPECT_EQ(rireruve::standin::journalText(toast),
              "{number=1,at=0.000,operation=\"toast\",request={type=2048,msg1=\"hi\",msg2=\"\",msg3=\"\",msg4=\"\","
              "msg5=\"\",flag=false,x=-1,y=-1,width=-1,height=-1},sent=\"reply\",reply={type=2048,msg1=\"\",msg2=\"\","
              "msg3=\"\",msg4=\"\",msg5=\"\",flag=true,x=-1,y=-1,width=-1,height=-1}}");
    EXPECT_EQ(rireruve::standin::journalText(badRequest(4)),
              "{number=4,at=0.000,bad=\"no type code\",bytes=12,sent=\"nothing\"}");
}

// Each byte that starts no valid UTF-8 sequence is escaped, and every valid one kept.
TEST(StandInRequestLog, InvalidUtf8IsEscapedAndValidUtf8Kept) {
    // After a byte is refused, reading goes on at the very next one, so the 80s after E0 are
    // judged afresh and escaped too. F4 90 80 80 would decode to 0x110000, one past the last code
    // point.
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
        // The quotes make each case a JSON string. They also put a closing quote right after the
        // lone C3, which must not be swallowed as the rest of its sequence.
        EXPECT_EQ(rireruve::standin::validUtf8Json("\"" + bytes + "\""), "\"" + written + "\"") << written;
    }
}

}  // namespace
