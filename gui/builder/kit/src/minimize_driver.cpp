// Minimise mode on the main event loop.
#include "qv/builder/kit/minimize_driver.h"

#include <QTimer>
#include <cstring>

#include "qv/builder/minimizer.h"

namespace qv::builder::kit {

MinimizeDriver::MinimizeDriver(Minimizer& minimizer, QObject* parent)
    : QObject(parent), minimizer_(minimizer), timer_(new QTimer(this)) {
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { poll(); });
}

MinimizeDriver::~MinimizeDriver() {
  if (molecule_ && minimizer_.isMinimizerRunning() == molecule_) {
    minimizer_.cancelMinimizer();
    minimizer_.WaitForMinimizer(molecule_);
  }
}

int MinimizeDriver::start(qv::molecule::MoleculeRecord* m, const char previousMode[4]) {
  if (std::memcmp(previousMode, "Mnmz", 4) != 0) std::memcpy(modeBefore_, previousMode, 4);
  const int st = minimizer_.StartMinimize(m, nullptr);
  if (st != 0) {
    // The run did not start: say so and go back rather than stay in an idle minimise mode.
    if (alert) alert(QString("The minimizer could not start (%1).").arg(st));
    if (switchMainMode) switchMainMode(modeBefore_);
    return st;
  }
  molecule_ = m;
  timer_->start();
  poll();  // the first firing at once
  return 0;
}

void MinimizeDriver::requestMode(const char mode[4]) {
  std::memcpy(modeBefore_, mode, 4);
  if (running())
    minimizer_.cancelMinimizer();
  else if (switchMainMode) switchMainMode(mode);
}

bool MinimizeDriver::running() const { return molecule_ && minimizer_.isMinimizerRunning() == molecule_; }

void MinimizeDriver::poll() {
  if (!molecule_) return;
  MinimizeProgress p;
  const int r = minimizer_.CheckForMinimizeResults(molecule_, &p);
  if (r == 0) return;
  if (status) status("Minimize - MMFF", QString::fromStdString(p.message));
  // Drawn after the poll has released the run's lock.
  if (redraw) redraw(molecule_);
  if (r != 2) return;
  timer_->stop();
  molecule_ = nullptr;
  // A run that could not minimise at all says why rather than end like a finished one.
  if (p.failed && alert) alert(QString::fromStdString(p.message));
  if (switchMainMode) switchMainMode(modeBefore_);
}

}  // namespace qv::builder::kit
