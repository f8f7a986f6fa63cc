/*
 * Checks that a molecule can be minimised in symmetry-reduced variables without losing its point
 * group or changing its energy. Small ideal molecules go through point-group detection,
 * degree-of-freedom counting and bond setup. calcCoord then turns their coordinates into
 * variables, and variablesToCartesian expands these back to the full atom set. The last test
 * minimises one spring model twice, over plain Cartesians and over the reduced variables, and
 * compares the results. The calculation data holds pointers into the molecule and tables built
 * beside it, so these must stay alive and in place while it is used.
 */
#include "qv/minimiser/min_variables.h"

#include "objectives.h"
#include "qv/mm/bond_table.h"
#include "qv/minimiser/minimiser.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/symmetry/symmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace qv;
using qv::minimiser::calcCoord;
using qv::minimiser::MinimiserOutcome;
using qv::minimiser::minimiseTruncatedNewton;
using qv::minimiser::zeroSymmetryFixed;
using qv::mm::add_bondType_;
using qv::mm::BondTable;
using qv::mm::cartesianToVariables;
using qv::mm::mallocBondTable;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::RUN_NOTERMZMAT;
using qv::mm::variablesToCartesian;
using qv::symmetry::kMaxOps;
using qv::symmetry::mmnumdof;
using qv::symmetry::PointGroupArrays;
using qv::symmetry::symtryq;
using qv::symmetry::tidysym;

namespace {

// Atoms are numbered from zero in the bonds, and xyz holds three consecutive values per atom in
// the order of elements.
struct Geometry {
  std::string name;
  std::vector<std::int32_t> elements;
  std::vector<double> xyz;
  std::vector<std::pair<int, int>> bonds;
};

Geometry water() {
  return {"H2O", {8, 1, 1}, {0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692}, {{0, 1}, {0, 2}}};
}
Geometry ammonia() {
  return {"NH3",
          {7, 1, 1, 1},
          {0, 0, 0.1162, 0, 0.9397, -0.2711, 0.8138, -0.4699, -0.2711, -0.8138, -0.4699, -0.2711},
          {{0, 1}, {0, 2}, {0, 3}}};
}
Geometry methane() {
  // The hydrogens sit on four alternate corners of a cube of half-edge h, so each C-H length is h
  // times the square root of 3, about 1.09.
  const double h = 0.6291;
  return {"CH4", {6, 1, 1, 1, 1}, {0, 0, 0, h, h, h, -h, -h, h, -h, h, -h, h, -h, -h}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}};
}
Geometry benzene() {
  Geometry g{"benzene", {}, {}, {}};
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3;
    g.elements.push_back(6);
    g.xyz.insert(g.xyz.end(), {1.397 * std::cos(a), 1.397 * std::sin(a), 0});
  }
  // Hydrogen k is atom k + 6, on the same ray as carbon k. The modulus closes the ring: k = 5 adds
  // the bonds {5, 0} and {5, 11}.
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3;
    g.elements.push_back(1);
    g.xyz.insert(g.xyz.end(), {2.481 * std::cos(a), 2.481 * std::sin(a), 0});
    g.bonds.push_back({k, (k + 1) % 6});
    g.bonds.push_back({k, k + 6});
  }
  return g;
}
Geometry sf6() {
  const double r = 1.56;
  return {"SF6",
          {16, 9, 9, 9, 9, 9, 9},
          {0, 0, 0, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r},
          {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}};
}
Geometry cubane() {
  Geometry g{"cubane", {}, {}, {}};
  const double c = 0.78, h = 1.41;
  // The three low bits of k pick the signs of x, y and z, so k = 5 (binary 101) lies at (c, -c,
  // c).
  for (int k = 0; k < 8; ++k) {
    g.elements.push_back(6);
    g.xyz.insert(g.xyz.end(), {k & 1 ? c : -c, k & 2 ? c : -c, k & 4 ? c : -c});
  }
  for (int k = 0; k < 8; ++k) {
    g.elements.push_back(1);
    g.xyz.insert(g.xyz.end(), {k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h});
    g.bonds.push_back({k, k + 8});
    // Cube edges join corners that differ in one bit. Adding an edge only from the corner where
    // the bit is clear lists it once, giving 12 C-C bonds beside the 8 C-H bonds.
    for (int bit : {1, 2, 4})
      if (!(k & bit)) g.bonds.push_back({k, k | bit});
  }
  return g;
}

