// Minimise mode on the event loop: progress in the status bar, back to the previous mode at the
// end, stopped by a mode request, and back at once when the run cannot start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/builder/kit/minimize_driver.h"
#include "qv/builder/units.h"

using qv::builder::kit::MinimizeDriver;

namespace {

// Runs MinimizeDriver on a four-carbon chain and checks the mode changes, status texts, redraws
// and alerts it reports, and the energies left on the molecule. Butane makes the molecule in
// memory, or an empty one for the failing start, and frees it again. Recorder hooks the driver's
// callbacks before start, then waitFor turns the event loop, without which a run could not be
// followed to its end. The molecule is declared before the driver, so it outlives it.
struct Butane {
  qv::molecule::MoleculeRecord m{};
  Butane(bool empty = false) {
    setenv("QUOR_EXEC", QV_KIT_SUPPORT, 1);
    EXPECT_EQ(qv::molecule::initMolecule(&m, 1), 0);
    if (empty) return;
    qv::molecule::CenterRecord* c = qv::builder::addSybylAtom(&m, nullptr, nullptr, 1, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
    // The first unit gives one carbon; each pass takes the first open neighbour of the newest
    // carbon and puts another there, so 1 + 3 makes four in a row.
    for (int i = 0; i < 3; ++i) {
      qv::molecule::CenterRecord* open = nullptr;
      for (int k = 0; k < c->linkCount && !open; ++k)
        if (qv::molecule::otherEnd(c->links[k], c)->flags & qv::molecule::kCenterOpenValence) open = qv::molecule::otherEnd(c->links[k], c);
      c = qv::builder::addSybylAtom(&m, open, nullptr, 1, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
    }
    // The last add left its bond set as the rotation bond; it is cleared before the hydrogens go
    // on.
    qv::molecule::noBondRotate(&m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
    qv::molecule::addHydrogens(m.mainStructure, 0);
  }
  ~Butane() { qv::molecule::freeMoleculeData(&m); }
};

struct Recorder {
  std::vector<std::string> modes, messages, alerts;
  int redraws = 0;
  void attach(MinimizeDriver& d) {
    d.switchMainMode = [this](const char m[4]) { modes.emplace_back(m, 4); };
    d.status = [this](const QString&, const QString& text) { messages.push_back(text.toStdString()); };
    d.redraw = [this](qv::molecule::MoleculeRecord*) { ++redraws; };
    d.alert = [this](const QString& text) { alerts.push_back(text.toStdString()); };
  }
  // Gives up after 60 seconds, so a run that hangs fails the checks instead of blocking the suite.
  void waitFor(MinimizeDriver& d) {
    QElapsedTimer t;
    t.start();
    while (d.running() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass delivers what was still queued when running() turned false.
    QApplication::processEvents();
  }
};

TEST(MinimizeMode, RunsAndReturnsToThePreviousMode) {
  Butane b;
  qv::builder::Minimizer minimizer;
  MinimizeDriver d(minimizer);
  Recorder r;
  r.attach(d);
  ASSERT_EQ(d.start(&b.m, "Addf"), 0);
  r.waitFor(d);
  EXPECT_EQ(r.modes, std::vector<std::string>{"Addf"});
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(r.messages.back().rfind("Iterations: ", 0), 0u);
  EXPECT_GE(r.redraws, 1);
  EXPECT_NE(b.m.energies, nullptr);
}

TEST(MinimizeMode, AnotherModeStopsTheRun) {
  Butane b;
  qv::builder::Minimizer minimizer;
  MinimizeDriver d(minimizer);
  Recorder r;
  r.attach(d);
  ASSERT_EQ(d.start(&b.m, "Addf"), 0);
  // Asked for before the event loop has turned, so the run is still going; the driver must end in
  // View and not in the Addf given to start.
  d.requestMode("View");
  r.waitFor(d);
  EXPECT_EQ(r.modes, std::vector<std::string>{"View"});
  ASSERT_FALSE(r.messages.empty());
  EXPECT_NE(r.messages.back().find("(stopped)"), std::string::npos);
  EXPECT_EQ(b.m.energies, nullptr);
}

TEST(MinimizeMode, AStartFailureGoesBackAtOnce) {
  Butane empty(true);
  qv::builder::Minimizer minimizer;
  MinimizeDriver d(minimizer);
  Recorder r;
  r.attach(d);
  EXPECT_NE(d.start(&empty.m, "Dele"), 0);
  // The mode is back before any event is processed: this test never calls waitFor.
  EXPECT_EQ(r.modes, std::vector<std::string>{"Dele"});
  EXPECT_EQ(r.alerts.size(), 1u);
  EXPECT_FALSE(d.running());
}

}  // namespace
