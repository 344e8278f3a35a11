// The in-process stand-in service the exchange benchmarks talk to: it reads each request to the
// end of the stream, answers one fixed reply at once and closes, with nothing on record, so that
// its own cost stays small and the same for every client.
#ifndef RIRERUVE_BENCH_BENCH_SERVICE_H
#define RIRERUVE_BENCH_BENCH_SERVICE_H

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "sample_messages.h"
#include "standin/server/standin_server.h"
#include "support/temp_dir.h"
#include "support/test_service.h"

namespace rireruve::bench {

class BenchService {
public:
    // Serves on `port` (0: a free one) with `workers` threads, and writes a port file naming it.
    BenchService(std::string reply, std::uint16_t port, unsigned workers)
        : reply_(std::move(reply)),
          server_([this](standin::Connection& c) { serve(c); }, port, workers),
          portFile_(dir_.write("shell_port", std::to_string(server_.port()) + "\n")) {}

    // The typical reply on the port the exported methods use, for the benchmarks that call them;
    // null when that port cannot be had.
    static std::unique_ptr<BenchService> onExportedPort(unsigned workers) {
        try {
            return std::make_unique<BenchService>(kTypicalReply, rireruve::testing::exportedPort(), workers);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    const char* portFile() const { return portFile_.c_str(); }
    const std::string& reply() const { return reply_; }

private:
    void serve(standin::Connection& connection) const {
        connection.readRequest();
        connection.write(reply_);
    }

    const std::string reply_;
    rireruve::testing::TempDir dir_;
    standin::Server server_;
    std::string portFile_;
};

}  // namespace rireruve::bench

#endif
