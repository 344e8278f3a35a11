#include "standin/request_log.h"

#include "standin/bean_fields.h"
#include "standin/reply_table.h"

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

std::string requestLine(std::size_t number, const Bean& request, bool inLibraryForm) {
    std::string line = "#" + std::to_string(number) + " " + operationLabel(request.type) + requestFields(request);
    if (!inLibraryForm) line += " (not in the library's request form)";
    return line;
}

std::string badRequestLine(std::size_t number, std::size_t size, const std::string& problem) {
    return "#" + std::to_string(number) + " bad request (" + std::to_string(size) +
           (size == 1 ? " byte): " : " bytes): ") + problem;
}

std::string requestJsonLine(const ReceivedRequest& received) {
    // The operation's label and the problem are this tool's own ASCII texts, free of quotes and
    // backslashes, so they need no escaping.
    const std::string number = "{\"number\":" + std::to_string(received.number);
    if (!received.request) {
        return number + ",\"bad\":\"" + received.problem + "\",\"bytes\":" + std::to_string(received.size) + "}";
    }
    std::string fields = received.request->getJson();
    if (!fields.empty() && fields.back() == '\n') fields.pop_back();  // the writer ends its text with one
    return number + ",\"operation\":\"" + operationLabel(received.request->type) + "\",\"request\":" + fields + "}";
}

}  // namespace rireruve::standin
