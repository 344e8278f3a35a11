// spliteString against strtok_r on a copy: the same tokens in the same order, none empty, and the
// caller's text untouched. The first byte says how many delimiter bytes follow; the rest is text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "rireruve/ZEDezizeRarav.h"

namespace {

std::vector<std::string> referenceTokens(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> tokens;
    std::string work = text;
    char* position = nullptr;
    for (char* token = ::strtok_r(work.data(), delimiters.c_str(), &position); token != nullptr;
         token = ::strtok_r(nullptr, delimiters.c_str(), &position)) {
        tokens.emplace_back(token);
    }
    return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rireruve::testing::FuzzInput input(data, size);
    std::string delimiters = input.bytes(input.byte() % 6);
    delimiters = delimiters.substr(0, delimiters.find('\0'));
    std::string text = input.rest();
    text = text.substr(0, text.find('\0'));
    const std::string before = text;

    const std::vector<std::string> tokens = ZEDezizeRarav::spliteString(text.c_str(), delimiters.c_str());
    FUZZ_CHECK(text == before, "the caller's text changed");
    FUZZ_CHECK(tokens == referenceTokens(text, delimiters), "tokens differ from strtok_r's");
    for (const std::string& token : tokens) FUZZ_CHECK(!token.empty(), "an empty token");
    return 0;
}
