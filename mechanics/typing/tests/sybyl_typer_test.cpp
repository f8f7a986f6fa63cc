// SYBYL typing by bonding pattern: the class blocks, the three-connected nitrogen, the generic
// block and X types for what no rule fits.
#include "suite_fixture.h"

#include "../../mm/tests/mm_output.h"

#include "qv/mm/mm_molecule.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/sybyl_typer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMoleculePtr;
using qv::typing::assignSybylTypes;

namespace {

// Bonds are two atom numbers from 1 and an order. The expected list may stay empty when a test
// makes its own checks, as the allene and phosphonium cases do.
struct Case {
  const char* title;
  std::vector<std::int32_t> z;
  std::vector<std::array<std::int32_t, 3>> bonds;
  std::vector<std::pair<std::int32_t, const char*>> expected;  // per atom: type, name
  std::vector<double> xyz = {};                                // only where an X type needs a geometry
};

struct Result {
  std::int32_t status = 0;
  std::vector<std::int32_t> types;
  std::vector<std::string> names;
};

// Types one case afresh: the molecule, bond table and calculation record are new in each call, but
// the type table is the shared suite::types(), so types added to it by one call are still there
// for the next.
Result typeIt(const Case& c, std::uint32_t keys = 0) {
  const auto n = static_cast<std::int32_t>(c.z.size());
  auto table = suite::bondTable(n, c.bonds);
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(n, 0, "", &status));
  // Zeros are enough for atoms that a rule types by its bonding pattern. An atom that falls
  // through to an X type is named by its geometry and needs real positions.
  mol->coords = c.xyz.empty() ? std::vector<double>(3 * c.z.size(), 0.0) : c.xyz;
  MmCalcData calc;
  // calc holds plain pointers to the molecule, the elements and the bond table. All of them have
  // to stay alive until assignSybylTypes returns, which the locals and the caller's Case ensure.
  calc.mol = mol.get();
  calc.nAtoms = n;
  // The cast only fits the field's type: a write through it would change the caller's case, and
  // the cases in kCases are shared by several tests.
  calc.elements = const_cast<std::int32_t*>(c.z.data());
  calc.bondTable = table.get();
  Result r;
  r.types.assign(c.z.size(), 0);
  std::vector<char> names(8 * c.z.size(), 0);
  r.status = assignSybylTypes(suite::types(), &n, c.z.data(), table.get(), &keys, r.types.data(),
                              names.data(), &calc);
  // A name may fill all eight bytes and then has no terminator, so strnlen bounds the length
  // instead of relying on one.
  for (std::size_t i = 0; i < c.z.size(); ++i) r.names.emplace_back(&names[8 * i], strnlen(&names[8 * i], 8));
  return r;
}

