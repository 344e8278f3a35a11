// What the stand-in tool answers: its default replies, the keys and the checks of a replies file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands/operation_codes.h"
#include "reply_table.h"
#include "support/bean_text.h"
#include "support/temp_dir.h"

namespace {

using rireruve::standin::defaultReply;
using rireruve::standin::operationCodeOf;
using rireruve::standin::ReplyTable;
using rireruve::testing::fieldsOf;

// The reply a library caller gets when the stand-in sends `reply`: the record text read back by
// the library's own reader into a default reply.
std::string asReceived(const Bean& reply) {
    // Starts with type 0, so the operation's code can only get here through the text.
    Bean received(0);
    rireruve::testing::decode(received, reply.getJson());
    return fieldsOf(received);
}

// Runs over the library's own table of operations, so an operation added there is covered without
// a change here.
TEST(StandInReplies, EveryOperationAnswersTrueWithItsName) {
    for (const auto& operation : rireruve::commands::kOperationNames) {
        Bean expected(operation.code);
        expected.flag = true;
        expected.msg1 = std::string(operation.method) + " ok";
        // The balance is the one operation whose default reply fills more than the flag, the type
        // and msg1.
        if (operation.code == rireruve::commands::kBalance) {
            expected.msg2 = "balance 100.00";
            expected.msg3 = "valid until 2099-12-31";
            expected.x = 1;
        }
        EXPECT_EQ(asReceived(defaultReply(operation.code)), fieldsOf(expected)) << operation.method;
    }
}

// The code is written as a sign and a hexadecimal magnitude, so -5 becomes -0x5. The smallest
// int64 is the hard case: its magnitude, 0x8000000000000000, does not fit in an int64 and cannot
// be had by simple negation.
TEST(StandInReplies, AnUnknownTypeCodeAnswersFalseNamingIt) {
    for (const auto& [code, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {0x1234, "no operation has type code 0x1234"},
             {0, "no operation has type code 0x0"},
             {-5, "no operation has type code -0x5"},
             {std::numeric_limits<std::int64_t>::min(),
              "no operation has type code -0x8000000000000000"}}) {
        // The flag stays false, but the reply still carries the unknown code as its type.
        Bean expected(code);
        expected.msg1 = text;
        EXPECT_EQ(asReceived(defaultReply(code)), fieldsOf(expected));
    }
}

TEST(StandInReplies, KeysNameOperationsOrTypeCodes) {
    const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Names must match in case, and numbers may be decimal or hexadecimal with at most one minus
    // sign. A number past int64 is refused and never wrapped: 0x8000000000000000 is one more than
    // the maximum, so it does not turn into the minimum. Empty digits, a plus sign, spaces and
    // trailing letters are refused as well.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"getQKOpenVPN", 0x8003},
        {"getQKchangeDynamicIP", 0x800b},
        {"runSuCmd", 0x2000a},
        {"toast", 0x800},
        {"0x8003", 0x8003},
        {"0X800E", 0x800e},
        {"32771", 0x8003},
        {"-1", -1},
        {"-0x10", -16},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", std::nullopt},
        {"0x8000000000000000", std::nullopt},
        {"openVPN", std::nullopt},  // a Lua function's name, not an operation's
        {"getqkopenvpn", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"+5", std::nullopt},
        {"--5", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
    };
    for (const auto& [key, code] : cases) EXPECT_EQ(operationCodeOf(key), code) << '"' << key << '"';
}

TEST(StandInReplies, AFileReplacesTheRepliesItNames) {
    const ReplyTable table = ReplyTable::fromText(R"({
        "getQKOpenVPN": {"flag": false, "msg1": "wrong password"},
        "0x8006": {"flag": true, "msg2": "balance 0.00", "x": 0, "type": 7},
        "4660": {"msg5": "\u4e2d\ud83d\ude00 \"quoted\"\n", "height": -2147483648},
        "getQK\u0055nbind": {}
    })");
    // A reply from the file starts from a new record with the request's type, not from the default
    // reply. Nothing of the default, such as its " ok" text, shows through where the file is
    // silent.
    Bean openVpn(0x8003);
    openVpn.msg1 = "wrong password";
    EXPECT_EQ(fieldsOf(table.replyTo(0x8003)), fieldsOf(openVpn));
    Bean balance(7);  // the file's own type wins over the request's
    balance.flag = true;
    balance.msg2 = "balance 0.00";
    balance.x = 0;
    EXPECT_EQ(fieldsOf(table.replyTo(0x8006)), fieldsOf(balance));
    Bean unknown(0x1234);
    unknown.msg5 = "\xE4\xB8\xAD\xF0\x9F\x98\x80 \"quoted\"\n";
    unknown.height = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(fieldsOf(table.replyTo(0x1234)), fieldsOf(unknown));
    EXPECT_EQ(fieldsOf(table.replyTo(0x8008)), fieldsOf(Bean(0x8008))) << "an empty reply object";
    // An operation the file does not name keeps its default reply.
    EXPECT_EQ(fieldsOf(table.replyTo(0x8009)), fieldsOf(defaultReply(0x8009)));
}

