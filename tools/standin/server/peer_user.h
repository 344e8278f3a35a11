// Whose program is at the other end of a loopback connection. The port is open to every user of
// the machine, where the tool's files and control folder are its user's alone: a request from
// another user's program would count, use up a reply turn and pass a check.
#ifndef RIRERUVE_STANDIN_SERVER_PEER_USER_H
#define RIRERUVE_STANDIN_SERVER_PEER_USER_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace rireruve::standin {

// The client's end of a connection, which the journal keeps with each request: its address and
// port, and its user where the server looked it up (a server for its own user's programs only).
struct Peer {
    std::string address;  // "127.0.0.1"; empty for a connection of no server's
    std::uint16_t port = 0;
    std::optional<uid_t> user;
};

// The user that owns the client's socket of the TCP connection `fd`, from the kernel's socket
// table (NETLINK_SOCK_DIAG, one socket looked up by its addresses); none when the kernel cannot
// tell (the client's socket already gone, no sock_diag).
std::optional<uid_t> peerUser(int fd);

}  // namespace rireruve::standin

#endif
