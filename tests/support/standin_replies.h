// The stand-in tool's own service in the test's process, answering from the lines of a replies
// file: each word (delay=, close, reset, garbage, keep-open, ...) carried out as the tool carries
// it out, with a port file that names it.
#ifndef RIRERUVE_TESTS_STANDIN_REPLIES_H
#define RIRERUVE_TESTS_STANDIN_REPLIES_H

#include <chrono>
#include <cstdint>
#include <string>

#include "standin/handler/standin_service.h"
#include "standin/replies/reply_table.h"
#include "standin/server/standin_server.h"
#include "support/temp_dir.h"

namespace rireruve::testing {

class RepliesService {
public:
    // On `port`, 0 for a free one; several workers, so that a waiting reply holds up no other.
    explicit RepliesService(const std::string& replies, std::uint16_t port = 0)
        : service_(
              standin::ReplyTable::fromText(replies), [](const std::string&) {}, settings()),
          server_([this](standin::Connection& c) { service_.handle(c); }, port, 4),
          portFile_(dir_.write("shell_port", std::to_string(server_.port()))) {}

    std::uint16_t port() const { return server_.port(); }
    const char* portFile() const { return portFile_.c_str(); }
    std::size_t accepted() const { return server_.accepted(); }

private:
    static standin::StandInService::Settings settings() {
        standin::StandInService::Settings settings;
        // The library ends its request with the end of the stream; no client here stays silent.
        settings.patience = std::chrono::seconds(5);
        return settings;
    }

    standin::StandInService service_;
    TempDir dir_;
    standin::Server server_;
    std::string portFile_;
};

}  // namespace rireruve::testing

#endif
