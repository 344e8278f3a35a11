// What the stand-in tool answers: its default replies, the keys, lines and checks of a replies file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "standin/notation/line_file.h"
#include "standin/notation/operation_names.h"
#include "standin/replies/chance_draw.h"
#include "standin/replies/reply_table.h"
#include "standin/replies/reply_template.h"
#include "support/bean_text.h"
#include "support/temp_dir.h"

namespace {

using rireruve::standin::defaultReply;
using rireruve::standin::findOperationCode;
using rireruve::standin::ReplyPlan;
using rireruve::standin::ReplyTable;
using rireruve::testing::fieldsOf;

// The reply a library caller gets when the stand-in sends `reply`: the record text read back by
// the library's own reader into a default reply.
std::string asReceived(const Bean& reply) {
    // The record starts with type 0, so a type code in the result can only have come from the
    // text. Fields that the reader skips keep the values set here, which is how a lost field shows
    // up in the comparison.
    Bean received(0);
    rireruve::testing::decode(received, reply.getJson());
    return fieldsOf(received);
}

// The loop walks kOperationNames itself, so an operation added to that table is checked here with
// no change to the test.
TEST(StandInReplies, EveryOperationAnswersTrueWithItsName) {
    for (const auto& operation : rireruve::standin::kOperationNames) {
        Bean expected(operation.code);
        expected.flag = true;
        expected.msg1 = std::string(operation.method) + " ok";
        // Balance is the one reply with more than flag and msg1. For the others msg2, msg3 and x
        // stay at a new record's values, and a stray value in any field fails the comparison,
        // since whole records are compared.
        if (operation.code == rireruve::commands::kBalance) {
            expected.msg2 = "balance 100.00";
            expected.msg3 = "valid until 2099-12-31";
            expected.x = 1;
        }
        EXPECT_EQ(asReceived(defaultReply(operation.code)), fieldsOf(expected)) << operation.method;
    }
}

// The code is shown as a sign followed by the hexadecimal magnitude, so -5 reads -0x5 rather than
// a run of f digits. The lowest 64-bit value has no positive counterpart in the same type, so its
// magnitude, 0x8000000000000000, has to be formed without a signed negation.
TEST(StandInReplies, AnUnknownTypeCodeAnswersFalseNamingIt) {
    for (const auto& [code, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {0x1234, "no operation has type code 0x1234"},
             {0, "no operation has type code 0x0"},
             {-5, "no operation has type code -0x5"},
             {std::numeric_limits<std::int64_t>::min(), "no operation has type code -0x8000000000000000"}}) {
        // Only msg1 is set: flag stays false as in a new record, and the type is still the unknown
        // code that was asked for.
        Bean expected(code);
        expected.msg1 = text;
        EXPECT_EQ(asReceived(defaultReply(code)), fieldsOf(expected));
    }
}

// A key may be an operation name, the Lua function that sends the operation, or a type code in
// decimal or hexadecimal, so 32771, 0x8003, openVPN and getQKOpenVPN all give the same code. Names
// are matched with their case, while the hexadecimal prefix may be 0x or 0X.
TEST(StandInReplies, KeysNameOperationsOrTypeCodes) {
    const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The numbers cover both ends of the signed 64-bit range and one step past the top.
    // 0x8000000000000000 counts as a positive number that is too large; it does not wrap round to
    // the minimum. A number must fill the whole key, with a minus as its only sign, so "12a", "
    // 12" and "+5" give no code.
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
        {"openVPN", 0x8003},  // the Lua function that sends it
        {"closeRUZIZ", 0x8009},
        {"NetworkFiltering", 0x800c},
        {"VPNSOVersion", std::nullopt},  // a Lua function that sends nothing
        {"getqkopenvpn", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"+5", std::nullopt},
        {"--5", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
    };
    // The quotes around the key make an empty one, or one with a leading space, visible in a
    // failure message.
    for (const auto& [key, code] : cases) EXPECT_EQ(findOperationCode(key), code) << '"' << key << '"';
}

TEST(StandInReplies, AFileReplacesTheRepliesItNames) {
    const ReplyTable table = ReplyTable::fromText(
        "# replies for the tests\n"
        "getQKOpenVPN {\"flag\": false, \"msg1\": \"wrong password\"}\n"
        "\n"
        "  0x8006\t{\"flag\": true, \"msg2\": \"balance 0.00\", \"x\": 0, \"type\": 7}  \r\n"
        "toast {\"msg5\": \"\\u4e2d\\ud83d\\ude00 \\\"quoted\\\"\\n\", \"height\": -2147483648}\n"
        "getQKChangeISP {\"msg1\": \"kept\", \"flag\": 1, \"x\": 5.0}\n"
        "getQKUnbind {}");
    EXPECT_EQ(table.warnings(),
              (std::vector<std::string>{
                  "line 6: the reply for getQKChangeISP: \"flag\": 1 is an integer, and flag takes true or false; "
                  "the library skips it, so the script sees flag false",
                  "line 6: the reply for getQKChangeISP: \"x\": 5.0 is a number with a fraction or an exponent, and x "
                  "takes an integer; the library skips it, so the script sees x -1",
                  "line 7: the reply for getQKUnbind sets no field, so it holds a new record's values (flag false, "
                  "texts empty, integers -1)"}));
    Bean openVpn(0x8003);
    openVpn.msg1 = "wrong password";
    EXPECT_EQ(fieldsOf(table.replyTo(0x8003)), fieldsOf(openVpn));
    Bean balance(7);  // the file's own type wins over the request's
    balance.flag = true;
    balance.msg2 = "balance 0.00";
    balance.x = 0;
    EXPECT_EQ(fieldsOf(table.replyTo(0x8006)), fieldsOf(balance));
    Bean toast(0x800);
    toast.msg5 = "\xE4\xB8\xAD\xF0\x9F\x98\x80 \"quoted\"\n";
    toast.height = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(fieldsOf(table.replyTo(0x800)), fieldsOf(toast));
    Bean isp(0x8005);  // fields in a kind the library skips keep a new record's values
    isp.msg1 = "kept";
    EXPECT_EQ(fieldsOf(table.replyTo(0x8005)), fieldsOf(isp));
    EXPECT_EQ(fieldsOf(table.replyTo(0x8008)), fieldsOf(Bean(0x8008))) << "an empty reply object";
    EXPECT_EQ(fieldsOf(table.replyTo(0x8009)), fieldsOf(defaultReply(0x8009)));
}

TEST(StandInReplies, AFileOfBlankLinesAndCommentsKeepsTheDefaults) {
    // The comment holds a line that would change the reply to 0x8003 if it were read, so the
    // comparison below shows that it was skipped. The other lines hold only a space or a tab,
    // which makes them blank.
    const ReplyTable table = ReplyTable::fromText(" \n# getQKOpenVPN {\"flag\": false}\r\n\t\n");
    EXPECT_EQ(fieldsOf(table.replyTo(0x8003)), fieldsOf(defaultReply(0x8003)));
    EXPECT_EQ(table.warnings(), std::vector<std::string>{});
}

// A reply field that the library skips is kept, since a script may be tested against such a
// reply, and warned of with its line and what the script sees in its place.
TEST(StandInReplies, AFieldTheLibrarySkipsIsKeptAndWarnedOf) {
    // The number is 3 because the loop puts a toast line and a blank line before the tested one.
    const std::string kNoField =
        "line 3: the reply for openVPN (getQKOpenVPN) sets no field, so it holds a new record's values (flag false, "
        "texts empty, integers -1)";
    // A key written as a Lua name is shown with its operation name in brackets, so the warning can
    // be matched both to the file and to the log.
    const std::string kSkipped = "line 3: the reply for openVPN (getQKOpenVPN): ";
    // Each list is compared whole, so a second warning for the same fault fails too: {"flags":
    // true} gets the hint about the name and not also the one about setting no field. The width of
    // 3000000000 lies above 2147483647, the highest 32-bit value. A skipped type leaves the
    // request's own code, 0x8003, shown as 32771.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"{}", {kNoField}},
        {"{\"flags\": true}", {kSkipped + "\"flags\" is no field (did you mean \"flag\"?); the library skips it"}},
        {"{\"flag\": \"true\"}",
         {kSkipped + "\"flag\": \"true\" is a text, and flag takes true or false; the library skips it, so the "
                     "script sees flag false"}},
        {"{\"msg1\": 7, \"width\": 3000000000}",
         {kSkipped + "\"msg1\": 7 is an integer, and msg1 takes a text; the library skips it, so the script sees "
                     "msg1 \"\"",
          kSkipped + "\"width\": 3000000000 is outside width's 32-bit range; the library skips it, so the script "
                     "sees width -1"}},
        {"{\"type\": \"1\", \"x\": false}",
         {kSkipped + "\"type\": \"1\" is a text, and type takes a number; the library skips it, so the script "
                     "sees type 32771",
          kSkipped + "\"x\": false is a boolean, and x takes an integer; the library skips it, so the script sees "
                     "x -1"}},
        {"/* note */ {\"msg1\": \"\\ud83d\\ude00\"} // comments as the library takes them", {}},
    };
    for (const auto& [text, warnings] : cases) {
        // The toast line checks that a warning about one line leaves the reply of another as it
        // was written.
        const ReplyTable table = ReplyTable::fromText("toast {\"msg1\": \"seen\"}\n\nopenVPN " + text + "\n");
        EXPECT_EQ(table.warnings(), warnings) << text;
        EXPECT_EQ(table.replyTo(0x800).msg1, "seen") << text;
        // What the script gets is what the library reads from the text.
        Bean read(0x8003);
        // The record starts with the code passed to replyTo, so both sides agree even where the
        // text has no usable type.
        rireruve::testing::decode(read, text);
        EXPECT_EQ(fieldsOf(table.replyTo(0x8003)), fieldsOf(read)) << text;
    }
}