// A molecule with its point group found and its calculation data's atom tables.
struct Sym {
  MmMolecule mol;
  // Points into mol, table and elements of the same object, so a copied or moved Sym would leave
  // these pointers at the old one.
  MmCalcData d;
  std::unique_ptr<BondTable> table;
  std::vector<std::int32_t> elements;
  std::vector<double> xyz;
  int mmDof = 0;
  explicit Sym(const Geometry& g, std::uint32_t runFlags = 0) {
    const int n = static_cast<int>(g.elements.size());
    elements = g.elements;
    mol.opts.symTol = 0.008;
    mol.symOps.assign((kMaxOps + 1) * 9, 0.0);
    // One row of kMaxOps entries per atom: entry a * kMaxOps + o is the one-based number of the
    // atom that operation o carries atom a onto.
    mol.symAtomMap.assign(static_cast<std::size_t>(kMaxOps) * n + kMaxOps, 0);
    char group[8] = {};
    int order = 0, nop = 0, problem = 0;
    double frame[9];
    PointGroupArrays pg;
    pg.group = group, pg.norder = &order, pg.nop = &nop, pg.ops = mol.symOps.data(), pg.NEQA = mol.symAtomMap.data();
    pg.frame = frame;
    double tol = 0.008;
    xyz.resize(3 * n);
    // The input geometry is left alone and the coordinates go to xyz. Everything later, including
    // the operations, refers to xyz and not to g.xyz.
    symtryq(n, elements.data(), g.xyz.data(), xyz.data(), pg, tol, 1, 0, problem);
    std::memcpy(mol.pointGroup, group, 3);
    mol.symAxisOrder = order;
    mol.symOpCount = nop;
    int unique = 0, status = 0;
    mol.symUniqueFlags.assign(n, 0);
    std::vector<int> work(static_cast<std::size_t>(n) * n);
    mmnumdof(n, nop, group, order, mmDof, unique, mol.symUniqueFlags.data(), mol.symAtomMap.data(), work.data(), status);
    mol.symUniqueCount = unique;
    // As the driver does: the geometry cleaned to exact symmetry before the variables are made.
    if (nop > 1) tidysym(n, unique, mol.symUniqueFlags.data(), nop, mol.symAtomMap.data(), mol.symOps.data(), work.data(), xyz.data(), 0.004);
    table = mallocBondTable(n, 6, 1.0f);
    for (auto [a, b] : g.bonds) {
      // The bond table takes one-based atom numbers, by address; the bond {0, 1} is entered as
      // atoms 1 and 2.
      const std::int32_t A = a + 1, B = b + 1, one = 1;
      add_bondType_(table.get(), &A, &B, &one);
    }
    d.mol = &mol;
    d.nAtoms = n;
    d.elements = elements.data();
    d.bondTable = table.get();
    d.runFlags = runFlags | RUN_NOTERMZMAT;
    // Stretches stay zero-based with the lower atom first, so benzene's ring-closing bond {5, 0}
    // is stored as 0, 5.
    for (auto [a, b] : g.bonds) d.stretchAtoms.insert(d.stretchAtoms.end(), {std::min(a, b), std::max(a, b)});
    d.nStretch = static_cast<std::int32_t>(g.bonds.size());
  }
};

