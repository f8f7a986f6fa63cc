// The point-group search on molecules of known groups, in their own and in general orientations:
// group code, principal order, operation count, printable name, consistency of operations and
// equivalent atoms, closure of the operation set.
#include "molecules.h"
#include "qv/symmetry/orbital_symmetry.h"
#include "symmetry_check.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv::symmetry;

namespace {

using namespace symtest;

struct Known {
  std::function<Molecule()> make;
  const char* code;
  int norder, nop;
  const char* pretty;
};

const Known kKnown[] = {
    {water, "CNV", 2, 4, "C2v"},
    {ammonia, "CNV", 3, 6, "C3v"},
    {methane, "TD ", 3, 24, "Td "},
    {benzene, "DNH", 6, 24, "D6h"},
    {ethylene, "DNH", 2, 8, "D2h"},
    {ethaneStaggered, "DND", 3, 12, "D3d"},
    {allene, "DND", 2, 8, "D2d"},
    {sf6, "OH ", 4, 48, "Oh "},
    {cubane, "OH ", 4, 48, "Oh "},
    {bromochlorofluoromethane, "C1 ", 1, 1, "C1 "},
    {hypochlorousAcid, "CS ", 1, 2, "Cs "},
    {inversionOnly, "CI ", 1, 2, "Ci "},
    {hydrogenPeroxide, "CN ", 2, 2, "C2 "},
    {transN2F2, "CNH", 2, 4, "C2h"},
    {boronTrifluoride, "DNH", 3, 12, "D3h"},
    {carbonDioxide, "DIH", 1, 4, "Dih"},
    {hydrogenCyanide, "CIV", 1, 5, "Civ"},
};

TEST(PointGroup, KnownMoleculesInTheirOwnAndGeneralOrientations) {
  for (const Known& k : kKnown) {
    for (int orientation = 0; orientation < 2; ++orientation) {
      Molecule m = k.make();
      if (orientation == 1) m = rotated(m, 0.4, -1.1, 0.7);
      SCOPED_TRACE(m.name + (orientation ? " rotated" : ""));
      const Result r = search(m);
      EXPECT_EQ(std::string(r.group, 3), k.code);
      EXPECT_EQ(r.norder, k.norder);
      EXPECT_EQ(r.nop, k.nop);
      EXPECT_EQ(r.pretty(), k.pretty);
      expectConsistent(m, r);
      if (std::string(k.code) != "CIV" && std::string(k.code) != "DIH") expectClosed(r);
    }
  }
}

// The SCF's operations for every group the search returns, in three orientations (the last one
// puts a linear molecule along x, where the input orientation is kept): a closed group whose
// atom images agree with the matrices; linear molecules take C2v and D2h.
TEST(PointGroup, EveryGroupGivesTheScfAClosedGroup) {
  for (const Known& k : kKnown) {
    const bool civ = std::string(k.code) == "CIV", dih = std::string(k.code) == "DIH";
    for (int orientation = 0; orientation < 3; ++orientation) {
      Molecule m = k.make();
      if (orientation == 1) m = rotated(m, 0.4, -1.1, 0.7);
      if (orientation == 2) m = rotated(m, 0.0, M_PI / 2, 0.0);
      SCOPED_TRACE(m.name + " orientation " + std::to_string(orientation));
      const Result r = search(m);
      Result g = r;
      g.neqa.assign(r.neqa.size(), -1);
      g.ops.assign(r.ops.size(), 0.0);
      ASSERT_TRUE(qv::symmetry::scfsubgroup(r.group, r.norder, r.nop, m.natoms(), r.neqa.data(), r.ops.data(), g.group,
                                  g.norder, g.nop, g.neqa.data(), g.ops.data()));
      EXPECT_EQ(std::string(g.group, 3), civ ? "CNV" : dih ? "DNH" : k.code);
      EXPECT_EQ(g.norder, civ || dih ? 2 : k.norder);
      EXPECT_EQ(g.nop, civ ? 4 : dih ? 8 : k.nop);
      expectConsistent(m, g);
      expectClosed(g);
      if (!civ && !dih) {
        EXPECT_EQ(g.ops, r.ops);
      }
    }
  }
}

// Operations removed from a group leave a list that is no group: the SCF runs in C1.
TEST(PointGroup, ListThatIsNoGroupGivesTheScfC1) {
  const Molecule m = ammonia();
  const Result r = search(m);
  ASSERT_EQ(r.nop, 6);
  Result g = r;
  for (int drop : {2, 4}) {
    Result cut = r;
    for (int a = 1; a <= m.natoms(); ++a)
      for (int k = drop; k < r.nop; ++k) cut.neqa[(a - 1) * qv::symmetry::kMaxOps + k - 1] = r.neq(a, k + 1);
    std::copy(r.ops.begin() + 9 * drop, r.ops.begin() + 9 * r.nop, cut.ops.begin() + 9 * (drop - 1));
    EXPECT_FALSE(qv::symmetry::scfsubgroup(r.group, r.norder, r.nop - 1, m.natoms(), cut.neqa.data(), cut.ops.data(), g.group,
                                 g.norder, g.nop, g.neqa.data(), g.ops.data()))
        << "without operation " << drop;
    EXPECT_EQ(std::string(g.group, 3), "C1 ");
    EXPECT_EQ(g.nop, 1);
    for (int a = 1; a <= m.natoms(); ++a) EXPECT_EQ(g.neq(a, 1), a);
  }
  // An atom image that disagrees with the matrices is refused too.
  Result bad = r;
  std::swap(bad.neqa[(2 - 1) * qv::symmetry::kMaxOps + 1], bad.neqa[(3 - 1) * qv::symmetry::kMaxOps + 1]);
  EXPECT_FALSE(qv::symmetry::scfsubgroup(r.group, r.norder, r.nop, m.natoms(), bad.neqa.data(), bad.ops.data(), g.group,
                               g.norder, g.nop, g.neqa.data(), g.ops.data()));
}

}  // namespace