TEST(StandInReplies, ABadLineIsRefusedWithItsNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"VPNSOVersion {}", "line 2, column 1: \"VPNSOVersion\" is neither an operation name nor a type code"},
        {"getQKOpenVPN{\"flag\": true}",
         "line 2, column 1: \"getQKOpenVPN{\"flag\":\" is neither an operation name nor a type code"},
        {"getQKOpenVPN {\"msg1\": \"" + std::string(4000, 'a') + "\"}",
         "line 2, column 14: the reply text would exceed the 4096 bytes that the library reads (too-long sends such a "
         "reply on purpose)"},
        {"openVPN no-replay",
         "line 2, column 9: \"no-replay\" is no word of a replies line (see --help), and a reply "
         "text starts with {"},
        {"openVPN flag true",
         "line 2, column 9: \"flag\" is no word of a replies line (see --help), and a reply text "
         "starts with {"},
        {"openVPN reset no-reply",
         "line 2, column 15: one line takes one of close, no-reply, reset, reset-after-read, "
         "garbage, too-long and cut=N"},
        {"openVPN no-reply {\"flag\": true}", "line 2, column 18: a reply text, but no-reply sends no reply"},
        {"openVPN garbage {\"flag\": true}", "line 2, column 17: a reply text, but garbage sends no reply"},
        {"openVPN close keep-open",
         "line 2, column 9: pieces and keep-open need bytes to send, and close keep-open "
         "sends none"},
        {"openVPN delay=", "line 2, column 9: \"delay=\" needs whole numbers up to 86400000"},
        {"openVPN cut=0", "line 2, column 9: \"cut=0\" sends nothing: that is no-reply"},
        {"openVPN cut", "line 2, column 9: \"cut\" needs whole numbers up to 86400000"},
        {"openVPN cut=3 reset",
         "line 2, column 15: one line takes one of close, no-reply, reset, reset-after-read, "
         "garbage, too-long and cut=N"},
        // The library reads up to the closing brace, the 113th byte here: a cut there cuts nothing.
        {"openVPN cut=113 {\"flag\": true}",
         "line 2, column 9: cut=113 cuts nothing of the reply, whose text is 113 bytes to its closing brace: cut it "
         "at 112 bytes at most"},
        {"openVPN delay=5 cut=4000",
         "line 2, column 17: cut=4000 cuts nothing of the reply, whose text is 128 bytes to its closing brace: cut "
         "it at 127 bytes at most"},
        {"openVPN delay=-5", "line 2, column 9: \"delay=-5\" needs whole numbers up to 86400000"},
        {"openVPN delay=86400001", "line 2, column 9: \"delay=86400001\" needs whole numbers up to 86400000"},
        {"openVPN pieces=3", "line 2, column 9: \"pieces=3\" is pieces=N/MS"},
        {"openVPN pieces=0/5", "line 2, column 9: \"pieces=0/5\": pieces of 0 bytes"},
        {"openVPN pieces=3/x", "line 2, column 9: \"pieces=3/x\" needs whole numbers up to 86400000"},
        {"openVPN delay=100 delay=200", "line 2, column 19: \"delay\" twice on one line"},
        {"openVPN keep-open keep-open", "line 2, column 19: \"keep-open\" twice on one line"},
        {"getBalance {\"flag\": true} delay=2000",
         "line 2, column 27: \"delay=2000\" after the reply text, which ends the line (words go before it)"},
        {"getBalance {\"flag\": true, \"msg1\": \"ok\"",
         "line 2, column 39: not valid JSON: a comma or the closing } was expected, and the end "
         "stands there"},
        {"getBalance {\"flag\": tru}",
         "line 2, column 21: not valid JSON: a value was expected, and \"t\" stands there"},
        {"getBalance [{\"flag\": true}]",
         "line 2, column 12: \"[{\"flag\":\" is no word of a replies line (see --help), and a reply text starts with "
         "{"},
        {"openVpn {}",
         "line 2, column 1: \"openVpn\" is neither an operation name nor a type code (did you mean \"openVPN\"?)"},
        {"openVPN {\"msg1\": \"\\ud800x\"}",
         "line 2, column 25: not valid JSON: the second half of a surrogate pair, \\uDC00 to \\uDFFF, was expected, "
         "and \"x\" stands there"},
        {"openVPN when", "line 2, column 9: when needs a JSON object of request fields after it"},
        {"openVPN when {\"msg9\": \"bob\"} {}", "line 2, column 15: \"msg9\" is no field (did you mean \"msg1\"?)"},
    };
    for (const auto& [lines, message] : cases) {
        try {
            ReplyTable::fromText("# first\n" + lines);
            ADD_FAILURE() << "accepted " << lines.substr(0, 40);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

// The words of each line become its plan, and the log shows them back in one order.
TEST(StandInReplies, WordsBecomeThePlanForTheirLine) {
    using Ending = ReplyPlan::Ending;
    struct Case {
        std::string words;
        Ending ending;
        std::string shown;
        long delay;
        std::size_t pieceSize;
        long piecePause;
        bool keepOpen;
    };
    const std::vector<Case> cases = {
        {"", Ending::reply, "", 0, 0, 0, false},
        {"close", Ending::closeUnread, "close", 0, 0, 0, false},
        {"no-reply", Ending::closeUnanswered, "no-reply", 0, 0, 0, false},
        {"reset", Ending::resetUnread, "reset", 0, 0, 0, false},
        {"reset-after-read", Ending::resetAfterRead, "reset-after-read", 0, 0, 0, false},
        {"garbage pieces=2/0", Ending::garbage, "garbage pieces=2/0", 0, 2, 0, false},
        {"too-long", Ending::tooLong, "too-long", 0, 0, 0, false},
        {"no-reply delay=250", Ending::closeUnanswered, "delay=250 no-reply", 250, 0, 0, false},
        {"keep-open pieces=3/40 delay=5", Ending::reply, "delay=5 pieces=3/40 keep-open", 5, 3, 40, true},
        {"keep-open cut=12", Ending::cut, "cut=12 keep-open", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        const ReplyPlan plan = ReplyTable::fromText("openVPN " + c.words).planFor(0x8003);
        EXPECT_EQ(plan.ending, c.ending) << c.words;
        EXPECT_EQ(plan.words(), c.shown) << c.words;
        EXPECT_EQ(plan.delay.count(), c.delay) << c.words;
        EXPECT_EQ(plan.pieceSize, c.pieceSize) << c.words;
        EXPECT_EQ(plan.piecePause.count(), c.piecePause) << c.words;
        EXPECT_EQ(plan.keepOpen, c.keepOpen) << c.words;
        // Without a reply text, a line sends the default reply.
        EXPECT_EQ(fieldsOf(plan.reply), fieldsOf(defaultReply(0x8003))) << c.words;
    }
}

TEST(StandInReplies, LinesForOneOperationAnswerInTurnAndTheLastStays) {
    // The lines for 0x8006 use three different keys, its Lua name, its code and its operation
    // name, and must still form one sequence. The openVPN line between them takes no turn of
    // theirs.
    const ReplyTable table = ReplyTable::fromText(
        "getBalance no-reply\n"
        "openVPN {\"msg1\": \"only\"}\n"
        "0x8006 reset\n"
        "getQKBalance {\"flag\": true, \"msg1\": \"third\"}\n");
    // Turns 0, 1 and 2 take the three balance lines in file order. Turns 3 and 4 lie past the end
    // and stay on the last line.
    const std::vector<std::pair<ReplyPlan::Ending, std::string>> turns = {
        {ReplyPlan::Ending::closeUnanswered, ""}, {ReplyPlan::Ending::resetUnread, ""},
        {ReplyPlan::Ending::reply, "third"},      {ReplyPlan::Ending::reply, "third"},
        {ReplyPlan::Ending::reply, "third"},
    };
    for (std::size_t turn = 0; turn < turns.size(); ++turn) {
        // The turn is an argument counted from zero, so whoever answers the requests has to keep
        // the count.
        const ReplyPlan plan = table.planFor(0x8006, turn);
        EXPECT_EQ(plan.ending, turns[turn].first) << turn;
        // The text is compared only where a reply is sent; for the other endings the empty string
        // in the list is just a filler.
        if (plan.ending == ReplyPlan::Ending::reply) {
            EXPECT_EQ(plan.reply.msg1, turns[turn].second) << turn;
        }
        // An operation with a single line gives it at every turn, and one with no line gives its
        // default at every turn.
        EXPECT_EQ(table.planFor(0x8003, turn).reply.msg1, "only") << turn;
        EXPECT_EQ(fieldsOf(table.planFor(0x8009, turn).reply), fieldsOf(defaultReply(0x8009))) << turn;
    }
}

TEST(StandInReplies, AFileThatCannotBeReadIsRefusedSayingWhy) {
    rireruve::testing::TempDir dir;
    // The first path is never created, and the second is the directory itself. On Linux a
    // directory can be opened for reading and fails only at the read, so it needs a message of its
    // own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(dir.path() / "missing.txt").string(), "cannot be read: No such file or directory"},
        {dir.path().string(), "cannot be read: it is a directory, not a file"},
    };
    for (const auto& [path, message] : cases) {
        try {
            ReplyTable::fromFile(path);
            ADD_FAILURE() << "read " << path;
        } catch (const std::runtime_error& error) {
            // The message must match exactly and holds no path, so a caller that wants to name the
            // file has to add it.
            EXPECT_EQ(error.what(), message);
        }
    }
    // A byte-order mark, as some editors write first, is no part of the first line.
    const std::string path = dir.write("replies.txt", "\xEF\xBB\xBFtoast {\"msg1\": \"seen\"}\n");
    // If the mark were left in, it would become part of the key, and the line would be refused as
    // naming no operation.
    EXPECT_EQ(ReplyTable::fromFile(path).replyTo(0x800).msg1, "seen");
}

// Lines with `when` answer only the requests whose fields match, in turn among themselves, before
// the operation's other lines; so one operation answers two users differently in any order.
TEST(StandInReplies, WhenLinesAnswerTheRequestsTheyName) {
    // The two bob lines form one group although the line for everyone stands between them. The
    // carol line names two fields, and both must match.
    const ReplyTable table = ReplyTable::fromText(
        "openVPN when {\"msg1\": \"bob\"} no-reply\n"
        "openVPN {\"flag\": true, \"msg1\": \"anyone\"}\n"
        "openVPN when {\"msg1\": \"bob\"} {\"flag\": false, \"msg1\": \"bob again\"}\n"
        "openVPN when {\"msg1\": \"carol\", \"msg2\": \"pw\"} {\"msg1\": \"carol\"}\n");
    // Builds an openVPN request with the two fields that the when lines look at.
    const auto login = [](const char* user, const char* password) {
        Bean request(0x8003);
        request.msg1 = user;
        request.msg2 = password;
        return request;
    };
    // Turns count within the group: turn 1 for bob is the third line of the file, not the second,
    // and turn 5 stays there. Carol with another password matches only one of the two fields, so
    // she gets the line for everyone.
    const struct {
        Bean request;
        std::size_t turn;
        ReplyPlan::Ending ending;
        const char* msg1;
    } cases[] = {
        {login("bob", "x"), 0, ReplyPlan::Ending::closeUnanswered, ""},
        {login("bob", "x"), 1, ReplyPlan::Ending::reply, "bob again"},
        {login("bob", "x"), 5, ReplyPlan::Ending::reply, "bob again"},
        {login("alice", "x"), 0, ReplyPlan::Ending::reply, "anyone"},
        {login("carol", "pw"), 0, ReplyPlan::Ending::reply, "carol"},
        {login("carol", "other"), 0, ReplyPlan::Ending::reply, "anyone"},
    };
    for (const auto& c : cases) {
        // The choice takes two steps: groupFor picks the group from the request's fields, then
        // planOf picks the line within it by turn. Turns therefore have to be counted for each
        // group, or bob's requests would use up the turns of others.
        const ReplyPlan plan = table.planOf(table.groupFor(c.request), c.turn, 0x8003);
        EXPECT_EQ(plan.ending, c.ending) << c.request.msg1 << " " << c.turn;
        if (plan.ending == ReplyPlan::Ending::reply) {
            EXPECT_EQ(plan.reply.msg1, c.msg1) << c.request.msg1;
        }
    }
    // An operation with no lines in the file belongs to the group of the defaults.
    EXPECT_EQ(table.groupFor(Bean(0x8006)), ReplyTable::kDefaults);
}

}  // namespace

namespace {

using rireruve::standin::FileFault;

// The message and the excerpt of a refused file's text; empty when it is taken.
std::pair<std::string, std::string> refusal(const std::string& text) {
    try {
        ReplyTable::fromText(text);
    } catch (const FileFault& fault) {
        return {fault.what(), fault.excerpt()};
    }
    return {};
}

// Each of these would once pass a wrong script: the last of two values won silently, a typo of a
// type code answered nothing the script sends, a `when` that never matches was taken.
TEST(StandInReplies, ALineThatWouldPassAWrongScriptIsRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"openVPN {\"flag\": false, \"flag\": true}",
         "line 1, column 25: \"flag\" twice in one object: say each once (the library would take the last)"},
        {"openVPN when {\"msg1\": \"bob\", \"msg1\": \"carol\"} {\"flag\": true}",
         "line 1, column 30: \"msg1\" twice in one object: say each once (the library would take the last)"},
        {"0x8030 {\"flag\": true}",
         "line 1, column 1: no operation uses type code 0x8030 (did you mean 0x8003, getQKOpenVPN?); --help lists "
         "them"},
        {"32816 {\"flag\": true}",
         "line 1, column 1: no operation uses type code 0x8030 (did you mean 0x8003, getQKOpenVPN?); --help lists "
         "them"},
        {"4660 no-reply", "line 1, column 1: no operation uses type code 0x1234; --help lists them"},
        {"openVPN when {\"flag\": true} {\"flag\": true}",
         "line 1, column 15: openVPN (getQKOpenVPN) never sends flag (it sends msg1 and msg2), so this when would "
         "never match"},
        {"getBalance when {\"x\": 1} {}",
         "line 1, column 18: getBalance (getQKBalance) never sends x (it sends msg1 and msg2), so this when would "
         "never match"},
        {"closeRUZIZ when {\"msg1\": \"a\"} {}",
         "line 1, column 18: closeRUZIZ (getQKCloseVpn) never sends msg1 (it sends no field), so this when would "
         "never match"},
        {"openVPN when {\"msg1\": \"bob\" /* c */} {}",
         "line 1, column 29: a comment, which only a reply text takes (as the library does)"},
        {"openVPN {\"msg1\": \"a\tb\"}",
         "line 1, column 20: a raw control character inside a text, which JSON writes escaped (\\u0009)"},
    };
    for (const auto& [line, message] : cases) EXPECT_EQ(refusal(line + "\n").first, message) << line;
    // Each operation's fields as its method sends them: a `when` of every one of them is taken.
    EXPECT_EQ(refusal("toast when {\"msg1\": \"hi\", \"width\": 2} {}\nswitchForVPN when {\"x\": 0} {}\n"
                      "getVPN when {\"msg1\": \"a\", \"msg2\": \"b\", \"x\": 1} {}\n")
                  .first,
              "");
}

