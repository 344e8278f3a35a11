// Splitting in the manner of strtok, but with the position on this call's frame: no state is
// shared with strtok or with other threads, and the caller's text is never written.

#include <string>
#include <vector>

#include "rireruve/ZEDezizeRarav.h"

std::vector<std::string> ZEDezizeRarav::spliteString(const char* text, const char* delimiters) {
    std::vector<std::string> tokens;
    if (text == nullptr || delimiters == nullptr) return tokens;
    bool isDelimiter[256] = {};
    for (const char* d = delimiters; *d != '\0'; ++d) isDelimiter[static_cast<unsigned char>(*d)] = true;
    auto delimits = [&isDelimiter](char c) { return isDelimiter[static_cast<unsigned char>(c)]; };

    const char* p = text;
    for (;;) {
        while (*p != '\0' && delimits(*p)) ++p;
        if (*p == '\0') break;
        const char* const start = p;
        while (*p != '\0' && !delimits(*p)) ++p;
        tokens.emplace_back(start, p);
    }
    return tokens;
}
