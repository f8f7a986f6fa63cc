// Element symbols and numbers, and van der Waals radii with the user's overrides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qv/chem/elements.h"
#include "qv/prefs/prefs.h"

using namespace qv;
using namespace qv::chem;

namespace {

// Case does not matter, and the whole symbol must match: "Cah" gives 0 rather than calcium's 20. 0
// is the answer for unknown text as well as for "Du".
TEST(Elements, SymbolsToNumbers) {
  struct Case { const char* symbol; int z; };
  const Case cases[] = {{"cl", 17}, {"CL", 17}, {"h", 1}, {"Ha", 105}, {"Db", 0}, {"Du", 0},
                        {"Rf", 104}, {"Xe", 54}, {"Cah", 0}, {"", 0}, {"@", 0}, {"Q", 0}};
  for (const Case& c : cases) EXPECT_EQ(atomName2Num(c.symbol), c.z) << c.symbol;
}

TEST(Elements, Labels) {
  char buf[8];
  // The buffer may be null; when one is given, the returned pointer is that buffer.
  EXPECT_STREQ(getAtomLabel(0, nullptr), "Du");
  EXPECT_STREQ(getAtomLabel(111, buf), "Rg");
  EXPECT_EQ(getAtomLabel(111, buf), buf);
  // An empty label (112) is distinct from a null pointer, which marks numbers outside the range,
  // here 115 and -1.
  EXPECT_STREQ(getAtomLabel(112, nullptr), "");
  EXPECT_STREQ(getAtomLabel(113, nullptr), "ABC");
  EXPECT_STREQ(getAtomLabel(114, nullptr), "J");
  EXPECT_EQ(getAtomLabel(115, nullptr), nullptr);
  EXPECT_EQ(getAtomLabel(-1, nullptr), nullptr);
  // Starts at 1 because 0 is also the result for an unknown symbol.
  for (int z = 1; z <= 104; ++z) EXPECT_EQ(atomName2Num(elementSymbols[z]), z) << z;
  EXPECT_STREQ(elementNames[13], "Aluminum");
  EXPECT_STREQ(elementNames[55], "Cesium");
  EXPECT_STREQ(elementNames[103], "Lawrencium");
}

class VdwRadiiTest : public ::testing::Test {
 protected:
  std::filesystem::path dir_;
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("qv_vdw_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    setenv("QUORVEL_PREFS_DIR", dir_.c_str(), 1);
    // Comes after the variable is set, so preferences cached from another directory do not reach
    // the test.
    qv::prefs::resetCache();
  }
  void TearDown() override {
    unsetenv("QUORVEL_PREFS_DIR");
    qv::prefs::resetCache();
    std::filesystem::remove_all(dir_);
  }
};

TEST_F(VdwRadiiTest, BuiltinUnlessTheUserSetAReal) {
  double r = 0;
  EXPECT_EQ(getVdwRadius(6, &r), 1);
  EXPECT_DOUBLE_EQ(r, 1.92);
  EXPECT_EQ(getVdwRadius(103, &r), 1);
  EXPECT_DOUBLE_EQ(r, 1.4562);
  qv::prefs::setValue(qv::prefs::kVdwRadiiDomain, "Carbon", qv::prefs::Value(1.7));
  // 2.0 differs from oxygen's built-in 1.52, so a text converted to a number would show in the
  // check below.
  qv::prefs::setValue(qv::prefs::kVdwRadiiDomain, "Oxygen", qv::prefs::Value(std::string("2.0")));
  ASSERT_TRUE(qv::prefs::synchronize(qv::prefs::kVdwRadiiDomain));
  EXPECT_EQ(getVdwRadius(6, &r), 0);
  EXPECT_DOUBLE_EQ(r, 1.7);
  EXPECT_EQ(getVdwRadius(8, &r), 1);  // a text is not a radius
  EXPECT_DOUBLE_EQ(r, 1.52);
  // The marker value shows that a refused Z leaves the output as it was.
  r = -5;
  EXPECT_EQ(getVdwRadius(104, &r), -1);
  EXPECT_EQ(r, -5);

  // Six slots more than the table's 104 entries, all preset to -1, so a write past radii[103]
  // shows at radii[104]. Carbon's override of 1.7 must appear in the bulk result too.
  double radii[110];
  for (double& x : radii) x = -1;
  const std::int32_t n = 110;
  getVdwRadii(radii, &n);
  EXPECT_DOUBLE_EQ(radii[0], 0.5);
  EXPECT_DOUBLE_EQ(radii[6], 1.7);
  EXPECT_DOUBLE_EQ(radii[103], 1.4562);
  EXPECT_EQ(radii[104], -1);
}

}  // namespace
