// The reply reader against its oracle (support/reply_oracle.h): JsonCpp's Json::Reader with the
// record's field rules, and the reasoned exemptions where the reader deliberately reads otherwise.
// Nothing else may differ.
//
// Inputs: every file of the JSONTestSuite corpus in the shared test data, each as is and as a
// member value; generated replies from a fixed seed; and truncations and byte flips of some.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rireruve/Bean.h"
#include "standin/notation/distinct_records.h"
#include "support/bean_text.h"
#include "support/jsoncpp_tokens.h"
#include "support/reply_exemptions.h"
#include "support/reply_oracle.h"

#ifndef RIRERUVE_JSON_TEST_SUITE_DIR
#error "RIRERUVE_JSON_TEST_SUITE_DIR must name the JSONTestSuite folder of the shared test data"
#endif

namespace {

using rireruve::testing::decode;
using rireruve::testing::fieldsOf;
using rireruve::testing::quoted;
using namespace rireruve::testing::oracle;

// ---- The comparison ---------------------------------------------------------------------------

std::string shown(const std::string& input) {
    // Corpus and deeply nested inputs can run to many kilobytes. The cut is made on the raw bytes,
    // before quoting, and the full size follows so that a shortened input is not taken for the
    // whole one.
    constexpr std::size_t kShownBytes = 400;
    if (input.size() <= kShownBytes) return quoted(input);
    return quoted(input.substr(0, kShownBytes)) + "... (" + std::to_string(input.size()) + " bytes)";
}

// Feeds one input at a time to the reader and to the oracle, from two starting records, and keeps
// the tallies of a whole test. A disagreement does not stop the run: check() reports it and goes
// on. A test calls check() for each input and expectAgreement() once at the end.
class Differential {
public:
    // The oracle is built once per input and then asked for each record, because what a reply
    // leaves behind depends on what the record held before. A field that is refused or absent must
    // keep its old value, which only a filled starting record can show.
    void check(const std::string& label, const std::string& input) {
        ++inputs_;
        const ReplyOracle oracle(input);
        for (const Bean& record : records_) {
            // decode() writes into the record it is given, so each round starts from a fresh copy
            // and leaves records_ as it was.
            Bean ours = record;
            decode(ours, input);
            const Verdict expected = oracle.after(record);
            used_ |= expected.exemptions;
            // Counted from the oracle's record, not the reader's, so the balance that a test
            // demands of its inputs does not shift with the reader under test.
            if (fieldsOf(expected.record) != fieldsOf(record)) ++changed_;
            // Equal fields are not enough: an oracle that reports a fault of its own counts as a
            // mismatch too, since its answer then proves nothing.
            if (fieldsOf(ours) == fieldsOf(expected.record) && expected.oracleFault.empty()) {
                continue;
            }
            // The count goes up for each mismatch, while the messages stop after the first twenty.
            // expectAgreement() can thus still give the full total.
            if (++mismatches_ <= kShownMismatches) {
                ADD_FAILURE() << label << "\n  input:    " << shown(input) << "\n  reader:   " << fieldsOf(ours)
                              << "\n  expected: " << fieldsOf(expected.record) << "\n  from:     " << fieldsOf(record)
                              << "\n  exemptions applied: " << namesOf(expected.exemptions)
                              << "\n  oracle fault: " << expected.oracleFault;
            }
        }
    }

    // Gives the total of mismatches, and records the number of inputs and the union of the
    // exemptions applied as properties in the test report. It reads the tallies as they stand, so
    // it has to come after the last check().
    void expectAgreement() {
        EXPECT_EQ(mismatches_, 0u) << "disagreements over " << inputs_ << " inputs (the first " << kShownMismatches
                                   << " are shown)";
        ::testing::Test::RecordProperty("inputs", std::to_string(inputs_));
        ::testing::Test::RecordProperty("exemptions_applied", namesOf(used_));
    }

