// Reading MOPAC's auxiliary file: entries on one line or continued, counts, comments, exponents.
#include <gtest/gtest.h>

#include "mopac_aux.h"

using qv::semiemp::MopacAux;

using namespace qv;

namespace {

// Shaped as MOPAC 22 writes it (AUX(PRECISION=9)), cut down.
const char* kAux =
    " START OF MOPAC FILE\n"
    " ####################################\n"
    " METHOD=PM3\n"
    " TITLE=\"Water, experimental\"\n"
    " ATOM_EL[03]=\n"
    "  O  H  H \n"
    " HEAT_OF_FORMATION:KCAL/MOL=-0.500000000000000D+02\n"
    " ATOM_X_OPT:ANGSTROMS[06]=\n"
    "    0.0000000000000    0.0000000000000    0.1177900000000\n"
    "    0.0000000000000    0.7554530000000   -0.4711610000000\n"
    " OVERLAP_MATRIX[003]=\n"
    " #  Lower half triangle only\n"
    "   1.0000000000000   0.25   1.0\n"
    " HEAT_OF_FORMATION:KCAL/MOL=-0.531959674977725D+02\n"
    " AREA:SQUARE ANGSTROMS=+0.425013427663382D+02\n"
    " SET_OF_MOS=       1       6\n"
    " SHORT[04]=\n"
    "  1.0 2.0\n"
    " NEXT=1\n"
    " HESSIAN_MATRIX:MILLIDYNES/ANGSTROM/SQRT(MASS(I)*MASS(J))[003]=\n"
    "  0.5 -0.1 0.25\n";

TEST(MopacAux, EntriesAndTheirValuesAsMopacWritesThem) {
  const MopacAux aux(kAux);
  double heat = 0;
  // The final value of a name is the last one written.
  ASSERT_TRUE(aux.number("HEAT_OF_FORMATION", heat));
  EXPECT_DOUBLE_EQ(heat, -53.1959674977725);
  EXPECT_EQ(aux.find("HEAT_OF_FORMATION")->units, "KCAL/MOL");
  EXPECT_EQ(aux.texts("TITLE"), std::vector<std::string>{"Water, experimental"});
  EXPECT_EQ(aux.texts("ATOM_EL"), (std::vector<std::string>{"O", "H", "H"}));
  std::vector<double> v;
  ASSERT_TRUE(aux.numbers("ATOM_X_OPT", v, 6));
  EXPECT_DOUBLE_EQ(v[4], 0.755453);
  // A comment line inside a block is not a value.
  ASSERT_TRUE(aux.numbers("OVERLAP_MATRIX", v));
  EXPECT_EQ(v, (std::vector<double>{1.0, 0.25, 1.0}));
  ASSERT_TRUE(aux.number("AREA", heat));
  EXPECT_DOUBLE_EQ(heat, 42.5013427663382);
  ASSERT_TRUE(aux.numbers("SET_OF_MOS", v));
  EXPECT_EQ(v, (std::vector<double>{1, 6}));
  ASSERT_TRUE(aux.numbers("HESSIAN_MATRIX", v, 3));
  EXPECT_EQ(aux.find("HESSIAN_MATRIX")->declared, 3);
}

TEST(MopacAux, MissingShortOrNonNumericValuesAreNotResults) {
  const MopacAux aux(kAux);
  std::vector<double> v;
  double x = 0;
  EXPECT_FALSE(aux.numbers("EIGENVECTORS", v));
  EXPECT_FALSE(aux.numbers("SHORT", v));        // fewer values than it declares
  EXPECT_FALSE(aux.numbers("ATOM_X_OPT", v, 9));  // fewer than wanted
  EXPECT_FALSE(aux.numbers("ATOM_EL", v));
  EXPECT_FALSE(aux.number("METHOD", x));
  ASSERT_TRUE(aux.number("NEXT", x));
  EXPECT_EQ(x, 1.0);
  EXPECT_FALSE(MopacAux("").has("HEAT_OF_FORMATION"));
}

}  // namespace
