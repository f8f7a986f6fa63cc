// One table over every term family: the gradient against central differences of the energy, the
// sparse Hessian against differences of the gradient, and invariance under rigid motion.
// Kept out, as the terms define them: pinned atoms, walls and the field are tied to the frame (no
// rigid-motion check); charge-group mode, walls and the field form no Hessian, and the solvation
// Hessian leaves out the couplings between two neighbours of an atom.
#include "mmff_fixture.h"
#include "qv/energy/calceg.h"
#include "qv/minimiser/pair_list_ops.h"
#include "qv/minimiser/sparse_hessian.h"
#include "qv/mm/bond_table.h"
#include "qv/nonbonded/nb_kernels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace qv;
using qv::minimiser::pairListDel;
using qv::minimiser::setUpHessianStorage;
using qv::mm::add_bondType_;
using qv::mm::ForceField;
using qv::mm::mallocBondTable;
using qv::mm::MmCalcData;
using qv::mm::MmPin;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_EXTFIELD;
using qv::mm::MOD_MASANB;
using qv::mm::MOD_SOLVMODEL_MASK;
using qv::mm::PairList;
using qv::mm::setField;
using qv::nonbonded::addPair;
using qv::nonbonded::fitSmooth;
using qv::nonbonded::setCoulombSmoothing;
using qv::nonbonded::seteqsm_ub;
using qv::nonbonded::vdw14_7;
using qv::nonbonded::vdw6_12;
using namespace qvtest;

namespace {

struct Case {
  const char* name;
  std::function<void(Calc&)> setup;
  bool rigid = true;
  bool hessian = true;
};

void clearTables(Calc& c) {
  MmCalcData& cd = c.cd;
  cd.nStretch = cd.nBend = cd.nLinear = cd.bendSlots = cd.nOop = cd.nTorsion = 0;
  for (auto& l : cd.nbLists) l.count = 0;
}

void addStretch(MmCalcData& cd, int i, int j, double r0, double k) {
  cd.stretchAtoms.insert(cd.stretchAtoms.begin() + 2 * (cd.nStretch + cd.nStretch2 + cd.nConsStretch), {i, j});
  cd.stretchR0.insert(cd.stretchR0.begin() + (cd.nStretch + cd.nStretch2 + cd.nConsStretch), r0);
  cd.stretchK.insert(cd.stretchK.begin() + (cd.nStretch + cd.nStretch2 + cd.nConsStretch), k);
}

// Fresh rows on the cyanobenzamide geometry for the other force-field forms.
void harmonicRows(Calc& c, ForceField code) {
  clearTables(c);
  MmCalcData& cd = c.cd;
  c.mol.opts.forceField = code;
  cd.stretchAtoms.clear();
  cd.stretchR0.clear();
  cd.stretchK.clear();
  addStretch(cd, 0, 1, 1.2, 12.0);
  addStretch(cd, 2, 3, 1.3, 5.0);
  cd.nStretch2 = 2;
  addStretch(cd, 4, 9, -2.0, 3.0);  // one-sided distance restraint
  addStretch(cd, 1, 7, 1.0, 2.0);
  cd.nConsStretch = 2;
  cd.harmBendAtoms = {-1, -1, 1, 2, 3, -1, -1, 2, 3, 4, -1, -1, 5, 9, 11, -1, -1, 0, 6, 12};
  cd.harmBendParams = {1.9, 0.8, 2.1, 0.5, 1.7, 0.6, 2.0, 0.9};
  cd.nHarmBend = 3;
  cd.nAngleCons = 1;
  cd.oopAtoms = {2, 3, 4, 10, 0, 0, 0, 0, 9, 10, 11, 13, 0, 0, 0, 0};
  cd.oopK = {5.0, 2.5};
  cd.oopParams = {0.3, 1.1, -0.4, 0.2, 0.0, 2.0, 0.0, 0.0};
  cd.nOop = 2;
  cd.torsionAtoms = {1, 2, 3, 4, -1, -1, -1, 0, 9, 11, 12, 13, -1, -1, -1, 0, 14, 10, 11, 15, -1, -1, -1, 0};
  cd.torsionParams = {0.4, -1.2, 0.7, 0.3, 1.0, 0.0, 0.5, 0.0, -0.3, 0.8, 0.2, -0.1};
  cd.nTorsion = 3;
  cd.ffConstant = 0.6;
  cd.torsionConsAtoms = {3, 4, 5, 6, -1, -1, -1, 0};
  cd.torsionConsParams = {1.0, std::cos(1.0), std::sin(1.0), 4.0};
  cd.nTorsionCons = 1;
}

// Pairs in the 1-4 and touching lists with 6-12 values, a taper and smoothed Coulomb. Pairs
// closer than 2.4 are left out: the rho^18 wall would make the differences, not the terms, the
// limit of the comparison.
void sixTwelvePairs(Calc& c) {
  MmCalcData& cd = c.cd;
  const int n = cd.nAtoms;
  auto dist = [&](int i, int j) {
    double s = 0;
    for (int q = 0; q < 3; ++q) s += (c.x[3 * i + q] - c.x[3 * j + q]) * (c.x[3 * i + q] - c.x[3 * j + q]);
    return std::sqrt(s);
  };
  for (int i = 0; i < n; ++i)
    for (int j = i + 3; j < n; j += 2)
      if (dist(i, j) > 2.4) addPair(&cd.nbLists[(i + j) % 3 == 0 ? 0 : 1], i, j);
  cd.cutoffs.cutVdwOn = 2.5;
  cd.cutoffs.cutVdwOff = 4.0;
  cd.cutoffs.cutElecOn = 3.0;
  cd.cutoffs.cutElecOff = 5.5;
  cd.cutoffs.cutFar = 6.0;  // no Coulomb beyond the mid limit: no far level
  seteqsm_ub(3.0, 5.5, &cd);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const std::size_t t = j + static_cast<std::size_t>(n) * i;
      double v[3];
      cd.vdwParamA[t] = 2.6;
      cd.vdwParamB[t] = 0.1;
      vdw6_12(2.5, 2.6, 0.1, v);
      fitSmooth(2.5, 4.0, v[0], v[1], v[2], &cd.vdwParamC[3 * t], 0);
    }
  c.cd.elec14FactorUsed = 0.5;
  c.cd.vdw14FactorUsed = 0.8;
}

