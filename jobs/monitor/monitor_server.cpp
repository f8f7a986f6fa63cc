/*
 * Drives client connections, the database and the front ends from callbacks of one poll loop. A
 * connection passes from onAccept to onReadable, which gathers bytes until a transaction is whole,
 * and on to dispatch, which runs it. A reply to a change waits in awaiting_ until flush(), run
 * after each pass, has committed the file; other replies go straight to answer. Change notices and
 * forwarded transactions join outgoing_, which pumpOutgoing works off one message at a time.
 * start() must succeed before serve() is called, and the callbacks look connections up by
 * descriptor because an entry may be gone by the time they run.
 */
#include "qv/monitor/monitor_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "qv/jobs/monitor_discovery.h"
#include "qv/jobs/xaction_frame.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"
#include "qv/posix/socket_peer.h"

using qv::jobs::SplitXaction;
using qv::jobs::XactionFrame;
using qv::jobs::kMaxXaction;
using qv::jobs::kMonitorProgramName;
using qv::jobs::kXactionDeadlineMs;

namespace qv::monitor {

namespace {

// A connection must deliver its whole transaction within this time and size.
constexpr int64_t kConnDeadlineMs = kXactionDeadlineMs;
constexpr size_t kMaxTransaction = kMaxXaction;
// Open connections are bounded: at the cap the oldest one still reading makes room, and one that
// sends nothing for kIdleMs is closed, so idle connections cannot shut the others out.
constexpr size_t kMaxConnections = 512;
constexpr int64_t kIdleMs = 2000;
// A front end gets this long to take one message.
constexpr int64_t kForwardDeadlineMs = 5000;
// This caps the one queue that all front ends share, not the messages of each.
constexpr size_t kMaxOutgoing = 10000;
constexpr int kVersion = 10400;
// Sent to front ends unasked after a change. notifyChanged also compares queued messages with this
// text to find a notice that is still waiting.
const char kChangeNotice[] = "GETBLK|0\n";

// asctime_r ends its text with a newline, which has to go because the log message follows on the
// same line.
std::string datestr() {
  char buf[64];
  const time_t now = ::time(nullptr);
  struct tm tmv;
  ::localtime_r(&now, &tmv);
  ::asctime_r(&tmv, buf);
  std::string s(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// These verbs do not touch the database. The whole transaction is passed on as received, and its
// sender gets an empty reply, meaning a plain close.
bool isForwarded(const std::string& verb) {
  return verb == "UNLMOL" || verb == "UNLLST" || verb == "OPNLST" || verb == "OUTPTH";
}

// The port files (and their temporaries) of monitors that were killed: the caller holds the
// monitor lock, so no other monitor of this directory is alive to own them.
void removeStalePortFiles(const std::string& runtimeDir, pid_t self) {
  DIR* d = ::opendir(runtimeDir.c_str());
  if (d == nullptr) return;
  const std::string prefix = std::string(kMonitorProgramName) + "_";
  const std::string own = prefix + std::to_string(self);
  // Names are collected first and removed after the directory is closed, so the listing is not
  // changed while it is being read.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = name.substr(prefix.size());
    // Prefix plus "77" and prefix plus "77.new" both count as stale, prefix plus "77.bak" does
    // not. This process's own port file is spared, but a ".new" left under its pid is removed,
    // which is fine as long as this runs before writePortFile.
    if (digits.size() > 4 && digits.compare(digits.size() - 4, 4, ".new") == 0) digits.resize(digits.size() - 4);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (name == own) continue;
    stale.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : stale) {
    const std::string path = runtimeDir + "/" + name;
    struct stat st {};
    // Only files of ours: a link or a directory of that name is left as it is.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

}  // namespace

// The descriptors are closed directly, without unwatching them, as the loop no longer runs at this
// point.
MonitorServer::~MonitorServer() {
  for (auto& c : conns_) ::close(c.first);
  for (auto& fe : frontEnds_)
    if (fe.pidfd >= 0) ::close(fe.pidfd);
  if (outFd_ >= 0) ::close(outFd_);
  if (listenFd_ >= 0) ::close(listenFd_);
  if (log_) std::fclose(log_);
}

// Does nothing without a log file, so callers need not check. A message is cut at 8191 characters,
// and each one is flushed at once so that the log is complete up to a sudden end. No newline is
// added; the format has to bring it.
void MonitorServer::log(const char* format, ...) {
  if (!log_) return;
  char msg[8192];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  std::fprintf(log_, "[Mon %d]%s: %s", static_cast<int>(::getpid()), datestr().c_str(), msg);
  std::fflush(log_);
}

// The order matters: the database is loaded before the socket listens, and the port file is
// written only once the port is known and listening, so whoever reads the file finds a server
// behind it.
int MonitorServer::start(const std::string& runtimeDir, std::string& why) {
  uid_ = ::geteuid();
  if (!options_.logPath.empty()) {
    const int fd = ::open(options_.logPath.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A log that cannot be opened is no reason to fail; log_ stays null and log() stays silent.
    if (fd >= 0) log_ = ::fdopen(fd, "a");
  }
  log("---QuorvelJobMonitor started---\n");
  if (const int rc = db_.open(runtimeDir + "/QUORVEL_Monitor_DB")) {
    why = rc == MonitorDb::kNotARegularFile
              ? "cannot read the monitor database: " + db_.path() + " is not a regular file"
              : std::string("cannot read the monitor database: ") + std::strerror(rc);
    return 1;
  }
  // The database is dirty here when open() dropped something from it. If this write fails, dirty_
  // remains set and the first flush() tries once more.
  if (db_.dirty() && db_.commit() != 0) log("could not rewrite the database without its broken lines\n");

  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) {
    why = std::string("tcp socket call failed: ") + std::strerror(errno);
    return 1;
  }
  // Lets a restarted monitor bind a fixed port again while old connections of that port are still
  // in TIME_WAIT.
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(options_.port));
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 128) != 0) {
    why = "cannot listen on 127.0.0.1 port " + std::to_string(options_.port) + ": " +
          std::strerror(errno);
    return 1;
  }
  // With port 0 the system picks the port at bind, so the real one is read back. The full address
  // is kept too, because onAccept needs it to look up who owns the other end of a connection.
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenAddr_ = addr;
  log("literal port is %d, translated port is %d\n", static_cast<int>(addr.sin_port), port_);
  loop_.watch(listenFd_, POLLIN, [this](short) { onAccept(); });

