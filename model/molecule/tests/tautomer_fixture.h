// Molecules for the tautomer tests.
#pragma once

#include <cmath>

#include "app_fixture.h"
#include "qv/molecule/molecule.h"

// 2-hydroxypyridine with aromatic ring bonds: N1 C2(-O-H) C3 C4 C5 C6, hydrogens on C3..C6.
struct Hydroxypyridine {
  qv::molecule::CenterRecord* ring[6];
  qv::molecule::CenterRecord* o;
  qv::molecule::CenterRecord* h;
  // Atoms are added in a fixed order: ring, oxygen, its hydrogen, then four ring hydrogens, twelve
  // in all.
  explicit Hydroxypyridine(qv::molecule::MoleculeRecord* m) {
    for (int i = 0; i < 6; ++i) {
      const double t = M_PI / 3 * i;
      // In a regular hexagon the side equals the radius, so 1.39 is also the ring bond length.
      ring[i] = addAtom(m, i == 0 ? 7 : 6, 1.39 * std::cos(t), 1.39 * std::sin(t), 0);
    }
    // The modulo closes the ring: atom 5 is linked to atom 0.
    for (int i = 0; i < 6; ++i) qv::molecule::insertLink(m, ring[i], ring[(i + 1) % 6], qv::molecule::kLinkAromatic);
    const double t1 = M_PI / 3;
    // On the ray through ring[1], 2.75 - 1.39 = 1.36 from it.
    o = addAtom(m, 8, 2.75 * std::cos(t1), 2.75 * std::sin(t1), 0);
    qv::molecule::insertLink(m, ring[1], o, qv::molecule::kLinkSingle);
    h = addAtom(m, 1, 3.3 * std::cos(t1) + 0.5, 3.3 * std::sin(t1), 0);
    qv::molecule::insertLink(m, o, h, qv::molecule::kLinkSingle);
    for (int i = 2; i < 6; ++i) {
      const double t = M_PI / 3 * i;
      qv::molecule::insertLink(m, ring[i], addAtom(m, 1, 2.47 * std::cos(t), 2.47 * std::sin(t), 0), qv::molecule::kLinkSingle);
    }
  }
};

// The count drops only on atoms of element z, so nth = 1 gives the second such atom; null when
// there are too few.
inline qv::molecule::CenterRecord* atomOf(qv::molecule::MoleculeRecord* m, int z, int nth = 0) {
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (m->mainStructure->centers[i]->atomicNumber == z && nth-- == 0) return m->mainStructure->centers[i];
  return nullptr;
}
