// What JsonCpp's value tree cannot tell the oracle: how numbers and strings were written, where
// comments stood, how deep containers go. Json::Reader's tokens do not depend on the parser's
// state, so they are read apart from it here, and walked as its parser takes them.
#ifndef RIRERUVE_TESTS_JSONCPP_TOKENS_H
#define RIRERUVE_TESTS_JSONCPP_TOKENS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace rireruve::testing::oracle {

// JsonCpp's limit of nesting, and the depth at which the oracle cuts containers out below it.
constexpr std::size_t kJsonCppDepthLimit = 1000;
constexpr std::size_t kSplitDepth = 500;

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) in the text

// What the tokens of the root value show. The walk ends with the root value, as both readers do,
// or at JsonCpp's first error.
struct TokenWalk {
    unsigned refusals = 0;             // exemptions under which the reader refuses what JsonCpp accepts
    std::vector<Span> hugeNumbers;     // strict numbers beyond double range
    std::vector<Span> deepContainers;  // opened at kSplitDepth
    bool tooDeepForJsonCpp = false;
    bool rootClosed = false;
};

TokenWalk walkTokens(const std::string& text);

}  // namespace rireruve::testing::oracle

#endif