  portFile_ = runtimeDir + "/" + kMonitorProgramName + "_" + std::to_string(::getpid());
  removeStalePortFiles(runtimeDir, ::getpid());
  writePortFile();
  loop_.addTimer(3600 * 1000, 3600 * 1000, [this] { tickPortFile(); });
  loop_.onSignal(SIGTERM, [this] {
    log("SIGTERM Received- shutting down\n");
    loop_.stop();
  });
  loop_.onSignal(SIGINT, [this] { loop_.stop(); });
  // Committing once per pass lets all changes that arrived together share a single write of the
  // file.
  loop_.afterEachPass([this] { afterPass(); });

  // Takes the same path as a GUIPID transaction. The result is ignored, so a parent that has
  // already exited does not keep the monitor from starting.
  if (options_.frontEndPid > 0) {
    log("registering passed-in parent pid of %d\n", static_cast<int>(options_.frontEndPid));
    registerFrontEnd(std::to_string(options_.frontEndPid) + "|" +
                     std::to_string(options_.frontEndPort) + "\n");
  }
  return 0;
}

// Written to a temporary and renamed, so a reader never finds a half-written number. Failure is
// logged but not fatal, and the hourly tick tries again if the file is absent.
void MonitorServer::writePortFile() {
  const std::string tmp = portFile_ + ".new";
  ::unlink(tmp.c_str());
  const int fd = qv::posix::openNoFollow(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600);
  const std::string text = std::to_string(port_) + "\n";
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), portFile_.c_str()) == 0) {
    log("port file %s opened\n", portFile_.c_str());
  } else {
    log("port file %s open attempt returned %d\n", portFile_.c_str(), errno);
    ::unlink(tmp.c_str());
  }
}

