// Where the reply reader parts from JsonCpp's Json::Reader on purpose: the one list of deliberate
// differences, each with its reason. The oracle applies each only where its own condition holds;
// the differential test's ExemptionIsStillNeeded cases show JsonCpp alone still disagreeing with
// the reader on each.
#ifndef RIRERUVE_TESTS_REPLY_EXEMPTIONS_H
#define RIRERUVE_TESTS_REPLY_EXEMPTIONS_H

#include <string>

namespace rireruve::testing::oracle {

enum Exemption : unsigned {
    kIntegerForm,
    kExactIntegerPart,
    kBogusSurrogatePair,
    kNumberPastDouble,
    kDeepNesting,
    kMalformedNumber,
    kCommentAsSeparator,
    kTrailingCommaAfterEmptyKey,
    kExemptionCount
};

struct ExemptionInfo {
    const char* name;
    const char* reason;
};

extern const ExemptionInfo kExemptions[kExemptionCount];

// A set of exemptions, one bit each.
constexpr unsigned bit(Exemption e) { return 1u << e; }

// The names of a set, "none" for the empty one.
std::string namesOf(unsigned exemptions);

}  // namespace rireruve::testing::oracle

#endif
