/*
 * Feeds reply texts to the record's JSON reader and checks which fields of a Bean they set. A
 * parameterized table decodes each text into a new record and compares it, through fieldsOf, with
 * a second record changed by hand, so a field set by mistake fails as well as a field missed.
 * Three further tests cover what the table does not: a record that already holds values, a null
 * pointer, and nesting far deeper than a recursive reader could follow. A rule runs through them
 * all: an invalid text changes no field, even when valid members come before the error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rireruve/Bean.h"
#include "support/bean_text.h"

namespace {

using rireruve::testing::decode;
using rireruve::testing::fieldsOf;

struct ReplyCase {
    // Also becomes the test's name through the generator at the end of the table, so it must be
    // unique and use only letters, digits and underscores.
    const char* name;
    // A std::string and not a C string, because two cases hold a NUL byte and need their length
    // given.
    std::string text;
    std::function<void(Bean&)> expectedChange;  // applied to a new reply record
};

// GoogleTest finds this by argument lookup and prints the case name on a failure; without it the
// failure would show the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }


// The expected change for texts that are invalid, or whose members are all refused or unknown.
void unchanged(Bean&) {}

class ReplyText : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyText, FillsExactlyTheAcceptedFields) {
    Bean reply(0);
    // Both records start as Bean(0), so any difference between them comes from the text alone.
    decode(reply, GetParam().text);
    Bean expected(0);
    GetParam().expectedChange(expected);
    EXPECT_EQ(fieldsOf(reply), fieldsOf(expected)) << "reply text: " << GetParam().text;
}

// Members of the wrong kind are skipped one by one, while a syntax error discards the whole text.
// The int32 fields take only plain integers in range: 5.0 and 1e2 are refused. The type takes any
// JSON number within int64 and drops its fraction: -12.9 gives -12, 123e-2 gives 1. The case
// 92233720368547758.07e2 must give exactly 9223372036854775807, which a double cannot hold. Of
// duplicate keys only the last counts, even when refused: "a" followed by 7 leaves msg1 empty, not
// "a".
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyText,
    ::testing::Values(
        ReplyCase{"flag_and_msg1", R"({"flag":true,"msg1":"ok"})",
                  [](Bean& b) { b.flag = true; b.msg1 = "ok"; }},
        ReplyCase{"msg4_msg5", R"({"msg4":"d","msg5":"e"})", [](Bean& b) { b.msg4 = "d"; b.msg5 = "e"; }},
        ReplyCase{"empty_text", "", unchanged},
        ReplyCase{"not_json", "not json", unchanged},
        ReplyCase{"array_root", "[1,2]", unchanged},
        ReplyCase{"number_root", "5", unchanged},
        ReplyCase{"string_root", R"("msg1")", unchanged},
        ReplyCase{"comments_around", "/* note */ {\"flag\":true} // end", [](Bean& b) { b.flag = true; }},
        ReplyCase{"trailing_bytes", R"({"flag":true}xyz)", [](Bean& b) { b.flag = true; }},
        ReplyCase{"trailing_unclosed_comment", "{\"flag\":true} /* open", [](Bean& b) { b.flag = true; }},
        ReplyCase{"comment_before_key_and_after_value",
                  "{ // first\n \"msg1\" : /*v*/ \"a\" /*after*/ , /*k*/ \"x\":1}",
                  [](Bean& b) { b.msg1 = "a"; b.x = 1; }},
        ReplyCase{"comment_in_empty_object", "{/**/}", unchanged},
        ReplyCase{"integers_refused_by_form_and_range",
                  R"({"x":5.0,"y":"7","width":3000000000,"height":-3000000000})", unchanged},
        ReplyCase{"integers_refused_exponent_bool", R"({"x":1e2,"y":true,"width":null,"height":[1]})", unchanged},
        ReplyCase{"int32_limits", R"({"x":-2147483648,"y":2147483647,"width":0,"height":-0})",
                  [](Bean& b) { b.x = INT32_MIN; b.y = INT32_MAX; b.width = 0; b.height = 0; }},
        ReplyCase{"int32_just_outside", R"({"x":-2147483649,"y":2147483648})", unchanged},
        ReplyCase{"type_true", R"({"type":true})", [](Bean& b) { b.type = 1; }},
        ReplyCase{"type_false", R"({"type":false})", [](Bean& b) { b.type = 0; }},
        ReplyCase{"type_negative_fraction", R"({"type":-12.9})", [](Bean& b) { b.type = -12; }},
        ReplyCase{"type_exponent", R"({"type":1.5e3})", [](Bean& b) { b.type = 1500; }},
        ReplyCase{"type_negative_exponent", R"({"type":123e-2})", [](Bean& b) { b.type = 1; }},
        ReplyCase{"type_int64_min", R"({"type":-9223372036854775808})",
                  [](Bean& b) { b.type = INT64_MIN; }},
        ReplyCase{"type_int64_max_with_fraction", R"({"type":9223372036854775807.9})",
                  [](Bean& b) { b.type = INT64_MAX; }},
        ReplyCase{"type_exact_large_via_exponent", R"({"type":92233720368547758.07e2})",
                  [](Bean& b) { b.type = INT64_MAX; }},
        ReplyCase{"type_below_int64_min", R"({"type":-9223372036854775809})", unchanged},
        ReplyCase{"type_above_int64_max", R"({"type":9223372036854775808})", unchanged},
        ReplyCase{"type_huge_exponent", R"({"type":1e400})", unchanged},
        ReplyCase{"type_tiny_exponent", R"({"type":-1e-400})", [](Bean& b) { b.type = 0; }},
        ReplyCase{"type_zero_huge_exponent", R"({"type":0e999999999999})", [](Bean& b) { b.type = 0; }},
        ReplyCase{"type_string_refused", R"({"type":"5"})", unchanged},
        ReplyCase{"flag_number_refused", R"({"flag":1})", unchanged},
        ReplyCase{"flag_string_refused", R"({"flag":"true"})", unchanged},
        ReplyCase{"texts_refuse_numbers_and_booleans", R"({"msg1":5,"msg2":true,"msg3":null,"msg4":{}})", unchanged},
        ReplyCase{"last_duplicate_wins", R"({"msg1":"a","msg1":"b"})", [](Bean& b) { b.msg1 = "b"; }},
        ReplyCase{"last_duplicate_refused_keeps_value", R"({"msg1":"a","msg1":7})", unchanged},
        ReplyCase{"escaped_nul_ends_text", R"({"msg1":"x\u0000y"})", [](Bean& b) { b.msg1 = "x"; }},
        ReplyCase{"bmp_escape_to_utf8", R"({"msg1":"\u4e2d"})", [](Bean& b) { b.msg1 = "\xe4\xb8\xad"; }},
        ReplyCase{"surrogate_pair_to_utf8", R"({"msg1":"\ud83d\ude00"})",
                  [](Bean& b) { b.msg1 = "\xf0\x9f\x98\x80"; }},
        ReplyCase{"lone_low_surrogate_kept", R"({"msg1":"\udc00"})", [](Bean& b) { b.msg1 = "\xed\xb0\x80"; }},
        ReplyCase{"high_surrogate_then_non_low_invalid", R"({"flag":true,"msg1":"\ud800\u0041"})", unchanged},
        ReplyCase{"high_surrogate_alone_invalid", R"({"flag":true,"msg1":"\ud800"})", unchanged},
        ReplyCase{"named_escapes", R"({"msg2":"\"\\\/\b\f\n\r\t"})", [](Bean& b) { b.msg2 = "\"\\/\b\f\n\r\t"; }},
        ReplyCase{"unknown_escape_invalid", R"({"flag":true,"msg1":"\x"})", unchanged},
        ReplyCase{"raw_control_bytes_in_text", "{\"msg1\":\"a\tb\nc\x01\"}", [](Bean& b) { b.msg1 = "a\tb\nc\x01"; }},
        ReplyCase{"raw_high_bytes_in_text", "{\"msg1\":\"\xff\xfe\"}", [](Bean& b) { b.msg1 = "\xff\xfe"; }},
        ReplyCase{"escaped_key_matches", R"({"fl\u0061g":true,"\u006dsg1":"k"})",
                  [](Bean& b) { b.flag = true; b.msg1 = "k"; }},
        ReplyCase{"key_with_nul_does_not_match", R"({"msg1\u0000":"k"})", unchanged},
        ReplyCase{"keys_match_with_case", R"({"Flag":true,"MSG1":"k","typ":1,"types":2})", unchanged},
        ReplyCase{"nested_members_ignored", R"({"a":{"flag":true,"msg1":"no"},"b":[{"x":1}],"x":3})",
                  [](Bean& b) { b.x = 3; }},
        ReplyCase{"nul_ends_the_text", std::string("{\"flag\":true}\0garbage", 22), [](Bean& b) { b.flag = true; }},
        ReplyCase{"nul_cuts_an_object", std::string("{\"flag\":true\0}", 14), unchanged},
        ReplyCase{"leading_zero_invalid", R"({"flag":true,"x":01})", unchanged},
        ReplyCase{"bare_minus_invalid", R"({"flag":true,"x":-})", unchanged},
        ReplyCase{"trailing_comma_invalid", R"({"flag":true,})", unchanged},
        ReplyCase{"comment_between_key_and_colon_invalid", R"({"flag"/**/:true})", unchanged},
        ReplyCase{"mismatched_brackets_invalid", R"({"flag":true,"a":[1}})", unchanged},
        ReplyCase{"unterminated_object_invalid", R"({"flag":true)", unchanged},
        ReplyCase{"unterminated_string_invalid", R"({"msg1":"abc)", unchanged},
        ReplyCase{"single_quotes_invalid", R"({'flag':true})", unchanged}),
    [](const auto& info) { return std::string(info.param.name); });

