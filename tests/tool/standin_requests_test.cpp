// How the stand-in tool tells requests from other bytes, and the line it logs for each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/checks/request_log.h"
#include "standin/notation/request_reading.h"
#include "support/bean_text.h"

namespace {

using rireruve::standin::badRequestLine;
using rireruve::standin::kRequestLimit;
using rireruve::standin::readRequestText;
using rireruve::standin::requestLine;
using rireruve::testing::fieldsOf;

// Only msg1 and msg2 differ from a new record, so these are the fields that a log line for this
// request shows.
Bean openVpn(const std::string& user) {
    Bean request(0x8003);
    request.msg1 = user;
    request.msg2 = "s3cret";
    return request;
}

TEST(StandInRequests, TheLibrarysOwnTextIsARequestInItsForm) {
    // The added flag and height differ from a new record's values, so a reader that dropped either
    // would fail the comparison.
    Bean request = openVpn("alice");
    request.flag = true;
    request.height = 0;
    const auto reading = readRequestText(request.getJson());
    // The check has to stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(reading.request.has_value()) << reading.problem;
    EXPECT_EQ(fieldsOf(*reading.request), fieldsOf(request));
    EXPECT_TRUE(reading.inLibraryForm);
}

TEST(StandInRequests, AHandWrittenRequestIsAnsweredButMarked) {
    // Each text departs from the library's form in its own way: missing fields, bytes after a zero
    // byte, and a comment in front. The zero byte is added as a std::string, since a literal would
    // end at it.
    for (const std::string& text :
         {std::string(R"({"type": 32771, "msg1": "alice", "msg2": "s3cret"})"),
          openVpn("alice").getJson() + std::string(1, '\0') + "tail", "/* note */ " + openVpn("alice").getJson()}) {
        const auto reading = readRequestText(text);
        ASSERT_TRUE(reading.request.has_value()) << text;
        EXPECT_EQ(fieldsOf(*reading.request), fieldsOf(openVpn("alice"))) << text;
        // The fields equal those of a library request, so the form has to be judged from the bytes
        // and not from the record read from them.
        EXPECT_FALSE(reading.inLibraryForm) << text;
    }
}

TEST(StandInRequests, OtherBytesAreBadRequestsWithAReason) {
    // A text whose only field is skipped, like {"type":"32771"}, counts as having no request
    // fields; once flag is readable as well, the complaint becomes the missing type code. The
    // length of 11 keeps the leading zero byte in the string, which would otherwise be empty and
    // repeat the first case. The spaces are no JSON either, so the last case shows that the length
    // is checked first.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "nothing was sent"},
        {"GET / HTTP/1.0\r\n\r\n", "not a JSON object with request fields"},
        {"[1,2]", "not a JSON object with request fields"},
        {"{}", "not a JSON object with request fields"},
        {R"({"type":"32771"})", "not a JSON object with request fields"},
        {std::string("\0{\"type\":1}", 11), "not a JSON object with request fields"},
        {R"({"msg1":"alice"})", "no type code"},
        {R"({"type":"32771","flag":true})", "no type code"},
        {R"({"type":32771,"msg1":"a")", "not a JSON object with request fields"},
        {std::string(kRequestLimit + 1, ' '), "longer than 1048576 bytes"},
    };
    for (const auto& [bytes, problem] : cases) {
        const auto reading = readRequestText(bytes);
        EXPECT_FALSE(reading.request.has_value()) << bytes.substr(0, 40);
        EXPECT_EQ(reading.problem, problem) << bytes.substr(0, 40);
    }
}

TEST(StandInRequests, TheLongestAcceptedRequestIsRead) {
    Bean request(0x800e);
    // Each letter adds exactly one byte, as it needs no escape, so filling up the size of the
    // empty record lands on the limit. The assertion below guards this sum.
    request.msg1 = std::string(kRequestLimit - Bean(0x800e).getJson().size(), 'a');
    ASSERT_EQ(request.getJson().size(), kRequestLimit);
    const auto reading = readRequestText(request.getJson());
    ASSERT_TRUE(reading.request.has_value()) << reading.problem;
    // Comparing sizes keeps a failure from printing about a million letters.
    EXPECT_EQ(reading.request->msg1.size(), request.msg1.size());
}

TEST(StandInRequestLog, ShowsTheOperationAndWhatDiffersFromANewRecord) {
    // Every field gets a value unlike a new record's, which fixes the order in which they are
    // shown. The zero in x must appear, because the default is -1.
    Bean everything(0x8002);
    everything.msg1 = "1";
    everything.msg2 = "2";
    everything.msg3 = "3";
    everything.msg4 = "4";
    everything.msg5 = "5";
    everything.flag = true;
    everything.x = 0;
    everything.y = 7;
    everything.width = -2;
    everything.height = 2147483647;
    Bean unknown(0x1234);
    unknown.x = -1;  // a default value is not shown
    Bean texts(0x800c);
    // Quotes and backslashes gain a backslash, the line end and tab get their short escapes, and
    // other control bytes are shown in hexadecimal. The UTF-8 character stays as it is.
    texts.msg1 = "q\"b\\s\n\t\x01\x7F \xE4\xB8\xAD";
    Bean longText(0x800e);
    // The three-byte character takes bytes 200 to 202, so the shown part ends after 199 letters.
    // The size in the log is that of the whole text: 199 + 3 + 300 = 502.
    longText.msg1 = std::string(199, 'a') + "\xE4\xB8\xAD" + std::string(300, 'b');

    const std::vector<std::pair<std::string, std::string>> cases = {
        {requestLine(3, openVpn("alice"), true), R"(#3 getQKOpenVPN msg1="alice" msg2="s3cret")"},
        {requestLine(1, Bean(0x8009), true), "#1 getQKCloseVpn"},
        {requestLine(12, everything, true),
         R"(#12 getRUZIZ msg1="1" msg2="2" msg3="3" msg4="4" msg5="5" flag=true x=0 y=7 width=-2 height=2147483647)"},
        {requestLine(2, unknown, true), "#2 type 0x1234"},
        {requestLine(2, Bean(-3), true), "#2 type -0x3"},
        {requestLine(4, texts, true), "#4 getQKBypassAddrs msg1=\"q\\\"b\\\\s\\n\\t\\x01\\x7F \xE4\xB8\xAD\""},
        // Cut before the character that would cross the limit, never inside it.
        {requestLine(5, longText, true), "#5 setProxyApps msg1=\"" + std::string(199, 'a') + "\"... (502 bytes)"},
        {requestLine(6, openVpn("bob"), false),
         R"(#6 getQKOpenVPN msg1="bob" msg2="s3cret" (not in the library's request form))"},
        {badRequestLine(7, 12, "no type code"), "#7 bad request (12 bytes): no type code"},
        {badRequestLine(8, 1, "not a JSON object with request fields"),
         "#8 bad request (1 byte): not a JSON object with request fields"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(line, expected);
}

}  // namespace