    std::size_t changed() const { return changed_; }
    // Counted per input and per record, as changed_ is, so that the two can be compared: 4000
    // inputs with two records are 8000 comparisons.
    std::size_t comparisons() const { return inputs_ * records_.size(); }

private:
    static constexpr std::size_t kShownMismatches = 20;
    // Records whose every field differs from what replies usually carry, so that "unchanged" shows.
    const std::array<Bean, 2> records_ = rireruve::standin::distinctRecords();
    std::size_t inputs_ = 0;
    std::size_t mismatches_ = 0;
    std::size_t changed_ = 0;
    // A union of exemption bits over all comparisons, in the form namesOf() takes.
    unsigned used_ = 0;
};

// ---- Generated replies ------------------------------------------------------------------------

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool oneIn(std::size_t n) { return below(n) == 0; }
    // The index of one of the weights, each index as likely as its weight: one draw below their sum.
    template <std::size_t N>
    std::size_t weighted(const std::size_t (&weights)[N]) {
        std::size_t total = 0;
        for (const std::size_t weight : weights) total += weight;
        std::size_t draw = below(total);
        std::size_t index = 0;
        while (draw >= weights[index]) draw -= weights[index++];
        return index;
    }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

// Fixed, so that a failing reply number points to the same random stream in the next run. The
// truncation and byte change tests add 1 and 2 to it and so work on other replies than the first.
constexpr std::uint64_t kSeed = 0x7265706C79u;

// Numbers at the edges of each field's range and of double's, written every way JSON allows.
const std::string kNumbers[] = {"0",
                                "-0",
                                "1",
                                "-1",
                                "7",
                                "5.0",
                                "1e2",
                                "1E2",
                                "1e+2",
                                "1e-2",
                                "-0.0",
                                "0.5",
                                "-12.9",
                                "123e-2",
                                "1.5e3",
                                "2147483647",
                                "2147483648",
                                "-2147483648",
                                "-2147483649",
                                "4294967296",
                                "9223372036854775807",
                                "9223372036854775808",
                                "-9223372036854775808",
                                "-9223372036854775809",
                                "18446744073709551615",
                                "18446744073709551616",
                                "9223372036854775807.9",
                                "92233720368547758.07e2",
                                "9.223372036854775807e18",
                                "9.223372036854775808e18",
                                "-9.223372036854775808e18",
                                "-9.2233720368547758089e18",
                                "9007199254740993",
                                "9007199254740993.5",
                                "0.99999999999999999999",
                                "-0.99999999999999999999e1",
                                "1e18",
                                "1e19",
                                "1e400",
                                "-1e400",
                                "1e309",
                                "1e-400",
                                "-1e-400",
                                "1.7976931348623157e308",
                                "1.7976931348623159e308",
                                "0e999999999999",
                                "0.000e-99999",
                                "1E-0000000000000000000001",
                                "123456789012345678901234567890",
                                "1" + std::string(400, '0'),
                                "-" + std::string(320, '9') + ".5",
                                "0." + std::string(400, '0') + "1e400"};
const char* const kMalformedNumbers[] = {"-",   "01",   "-01",   "1.",  "2.e3", "-.5",      ".5",  "+1",     "1e",
                                         "1e+", "0x10", "1.5.3", "--1", "NaN",  "Infinity", "1 2", "1/**/2", "- 1"};
// Keys that must match no field: other case, one letter short or long, an added blank, a field's
// name followed by an escaped zero. They go between the quotes as they stand, so their escapes are
// already in JSON's written form.
const char* const kOtherKeys[] = {"",      "k",      "a",       "Flag",        "MSG1",         "typ",
                                  "types", "msg",    "msg6",    "msg0",        "xy",           "x ",
                                  " x",    "widths", "heights", "msg1\\u0000", "h\\u00e9ight", "\\ud83d\\ude00"};
const char* const kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"};
// UTF-8 sequences of two, three and four bytes, bytes that are no UTF-8, and brackets and comment
// openers, which mean nothing inside a string and must not be taken for structure.
const char* const kTexts[] = {"ok",       "a b",  "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
                              "\xff\xfe", "\x80", "{}[],:",   "//",           "/*"};
const char* const kBlanks[] = {" ", "\n", "\t", "\r\n", "  "};
// Complete comments only. The line comments carry their own line end, "\n" or "\r", so they do not
// swallow what the writer puts next.
const char* const kComments[] = {"/* note */", "// line\n", "/**/", "/***/", "/* a*b/c */", "//\r", "/*\n*/"};
const char* const kBrokenComments[] = {"/", "/x", "/* open", "// to the end", "/*/"};
const char* const kBadLiterals[] = {"tru", "nul", "True", "fals", "nulll"};
// The last entry is a lone backslash. It makes an escape of whatever character follows, and if
// that is the closing quote, the string runs on into the rest of the reply.
const char* const kBadEscapes[] = {"\\x", "\\u12G4", "\\U0041", "\\'", "\\"};
// Bytes put after the root. The last entry begins with a zero byte, so its length is given: 1 + 13
// = 14 bytes. Without it the string would be built empty.
const std::string kTrailers[] = {"",
                                 " ",
                                 "\n",
                                 " trailing words",
                                 "{\"flag\":true}",
                                 "]",
                                 "}",
                                 "/* open",
                                 "// end",
                                 "\"x\"",
                                 std::string("\0{\"flag\":true}", 14)};

// Reply-like texts: mostly well-formed objects over the eleven keys and others, with values of
// every kind, comments where they are allowed and duplicate keys. One reply in three carries one
// fault (a comment where none may stand, a malformed number or escape, a missing or extra
// separator, a broken comment): alone, so that no other fault hides it.
class ReplyWriter {
public:
    // Keeps a reference to the generator, which must outlive the writer; a test may draw from it
    // between replies. allowDeep is off where each reply is used many times over, as at every cut
    // length, since a deep one is thousands of bytes long.
    ReplyWriter(Random& random, bool allowDeep) : r_(random), allowDeep_(allowDeep) {}

