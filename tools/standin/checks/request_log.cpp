#include "standin/checks/request_log.h"

#include <cstdio>

#include "standin/notation/bean_fields.h"
#include "standin/notation/operation_names.h"

namespace rireruve::standin {

std::string requestFields(const Bean& request) {
    std::string text;
    // The defaults of a record of the request's own type, so `type` never counts as a difference.
    const Bean defaults(request.type);
    for (const BeanField& f : kBeanFields) {
        if (!f.same(request, defaults)) text += std::string(" ") + f.name + "=" + f.show(request);
    }
    return text;
}

std::string requestLine(std::size_t number, const Bean& request, bool inLibraryForm, const std::string& label) {
    std::string line = "#" + std::to_string(number) + " " + (label.empty() ? operationLabel(request.type) : label) +
                       requestFields(request);
    if (!inLibraryForm) line += " (not in the library's request form)";
    return line;
}

std::string badRequestLine(std::size_t number, std::size_t size, const std::string& problem) {
    return "#" + std::to_string(number) + " bad request (" + std::to_string(size) +
           (size == 1 ? " byte): " : " bytes): ") + problem;
}

std::string timeWord(std::chrono::microseconds at) {
    char text[40];
    std::snprintf(text, sizeof text, " +%lld.%03llds", static_cast<long long>(at.count() / 1000000),
                  static_cast<long long>(at.count() / 1000 % 1000));
    return text;
}

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8Length(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned lead = byte(i);
    const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(i + 1);
        const bool allowed = (lead == 0xE0 ? second >= 0xA0 : true) && (lead == 0xED ? second < 0xA0 : true);
        return allowed && continuation(i + 1) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(i + 1);
        const bool allowed = (lead == 0xF0 ? second >= 0x90 : true) && (lead == 0xF4 ? second < 0x90 : true);
        return allowed && continuation(i + 1) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    return 0;
}

// ",\"peer\":{\"address\":\"127.0.0.1\",\"port\":40312,\"user\":1000}", the user where the
// server learnt it; nothing for a connection of no server's.
std::string peerMembers(const Peer& peer) {
    if (peer.address.empty()) return "";
    return ",\"peer\":{\"address\":\"" + peer.address + "\",\"port\":" + std::to_string(peer.port) +
           (peer.user ? ",\"user\":" + std::to_string(*peer.user) : "") + "}";
}

std::string seconds(std::chrono::microseconds at) {
    std::string text = timeWord(at);  // " +1.204s"
    return text.substr(2, text.size() - 3);
}

}  // namespace

std::string validUtf8Json(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        if (static_cast<unsigned char>(json[i]) < 0x80) {
            out += json[i++];
            continue;
        }
        const std::size_t length = utf8Length(json, i);
        if (length > 0) {
            out.append(json, i, length);
            i += length;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(json[i++]));
            out += escape;
        }
    }
    return out;
}

std::string requestJsonLine(const ReceivedRequest& received) {
    // The operation's label, the problem and the words sent are this tool's own ASCII texts, free
    // of quotes and backslashes, so they need no escaping.
    const std::string start = "{\"number\":" + std::to_string(received.number) + ",\"at\":" + seconds(received.at) +
                              peerMembers(received.peer);
    const std::string sent = ",\"sent\":\"" + (received.sent.empty() ? "nothing" : received.sent) + "\"";
    if (!received.request) {
        return start + ",\"bad\":\"" + received.problem + "\",\"bytes\":" + std::to_string(received.size) + sent + "}";
    }
    const auto text = [](const Bean& bean) {
        std::string json = bean.getJson();
        if (!json.empty() && json.back() == '\n') json.pop_back();  // the writer ends its text with one
        return validUtf8Json(json);
    };
    return start + ",\"operation\":\"" + operationLabel(received.request->type) +
           "\",\"request\":" + text(*received.request) + sent +
           (received.reply ? ",\"reply\":" + text(*received.reply) : "") +
           (received.replyLine != 0 ? ",\"line\":" + std::to_string(received.replyLine) : "") +
           (received.replyLine != 0 && received.replyLineOfFile ? ",\"file\":true" : "") + "}";
}

}  // namespace rireruve::standin