TEST(StandInReplies, AnEmptyFileObjectKeepsTheDefaults) {
    const ReplyTable table = ReplyTable::fromText(" {\n} \n");
    EXPECT_EQ(fieldsOf(table.replyTo(0x8003)), fieldsOf(defaultReply(0x8003)));
}

// A replies file that must be refused, with the part of the error that tells its author where or
// why.
struct BadFile {
    const char* name;
    std::string text;
    const char* message;  // what the error must say
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class StandInRepliesBadFile : public ::testing::TestWithParam<BadFile> {};

// Looks for the message anywhere in the error, so a case need not spell out the position unless
// the position is what it checks.
TEST_P(StandInRepliesBadFile, IsRefusedWithItsPlace) {
    try {
        ReplyTable::fromText(GetParam().text);
        // Records a failure without throwing, so the handler below cannot mistake it for the
        // expected error.
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// Where the library's reader would silently skip a value, the file is refused instead.
// TooLongForOneRead has only 4000 letters and the whole file is below 4096 bytes: the limit
// applies to the record text to be sent, where the other fields are added. In TrailingComma,
// column 33 is the last brace, found where a key should begin. LeadingZero reads 0 as a complete
// number and then fails on the 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandInRepliesBadFile,
    ::testing::Values(
        BadFile{"Empty", "", "line 1, column 1: the file must hold one JSON object"},
        BadFile{"Array", "[{}]", "the file must hold one JSON object"},
        BadFile{"ReplyNotAnObject", R"({"getQKOpenVPN": true})", "the reply for \"getQKOpenVPN\" must be a JSON object"},
        BadFile{"LuaName", R"({"openVPN": {}})", "\"openVPN\" is neither an operation name nor a type code"},
        BadFile{"TwiceUnderTwoKeys", R"({"getQKOpenVPN": {}, "0x8003": {}})", "line 1: a second reply for getQKOpenVPN"},
        BadFile{"UnknownField", R"({"getQKOpenVPN": {"flags": true}})", "no field is named \"flags\""},
        BadFile{"FlagAsNumber", R"({"getQKOpenVPN": {"flag": 1}})", "the library would skip \"flag\""},
        BadFile{"IntegerWithFraction", R"({"getQKOpenVPN": {"x": 5.0}})", "the library would skip \"x\""},
        BadFile{"IntegerOutOfRange", R"({"getQKOpenVPN": {"width": 3000000000}})", "the library would skip \"width\""},
        BadFile{"TextAsNumber", R"({"getQKOpenVPN": {"msg1": 7}})", "the library would skip \"msg1\""},
        BadFile{"TypeAsText", R"({"getQKOpenVPN": {"type": "1"}})", "the library would skip \"type\""},
        BadFile{"TooLongForOneRead", "{\"getQKOpenVPN\": {\"msg1\": \"" + std::string(4000, 'a') + "\"}}",
                "exceed the 4096 bytes that the library reads"},
        BadFile{"TrailingComma", R"({"getQKOpenVPN": {"flag": true},})", "line 1, column 33: '\"' expected"},
        BadFile{"WordMisspelt", "{\n  \"getQKOpenVPN\": {\n    \"flag\": tru\n  }\n}", "line 3, column 13: a value expected"},
        BadFile{"UnknownEscape", R"({"getQKOpenVPN": {"msg1": "\q"}})", "unknown escape \\q"},
        BadFile{"LoneSurrogate", R"({"getQKOpenVPN": {"msg1": "\ud800x"}})", "a high surrogate must be followed by a low one"},
        BadFile{"RawLineFeedInString", "{\"getQKOpenVPN\": {\"msg1\": \"a\nb\"}}", "a control character in a string must be escaped"},
        BadFile{"Unterminated", R"({"getQKOpenVPN": {"msg1": "a)", "the string does not end"},
        BadFile{"LeadingZero", R"({"getQKOpenVPN": {"x": 01}})", "'}' expected"},
        BadFile{"TextAfterTheObject", "{} {}", "nothing may follow the object"},
        BadFile{"NestedTooDeeply",
                "{\"getQKOpenVPN\": {\"msg1\": " + std::string(100, '[') + std::string(100, ']') + "}}",
                "nested too deeply"}));

TEST(StandInReplies, AFileThatCannotBeReadIsRefused) {
    rireruve::testing::TempDir dir;
    EXPECT_THROW(ReplyTable::fromFile((dir.path() / "missing.json").string()), std::runtime_error);
    const std::string path = dir.write("replies.json", R"({"toast": {"msg1": "seen"}})");
    // The name toast leads to code 0x800, so a file read from disk goes through the same key rules
    // as a text.
    EXPECT_EQ(ReplyTable::fromFile(path).replyTo(0x800).msg1, "seen");
}

}  // namespace