// Springs over the Cartesian atoms, seen through the variables: expand, evaluate, and chain the
// gradient back onto the unique atoms.
struct ReducedSprings {
  mintest::Springs springs;
  std::vector<double> cart;
  // The energy needs no correction, since it is computed on the full expanded atom set; only the
  // gradient has to be folded back. The Hessian blocks written on request remain Cartesian.
  std::int32_t operator()(std::int32_t nVar, const double* x, double* comps, double* g, std::int32_t request,
                          MmCalcData* d) {
    const int n = d->nAtoms;
    cart.resize(3 * n);
    std::vector<double> v(x, x + nVar), gc(3 * n);
    variablesToCartesian(nVar, v.data(), n, cart.data(), d);
    springs(3 * n, cart.data(), comps, gc.data(), request, d);
    if (!g) return 0;
    std::fill(g, g + nVar, 0.0);
    for (int t = 0; 3 * t < nVar; ++t) {
      // Definitions come in triples: a kind, the atom that carries the three variables, and an
      // index into the unique atoms. The atom's own gradient is the first contribution.
      const int a = d->coordDefA[3 * t + 1];
      for (int r = 0; r < 3; ++r) g[3 * t + r] = gc[3 * a + r];
      // Only kind 5 gathers contributions from symmetry images; the others keep just their own
      // atom's gradient.
      if (d->coordDefA[3 * t] != 5) continue;
      const int u = d->coordDefA[3 * t + 2];
      // Starts at 1 because the entry for operation 0 is the atom itself, already counted above. A
      // negative entry marks an operation with no image to add.
      for (int o = 1; o < d->symOrder; ++o) {
        const int b = d->uniqueImages[u * d->symOrder + o];
        if (b < 0) continue;
        const double* R = d->symOps + 9 * o;
        // An image sits at R times the unique atom's position, so by the chain rule its gradient
        // returns through the transpose of R, hence the index 3 * s + r. For a mirror with R =
        // diag(-1, 1, 1), an image gradient (2, 0, 1) adds (-2, 0, 1).
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) g[3 * t + r] += R[3 * s + r] * gc[3 * b + s];
      }
    }
    // Must follow the summing, as it clears components of the finished gradient that symmetry does
    // not let move.
    zeroSymmetryFixed(nVar, g, d);
    return 0;
  }
};

// Rest lengths are scaled by one factor per kind of spring, so distances equal by symmetry get
// equal springs and the model keeps the molecule's point group.
mintest::Springs springsFor(const Geometry& g, const std::vector<double>& xyz) {
  // Bonds slightly longer than drawn, and 1-3 springs a little shorter: a strained minimum.
  mintest::Springs s;
  auto dist = [&](int a, int b) {
    return std::hypot(xyz[3 * a] - xyz[3 * b], xyz[3 * a + 1] - xyz[3 * b + 1], xyz[3 * a + 2] - xyz[3 * b + 2]);
  };
  const int n = static_cast<int>(g.elements.size());
  std::vector<std::vector<int>> nb(n);
  for (auto [a, b] : g.bonds) {
    s.springs.push_back({a, b, 300, 1.04 * dist(a, b)});
    nb[a].push_back(b);
    nb[b].push_back(a);
  }
  // Each pair of neighbours of a centre c gets a 1-3 spring; water's oxygen gives the single H-H
  // one. In cubane a face diagonal such as 0-3 is reached through both 1 and 2, so it gets two
  // springs that act together as one of constant 80.
  for (int c = 0; c < n; ++c)
    for (std::size_t i = 0; i < nb[c].size(); ++i)
      for (std::size_t j = i + 1; j < nb[c].size(); ++j) {
        const int a = nb[c][i], b = nb[c][j];
        s.springs.push_back({a, b, 40, 0.97 * dist(a, b)});
      }
  return s;
}

// The pairs tell makeCalc which off-diagonal Hessian blocks to store, so every spring has a block
// to write into.
std::vector<std::pair<int, int>> springPairs(const mintest::Springs& s) {
  std::vector<std::pair<int, int>> p;
  for (const auto& k : s.springs) p.push_back({k.a, k.b});
  return p;
}

}  // namespace

