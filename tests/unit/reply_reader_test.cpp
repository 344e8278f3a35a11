#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "record/reply_reader.h"
#include "rireruve/Bean.h"
#include "standin/notation/distinct_records.h"
#include "support/bean_text.h"

namespace {

using rireruve::record::ByteSearch;
using rireruve::record::decodeIfSettled;
using rireruve::record::readReply;
using rireruve::record::ReplyStream;
using rireruve::testing::decode;
using rireruve::testing::fieldsOf;

// Both searches for the ends of plain runs in strings: the machine's own and the plain one.
constexpr ByteSearch kSearches[] = {ByteSearch::native, ByteSearch::plain};

const char* nameOf(ByteSearch search) { return search == ByteSearch::native ? "native search" : "plain search"; }

// A reply that comes in pieces of the given sizes (the last size repeats), into one buffer, as
// the channel's receives bring it; it counts how much the reader asked for.
class PiecesStream : public ReplyStream {
public:
    PiecesStream(const std::string& text, std::vector<std::size_t> sizes)
        : text_(text), sizes_(std::move(sizes)), buffer_(text.size() + 1) {}

    const char* buffer() const { return buffer_.data(); }
    std::size_t capacity() const { return text_.size(); }
    std::size_t delivered() const { return delivered_; }
    // How often it was asked again after it had said that no more would come.
    std::size_t askedAfterTheEnd() const { return emptyAnswers_ > 0 ? emptyAnswers_ - 1 : 0; }

    std::size_t receiveMore() override {
        const std::size_t size = sizes_[std::min(next_, sizes_.size() - 1)];
        ++next_;
        const std::size_t n = std::min(size, text_.size() - delivered_);
        std::memcpy(buffer_.data() + delivered_, text_.data() + delivered_, n);
        delivered_ += n;
        if (n == 0) ++emptyAnswers_;
        return n;
    }

private:
    const std::string text_;
    const std::vector<std::size_t> sizes_;
    std::vector<char> buffer_;
    std::size_t delivered_ = 0;
    std::size_t next_ = 0;
    std::size_t emptyAnswers_ = 0;
};

// What the channel makes of `text` when it arrives in such pieces.
std::string readInPieces(const std::string& text, std::vector<std::size_t> sizes, ByteSearch search,
                         std::size_t* delivered = nullptr) {
    PiecesStream stream(text, std::move(sizes));
    Bean reply(0);
    readReply(stream.buffer(), stream.capacity(), stream, reply, search);
    if (delivered != nullptr) *delivered = stream.delivered();
    return fieldsOf(reply);
}

struct ReplyCase {
    const char* name;
    std::string text;
    std::function<void(Bean&)> expectedChange;  // applied to a new reply record
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

void unchanged(Bean&) {}

class ReplyText : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyText, FillsExactlyTheAcceptedFields) {
    Bean reply(0);
    decode(reply, GetParam().text);
    Bean expected(0);
    GetParam().expectedChange(expected);
    EXPECT_EQ(fieldsOf(reply), fieldsOf(expected)) << "reply text: " << GetParam().text;
    for (const ByteSearch search : kSearches) {
        Bean settled(0);
        decodeIfSettled(GetParam().text.data(), GetParam().text.size(), settled, search);
        EXPECT_EQ(fieldsOf(settled), fieldsOf(expected)) << nameOf(search);
    }
}

// Every cut of the text into two pieces, and the text a byte at a time: the reader goes on where
// it stood when the bytes ran out, and reads it as it reads the whole.
TEST_P(ReplyText, ReadsAlikeInAnyPieces) {
    const std::string& text = GetParam().text;
    if (text.empty()) return;
    Bean expected(0);
    GetParam().expectedChange(expected);
    for (const ByteSearch search : kSearches) {
        EXPECT_EQ(readInPieces(text, {1}, search), fieldsOf(expected)) << nameOf(search) << ", byte by byte";
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            EXPECT_EQ(readInPieces(text, {cut, text.size()}, search), fieldsOf(expected))
                << nameOf(search) << ", cut after " << cut << " bytes";
        }
    }
}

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
        ReplyCase{"service_reply_all_eleven",
                  R"({"flag":true,"height":-1,"msg1":"a","msg2":"10.8.0.6","msg3":"","msg4":"","msg5":"",)"
                  R"("type":32771,"width":-1,"x":0,"y":-1})",
                  [](Bean& b) { b.flag = true; b.msg1 = "a"; b.msg2 = "10.8.0.6"; b.type = 32771; b.x = 0; }},
        ReplyCase{"keys_one_byte_off_the_eleven",
                  R"({"msg0":"a","msg6":"b","msg1x":"c","ms1":"d","xy":1,"heights":2,"widt":3,"flags":true,"y ":4,"flag":true})",
                  [](Bean& b) { b.flag = true; }},
        ReplyCase{"blanks_between_keys_and_colons", "{\"msg1\" :\"a\",\"x\"\t:2,\"height\"\n:3}",
                  [](Bean& b) { b.msg1 = "a"; b.x = 2; b.height = 3; }},
        ReplyCase{"last_key_near_the_end", R"({"flag":true,"y":2})", [](Bean& b) { b.flag = true; b.y = 2; }},
        ReplyCase{"whole_text_shorter_than_a_word", R"({"x":1})", [](Bean& b) { b.x = 1; }},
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