// The column counts characters from the line's start, blanks before the operation included, and
// the excerpt puts a caret under it.
TEST(StandInReplies, AFaultShowsItsLineWithACaretUnderItsColumn) {
    const auto [message, excerpt] = refusal("# replies\n  openVPN {\"msg1\": \"\xC3\xA9t\xC3\xA9\"} x\n");
    EXPECT_EQ(message, "line 2, column 27: \"x\" after the reply text, which ends the line (words go before it)");
    EXPECT_EQ(excerpt,
              "    openVPN {\"msg1\": \"\xC3\xA9t\xC3\xA9\"} x\n"
              "                            ^");
    // A long line is cut around its column, so the caret still shows where.
    const std::string far = refusal("openVPN {\"msg1\": \"" + std::string(300, 'a') + "\", \"msg1\": \"b\"}\n").second;
    EXPECT_EQ(far.substr(far.find('\n') + 1), "     " + std::string(60, ' ') + "^") << far;
    EXPECT_NE(far.find("...aaa"), std::string::npos) << far;
}

// A value nested a million deep is refused at the depth limit, not followed down the stack; a
// file of UTF-16 or a NUL byte is named as such, not as a line of bad JSON.
TEST(StandInReplies, DeepNestingUtf16AndNulBytesAreRefusedSayingWhat) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"openVPN {\"msg1\": " + std::string(1'000'000, '[') + "}\n",
         "line 1, column 82: nested deeper than 64 levels, which no field needs"},
        {std::string("\xFF\xFE"
                     "o\0p\0e\0n\0V\0P\0N\0\n\0",
                     18),
         "the file is UTF-16 (NUL bytes beside its letters): save it as UTF-8"},
        {std::string("o\0p\0e\0n\0V\0P\0N\0 \0{\0}\0\n\0", 22),
         "the file is UTF-16 (NUL bytes beside its letters): save it as UTF-8"},
        {std::string("toast {}\nopenVPN {\"msg1\": \"a\0b\"}\n", 33),
         "line 2, column 20: a NUL byte, which no text file holds"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(refusal(text).first, message) << message;
}

