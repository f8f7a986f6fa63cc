// The canonical d-quartet dispatcher end to end: every class with every pattern of shared atoms in
// the frame its atoms allow, against Richardson central differences of plain integrals (the
// test-only reference evaluator) contracted with the same density-weighted terms; and the local
// frame against the molecular-frame kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "d_class.h"
#include "d_quartet_kernels.h"
#include "d_quartet_lists.h"
#include "gradient_terms.h"
#include "qv/eri_reference/eri_reference.h"

using qv::gradient::DgClass;
using qv::gradient::DgClassInput;
using qv::gradient::DgDensities;
using qv::gradient::DgList;
using qv::gradient::DgListShell;
using qv::gradient::DgQuartetList;
using qv::gradient::DgScreens;
using qv::gradient::GradShell;
using qv::gradient::PrimPair;
using qv::gradient::dgdesc;
using qv::gradient::dgframe2;
using qv::gradient::dgframe3;
using qv::gradient::dgframe4;
using qv::gradient::dgltab;
using qv::gradient::dgrotset;
using qv::gradient::dgshape;
using qv::gradient::kPrimitiveCut;
using qv::gradient::kRoot3;

using namespace qv;

namespace {

// Component numbers run s 0, p 1 to 3, d 4 to 9, so an L shell (l = 1) starts at 0 with four
// functions and a d shell starts at 4 with six.
GradShell shellOf(int l, std::int32_t atom, std::array<double, 3> centre, const std::vector<double>& exps,
                  int salt) {
  GradShell s;
  s.atom = atom;
  s.l = l;
  s.comp0 = l == 2 ? 4 : 0;
  s.ncomp = l == 0 ? 1 : l == 1 ? 4 : 6;
  s.nprim = static_cast<std::int32_t>(exps.size());
  s.centre = centre;
  for (std::size_t k = 0; k < exps.size(); ++k) {
    s.exps[k] = exps[k];
    // The salt (the shell's position, 0 to 3) gives the four shells different contractions, so an
    // exchange of two positions changes the integrals. For salt 3 the third primitive has cs = 0.7
    // - 0.30 + 0.15 = 0.55.
    s.cs[k] = 0.7 - 0.15 * static_cast<double>(k) + 0.05 * salt;
    s.cp[k] = 0.5 + 0.1 * static_cast<double>(k) - 0.03 * salt;
    // The d coefficients must stay equal to cs, because reference() hands cs to makeD. If the two
    // differed, the reference integrals would belong to another shell.
    s.cd[k] = s.cs[k];
    s.cd3[k] = s.cd[k] * kRoot3;
  }
  return s;
}

// The exponent and coefficient arrays are cut to the nprim entries in use, so unused slots never
// reach the reference evaluator.
eri::ref::RefShell reference(const GradShell& s) {
  const std::vector<double> e(s.exps.begin(), s.exps.begin() + s.nprim),
      cs(s.cs.begin(), s.cs.begin() + s.nprim), cp(s.cp.begin(), s.cp.begin() + s.nprim);
  if (s.l == 0) return eri::ref::makeS(s.centre, e, cs);
  if (s.l == 2) return eri::ref::makeD(s.centre, e, cs);
  return eri::ref::makeL(s.centre, e, cs, cp);
}

// Four shells on their atoms with a density over their functions.
struct Quartet {
  std::vector<GradShell> sh;
  std::vector<double> D;  // n x n, symmetric
  std::vector<std::int32_t> pairNo;
  std::int32_t n = 0;
  DgListShell ls[4];
  // Neither factor is 1, so an exchange ratio or quartet weight that is dropped or applied twice
  // on one side shows up as a mismatch.
  double exchange = 0.8, weight = 0.9;