// Reading the port file keeps its access time fresh for cleaners of old files; a removed one is
// written again.
void MonitorServer::tickPortFile() {
  log("Tickling Port File\n");
  const int fd = qv::posix::openNoFollow(portFile_, O_RDONLY);
  if (fd < 0) {
    writePortFile();
    return;
  }
  char buf[20];
  if (::read(fd, buf, sizeof buf) < 0) log("port file %s unreadable\n", portFile_.c_str());
  ::close(fd);
}

// Changes and replies still waiting when the loop ends are dealt with by the last flush(). The
// port file is removed before the listener closes, so newcomers stop finding this monitor first.
int MonitorServer::serve() {
  log("about to run the loop\n");
  const int rc = loop_.run();
  flush();
  log("Monitor doing a controlled shutdown\n");
  ::unlink(portFile_.c_str());
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
  }
  return rc == 0 ? 0 : 1;
}

void MonitorServer::onAccept() {
  // Accepts until the non-blocking socket has nothing more, so a burst of connections is taken in
  // one pass.
  for (;;) {
    sockaddr_in from = {};
    socklen_t fromLen = sizeof from;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &fromLen,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // Another account's connection is closed unread, before anything it sent is looked at.
    uid_t peer = static_cast<uid_t>(-1);
    const int rc = qv::posix::tcpPeerUid(from, listenAddr_, peer);
    if (rc != 0 || peer != uid_) {
      log("refused a connection (peer lookup %d, uid %ld)\n", rc, static_cast<long>(peer));
      ::close(fd);
      continue;
    }
    // The limit is applied after the uid check, so a stranger's connection never costs one of the
    // user's its place.
    if (conns_.size() >= kMaxConnections && !evictOldestReader()) {
      log("refused a connection: %zu open\n", conns_.size());
      ::close(fd);
      continue;
    }
    Conn c;
    c.fd = fd;
    c.since = qv::posix::PollLoop::nowMs();
    // The callbacks capture the descriptor instead of a reference to the Conn, which closeConn may
    // have erased before they run.
    c.timer = loop_.addTimer(kIdleMs, 0, [this, fd] { onConnTimer(fd); });
    conns_[fd] = std::move(c);
    loop_.watch(fd, POLLIN, [this, fd](short) { onReadable(fd); });
  }
}

// Serves two limits with one timer. It first fires after kIdleMs and closes a connection that has
// sent nothing; otherwise it is set again for what is left until since + kConnDeadlineMs. When
// that runs out the connection is closed in whatever state it is, so a client that does not read
// its reply cannot hold its place for good.
void MonitorServer::onConnTimer(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  Conn& c = it->second;
  // This timer has fired, so its id is forgotten before closeConn could try to cancel it.
  c.timer = 0;
  const int64_t left = c.since + kConnDeadlineMs - qv::posix::PollLoop::nowMs();
  if ((c.state == ConnState::reading && c.in.empty()) || left <= 0) {
    closeConn(fd);
    return;
  }
  c.timer = loop_.addTimer(left, 0, [this, fd] { onConnTimer(fd); });
}

// Only connections still reading are candidates: one that is waiting for a commit or being written
// to has handed in its transaction. Returns false when there is none, and the newcomer is then
// refused.
bool MonitorServer::evictOldestReader() {
  auto oldest = conns_.end();
  for (auto it = conns_.begin(); it != conns_.end(); ++it)
    if (it->second.state == ConnState::reading && (oldest == conns_.end() || it->second.since < oldest->second.since))
      oldest = it;
  if (oldest == conns_.end()) return false;
  log("too many connections: closed the oldest one still reading\n");
  closeConn(oldest->first);
  return true;
}

