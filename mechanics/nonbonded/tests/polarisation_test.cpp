// Induced dipoles: a charge polarising one atom, zero polarisabilities, the 1-4 factor.
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/nonbonded/polarisation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::nonbonded::addPair;
using qv::nonbonded::calcPol;
using qv::nonbonded::EGnb6_12_eds;
using qv::nonbonded::EGnbs6_12_sed;
using qv::nonbonded::initPairList;

namespace {

struct Ion {
  MmMolecule mol;
  MmCalcData cd;
  PairList lists[4];
  std::vector<double> x{0, 0, 0, 0, 0, 3.0};
  std::vector<double> q{0.8, 0.0}, alpha{0.0, 1.2};
  std::vector<std::int32_t> types{0, 0};
  std::vector<double> rStar{3.0}, eps{0.0}, taper{0, 0, 0};
  std::vector<double> field = std::vector<double>(6, 0.0), fieldGrad = std::vector<double>(12, 0.0);
  std::vector<double> records = std::vector<double>(12, 0.0), dipoles = std::vector<double>(24, 0.0);
  explicit Ion(int level) {
    cd.mol = &mol;
    cd.nAtoms = 2;
    cd.vdwTypeCount = 1;
    cd.cutoffs.cutVdwOn = cd.cutoffs.cutVdwOff = 1e30;
    cd.cutoffs.cutElecOn = cd.cutoffs.cutElecOff = 1e33;
    for (auto& l : lists) initPairList(&l, 2, 0);
    addPair(&lists[level], 0, 1);
  }
  double energy(std::vector<double>* g) {
    double ee, ev;
    std::fill(field.begin(), field.end(), 0.0);
    std::fill(fieldGrad.begin(), fieldGrad.end(), 0.0);
    g->assign(6, 0.0);
    EGnb6_12_eds(&lists[0], x.data(), 1.0, 1.0, {q.data(), types.data(), rStar.data(), eps.data()},
                 {field.data(), fieldGrad.data(), records.data()}, {0, 0, 1}, {&ee, &ev, g->data()}, &cd);
    if (lists[1].count)
      EGnbs6_12_sed(&lists[1], x.data(), {q.data(), types.data(), rStar.data(), eps.data(), taper.data()},
                    {field.data(), fieldGrad.data(), records.data()}, {0, 0, 1}, {}, {&ee, &ev, g->data()},
                    &cd);
    const PairList* l[4] = {&lists[0], &lists[1], &lists[2], &lists[3]};
    double e = 0;
    calcPol(2, x.data(), alpha.data(), field.data(), fieldGrad.data(), records.data(), dipoles.data(), l, g->data(), &e,
            &cd);
    return e;
  }
};

TEST(Polarisation, ChargeInducesDipoleOnItsNeighbour) {
  Ion t(1);
  std::vector<double> g;
  const double r = 3.0, E0 = 0.8 / (r * r);
  EXPECT_NEAR(t.energy(&g), -0.5 * 332.0716 * 1.2 * E0 * E0, 1e-10);
  EXPECT_NEAR(t.dipoles[5], 1.2 * E0, 1e-14);  // along the field, away from the positive charge
  // dE/dz of the polarised atom: 2 x 332.0716 x alpha q^2 / r^5 (pulled towards the charge).
  EXPECT_NEAR(g[5], 2 * 332.0716 * 1.2 * 0.64 / std::pow(r, 5), 1e-10);
  EXPECT_NEAR(g[2], -g[5], 1e-12);
}

TEST(Polarisation, NoPolarisabilityNoEnergyNoForce) {
  Ion t(1);
  t.alpha = {0.0, 0.0};
  std::vector<double> g;
  EXPECT_EQ(t.energy(&g), 0.0);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

// Opposite charges induce head-to-tail dipoles that enhance each other; across a 1-4 pair they
// couple with 0.833 of the polarisabilities, so less (the field itself carries no factor).
TEST(Polarisation, OneFourPairsCoupleWithReducedPolarisability) {
  Ion a(0), b(1);
  a.q = b.q = {0.8, -0.3};
  a.alpha = b.alpha = {1.0, 1.2};
  std::vector<double> g;
  const double e14 = a.energy(&g), e = b.energy(&g);
  EXPECT_LT(e, 0.0);
  EXPECT_GT(e14, e);  // weaker mutual enhancement
}

}  // namespace
