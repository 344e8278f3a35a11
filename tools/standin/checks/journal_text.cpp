#include "standin/checks/journal_text.h"

#include <cstdio>

#include "standin/checks/request_log.h"
#include "standin/notation/bean_fields.h"
#include "standin/notation/operation_names.h"

namespace rireruve::standin {

namespace {

// A Lua text of any bytes: \ddd, three digits always, so that a digit after it stays a digit.
std::string luaText(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03u", byte);
            out += escape;
        }
    }
    return out + "\"";
}

std::string fieldsTable(const Bean& bean) {
    std::string out = "{";
    for (const BeanField& field : kBeanFields) {
        const std::string* text = field.text(bean);
        out += (out.size() > 1 ? "," : "") + std::string(field.name) + "=" + (text ? luaText(*text) : field.show(bean));
    }
    return out + "}";
}

const char* luaFunctionOf(std::int64_t code) {
    for (const OperationName& entry : kOperationNames) {
        if (entry.code == code) return entry.luaFunction;
    }
    return nullptr;
}

}  // namespace

std::string journalText(const ReceivedRequest& received) {
    const std::string at = timeWord(received.at);  // " +1.204s"
    std::string out = "{number=" + std::to_string(received.number) + ",at=" + at.substr(2, at.size() - 3);
    if (!received.request) {
        return out + ",bad=" + luaText(received.problem) + ",bytes=" + std::to_string(received.size) +
               ",sent=" + luaText(received.sent.empty() ? "nothing" : received.sent) + "}";
    }
    const std::int64_t code = received.request->type;
    out += ",operation=" + luaText(operationLabel(code));
    if (const char* call = luaFunctionOf(code)) out += ",call=" + luaText(call);
    out += ",request=" + fieldsTable(*received.request) +
           ",sent=" + luaText(received.sent.empty() ? "nothing" : received.sent);
    if (received.reply) out += ",reply=" + fieldsTable(*received.reply);
    if (received.replyLine != 0) out += ",line=" + std::to_string(received.replyLine);
    // A test's replies keep the file's lines for the operations they leave out: a line number alone
    // would not tell the two texts apart.
    if (received.replyLine != 0 && received.replyLineOfFile) out += ",file=true";
    return out + "}";
}

}  // namespace rireruve::standin
