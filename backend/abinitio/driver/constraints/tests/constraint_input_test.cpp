/*
 * Tests how readConstraints turns the constraint section of an input deck into table rows. Each
 * test passes section lines to readSection, which writes a whole deck to a temporary file, opens
 * it as unit 5, runs the reader and returns status, rows and captured output in a Read. The tests
 * then check atom renumbering, unit conversion, weights, the near-linear flag, the printed box and
 * the message for each kind of refused input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qv/constraints/constraints.h"
#include "qv/fortio/fortio.h"
#include "qv/testing/temp_dir.h"
#include "qv/testing/unit6_capture.h"

using qv::constraints::ConstraintTable;
using qv::constraints::kAngle;
using qv::constraints::kDihedral;
using qv::constraints::kDistance;

using namespace qv;

namespace {

// Four real atoms (bohr); the deck has five, its second a dummy.
const std::vector<double> kCoords = {0.0, 1.5, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.8, 1.5, 0.0, 3.5};
// Indexed by deck atom minus 1, with -1 for the dummy. Deck atoms 1, 3, 4 and 5 are real atoms 1
// to 4, so DIST 1 3 lands in the table as 1 2.
const std::vector<std::int32_t> kMap = {1, -1, 2, 3, 4};
constexpr double kBohr = 1.8897259885789233;
// Differs from pi / 180 by about 5.6e-14. At 176 degrees that adds up to about 1e-11, more than
// the 1e-12 allowed for targets, so the exact digits matter here.
constexpr double kRad = 0.017453292519887722;

struct Read {
  // Starting at -1 keeps a status or count that the reader never set from passing as 0.
  std::int32_t status = -1, count = -1;
  bool nearLinear = false;
  std::vector<std::int32_t> type, a, b, c, d;
  std::vector<double> target, weight;
  std::vector<std::string> out;
};

Read readSection(const std::vector<std::string>& section, const std::vector<double>& coords = kCoords,
                 std::int32_t maxCount = 10) {
  qvtest::TempDir dir("qv-readcon");
  std::string deck = "OPT HF 3-21G CONSTRAIN\ntitle\n0 1\nH 0 0 0\n";
  for (const std::string& l : section) deck += l + "\n";
  deck += "ENDJOB\n";
  qvtest::writeFile(dir.path() / "input", deck);
  qv::fortio::OpenSpec spec;
  spec.status = qv::fortio::Status::Old;
  spec.readOnly = true;
  EXPECT_EQ(qv::fortio::open(5, (dir.path() / "input").string(), spec), 0);
  Read r;
  // Sized before the table takes its pointers, since a later resize could leave them dangling. Ten
  // rows is also the upper limit for maxCount.
  r.type.resize(10), r.a.resize(10), r.b.resize(10), r.c.resize(10), r.d.resize(10);
  r.target.resize(10), r.weight.resize(10);
  ConstraintTable t{r.type.data(), r.target.data(), r.weight.data(), r.a.data(), r.b.data(), r.c.data(), r.d.data()};
  r.out = qvtest::unit6Lines([&] {
    r.status = readConstraints(4, maxCount, 5, kMap.data(), coords.data(), r.count, t, r.nearLinear);
  });
  // Unit 5 is opened again by the next readSection, so it is released here, before the temporary
  // directory goes out of scope.
  qv::fortio::close(5);
  return r;
}

// Compares whole lines, so leading blanks in the expected text count.
bool has(const Read& r, const std::string& line) { return std::find(r.out.begin(), r.out.end(), line) != r.out.end(); }

struct Good {
  const char* line;
  std::int32_t type, a, b, c, d;
  double target, weight;
  bool nearLinear;
};

// Distances go from angstroms to bohr, angles to radians, and dihedrals are first wrapped into
// -180 to 180: 350 becomes -10 and 200 becomes -160. A weight left out gives 10 for a distance and
// 1 otherwise; a given one is kept for a distance but divided by 10 for the others, so 50 becomes
// 5. An angle of 176 sets the near-linear flag and 175 does not; a dihedral sets it close to 0 or
// 180, as at -10 and 165.
TEST(ReadConstraints, EachFormReadsConvertsAndFlags) {
  const Good cases[] = {
      {"DISTANCE 1 3 1.5", kDistance, 1, 2, 0, 0, 1.5 * kBohr, 10.0, false},   // first four letters count
      {"1 3 0 0 1.2,25", kDistance, 1, 2, 0, 0, 1.2 * kBohr, 25.0, false},     // comma separates
      {"1 3 4 0 109.5", kAngle, 1, 2, 3, 0, 109.5 * kRad, 1.0, false},
      {"1 3 4 0 109.5 50", kAngle, 1, 2, 3, 0, 109.5 * kRad, 5.0, false},
      {"ANGL 1 3 4 176", kAngle, 1, 2, 3, 0, 176 * kRad, 1.0, true},
      {"ANGL 1 3 4 175", kAngle, 1, 2, 3, 0, 175 * kRad, 1.0, false},
      {"TORS 1 3 4 5 350", kDihedral, 1, 2, 3, 4, -10 * kRad, 1.0, true},
      {"TORS 1 3 4 5 200", kDihedral, 1, 2, 3, 4, -160 * kRad, 1.0, false},
      {"TORS 1 3 4 5 -200", kDihedral, 1, 2, 3, 4, 160 * kRad, 1.0, false},
      {"TORS 1 3 4 5 -30", kDihedral, 1, 2, 3, 4, -30 * kRad, 1.0, false},
      {"1 3 4 5 165 20", kDihedral, 1, 2, 3, 4, 165 * kRad, 2.0, true},
  };
  for (const Good& g : cases) {
    SCOPED_TRACE(g.line);
    const Read r = readSection({"CONSTRAINT", g.line, "ENDCON"});
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.type[0], g.type);
    EXPECT_EQ((std::vector<std::int32_t>{r.a[0], r.b[0], r.c[0], r.d[0]}),
              (std::vector<std::int32_t>{g.a, g.b, g.c, g.d}));
    EXPECT_NEAR(r.target[0], g.target, 1e-12);
    EXPECT_DOUBLE_EQ(r.weight[0], g.weight);
    EXPECT_EQ(r.nearLinear, g.nearLinear);
  }
}

TEST(ReadConstraints, BoxShowsTargetsAndCurrentValues) {
  const Read r = readSection({"BEGINCONST", "DIST 1 3 1.0", "ANGL 1 3 4 100.0", "TORS 1 3 4 5 30", "ENDCON"});
  ASSERT_EQ(r.status, 0);
  // The box is the last thing printed, twelve lines here. It uses real atom numbers, and current
  // values come from kCoords: atoms 1 and 2 are sqrt(1.5^2 + 1.0^2) = 1.80278 bohr apart, which is
  // 0.95399 angstroms.
  const std::vector<std::string> box(r.out.end() - 12, r.out.end());
  const std::vector<std::string> expected = {
      "**********************************************************",
      "*  Optimization is subject to the following Constraints  *",
      "*                 (angstroms and degrees)                *",
      "*                                                        *",
      "*  Distance     1   2               set to     1.00000   *",
      "*                                currently     0.95399   *",
      "*  Angle        1   2   3           set to   100.000     *",
      "*                                currently    56.310     *",
      "*  Dihedral     1   2   3   4       set to    30.00      *",
      "*                                currently   -90.00      *",
      "*                                                        *",
      "**********************************************************"};
  EXPECT_EQ(box, expected);
  for (const std::string& l : box) EXPECT_EQ(l.size(), 58u) << l;
}

TEST(ReadConstraints, UnknownWordsAreDroppedInOrder) {
  const Read r = readSection({"CONSTRAINT", "DIST 1 3 1.0", "BOND 1 3 1.5", "ANGL 1 3 4 100", "ENDCON"});
  ASSERT_EQ(r.status, 0);
  // The dropped line leaves no gap: the angle after it takes the second row.
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.type[0], kDistance);
  EXPECT_EQ(r.type[1], kAngle);
  EXPECT_TRUE(has(r, " Ignore BOND constraint")) << r.out.front();
}

TEST(ReadConstraints, NearLinearSetsMissingWeights) {
  // The 178 degree angle on the last line raises the flag for the whole section, so the zero
  // weights on the lines before it are filled as well: 10 for the distance, 100 for the angle and
  // 100 times kRad for the dihedral. The 178 degree line itself keeps its default of 1.
  const Read r = readSection({"CONSTRAINT", "1 3 0 0 1.0 0", "1 3 4 0 100 0", "1 3 4 5 90 0", "ANGL 1 3 4 178",
                              "ENDCON"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.nearLinear);
  EXPECT_DOUBLE_EQ(r.weight[0], 10.0);
  EXPECT_DOUBLE_EQ(r.weight[1], 100.0);
  EXPECT_DOUBLE_EQ(r.weight[2], 1.7453292519887722);
  EXPECT_DOUBLE_EQ(r.weight[3], 1.0);
}

TEST(ReadConstraints, NoSectionOrAnEmptyOneMeansNone) {
  // Keywords are case-sensitive: the lower-case section is passed over like a missing one, which
  // is no error.
  for (const std::vector<std::string>& section :
       {std::vector<std::string>{}, {"CONSTRAINT", "ENDCON"}, {"constraint", "DIST 1 3 1.0", "endcon"}}) {
    const Read r = readSection(section);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(has(r, "  No constraints found"));
  }
}

struct Bad {
  std::vector<std::string> section;
  const char* message;
};

TEST(ReadConstraints, FaultyInputStopsWithItsMessage) {
  // The cases hold pointers into these two strings, so both must outlive the loop.
  const std::string incompatible = " Incompatible constraints.  Check input";
  const std::string problem = "  Problem reading constraints in READCON";
  const Bad cases[] = {
      {{"CONSTRAINT", "DIST 1 3 1.0"}, problem.c_str()},              // lower-case endcon is no end either
      {{"CONSTRAINT", "DIST 1 3 1.0", "endcon"}, problem.c_str()},
      {{"CONSTRAINT", "DIST 1 3 abc", "ENDCON"}, problem.c_str()},
      {{"CONSTRAINT", "DIST 1 3", "ENDCON"}, problem.c_str()},
      {{"CONSTRAINT", "DIST 1 3 -1.0", "ENDCON"}, incompatible.c_str()},
      {{"CONSTRAINT", "DIST 1 1 1.0", "ENDCON"}, incompatible.c_str()},
      {{"CONSTRAINT", "ANGL 1 3 1 100", "ENDCON"}, incompatible.c_str()},
      {{"CONSTRAINT", "DIST 1 2 1.0", "ENDCON"}, incompatible.c_str()},  // a dummy atom
      {{"CONSTRAINT", "DIST 1 6 1.0", "ENDCON"}, incompatible.c_str()},  // past the input atoms
      {{"CONSTRAINT", "DIST 0 3 1.0", "ENDCON"}, incompatible.c_str()},
      {{"CONSTRAINT", "1 3 4 0 -100", "ENDCON"}, incompatible.c_str()},
      {{"CONSTRAINT", "DIST -1 3 1.0", "ENDCON"}, "  Constraints on Ligand Points not implemented"},
      {{"CONSTRAINT", "-1 3 0 0 1.0", "ENDCON"}, "  Constraints on Ligand Points not implemented"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.section.back());
    const Read r = readSection(b.section);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r, b.message)) << (r.out.empty() ? "" : r.out.back());
  }
}

TEST(ReadConstraints, MoreThanTheTableHoldsStops) {
  // The arrays have room for ten rows; the limit of 2 passed here is what the third line exceeds.
  const Read r = readSection({"CONSTRAINT", "DIST 1 3 1.0", "DIST 1 4 1.0", "DIST 3 4 1.0", "ENDCON"}, kCoords, 2);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r, "  Too many constraints. Maximum allowed is   2"));
}

TEST(ReadConstraints, DihedralThroughCollinearAtomsIsRefused) {
  std::vector<double> coords = kCoords;
  coords[0] = 0.0, coords[1] = 0.0, coords[2] = -1.5;  // atoms 1, 2, 3 on the z axis
  // The target of 60 is harmless; the refusal comes from the current geometry, because a dihedral
  // has no defined value when three successive atoms lie on one line. Deck atoms 1 3 4 5 appear in
  // the message as 1-2-3-4.
  const Read r = readSection({"CONSTRAINT", "TORS 1 3 4 5 60", "ENDCON"}, coords);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r, "  Dihedral 1-2-3-4 has collinear atoms: it cannot be constrained"));
  // The same atoms in a distance or an angle of 180 are fine.
  EXPECT_EQ(readSection({"CONSTRAINT", "ANGL 1 3 4 180", "ENDCON"}, coords).status, 0);
}

}  // namespace