TEST(MinimiserVariables, DegreesOfFreedomFollowTheSiteSymmetry) {
  struct Case {
    Geometry g;
    const char* group;
    int dof;
  };
  const Case cases[] = {{water(), "CNV", 2}, {ammonia(), "CNV", 2}, {methane(), "TD", 1}, {benzene(), "DNH", 2},
                        {sf6(), "OH", 1}};
  for (const Case& c : cases) {
    Sym s(c.g);
    // Compares only as many characters as the expected name has, since "TD" and "OH" are shorter
    // than "CNV".
    EXPECT_EQ(std::string(s.mol.pointGroup).substr(0, std::strlen(c.group)), c.group) << c.g.name;
    // Works on a copy because calcCoord overwrites the array with the variables, and s.xyz is
    // needed unchanged.
    std::vector<double> v = s.xyz;
    std::int32_t dof = -1;
    ASSERT_EQ(calcCoord(&s.d, v.data(), &dof), 0) << c.g.name;
    EXPECT_EQ(dof, c.dof) << c.g.name;
    // The count from calcCoord must agree with the separate one mmnumdof made in the constructor.
    EXPECT_EQ(dof, s.mmDof) << c.g.name;
    EXPECT_EQ(s.d.symActive, 1) << c.g.name;
  }
}

TEST(MinimiserVariables, VariablesAndCartesianRoundTrip) {
  for (const Geometry& g : {water(), benzene(), sf6(), cubane()}) {
    for (std::uint32_t flags : {0u, RUN_NOSYMMETRY}) {
      Sym s(g, flags);
      const int n = static_cast<int>(g.elements.size());
      std::vector<double> v = s.xyz;
      std::int32_t dof = 0;
      ASSERT_EQ(calcCoord(&s.d, v.data(), &dof), 0);
      // The absurd fill exposes any atom the expansion fails to write; the -7 fill below does the
      // same for the variables.
      std::vector<double> cart(3 * n, 1e9);
      variablesToCartesian(s.d.nVar, v.data(), n, cart.data(), &s.d);
      for (int i = 0; i < 3 * n; ++i) EXPECT_NEAR(cart[i], s.xyz[i], 1e-12) << g.name << " " << i;
      // Every variable atom comes back bit for bit, and reloading gives the same variables.
      for (int t = 0; 3 * t < s.d.nVar; ++t) {
        // Atoms that carry variables are copied, so they must match exactly, while images go
        // through a matrix product and get the 1e-12 tolerance above.
        const int a = s.d.coordDefA[3 * t + 1];
        for (int r = 0; r < 3; ++r) EXPECT_EQ(cart[3 * a + r], s.xyz[3 * a + r]);
      }
      std::vector<double> again(s.d.nVar, -7);
      cartesianToVariables(&s.d, cart.data(), again.data());
      EXPECT_EQ(again, std::vector<double>(v.begin(), v.begin() + s.d.nVar)) << g.name;
      if (flags) {
        // Without symmetry all coordinates are variables, yet the degrees of freedom leave out the
        // six overall motions: for water 9 variables but 3 degrees of freedom.
        EXPECT_EQ(s.d.nVar, 3 * n);
        EXPECT_EQ(dof, 3 * n - 6);
      }
    }
  }
}

TEST(MinimiserVariables, LigandPointWithoutMembersStaysPut) {
  MmCalcData d;
  d.nAtoms = 2;
  d.nVar = 3;
  // Only atom 0 carries variables, as nVar is 3; atom 1 is the ligand point, whose position is
  // derived from its members.
  d.coordDefA = {0, 0, -1, 8, 1, -1};
  d.nLigandPoints = 1;
  d.ligandK = {0};
  d.ligandMembers.assign(32, 0);
  // The record holds the point's atom, then the member count, then the member atoms. With a count
  // of zero there is no centroid to take, so atom 1 must keep its 7, 8, 9.
  d.ligandMembers[0] = 1;  // point atom 1, no members
  std::vector<double> v = {1, 2, 3}, cart = {0, 0, 0, 7, 8, 9};
  variablesToCartesian(3, v.data(), 2, cart.data(), &d);
  EXPECT_EQ(cart, (std::vector<double>{1, 2, 3, 7, 8, 9}));
  d.ligandMembers[1] = 1;
  d.ligandMembers[2] = 0;  // now the centroid of atom 0
  variablesToCartesian(3, v.data(), 2, cart.data(), &d);
  EXPECT_EQ(cart, (std::vector<double>{1, 2, 3, 1, 2, 3}));
}

