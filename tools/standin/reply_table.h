// What the stand-in answers to each operation: a default reply per type code, or the reply that a
// replies file gives for it.
#ifndef RIRERUVE_STANDIN_REPLY_TABLE_H
#define RIRERUVE_STANDIN_REPLY_TABLE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rireruve/Bean.h"

namespace rireruve::standin {

// The reply when no file says otherwise: `flag` true and msg1 "<operation> ok"; the balance also
// fills msg2, msg3 and x. A type code that no operation uses gets `flag` false and msg1 naming it.
Bean defaultReply(std::int64_t code);

// The type code that a replies file key names: an operation name such as getQKOpenVPN, or a code
// in decimal or 0x-hexadecimal.
std::optional<std::int64_t> operationCodeOf(std::string_view key);

// "getQKOpenVPN" for a code an operation uses, else "type 0x1234".
std::string operationLabel(std::int64_t code);

class ReplyTable {
public:
    ReplyTable() = default;

    // The replies a file's text gives: one line per operation, its name or type code, blanks, then
    // the reply text, read by the library's own reader. Blank lines and lines that start with #
    // are skipped. Throws std::runtime_error naming the line at fault: an unknown operation, one
    // given twice, or a reply too long for the library's one read.
    static ReplyTable fromText(std::string_view text);
    static ReplyTable fromFile(const std::string& path);

    // "line L: ..." for each reply text that sets no field, so that a misspelt reply is not taken
    // silently for a new record's values.
    const std::vector<std::string>& warnings() const noexcept { return warnings_; }

    // The reply to a request of type code `code`. Fields that a file's reply leaves out hold a
    // new record's values, exactly as the library would read that reply.
    Bean replyTo(std::int64_t code) const;

private:
    std::map<std::int64_t, Bean> replies_;
    std::vector<std::string> warnings_;
};

}  // namespace rireruve::standin

#endif
