// The one-shot exchange: connect, send the request text, end the sending side, read the reply
// until the service closes, the reply is settled or the cap is reached, close; and, on the way,
// what became of it.
//
// A failed send or receive yields the default reply: the host process must never end because the
// service misbehaved.

#include "exchange/service_channel.h"

#include <cerrno>
#include <memory>
#include <string>

#include "exchange/exchange_outcomes.h"
#include "exchange/port_file.h"
#include "exchange/socket_io.h"
#include "record/reply_reader.h"

namespace rireruve::exchange {

namespace {

using record::kReplyCapacity;

// The reply's bytes as the reader asks for them, each receive placed after the last, up to the
// cap. A failed receive ends them like the end of the stream: the bytes so far are a cut text;
// its errno is kept for the outcome.
class ReceivedReply final : public record::ReplyStream {
public:
    ReceivedReply(Socket& socket, char* buffer) : socket_(socket), buffer_(buffer) {}

    std::size_t receiveMore() override {
        if (length_ == kReplyCapacity) return 0;
        const ssize_t got = socket_.receive(buffer_ + length_, kReplyCapacity - length_);
        if (got < 0) error_ = errno;
        if (got <= 0) return 0;
        length_ += static_cast<std::size_t>(got);
        return static_cast<std::size_t>(got);
    }

    std::size_t length() const noexcept { return length_; }
    int error() const noexcept { return error_; }

private:
    Socket& socket_;
    char* const buffer_;
    std::size_t length_ = 0;
    int error_ = 0;
};

// No steady clock runs this long without wrapping its time points; a longer wait is no limit.
constexpr std::chrono::hours kLongestDeadline(24 * 365 * 100);

Deadline deadlineOf(const CallOptions& options) {
    if (!options.deadline) return std::nullopt;
    const std::chrono::milliseconds wait = std::min(*options.deadline, std::chrono::milliseconds(kLongestDeadline));
    return std::chrono::steady_clock::now() + wait;
}

struct Ending {
    Outcome outcome;
    int error;
};

// Fills `reply` with what the service answered; leaves it at the defaults when the answer is
// unusable or the connection fails at any point, and says which.
Ending runExchange(const Bean& request, const char* portFilePath, const CallOptions& options, Bean& reply) {
    const Deadline deadline = deadlineOf(options);
    Socket socket = Socket::openTcp(deadline);
    if (!socket.valid()) return {outcomeOfSocketFailure(errno), errno};
    // A port outside 1..65535 is not contacted: its low 16 bits would name some other port.
    const int port = readPortFile(portFilePath);
    if (port < 1 || port > 65535) return {Outcome::noPort, 0};
    if (const int error = socket.connectLoopback(static_cast<std::uint16_t>(port)); error != 0) {
        return {outcomeOfConnectFailure(error), error};
    }
    const std::string text = request.getJson();
    if (const int error = socket.sendAll(text.data(), text.size()); error != 0) {
        return {outcomeOfSendFailure(error), error};
    }
    socket.shutdownSending();

    // The reader receives as it reads, and stops once the bytes settle the reply. Bytes that
    // never settle it before the service closes, or before the cap, are a cut or invalid text,
    // which leaves the default reply.
    char received[kReplyCapacity];
    ReceivedReply stream(socket, received);
    const bool decoded = record::readReply(received, kReplyCapacity, stream, reply);
    return {outcomeOfReceiving(decoded, stream.length(), stream.error()), decoded ? 0 : stream.error()};
}

}  // namespace

owned::Answer exchangeWith(const Bean& request, const char* portFilePath, const CallOptions& options) {
    auto reply = std::make_unique<Bean>(0);
    const Ending ending = runExchange(request, portFilePath, options, *reply);
    return {std::move(reply), ending.outcome, ending.error};
}

Bean* exchangeWith(const Bean& request, const char* portFilePath) {
    return exchangeWith(request, portFilePath, CallOptions()).reply.release();
}

}  // namespace rireruve::exchange