void mmffTapered(Calc& c) {
  MmCalcData& cd = c.cd;
  const int n = cd.nAtoms;
  cd.cutoffs.cutVdwOn = 3.0;
  cd.cutoffs.cutVdwOff = 4.5;
  cd.cutoffs.cutElecOn = 2.5;
  cd.cutoffs.cutElecOff = 5.0;
  setCoulombSmoothing(2.5, 5.0, &cd);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const std::size_t t = j + static_cast<std::size_t>(n) * i;
      double v[3];
      vdw14_7(3.0, cd.vdwParamA[t], cd.vdwParamB[t], v);
      fitSmooth(3.0, 4.5, v[0], v[1], v[2], &cd.vdwParamC[3 * t], 0);
    }
}

void centroidRows(Calc& c) {
  MmCalcData& cd = c.cd;
  cd.nLigandPoints = 2;
  cd.ligandMembers.assign(64, 0);
  const int rows[2][5] = {{19, 3, 2, 3, 4}, {18, 2, 10, 12, 0}};
  for (int r = 0; r < 2; ++r)
    for (int w = 0; w < 5; ++w) cd.ligandMembers[32 * r + w] = rows[r][w];
  cd.ligandK = {0.7, 0.0};  // the second is a dummy site only
  cd.cosAngleAtoms = {-1, -1, -1, 5, 9, -1, -1, 1, 8, -2, -1, -1, 2, 11, 13};
  cd.cosAngleParams = {0.3, 0.1, -0.4, 0.25, 0.2, 0.2, 0.0, 0.3, -0.1, 0.0, 0.5, 0.05, 0.1, 0.2, 0.3};
  cd.nCosAngle = 2;
  cd.cosAngleConsStart = 2;
  cd.nAngleCons = 1;
}

void pins(Calc& c) {
  c.mol.pinCount = 2;
  c.mol.pinAtoms = {3, 11};
  MmPin a{}, b{};
  a.x = c.x[9] + 0.9;
  a.y = c.x[10];
  a.z = c.x[11];
  a.radius = 0.2;  // 0.71 beyond the flat bottom: harmonic
  a.spare1 = 1.5;
  b.x = c.x[33] - 2.0;
  b.y = c.x[34] + 1.0;
  b.z = c.x[35];
  b.radius = 0.5;  // linear beyond 1 Angstrom past the flat bottom
  b.spare1 = 0.8;
  c.mol.pins = {a, b};
}

