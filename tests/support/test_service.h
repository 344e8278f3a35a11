// The tests' local service: the stand-in server with a scripted behaviour, every request it read
// on record, and a private port file that names it, for the channel's seam.
#ifndef RIRERUVE_TESTS_TEST_SERVICE_H
#define RIRERUVE_TESTS_TEST_SERVICE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "rireruve/ZEDezizeRarav.h"
#include "standin/server/standin_server.h"
#include "support/temp_dir.h"

namespace rireruve::testing {

using standin::Connection;

class TestService {
public:
    // What the service does with one connection; `read` reads the request and puts it on record.
    using Behaviour = std::function<void(Connection&, const std::function<std::string()>& read)>;

    explicit TestService(Behaviour behaviour, std::uint16_t port = 0, unsigned workers = 1)
        : behaviour_(std::move(behaviour)),
          server_([this](Connection& c) { handle(c); }, port, workers),
          portFile_(dir_.write("shell_port", std::to_string(server_.port()) + "\n")) {}

    std::uint16_t port() const { return server_.port(); }
    // A port file naming this service, for exchangeWith.
    const char* portFile() const { return portFile_.c_str(); }
    std::size_t accepted() const { return server_.accepted(); }

    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::string lastRequest() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.empty() ? std::string() : requests_.back();
    }

private:
    void handle(Connection& connection) {
        behaviour_(connection, [this, &connection] {
            std::string request = connection.readRequest();
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            return request;
        });
    }

    Behaviour behaviour_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    TempDir dir_;
    standin::Server server_;
    std::string portFile_;
};

// Reads the request, answers `reply` at once and closes.
inline TestService::Behaviour answer(std::string reply) {
    return [reply](Connection& c, const std::function<std::string()>& read) {
        read();
        c.write(reply);
    };
}

// The port the exported methods use: the device's port file if this machine has one, else the
// default port. Tests that serve it say EXPORTED_PORT, so that each runs in a network of its own.
inline std::uint16_t exportedPort() {
    const int port = ZEDezizeRarav::readRogPort();
    if (port < 1 || port > 65535) throw std::runtime_error("port file names no usable port");
    return static_cast<std::uint16_t>(port);
}

}  // namespace rireruve::testing

#endif