TEST(ReplyText, InvalidTextLeavesAFilledRecordEntirelyUnchanged) {
    Bean filled = rireruve::standin::distinctRecords()[0];
    const std::string before = fieldsOf(filled);
    for (const char* text : {"", "not json", "[1,2]", R"({"msg1":"new","flag":false,)",
                             R"({"msg1":"new","x":1,"flag":false} )"
                             "\0"}) {
        decode(filled, text);
    }
    // The last text is valid: only it changes anything, and only the fields it names.
    Bean expected = rireruve::standin::distinctRecords()[0];
    expected.msg1 = "new";
    expected.x = 1;
    expected.flag = false;
    EXPECT_EQ(fieldsOf(filled), fieldsOf(expected));
    filled = rireruve::standin::distinctRecords()[0];
    decode(filled, R"({"msg1":"new","flag":false,"x":1)");
    EXPECT_EQ(fieldsOf(filled), before);
}

// The reader asks for no byte past the one that settles the reply: the closing brace, the byte
// that makes the text invalid, the root that is no object.
TEST(ReplyText, StopsReceivingAtTheByteThatSettlesTheReply) {
    const struct {
        std::string text;
        std::size_t settledAfter;
    } cases[] = {{R"({"flag":true}xyz)", 13},
                 {R"({"flag":true,"x":1} more)", 19},
                 {R"({"flag":tru! and on)", 12},
                 {R"([1,2] and on)", 1},
                 {std::string("{\"x\":1\0, and on", 16), 7}};
    for (const auto& c : cases) {
        for (const ByteSearch search : kSearches) {
            std::size_t delivered = 0;
            readInPieces(c.text, {1}, search, &delivered);
            EXPECT_EQ(delivered, c.settledAfter) << c.text << ", " << nameOf(search);
        }
    }
}

// A receive that brings nothing means the service closed: asking again would only repeat it. Cut
// replies that end in each of the reader's places, a byte at a time.
TEST(ReplyText, StopsAskingOnceAReceiveBringsNothing) {
    for (const char* cut : {"{\"msg1\":\"ab", "{\"msg1\":\"a\\u00", "{\"flag\":tr", "{\"x\":1", "{\"a\":[1,{\"b\"",
                            "{\"x\":1 /* open", "{\"x\":1 /", "{\"ms", ""}) {
        for (const ByteSearch search : kSearches) {
            PiecesStream stream(cut, {1});
            Bean reply(0);
            readReply(stream.buffer(), stream.capacity(), stream, reply, search);
            EXPECT_EQ(stream.askedAfterTheEnd(), 0u) << cut << ", " << nameOf(search);
            EXPECT_EQ(fieldsOf(reply), fieldsOf(Bean(0))) << cut;
        }
    }
}

// A zero byte ends the reply text wherever it stands, inside a text too, so the reply is cut
// there: at every place around the block edges of either search, received whole or a byte at a
// time, the reader gives the default reply and asks for no byte past the zero.
TEST(ReplyText, ZeroByteInsideATextCutsTheReply) {
    for (const ByteSearch search : kSearches) {
        for (std::size_t length = 0; length <= 48; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                const std::string prefix = "{\"flag\":true,\"msg1\":\"" + std::string(at, 'a');
                const std::string text = prefix + '\0' + std::string(length - at, 'B') + "\"}";
                ASSERT_EQ(readInPieces(text, {text.size()}, search), fieldsOf(Bean(0)))
                    << "zero after " << at << " of " << length << ", " << nameOf(search);
                std::size_t delivered = 0;
                readInPieces(text, {1}, search, &delivered);
                ASSERT_EQ(delivered, prefix.size() + 1)
                    << "zero after " << at << " of " << length << ", " << nameOf(search);
            }
        }
    }
}

