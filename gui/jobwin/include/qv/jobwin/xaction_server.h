// The application's transaction server: the monitor connects for each transaction it relays
// (the end of a molecule or a list, a list to open, a live output path, a database change). One
// connection carries one transaction, read whole on the main thread and never answered.
#pragma once

#include <QObject>
#include <QTcpServer>

#include "qv/calc/jobrec.h"
#include "qv/calc/xaction.h"

class QTcpSocket;

namespace qv::jobwin {

class XactionServer : public QObject {
  Q_OBJECT
 public:
  explicit XactionServer(QObject* parent = nullptr);
  // Listens on 127.0.0.1 at a port the system chooses; false when it cannot.
  bool listen();
  quint16 port() const;
  // Connections closed unread because another account made them.
  int refused() const { return refused_; }
  // Where each whole transaction of 8 bytes or more is logged ("PX: xaction is:", its first
  // 4096 bytes).
  void setLog(calc::JobLog log) { log_ = std::move(log); }

 signals:
  // One whole, well-formed transaction.
  void transactionReceived(const qv::calc::Xaction& transaction);

 private:
  void accept();
  void readFrom(QTcpSocket* socket);
  void done(QTcpSocket* socket);
  QTcpServer server_;
  int refused_ = 0;
  calc::JobLog log_;
};

}  // namespace qv::jobwin
