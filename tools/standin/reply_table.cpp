/*
 * Maps operation type codes to the plans that answer them. fromText() passes each line to
 * addLine(), which resolves the key to a code, applies the leading plan words, takes what is left
 * as the reply text and appends the plan to that code's list. planFor() later picks a plan by
 * index, or falls back to defaultReply() for a code that has no line.
 */
#include "standin/reply_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "standin/bean_fields.h"
#include "standin/line_file.h"
#include "commands/operation_codes.h"
#include "record/reply_reader.h"

namespace rireruve::standin {

namespace {

// Negative codes are negated in unsigned arithmetic, so even the smallest one has a magnitude: -1
// prints as -0x1.
std::string hex(std::int64_t code) {
    char text[32];
    if (code < 0) {
        std::snprintf(text, sizeof text, "-0x%llx", 0ULL - static_cast<unsigned long long>(code));
    } else {
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(code));
    }
    return text;
}

// A word's shape: small letters, hyphens, then numbers; such a token is meant as a word, and a
// misspelt one is refused rather than read as a reply text.
bool looksLikeAWord(std::string_view token) {
    // The run of letters must reach the token's end or an equals sign: clsoe and dealy=5 count as
    // words, abc1 and a token starting with { do not.
    const std::size_t letters = token.find_first_not_of("abcdefghijklmnopqrstuvwxyz-");
    return letters != 0 && (letters == std::string_view::npos || token[letters] == '=');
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
        // luaFunction can be null, and comparing a string_view with a null pointer is undefined,
        // so it is tested first.
        const bool luaName = entry.luaFunction != nullptr && key == entry.luaFunction;
        if (key == entry.method || luaName) return entry.code;
    }
    std::string_view digits = key;
    int base = 10;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // A bare 0x is too short for the prefix, stays decimal and fails at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    // One leading minus was already taken, so a further sign, as in --5 or 0x-5, is refused here,
    // and so is +5.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // The negative range reaches one further than the positive: -0x8000000000000000 is accepted,
    // the same digits without the minus are not. -0x10 gives 16 and then -16.
    const std::uint64_t limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
    if (magnitude > limit) return std::nullopt;
    // Negation in unsigned arithmetic, so that the smallest code does not overflow.
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

std::int64_t operationCodeNamed(std::string_view key) {
    const std::optional<std::int64_t> code = operationCodeOf(key);
    if (!code) {
        throw std::invalid_argument("\"" + std::string(key) + "\" is neither an operation name nor a type code");
    }
    return *code;
}

std::string operationLabel(std::int64_t code) {
    const char* name = commands::operationName(code);
    return name != nullptr ? std::string(name) : "type " + hex(code);
}

ReplyTable ReplyTable::fromText(std::string_view text) {
    ReplyTable table;
    forEachLine(text, [&table](std::string_view line, int number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        try {
            table.addLine(line, where);
        } catch (const std::invalid_argument& error) {
            // addLine() and its helpers throw without knowing the line, so the number is added
            // here. Exceptions of other types pass through unchanged.
            throw std::runtime_error(where + error.what());
        }
    });
    return table;
}

void ReplyTable::addLine(std::string_view line, const std::string& where) {
    const std::string_view key = line.substr(0, line.find_first_of(kBlanks));
    const std::int64_t code = operationCodeNamed(key);
    std::string_view rest = trimmed(line.substr(key.size()));
    ReplyPlan plan;
    // Takes words until one is not a plan word. In 0x10 delay=500 {"flag":true} the delay goes
    // into the plan and the loop stops at the brace, leaving rest as the whole reply text.
    while (!rest.empty()) {
        const std::string_view word = rest.substr(0, rest.find_first_of(kBlanks));
        if (!applyPlanWord(word, plan)) {
            if (looksLikeAWord(word)) {
                throw std::invalid_argument("\"" + std::string(word) + "\" is no word of a replies line " +
                                            "(see --help), and a reply text starts with {");
            }
            break;
        }
        rest = trimmed(rest.substr(word.size()));
    }
    // Runs before the reply is built, so a text beside an ending that cannot send it is refused
    // rather than dropped.
    checkPlan(plan, !rest.empty());
    if (rest.empty()) {
        plan.reply = defaultReply(code);
    } else {
        const std::string replyText(rest);
        if (fieldsSupplied(replyText).empty()) {
            warnings_.push_back(where + "the reply for " + operationLabel(code) +
                                " sets no field, so it holds a new record's values (flag "
                                "false, texts empty, integers -1)");
        }
        plan.reply = Bean(code);
        // setJson() is handed a mutable pointer, so it gets a copy of its own. The fresh
        // Bean(code) supplies the values of fields that the text leaves out.
        std::string writable = replyText;
        plan.reply.setJson(writable.data());
        // Measures the text as getJson() writes it, not as the file spells it. too-long is exempt,
        // since exceeding the capacity is its purpose.
        if (plan.ending == ReplyPlan::Ending::reply && plan.reply.getJson().size() > record::kReplyCapacity) {
            throw std::invalid_argument("the reply text would exceed the " +
                                        std::to_string(record::kReplyCapacity) +
                                        " bytes that the library reads (too-long sends such a reply on purpose)");
        }
    }
    // Further lines for the same code are appended, so they form a sequence that planFor() steps
    // through.
    plans_[code].push_back(std::move(plan));
}

ReplyTable ReplyTable::fromFile(const std::string& path) {
    return fromText(fileText(path));
}

ReplyPlan ReplyTable::planFor(std::int64_t code, std::size_t index) const {
    const auto found = plans_.find(code);
    if (found == plans_.end()) {
        ReplyPlan plan;
        plan.reply = defaultReply(code);
        return plan;
    }
    // The last plan repeats once the list runs out: with two lines, indices 0, 1, 2, 3 give the
    // first, then the second three times. A list in the map has at least one plan, so size() - 1
    // does not wrap.
    return found->second[std::min(index, found->second.size() - 1)];
}

}  // namespace rireruve::standin
