// The reply reader's oracle: JsonCpp's Json::Reader (default features) says what a reply text
// holds, the record's field rules say what the record takes of it, and the exemptions of
// support/reply_exemptions.h say where the reader deliberately reads otherwise, and why. Nothing
// else may differ. Shared by the differential test and the fuzz targets.
#ifndef RIRERUVE_TESTS_REPLY_ORACLE_H
#define RIRERUVE_TESTS_REPLY_ORACLE_H

#include <json/json.h>

#include <optional>
#include <string>

#include "rireruve/Bean.h"
#include "support/reply_exemptions.h"

namespace rireruve::testing::oracle {

// The keys the record takes from a reply, one for each of its fields.
constexpr int kFieldCount = 11;
extern const char* const kFieldKeys[kFieldCount];

// What the reader must make of one record.
struct Verdict {
    Bean record;                // the record the reader must leave
    unsigned exemptions = 0;    // those that decided this verdict
    std::string oracleFault{};  // where the oracle contradicts itself; empty when it does not
};

// What the reader must make of one input, read up to its first NUL as a reply text is.
class ReplyOracle {
public:
    explicit ReplyOracle(const std::string& input);

    Verdict after(const Bean& start) const;
    // JsonCpp, past its two limits, read the text as a JSON value.
    bool jsonCppRead() const { return root_.has_value(); }

private:
    std::optional<Json::Value> root_;
    std::string read_;  // the text JsonCpp was handed
    unsigned refusals_ = 0;
    unsigned workarounds_ = 0;
    std::string fault_;
};

// JsonCpp with the field rules and no exemption; `threw` tells that it gave no answer.
struct JsonCppAlone {
    Bean record;
    bool threw = false;
};
JsonCppAlone jsonCppAloneAfter(const Bean& start, const std::string& input);

}  // namespace rireruve::testing::oracle

#endif