    // Sets the fault budget anew for each reply. One in three gets a budget of one, but it may go
    // unspent, as each possible place only draws for it.
    std::string reply() {
        faultsLeft_ = r_.oneIn(3) ? 1 : 0;
        std::string out = gap();
        // One root in thirty is any value instead of an object. Starting it at depth 1 leaves it
        // one level less to nest.
        out += r_.oneIn(30) ? value(1) : object(0);
        // A second object behind a zero byte. The zero ends the reply text, so this "flag" must
        // have no effect. The byte is built by count because a literal would end at it.
        if (r_.oneIn(12)) out += std::string(1, '\0') + "{\"flag\":true}";
        return out + r_.pick(kTrailers);
    }

private:
    // Bounds the recursion of array() and object(): at this depth value() writes "[]" or "{}"
    // instead of going down. deep() does not follow it.
    static constexpr int kMaxDepth = 4;

    // Decides whether the reply's one fault falls at this place. Once the budget is spent it
    // returns before drawing, so a reply without a fault uses fewer random numbers than one that
    // still has it to place.
    bool fault(std::size_t oneIn) {
        if (faultsLeft_ == 0 || !r_.oneIn(oneIn)) return false;
        --faultsLeft_;
        return true;
    }

    std::string gap() {
        if (fault(40)) return r_.pick(kBrokenComments);
        // None, blanks, a comment, both kinds of comment.
        switch (r_.weighted({6, 2, 3, 1})) {
            case 0:
                return "";
            case 1:
                return r_.pick(kBlanks);
            case 2:
                return std::string(r_.pick(kComments)) + r_.pick(kBlanks);
            default:
                return " /* c */ // d\n ";
        }
    }

    // Between a key and its colon, and inside an empty array, a comment is refused.
    std::string tightGap() {
        if (fault(6)) return r_.pick(kComments);
        return r_.oneIn(4) ? r_.pick(kBlanks) : "";
    }

    // Of twenty draws, fourteen give a field's plain name, three a field's name with an escape and
    // three another key. Draws are independent, so one object often holds the same field twice.
    std::string key() {
        const std::size_t kind = r_.below(20);
        if (kind < 14) return kFieldKeys[r_.below(kFieldCount)];
        if (kind < 17) {
            // A field's name with one letter escaped, in upper or lower case hex.
            std::string name = kFieldKeys[r_.below(kFieldCount)];
            const std::size_t at = r_.below(name.size());
            const char* hex = r_.oneIn(2) ? "0123456789abcdef" : "0123456789ABCDEF";
            const auto c = static_cast<unsigned char>(name[at]);
            return name.replace(at, 1, std::string("\\u00") + hex[c >> 4] + hex[c & 15]);
        }
        return r_.pick(kOtherKeys);
    }

