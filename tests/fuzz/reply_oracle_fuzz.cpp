// The reply reader against JsonCpp's Json::Reader: the same fields from every text, but for the
// reasoned exceptions listed in support/reply_oracle.h.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_records.h"
#include "support/reply_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const Bean& start : {rireruve::testing::sentinelRecord(), rireruve::testing::otherSentinelRecord()}) {
        Bean ours = start;
        std::string copy = text;
        ours.setJson(copy.data());
        const std::string why = rireruve::testing::oracle::disagreement(text, start, ours);
        FUZZ_CHECK(why.empty(), why);
    }
    return 0;
}