TEST(MinimiserVariables, SymmetricMinimisationKeepsTheGroupAndTheEnergy) {
  for (const Geometry& g : {ammonia(), benzene(), cubane()}) {
    // Reference: all Cartesian coordinates, no symmetry.
    Sym plain(g, RUN_NOSYMMETRY);
    const int n = static_cast<int>(g.elements.size());
    mintest::Springs ref = springsFor(g, plain.xyz);
    auto dref = mintest::makeCalc(n, springPairs(ref));
    std::vector<double> x = plain.xyz, grad(3 * n);
    // The status starts at 99 so that a zero afterwards can only have been set by the run.
    MinimiserOutcome plainRun{0, 99, 0};
    minimiseTruncatedNewton(3 * n, x.data(), grad.data(), {12 * n, 3, 1, 10, 0, 1e-10, 1e-6, 0.0005, 500},
                            plainRun, nullptr, dref.get(), mintest::seam(ref));
    const double eRef = plainRun.energy;
    ASSERT_EQ(plainRun.status, 0) << g.name;
    // The same with symmetry-reduced variables.
    Sym s(g);
    ReducedSprings red{springsFor(g, s.xyz), {}};
    std::vector<double> v = s.xyz;
    std::int32_t dof = 0;
    ASSERT_EQ(calcCoord(&s.d, v.data(), &dof), 0);
    // makeCalc sizes the Hessian storage for all n atoms and sets nVar to 3n. The symmetry maps
    // are therefore copied in afterwards, and nVar is lowered to the reduced count.
    auto dsym = mintest::makeCalc(n, springPairs(red.springs));
    dsym->coordDefA = s.d.coordDefA;
    dsym->coordDefB = s.d.coordDefB;
    dsym->uniqueImages = s.d.uniqueImages;
    dsym->symWeight = s.d.symWeight;
    dsym->symAtomFlags = s.d.symAtomFlags;
    dsym->symOps = s.d.symOps;
    dsym->symOrder = s.d.symOrder;
    dsym->symActive = 1;
    dsym->nUniqueAtoms = s.d.nUniqueAtoms;
    dsym->nVar = s.d.nVar;
    // The calculation data borrows the molecule, so s has to outlive dsym.
    dsym->mol = &s.mol;
    std::vector<double> gv(s.d.nVar);
    MinimiserOutcome symRun{0, 99, 0};
    // The springs give a Cartesian Hessian while the variables are reduced, so the preconditioner
    // is poor and the run creeps once the energy and step tests hold (|g| about 4e-3 on benzene):
    // it is held to a gradient test it meets, as converging needs that test.
    minimiseTruncatedNewton(s.d.nVar, v.data(), gv.data(), {12 * n, 3, 1, 10, 0, 1e-10, 1e-2, 0.0005, 500},
                            symRun, &s.mol, dsym.get(), mintest::seam(red));
    EXPECT_EQ(symRun.status, 0) << g.name;
    EXPECT_NEAR(symRun.energy, eRef, 1e-6) << g.name;
    // Every operation of the starting group still carries the minimised geometry onto itself.
    std::vector<double> cart(3 * n);
    variablesToCartesian(s.d.nVar, v.data(), n, cart.data(), dsym.get());
    double worst = 0;
    for (int o = 0; o < s.mol.symOpCount; ++o)
      for (int a = 0; a < n; ++a) {
        // The map is one-based, hence the -1. Here R is applied forwards, by rows, and the result
        // must land on atom b.
        const int b = s.mol.symAtomMap[a * kMaxOps + o] - 1;
        const double* R = s.mol.symOps.data() + 9 * o;
        for (int r = 0; r < 3; ++r) {
          const double img = R[3 * r] * cart[3 * a] + R[3 * r + 1] * cart[3 * a + 1] + R[3 * r + 2] * cart[3 * a + 2];
          worst = std::max(worst, std::fabs(img - cart[3 * b + r]));
        }
      }
    // Far tighter than the gradient test of the run, because the images are generated from the
    // unique atoms and stay symmetric even when the minimum is only approximate.
    EXPECT_LT(worst, 1e-9) << g.name;
    // With the identity alone the check above would pass trivially, so the group must have more
    // operations.
    EXPECT_GT(s.mol.symOpCount, 1) << g.name;
  }
}