    std::string number() {
        if (fault(6)) return r_.pick(kMalformedNumbers);
        // An edge, an int32, an int64, any other number.
        switch (r_.weighted({3, 1, 1, 1})) {
            case 0:
                return r_.pick(kNumbers);
            case 1:
                return std::to_string(static_cast<std::int32_t>(r_.next()) >> r_.below(32));
            case 2:
                return std::to_string(static_cast<std::int64_t>(r_.next()) >> r_.below(64));
            default:
                break;
        }
        std::string out = r_.oneIn(3) ? "-" : "";
        if (r_.oneIn(4)) {
            // Leading fraction zeros that the exponent moves back: the value stays small.
            const std::size_t zeros = r_.below(60);
            out += "0." + std::string(zeros, '0') + std::to_string(r_.next() % 1000000);
            return out + "e" + std::to_string(zeros + r_.below(25));
        }
        const std::size_t intDigits = r_.oneIn(4) ? 0 : 1 + r_.below(22);
        out += intDigits == 0 ? "0" : std::to_string(1 + r_.below(9));
        for (std::size_t i = 1; i < intDigits; ++i) out += digit();
        if (r_.oneIn(2)) {
            out += '.';
            for (std::size_t i = 0, n = 1 + r_.below(22); i < n; ++i) out += digit();
        }
        if (r_.oneIn(2)) {
            out += r_.oneIn(2) ? "e" : "E";
            out += r_.oneIn(3) ? "-" : r_.oneIn(2) ? "+" : "";
            const std::size_t digits = r_.oneIn(15) ? 12 : 1 + r_.below(3);
            for (std::size_t i = 0; i < digits; ++i) out += digit();
        }
        return out;
    }

    char digit() { return static_cast<char>('0' + r_.below(10)); }

    std::string escape(std::size_t unit) {
        const char* hex = r_.oneIn(2) ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string out = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 15];
        return out;
    }

    std::string string() {
        std::string out = "\"";
        for (std::size_t piece = 0, n = r_.below(6); piece < n; ++piece) {
            const std::size_t high = 0xD800 + r_.below(0x400);
            const std::size_t low = 0xDC00 + r_.below(0x400);
            if (fault(10)) {
                switch (r_.below(3)) {
                    case 0:
                        out += escape(high) + escape(r_.below(0xD800));
                        break;
                    case 1:
                        out += escape(high) + (r_.oneIn(2) ? "x" : "\\n");
                        break;
                    default:
                        out += r_.pick(kBadEscapes);
                        break;
                }
                continue;
            }
            // Text, a short escape, a \u escape below the surrogates, a surrogate pair, a lone low
            // surrogate, \u0000, a control byte, a byte of UTF-8, a \u escape above the surrogates.
            switch (r_.weighted({2, 2, 1, 2, 1, 1, 1, 1, 1})) {
                case 0:
                    out += r_.pick(kTexts);
                    break;
                case 1:
                    out += r_.pick(kEscapes);
                    break;
                case 2:
                    out += escape(r_.below(0xD800));
                    break;
                case 3:
                    out += escape(high) + escape(low);
                    break;
                case 4:
                    out += escape(low);
                    break;
                case 5:
                    out += "\\u0000";
                    break;
                case 6:
                    out += static_cast<char>(1 + r_.below(31));
                    break;
                case 7:
                    out += static_cast<char>(0x80 + r_.below(0x80));
                    break;
                default:
                    out += escape(0xE000 + r_.below(0x2000));
                    break;
            }
        }
        // A high surrogate then meets the closing quote.
        if (fault(20)) out += escape(0xD800 + r_.below(0x400));
        return out + "\"";
    }

    std::string value(int depth) {
        if (fault(40)) return r_.pick(kBadLiterals);
        // A number, a string, true, false, null, an array, an object, a deep value.
        switch (r_.weighted({7, 4, 2, 1, 1, 2, 2, 1})) {
            case 0:
                return number();
            case 1:
                return string();
            case 2:
                return "true";
            case 3:
                return "false";
            case 4:
                return "null";
            case 5:
                return depth < kMaxDepth ? array(depth + 1) : "[]";
            case 6:
                return depth < kMaxDepth ? object(depth + 1) : "{}";
            default:
                return allowDeep_ && r_.oneIn(4) ? deep() : "[[{}]]";
        }
    }

