// The interactive minimiser's poll on a 2,000-atom alkane: each poll (every 0.1 s, as the main
// loop's timer fires it) must stay short, so the gaps between polls stay under 0.3 s.
// Prints the longest poll, the longest gap and the poll count; run from the build tree.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "qv/builder/minimizer.h"
#include "qv/builder/units.h"

int main(int argc, char** argv) {
  using clock = std::chrono::steady_clock;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (!std::getenv("QUOR_EXEC")) setenv("QUOR_EXEC", QV_BENCH_SUPPORT, 1);
  qv::molecule::MoleculeRecord m{};
  qv::molecule::initMolecule(&m, 1);
  qv::molecule::CenterRecord* c = qv::builder::addSybylAtom(&m, nullptr, nullptr, 1, 0, 0, &m.rotatableAtoms,
                                                     &m.rotatableLinks, &m.rotationBond);
  while (m.mainStructure->centerCount < 2000 && c) {
    qv::molecule::CenterRecord* open = nullptr;
    for (int i = 0; i < c->linkCount && !open; ++i) {
      qv::molecule::CenterRecord* o = qv::molecule::otherEnd(c->links[i], c);
      if (o->flags & qv::molecule::kCenterOpenValence) open = o;
    }
    c = open ? qv::builder::addSybylAtom(&m, open, nullptr, 1, 0, 0, &m.rotatableAtoms, &m.rotatableLinks,
                                         &m.rotationBond)
             : nullptr;
  }
  qv::molecule::noBondRotate(&m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  qv::molecule::addHydrogens(m.mainStructure, 0);
  std::printf("atoms %d\n", m.mainStructure->centerCount);
  qv::builder::Minimizer minimizer;
  if (minimizer.StartMinimize(&m, nullptr) != 0) return 1;
  const auto start = clock::now();
  auto last = start;
  double longestPoll = 0, longestGap = 0;
  int polls = 0, state = 0;
  while (state != 2) {
    std::this_thread::sleep_until(last + std::chrono::milliseconds(100));
    const auto t0 = clock::now();
    longestGap = std::max(longestGap, std::chrono::duration<double>(t0 - last).count());
    last = t0;
    if (std::chrono::duration<double>(t0 - start).count() > seconds) minimizer.cancelMinimizer();
    qv::builder::MinimizeProgress p;
    state = minimizer.CheckForMinimizeResults(&m, &p);
    longestPoll = std::max(longestPoll, std::chrono::duration<double>(clock::now() - t0).count());
    ++polls;
  }
  std::printf("polls %d longest poll %.4f s longest gap %.4f s\n", polls, longestPoll, longestGap);
  qv::molecule::freeMoleculeData(&m);
  return longestGap < 0.3 ? 0 : 2;
}
