// The isomer fingerprint on RDKit-embedded stereoisomer pairs: mirror images and cis/trans
// partners must get the two codes of their kind, and the kinds must be told apart.
#include "qv/mm/isomer_fingerprint.h"

#include "qv/mm/bond_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::add_bondType_;
using qv::mm::angle3;
using qv::mm::classifyIsomerChange;
using qv::mm::fingerPrintIsomer;
using qv::mm::IsomerChange;
using qv::mm::mallocBondTable;

namespace {

// Builds a bond table from a small molecule, runs fingerPrintIsomer on it and checks the code
// given to chosen atoms. Molecules come from the included table, looked up by name, or are written
// out in a test where exact positions matter. They all pass through one helper, which can replace
// the coordinates while keeping elements and bonds, so a mirror image differs in geometry alone.
// The last test checks angle3 by itself on points along a line.
struct FixtureMolecule {
  const char* name;
  int centre;  // 0-based atom the label belongs to
  const char* label;
  std::vector<int> elements;
  std::vector<double> coords;
  std::vector<std::array<int, 3>> bonds;
};

const FixtureMolecule kMolecules[] = {
#include "fingerprint_fixture.inc"
};

// An unknown name throws, so a misspelt fixture fails its test instead of comparing the wrong
// molecule.
const FixtureMolecule& molecule(const std::string& name) {
  for (const auto& m : kMolecules)
    if (name == m.name) return m;
  throw std::runtime_error("no fixture " + name);
}

// Returns one code per atom, indexed from 0, although the bonds number their atoms from 1. When
// coords is given it replaces the molecule's own positions and must hold three values per atom.
std::vector<std::int32_t> codes(const FixtureMolecule& m, const std::vector<double>* coords = nullptr) {
  const auto n = static_cast<std::int32_t>(m.elements.size());
  auto table = mallocBondTable(n, 4, 2.0f);
  for (const auto& b : m.bonds) {
    // add_bondType_ takes its arguments by address, hence the local copies of the constant fixture
    // values.
    std::int32_t a = b[0], c = b[1], o = b[2];
    add_bondType_(table.get(), &a, &c, &o);
  }
  std::vector<std::int32_t> out(n);
  fingerPrintIsomer(n, table.get(), m.elements.data(), (coords ? *coords : m.coords).data(), out.data());
  return out;
}

// Negating x reflects the molecule through the yz plane: distances stay the same and handedness is
// reversed.
std::vector<double> mirrored(const std::vector<double>& xyz) {
  std::vector<double> out = xyz;
  for (std::size_t i = 0; i < out.size(); i += 3) out[i] = -out[i];
  return out;
}

TEST(IsomerFingerprint, EnantiomersGetOppositeHandedness) {
  for (const auto& [a, b] : {std::pair{"CHFClBr a", "CHFClBr b"}, std::pair{"L-alanine", "D-alanine"}}) {
    const auto& ma = molecule(a);
    const auto& mb = molecule(b);
    ASSERT_NE(std::string(ma.label), mb.label);  // RDKit: R and S
    const int ca = codes(ma)[ma.centre], cb = codes(mb)[mb.centre];
    // Either assignment of 30 and 31 is accepted, because the test asks for opposite codes and not
    // for a fixed link between R or S and a number.
    EXPECT_TRUE((ca == 30 && cb == 31) || (ca == 31 && cb == 30)) << a << " " << ca << " " << b << " " << cb;
    const auto mirror = mirrored(ma.coords);
    // Reflecting the first partner must give the code of the second, which relies on both fixtures
    // listing their atoms in the same order.
    EXPECT_EQ(codes(ma, &mirror)[ma.centre], cb) << a << " mirrored";
  }
  // The same CIP label gives the same code for the same numbering.
  EXPECT_EQ(codes(molecule("CHFClBr a"))[1], codes(molecule("CHFClBr a"))[1]);
  // The methyl carbon of alanine has three hydrogens.
  EXPECT_EQ(codes(molecule("L-alanine"))[0], 32);
}

TEST(IsomerFingerprint, DoubleBondCisTransFlips) {
  const auto trans = codes(molecule("trans-2-butene"));
  const auto cis = codes(molecule("cis-2-butene"));
  ASSERT_STREQ(molecule("trans-2-butene").label, "E");
  // Both carbons of the double bond carry the code, 10 for trans and 11 for cis.
  EXPECT_EQ(trans[1], 10);
  EXPECT_EQ(trans[2], 10);
  EXPECT_EQ(cis[1], 11);
  EXPECT_EQ(cis[2], 11);
  const auto e = codes(molecule("2-chloro-2-butene E"));
  const auto z = codes(molecule("2-chloro-2-butene Z"));
  // For the chlorinated pair the test leaves open which partner gets 10 and which 11; they just
  // have to differ.
  EXPECT_NE(e[1], z[1]);
  EXPECT_TRUE((e[1] == 10 || e[1] == 11) && (z[1] == 10 || z[1] == 11));
  EXPECT_EQ(trans[0], 32);
}

TEST(IsomerFingerprint, AmideTransAndCis) {
  const auto& t = molecule("N-methylacetamide trans");
  const auto& c = molecule("N-methylacetamide cis");
  // For the amides the label holds an angle in degrees as text. Checking it against 90 first
  // confirms that the fixture has the geometry its name claims.
  ASSERT_GT(std::fabs(std::stod(t.label)), 90.0);
  ASSERT_LT(std::fabs(std::stod(c.label)), 90.0);
  EXPECT_EQ(codes(t)[t.centre], 12);
  EXPECT_EQ(codes(c)[c.centre], 13);
  EXPECT_EQ(codes(t)[2], 1);  // the oxygen
}

TEST(IsomerFingerprint, KetoneSquarePlanarAndEmpty) {
  // Acetone's carbonyl carbon: its partner oxygen has one neighbour.
  const FixtureMolecule acetone{"acetone", 1, "", {6, 6, 8, 6}, {0, 0, 0, 1.5, 0, 0, 2.1, 1.0, 0, 2.2, -1.3, 0},
                                {{{1, 2, 1}}, {{2, 3, 2}}, {{2, 4, 1}}}};
  // The carbonyl carbon has a double bond, but with nothing beyond the oxygen there is no cis or
  // trans, so it gets 14 and not 10 or 11.
  EXPECT_EQ(codes(acetone)[1], 14);
  // A square-planar centre, neighbours listed 2, 3, 4, 5: which pairs are opposite decides.
  const FixtureMolecule square{"square", 0, "", {78, 17, 17, 17, 17},
                               {0, 0, 0, 2.3, 0, 0, -2.3, 0, 0, 0, 2.3, 0, 0, -2.3, 0},
                               {{{1, 2, 1}}, {{1, 3, 1}}, {{1, 4, 1}}, {{1, 5, 1}}}};
  EXPECT_EQ(codes(square)[0], 20);
  const FixtureMolecule square2{"square", 0, "", {78, 17, 17, 17, 17},
                                {0, 0, 0, 2.3, 0, 0, 0, 2.3, 0, -2.3, 0, 0, 0, -2.3, 0},
                                {{{1, 2, 1}}, {{1, 3, 1}}, {{1, 4, 1}}, {{1, 5, 1}}}};
  EXPECT_EQ(codes(square2)[0], 21);
  // The order of the arguments matters: 20 to 21 counts as Chirality, 21 to 20 as Type.
  EXPECT_EQ(classifyIsomerChange(20, 21), IsomerChange::Chirality);
  EXPECT_EQ(classifyIsomerChange(21, 20), IsomerChange::Type);
  EXPECT_EQ(classifyIsomerChange(10, 11), IsomerChange::Flip);
  EXPECT_EQ(classifyIsomerChange(12, 12), IsomerChange::None);
  // Zero-order links are no neighbours.
  FixtureMolecule linked = acetone;
  // The single link of order 0 replaces the whole bond list, so atom 0 has no neighbour left and
  // its code is 0.
  linked.bonds = {{{1, 2, 0}}};
  EXPECT_EQ(codes(linked)[0], 0);
  EXPECT_TRUE(codes(FixtureMolecule{"none", 0, "", {}, {}, {}}).empty());
}

TEST(IsomerFingerprint, CollinearPointsGiveAStraightAngle) {
  const double a[3] = {-1, 0, 0}, b[3] = {0, 0, 0}, c[3] = {1e-17, 0, 0}, d[3] = {3, 0, 0};
  // The second argument is the vertex. Seen from b, a and d lie in opposite directions, which must
  // give pi exactly; the next check has an arm of length zero and expects 0.
  EXPECT_DOUBLE_EQ(angle3(a, b, d), M_PI);
  EXPECT_DOUBLE_EQ(angle3(a, b, b), 0.0);
  EXPECT_FALSE(std::isnan(angle3(d, c, a)));
}

}  // namespace