    // The empty array uses tightGap() and the filled one gap(), because a comment is refused in
    // the first and allowed around elements.
    std::string array(int depth) {
        if (r_.oneIn(6)) return "[" + tightGap() + "]";
        std::string out = "[";
        for (std::size_t i = 0, n = 1 + r_.below(4); i < n; ++i) {
            // The fault puts a blank where the comma belongs, so two elements stand side by side.
            if (i > 0) out += fault(30) ? " " : ",";
            out += gap() + value(depth) + gap();
        }
        return out + (fault(30) ? ",]" : "]");
    }

    // Depth 0 is the root, which gets up to nine members and is seldom empty. Inner objects get up
    // to three, which keeps replies short. Unlike an empty array, an empty object may hold a
    // comment.
    std::string object(int depth) {
        if (r_.oneIn(depth == 0 ? 30 : 8)) return "{" + gap() + "}";
        std::string out = "{";
        for (std::size_t i = 0, n = 1 + r_.below(depth == 0 ? 9 : 3); i < n; ++i) {
            if (i > 0) out += fault(40) ? " " : ",";
            // key() returns the text between the quotes, already escaped. The fault writes a key
            // in single quotes, which is no JSON string.
            out += gap() + (fault(60) ? "'k'" : "\"" + key() + "\"") + tightGap();
            out += fault(60) ? "" : ":";
            out += gap() + value(depth) + gap();
        }
        return out + (fault(30) ? ",}" : "}");
    }

    // A member value nested past JsonCpp's limit; in a faulty reply, broken deep inside.
    std::string deep() {
        // From ten levels below the limit to 1989 above it, so both sides of it are tried.
        const std::size_t levels = kJsonCppDepthLimit - 10 + r_.below(2000);
        std::string opening;
        std::string closing;
        for (std::size_t i = 0; i < levels; ++i) {
            const bool isArray = r_.below(3) != 0;
            opening += isArray ? "[" : "{\"d\":";
            // Closers are gathered in the order of the openers and turned round afterwards. This
            // works on characters because each closer is exactly one.
            closing += isArray ? "]" : "}";
        }
        std::reverse(closing.begin(), closing.end());
        std::string inner = r_.oneIn(2) ? "1" : r_.oneIn(2) ? "[]" : "\"s\"";
        // If the reply still has its fault to spend, it is spent here at once: two values without
        // a comma at the innermost level, a missing closer, or a closer of the wrong kind. The
        // reader must notice it however deep it lies.
        if (fault(1)) {
            switch (r_.below(3)) {
                case 0:
                    inner = "1 2";
                    break;
                case 1:
                    closing.erase(r_.below(closing.size()), 1);
                    break;
                default: {
                    char& c = closing[r_.below(closing.size())];
                    c = c == ']' ? '}' : ']';
                    break;
                }
            }
        }
        return opening + inner + closing;
    }

    Random& r_;
    const bool allowDeep_;
    int faultsLeft_ = 0;
};