// Solvation over a small hand-made table (radius, p, tension, hydrogen terms of the carbons),
// the molecule's bonds in a connection table.
void solvation(Calc& c, std::uint32_t method) {
  MmCalcData& cd = c.cd;
  const int n = cd.nAtoms;
  c.mol.bondTable = mallocBondTable(n, 4, 1.0f);
  for (int b = 0; b < cd.nStretch; ++b) {
    const std::int32_t i = cd.stretchAtoms[2 * b] + 1, j = cd.stretchAtoms[2 * b + 1] + 1, one = 1;
    add_bondType_(c.mol.bondTable.get(), &i, &j, &one);
  }
  cd.bondTable = c.mol.bondTable.get();
  cd.solvParams.assign(10 * static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    double* p = &cd.solvParams[10 * i];
    const int z = c.mol.elements[i];
    p[0] = method == 1 ? (z == 1 ? 1.1 : 1.7) : (z == 1 ? 1.2 : 1.9);
    // The nitrogen tension terms carry no gradient by design: keep nitrogens out of SM5.
    if (method != 1 && z == 7) p[0] = -1;
    p[1] = z == 1 ? 1.128 : 1.554;
    p[2] = z == 8 ? -0.012 : 0.007 + 0.001 * (i % 3);
    if (z == 6) {
      p[3] = 0.03;
      p[4] = 1.55;
    }
  }
  setField(cd.modelFlags, MOD_SOLVMODEL_MASK, method);
}

const Case kCases[] = {
    {"MmffCubicLinearWilsonBuffered", [](Calc&) {}},
    {"MmffTaperAndSmoothedCoulomb", mmffTapered},
    {"CharmmHarmonicPlaneDistanceSixTwelve",
     [](Calc& c) {
       harmonicRows(c, ForceField::charmm);
       sixTwelvePairs(c);
     }},
    {"AmberImpropersAndTorsionConstant",
     [](Calc& c) {
       harmonicRows(c, ForceField::amber99);
       sixTwelvePairs(c);
     }},
    {"AmberInducedDipoles",
     [](Calc& c) {
       harmonicRows(c, ForceField::amber99);
       sixTwelvePairs(c);
       c.cd.atomPolarizability.resize(c.cd.nAtoms);
       for (int i = 0; i < c.cd.nAtoms; ++i) c.cd.atomPolarizability[i] = 0.3 + 0.05 * (i % 5);
     },
     true, false},
    {"CosineSeriesWithCentroidEnds", centroidRows},
    {"PinnedAtoms", pins, false},
    {"ChargeGroupOneFour", [](Calc& c) { c.cd.modelFlags |= MOD_MASANB; }, true, false},
    {"ChargeGroupPairsWithSwitch",
     [](Calc& c) {
       c.cd.modelFlags |= MOD_MASANB;
       c.cd.shortRangePairs.count = 0;  // an excluded pair drops its group pair's switch forces
       c.mol.groupCount = 5;
       c.mol.groupFirst = {0, 4, 8, 12, 16};
       c.mol.groupLast = {3, 7, 11, 15, 19};
       c.mol.atomWeights.assign(20, 1.0);
       for (int i = 0; i < 20; i += 3) c.mol.atomWeights[i] = 12.0;
       c.cd.cutoffs.cutVdwOn = 2.0;
       c.cd.cutoffs.cutVdwOff = 5.0;  // group pairs on both sides of the switch
     },
     true, false},
    {"SurfaceAreaSolvation", [](Calc& c) { solvation(c, 1); }, true, false},
    {"CheapSm5Solvation", [](Calc& c) { solvation(c, 3); }, true, false},
    {"WallsAndElectricField",
     [](Calc& c) {
       c.mol.boxSize[0] = 12.0;  // the molecule spans -4.3..5.3, -2.3..2.0, -1.3..1.0
       c.mol.boxSize[1] = 6.0;
       c.mol.boxSize[2] = 4.0;
       c.mol.opts.wallSigma = 1.0;
       c.mol.opts.wallEps = 0.3;
       c.mol.opts.fieldKind = 2;
       c.mol.opts.fieldStrength = 0.7;
       setField(c.cd.modelFlags, MOD_BOUNDARY_MASK, 2);
       c.cd.modelFlags |= MOD_EXTFIELD;
     },
     false, false},
};

class Invariants : public ::testing::TestWithParam<Case> {};

