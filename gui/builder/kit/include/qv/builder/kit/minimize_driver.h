// Minimise mode's driver on the main event loop: starts the minimiser, polls it every 0.1 s,
// hands each poll's status text to the status bar and, when the run ends (or cannot start),
// returns the application to the mode it came from.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "qv/builder/minimizer.h"
#include "qv/molecule/molecule.h"

class QTimer;

namespace qv::builder::kit {

class MinimizeDriver : public QObject {
  Q_OBJECT
 public:
  // The runs go to the minimiser.
  explicit MinimizeDriver(Minimizer& minimizer, QObject* parent = nullptr);
  ~MinimizeDriver() override;
  // What the driver asks of the application.
  std::function<void(const QString& method, const QString& message)> status;
  std::function<void(qv::molecule::MoleculeRecord*)> redraw;
  std::function<void(const char mode[4])> switchMainMode;
  std::function<void(const QString& message)> alert;

  // Entering minimise mode from previousMode: 0 when a run started.
  int start(qv::molecule::MoleculeRecord* molecule, const char previousMode[4]);
  // A request for another mode while a run goes on: the run stops and that mode follows.
  void requestMode(const char mode[4]);
  bool running() const;

 private:
  void poll();
  Minimizer& minimizer_;
  QTimer* timer_;
  qv::molecule::MoleculeRecord* molecule_ = nullptr;
  char modeBefore_[4] = {'A', 'd', 'd', 'f'};
};

}  // namespace qv::builder::kit
