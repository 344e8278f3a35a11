// The shape that the replies and expectations files share: lines of an operation and its words,
// blanks between them, blank lines and lines that start with # skipped.
#ifndef RIRERUVE_STANDIN_SERVICE_LINE_FILE_H
#define RIRERUVE_STANDIN_SERVICE_LINE_FILE_H

#include <algorithm>
#include <string>
#include <string_view>

namespace rireruve::standin {

// Blanks between a line's parts; a CRLF file's carriage returns go with them.
inline constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text);

// `text` without the UTF-8 byte-order mark that some editors put first.
std::string_view withoutByteOrderMark(std::string_view text);

// Each line of `text` that is neither blank nor a comment, trimmed, with its number from 1.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    text = withoutByteOrderMark(text);
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (!line.empty() && line.front() != '#') visit(line, number);
    }
}

// The whole file; throws std::runtime_error "cannot be read: " and why, a directory included.
std::string fileText(const std::string& path);

}  // namespace rireruve::standin

#endif
