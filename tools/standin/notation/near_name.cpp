#include "standin/notation/near_name.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace rireruve::standin {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits between two words, a swap of neighbours counting as one, all letters compared without
// case (a case difference alone is found before this).
std::size_t editsBetween(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string_view nearestName(std::string_view word, const std::vector<std::string_view>& names) {
    // Names are short; a long word is no misspelling of one, and costs no table.
    if (word.size() > 40) return {};
    for (std::string_view name : names) {
        if (name.size() == word.size() &&
            std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) { return lower(a) == lower(b); })) {
            return name;
        }
    }
    const std::size_t allowed = word.size() < 4 ? 1 : 2;
    std::string_view best;
    std::size_t bestEdits = allowed + 1;
    for (std::string_view name : names) {
        const std::size_t edits = editsBetween(word, name);
        if (edits < bestEdits) {
            best = name;
            bestEdits = edits;
        }
    }
    return best;
}

std::string didYouMean(std::string_view word, const std::vector<std::string_view>& names) {
    const std::string_view near = nearestName(word, names);
    return near.empty() ? "" : " (did you mean \"" + std::string(near) + "\"?)";
}

}  // namespace rireruve::standin
