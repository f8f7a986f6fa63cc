/*
 * Finds the user who owns the other end of a local IPv4 TCP connection, or a listening port, by
 * asking the kernel over netlink. The public functions only prepare a pair of addresses;
 * peerUidQuery sends one request on the thread's own socket and reads one reply. The result is 0
 * with uid set, or an errno value with uid untouched.
 */
#include "qv/posix/socket_peer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::posix {

namespace {

constexpr int kTimeWait = 6;  // TCP_TIME_WAIT in the kernel's state numbering

// One netlink socket per thread for its whole life: a busy server asks once per connection.
int diagSocket() {
  // Being per thread, it keeps one thread from reading another's reply. A failed creation leaves
  // -1, so the next call tries again.
  static thread_local int fd = -1;
  if (fd < 0) fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  return fd;
}

int peerUidQuery(const sockaddr_in& peer, const sockaddr_in& local, uid_t& uid) {
  const int nl = diagSocket();
  if (nl < 0) return errno;
  struct {
    nlmsghdr nh;
    inet_diag_req_v2 req;
  } msg = {};
  msg.nh.nlmsg_len = sizeof msg;
  msg.nh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nh.nlmsg_flags = NLM_F_REQUEST;
  msg.nh.nlmsg_seq = 1;
  msg.req.sdiag_family = AF_INET;
  msg.req.sdiag_protocol = IPPROTO_TCP;
  // All state bits set, so listening and connected sockets both qualify.
  msg.req.idiag_states = ~0u;
  // The peer's socket has the peer's address as its source and ours as its destination.
  msg.req.id.idiag_sport = peer.sin_port;
  msg.req.id.idiag_dport = local.sin_port;
  msg.req.id.idiag_src[0] = peer.sin_addr.s_addr;
  msg.req.id.idiag_dst[0] = local.sin_addr.s_addr;
  msg.req.id.idiag_if = 0;
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel = {};
  kernel.nl_family = AF_NETLINK;
  int rc = 0;
  if (::sendto(nl, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    rc = errno;
  } else {
    alignas(nlmsghdr) char buf[8192];
    ssize_t n;
    do {
      n = ::recv(nl, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      rc = errno;
    } else {
      // Stands if the reply holds no message the loop can use.
      rc = EPROTO;
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n));
           h = NLMSG_NEXT(h, n)) {
        if (h->nlmsg_type == NLMSG_ERROR) {
          const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
          // Netlink carries errors negated, so -ENOENT becomes ENOENT; error 0 is a bare
          // acknowledgement that names no socket.
          rc = e->error ? -e->error : EPROTO;
          break;
        }
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
        const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // A time-wait remnant reports no owner (uid 0, inode 0): it proves nothing.
        if (m->idiag_state == kTimeWait || m->idiag_inode == 0) {
          rc = ENOENT;
          break;
        }
        // Without an exact connection the kernel may answer with a listener on that port, whose
        // destination port is 0. The comparison rejects it for a peer query, while tcpListenerUid
        // asks with port 0 and so accepts it.
        if (m->id.idiag_sport != peer.sin_port || m->id.idiag_dport != local.sin_port) {
          rc = EPROTO;
          break;
        }
        uid = static_cast<uid_t>(m->idiag_uid);
        rc = 0;
        break;
      }
    }
  }
  return rc;
}

}  // namespace

int tcpListenerUid(int port, uid_t& uid) {
  sockaddr_in self = {}, none = {};
  self.sin_family = none.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  self.sin_port = htons(static_cast<uint16_t>(port));
  return peerUidQuery(self, none, uid);
}

int tcpPeerUid(const sockaddr_in& peer, const sockaddr_in& local, uid_t& uid) {
  return peerUidQuery(peer, local, uid);
}

int tcpPeerUid(int fd, uid_t& uid) {
  sockaddr_in peer = {}, local = {};
  socklen_t pl = sizeof peer, ll = sizeof local;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) return errno;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) return errno;
  // A longer IPv6 address is cut to fit the buffer, but its family field still arrives.
  if (peer.sin_family != AF_INET || local.sin_family != AF_INET) return EAFNOSUPPORT;
  return peerUidQuery(peer, local, uid);
}

}  // namespace qv::posix
