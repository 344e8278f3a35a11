// The operations as a file first named them, with their wire names, so that messages and logs
// speak the file's language: "changeLink (getQKChangeLink)" where the file said changeLink.
#ifndef RIRERUVE_STANDIN_NOTATION_OPERATION_LABELS_H
#define RIRERUVE_STANDIN_NOTATION_OPERATION_LABELS_H

#include <cstdint>
#include <map>
#include <string>

#include "standin/notation/operation_names.h"

namespace rireruve::standin {

class OperationLabels {
public:
    // Keeps the first label given for `code`.
    void note(std::int64_t code, const std::string& label) { labels_.emplace(code, label); }

    // The label the file first gave `code`, else its wire name.
    std::string of(std::int64_t code) const {
        const auto found = labels_.find(code);
        return found != labels_.end() ? found->second : operationLabel(code);
    }

private:
    std::map<std::int64_t, std::string> labels_;
};

}  // namespace rireruve::standin

#endif
