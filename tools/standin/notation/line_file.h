// The shape that the replies and expectations files share: lines of an operation and its words,
// blanks between them, blank lines and lines that start with # skipped. A fault in a line is told
// with its line, its column counted from the line's start, and the line with a caret under it.
#ifndef RIRERUVE_STANDIN_NOTATION_LINE_FILE_H
#define RIRERUVE_STANDIN_NOTATION_LINE_FILE_H

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rireruve::standin {

// Blanks between a line's parts.
inline constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text);

// A fault in one line, at `at`, a place in the line's text (null: the line as a whole).
class LineFault : public std::invalid_argument {
public:
    explicit LineFault(const std::string& why, const char* at = nullptr) : std::invalid_argument(why), at_(at) {}
    const char* at() const noexcept { return at_; }

private:
    const char* at_;
};

// A fault in a file: what() is "line 3, column 17: why" (or "line 3: why", or the file's fault
// alone), and the excerpt the line itself with a caret under the column.
class FileFault : public std::runtime_error {
public:
    FileFault(const std::string& message, std::string excerpt)
        : std::runtime_error(message), excerpt_(std::move(excerpt)) {}
    const std::string& excerpt() const noexcept { return excerpt_; }

private:
    std::string excerpt_;
};

// Calls `visit` with each line of `text` that is neither blank nor a comment, trimmed, and its
// number from 1. A line feed ends a line, and a carriage return before it goes too, so a CRLF
// file reads as its lines; a UTF-8 byte-order mark first is skipped. Throws FileFault for a file
// of UTF-16 or with NUL bytes, which no editor's text holds, and for a LineFault (or any
// std::invalid_argument) out of `visit`, placed in its line.
void forEachLine(std::string_view text, const std::function<void(std::string_view line, int number)>& visit);

// The whole file; throws std::runtime_error "cannot be read: " and why, a directory included.
std::string fileText(const std::string& path);

}  // namespace rireruve::standin

#endif
