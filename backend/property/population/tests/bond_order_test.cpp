// Bond orders and valencies: the print levels, the semi-empirical and open-shell rules, the
// singular overlap and the user bond types.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/io/prop_dict.h"
#include "qv/population/population.h"
#include "qv/testing/job_capture.h"

using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::propDGetDouble;
using qv::population::BondOrderInput;
using qv::population::BondOrderResult;
using qv::population::prtlmat;
using qv::population::userbonds;

using namespace qv;
using qv::chem::ShellRecord;

namespace {

// H2-like toy: one s function per atom, overlap s between them; density p11 p21 p22.
struct Toy {
  std::vector<std::int32_t> z{1, 1};
  std::vector<double> xyz{0, 0, 0, 0, 0, 1.4};
  std::vector<ShellRecord> shells{{0, 1, 1, 1, 0}, {0, 1, 2, 2, 0}};
  // Packed lower triangle in the order S11, S21, S22, so the middle entry is the overlap between
  // the two atoms. Tests that need another overlap assign it before they call input().
  std::vector<double> S{1.0, 0.0, 1.0};
  // The two spin densities add to 1.0 in each element while alpha alone gives 0.6, so a computed
  // order shows whether the beta density was added.
  std::vector<double> Pa{0.6, 0.6, 0.6}, Pb{0.4, 0.4, 0.4};
  std::vector<std::string> labels{"H1", "H2"};
  // The returned input holds raw pointers into this Toy's vectors. The Toy must therefore outlive
  // it, and its vectors must not be resized while the input is in use.
  BondOrderInput input(std::int32_t method, std::int32_t open, std::int32_t level) const {
    BondOrderInput in;
    in.methodCode = method;
    in.openShell = open;
    in.atoms = {2, z.data(), xyz.data()};
    in.nbf = 2;
    in.nshell = 2;
    in.shells = shells.data();
    in.Spacked = S.data();
    in.Palpha = Pa.data();
    in.Pbeta = Pb.data();
    in.labels = &labels;
    in.bondorder = level;
    return in;
  }
};

}  // namespace

TEST(BondOrders, PrintLevelsAndWhatTheyStore) {
  struct Row {
    std::int32_t level;
    bool header, pairLines, valencies;
  };
  // Level 1 gives the pair lines alone, level 2 gives none of the three forms, and level 3 gives
  // the matrices, the pair lines and the valencies. Storage does not depend on the level, so the
  // two property checks in the loop have no column here.
  const Row rows[] = {{1, false, true, false}, {2, false, false, false}, {3, true, true, true}};
  Toy t;
  t.S = {1.0, 0.5, 1.0};
  for (const Row& r : rows) {
    // The dictionary is global. Without this reset, entries stored by the previous level would
    // satisfy the findProp checks of the next one.
    deletePropDict(&globalProperties.entries);
    qvtest::CapturedOutput out;
    qvtest::MessageCapture messages;
    const BondOrderResult res = bndord(t.input(-1, 0, r.level), 1 << 20);
    const std::string text = out.text();
    EXPECT_EQ(text.find("Mulliken Bond Order Matrix") != std::string::npos, r.header) << r.level;
    EXPECT_EQ(text.find("Lowdin Bond Order Matrix") != std::string::npos, r.header) << r.level;
    // Pair lines go to the message stream, the matrices and valencies to the printed output, hence
    // the two separate captures.
    EXPECT_EQ(messages.text().find("H1 H2 :") != std::string::npos, r.pairLines) << r.level;
    EXPECT_EQ(text.find("Atomic Valencies") != std::string::npos, r.valencies) << r.level;
    EXPECT_EQ(text.find("Free Atomic Valencies"), std::string::npos);  // closed shell
    EXPECT_NE(findProp("MULL_BONDORDER", nullptr), nullptr);
    EXPECT_NE(findProp("LOW_BONDORDER", nullptr), nullptr);
    // Closed shell: the alpha density is the total, P = 0.6 everywhere, S12 = 0.5: PS = 0.9
    // everywhere, Mulliken order 0.81; Lowdin from S^(1/2) P S^(1/2) = 0.6 (1.5) = 0.9 too.
    EXPECT_NEAR(res.mulliken[1], 0.81, 1e-14);
    // The vector (1, 1) is an eigenvector of S with eigenvalue 1.5, and P is 0.6 times its outer
    // product. Both square roots of S together thus contribute one factor 1.5, which is why Lowdin
    // and Mulliken agree for this toy.
    EXPECT_NEAR(res.lowdin[1], 0.81, 1e-14);
    EXPECT_EQ(res.valence.empty(), r.level < 3);
  }
  deletePropDict(&globalProperties.entries);
}

