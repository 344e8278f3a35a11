// Time limits as a person writes them, in seconds with up to three decimals ("2", "0.25"), for the
// tool's --time-limit and for a test's limit from the helper.
#ifndef RIRERUVE_STANDIN_PROGRAM_SECONDS_TEXT_H
#define RIRERUVE_STANDIN_PROGRAM_SECONDS_TEXT_H

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace rireruve::standin {

// A day: longer than any test's run needs, short enough that no sum of times overflows.
inline constexpr std::chrono::milliseconds kLongestLimit = std::chrono::hours(24);

// The milliseconds that `text` names, from 0.001 to kLongestLimit; none for anything else (a
// sign, an exponent, a fourth decimal, blanks).
std::optional<std::chrono::milliseconds> secondsFromText(std::string_view text);

// "2 s", "0.25 s": for messages.
std::string secondsText(std::chrono::milliseconds duration);

}  // namespace rireruve::standin

#endif
