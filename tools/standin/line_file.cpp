/*
 * Text helpers for line-based files: trimmed() narrows a view without copying, so its result lives
 * only as long as the source text; fileText() loads a whole file unchanged, in binary mode, or
 * throws.
 */
#include "standin/line_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rireruve::standin {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace rireruve::standin