// A CRLF file's carriage returns end its lines with the line feeds: no word, key or value keeps one.
TEST(StandInReplies, ACrlfFileReadsAsItsLines) {
    const ReplyTable table = ReplyTable::fromText(
        "openVPN no-reply\r\n"
        "openVPN when {\"msg1\": \"bob\"} {\"msg1\": \"for bob\"}\r\n"
        "getBalance\r\n"
        "toast {\"msg1\": \"seen\"}\r\n");
    EXPECT_EQ(table.planFor(0x8003).ending, ReplyPlan::Ending::closeUnanswered);
    Bean bob(0x8003);
    bob.msg1 = "bob";
    EXPECT_EQ(table.planOf(table.groupFor(bob), 0, 0x8003).reply.msg1, "for bob");
    EXPECT_EQ(fieldsOf(table.replyTo(0x8006)), fieldsOf(defaultReply(0x8006)));
    EXPECT_EQ(table.replyTo(0x800).msg1, "seen");
    EXPECT_EQ(table.replyLines().size(), 4u);
    EXPECT_EQ(table.warnings(), std::vector<std::string>{});
}

// One `when`, however written: the same fields at the same values take turns as one group, so
// "reset, then connected" is not "always reset".
TEST(StandInReplies, WhenObjectsOfTheSameValuesAreOneGroup) {
    const ReplyTable table = ReplyTable::fromText(
        "openVPN when {\"msg1\": \"bob\", \"msg2\": \"pw\"} reset\n"
        "openVPN when {\"msg2\":\"pw\",\"msg1\":\"bob\"} {\"flag\": true, \"msg1\": \"connected\"}\n"
        "openVPN when {\"msg1\": \"b\\u006fb\", \"msg2\": \"pw\"} {\"msg1\": \"third\"}\n");
    Bean bob(0x8003);
    bob.msg1 = "bob";
    bob.msg2 = "pw";
    const std::size_t group = table.groupFor(bob);
    EXPECT_EQ(table.planOf(group, 0, 0x8003).ending, ReplyPlan::Ending::resetUnread);
    EXPECT_EQ(table.planOf(group, 1, 0x8003).reply.msg1, "connected");
    EXPECT_EQ(table.planOf(group, 2, 0x8003).reply.msg1, "third");
    EXPECT_EQ(table.planOf(group, 2, 0x8003).line, 3);
    EXPECT_EQ(table.replyLines().at(2), "line 2 openVPN (getQKOpenVPN) when msg1=\"bob\" msg2=\"pw\"");
}

}  // namespace

