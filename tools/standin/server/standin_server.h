// A stand-in for the local service: a TCP server on 127.0.0.1 that hands every accepted
// connection to a handler. The development tool answers like the real service would; the tests
// script handlers that misbehave on purpose.
#ifndef RIRERUVE_STANDIN_SERVER_STANDIN_SERVER_H
#define RIRERUVE_STANDIN_SERVER_STANDIN_SERVER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "standin/server/peer_user.h"

namespace rireruve::standin {

// One accepted connection. Closed when the handler returns, unless the handler closed it first.
// Every wait in it ends early once its server stops, so that no handler holds up a stop.
class Connection {
public:
    // `stopFd` becomes readable when the server stops; -1 for a connection of no server's.
    explicit Connection(int fd, int stopFd = -1, Peer peer = {}) noexcept
        : fd_(fd), stopFd_(stopFd), peer_(std::move(peer)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Everything the client sends until it ends its sending side, at most `limit` bytes. Stops
    // early, with what came so far, when the client is silent for `patience`.
    std::string readRequest(std::size_t limit = std::numeric_limits<std::size_t>::max(),
                            std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The bytes the client has sent so far, at most `limit`, left unread, once there are any (or
    // the client has ended its sending side, or `patience` has passed): a handler may choose by
    // the request and still close with it unread, and reads the rest when they are not whole.
    std::string peekRequest(std::size_t limit, std::chrono::milliseconds patience);

    // Writes all of `bytes`; false when the client has gone.
    bool write(std::string_view bytes);

    // Writes `bytes` in pieces of `pieceSize` with `pause` between them.
    bool writeInPieces(std::string_view bytes, std::size_t pieceSize, std::chrono::milliseconds pause);

    // Waits until the client closes its side (or `patience` passes); true if it did.
    bool awaitClientClose(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // Waits for `duration`; false when the server stopped first.
    bool pause(std::chrono::milliseconds duration);

    // Who is at the other end.
    const Peer& peer() const noexcept { return peer_; }

    void close() noexcept;
    // Closes with a reset (RST) instead of an orderly end of stream.
    void reset() noexcept;

private:
    enum class Wait { ready, silent, stopped };
    Wait awaitReadable(std::chrono::milliseconds patience) const;

    int fd_;
    int stopFd_;
    Peer peer_;
};

class Server {
public:
    using Handler = std::function<void(Connection&)>;
    // Told, once, when the system gives no further thread, and of each connection refused.
    using Notice = std::function<void(const std::string&)>;

    // Listens on 127.0.0.1:`port` (0 picks a free port) with `workers` threads waiting for
    // connections. A connection that takes the last waiting thread brings another, so a client
    // that stays silent, or a handler that waits on purpose, holds up no other client; threads
    // beyond `workers` end after a while without a connection. Where the system gives no further
    // thread, the connections wait for a free one, and `notice` hears of it. Throws
    // std::system_error when the port, or a first thread, cannot be had. With `ownUserOnly`, a
    // connection from another user's program (root's apart) is refused, and `notice` hears of it.
    Server(Handler handler, std::uint16_t port = 0, unsigned workers = 1, Notice notice = {}, bool ownUserOnly = false);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();  // stops, then waits for the handlers

    std::uint16_t port() const noexcept { return port_; }
    // Connections accepted so far.
    std::size_t accepted() const noexcept { return accepted_.load(); }
    // Stops accepting, and cuts short the waits of running handlers.
    void stop() noexcept;

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    // False when no thread could be started.
    bool addWorker();
    void serve(Worker& self);
    bool retireIfSpare();

    Handler handler_;
    Notice notice_;
    bool ownUserOnly_ = false;
    std::atomic<bool> toldShortOfThreads_{false};
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};  // the read end is every connection's stopFd
    std::uint16_t port_ = 0;
    unsigned baseWorkers_ = 1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::atomic<unsigned> waiting_{0};  // workers in accept, or on their way there
    std::mutex workersMutex_;
    std::list<Worker> workers_;  // a list: each thread holds on to its own entry
    unsigned live_ = 0;          // workers not yet retired; guarded by workersMutex_
};

}  // namespace rireruve::standin

#endif
