/*
 * Turns an expectations text into a list of expected requests and compares that list with the
 * requests received. Parsing stops with an exception at the first bad line, while comparing
 * collects every difference and does not throw for one. The comparison first pairs requests by
 * operation alone, using a longest common subsequence, and then checks the named fields within
 * each pair, so a wrong field value never breaks the pairing.
 */
#include "standin/expectations.h"

#include <algorithm>
#include <stdexcept>

#include "standin/line_file.h"
#include "standin/reply_table.h"

namespace rireruve::standin {

namespace {

std::string requestName(const ReceivedRequest& received) {
    return "request #" + std::to_string(received.number) + " " +
           (received.request ? operationLabel(received.request->type) : "(bad: " + received.problem + ")");
}

}  // namespace

Expectations Expectations::fromText(std::string_view text) {
    Expectations expectations;
    forEachLine(text, [&expectations](std::string_view line, int number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        // With no blank in the line, `find_first_of` returns `npos` and the key is the whole line;
        // the rest is then empty and only the operation is checked.
        const std::string_view key = line.substr(0, line.find_first_of(kBlanks));
        std::int64_t code = 0;
        try {
            code = operationCodeNamed(key);
        } catch (const std::invalid_argument& error) {
            throw std::runtime_error(where + error.what());
        }
        Expected expected{number, code, Bean(code), {}};
        const std::string fieldsText(trimmed(line.substr(key.size())));
        if (!fieldsText.empty()) {
            for (const BeanField* field : fieldsSupplied(fieldsText)) {
                // `type` is dropped because the operation code already decides the pairing. A text
                // that supplies nothing else therefore leaves the list empty and is refused below.
                if (field->name != std::string_view("type")) expected.fields.push_back(field);
            }
            if (expected.fields.empty()) {
                throw std::runtime_error(where +
                                         "the fields text gives no field the library reads (leave it out to "
                                         "check the operation alone)");
            }
            std::string writable = fieldsText;
            expected.values.setJson(writable.data());
        }
        expectations.expected_.push_back(std::move(expected));
    });
    return expectations;
}

Expectations Expectations::fromFile(const std::string& path) {
    return fromText(fileText(path));
}

std::string Expectations::describe(const Expected& expected) const {
    std::string text = "line " + std::to_string(expected.line) + " " + operationLabel(expected.code);
    for (const BeanField* field : expected.fields) {
        text += std::string(" ") + field->name + "=" + field->show(expected.values);
    }
    return text;
}

std::vector<std::string> Expectations::differences(const std::vector<ReceivedRequest>& received) const {
    // The longest run of requests that match the expected ones by operation, in order, so that one
    // missing or extra request shows as just that, not as every request after it differing.
    const std::size_t e = expected_.size();
    const std::size_t r = received.size();
    // A request that could not be read has no `request` value, so it pairs with nothing and is
    // reported as unexpected, with its problem in the name.
    const auto sameOperation = [&](std::size_t i, std::size_t j) {
        return received[j].request && received[j].request->type == expected_[i].code;
    };
    // `longest[i][j]` is the most pairs that can be made from expected entries `i` onward and
    // received ones `j` onward. The extra row and column of zeros stand for an exhausted list, and
    // filling from the end has the three neighbours ready for each cell.
    std::vector<std::vector<std::size_t>> longest(e + 1, std::vector<std::size_t>(r + 1, 0));
    for (std::size_t i = e; i-- > 0;) {
        for (std::size_t j = r; j-- > 0;) {
            longest[i][j] = sameOperation(i, j) ? longest[i + 1][j + 1] + 1
                                                : std::max(longest[i + 1][j], longest[i][j + 1]);
        }
    }
    std::vector<std::string> differences;
    std::size_t i = 0, j = 0;
    // Walks both lists forward, skipping on the side that keeps more pairs. For expected A B C and
    // received A C, A pairs; at B against C, skipping C leaves 0 pairs and skipping B leaves 1, so
    // B is reported missing before C, and C then pairs.
    while (i < e || j < r) {
        if (i < e && j < r && sameOperation(i, j) && longest[i][j] == longest[i + 1][j + 1] + 1) {
            for (const BeanField* field : expected_[i].fields) {
                if (!field->same(*received[j].request, expected_[i].values)) {
                    differences.push_back(requestName(received[j]) + " (" + describe(expected_[i]) + "): " +
                                          field->name + " is " + field->show(*received[j].request) +
                                          ", expected " + field->show(expected_[i].values));
                }
            }
            ++i;
            ++j;
        } else if (j < r && (i == e || longest[i][j + 1] >= longest[i + 1][j])) {
            // Ties come here, so a lone B received for an expected A gives B unexpected, then A
            // missing after the last request. Testing `i == e` first keeps `longest[i + 1]` inside
            // the table.
            differences.push_back(requestName(received[j]) + ": unexpected");
            ++j;
        } else {
            // Here `i < e` is certain, since the branch above takes every remaining request once
            // the expected list is used up.
            const std::string where = j < r ? ", before " + requestName(received[j]) : ", after the last request";
            differences.push_back("missing: " + describe(expected_[i]) + where);
            ++i;
        }
    }
    return differences;
}

}  // namespace rireruve::standin
