// Who is at the other end of a TCP connection on this host. Loopback TCP carries no credentials,
// so the owner of the peer's socket is looked up in the kernel's socket table (sock_diag, one exact
// lookup by addresses and ports).
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

namespace qv::posix {

// The uid owning the socket at the other end of the connected IPv4 TCP socket fd. 0 with uid set,
// or an errno value: ENOENT when the peer socket is not in the table (gone, or a closed remnant
// that no longer carries an owner), EPROTO for an unexpected answer.
int tcpPeerUid(int fd, uid_t& uid);
// The same for a connection whose two addresses are known (as accept and the listener give them).
int tcpPeerUid(const sockaddr_in& peer, const sockaddr_in& local, uid_t& uid);
// The uid owning the TCP socket listening on 127.0.0.1 (or any address) at port; errors as above.
int tcpListenerUid(int port, uid_t& uid);

}  // namespace qv::posix