namespace {

// A scenario's state chooses among an operation's lines: those of the state before those that
// name none, and of each, `when` before without.
TEST(StandInReplies, AScenarioStateChoosesTheLinesInForce) {
    const ReplyTable table = ReplyTable::fromText(
        "getRUZIZStatus {\"flag\": true, \"msg1\": \"unknown\"}\n"
        "getRUZIZStatus state=open {\"flag\": true, \"msg1\": \"open\"}\n"
        "getRUZIZStatus state=closed {\"flag\": true, \"msg1\": \"closed\"}\n"
        "openVPN then=open {\"flag\": true}\n"
        "closeRUZIZ then=closed {\"flag\": true}\n"
        "getBalance when {\"msg1\": \"bob\"} {\"msg1\": \"bob anywhere\"}\n"
        "getBalance state=open when {\"msg1\": \"bob\"} {\"msg1\": \"bob while open\"}\n"
        "getBalance state=open {\"msg1\": \"anyone while open\"}\n"
        "getBalance {\"msg1\": \"anyone\"}\n");
    Bean bob(0x8006);
    bob.msg1 = "bob";
    const struct {
        Bean request;
        const char* state;
        const char* msg1;
    } cases[] = {
        {Bean(0x800a), "start", "unknown"},
        {Bean(0x800a), "open", "open"},
        {Bean(0x800a), "closed", "closed"},
        {bob, "start", "bob anywhere"},
        {bob, "open", "bob while open"},
        {bob, "closed", "bob anywhere"},
        {Bean(0x8006), "open", "anyone while open"},
        {Bean(0x8006), "closed", "anyone"},
    };
    for (const auto& c : cases) {
        const std::size_t group = table.groupFor(c.request, c.state);
        EXPECT_EQ(table.planOf(group, 0, c.request.type).reply.msg1, c.msg1) << c.state << " " << c.request.msg1;
    }
    EXPECT_EQ(table.planFor(0x8003).then, "open");
    EXPECT_EQ(table.planFor(0x8003).scenarioWords(), "then=open");
    EXPECT_EQ(table.planFor(0x8003).words(), "") << "a move is no word of what is sent";
    EXPECT_EQ(table.replyLines().at(2), "line 2 getRUZIZStatus state=open");
    EXPECT_EQ(table.replyLines().at(7), "line 7 getBalance (getQKBalance) when msg1=\"bob\" state=open");
    // A line of the state answers before a `when` line that names none.
    const ReplyTable ranked = ReplyTable::fromText(
        "openVPN then=open\n"
        "getBalance when {\"msg1\": \"bob\"} {\"msg1\": \"bob anywhere\"}\n"
        "getBalance state=open {\"msg1\": \"anyone while open\"}\n");
    EXPECT_EQ(ranked.planOf(ranked.groupFor(bob, "open"), 0, 0x8006).reply.msg1, "anyone while open");
    EXPECT_EQ(ranked.planOf(ranked.groupFor(bob, "start"), 0, 0x8006).reply.msg1, "bob anywhere");
    // Without a line for the state, the operation's other lines answer, then the tool's default.
    const ReplyTable only = ReplyTable::fromText("closeRUZIZ then=closed\ngetRUZIZStatus state=closed {}\n");
    EXPECT_EQ(only.groupFor(Bean(0x800a), "start"), ReplyTable::kDefaults);
    EXPECT_NE(only.groupFor(Bean(0x800a), "closed"), ReplyTable::kDefaults);
}

// A state that no line reaches, or a move to a state that no line answers in, can never change
// a reply: the file is refused at the word.
TEST(StandInReplies, AStateThatNeverTakesEffectIsRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"getRUZIZStatus state=closed {}\n",
         "line 1, column 16: state=closed: no line moves the scenario to closed (then=closed), so this line never "
         "answers"},
        // The first word at fault in the file, whichever of the two.
        {"closeRUZIZ then=clsoed\ngetRUZIZStatus state=closed {}\n",
         "line 1, column 12: then=clsoed: no line answers in state clsoed (state=clsoed) (did you mean \"closed\"?), "
         "so the move changes nothing a line says"},
        {"getRUZIZStatus state=closed {}\ncloseRUZIZ then=clsoed\n",
         "line 1, column 16: state=closed: no line moves the scenario to closed (then=closed) (did you mean "
         "\"clsoed\"?), so this line never answers"},
        {"openVPN then=open\ngetRUZIZStatus state=open {}\ncloseRUZIZ then=closd\ngetRUZIZStatus state=closed {}\n",
         "line 3, column 12: then=closd: no line answers in state closd (state=closd) (did you mean \"closed\"?), so "
         "the move changes nothing a line says"},
        {"openVPN then=open\ngetRUZIZStatus state=open {}\ncloseRUZIZ then=shut\n",
         "line 3, column 12: then=shut: no line answers in state shut (state=shut), so the move changes nothing a "
         "line says"},
        {"getRUZIZStatus state=open {}\nopenVPN then=Open\n",
         "line 1, column 16: state=open: no line moves the scenario to open (then=open) (did you mean \"Open\"?), so "
         "this line never answers"},
        // Reached only from a state that is itself never reached.
        {"openVPN state=a then=b\ncloseRUZIZ state=b then=a\n",
         "line 1, column 9: state=a: the lines that move to a answer only in states the scenario never reaches from "
         "start, so this line never answers"},
        {"openVPN state=\n", "line 1, column 9: \"state=\" needs a state's name: letters, digits, - and _"},
        {"openVPN then=a,b\n", "line 1, column 9: \"then=a,b\" needs a state's name: letters, digits, - and _"},
        {"openVPN state=start state=open\n", "line 1, column 21: \"state\" twice on one line"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(refusal(text).first, message) << text;
    // The run's first state is start, and a move back to it goes somewhere.
    for (const char* taken : {"openVPN state=start {}\n", "openVPN then=open\ncloseRUZIZ state=open then=start\n",
                              "openVPN state=a then=b\ncloseRUZIZ state=b then=a\ngetBalance then=a\n"}) {
        EXPECT_EQ(refusal(taken).first, "") << taken;
    }
    // The excerpt shows the word's place.
    EXPECT_EQ(refusal("# states\n  openVPN  state=up {}\n").second,
              "    openVPN  state=up {}\n"
              "             ^");
}

}  // namespace