// The timer and the watch go before the descriptor is closed, because the system may give the same
// number to the next connection. An unknown descriptor is ignored, and any reference to the Conn
// is invalid after this call.
void MonitorServer::closeConn(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  if (it->second.timer) loop_.cancelTimer(it->second.timer);
  loop_.unwatch(fd);
  ::close(fd);
  conns_.erase(it);
}

void MonitorServer::onReadable(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  Conn& c = it->second;
  bool atEnd = false;
  char buf[65536];
  for (;;) {
    const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r > 0) {
      c.in.append(buf, static_cast<size_t>(r));
      // Bounds the buffer while bytes are still arriving, before the frame is examined at all.
      if (c.in.size() > kMaxTransaction + 64) {
        closeConn(fd);
        return;
      }
      continue;
    }
    if (r == 0) atEnd = true;
    else if (errno == EINTR) continue;
    else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      closeConn(fd);
      return;
    }
    break;
  }
  std::string verb;
  // Both views point into c.in, so they hold only while the connection stays in conns_. Work that
  // outlives dispatch needs its own copy.
  std::string_view payload, whole;
  switch (SplitXaction(c.in, atEnd, verb, payload, whole)) {
    case XactionFrame::tooLarge:
      closeConn(fd);
      return;
    case XactionFrame::malformed:
      // Unwatching ends the reading for good: a connection carries one transaction, and anything
      // sent later is not looked at.
      loop_.unwatch(fd);
      answer(fd, "%BAD_XACT");
      return;
    case XactionFrame::incomplete:
      if (!atEnd) return;
      // Fewer than 8 bytes get their token; a transaction cut short gets nothing.
      if (c.in.size() < 8) answer(fd, "%BAD_XACT");
      else closeConn(fd);
      return;
    case XactionFrame::complete:
      loop_.unwatch(fd);
      dispatch(fd, verb, payload, whole);
      return;
  }
}

// An empty reply closes the connection without a byte. Otherwise sending starts at once, and the
// poll loop is involved only if the socket cannot take everything.
void MonitorServer::answer(int fd, std::string reply) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  if (reply.empty()) {
    closeConn(fd);
    return;
  }
  it->second.state = ConnState::writing;
  it->second.out = std::move(reply);
  it->second.sent = 0;
  onWritable(fd);
}