// Escapes and quotes at every place around the block edges of either search, in texts of every
// length up to three blocks of the wider one.
TEST(ReplyText, EscapesAtEveryPlaceOfABlock) {
    const struct {
        const char* written;
        const char* decoded;
    } escapes[] = {{"\\\"", "\""},
                   {"\\\\", "\\"},
                   {"\\n", "\n"},
                   {"\\u4e2d", "\xe4\xb8\xad"},
                   {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
                   {"\\u0041", "A"},
                   {"\xe6\xb5\x8b", "\xe6\xb5\x8b"}};
    for (const ByteSearch search : kSearches) {
        for (std::size_t length = 0; length <= 48; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                for (const auto& escape : escapes) {
                    const std::string before(at, 'a'), after(length - at, 'b');
                    const std::string text = "{\"msg1\":\"" + before + escape.written + after + "\",\"flag\":true}";
                    Bean reply(0);
                    ASSERT_TRUE(decodeIfSettled(text.data(), text.size(), reply, search)) << text;
                    ASSERT_EQ(reply.msg1, before + escape.decoded + after) << text << ", " << nameOf(search);
                    ASSERT_TRUE(reply.flag) << text;
                }
            }
        }
    }
}

TEST(ReplyText, NullTextChangesNothing) {
    Bean reply(0);
    reply.setJson(nullptr);
    EXPECT_EQ(fieldsOf(reply), fieldsOf(Bean(0)));
}

TEST(ReplyText, DeepNestingIsSkippedWithoutLimit) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Bean reply(0);
    decode(reply, "{\"a\":" + deep + ",\"flag\":true}");
    EXPECT_TRUE(reply.flag);
    Bean unbalanced(0);
    decode(unbalanced, "{\"flag\":true,\"a\":" + std::string(100000, '[') + "}");
    EXPECT_FALSE(unbalanced.flag);
}

// A reply kept in one of the record's own texts and decoded into that record: the same fields as
// from a copy elsewhere, whichever text holds it, and no copy between overlapping bytes (ASan).
TEST(ReplyFromTheRecordItself, GivesTheFieldsACopyElsewhereGives) {
    std::string Bean::*const texts[] = {&Bean::msg1, &Bean::msg2, &Bean::msg3, &Bean::msg4, &Bean::msg5};
    // Texts without escapes, which are read where they stand, longer than a short string's room,
    // and one with an escape, which is decoded apart.
    std::vector<std::string> replies = {
        R"({"msg2":"hello","msg1":"abcdefghijklmnopqrstuvwxyz","msg3":"0123456789012345678901234",)"
        R"("msg4":"a\u00e9b","msg5":"ABCDEFGHIJKLMNOPQRSTUVWXYZ","type":7})",
    };
    // For each text as the source, a reply with a later text first, then the source's own text,
    // longer than the bytes before it. The record's texts change in their order, msg1 first: read
    // in place, the source's new text would overwrite the later text's bytes before that one is
    // copied, and it would be copied onto the bytes it is copied from (msg5's only fault, which
    // AddressSanitizer reports).
    for (int source = 1; source <= 5; ++source) {
        const int other = source == 5 ? 4 : source + 1;
        replies.push_back(R"({"msg)" + std::to_string(other) + R"(":"abcdefgh","msg)" + std::to_string(source) +
                          R"(":"0123456789012345678901234567890123456789","flag":true})");
    }
    for (const std::string& reply : replies) {
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            for (const std::string& prefix : {std::string(), std::string("{} ")}) {
                // A text the reply leaves out keeps what it held: the reply itself.
                Bean elsewhere(0);
                elsewhere.*texts[i] = prefix + reply;
                std::string copy = prefix + reply;
                elsewhere.setJson(copy.data() + prefix.size());
                Bean itself(0);
                std::string& source = itself.*texts[i];
                source = prefix + reply;
                itself.setJson(&source[prefix.size()]);
                EXPECT_EQ(fieldsOf(itself), fieldsOf(elsewhere))
                    << "msg" << i + 1 << " after " << prefix.size() << " bytes holding " << reply;
            }
        }
    }
}

}  // namespace