namespace {

using rireruve::standin::filledIn;

// Each placeholder of a template's texts stands for the request's field: texts as they came,
// integers in decimal, flag as true or false; text around them stays, and a value that looks like
// a placeholder is not filled again.
TEST(StandInReplies, ATemplateFillsItsTextsFromTheRequest) {
    Bean request(0x800);
    request.msg1 = "{{msg2}} \"quoted\"";
    request.msg2 = "two";
    request.width = -7;
    request.flag = true;
    request.x = 2147483647;
    Bean reply(0x800);
    reply.msg1 = "{{msg1}}";
    reply.msg2 = "a{{msg2}}{{msg2}}b";
    reply.msg3 = "{{width}} {{flag}} {{x}} {{type}} {{y}}";
    reply.msg4 = "no placeholder {{";
    reply.msg5 = "{{nothing}} {{msg1}}";
    reply.x = 5;
    const Bean filled = filledIn(reply, request);
    EXPECT_EQ(filled.msg1, "{{msg2}} \"quoted\"");
    EXPECT_EQ(filled.msg2, "atwotwob");
    EXPECT_EQ(filled.msg3, "-7 true 2147483647 2048 -1");
    EXPECT_EQ(filled.msg4, "no placeholder {{");
    EXPECT_EQ(filled.msg5, "{{nothing}} {{msg2}} \"quoted\"");
    EXPECT_EQ(filled.x, 5) << "only texts are filled";
    // The table fills only the lines that say template.
    const ReplyTable table = ReplyTable::fromText(
        "toast template {\"msg1\": \"hi {{msg1}}\"}\n"
        "openVPN {\"msg1\": \"hi {{msg1}}\"}\n");
    EXPECT_TRUE(table.planFor(0x800).templated);
    EXPECT_FALSE(table.planFor(0x8003).templated);
    EXPECT_EQ(table.planFor(0x800).words(), "") << "a template is no word of what is sent";
    EXPECT_EQ(table.warnings(), (std::vector<std::string>{
                                    "line 2: the reply for openVPN (getQKOpenVPN) holds {{msg1}}, which goes out as "
                                    "written: the word template makes it the request's field"}));
}

// A template that could never fill anything, or would fill a field the request never carries,
// refuses the file at the placeholder.
TEST(StandInReplies, ATemplateThatCannotFillRefusesTheFile) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"openVPN template {\"msg1\": \"hi {{mgs1}}\"}",
         "line 1, column 31: {{mgs1}} names no field (did you mean "
         "\"msg1\"?)"},
        {"openVPN template {\"msg1\": \"{{ msg1 }}\"}",
         "line 1, column 28: {{ msg1 }} names no field (did you mean \"msg1\"?)"},
        {"openVPN template {\"msg3\": \"{{msg1}}\", \"msg1\": \"{{x}}\"}",
         "line 1, column 48: {{x}}: openVPN (getQKOpenVPN) never sends x (it sends msg1 and msg2), so it would always "
         "stand for a new record's value"},
        {"closeRUZIZ template {\"msg1\": \"{{msg1}}\"}",
         "line 1, column 31: {{msg1}}: closeRUZIZ (getQKCloseVpn) never sends msg1 (it sends no field), so it would "
         "always stand for a new record's value"},
        {"openVPN template {\"msg1\": \"{{msg1\"}", "line 1, column 28: \"{{msg1\" in msg1 has no closing }}"},
        {"openVPN template {\"msg1\": \"plain\", \"x\": 1}",
         "line 1, column 9: template, but no {{FIELD}} in the reply's texts for it to fill (\"msg1\": \"hello, "
         "{{msg1}}\")"},
        {"openVPN delay=5 template",
         "line 1, column 17: template, but no {{FIELD}} in the reply's texts for it to fill (\"msg1\": \"hello, "
         "{{msg1}}\")"},
        {"openVPN template garbage", "line 1, column 9: template fills a reply, and garbage sends none"},
        {"openVPN template template {\"msg1\": \"{{msg1}}\"}", "line 1, column 18: \"template\" twice on one line"},
    };
    for (const auto& [line, message] : cases) EXPECT_EQ(refusal(line + "\n").first, message) << line;
    // Every field a request of the operation carries, type included, and a placeholder that an
    // escape spells.
    for (const char* taken : {"toast template {\"msg1\": \"{{msg1}} {{width}} {{type}}\"}\n",
                              "getVPN template too-long {\"msg2\": \"{{msg1}}{{msg2}}{{x}}\"}\n",
                              "openVPN template {\"msg1\": \"\\u007b{msg2}}\"}\n"}) {
        EXPECT_EQ(refusal(taken).first, "") << taken;
    }
}

}  // namespace