TEST(BondOrders, SemiEmpiricalUsesTheDensityAloneAndNoLowdin) {
  Toy t;
  t.S = {1.0, 0.5, 1.0};  // ignored: the basis is orthonormal
  deletePropDict(&globalProperties.entries);
  qvtest::CapturedOutput out;
  // Method code 1 with an open shell. If the overlap of 0.5 did enter, each element of P S would
  // be 1.5 and the order 2.25, so the expected 1.0 proves that S is left out.
  const BondOrderResult r = bndord(t.input(1, 1, 3), 1 << 20);
  // (Pa + Pb) = [[1, 1], [1, 1]]: order 1.
  EXPECT_NEAR(r.mulliken[1], 1.0, 1e-14);
  EXPECT_TRUE(r.lowdin.empty());
  EXPECT_EQ(findProp("LOW_BONDORDER", nullptr), nullptr);
  EXPECT_EQ(out.text().find("Lowdin"), std::string::npos);
  // Open shell: free valence 2 M11 - M11^2 - V = 2 - 1 - 1 = 0.
  ASSERT_EQ(r.freeValence.size(), 2u);
  // M11 is 1 from the summed density, and the valence V is the single order to the other atom, M12
  // * M21 = 1.
  EXPECT_NEAR(r.freeValence[0], 0.0, 1e-14);
  EXPECT_NE(out.text().find("Free Atomic Valencies"), std::string::npos);
  deletePropDict(&globalProperties.entries);
}

TEST(BondOrders, SingularOverlapSkipsLowdinAndKeepsMulliken) {
  Toy t;
  // The eigenvalues of this S are 2 and 0, so the basis is linearly dependent. The Mulliken order
  // needs just the product P S and no matrix root, so it can still be formed.
  t.S = {1.0, 1.0, 1.0};  // two identical functions
  deletePropDict(&globalProperties.entries);
  qvtest::CapturedOutput out;
  const BondOrderResult r = bndord(t.input(-1, 0, 2), 1 << 20);
  EXPECT_FALSE(r.mulliken.empty());
  EXPECT_TRUE(r.lowdin.empty());
  // The error is printed but bndord still returns a result. Compare deorthogonaliseOrbitals, which
  // ends the job on the same overlap.
  EXPECT_NE(out.text().find("***ERROR*** Numerical instability detected in SHALF:"), std::string::npos);
  EXPECT_NE(out.text().find(" Skipping Lowdin calculation"), std::string::npos);
  EXPECT_NE(findProp("MULL_BONDORDER", nullptr), nullptr);
  EXPECT_EQ(findProp("LOW_BONDORDER", nullptr), nullptr);
  deletePropDict(&globalProperties.entries);
}

TEST(BondOrders, UserBondTypesBecomeOrders) {
  // C1-C2 type 5 (aromatic, 1.5), C2-C3 type 4 (4.0, a triple), C3-H4 type 1.
  const std::vector<std::int32_t> z{6, 6, 6, 1};
  const std::vector<double> xyz{0, 0, 0, 2.6, 0, 0, 5.0, 0, 0, 7.0, 0, 0};
  // A 4 x 4 table in which pair (i, j), counted from 0, sits at i * 4 + j. Just the entries with i
  // < j are filled, and 0 means no bond.
  std::vector<std::int32_t> types(16, 0);
  types[0 * 4 + 1] = 5, types[1 * 4 + 2] = 4, types[2 * 4 + 3] = 1;
  const std::vector<std::string> labels{"C1", "C2", "C3", "H4"};
  deletePropDict(&globalProperties.entries);
  qvtest::MessageCapture messages;
  userbonds(4, z.data(), types.data(), xyz.data(), 2, labels);
  EXPECT_NE(messages.text().find("C1 C2 :    1.500"), std::string::npos) << messages.text();
  EXPECT_NE(messages.text().find("[deloc]"), std::string::npos);
  EXPECT_NE(messages.text().find("C2 C3 :    4.000"), std::string::npos);
  EXPECT_NE(messages.text().find("[triple]"), std::string::npos);
  // The second argument picks the bond class within the C_C entry. C1-C2 and C2-C3 fall into
  // different classes, so each count is 1.
  EXPECT_EQ(propDGetDouble("USER_BONDCLASS_C_C", 4, 1, 1, nullptr), 1.0);  // triple count
  EXPECT_EQ(propDGetDouble("USER_BONDCLASS_C_C", 5, 1, 1, nullptr), 1.0);  // deloc count
  deletePropDict(&globalProperties.entries);
}

TEST(BondOrders, LowerTrianglePrintout) {
  // Symmetric with a zero diagonal: 1.25 couples atoms 1 and 2, 0.5 atoms 1 and 3, 0.75 atoms 2
  // and 3.
  const std::vector<double> A{0, 1.25, 0.5, 1.25, 0, 0.75, 0.5, 0.75, 0};
  qvtest::CapturedOutput out;
  prtlmat(3, A.data(), {"C1", "O2", "H3"});
  const std::vector<std::string> lines = out.lines();
  // Fatal on failure, because the checks below index up to lines[4].
  ASSERT_GE(lines.size(), 5u);
  // labels are blank-padded 8-character fields; a record ends at its last value
  EXPECT_EQ(lines[1], std::string(14, ' ') + "C1      " + std::string(4, ' ') + "O2      ");
  // The first row printed is the second atom, since the first has nothing below the diagonal. For
  // the same reason H3 heads no column.
  EXPECT_EQ(lines[3], " O2          1.250000");
  EXPECT_EQ(lines[4], " H3          0.500000    0.750000");
}