TEST_P(Invariants, GradientHessianAndRigidMotion) {
  auto c = mmffCalc(k_cyanobenzamide);
  GetParam().setup(*c);
  ASSERT_EQ(energy::formHessMap(&c->cd), 0);
  const std::vector<double> x0 = c->x;
  const std::size_t m = x0.size();
  std::vector<double> g0;
  const double e0 = evaluate(*c, x0, &g0, 2);
  const std::vector<double> h0 = denseHessian(c->cd);
  double gmax = 0;
  for (double v : g0) gmax = std::max(gmax, std::fabs(v));
  ASSERT_GT(gmax, 1e-3) << "the case exercises no term";

  const double h = 1e-5;
  std::vector<double> x = x0, gp, gm;
  for (std::size_t k = 0; k < m; ++k) {
    x[k] = x0[k] + h;
    const double ep = evaluate(*c, x, GetParam().hessian ? &gp : nullptr, 1);
    x[k] = x0[k] - h;
    const double em = evaluate(*c, x, GetParam().hessian ? &gm : nullptr, 1);
    x[k] = x0[k];
    const double fd = (ep - em) / (2 * h);
    EXPECT_NEAR(g0[k], fd, 1e-6 + 1e-5 * std::fabs(g0[k])) << "gradient " << k;
    if (!GetParam().hessian) continue;
    for (std::size_t l = 0; l < m; ++l) {
      const double hd = (gp[l] - gm[l]) / (2 * h), ha = h0[k * m + l];
      EXPECT_NEAR(ha, hd, 1e-4 * std::max(1.0, std::fabs(hd))) << "Hessian " << k << "," << l;
    }
  }

  if (!GetParam().rigid) return;
  double sum[3] = {0, 0, 0};
  for (std::size_t k = 0; k < m; ++k) sum[k % 3] += g0[k];
  for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-9 * std::max(1.0, gmax));
  const double a = 0.7, ca = std::cos(a), sa = std::sin(a);
  std::vector<double> xr(m);
  for (std::size_t i = 0; i < m / 3; ++i) {
    const double* p = &x0[3 * i];
    // Rotation about (1, 1, 1)/sqrt(3), then a shift.
    const double u = 1 / std::sqrt(3.0), d = u * (p[0] + p[1] + p[2]);
    const double cr[3] = {u * (p[2] - p[1]), u * (p[0] - p[2]), u * (p[1] - p[0])};
    for (int q = 0; q < 3; ++q) xr[3 * i + q] = p[q] * ca - cr[q] * sa + u * d * (1 - ca);
    xr[3 * i] += 1.3;
    xr[3 * i + 1] -= 0.4;
    xr[3 * i + 2] += 2.1;
  }
  EXPECT_NEAR(evaluate(*c, xr), e0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Terms, Invariants, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ligand points are dummy sites outside the pair lists, so only their rows couple them to their
// members: the minimiser's own map must still hold those blocks, as the dispatcher's does.
TEST(InvariantsMaps, TheMinimisersMapHoldsTheCentroidBlocks) {
  auto hessianThrough = [](bool minimiserMap) {
    auto c = mmffCalc(k_cyanobenzamide);
    centroidRows(*c);
    c->cd.hessLevel = 5;
    c->cd.hessLevelB = 5;
    for (std::int32_t point : {19, 18})
      for (std::int32_t a = 0; a < c->cd.nAtoms; ++a)
        for (PairList& l : c->cd.nbLists) pairListDel(l, std::min(a, point), std::max(a, point));
    EXPECT_EQ(minimiserMap ? setUpHessianStorage(&c->cd) : energy::formHessMap(&c->cd), 0);
    std::vector<double> g;
    evaluate(*c, c->x, &g, 2);
    return denseHessian(c->cd);
  };
  const std::vector<double> own = hessianThrough(false), mine = hessianThrough(true);
  ASSERT_EQ(own.size(), mine.size());
  const std::size_t m = static_cast<std::size_t>(std::sqrt(static_cast<double>(own.size())));
  double largest = 0;
  for (int point : {19, 18})
    for (std::size_t k = 0; k < m; ++k)
      for (int r = 0; r < 3; ++r) largest = std::max(largest, std::fabs(own[(3 * point + r) * m + k]));
  EXPECT_GT(largest, 1e-3);  // the rows are felt
  for (std::size_t k = 0; k < own.size(); ++k)
    EXPECT_NEAR(mine[k], own[k], 1e-10 * std::max(1.0, std::fabs(own[k]))) << "element " << k / m << "," << k % m;
}

}  // namespace
