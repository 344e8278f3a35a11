/*
 * Pins down the exact text `Bean::getJson` writes: keys in sorted order, no spaces, a line feed at
 * the end. One test fixes a whole text and its length; a parameterised suite then varies only
 * `msg1` but compares the full output, so damage to neighbouring fields shows as well. The last
 * two tests take the integers to the ends of their ranges.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "rireruve/Bean.h"

namespace {

// Begins with the comma that follows the `msg1` value, so a case's expected literal fits directly
// in front. Its 32770 must equal the type the suite below gives to `Bean`.
const std::string kDefaultsAfterMsg1 =
    ",\"msg2\":\"\",\"msg3\":\"\",\"msg4\":\"\",\"msg5\":\"\",\"type\":32770,\"width\":-1,\"x\":-1,\"y\":-1}\n";

TEST(RequestText, WorkedExampleIsExactTo116Bytes) {
    Bean bean(32770);
    bean.msg1 = "a";
    const std::string text = bean.getJson();
    EXPECT_EQ(text,
              "{\"flag\":false,\"height\":-1,\"msg1\":\"a\",\"msg2\":\"\",\"msg3\":\"\",\"msg4\":\"\","
              "\"msg5\":\"\",\"type\":32770,\"width\":-1,\"x\":-1,\"y\":-1}\n");
    EXPECT_EQ(text.size(), 116u);
    EXPECT_EQ(bean.getJson(), text) << "writing twice gives the same text";
}

struct TextCase {
    const char* name;
    std::string field;     // bytes of msg1
    std::string expected;  // how msg1 is written, quotes included
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class RequestTextEscapes : public ::testing::TestWithParam<TextCase> {};

TEST_P(RequestTextEscapes, WritesTheFieldByTheEscapeTable) {
    Bean bean(32770);
    bean.msg1 = GetParam().field;
    EXPECT_EQ(bean.getJson(), "{\"flag\":false,\"height\":-1,\"msg1\":" + GetParam().expected + kDefaultsAfterMsg1);
}

// Texts holding a NUL pass their length, because a `std::string` built from a bare literal stops
// at the first one: `a\0b` with length 3 reaches the writer whole, and only `a` is written. Case
// names become test names, so they must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestTextEscapes,
    ::testing::Values(TextCase{"empty", "", "\"\""}, TextCase{"quote_and_line_feed", "q\"\n", "\"q\\\"\\n\""},
                      TextCase{"escape_byte_upper_hex", "\x1b", "\"\\u001B\""},
                      TextCase{"named_escapes", "\\\b\f\n\r\t", "\"\\\\\\b\\f\\n\\r\\t\""},
                      TextCase{"other_controls", std::string("\x01\x0b\x1f", 3), "\"\\u0001\\u000B\\u001F\""},
                      TextCase{"slash_and_del_unchanged", "/\x7f", "\"/\x7f\""},
                      TextCase{"utf8_unchanged", "\xe4\xb8\xad", "\"\xe4\xb8\xad\""},
                      TextCase{"invalid_utf8_unchanged", "\xff\x80\xc3", "\"\xff\x80\xc3\""},
                      TextCase{"nul_ends_the_text", std::string("a\0b", 3), "\"a\""},
                      TextCase{"leading_nul_gives_empty", std::string("\0\"", 2), "\"\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestText, EveryTextFieldAndIntegerInItsSortedPlace) {
    Bean bean(std::numeric_limits<std::int64_t>::min());
    bean.msg1 = "1";
    bean.msg2 = "2";
    bean.msg3 = "3";
    bean.msg4 = "4";
    bean.msg5 = "5";
    bean.flag = true;
    bean.x = std::numeric_limits<std::int32_t>::min();
    bean.y = std::numeric_limits<std::int32_t>::max();
    bean.width = 0;
    bean.height = 7;
    EXPECT_EQ(bean.getJson(),
              "{\"flag\":true,\"height\":7,\"msg1\":\"1\",\"msg2\":\"2\",\"msg3\":\"3\",\"msg4\":\"4\","
              "\"msg5\":\"5\",\"type\":-9223372036854775808,\"width\":0,\"x\":-2147483648,"
              "\"y\":2147483647}\n");
}

TEST(RequestText, TypeCoversTheSigned64BitRange) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-1, "-1"},
        {0x8001, "32769"},
        {0, "0"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [type, written] : cases) {
        const std::string text = Bean(type).getJson();
        // Searching with the key before and the next key after rejects a number that is cut short
        // or runs on. The 64-bit maximum narrowed to 32 bits, for instance, would read -1.
        EXPECT_NE(text.find(std::string(",\"type\":") + written + ",\"width\""), std::string::npos) << text;
    }
}

}  // namespace
