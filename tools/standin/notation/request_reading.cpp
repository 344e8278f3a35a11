#include "standin/notation/request_reading.h"

#include <algorithm>

#include "standin/notation/bean_fields.h"

namespace rireruve::standin {

RequestReading readRequestText(const std::string& bytes) {
    RequestReading reading;
    if (bytes.empty()) {
        reading.problem = "nothing was sent";
        return reading;
    }
    if (bytes.size() > kRequestLimit) {
        reading.problem = "longer than " + std::to_string(kRequestLimit) + " bytes";
        return reading;
    }
    const auto supplied = fieldsSupplied(bytes);
    if (supplied.empty()) {
        reading.problem = "not a JSON object with request fields";
        return reading;
    }
    const bool typed = std::any_of(supplied.begin(), supplied.end(),
                                   [](const BeanField* f) { return f->name == std::string("type"); });
    if (!typed) {
        reading.problem = "no type code";
        return reading;
    }
    Bean request(0);
    std::string text = bytes;
    request.setJson(text.data());
    reading.inLibraryForm = request.getJson() == bytes;
    reading.request = std::move(request);
    return reading;
}

}  // namespace rireruve::standin