// A new record cannot show whether a failed decode resets fields to their defaults, so this one
// starts with values that differ from them.
TEST(ReplyText, InvalidTextLeavesAFilledRecordEntirelyUnchanged) {
    Bean filled(42);
    filled.msg1 = "keep";
    filled.flag = true;
    filled.x = 9;
    const std::string before = fieldsOf(filled);
    // The fourth text has good members but no closing brace. The fifth is complete, and its
    // trailing space and NUL do not spoil it.
    for (const char* text : {"", "not json", "[1,2]", R"({"msg1":"new","flag":false,)",
                             R"({"msg1":"new","x":1,"flag":false} )" "\0"}) {
        decode(filled, text);
    }
    // The last text is valid: only it changes anything.
    Bean expected(42);
    // The flag needs no line here: the last text sets it to false, which is what a new record
    // holds.
    expected.msg1 = "new";
    expected.x = 1;
    EXPECT_EQ(fieldsOf(filled), fieldsOf(expected));
    // Puts back the three values the valid text replaced, so that the record matches the earlier
    // snapshot again.
    filled.msg1 = "keep";
    filled.flag = true;
    filled.x = 9;
    // The same members as in the valid text, but without the closing brace: none of the three may
    // be taken over.
    decode(filled, R"({"msg1":"new","flag":false,"x":1)");
    EXPECT_EQ(fieldsOf(filled), before);
}

// Calls setJson itself, since the point is the null pointer that reaches the record.
TEST(ReplyText, NullTextChangesNothing) {
    Bean reply(0);
    reply.setJson(nullptr);
    EXPECT_EQ(fieldsOf(reply), fieldsOf(Bean(0)));
}

// A reader that calls itself for each level could run out of stack at 100000 levels, so this test
// guards the way nested values are skipped.
TEST(ReplyText, DeepNestingIsSkippedWithoutLimit) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Bean reply(0);
    // The flag comes after the nested value, so it is set only if the reader finds the exact end
    // of all 100000 arrays.
    decode(reply, "{\"a\":" + deep + ",\"flag\":true}");
    EXPECT_TRUE(reply.flag);
    Bean unbalanced(0);
    // Here the final brace meets an open array. The flag stands before the error and must still be
    // dropped, because the text as a whole is invalid.
    decode(unbalanced, "{\"flag\":true,\"a\":" + std::string(100000, '[') + "}");
    EXPECT_FALSE(unbalanced.flag);
}

}  // namespace
