// Any record through getJson and back through setJson gives the same fields, its texts cut at
// their first NUL; the request text is deterministic, one line, JsonCpp reads the same fields
// from it with no exemption of the reply oracle, and it settles the reply only once its closing
// brace is in.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "record/reply_reader.h"
#include "standin/notation/distinct_records.h"
#include "support/bean_text.h"
#include "support/reply_oracle.h"

using rireruve::testing::fieldsOf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rireruve::testing::FuzzInput input(data, size);
    Bean record(input.value<std::int64_t>());
    record.flag = (input.byte() & 1) != 0;
    record.x = input.value<std::int32_t>();
    record.y = input.value<std::int32_t>();
    record.width = input.value<std::int32_t>();
    record.height = input.value<std::int32_t>();
    for (std::string* text : {&record.msg1, &record.msg2, &record.msg3, &record.msg4}) *text = input.text();
    record.msg5 = input.rest();

    Bean expected = record;
    for (std::string* text : {&expected.msg1, &expected.msg2, &expected.msg3, &expected.msg4, &expected.msg5}) {
        *text = text->substr(0, text->find('\0'));
    }

    const std::string json = record.getJson();
    FUZZ_CHECK(json == record.getJson(), "two texts of one record differ");
    FUZZ_CHECK(json.find('\n') == json.size() - 1, "the request text is not one line: " + json);
    for (const char c : json.substr(0, json.size() - 1)) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, "a raw control byte in the request text");
    }

    Bean back = rireruve::standin::distinctRecords()[0];
    std::string copy = json;
    back.setJson(copy.data());
    FUZZ_CHECK(fieldsOf(back) == fieldsOf(expected), "round trip of " + json + "\n gave " + fieldsOf(back));

    // No exemption may be needed for a text of the library's own.
    const rireruve::testing::oracle::ReplyOracle oracle(json);
    const auto theirs = oracle.after(rireruve::standin::distinctRecords()[0]);
    FUZZ_CHECK(theirs.oracleFault.empty(), theirs.oracleFault);
    FUZZ_CHECK(oracle.jsonCppRead() && theirs.exemptions == 0 && fieldsOf(theirs.record) == fieldsOf(expected),
               "JsonCpp reads " + json + " as " + fieldsOf(theirs.record) +
                   ", exemptions applied: " + rireruve::testing::oracle::namesOf(theirs.exemptions));

    // As a reply, a request text settles with its closing brace and not a byte before.
    Bean whole(0), cut(0);
    FUZZ_CHECK(
        rireruve::record::decodeIfSettled(json.data(), json.size(), whole) && fieldsOf(whole) == fieldsOf(expected),
        "a whole request text is not settled");
    FUZZ_CHECK(!rireruve::record::decodeIfSettled(json.data(), json.size() - 2, cut),
               "settled before its closing brace: " + json);
    return 0;
}
