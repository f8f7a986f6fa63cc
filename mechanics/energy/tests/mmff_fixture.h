// Calculation records for the term tests: MMFF94 molecules from RDKit (mmff_reference.inc) and
// helpers that read back the sparse Hessian and evaluate the dispatcher.
#pragma once

#include "qv/energy/calceg.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <cmath>
#include <memory>
#include <vector>

namespace qvtest {

// A molecule's tables are flat arrays whose row lengths mmffCalc relies on: bonds take 4 values
// (two atoms, length, constant), cubic and linear 9 (five integers, an angle in degrees, three
// parameters), oops 8 and tors 10 (seven integers first), pairs 5 (two atoms, a list flag, two van
// der Waals values).
struct MmffFixture {
  const char* name;
  int n;
  std::vector<double> xyz;
  std::vector<int> z;  // atomic numbers
  std::vector<double> charges, bonds, cubic, linear, oops, tors, pairs;
  double terms[7];
  double total;
  std::vector<double> grad;
};

#include "mmff_reference.inc"

// Keep this object in place once it is filled: cd.mol points at the mol beside it, so a copied or
// moved Calc would still refer to the old one. That is why mmffCalc hands it out through a
// unique_ptr.
struct Calc {
  qv::mm::MmMolecule mol;
  qv::mm::MmCalcData cd;
  std::vector<double> x;
};

constexpr double kRad = 3.14159265358979323846 / 180.0;

// An MMFF94 record holding exactly the rows RDKit uses; every atom is its own van der Waals type.
inline std::unique_ptr<Calc> mmffCalc(const MmffFixture& f) {
  using namespace qv;
  auto c = std::make_unique<Calc>();
  mm::MmCalcData& cd = c->cd;
  c->mol.opts.forceField = mm::ForceField::mmff94;
  c->mol.elec14Factor = c->mol.vdw14Factor = -1;
  c->mol.atomCount = f.n;
  cd.mol = &c->mol;
  cd.nAtoms = f.n;
  c->mol.elements = f.z;
  // This points into the vector just filled, so anything that reallocates mol.elements must set
  // the pointer again.
  cd.elements = c->mol.elements.data();
  c->x = f.xyz;
  const int nb = static_cast<int>(f.bonds.size() / 4);
  cd.nStretch = nb;
  for (int b = 0; b < nb; ++b) {
    cd.stretchAtoms.push_back(static_cast<int>(f.bonds[4 * b]));
    cd.stretchAtoms.push_back(static_cast<int>(f.bonds[4 * b + 1]));
    cd.stretchR0.push_back(f.bonds[4 * b + 2]);
    cd.stretchK.push_back(f.bonds[4 * b + 3]);
  }
  const int nc = static_cast<int>(f.cubic.size() / 9), nl = static_cast<int>(f.linear.size() / 9);
  // Cubic rows fill the slots from the front and linear rows from the back. With nc = 3 and nl = 1
  // there are 6 slots: cubic in 0 to 2, linear in 5, while 3 and 4 keep their zeros.
  cd.bendSlots = nc + nl + 2;  // two unused slots between the blocks
  cd.nBend = nc;
  cd.nLinear = nl;
  cd.bendAtoms.assign(5 * cd.bendSlots, 0);
  cd.bendParams.assign(4 * cd.bendSlots, 0.0);
  auto putAngle = [&](int slot, const double* a) {
    for (int w = 0; w < 5; ++w) cd.bendAtoms[5 * slot + w] = static_cast<int>(a[w]);
    // Only the angle changes unit, from degrees to radians; the three parameters after it are
    // copied as they are.
    cd.bendParams[4 * slot] = a[5] * kRad;
    for (int w = 1; w < 4; ++w) cd.bendParams[4 * slot + w] = a[5 + w];
  };
  for (int r = 0; r < nc; ++r) putAngle(r, &f.cubic[9 * r]);
  for (int r = 0; r < nl; ++r) putAngle(cd.bendSlots - 1 - r, &f.linear[9 * r]);
  cd.nOop = static_cast<int>(f.oops.size() / 8);
  for (int r = 0; r < cd.nOop; ++r) {
    for (int w = 0; w < 7; ++w) cd.oopAtoms.push_back(static_cast<int>(f.oops[8 * r + w]));
    cd.oopAtoms.push_back(-1);
    cd.oopK.push_back(f.oops[8 * r + 7]);
  }
  cd.nTorsion = static_cast<int>(f.tors.size() / 10);
  for (int r = 0; r < cd.nTorsion; ++r) {
    for (int w = 0; w < 7; ++w) cd.torsionAtoms.push_back(static_cast<int>(f.tors[10 * r + w]));
    cd.torsionAtoms.push_back(-1);
    for (int w = 7; w < 10; ++w) cd.torsionParams.push_back(f.tors[10 * r + w]);
    // Pads the three fixture values to the four that each torsion row occupies.
    cd.torsionParams.push_back(0.0);
  }
  for (auto& l : cd.nbLists) nonbonded::initPairList(&l, f.n, 0);
  for (auto& l : cd.movedPairs) nonbonded::initPairList(&l, f.n, 0);
  cd.vdwTypeCount = f.n;
  cd.vdwIndex.resize(f.n);
  for (int i = 0; i < f.n; ++i) cd.vdwIndex[i] = i;
  cd.vdwParamA.assign(static_cast<std::size_t>(f.n) * f.n, 0.0);
  cd.vdwParamB.assign(static_cast<std::size_t>(f.n) * f.n, 0.0);
  cd.vdwParamC.assign(3 * static_cast<std::size_t>(f.n) * f.n, 0.0);
  for (std::size_t p = 0; p < f.pairs.size() / 5; ++p) {
    const int i = static_cast<int>(f.pairs[5 * p]), j = static_cast<int>(f.pairs[5 * p + 1]);
    // A non-zero flag sends the pair to list 0, zero to list 1. The lists must already be
    // initialised here.
    nonbonded::addPair(&cd.nbLists[f.pairs[5 * p + 2] != 0 ? 0 : 1], i, j);
    // Only the entry at row i, column j is written; the mirrored one stays zero. For n = 20, pair
    // (2, 5) lands at 45.
    cd.vdwParamA[j + f.n * i] = f.pairs[5 * p + 3];
    cd.vdwParamB[j + f.n * i] = f.pairs[5 * p + 4];
  }
  // Pairs closer than 1-4 are excluded; the others are sorted into the lists above.
  nonbonded::initPairList(&cd.shortRangePairs, f.n, 0);
  // Takes the complement of the two lists, so it has to run after they are filled: a pair absent
  // from the fixture's rows ends up excluded.
  for (int i = 0; i < f.n; ++i)
    for (int j = i + 1; j < f.n; ++j)
      if (!nonbonded::isPair(&cd.nbLists[0], i, j) && !nonbonded::isPair(&cd.nbLists[1], i, j))
        nonbonded::addPair(&cd.shortRangePairs, i, j);
  cd.reuseMark = 1;
  cd.partialCharges = f.charges;
  // No cut-offs, like the published MMFF94 values.
  cd.cutoffs.cutVdwOn = cd.cutoffs.cutVdwOff = 1e30;
  cd.cutoffs.cutElecOn = cd.cutoffs.cutElecOff = 1e33;
  cd.hessLevel = 3;
  return c;
}

// Total energy (and gradient, Hessian when asked) of the record at x.
inline double evaluate(Calc& c, const std::vector<double>& x, std::vector<double>* g = nullptr, int level = 0,
                       double* comps = nullptr) {
  double e[30] = {};
  std::int32_t changed = 0, n = static_cast<std::int32_t>(x.size());
  const std::int32_t flags = level;
  // Sizes the caller's vector and clears what an earlier evaluation left in it, so an empty vector
  // may be passed.
  if (g) g->assign(x.size(), 0.0);
  qv::energy::energyAndGradient(&n, x.data(), e, g ? g->data() : nullptr, nullptr, nullptr, nullptr, &flags,
                                &changed, &c.cd);
  // The caller's array must have room for all 30 entries; entry 0 is the total returned below.
  if (comps)
    for (int k = 0; k < 30; ++k) comps[k] = e[k];
  return e[0];
}

// The sparse Hessian of the last evaluation as a dense symmetric matrix.
inline std::vector<double> denseHessian(const qv::mm::MmCalcData& cd) {
  const int n = cd.nAtoms, m3 = 3 * n;
  std::vector<double> h(static_cast<std::size_t>(m3) * m3, 0.0);
  // Assigns to both triangles instead of adding, so each element may come from one stored value
  // only. Blocks without a stored partner stay zero.
  auto put = [&](int r, int c, double v) {
    h[static_cast<std::size_t>(r) * m3 + c] = v;
    h[static_cast<std::size_t>(c) * m3 + r] = v;
  };
  for (int i = 0; i < n; ++i) {
    // The row's first entry is not counted as a partner, hence the minus one and the loop from k =
    // 1.
    const int m = cd.hessRowStart[i + 1] - cd.hessRowStart[i] - 1;
    // The atom's values are three packed rows that start at the diagonal, of lengths 3m + 3, 3m +
    // 2 and 3m + 1. With m = 2 they occupy 0 to 8, 9 to 16 and 17 to 23.
    const double* o = cd.hessValues.data() + cd.hessValueStart[i];
    put(3 * i, 3 * i, o[0]);
    put(3 * i, 3 * i + 1, o[1]);
    put(3 * i, 3 * i + 2, o[2]);
    put(3 * i + 1, 3 * i + 1, o[3 * m + 3]);
    put(3 * i + 1, 3 * i + 2, o[3 * m + 4]);
    put(3 * i + 2, 3 * i + 2, o[6 * m + 5]);
    for (int k = 1; k <= m; ++k) {
      const int j = cd.hessPartner[cd.hessRowStart[i] + k];
      for (int c = 0; c < 3; ++c) {
        put(3 * i, 3 * j + c, o[3 * k + c]);
        put(3 * i + 1, 3 * j + c, o[3 * m + 3 * k + 2 + c]);
        put(3 * i + 2, 3 * j + c, o[6 * m + 3 * k + 3 + c]);
      }
    }
  }
  return h;
}

// Chain 0-1-2-3 from its bond lengths, two bond angles and dihedral (degrees).
inline std::vector<double> chain(double r1, double r2, double r3, double t1, double t2, double phi) {
  const double d = M_PI / 180;
  std::vector<double> x(12, 0.0);
  x[3] = r1;
  // Atom 0 is the origin and atom 1 lies on the x axis; the angle is measured at atom 1. Unit
  // bonds at 120 degrees put atom 2 at (1.5, 0.866, 0).
  x[6] = r1 - r2 * std::cos(t1 * d);
  x[7] = r2 * std::sin(t1 * d);
  const double bc[3] = {-std::cos(t1 * d), std::sin(t1 * d), 0.0};  // unit 1 -> 2
  const double n[3] = {0.0, 0.0, 1.0};                              // normal of 0, 1, 2
  // The cross product n x bc lies in the plane of the first three atoms and points to atom 0's
  // side, so phi = 0 is cis and 180 trans.
  const double m[3] = {n[1] * bc[2] - n[2] * bc[1], n[2] * bc[0] - n[0] * bc[2], n[0] * bc[1] - n[1] * bc[0]};
  // With unit bonds and both angles at 90, atom 3 lands at (0, 1, 0) for phi = 0, (1, 1, 1) for 90
  // and (2, 1, 0) for 180.
  const double st = std::sin(t2 * d), ct = std::cos(t2 * d);
  for (int c = 0; c < 3; ++c)
    x[9 + c] = x[6 + c] + r3 * (-ct * bc[c] + st * std::cos(phi * d) * m[c] + st * std::sin(phi * d) * n[c]);
  return x;
}

}  // namespace qvtest
