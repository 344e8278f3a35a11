#include "standin/program/seconds_text.h"

#include <cctype>

namespace rireruve::standin {

std::optional<std::chrono::milliseconds> secondsFromText(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        for (const char c : part) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
        return true;
    };
    if (whole.empty() || whole.size() > 6 || !digits(whole) || fraction.size() > 3 || !digits(fraction) ||
        (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    long long milliseconds = std::stoll(std::string(whole)) * 1000;
    long long scale = 100;
    for (const char c : fraction) {
        milliseconds += (c - '0') * scale;
        scale /= 10;
    }
    if (milliseconds < 1 || milliseconds > kLongestLimit.count()) return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

std::string secondsText(std::chrono::milliseconds duration) {
    std::string text = std::to_string(duration.count() / 1000);
    if (const long long rest = duration.count() % 1000; rest != 0) {
        std::string decimals = std::to_string(1000 + rest).substr(1);
        while (decimals.back() == '0') decimals.pop_back();
        text += "." + decimals;
    }
    return text + " s";
}

}  // namespace rireruve::standin
