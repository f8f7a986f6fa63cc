// The point-group search on molecules of known groups, in their own and in general orientations:
// group code, principal order, operation count, printable name, consistency of operations and
// equivalent atoms, closure of the operation set.
#include "molecules.h"
#include "symmetry_check.h"

#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
