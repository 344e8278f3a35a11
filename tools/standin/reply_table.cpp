#include "reply_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bean_fields.h"
#include "commands/operation_codes.h"
#include "record/reply_reader.h"

namespace rireruve::standin {

namespace {

std::string hex(std::int64_t code) {
    char text[32];
    if (code < 0) {
        std::snprintf(text, sizeof text, "-0x%llx", 0ULL - static_cast<unsigned long long>(code));
    } else {
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(code));
    }
    return text;
}

// Blanks between a line's key and its reply text; a CRLF file's carriage returns go with them.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

Bean defaultReply(std::int64_t code) {
    Bean reply(code);
    const char* name = commands::operationName(code);
    if (name == nullptr) {
        reply.msg1 = "no operation has type code " + hex(code);
        return reply;
    }
    reply.flag = true;
    reply.msg1 = std::string(name) + " ok";
    if (code == commands::kBalance) {
        reply.msg2 = "balance 100.00";
        reply.msg3 = "valid until 2099-12-31";
        reply.x = 1;
    }
    return reply;
}

std::optional<std::int64_t> operationCodeOf(std::string_view key) {
    for (const commands::OperationName& entry : commands::kOperationNames) {
        if (key == entry.method) return entry.code;
    }
    std::string_view digits = key;
    int base = 10;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const std::uint64_t limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
    if (magnitude > limit) return std::nullopt;
    // Negation in unsigned arithmetic, so that the smallest code does not overflow.
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

std::string operationLabel(std::int64_t code) {
    const char* name = commands::operationName(code);
    return name != nullptr ? std::string(name) : "type " + hex(code);
}

ReplyTable ReplyTable::fromText(std::string_view text) {
    ReplyTable table;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::string_view key = line.substr(0, line.find_first_of(kBlanks));
        const std::optional<std::int64_t> code = operationCodeOf(key);
        if (!code) {
            throw std::runtime_error(where + "\"" + std::string(key) +
                                     "\" is neither an operation name nor a type code");
        }
        const std::string replyText(trimmed(line.substr(key.size())));
        if (fieldsSupplied(replyText).empty()) {
            table.warnings_.push_back(where + "the reply for " + operationLabel(*code) +
                                      " sets no field, so it holds a new record's values (flag "
                                      "false, texts empty, integers -1)");
        }
        Bean reply(*code);
        std::string writable = replyText;
        reply.setJson(writable.data());
        if (reply.getJson().size() > record::kReplyCapacity) {
            throw std::runtime_error(where + "the reply text would exceed the " +
                                     std::to_string(record::kReplyCapacity) +
                                     " bytes that the library reads");
        }
        if (!table.replies_.emplace(*code, std::move(reply)).second) {
            throw std::runtime_error(where + "a second reply for " + operationLabel(*code));
        }
    }
    return table;
}

ReplyTable ReplyTable::fromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    return fromText(text.str());
}

Bean ReplyTable::replyTo(std::int64_t code) const {
    const auto found = replies_.find(code);
    return found != replies_.end() ? found->second : defaultReply(code);
}

}  // namespace rireruve::standin