// Sends from where the last call stopped and waits for POLLOUT when the socket is full. A finished
// reply and a broken connection both end in closeConn, which also tells the client that the reply
// is over.
void MonitorServer::onWritable(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  Conn& c = it->second;
  while (c.sent < c.out.size()) {
    const ssize_t w = ::send(fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
    if (w > 0) {
      c.sent += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      loop_.watch(fd, POLLOUT, [this, fd](short) { onWritable(fd); });
      return;
    }
    break;
  }
  closeConn(fd);
}

void MonitorServer::dispatch(int fd, const std::string& verb, std::string_view payload,
                             std::string_view whole) {
  // At most 4096 bytes of the transaction are handed to the log.
  log("PX: xaction is:\n%.*s", static_cast<int>(std::min<size_t>(whole.size(), 4096)), whole.data());
  DbResult r;
  bool isDelete = false;
  if (verb == "ADDBLK") r = db_.addBlock(payload);
  else if (verb == "DELBLK") r = db_.deleteBlock(payload, false), isDelete = true;
  else if (verb == "DELPID") r = db_.deleteBlock(payload, true), isDelete = true;
  else if (verb == "ACCCPU") r = db_.accumulateCpu(payload);
  else if (verb == "CLSJOB") r = db_.closeJob(payload);
  else if (verb == "UPDFLD") r = db_.updateFields(payload);
  else if (verb == "AMFCPU") r = db_.amendCpu(payload);
  else if (verb == "CHK_DB") r = db_.checkRunners();
  else if (verb == "GETBLK" || verb == "GETREC") {
    flush();  // answer from what the file holds
    r.reply = verb == "GETBLK" ? db_.getBlock() : db_.getRecord(payload);
  } else if (verb == "GUIPID") r.reply = registerFrontEnd(payload);
  else if (verb == "GTVERS") {
    char buf[32];
    // The version is padded to six digits, so the reply is "%SUCCESS|010400\n".
    std::snprintf(buf, sizeof buf, "%s|%06d\n", "%SUCCESS", kVersion);
    r.reply = buf;
  } else if (verb == "DOEXIT") {
    // The sender gets no reply, just the close. payload and whole are invalid from here on.
    closeConn(fd);
    loop_.stop();
    return;
  } else if (isForwarded(verb)) relayToFrontEnds(whole);
  else r.reply = "%UNK_XACT";
  log("PX: response to %s was %s", verb.c_str(), r.reply.empty() ? "empty or NULL\n" : r.reply.c_str());

  // Only deletes ask for the idle check here, and it waits for flush(), so it judges the records
  // after the commit or rollback.
  if (isDelete) pendingIdleCheck_ = true;
  // Adds and deletes set the flag even with no front end registered, so one that registers before
  // the flush still gets the notice.
  if (r.notify && (verb == "ADDBLK" || isDelete || !frontEnds_.empty())) pendingNotify_ = true;
  if (r.changed) {
    // The reply waits until the file holding this change has been renamed into place.
    conns_[fd].state = ConnState::awaitingCommit;
    conns_[fd].out = std::move(r.reply);
    awaiting_.push_back(fd);
    return;
  }
  answer(fd, std::move(r.reply));
}

// Commits, then answers the waiting connections, then notifies the front ends, so neither a client
// nor a front end hears of a change the file does not hold. It returns early when nothing is
// pending, as it runs after every pass.
void MonitorServer::flush() {
  if (!db_.dirty() && awaiting_.empty() && !pendingNotify_ && !pendingIdleCheck_) return;
  const int rc = db_.commit();
  std::vector<int> waiting;
  waiting.swap(awaiting_);
  if (rc != 0) {
    log("database write failed (%s); the file keeps its last state\n", std::strerror(rc));
    // All changes since the last commit are undone together. If three clients made changes in one
    // pass and the write fails, all three get the error, and no notice goes out because the
    // records are as the front ends knew them.
    db_.rollback();
    pendingNotify_ = false;
    for (int fd : waiting) answer(fd, "%XACT_ERR|604\n");
  } else {
    for (int fd : waiting) {
      // A connection may have been closed while its reply waited; its change is kept all the same.
      auto it = conns_.find(fd);
      if (it != conns_.end()) answer(fd, std::move(it->second.out));
    }
    if (pendingNotify_) notifyChanged();
    pendingNotify_ = false;
  }
  if (pendingIdleCheck_) {
    pendingIdleCheck_ = false;
    checkForAllDone();
  }
}

void MonitorServer::afterPass() { flush(); }

// Stops the server when there are neither records nor front ends. It runs only after a delete or
// when a front end goes, so a monitor started with an empty database does not stop at once.
void MonitorServer::checkForAllDone() {
  log(frontEnds_.empty() ? "CheckForAllDone: No registered client FEs\n"
                         : "CheckForAllDone: Still have registered FEs\n");
  const bool idle = !db_.exists() || db_.empty();
  if (idle) log(db_.exists() ? "CheckForAllDone: Database is empty\n" : "CheckForAllDone: Database is missing\n");
  if (idle && frontEnds_.empty()) {
    log("CheckForAllDone: Nothing to do and no one to talk to: stopping the run loop\n");
    loop_.stop();
  }
}

// Takes "pid|port"; for example "1234|5000\n". Success returns an empty reply, so the sender sees
// just a close. The pid is judged before the separator: "abc" is %BAD_VAL, "12;80" is %BAD_TOK.
std::string MonitorServer::registerFrontEnd(std::string_view payload) {
  // strtol needs a terminated string, which a view into the input buffer is not.
  const std::string text(payload);
  const char* p = text.c_str();
  char* end = nullptr;
  const long pid = std::strtol(p, &end, 10);
  if (pid < 1 || pid > 0x7fffffffL) return "%BAD_VAL\n";
  if (*end != '|') return "%BAD_TOK\n";
  const long port = std::strtol(end + 1, nullptr, 10);
  if (port < 1 || port > 65535) return "%BAD_VAL\n";
  for (const FrontEnd& fe : frontEnds_)
    if (fe.pid == pid) return {};  // registered already: its first port stays
  // The watch pins the process, so the owner check below is about this very process.
  const int pidfd = qv::posix::pidfdOpen(static_cast<pid_t>(pid));
  uid_t owner = 0;
  // The owner is looked up by number, so it counts only if the pinned process is still alive
  // afterwards; until then its pid cannot have passed to another process.
  if (pidfd < 0 || !qv::posix::processUid(static_cast<pid_t>(pid), owner) || owner != uid_ ||
      !qv::posix::processAliveByFd(pidfd)) {
    if (pidfd >= 0) ::close(pidfd);
    return "%BAD_VAL\n";
  }
  frontEnds_.push_front({static_cast<pid_t>(pid), std::to_string(port), pidfd});
  // A pidfd becomes readable when its process exits, so a front end is removed without having to
  // sign off.
  loop_.watch(pidfd, POLLIN, [this, pid](short) {
    log("pid %ld exited\n", pid);
    unregisterFrontEnd(static_cast<pid_t>(pid));
  });
  return {};
}

void MonitorServer::unregisterFrontEnd(pid_t pid) {
  for (auto it = frontEnds_.begin(); it != frontEnds_.end(); ++it)
    if (it->pid == pid) {
      log("FE pid %d terminated (TCP/IP port %s)\n", static_cast<int>(pid), it->port.c_str());
      loop_.unwatch(it->pidfd);
      ::close(it->pidfd);
      frontEnds_.erase(it);
      break;
    }
  // A message already started stays in the queue, because the callbacks of the open connection use
  // outgoing_.front(). It ends by its own result or by the deadline.
  std::erase_if(outgoing_, [pid](const Outgoing& o) { return o.pid == pid && !o.started; });
  checkForAllDone();
}

// Each front end gets its own copy of the bytes, since the view belongs to a connection that is
// about to close. When the queue is full the message is dropped for that front end and logged.
void MonitorServer::relayToFrontEnds(std::string_view bytes) {
  for (const FrontEnd& fe : frontEnds_) {
    if (outgoing_.size() >= kMaxOutgoing) {
      log("forwarding queue full: dropped a message for FE pid %d\n", static_cast<int>(fe.pid));
      continue;
    }
    outgoing_.push_back({fe.pid, fe.port, std::string(bytes)});
  }
  pumpOutgoing();
}

void MonitorServer::notifyChanged() {
  for (const FrontEnd& fe : frontEnds_) {
    // A notice still waiting for this front end already tells it to reread.
    bool queued = false;
    // A notice that has been started does not count, as the front end may reread before this
    // change. So at most one is under way and one waits for each front end, however many changes
    // follow.
    for (const Outgoing& o : outgoing_)
      if (!o.started && o.pid == fe.pid && o.bytes == kChangeNotice) queued = true;
    if (!queued && outgoing_.size() < kMaxOutgoing) outgoing_.push_back({fe.pid, fe.port, kChangeNotice});
  }
  pumpOutgoing();
}

// One message at a time, in order, each bounded in time, so a slow front end delays only the
// messages behind it and never the transactions.
void MonitorServer::pumpOutgoing() {
  // outFd_ below zero means that no message is under way, so a call during a transfer does
  // nothing. After finishOutgoing the reference o is invalid, and the loop takes the new front.
  while (outFd_ < 0 && !outgoing_.empty()) {
    Outgoing& o = outgoing_.front();
    o.started = true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      finishOutgoing(1);
      continue;
    }
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(o.port)));
    // The connect normally finishes later; its outcome is read with SO_ERROR once the socket
    // becomes writable.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
      ::close(fd);
      finishOutgoing(1);
      continue;
    }
    outFd_ = fd;
    size_t sent = 0;
    // One deadline covers connecting, sending and waiting for the front end to close.
    outTimer_ = loop_.addTimer(kForwardDeadlineMs, 0, [this] {
      outTimer_ = 0;
      finishOutgoing(1);
    });
    // The lambda is mutable so that its copy of sent survives from one call to the next and a
    // partly sent message goes on where it stopped.
    loop_.watch(fd, POLLOUT, [this, sent](short) mutable {
      Outgoing& msg = outgoing_.front();
      int err = 0;
      socklen_t len = sizeof err;
      if (::getsockopt(outFd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        finishOutgoing(1);
        return;
      }
      // The owner is checked before the first byte goes out, and again on the next call if nothing
      // could be sent.
      if (sent == 0) {
        // Only a listener of this user hears about this user's jobs.
        uid_t owner = static_cast<uid_t>(-1);
        int rc = qv::posix::tcpPeerUid(outFd_, owner);
        // The front end's side may not be a whole socket yet; then its listener answers for it.
        if (rc == ENOENT) rc = qv::posix::tcpListenerUid(std::stoi(msg.port), owner);
        if (rc != 0 || owner != uid_) {
          log("FE pid %d on port %s is not listening as this user\n", static_cast<int>(msg.pid),
              msg.port.c_str());
          finishOutgoing(1);
          return;
        }
      }
      while (sent < msg.bytes.size()) {
        const ssize_t w = ::send(outFd_, msg.bytes.data() + sent, msg.bytes.size() - sent, MSG_NOSIGNAL);
        if (w > 0) {
          sent += static_cast<size_t>(w);
          continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) return;
        finishOutgoing(1);
        return;
      }
      // Stay connected until the front end closes (bounded by the deadline), as the senders do:
      // it checks who is at the other end before reading, and a socket closed at once would
      // leave it only an ownerless remnant.
      logOutgoing(0);  // before the end of the stream, which the front end may wait for
      ::shutdown(outFd_, SHUT_WR);
      // Whatever the front end sends back is discarded; its close, or an error, ends the message
      // as sent.
      loop_.watch(outFd_, POLLIN, [this](short) {
        char sink[256];
        const ssize_t n = ::recv(outFd_, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return;
        finishOutgoing(0);
      });
    });
  }
}