  // Every position gets a shell of its own even where atoms coincide, since the centre is looked
  // up by atom but the function range by position. For l = 0, 0, 1, 2 the shells start at
  // functions 0, 1, 2 and 6, and n ends at 12.
  Quartet(const int l[4], const std::int32_t atom[4], const std::array<double, 3>* centres) {
    const std::vector<double> exps[4] = {{2.9, 0.52, 0.16}, {1.6, 0.33}, {4.1, 0.58}, {2.2, 0.29, 0.11}};
    for (int p = 0; p < 4; ++p) {
      sh.push_back(shellOf(l[p], atom[p], centres[atom[p]], exps[p], p));
      // The first function is the count before this shell's own functions are added, so this line
      // and the ls entry must come before n grows.
      sh.back().first = n;
      ls[p] = {p, l[p], n, false};
      n += sh.back().ncomp;
    }
    D.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    pairNo.resize(D.size());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        // A smooth but irregular density: it has no mirror or rotation symmetry, so gradient
        // components do not cancel by accident. The lower triangle is computed and written to both
        // halves, which keeps D symmetric.
        const double v = 0.4 * std::sin(1.3 * i + 0.7 * j + 0.2) + (i == j ? 0.5 : 0.0);
        D[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
            D[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * static_cast<std::size_t>(n)] = v;
        // Both orders of a function pair share one triangular number, for example (3, 1) and (1,
        // 3) both give 3 * 4 / 2 + 1 = 7.
        pairNo[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
            pairNo[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * static_cast<std::size_t>(n)] =
                i * (i + 1) / 2 + j;
      }
  }
  // The result points into D and pairNo of this quartet, so the quartet must outlive it and must
  // not be resized meanwhile.
  DgDensities densities() const {
    DgDensities d;
    d.n = n;
    d.d1 = D.data();
    d.pairNumber = pairNo.data();
    d.exchange = exchange;
    return d;
  }
  double dens(int i, int j) const {
    return D[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)];
  }
  // The two-particle density of components (a, b, c, d), four distinct shells: the weights of the
  // lists (4 for distinct pairs) times the quartet weight.
  double gamma(int a, int b, int c, int d) const {
    const int i = sh[0].first + a, j = sh[1].first + b, k = sh[2].first + c, l = sh[3].first + d;
    // With equal spin densities P = D / 2, an exchange term of x/2 summed over both spins becomes
    // x/4, hence the 0.25. At x = 0.8 each exchange product is scaled by 0.2.
    return 4.0 * weight *
           (dens(i, j) * dens(k, l) - 0.25 * exchange * (dens(i, k) * dens(j, l) + dens(i, l) * dens(j, k)));
  }
  // The contracted energy for shells that may have been moved. The density comes from the quartet
  // itself and stays fixed, so differences of this value contain integral derivatives and no
  // density response.
  double energy(const std::vector<GradShell>& s) const {
    const std::vector<double> v =
        eri::ref::referenceQuartet(reference(s[0]), reference(s[1]), reference(s[2]), reference(s[3]));
    // Components 3 to 5 of a d shell take the factor that GradShell carries in cd3. The reference
    // integrals are built from cs alone, so it is applied here, once per such index.
    auto norm = [](const GradShell& x, int c) { return x.l == 2 && c >= 3 ? kRoot3 : 1.0; };
    double e = 0.0;
    std::size_t q = 0;
    // The running index q relies on the reference integrals being stored with the fourth component
    // fastest; the loop order must not change.
    for (int a = 0; a < s[0].ncomp; ++a)
      for (int b = 0; b < s[1].ncomp; ++b)
        for (int c = 0; c < s[2].ncomp; ++c)
          for (int d = 0; d < s[3].ncomp; ++d, ++q)
            e += gamma(a, b, c, d) * v[q] * norm(s[0], a) * norm(s[1], b) * norm(s[2], c) * norm(s[3], d);
    return e;
  }
};

// Atoms of the canonical positions for each coincidence code.
const std::int32_t kAtoms[15][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 1, 1}, {0, 0, 1, 1}, {0, 1, 0, 1},
                                    {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 1, 2}, {0, 1, 2, 1}, {0, 1, 2, 2},
                                    {0, 1, 2, 3}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 1, 2, 0}};

// The first value goes with frame code 3 and three lists, the two xz values share code 2 and two
// lists, and the general one uses code 1 and a single list.
enum class Frame { twoOnZ, threeInXz, fourCoplanar, fourGeneral };

