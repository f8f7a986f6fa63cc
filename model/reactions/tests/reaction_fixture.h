// The hydrogen-transfer molecule of the reaction tests and a database seeded with its template.
#pragma once

#include <cstring>
#include <vector>

#include "qv/reactions/tsdb.h"
#include "zov_fixture.h"

namespace {

using namespace qv;

// CH4 + OH with the arrow moving H1 from the carbon to the oxygen: C0 H1 O2, H3-H5 on C, H6 on O.
qv::toolkit::C_mol* hydrogenTransfer(double hx = 1.09) {
  qv::toolkit::C_mol* m = qv::toolkit::C_createMolecule(0, 0, 0, 0);
  C_setAtom(m, 0, 6, 0, "C1", 0, 0, 0);
  C_setAtom(m, 1, 1, 0, "H1", hx, 0, 0);
  C_setAtom(m, 2, 8, 0, "O1", 2.6, 0.2, 0);
  C_setAtom(m, 3, 1, 0, "H2", -0.36, 1.03, 0);
  C_setAtom(m, 4, 1, 0, "H3", -0.36, -0.51, 0.89);
  C_setAtom(m, 5, 1, 0, "H4", -0.36, -0.51, -0.89);
  C_setAtom(m, 6, 1, 0, "H5", 3.0, 1.1, 0.1);
  for (int h : {1, 3, 4, 5}) addBond(m, 0, h, 1);
  addBond(m, 2, 6, 1);
  C_setTransition(m, 0, 0, 1, 1, 2);
  return m;
}

// A template: the molecule's atoms at a transition-state geometry, typed as applyTransition
// leaves the reactant (the breaking C-H and the forming H-O as zero-order bonds).
qv::toolkit::C_mol* templateOf(qv::toolkit::C_mol* reactant, bool extraCarbon) {
  qv::toolkit::C_mol* t = qv::toolkit::C_createMolecule(0, 0, 0, 0);
  for (int i = 0; i < reactant->atomCount; ++i) {
    const qv::toolkit::C_atom& a = reactant->atoms[i];
    C_setAtom(t, i, a.atomicNumber, 0, nullptr, a.x, a.y, a.z);
  }
  t->atoms[1].x = 1.35, t->atoms[1].y = 0.1;  // the hydrogen between C and O
  t->atoms[2].x = 2.55;
  addBond(t, 0, 1, 0);
  addBond(t, 1, 2, 0);
  for (int h : {3, 4, 5}) addBond(t, 0, h, 1);
  addBond(t, 2, 6, 1);
  if (extraCarbon) {
    const int c = t->atomCount;
    addAtom(t, -0.5, -0.5, 1.4, 6);
    addBond(t, 0, c, 1);
  }
  C_setTransition(t, 0, 0, 1, 1, 2);
  return t;
}

struct SeededDB : ScratchDB {
  explicit SeededDB(bool extraCarbon, const std::vector<int>& code = {1, 6, 1, 8, 0}) {
    qv::toolkit::C_mol* r = hydrogenTransfer();
    qv::toolkit::C_mol* t = templateOf(r, extraCarbon);
    EXPECT_EQ(
        qv::reactions::writeDB(file, strdup(extraCarbon ? "ethane H abstraction" : "methane H abstraction"),
                               code.data(), t),
        1);
    std::fflush(file);
    C_freeMolecule(t);
    C_freeMolecule(r);
  }
};

}  // namespace
