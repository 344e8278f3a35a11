// The one-shot exchange: connect, send the request text, end the sending side, read the reply
// until the service closes, the reply is settled or the cap is reached, close.
//
// A failed send or receive yields the default reply: the host process must never end because the
// service misbehaved.

#include "exchange/service_channel.h"

#include <memory>
#include <string>

#include "exchange/port_file.h"
#include "exchange/socket_io.h"
#include "record/reply_reader.h"

namespace rireruve::exchange {

namespace {

using record::kReplyCapacity;

// The reply's bytes as the reader asks for them, each receive placed after the last, up to the
// cap. A failed receive ends them like the end of the stream: the bytes so far are a cut text.
class ReceivedReply final : public record::ReplyStream {
public:
    ReceivedReply(Socket& socket, char* buffer) : socket_(socket), buffer_(buffer) {}

    std::size_t receiveMore() override {
        if (length_ == kReplyCapacity) return 0;
        const ssize_t got = socket_.receive(buffer_ + length_, kReplyCapacity - length_);
        if (got <= 0) return 0;
        length_ += static_cast<std::size_t>(got);
        return static_cast<std::size_t>(got);
    }

private:
    Socket& socket_;
    char* const buffer_;
    std::size_t length_ = 0;
};

// Fills `reply` with what the service answered; leaves it at the defaults when the answer is
// unusable or the connection fails at any point.
void runExchange(const Bean& request, const char* portFilePath, Bean& reply) {
    Socket socket = Socket::openTcp();
    if (!socket.valid()) return;
    // A port outside 1..65535 is not contacted: its low 16 bits would name some other port.
    const int port = readPortFile(portFilePath);
    if (port < 1 || port > 65535) return;
    if (!socket.connectLoopback(static_cast<std::uint16_t>(port))) return;
    const std::string text = request.getJson();
    if (!socket.sendAll(text.data(), text.size())) return;
    socket.shutdownSending();

    // The reader receives as it reads, and stops once the bytes settle the reply. Bytes that
    // never settle it before the service closes, or before the cap, are a cut or invalid text,
    // which leaves the default reply.
    char received[kReplyCapacity];
    ReceivedReply stream(socket, received);
    record::readReply(received, kReplyCapacity, stream, reply);
}

}  // namespace

Bean* exchangeWith(const Bean& request, const char* portFilePath) {
    auto reply = std::make_unique<Bean>(0);
    runExchange(request, portFilePath, *reply);
    return reply.release();
}

}  // namespace rireruve::exchange
