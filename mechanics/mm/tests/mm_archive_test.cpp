// The MECH archive record and the formula text.
#include "qv/mm/mm_archive.h"

#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace qv;
using qv::mm::hillFormula;
using qv::mm::RUN_CONSTRAIN;
using qv::mm::RUN_OPTIMIZE;
using qv::mm::writeMechanicsArchive;

namespace {

// Writes one archive record into memory and compares its text, then checks the formula text on
// lists of atomic numbers. The record helper fixes a three-atom geometry, energy and titles, and
// leaves force-field name, point group, flags, status, Hessian and gradient to the caller. Its
// middle atom has atomic number 0, so each record also shows how such an atom is left out of the
// coordinates and derivatives. The Hessian and gradient tests rely on values chosen so that an
// index or a unit factor shows in the output.
std::string record(const char* ff, const char* group, std::uint32_t flags, const double* hessian, std::int32_t status,
                   std::int32_t* result = nullptr, const double* gradient = nullptr) {
  char* buffer = nullptr;
  std::size_t size = 0;
  // The stream allocates the buffer itself and sets buffer and size when it is flushed or closed.
  // That is why the file is closed before the text is copied, and why the buffer is released with
  // free afterwards.
  std::FILE* f = open_memstream(&buffer, &size);
  const std::int32_t z[3] = {8, 0, 1};
  const double xyz[9] = {0, 0, 1, 5, 5, 5, 0, 1, 0};
  const std::int32_t r = writeMechanicsArchive(f, 3, z, xyz,
                                               {.runFlags = flags,
                                                .energy = -12.5,
                                                .headerInt = 7,
                                                .hessian = hessian,
                                                .gradient = gradient,
                                                .title = "title",
                                                .line2 = "second",
                                                .pointGroup = group,
                                                .ffName = ff,
                                                .status = status});
  if (result) *result = r;
  std::fclose(f);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(MechArchive, RecordLayout) {
  std::int32_t result = 0;
  // Leading blanks of the name are dropped and the rest is cut to eight characters, giving
  // "MMFF94S-". Positions are given in angstroms and written in bohr, so 1 becomes 1.8897260, with
  // more decimals in the second geometry block.
  const std::string text = record("  MMFF94S-extended", "c2v", RUN_OPTIMIZE, nullptr, 0, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(text,
            "title\nsecond\n"
            "   2   0   0   0   7   1   0   0 MECH     MMFF94S-        OPT           c2V\n"
            "GEOMETRY\n"
            "  8     0.0000000     0.0000000     1.8897260\n"
            "  1     0.0000000     1.8897260     0.0000000\n"
            "ENERGY  \n"
            "     -12.5000000000           0.0\n"
            "GEOMETRY2 \n"
            "  8        0.00000000000000        0.00000000000000        1.88972598857892\n"
            "  1        0.00000000000000        1.88972598857892        0.00000000000000\n");
}

TEST(MechArchive, WordsStatusAndHessian) {
  // Without RUN_OPTIMIZE the word is NOOPT, with it OPT, and adding RUN_CONSTRAIN makes it XOPT.
  // The name "X" is written as MMFF, while AMBER9 is kept.
  EXPECT_NE(record("X", nullptr, 0, nullptr, 0).find(" MECH     MMFF            NOOPT"), std::string::npos);
  EXPECT_NE(record("AMBER9", "", RUN_OPTIMIZE | RUN_CONSTRAIN, nullptr, 0).find(" MECH     AMBER9          XOPT"), std::string::npos);
  // The status is the last number before MECH. With a value of 2 the second geometry block is left
  // out.
  const std::string failed = record(nullptr, nullptr, 0, nullptr, 2);
  EXPECT_EQ(failed.find("GEOMETRY2"), std::string::npos);
  EXPECT_NE(failed.find("   2 MECH"), std::string::npos);
  // With the frequency flags but no Hessian nothing of it is written.
  EXPECT_EQ(record(nullptr, nullptr, 1u << 24, nullptr, 0).find("HESSIAN"), std::string::npos);
  std::vector<double> H(81, 0.0);
  // The matrix covers all three atoms, so a row has 9 values. The filling is not symmetric:
  // H[0][1] is 11 and H[1][0] is 2, so swapped indices would change the output.
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) H[i * 9 + j] = 1.0 + i + 10 * j;
  const std::string text = record(nullptr, nullptr, 1u << 24, H.data(), 0);
  // The 6 is the number of coordinates left, three for each of the two real atoms.
  const std::size_t h = text.find("HESSIAN  MMFF    \n   6\n");
  ASSERT_NE(h, std::string::npos) << text;
  // Row 0 holds H[0][0]; rows of the dummy atom (3..5) are skipped; row 6 holds columns 0-2 and 6.
  EXPECT_NE(text.find(" 4.4625351459E-04\n", h), std::string::npos);
  const std::size_t row6 = text.find("\n", h + 23 + 20 * 1 + 21 * 2 + 1);
  EXPECT_NE(row6, std::string::npos);
  // If the word were absent, find would return npos and npos + 1 wraps to 0, so the comparison
  // fails. It holds when the first FREQ follows a blank.
  EXPECT_EQ(text.find("FREQ"), text.find(" FREQ") + 1);
  EXPECT_EQ(text.find("GRADIENT"), std::string::npos);
  // The gradient at the same geometry follows the Hessian (hartree/bohr), the dummy atom left out;
  // without the Hessian it is not written.
  const double g[9] = {1.0, -2.0, 0.5, 9.0, 9.0, 9.0, 0.0, 0.25, -1.0};
  const std::string both = record(nullptr, nullptr, 1u << 24, H.data(), 0, nullptr, g);
  const std::size_t at = both.find("\nGRADIENT  MMFF    \n   6\n");
  ASSERT_NE(at, std::string::npos) << both;
  EXPECT_GT(at, both.find("HESSIAN"));
  // The marker searched for above is 25 characters long, so the values start at at + 25. They are
  // written four to a line; 1.0 becomes 8.4329686401E-04 and the 9.0 entries of the dummy atom do
  // not appear.
  EXPECT_EQ(both.substr(at + 25, both.find("GEOMETRY2") - at - 25),
            "   8.4329686401E-04  -1.6865937280E-03   4.2164843200E-04   0.0000000000E+00\n"
            "   2.1082421600E-04  -8.4329686401E-04\n");
  EXPECT_EQ(record(nullptr, nullptr, 1u << 24, nullptr, 0, nullptr, g).find("GRADIENT"), std::string::npos);
}

TEST(FormulaText, HillOrder) {
  // With carbon present C and H come first, otherwise the symbols are alphabetical, as in "Cl Na".
  // A count of 1 is not written, and atomic numbers 0 and 109 add nothing to the text.
  const struct { std::vector<std::int32_t> z; const char* text; } cases[] = {
      {{6, 6, 8, 1, 1, 1, 1, 1, 1}, "C2 H6 O"}, {{8, 1, 1}, "H2 O"}, {{6, 1, 1, 1, 1}, "C H4"},
      {{11, 17}, "Cl Na"}, {{6, 8, 8}, "C O2"}, {{0, 109, 8, 8}, "O2"}};
  for (const auto& c : cases) {
    char out[64];
    std::int32_t n = static_cast<std::int32_t>(c.z.size()), len = 0;
    hillFormula(&n, c.z.data(), out, &len, 60);
    EXPECT_STREQ(out, c.text);
  }
  // Thirty-nine different elements cannot fit the limit of 20, so the text is cut and ends in
  // three dots.
  std::vector<std::int32_t> many;
  for (int z = 2; z <= 40; ++z) many.push_back(z);
  char out[64];
  std::int32_t n = static_cast<std::int32_t>(many.size()), len = 0;
  hillFormula(&n, many.data(), out, &len, 20);
  EXPECT_EQ(std::string(out).size(), 18u);
  EXPECT_EQ(std::string(out).substr(15), "...");
  // The reported length is one more than the 18 characters of the string.
  EXPECT_EQ(len, 19);
}

}  // namespace