// ---- The tests --------------------------------------------------------------------------------

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are, and stream buffer iterators skip no blanks, so the
    // reader gets the file byte for byte. A file that cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnTheJsonTestSuiteCorpus) {
    const std::filesystem::path corpus = RIRERUVE_JSON_TEST_SUITE_DIR;
    // A missing corpus skips the test, but a folder that is there and yields no .json file fails
    // it below. A wrong layout therefore cannot pass unnoticed.
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "JSONTestSuite corpus not found at " << corpus
                     << ": it comes with the shared test data beside the source tree, not with "
                        "the project";
    }
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"test_parsing", "test_transform"}) {
        const std::filesystem::path dir = corpus / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() == ".json") files.push_back(entry.path());
        }
    }
    // Directory iteration has no set order; sorting keeps the order of the checks, and so the
    // first mismatches shown, the same between runs.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no .json files in " << corpus;

    Differential differential;
    for (const auto& file : files) {
        const std::string body = readFile(file);
        const std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
        differential.check(name, body);
        // Most corpus files are no object with known fields, so on their own they change nothing
        // whether valid or not. As a member value behind three known fields, a valid body lets
        // those fields through and an invalid one holds them back.
        differential.check(name + " as a member value", R"({"msg1":"s","flag":true,"x":7,"k":)" + body + "}");
    }
    differential.expectAgreement();
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnGeneratedReplies) {
    Random random(kSeed);
    ReplyWriter writer(random, /*allowDeep=*/true);
    Differential differential;
    for (int i = 0; i < 4000; ++i) {
        differential.check("reply #" + std::to_string(i), writer.reply());
    }
    differential.expectAgreement();
    // A generator whose replies all fail, or all succeed, would prove little.
    EXPECT_GT(differential.changed(), differential.comparisons() / 4);
    // With 4000 replies and two records, more than 2000 and fewer than 6000 of the 8000
    // comparisons must change the record.
    EXPECT_LT(differential.changed(), differential.comparisons() * 3 / 4);
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnTruncatedReplies) {
    Random random(kSeed + 1);
    ReplyWriter writer(random, /*allowDeep=*/false);
    Differential differential;
    for (int i = 0; i < 40; ++i) {
        const std::string text = writer.reply();
        // Both ends are included: length 0 is the empty text and the last one is the whole reply,
        // so the uncut form is compared too.
        for (std::size_t length = 0; length <= text.size(); ++length) {
            differential.check("reply #" + std::to_string(i) + " cut to " + std::to_string(length),
                               text.substr(0, length));
        }
    }
    differential.expectAgreement();
}

TEST(ReplyReaderOracle, AgreesWithJsonCppOnRepliesWithOneByteChanged) {
    // Bytes that carry meaning in JSON, with zero, DEL and 0x80 added. Purely random bytes would
    // rarely hit one of these, so three changes in four draw from here.
    static const char kBytes[] = {'{', '}', '[', ']', '"', '\\', ',', ':', '/',  '*',  ' ',    '0',
                                  '1', '-', '+', '.', 'e', 'u',  'n', 't', '\n', '\0', '\x7f', '\x80'};
    Random random(kSeed + 2);
    ReplyWriter writer(random, /*allowDeep=*/false);
    Differential differential;
    for (int i = 0; i < 300; ++i) {
        const std::string text = writer.reply();
        // below() must not be called with zero, so an empty text has no byte to choose.
        if (text.empty()) continue;
        for (int flip = 0; flip < 8; ++flip) {
            // Each change starts from the untouched reply, so the changes do not add up.
            std::string changed = text;
            const std::size_t at = random.below(text.size());
            // The random branch gives 1 to 255, so a zero byte comes only from the table. The new
            // byte may equal the old one, and the reply is then compared unchanged.
            changed[at] = random.oneIn(4) ? static_cast<char>(1 + random.below(255)) : random.pick(kBytes);
            differential.check("reply #" + std::to_string(i) + " with byte " + std::to_string(at) + " changed",
                               changed);
        }
    }
    differential.expectAgreement();
}

// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. exemption serves both as an index into kExemptions and, through bit(), as a mask.
struct ExemptionCase {
    const char* name;
    Exemption exemption;
    std::string text;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const ExemptionCase& c, std::ostream* os) { *os << c.name; }

// Every third level is an object, the others arrays. The closing loop runs the same index
// backwards, so each closer fits its opener: four levels give {"d":[[{"d": before the inner text
// and }]]} after it.
std::string nested(std::size_t levels, const std::string& inner) {
    std::string out;
    for (std::size_t i = 0; i < levels; ++i) out += i % 3 == 0 ? "{\"d\":" : "[";
    out += inner;
    for (std::size_t i = levels; i-- > 0;) out += i % 3 == 0 ? "}" : "]";
    return out;
}

class ExemptionIsStillNeeded : public ::testing::TestWithParam<ExemptionCase> {};

