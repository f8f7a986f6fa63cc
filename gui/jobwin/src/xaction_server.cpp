/*
 * Receives job transactions over local TCP connections and emits each one that is understood.
 * accept() turns away peers of other accounts and gives each remaining socket its own reader, kept
 * as a pointer in a socket property. readFrom() feeds the reader until it leaves the reading
 * state, and done() then closes the socket and parses the text. An emptied property marks a socket
 * as finished, so late signals do nothing.
 */
#include "qv/jobwin/xaction_server.h"

#include <unistd.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "qv/jobs/xaction_frame.h"
#include "qv/posix/socket_peer.h"

using qv::jobs::kXactionDeadlineMs;

namespace qv::jobwin {

namespace {
const char* const kReaderProperty = "qvXactionReader";
}

XactionServer::XactionServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &XactionServer::accept);
}

// Port 0 lets the system pick a free one; port() tells which after this has succeeded.
bool XactionServer::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

quint16 XactionServer::port() const { return server_.serverPort(); }

void XactionServer::accept() {
  // One signal may stand for several waiting connections, so the queue is emptied here.
  while (QTcpSocket* s = server_.nextPendingConnection()) {
    // Only this account's programs may talk to us: look the peer up before reading anything.
    uid_t uid = 0;
    const int prc = posix::tcpPeerUid(static_cast<int>(s->socketDescriptor()), uid);
    if (prc != 0 || uid != ::getuid()) {
      ++refused_;
      s->abort();
      s->deleteLater();
      continue;
    }
    auto* reader = new calc::XactionReader;
    s->setProperty(kReaderProperty, QVariant::fromValue(static_cast<void*>(reader)));
    // No receiver is named, so disconnect(this) in done() leaves this connection in place and the
    // reader is freed together with its socket.
    connect(s, &QTcpSocket::destroyed, [reader] { delete reader; });
    connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
      auto* r = static_cast<calc::XactionReader*>(s->property(kReaderProperty).value<void*>());
      if (r && r->state() == calc::XactionReader::State::reading) {
        // Bytes may still be waiting when the sender closes. If they do not settle the matter,
        // finish() tells the reader that nothing more will come. When readFrom() has already
        // called done(), the second call returns at once.
        readFrom(s);
        if (r->state() == calc::XactionReader::State::reading) r->finish();
        done(s);
      }
    });
    // A sender that stalls is dropped after the monitor's own deadline.
    QTimer::singleShot(static_cast<int>(kXactionDeadlineMs), s, [s] { s->abort(); s->deleteLater(); });
    // Data that came before the handlers were connected raises no new signal, so it is read here.
    readFrom(s);
  }
}

void XactionServer::readFrom(QTcpSocket* s) {
  auto* r = static_cast<calc::XactionReader*>(s->property(kReaderProperty).value<void*>());
  if (r == nullptr || r->state() != calc::XactionReader::State::reading) return;
  while (s->bytesAvailable() > 0) {
    const QByteArray bytes = s->read(65536);
    if (r->add(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) !=
        calc::XactionReader::State::reading)
      break;
  }
  if (r->state() != calc::XactionReader::State::reading) done(s);
}

void XactionServer::done(QTcpSocket* s) {
  auto* r = static_cast<calc::XactionReader*>(s->property(kReaderProperty).value<void*>());
  if (r == nullptr) return;
  // Emptied first, so that any later call for this socket returns early. The reader itself lives
  // until the socket is deleted, which is why r can still be used below.
  s->setProperty(kReaderProperty, QVariant());
  const bool complete = r->state() == calc::XactionReader::State::complete;
  const std::string text = complete ? r->text() : std::string();
  // The handlers go before abort(), which would otherwise raise disconnected and enter them again.
  s->disconnect(this);
  s->abort();
  s->deleteLater();
  if (!complete) return;
  // The log keeps what a reader can use; a transaction may be as long as the monitor allows.
  if (log_ && text.size() >= 8) log_("PX: xaction is:\n" + text.substr(0, 4096));
  const calc::Xaction x = calc::ParseXaction(text);
  if (x.verb != calc::XactionVerb::ignored) emit transactionReceived(x);
}

}  // namespace qv::jobwin
