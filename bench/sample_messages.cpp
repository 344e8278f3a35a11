/*
 * Builds a reply whose msg1 is filled with generated items until the next one would overrun the
 * space, then padded to the exact size.
 */
#include "sample_messages.h"

#include "record/reply_reader.h"

namespace rireruve::bench {

std::string fourKibReply() {
    const std::string head = "{\"flag\":true,\"height\":-1,\"msg1\":\"";
    const std::string tail =
        "\",\"msg2\":\"12.50\",\"msg3\":\"2026-12-31\",\"msg4\":\"\",\"msg5\":\"\","
        "\"type\":32774,\"width\":-1,\"x\":1,\"y\":-1}\n";
    std::string list;
    // Unsigned subtraction: head and tail together must stay within the capacity, or this would
    // wrap.
    const std::size_t room = record::kReplyCapacity - head.size() - tail.size();
    for (int i = 0;; ++i) {
        std::string item = "com.example.app" + std::to_string(1000 + i);
        // Names as the service's own writer sends them: mostly ASCII, some escaped, some UTF-8.
        if (i % 7 == 3) item += "\\u4e2d\\u6587";
        if (i % 11 == 5) item += "\xe6\xb5\x8b\xe8\xaf\x95";
        if (i % 13 == 8) item += "\\\"beta\\\"";
        item += '|';
        if (list.size() + item.size() > room) break;
        list += item;
    }
    // The loop never lets the list pass room, so this count cannot go below zero.
    list.append(room - list.size(), 'z');
    return head + list + tail;
}

}  // namespace rireruve::bench