// Each exemption must still be a real disagreement, and the oracle must apply exactly it.
TEST_P(ExemptionIsStillNeeded, JsonCppAloneDisagreesAndTheOracleAgrees) {
    const ExemptionCase& c = GetParam();
    const Bean record = rireruve::standin::distinctRecords().front();
    Bean ours = record;
    decode(ours, c.text);
    const Verdict expected = ReplyOracle(c.text).after(record);
    EXPECT_EQ(expected.oracleFault, "");
    EXPECT_EQ(fieldsOf(ours), fieldsOf(expected.record)) << "input: " << shown(c.text);
    // Equality, not mere presence: a case that sets off a second exemption as well would not show
    // which of the two it needs.
    EXPECT_EQ(namesOf(expected.exemptions), namesOf(bit(c.exemption)));
    const JsonCppAlone alone = jsonCppAloneAfter(record, c.text);
    // JsonCpp may disagree by throwing instead of giving a record, and that counts as well. If it
    // neither throws nor differs, the exemption has lost its ground and the test fails with its
    // reason.
    EXPECT_TRUE(alone.threw || fieldsOf(alone.record) != fieldsOf(ours))
        << "JsonCpp alone now reads " << shown(c.text) << " as the reader does, so this no longer "
        << "holds: " << kExemptions[c.exemption].reason;
}

// Where a whole reply is in dispute, "flag":true stands beside the disputed part to show whether
// the reply was taken or refused. The two deep cases, 1500 levels valid and 2600 broken, show that
// this exemption covers both outcomes.
INSTANTIATE_TEST_SUITE_P(
    Table, ExemptionIsStillNeeded,
    ::testing::Values(
        ExemptionCase{"x_5_0", kIntegerForm, R"({"x":5.0})"},
        ExemptionCase{"height_1e2", kIntegerForm, R"({"height":1e2,"y":3})"},
        ExemptionCase{"below_int64_min", kExactIntegerPart, R"({"type":-9223372036854775809})"},
        ExemptionCase{"past_double_precision", kExactIntegerPart, R"({"type":9007199254740993.5})"},
        ExemptionCase{"rounds_up_in_double", kExactIntegerPart, R"({"type":0.99999999999999999999})"},
        ExemptionCase{"high_then_non_low", kBogusSurrogatePair, R"({"flag":true,"msg1":"\ud800\u0041"})"},
        ExemptionCase{"high_then_non_low_in_key", kBogusSurrogatePair, R"({"flag":true,"\uDBFF\uD800":1})"},
        ExemptionCase{"type_1e400", kNumberPastDouble, R"({"flag":true,"type":1e400})"},
        ExemptionCase{"long_integer_for_x", kNumberPastDouble, R"({"flag":true,"x":1)" + std::string(400, '0') + "}"},
        ExemptionCase{"deep_valid", kDeepNesting, R"({"flag":true,"k":)" + nested(1500, "1") + "}"},
        ExemptionCase{"deep_invalid", kDeepNesting, R"({"flag":true,"k":)" + nested(2600, "1 2") + "}"},
        ExemptionCase{"bare_minus", kMalformedNumber, R"({"flag":true,"x":-})"},
        ExemptionCase{"leading_zero", kMalformedNumber, R"({"flag":true,"x":01})"},
        ExemptionCase{"no_fraction_digits", kMalformedNumber, R"({"flag":true,"x":1.})"},
        ExemptionCase{"no_fraction_digits_before_exponent", kMalformedNumber, R"({"flag":true,"type":2.e3})"},
        ExemptionCase{"negative_leading_zero", kMalformedNumber, R"({"flag":true,"y":-01})"},
        ExemptionCase{"no_integer_digits", kMalformedNumber, R"({"flag":true,"x":-.5})"},
        ExemptionCase{"number_after_comment", kCommentAsSeparator, R"({"a":1 /*c*/ 5 "flag":true})"},
        ExemptionCase{"bracket_after_comment", kCommentAsSeparator, "{\"a\":\"v\" // c\n ] \"flag\":true}"},
        ExemptionCase{"open_bracket_after_comment", kCommentAsSeparator, R"({"a":[] /**/ [ "flag":true})"},
        ExemptionCase{"colon_after_comment", kCommentAsSeparator, R"({"a":{} /*c*/ : "flag":true})"},
        ExemptionCase{"invalid_token_after_comment", kCommentAsSeparator, "{\"a\":null //\r @ \"flag\":true}"},
        ExemptionCase{"empty_key_trailing_comma", kTrailingCommaAfterEmptyKey, R"({"flag":true,"":1,})"},
        ExemptionCase{"empty_key_comma_comment", kTrailingCommaAfterEmptyKey, R"({"flag":true,"":[],/**/})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
