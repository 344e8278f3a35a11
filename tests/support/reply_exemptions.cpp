/*
 * Holds the names and reasons of the deliberate differences between the reply reader and JsonCpp,
 * and turns a set of them into text. An Exemption value serves both as the bit's position in a set
 * and as the index into the table, so enum and table have to stay in step.
 */
#include "support/reply_exemptions.h"

namespace rireruve::testing::oracle {

// Rows stand in the order of enum Exemption, which the compiler does not compare: add or move a
// row together with its enumerator. One row too many does not compile; a missing one leaves null
// pointers in the last entry. The extern declaration in the header gives this const array external
// linkage.
const ExemptionInfo kExemptions[kExemptionCount] = {
    {"integer_form",
     "JsonCpp reports 5.0 and 1e2 as integers. x, y, width and height take only numbers written "
     "as integers, so the oracle reads how a number was written from its offsets in the text."},
    {"exact_integer_part",
     "JsonCpp goes through double for a fraction, an exponent or an integer past 64 bits (it takes "
     "-9223372036854775809 for INT64_MIN, 9007199254740993.5 for ...994). type takes the integer "
     "part exactly from the decimal text, so the oracle computes it from the text too."},
    {"bogus_surrogate_pair",
     "JsonCpp joins a high surrogate escape with any \\u escape that follows, low surrogate or "
     "not, into bytes that stand for no character. The reader refuses such a text."},
    {"number_past_double",
     "JsonCpp rejects the whole text for one number beyond double range, such as 1e400. The "
     "reader reads the text and the field refuses the number, so the oracle hands JsonCpp a null "
     "in its place: every field refuses a null alike."},
    {"deep_nesting",
     "JsonCpp throws past 1000 levels of nesting; the reader has no limit. The oracle reads each "
     "container nested that deep on its own and hands JsonCpp a number in its place: below the "
     "root's members only validity counts."},
    {"malformed_number",
     "JsonCpp accepts numbers such as -, 01, 1., 2.e3, -.5 and -01. The reader takes strict JSON "
     "numbers only and refuses the text."},
    {"comment_as_separator",
     "After a comment that follows a member's value JsonCpp takes whatever token comes next, but "
     "'}', for the ',' it wants there: a value, '[', ']', ':' or an invalid token alike, as in "
     "{\"a\":1 /*c*/ ] \"b\":2}. The reader wants ',' or '}' there and refuses the text."},
    {"trailing_comma_after_empty_key",
     "JsonCpp accepts '}' after a comma when the member before it had the empty key, as in "
     "{\"\":1,} (it tests the key's text, not its presence). The reader refuses every trailing "
     "comma."},
};

// Names come out in table order: 5 has bits 0 and 2 and gives "integer_form,
// bogus_surrogate_pair".
std::string namesOf(unsigned exemptions) {
    std::string names;
    // Bits from kExemptionCount up are not looked at, so a set of only such bits gives "none".
    for (unsigned e = 0; e < kExemptionCount; ++e) {
        if ((exemptions & (1u << e)) == 0) continue;
        if (!names.empty()) names += ", ";
        names += kExemptions[e].name;
    }
    return names.empty() ? "none" : names;
}

}  // namespace rireruve::testing::oracle
