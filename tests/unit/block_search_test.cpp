// Which search for the ends of plain runs the reply reader has compiled in, against the one the
// build's target must have (RIRERUVE_EXPECTED_BLOCK_SEARCH, from tests/CMakeLists.txt and the cross
// presets): a build whose flags lose the machine's vector unit would otherwise pass every test with
// the plain search, and the NEON form that 32-bit ARM devices run would go untested.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "record/byte_blocks.h"

namespace {

namespace blocks = rireruve::record::blocks;

std::string compiledSearch() {
#if defined(__SSE2__)
    if (std::is_same_v<blocks::Native, blocks::Sse2>) return "sse2";
#elif defined(__ARM_NEON)
    if (std::is_same_v<blocks::Native, blocks::Neon>) return "neon";
#endif
    if (std::is_same_v<blocks::Native, blocks::Plain>) return "plain";
    return "another";
}

TEST(BlockSearch, IsTheOneTheTargetHas) {
#ifdef RIRERUVE_EXPECTED_BLOCK_SEARCH
    EXPECT_EQ(compiledSearch(), RIRERUVE_EXPECTED_BLOCK_SEARCH);
#else
    GTEST_SKIP() << "no expected search named for this target; compiled in: " << compiledSearch();
#endif
}

}  // namespace
