#include "standin/server/peer_user.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "exchange/eintr_retry.h"

namespace rireruve::standin {

std::optional<uid_t> peerUser(int fd) {
    sockaddr_in local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || peer.sin_family != AF_INET) {
        return std::nullopt;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    // The client's socket: its source is this connection's peer, its destination this end.
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return std::nullopt;
    std::optional<uid_t> user;
    alignas(nlmsghdr) char answer[8192];
    if (exchange::retryOnEintr([&] { return ::send(diag, &message, sizeof message, 0); }) ==
        static_cast<ssize_t>(sizeof message)) {
        const ssize_t got = exchange::retryOnEintr([&] { return ::recv(diag, answer, sizeof answer, 0); });
        nlmsghdr header{};
        if (got >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg)))) {
            std::memcpy(&header, answer, sizeof header);
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
                inet_diag_msg socketFound{};
                std::memcpy(&socketFound, answer + NLMSG_HDRLEN, sizeof socketFound);
                user = socketFound.idiag_uid;
            }
        }
    }
    ::close(diag);
    return user;
}

}  // namespace rireruve::standin
