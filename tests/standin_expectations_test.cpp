// The check of a run's requests against an expectations file: what it reports for each kind of
// difference, and the lines it refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "standin/expectations.h"
#include "standin/request_log.h"

namespace {

using rireruve::standin::Expectations;
using rireruve::standin::ReceivedRequest;

// Builds a request as the log holds it after a good read: the record is present, the reason for
// refusal is empty, and the size is that of the record's own JSON text.
ReceivedRequest request(std::size_t number, std::int64_t code, const std::string& msg1 = "", const std::string& msg2 = "") {
    Bean bean(code);
    bean.msg1 = msg1;
    bean.msg2 = msg2;
    return {number, bean, "", bean.getJson().size()};
}

// A request that could not be understood has no record, only the reason and its size in bytes.
ReceivedRequest badRequest(std::size_t number) { return {number, std::nullopt, "no type code", 12}; }

constexpr const char* kExpected =
    "# the script logs in, then asks for its balance\n"
    "openVPN {\"msg1\": \"alice\", \"msg2\": \"s3cret\"}\n"
    "\n"
    "getBalance {\"msg1\": \"alice\"}\n";

// Requests and expected lines are paired in order by operation, and fields are compared only
// within a pair. A wrong field is therefore one difference, not a missing line plus an unexpected
// request.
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
         {"request #1 getQKOpenVPN (line 2 getQKOpenVPN msg1=\"alice\" msg2=\"s3cret\"): msg2 is \"wrong\", "
          "expected \"s3cret\""}},
        {"one missing, the rest still matched",
         {request(1, 0x8006, "alice")},
         {"missing: line 2 getQKOpenVPN msg1=\"alice\" msg2=\"s3cret\", before request #1 getQKBalance"}},
        {"none came",
         {},
         {"missing: line 2 getQKOpenVPN msg1=\"alice\" msg2=\"s3cret\", after the last request",
          "missing: line 4 getQKBalance msg1=\"alice\", after the last request"}},
        {"one unexpected in between, and a bad request at the end",
         {request(1, 0x8003, "alice", "s3cret"), request(2, 0x8009), request(3, 0x8006, "alice"), badRequest(4)},
         {"request #2 getQKCloseVpn: unexpected", "request #4 (bad: no type code): unexpected"}},
        {"in the wrong order",
         {request(1, 0x8006, "alice"), request(2, 0x8003, "alice", "s3cret")},
         {"request #1 getQKBalance: unexpected",
          "missing: line 4 getQKBalance msg1=\"alice\", after the last request"}},
    };
    // One object serves all the cases: comparing one run must leave nothing behind that affects
    // the next.
    const Expectations expectations = Expectations::fromText(kExpected);
    for (const Case& c : cases) EXPECT_EQ(expectations.differences(c.received), c.differences) << c.name;
}

TEST(StandInExpectations, AnOperationAloneChecksNoField) {
    // A Lua name and a hexadecimal code, both meaning 0x8009. Without a fields text, the msg1 and
    // msg2 of the requests are free.
    const Expectations expectations = Expectations::fromText("closeRUZIZ\n0x8009\n");
    EXPECT_EQ(expectations.differences({request(1, 0x8009, "x"), request(2, 0x8009, "", "y")}),
              std::vector<std::string>{});
}

// A misspelt field such as msg must be refused, since the line would otherwise check the operation
// alone without anybody noticing. A text with nothing but a type counts as giving no field, too.
TEST(StandInExpectations, ABadLineIsRefusedWithItsNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"openVPM {}", "line 2: \"openVPM\" is neither an operation name nor a type code"},
        {"openVPN {\"msg\": \"alice\"}",
         "line 2: the fields text gives no field the library reads (leave it out to check the operation alone)"},
        {"openVPN {\"type\": 5}",
         "line 2: the fields text gives no field the library reads (leave it out to check the operation alone)"},
    };
    for (const auto& [line, message] : cases) {
        try {
            // The comment line in front puts the bad line at number 2, which shows that skipped
            // lines are counted.
            Expectations::fromText("# first\n" + line);
            ADD_FAILURE() << "accepted " << line;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

// The type appears in decimal, 0x8003 being 32771, and fields never set appear with their
// defaults. A good request's line has no byte count; a bad one has its reason and size in place of
// the record.
TEST(StandInRequestLog, AJsonLineCarriesEveryFieldOfTheRequest) {
    EXPECT_EQ(rireruve::standin::requestJsonLine(request(3, 0x8003, "al\"ice")),
              "{\"number\":3,\"operation\":\"getQKOpenVPN\",\"request\":{\"flag\":false,\"height\":-1,"
              "\"msg1\":\"al\\\"ice\",\"msg2\":\"\",\"msg3\":\"\",\"msg4\":\"\",\"msg5\":\"\",\"type\":32771,"
              "\"width\":-1,\"x\":-1,\"y\":-1}}");
    EXPECT_EQ(rireruve::standin::requestJsonLine(badRequest(4)), "{\"number\":4,\"bad\":\"no type code\",\"bytes\":12}");
}

}  // namespace
