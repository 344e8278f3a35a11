// Whose program is at the other end of a loopback connection. The port is open to every user of
// the machine, where the tool's files and control folder are its user's alone: a request from
// another user's program would count, use up a reply turn and pass a check.
#ifndef RIRERUVE_STANDIN_SERVER_PEER_USER_H
#define RIRERUVE_STANDIN_SERVER_PEER_USER_H

#include <sys/types.h>

#include <optional>

namespace rireruve::standin {

// The user that owns the client's socket of the TCP connection `fd`, from the kernel's socket
// table (NETLINK_SOCK_DIAG, one socket looked up by its addresses); none when the kernel cannot
// tell (the client's socket already gone, no sock_diag).
std::optional<uid_t> peerUser(int fd);

}  // namespace rireruve::standin

#endif
