// A stand-in for the local service: a TCP server on 127.0.0.1 that hands every accepted
// connection to a handler. The development tool answers like the real service would; the tests
// script handlers that misbehave on purpose.
#ifndef RIRERUVE_STANDIN_STAND_IN_SERVER_H
#define RIRERUVE_STANDIN_STAND_IN_SERVER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rireruve::standin {

// The longest request a stand-in takes (the tool refuses longer ones); the library's longest come
// from lists of a few thousand items.
inline constexpr std::size_t kRequestLimit = 1 << 20;

// One accepted connection. Closed when the handler returns, unless the handler closed it first.
class Connection {
public:
    explicit Connection(int fd) noexcept : fd_(fd) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Everything the client sends until it ends its sending side, at most `limit` bytes. Stops
    // early, with what came so far, when the client is silent for `patience`.
    std::string readRequest(std::size_t limit = kRequestLimit,
                            std::chrono::milliseconds patience = std::chrono::seconds(10));

    // Writes all of `bytes`; false when the client has gone.
    bool write(std::string_view bytes);

    // Writes `bytes` in pieces of `pieceSize` with `pause` between them.
    bool writeInPieces(std::string_view bytes, std::size_t pieceSize,
                       std::chrono::milliseconds pause);

    // Waits until the client closes its side (or `patience` passes); true if it did.
    bool awaitClientClose(std::chrono::milliseconds patience = std::chrono::seconds(10));

    void close() noexcept;
    // Closes with a reset (RST) instead of an orderly end of stream.
    void reset() noexcept;

private:
    int fd_;
};

class Server {
public:
    using Handler = std::function<void(Connection&)>;

    // Listens on 127.0.0.1:`port` (0 picks a free port) with `workers` threads, each serving one
    // connection at a time. Throws std::system_error when the port cannot be had.
    Server(Handler handler, std::uint16_t port = 0, unsigned workers = 1);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();  // stops accepting and waits for the workers

    std::uint16_t port() const noexcept { return port_; }
    // Connections accepted so far.
    std::size_t accepted() const noexcept { return accepted_.load(); }
    // Stops accepting; running handlers finish.
    void stop() noexcept;

private:
    void serve();

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::vector<std::thread> workers_;
};

}  // namespace rireruve::standin

#endif
