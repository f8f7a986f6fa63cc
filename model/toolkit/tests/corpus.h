// The stereo corpus of the toolkit tests (RDKit's labels, tests/reference/toolkit/rs_corpus.py)
// and the toolkit molecules made from it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "qv/toolkit/cmol.h"

namespace rscorpus {

// Here z is the atomic number, so the third coordinate is called zc.
struct CorpusAtom {
  int z;
  double x, y, zc;
};
struct CorpusBond {
  int a, b, order;
};
// A label is 1 or 2, 1 standing for R; mirroring turns rs into 3 - rs. Atoms without a label have
// no entry.
struct CorpusLabel {
  int atom, rs;
};
struct CorpusMolecule {
  const char* name;
  std::vector<CorpusAtom> atoms;
  std::vector<CorpusBond> bonds;
  std::vector<CorpusLabel> labels;
};

// The table is built on the first call and lives until the program ends, so references into it
// stay valid.
inline const std::vector<CorpusMolecule>& corpus() {
  static const std::vector<CorpusMolecule> c = {
#include "rs_corpus.inc"
  };
  return c;
}

// Atoms are set in corpus order, so corpus indices are also toolkit indices. The caller frees the
// result with C_freeMolecule.
inline qv::toolkit::C_mol* toolkitOf(const CorpusMolecule& c) {
  qv::toolkit::C_mol* m = qv::toolkit::C_createMolecule(0, 0, 0, 0);
  for (std::size_t i = 0; i < c.atoms.size(); ++i)
    qv::toolkit::C_setAtom(m, static_cast<int>(i), c.atoms[i].z, 0, nullptr, c.atoms[i].x, c.atoms[i].y,
                           c.atoms[i].zc);
  for (const CorpusBond& b : c.bonds) qv::toolkit::addBond(m, b.a, b.b, b.order);
  return m;
}

// An unknown name throws, so a misspelt molecule fails its test at once.
inline const CorpusMolecule& named(const char* name) {
  for (const CorpusMolecule& c : corpus())
    if (std::string(c.name) == name) return c;
  throw std::runtime_error(name);
}


}  // namespace rscorpus