// Both atoms share x and y, so their axis is already parallel to z. The last two entries are
// unused, because this frame is paired with patterns of atoms 0 and 1.
const std::array<double, 3> kOnZ[4] = {{0.2, -0.1, 0.3}, {0.2, -0.1, -1.1}, {}, {}};
// All y are 0.4: the atoms lie in a plane parallel to xz, which is enough because integrals depend
// on differences of centres.
const std::array<double, 3> kInXz[4] = {{0.1, 0.4, 0.3}, {1.3, 0.4, -0.5}, {-0.6, 0.4, 0.9}, {0.8, 0.4, 1.7}};
const std::array<double, 3> kGeneral[4] = {
    {0.1, -0.2, 0.3}, {1.3, 0.4, -0.5}, {-0.6, 1.5, 0.9}, {0.8, -1.1, 1.7}};

// dgclass on the lists of the frame's builder (identity frame: the centres are placed in it).
void runClass(const Quartet& q, int cls, int code, Frame frame, double g[9],
              const DgScreens& screens = {0, 0, 0}) {
  const DgDensities dens = q.densities();
  DgQuartetList l1, l2, l3;
  double bound = 0.0;
  DgClassInput in;
  in.cls = cls;
  in.code = code;
  in.weight = q.weight;
  in.screens = screens;
  if (frame == Frame::twoOnZ) {
    dgprim2(cls, 0, nullptr, q.ls, dens, l1, l2, l3, bound, 0.0);
    in.frameCode = 3;
  } else if (frame == Frame::fourGeneral) {
    dgprim4(cls, q.ls, dens, l1, bound, 0.0);
    in.frameCode = 1;
  } else {
    dgprim(cls, 0, nullptr, q.ls, dens, l1, l2, bound, dgltab(), 0.0);
    in.frameCode = 2;
  }
  // Taken after the builder has filled it. A bound left at zero would make every pair estimate
  // fail and return a zero gradient.
  in.bound = bound;
  in.lists[0] = &l1;
  in.lists[1] = &l2;
  in.lists[2] = &l3;
  // Each position has its own index, so no two count as the same shell and the primitive pairs of
  // the bra are not folded into a triangle, even with both shells on one atom.
  for (int p = 0; p < 4; ++p) {
    in.pos[p].index = p;
    in.pos[p].shell = &q.sh[static_cast<std::size_t>(p)];
    for (int d = 0; d < 3; ++d) in.pos[p].centre[d] = q.sh[static_cast<std::size_t>(p)].centre[d];
    in.pos[p].atom = q.sh[static_cast<std::size_t>(p)].atom;
  }
  dgclass(in, g);
}

struct ClassCase {
  int cls, code;
  Frame frame;
};

std::string frameName(Frame f) {
  return f == Frame::twoOnZ         ? "two_on_z"
         : f == Frame::threeInXz    ? "three_in_xz"
         : f == Frame::fourCoplanar ? "four_coplanar"
                                    : "four_general";
}

// Code 0 is left out, since with one atom the derivative vanishes. Of codes 1 to 14, seven have
// two atoms, six have three, and code 10 has four and runs in two frames: 15 cases for each of 15
// classes, 225 in all.
std::vector<ClassCase> allCases() {
  std::vector<ClassCase> v;
  for (int cls = 7; cls <= 21; ++cls)
    for (int code = 1; code <= 14; ++code) {
      // Atom labels are consecutive from 0, so the largest label plus one is the count: code 6
      // with atoms 0, 1, 0, 2 gives 3.
      std::int32_t atoms = 0;
      for (int p = 0; p < 4; ++p) atoms = std::max(atoms, kAtoms[code][p] + 1);
      if (atoms == 2) v.push_back({cls, code, Frame::twoOnZ});
      if (atoms == 3) v.push_back({cls, code, Frame::threeInXz});
      if (atoms == 4) {
        v.push_back({cls, code, Frame::fourCoplanar});
        v.push_back({cls, code, Frame::fourGeneral});
      }
    }
  return v;
}

class DgClassTable : public ::testing::TestWithParam<ClassCase> {};

