// The reply reader against its oracle (support/reply_oracle.h): the same fields from every text,
// from either start record, but for the reasoned exemptions.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "standin/notation/distinct_records.h"
#include "support/bean_text.h"
#include "support/reply_oracle.h"

using rireruve::testing::fieldsOf;
using namespace rireruve::testing::oracle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ReplyOracle oracle(text);
    for (const Bean& start : rireruve::standin::distinctRecords()) {
        Bean ours = start;
        rireruve::testing::decode(ours, text);
        const Verdict expected = oracle.after(start);
        FUZZ_CHECK(expected.oracleFault.empty(), expected.oracleFault);
        FUZZ_CHECK(fieldsOf(ours) == fieldsOf(expected.record),
                   "library: " + fieldsOf(ours) + "\n oracle:  " + fieldsOf(expected.record) +
                       "\n exemptions applied: " + namesOf(expected.exemptions) +
                       (oracle.jsonCppRead() ? "" : " (JsonCpp: no JSON value)"));
    }
    return 0;
}