// Names come back padded with spaces, so "H" has to be stripped before it is compared. A name of
// spaces only becomes empty.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Atom order: heavy atoms first, then hydrogens; 5 is an aromatic bond.
const Case kCases[] = {
    {"benzene, aromatic bonds",
     {6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1},
     {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 6, 5}, {6, 1, 5}, {1, 7, 1}, {2, 8, 1}, {3, 9, 1}, {4, 10, 1}, {5, 11, 1}, {6, 12, 1}},
     {{3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"trimethylamine: sp3 nitrogen",
     {7, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}, {2, 6, 1}, {2, 7, 1}, {3, 8, 1}, {3, 9, 1}, {3, 10, 1}, {4, 11, 1}, {4, 12, 1}, {4, 13, 1}},
     {{5, "N.3"}, {1, "C.3"}, {1, "C.3"}, {1, "C.3"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"acetamide: the amide nitrogen is planar",
     {6, 6, 7, 8, 1, 1, 1, 1, 1},
     {{1, 2, 1}, {2, 3, 1}, {2, 4, 2}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {3, 8, 1}, {3, 9, 1}},
     {{1, "C.3"}, {2, "C.2"}, {19, "N.pl3"}, {9, "O.2"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"aniline nitrogen: an aromatic partner",
     {7, 6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1},
     {{1, 2, 1}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 6, 5}, {6, 7, 5}, {7, 2, 5}, {1, 8, 1}, {1, 9, 1}, {3, 10, 1}, {4, 11, 1}, {5, 12, 1}, {6, 13, 1}, {7, 14, 1}},
     {{19, "N.pl3"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"acetate: single-bonded terminal oxygen is O.2",
     {6, 6, 8, 8, 1, 1, 1},
     {{1, 2, 1}, {2, 3, 2}, {2, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}},
     {{1, "C.3"}, {2, "C.2"}, {9, "O.2"}, {9, "O.2"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"water", {8, 1, 1}, {{1, 2, 1}, {1, 3, 1}}, {{8, "O.3"}, {13, "H"}, {13, "H"}}},
    {"sulfonyl and sulfinyl sulfur, thiol sulfur, thione",
     {16, 8, 8, 1, 1, 16, 8, 1, 1, 16, 1, 1, 16, 6, 1, 1},
     {{1, 2, 2}, {1, 3, 2}, {1, 4, 1}, {1, 5, 1}, {6, 7, 2}, {6, 8, 1}, {6, 9, 1}, {10, 11, 1}, {10, 12, 1}, {13, 14, 2}, {14, 15, 1}, {14, 16, 1}},
     {{30, "S.O2"}, {9, "O.2"}, {9, "O.2"}, {13, "H"}, {13, "H"}, {29, "S.O"}, {9, "O.2"}, {13, "H"}, {13, "H"}, {10, "S.3"}, {13, "H"}, {13, "H"}, {18, "S.2"}, {2, "C.2"}, {13, "H"}, {13, "H"}}},
    {"acetonitrile and an imine",
     {6, 6, 7, 6, 7, 1, 1, 1, 1, 1, 1},
     {{1, 2, 1}, {2, 3, 3}, {4, 5, 2}, {1, 6, 1}, {1, 7, 1}, {1, 8, 1}, {4, 9, 1}, {4, 10, 1}, {5, 11, 1}},
     {{1, "C.3"}, {4, "C.1"}, {7, "N.1"}, {2, "C.2"}, {6, "N.2"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"pyridine: two aromatic bonds make N.ar",
     {7, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1},
     {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 6, 5}, {6, 1, 5}, {2, 7, 1}, {3, 8, 1}, {4, 9, 1}, {5, 10, 1}, {6, 11, 1}},
     {{11, "N.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {3, "C.ar"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"ammonium nitrogen", {7, 1, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}, {{31, "N.4"}, {13, "H"}, {13, "H"}, {13, "H"}, {13, "H"}}},
    {"halogens, phosphine and the generic block",
     {6, 9, 17, 35, 53, 15, 1, 1, 1, 11, 1},
     {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {6, 7, 1}, {6, 8, 1}, {6, 9, 1}, {10, 11, 1}},
     {{1, "C.3"}, {16, "F"}, {15, "Cl"}, {14, "Br"}, {17, "I"}, {12, "P.3"}, {13, "H"}, {13, "H"}, {13, "H"}, {21, "Na"}, {13, "H"}}},
};

TEST(SybylTyping, TypesFollowTheBondingPattern) {
  for (const Case& c : kCases) {
    // All cases run in one test, so the title is what tells a failure in one molecule from a
    // failure in another.
    SCOPED_TRACE(c.title);
    const Result r = typeIt(c);
    // The loop below indexes the results by the length of the expected list, so a mismatch has to
    // stop here. It ends the whole test, and later cases do not run, whereas a wrong type or name
    // is reported and the loop goes on.
    ASSERT_EQ(r.types.size(), c.expected.size());
    EXPECT_EQ(r.status, 0);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(trimmed(r.names[i]), c.expected[i].second) << "atom " << i + 1;
      EXPECT_EQ(r.types[i], c.expected[i].first) << "atom " << i + 1;
    }
  }
}

// An allene centre and a four-connected phosphorus fit no rule: each gets an X type named by
// its geometry, and a second molecule reuses the type made for the first.
TEST(SybylTyping, UnmatchedAtomsGetXTypesByGeometry) {
  // With s = 0.577 the four hydrogens sit at unit distance from the phosphorus on alternate
  // corners of a cube. The dot product of two of them is -1/3, the tetrahedral angle of 109.5
  // degrees.
  const double s = 1.0 / std::sqrt(3.0);
  // The middle carbon is at the origin with its neighbours at -1.31 and 1.31 on the x axis, an
  // angle of 180 degrees. The two CH2 ends lie in perpendicular planes, xy and xz.
  const Case allene{"allene",
                    {6, 6, 6, 1, 1, 1, 1},
                    {{1, 2, 2}, {2, 3, 2}, {1, 4, 1}, {1, 5, 1}, {3, 6, 1}, {3, 7, 1}},
                    {},
                    {-1.31, 0, 0, 0, 0, 0, 1.31, 0, 0, -1.9, 0.93, 0, -1.9, -0.93, 0, 1.9, 0, 0.93, 1.9, 0, -0.93}};
  const Result a = typeIt(allene);
  // The name is the element, the geometry code and an underscore: 2 for the linear carbon here, 4
  // for the tetrahedral phosphorus below.
  EXPECT_EQ(trimmed(a.names[1]), "C.2_");
  // 31, for N.4, is the highest type in the cases above, and X types are numbered beyond it.
  // Testing a bound instead of an exact number keeps this independent of how many X types were
  // made earlier in the same program.
  EXPECT_GT(a.types[1], 31);
  EXPECT_EQ(a.types[0], 2);  // the ends are ordinary C.2
  const Case phosphonium{"PH4+",
                         {15, 1, 1, 1, 1},
                         {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}},
                         {},
                         {0, 0, 0, s, s, s, -s, -s, s, -s, s, -s, s, -s, -s}};
  const Result p = typeIt(phosphonium);
  EXPECT_EQ(trimmed(p.names[0]), "P.4_");
  EXPECT_GT(p.types[0], 31);
  // A different element and geometry must get a number of its own.
  EXPECT_NE(p.types[0], a.types[1]);
  // The second allene has a new molecule, bond table and record, so the equal number shows that
  // the X type was found again in state that outlasts the call, and not made twice.
  const Result again = typeIt(allene);
  EXPECT_EQ(again.types[1], a.types[1]);
}

TEST(SybylTyping, RuleDumpAtHighPrintLevels) {
  // Water is picked by its position, the sixth entry; a case inserted before it would silently put
  // another molecule here.
  const Case& water = kCases[5];
  // The capture has to exist before typeIt runs, since the dump is written during the typing.
  mmtest::CaptureOutput out;
  // The value 6 turns the dump on and 5 below does not, so the pair pins the threshold between
  // them.
  typeIt(water, 6);
  const std::string text = out.text();
  EXPECT_NE(text.find("Dumping Sybyl Rules\n"), std::string::npos);
  EXPECT_NE(text.find(" Rules used in typing Sybyl atoms:\n"), std::string::npos);
  EXPECT_NE(text.find("Dumping Bonding Table\n"), std::string::npos);
  mmtest::CaptureOutput quiet;
  typeIt(water, 5);
  // Only the rule dump is ruled out at 5; other output is allowed.
  EXPECT_EQ(quiet.text().find("Dumping Sybyl Rules"), std::string::npos);
}

}  // namespace