TEST_P(DgClassTable, SlotsEqualRichardsonDifferencesOfTheContractedIntegrals) {
  const ClassCase& c = GetParam();
  const DgClass k = dgshape(c.cls);
  const std::array<double, 3>* centres = c.frame == Frame::twoOnZ        ? kOnZ
                                         : c.frame == Frame::fourGeneral ? kGeneral
                                                                         : kInXz;
  const Quartet q(k.l, kAtoms[c.code], centres);
  double g[9];
  runClass(q, c.cls, c.code, c.frame, g);
  // Slot of each atom: the first of positions 1-3 on it; the atom of position 4 takes minus the sum.
  const std::int32_t* atom = kAtoms[c.code];
  std::int32_t natom = 0;
  for (int p = 0; p < 4; ++p) natom = std::max(natom, atom[p] + 1);
  for (std::int32_t a = 0; a < natom; ++a) {
    // Scanning downwards leaves the lowest matching position. The slot stays -1 just for an atom
    // found at position 4 alone, and that atom takes the other branch below, so -1 is never used
    // as an index.
    int slot = -1;
    for (int p = 2; p >= 0; --p)
      if (atom[p] == a) slot = p;
    for (int d = 0; d < 3; ++d) {
      double analytic = 0.0;
      if (a == atom[3])
        analytic = -(g[d] + g[3 + d] + g[6 + d]);
      else
        analytic = g[3 * slot + d];
      // Every shell on the atom moves together, so the difference is the derivative for the atom
      // and not for one shell, matching a slot that gathers all positions of that atom.
      auto at = [&](double shift) {
        std::vector<GradShell> m = q.sh;
        for (GradShell& x : m)
          if (x.atom == a) x.centre[static_cast<std::size_t>(d)] += shift;
        return q.energy(m);
      };
      const double h = 2e-3;
      // The four-point formula cancels the cubic term, leaving an error that scales with h^4 =
      // 1.6e-11. For f = x it gives (16h - 4h) / 12h = 1. A much smaller h would instead magnify
      // rounding.
      const double fd = (8.0 * (at(h) - at(-h)) - (at(2 * h) - at(-2 * h))) / (12.0 * h);
      EXPECT_NEAR(analytic, fd, 1e-8 * std::max(1.0, std::abs(fd))) << "atom " << a << " axis " << d;
    }
  }
  // Slots without a derivative set stay zero.
  for (int s = 0; s < 3; ++s) {
    // A slot is in use if it is the first position of an atom other than position 4's. For code 3,
    // atoms 0, 0, 1, 1, that is slot 0 alone, so the other two must be exactly zero.
    bool used = false;
    for (int p = 0; p < 3; ++p)
      if (atom[p] != atom[3]) {
        int first = p;
        for (int r = 0; r < p; ++r)
          if (atom[r] == atom[p]) first = std::min(first, r);
        used = used || first == s;
      }
    if (used) continue;
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(g[3 * s + d], 0.0) << "slot " << s;
    }
  }
}

// GoogleTest needs unique names of letters, digits and underscores. The frame suffix separates the
// two runs of code 10, which share class and code.
INSTANTIATE_TEST_SUITE_P(ClassesPatternsFrames, DgClassTable, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<ClassCase>& i) {
                           return "class" + std::to_string(i.param.cls) + "_code" +
                                  std::to_string(i.param.code) + "_" + frameName(i.param.frame);
                         });