namespace {

using rireruve::standin::drawn;

// Chances and jitters as written, and what cannot draw anything refused.
TEST(StandInReplies, ChancesAndJittersAreReadAndShownBack) {
    const struct {
        const char* words;
        std::uint32_t chance;
        long delay, jitter;
        const char* shown;
    } cases[] = {
        {"chance=30% reset", 300'000, 0, 0, "chance=30% reset"},
        {"close chance=0.5%", 5'000, 0, 0, "chance=0.5% close"},
        {"chance=99.9999% cut=5 {\"flag\": true}", 999'999, 0, 0, "chance=99.9999% cut=5"},
        {"chance=0.0001% no-reply pieces=2/0 keep-open", 1, 0, 0, "chance=0.0001% no-reply pieces=2/0 keep-open"},
        {"chance=050.50% garbage {\"msg1\": \"else\"}", 505'000, 0, 0, "chance=50.5% garbage"},
        {"delay=200~50", 0, 200, 50, "delay=200~50"},
        {"delay=7~7 chance=1% reset-after-read", 10'000, 7, 7, "delay=7~7 chance=1% reset-after-read"},
    };
    for (const auto& c : cases) {
        const ReplyPlan plan = ReplyTable::fromText(std::string("openVPN ") + c.words).planFor(0x8003);
        EXPECT_EQ(plan.chance, c.chance) << c.words;
        EXPECT_EQ(plan.delay.count(), c.delay) << c.words;
        EXPECT_EQ(plan.jitter.count(), c.jitter) << c.words;
        EXPECT_EQ(plan.words(), c.shown) << c.words;
        EXPECT_TRUE(plan.draws()) << c.words;
        EXPECT_TRUE(ReplyTable::fromText(std::string("openVPN ") + c.words).draws()) << c.words;
    }
    EXPECT_FALSE(ReplyTable::fromText("openVPN delay=5 reset\n").draws());
    const std::string needs = "needs a chance above 0% and below 100%, with at most four decimals";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"openVPN chance=0% reset", "line 1, column 9: \"chance=0%\" " + needs},
        {"openVPN chance=100% reset", "line 1, column 9: \"chance=100%\" " + needs},
        {"openVPN chance=30 reset", "line 1, column 9: \"chance=30\" " + needs},
        {"openVPN chance=% reset", "line 1, column 9: \"chance=%\" " + needs},
        {"openVPN chance=1.% reset", "line 1, column 9: \"chance=1.%\" " + needs},
        {"openVPN chance=.5% reset", "line 1, column 9: \"chance=.5%\" " + needs},
        {"openVPN chance=0.00001% reset", "line 1, column 9: \"chance=0.00001%\" " + needs},
        {"openVPN chance=-1% reset", "line 1, column 9: \"chance=-1%\" " + needs},
        {"openVPN chance=1e1% reset", "line 1, column 9: \"chance=1e1%\" " + needs},
        {"openVPN chance=30% {\"flag\": true}",
         "line 1, column 9: chance=30% needs a fault word whose chance it gives: one of close, no-reply, reset, "
         "reset-after-read, garbage, too-long and cut=N"},
        {"openVPN chance=30% delay=5",
         "line 1, column 9: chance=30% needs a fault word whose chance it gives: one "
         "of close, no-reply, reset, reset-after-read, garbage, too-long and cut=N"},
        {"openVPN delay=20~30", "line 1, column 9: \"delay=20~30\": a delay less its jitter would be below 0"},
        {"openVPN delay=20~0", "line 1, column 9: \"delay=20~0\": ~0 draws nothing, leave it out"},
        {"openVPN delay=20~x", "line 1, column 9: \"delay=20~x\" needs whole numbers up to 86400000"},
        {"openVPN delay=~5", "line 1, column 9: \"delay=~5\" needs whole numbers up to 86400000"},
        {"openVPN chance=5% chance=6% reset", "line 1, column 19: \"chance\" twice on one line"},
        {"openVPN chance=5% reset {\"msg1\": \"" + std::string(4000, 'a') + "\"}",
         "line 1, column 25: the reply text would exceed the 4096 bytes that the library reads (too-long sends such a "
         "reply on purpose)"},
    };
    for (const auto& [line, message] : refused) EXPECT_EQ(refusal(line + "\n").first, message) << line;
}

// A draw is the seed's, the round's, the line's and the turn's: the same again for the same four,
// spread as the chance says, the delay within its jitter, both ends included.
TEST(StandInReplies, ADrawIsTheSameForItsSeedLineAndTurnAlone) {
    const ReplyTable table = ReplyTable::fromText(
        "openVPN delay=10~3 chance=30% reset {\"flag\": true, \"msg1\": \"through\"}\n"
        "getBalance chance=30% cut=9\n");
    const ReplyPlan plan = table.planFor(0x8003);
    std::size_t faults = 0;
    std::vector<long> delays;
    std::vector<bool> outcomes;
    for (std::size_t turn = 0; turn < 10'000; ++turn) {
        const ReplyPlan one = drawn(plan, 42, 0, turn);
        EXPECT_FALSE(one.draws());
        EXPECT_EQ(one.drawnFrom, "delay=10~3 chance=30% reset");
        const bool fault = one.ending == ReplyPlan::Ending::resetUnread;
        EXPECT_TRUE(fault || one.ending == ReplyPlan::Ending::reply);
        EXPECT_EQ(one.reply.msg1, "through");
        faults += fault ? 1 : 0;
        outcomes.push_back(fault);
        delays.push_back(one.delay.count());
        const ReplyPlan again = drawn(plan, 42, 0, turn);
        EXPECT_EQ(again.ending, one.ending);
        EXPECT_EQ(again.delay, one.delay);
    }
    EXPECT_GT(faults, 2'800u);
    EXPECT_LT(faults, 3'200u);
    EXPECT_EQ(*std::min_element(delays.begin(), delays.end()), 7);
    EXPECT_EQ(*std::max_element(delays.begin(), delays.end()), 13);
    // Another seed, round or line draws another sequence.
    const auto sequence = [](const ReplyPlan& p, std::uint64_t seed, std::uint64_t round) {
        std::vector<bool> drawnFaults;
        for (std::size_t turn = 0; turn < 10'000; ++turn) {
            drawnFaults.push_back(drawn(p, seed, round, turn).ending != ReplyPlan::Ending::reply);
        }
        return drawnFaults;
    };
    EXPECT_EQ(sequence(plan, 42, 0), outcomes);
    EXPECT_NE(sequence(plan, 43, 0), outcomes);
    EXPECT_NE(sequence(plan, 42, 1), outcomes);
    EXPECT_NE(sequence(table.planFor(0x8006), 42, 0), outcomes);
    // A cut missed sends the reply whole.
    for (std::size_t turn = 0; turn < 20; ++turn) {
        const ReplyPlan cut = drawn(table.planFor(0x8006), 42, 0, turn);
        EXPECT_EQ(cut.cutAt, cut.ending == ReplyPlan::Ending::cut ? 9u : 0u);
    }
}

}  // namespace