// outLogged_ keeps a message to one line: if the deadline passes after a complete send,
// finishOutgoing(1) does not log it a second time as failed.
void MonitorServer::logOutgoing(int status) {
  if (outgoing_.empty() || outLogged_) return;
  const Outgoing& o = outgoing_.front();
  log("sent to FE pid %d on port %s [status:%d]: %s", static_cast<int>(o.pid), o.port.c_str(), status,
      o.bytes.c_str());
  outLogged_ = true;
}

// Ends the front message whatever its result; a failed one is not tried again. It also runs when
// no socket was opened, hence the checks on outFd_ and outTimer_. The message must be logged
// before it is popped, and outLogged_ is reset only after that, ready for the next one.
void MonitorServer::finishOutgoing(int status) {
  if (!outgoing_.empty()) {
    logOutgoing(status);
    outgoing_.pop_front();
  }
  outLogged_ = false;
  if (outFd_ >= 0) {
    loop_.unwatch(outFd_);
    ::close(outFd_);
    outFd_ = -1;
  }
  if (outTimer_) {
    loop_.cancelTimer(outTimer_);
    outTimer_ = 0;
  }
  // Started from a callback of the loop; the next message starts on the next pass.
  if (!outgoing_.empty()) loop_.addTimer(0, 0, [this] { pumpOutgoing(); });
}

}  // namespace qv::monitor