// Checks the rotation path that the table test bypasses: frame, turned density blocks, kernel,
// then the turn back.
TEST(DgClassFrames, TheLocalFrameGivesTheMolecularFrameGradient) {
  // Atoms off every axis and plane; the frame turns them onto z or into xz, the density blocks
  // turn with them, and the slots turned back equal the molecular-frame kernel's.
  const std::array<double, 3> a0{0.3, -0.2, 0.1}, a1{1.1, 0.7, -0.4}, a2{-0.5, 0.9, 0.6};
  std::array<double, 3> coplanar{};
  // A combination of two in-plane vectors keeps the fourth atom in the plane of the first three;
  // it lands at (0.14, 1.22, 0.2).
  for (int d = 0; d < 3; ++d) coplanar[d] = a0[d] + 0.6 * (a1[d] - a0[d]) + 0.8 * (a2[d] - a0[d]);
  struct Case {
    int cls, code;
    std::array<double, 3> at[4];
  };
  const Case cases[] = {
      {18, 3, {a0, a1}},
      {21, 1, {a0, a1}},
      {17, 13, {a0, a1}},
      {20, 5, {a0, a1, a2}},
      {16, 7, {a0, a1, a2}},
      {21, 14, {a0, a1, a2}},
      {21, 10, {a0, a1, a2, coplanar}},
      {12, 10, {a0, a1, a2, coplanar}},
      {19, 10, {a0, a1, a2, {0.8, -1.1, 1.7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.cls << " code " << c.code);
    const DgClass k = dgshape(c.cls);
    const Quartet q(k.l, kAtoms[c.code], c.at);
    std::int32_t natom = 0;
    for (int p = 0; p < 4; ++p) natom = std::max(natom, kAtoms[c.code][p] + 1);
    double M[9], rot[500];
    std::int32_t flag = 0, frame = 0;
    if (natom == 2) dgframe2(c.at[0].data(), c.at[1].data(), M, flag, frame);
    if (natom == 3) dgframe3(c.at[0].data(), c.at[1].data(), c.at[2].data(), M, flag, frame);
    if (natom == 4) dgframe4(c.at[0].data(), c.at[1].data(), c.at[2].data(), c.at[3].data(), M, flag, frame);
    dgrotset(M, rot);
    const DgDensities dens = q.densities();
    DgQuartetList l1, l2, l3;
    double bound = 0.0;
    // The builder follows the frame code reported, not the atom count, since four atoms may be
    // coplanar or general. The general builder takes no rotation.
    if (frame == 3) dgprim2(c.cls, flag, rot, q.ls, dens, l1, l2, l3, bound, 0.0);
    if (frame == 2) dgprim(c.cls, flag, rot, q.ls, dens, l1, l2, bound, dgltab(), 0.0);
    if (frame == 1) dgprim4(c.cls, q.ls, dens, l1, bound, 0.0);
    DgClassInput in;
    in.cls = c.cls;
    in.code = c.code;
    in.weight = q.weight;
    in.bound = bound;
    std::copy(M, M + 9, in.M);
    in.frameCode = frame;
    in.lists[0] = &l1;
    in.lists[1] = &l2;
    in.lists[2] = &l3;
    in.screens = {0, 0, 0};
    for (int p = 0; p < 4; ++p) {
      in.pos[p].index = p;
      in.pos[p].shell = &q.sh[static_cast<std::size_t>(p)];
      // The centres go in as molecular coordinates, with M beside them; in runClass they already
      // lie in the local frame.
      for (int d = 0; d < 3; ++d) in.pos[p].centre[d] = q.sh[static_cast<std::size_t>(p)].centre[d];
      in.pos[p].atom = q.sh[static_cast<std::size_t>(p)].atom;
    }
    double g[9];
    dgclass(in, g);
    // The molecular-frame kernel over every component with the same two-particle density.
    const GradShell &A = q.sh[0], &B = q.sh[1], &C = q.sh[2], &D = q.sh[3];
    std::vector<PrimPair> bra, ket;
    primitivePairs(A, B, kPrimitiveCut, bra);
    primitivePairs(C, D, kPrimitiveCut, ket);
    DgList list;
    dglist(A, B, C, D, dgdesc(A.l, B.l, C.l, D.l), list);
    std::vector<double> gamma;
    // The fourth component runs fastest, the same order as in energy().
    for (int a = 0; a < A.ncomp; ++a)
      for (int b = 0; b < B.ncomp; ++b)
        for (int e = 0; e < C.ncomp; ++e)
          for (int f = 0; f < D.ncomp; ++f) gamma.push_back(q.gamma(a, b, e, f));
    double ref[3][3] = {};
    dgquartet(A, B, C, D, bra, ket, list, gamma.data(), ref[0], ref[1], ref[2]);
    for (int s = 0; s < 3; ++s)
      for (int i = 0; i < 3; ++i) {
        double back = 0.0;
        // M is stored by columns and turns molecular into local axes, so summing over its row
        // index r applies the transpose, which is the inverse of a rotation.
        for (int r = 0; r < 3; ++r) back += M[r + 3 * i] * g[3 * s + r];
        // Comparing slot by slot requires both kernels to gather a shared atom in the same place.
        // For class 18 with code 3 the second and third reference vectors must therefore vanish
        // too.
        EXPECT_NEAR(back, ref[s][i], 1e-10 * std::max(1.0, std::abs(ref[s][i])))
            << "slot " << s << " axis " << i;
      }
  }
}

}  // namespace
