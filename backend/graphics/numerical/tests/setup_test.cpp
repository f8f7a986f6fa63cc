// The basis file and the set-up of a molecule's numerical basis, on files the tests write.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basis_fixture.h"
#include "qv/graphics/numerical/basis.h"

namespace qv::graphics::numerical {
namespace {

using fixture::Block;

// Turns the outcome of a set-up into text that one EXPECT_EQ can compare. A set-up that succeeds
// gives "(no failure)", which then shows up as a mismatch. Exceptions of other types pass through
// and fail the test. The log is handed on, so a caller can read the lines written before the
// failure.
std::string failureOf(const std::vector<int32_t>& z, int32_t count, const std::string& word,
                      const std::vector<unsigned char>& image, std::string* log = nullptr) {
  try {
    setupNumericalBasisFromImage(z, count, word, image, log);
  } catch (const NumericalFailure& e) {
    return e.what();
  }
  return "(no failure)";
}

// Functions per atom with DN: C 1s 2s 2p 2s' 2p' = 9, H 1s 2s = 2; DN* adds carbon's d.
constexpr int kWaterLikeDN = 9 + 2 * 2;

TEST(NumericalSetup, SelectsFunctionsByBasisWordInFileOrder) {
  const auto image = fixture::image({fixture::carbon(), fixture::hydrogen()});
  std::string log;
  // The second argument is the number of functions the caller expects, here 9 + 2 + 2 = 13; set-up
  // fails when its own count differs.
  const NumericalBasis dn = setupNumericalBasisFromImage({6, 1, 1}, kWaterLikeDN, "DN", image, &log);
  ASSERT_EQ(dn.elements.size(), 2u);
  EXPECT_EQ(dn.elements[0].Z, 1.0);  // ascending atomic number
  EXPECT_EQ(dn.elements[1].Z, 6.0);
  // Indices into elements, which is sorted by Z and not by atom: the carbon is atom 0 but element
  // 1, and both hydrogens share element 0.
  EXPECT_EQ(dn.atomElement, (std::vector<int32_t>{1, 0, 0}));
  // Running offsets with one entry more than there are atoms: 0, 0 + 9, 9 + 2, 11 + 2. The last
  // entry is the total, so atom a owns firstFunction[a] up to but not including firstFunction[a +
  // 1].
  EXPECT_EQ(dn.firstFunction, (std::vector<int32_t>{0, 9, 11, 13}));
  // Carbon: s, s, p(+1,-1,0), s', p'(+1,-1,0).
  const int expectL[9] = {0, 0, 1, 1, 1, 0, 1, 1, 1};
  const int expectM[9] = {0, 0, 1, -1, 0, 0, 1, -1, 0};
  // Position of the radial part in the element's function list. The three m values of a p shell
  // share one radial part, hence 2, 2, 2 and 4, 4, 4.
  const int expectRadial[9] = {0, 1, 2, 2, 2, 3, 4, 4, 4};
  for (int j = 0; j < 9; ++j) {
    EXPECT_EQ(dn.functions[j].l, expectL[j]) << j;
    EXPECT_EQ(dn.functions[j].m, expectM[j]) << j;
    EXPECT_EQ(dn.functions[j].radial, expectRadial[j]) << j;
    EXPECT_EQ(dn.functions[j].atom, 0);
  }
  EXPECT_EQ(dn.functions[9].atom, 1);
  EXPECT_EQ(dn.functions[10].radial, 1);

  // Only carbon gains a d shell with DN*, so the count grows by 5 and each hydrogen stays at 2:
  // offsets 0, 14, 16, 18.
  const NumericalBasis star =
      setupNumericalBasisFromImage({6, 1, 1}, kWaterLikeDN + 5, "DN*", image, nullptr);
  EXPECT_EQ(star.firstFunction, (std::vector<int32_t>{0, 14, 16, 18}));
  // The d shell comes last in carbon's block, m = -2, +2, -1, +1, 0.
  const int dm[5] = {-2, 2, -1, 1, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(star.functions[9 + i].l, 2);
    EXPECT_EQ(star.functions[9 + i].m, dm[i]);
    // The index is 8 and not 5 because it counts positions in the element's full list: radial
    // functions 5 to 7 are not selected by DN* but keep their places.
    EXPECT_EQ(star.functions[9 + i].radial, 8);
  }
  const NumericalBasis plus = setupNumericalBasisFromImage({1}, 5 + 5 + 3, "DNP+", image, nullptr);
  EXPECT_EQ(plus.functionCount(), 13);
  EXPECT_EQ(plus.elements[0].lmax, 2);
  // Components up to lmax + 2 with DNP+: 25 of them, l = 4 in its own m order.
  EXPECT_EQ(plus.firstComponent, (std::vector<int32_t>{0, 25}));
  // Components run through l in ascending order, so those below l number l squared: l = 4 starts
  // at 16 and ends at 24.
  EXPECT_EQ(plus.components[16].l, 4);
  EXPECT_EQ(plus.components[17].m, -1);
  // firstComponent goes by atom: entry 0 belongs to the carbon, although elements[0] is hydrogen.
  // Without the + of DNP+ the components stop at lmax + 1, giving 3 squared = 9.
  EXPECT_EQ(dn.firstComponent[1] - dn.firstComponent[0], 9);  // carbon lmax 1, up to l = 2
}

TEST(NumericalSetup, ExtraFunctionsOrthonormalOnTheGridRule) {
  const auto image = fixture::image({fixture::carbon()});
  const NumericalBasis b = setupNumericalBasisFromImage({6}, 24, "DNP+", image, nullptr);
  const ElementBasis& e = b.elements[0];
  const int n = e.pointCount;
  // Overlap of two radial parts on the element's own grid. The first 3 is the argument that also
  // gives the r² weight in the electron count below; the last argument rises with the angular
  // momenta, for example 1 + 1 + 3 = 5 for two p functions.
  auto overlap = [&](const RadialFunction& f, const RadialFunction& g) {
    std::vector<double> p(n);
    for (int k = 0; k < n; ++k) p[k] = f.u[k] * g.u[k];
    return radialIntegral(e.radii.data(), p.data(), n, e.invLogStep, 3, f.l + g.l + 3);
  };
  // Carbon's first three radial functions, 1s, 2s and 2p, are the occupied minimal group, so the
  // extra ones start at 3. The inner loop starts at 0 and thus tests them against the minimal
  // group too.
  for (std::size_t i = 3; i < e.functions.size(); ++i) {
    const RadialFunction& f = e.functions[i];
    ASSERT_EQ(f.state, kInBasis);
    EXPECT_EQ(f.occupation, 0.0);  // the minimal group sums to Z
    EXPECT_NEAR(overlap(f, f), 1.0, 1e-12);
    for (std::size_t j = 0; j < i; ++j) {
      // Functions of different l are already orthogonal through their angular parts, so their
      // radial overlap need not vanish.
      if (e.functions[j].l != f.l) continue;
      EXPECT_NEAR(overlap(f, e.functions[j]), 0.0, 1e-10) << i << " " << j;
    }
  }
  // The free-atom density holds the six electrons: ∫ 4π r²ρ dr.
  const double electrons = 4 * 3.14159265358979323846 *
                           radialIntegral(e.radii.data(), e.atomDensity.data(), n, e.invLogStep, 3, 3);
  EXPECT_NEAR(electrons, 6.0, 1e-6);
}

TEST(NumericalSetup, DependentExtraFunctionIsRejected) {
  Block h = fixture::hydrogen();
  h.groups[1][0].exponent = 1.0;  // 2s as the occupied 1s: nothing new
  std::string log;
  const NumericalBasis b = setupNumericalBasisFromImage({1}, 12, "DNP+", fixture::image({h}), &log);
  EXPECT_NE(log.find(" rejected as basis function\n"), std::string::npos);
  // A rejected function is marked and keeps its place in the list, so the p is still at index 2
  // and radial indices do not shift.
  EXPECT_EQ(b.elements[0].functions[1].state, kEliminated);
  EXPECT_EQ(b.elements[0].functions[2].state, kInBasis);  // a p is only normalised
  // One fewer than the 13 functions of the unchanged hydrogen with DNP+.
  EXPECT_EQ(b.functionCount(), 1 + 3 + 5 + 3);
  // The archive built with the function no longer matches.
  EXPECT_EQ(failureOf({1}, 2, "DN", fixture::image({h})), "setdft: Norbs=1 while nbasis=2");
}

TEST(NumericalBasisFile, OrderDuplicatesAndOtherElements) {
  Block oldH = fixture::hydrogen();
  oldH.name = "H old";
  Block newH = fixture::hydrogen();
  newH.name = "H new";
  Block he = fixture::hydrogen();
  he.Z = 2;
  he.name = "He";
  he.groups[0][0].occupation = 2;
  const auto image = fixture::image({oldH, fixture::carbon(), he, newH});
  // Expects 2 functions for hydrogen and 9 for carbon. The helium block belongs to no atom of the
  // molecule and is passed over, and elements come out by atomic number although the chosen
  // hydrogen block stands last in the file.
  const NumericalBasis b = setupNumericalBasisFromImage({1, 6}, 11, "DN", image, nullptr);
  EXPECT_EQ(b.elements[0].name, "H new");  // the block nearer the end
  EXPECT_EQ(b.elements[1].name, "C");
  EXPECT_EQ(b.elements[0].pointCount, 300);
}

TEST(NumericalBasisFile, FailuresAndNotes) {
  const Block h = fixture::hydrogen();
  struct Case {
    const char* what;
    Block block;
    std::string message;
  };
  // Each case alters one thing in a valid hydrogen block, so the message can come only from that
  // change.
  std::vector<Case> cases;
  {
    Block b = h;
    b.points = 301;
    cases.push_back({"301 points", b, "n300 in read_basis() > 300"});
  }
  {
    Block b = h;
    b.points = 1;
    cases.push_back({"one point", b, "1 radial points for H in read_basis"});
  }
  {
    Block b = h;
    b.groups[0][0].occupation = 0;
    cases.push_back({"unoccupied minimal function", b, "occ for minimal basis function"});
  }
  {
    Block b = h;
    // Hydrogen's block already holds five radial functions, which fills its table. The sixth
    // triggers the failure, and the message reports the five read so far.
    b.groups[1].push_back({4, 0, 0, 0, 0.2});
    cases.push_back({"too many functions", b, " 5 orbitals to be read for H but B[0].ndim=5!\n"});
  }
  for (const Case& c : cases) {
    // The expected count of 5 plays no part: these failures arise while the block is read, before
    // functions are counted.
    EXPECT_EQ(failureOf({1}, 5, "DN", fixture::image({c.block})), c.message) << c.what;
  }
  std::string log;
  // Carbon has no block in this image, so one of two elements is found; the log carries the
  // numbers and the exception only the short text.
  EXPECT_EQ(failureOf({1, 6}, 15, "DN", fixture::image({h}), &log), "check basis sets");
  EXPECT_EQ(log, " ibas=1 < Nbas=2\n");
  EXPECT_EQ(failureOf({1}, 5, "DN", std::vector<unsigned char>(10, 0)), "in seeking end");

  // A block with fewer functions than the class table: a warning and a smaller count.
  Block few = h;
  few.groups[1].pop_back();
  log.clear();
  // DN needs only the first two of the four remaining functions, so the short block still gives a
  // usable basis.
  const NumericalBasis b = setupNumericalBasisFromImage({1}, 2, "DN", fixture::image({few}), &log);
  EXPECT_EQ(b.elements[0].functionCount, 4);
  EXPECT_NE(log.find("less than B[0].ndim= 5 orbitals read in"), std::string::npos);
  // Occupations not summing to Z: noted, extra occupations kept as read.
  Block odd = h;
  odd.groups[0][0].occupation = 0.5;
  odd.groups[1][0].occupation = 0.25;
  log.clear();
  const NumericalBasis o = setupNumericalBasisFromImage({1}, 2, "DN", fixture::image({odd}), &log);
  EXPECT_NE(log.find(" sum of occ's = 0 but B[0].Z=  1.0\n"), std::string::npos);
  EXPECT_EQ(o.elements[0].functions[1].occupation, 0.25);
}

TEST(NumericalSetup, MoleculeLimits) {
  // 12 elements from a file of 12 hydrogen-like blocks; a thirteenth element is refused.
  std::vector<Block> blocks;
  for (int z = 1; z <= 13; ++z) {
    Block b = fixture::hydrogen();
    b.Z = z;
    b.name = "E" + std::to_string(z);
    // A single s function with occupation z keeps the occupations summing to Z and gives one basis
    // function per atom, so the expected counts below equal the atom counts.
    b.groups = {{{1, 0, static_cast<double>(z), -1, 1.0}}};
    blocks.push_back(b);
  }
  const auto image = fixture::image(blocks);
  std::vector<int32_t> twelve;
  for (int z = 1; z <= 12; ++z) twelve.push_back(z);
  std::string log;
  const NumericalBasis ok = setupNumericalBasisFromImage(twelve, 12, "DN", image, &log);
  EXPECT_EQ(ok.elements.size(), 12u);
  EXPECT_NE(log.find("less than"), std::string::npos);
  auto thirteen = twelve;
  thirteen.push_back(13);
  // Element 13 does have a block in the image, so it is the limit on distinct elements that
  // refuses it.
  EXPECT_EQ(failureOf(thirteen, 13, "DN", image), "Nbas>NMBAS in setfrz");

  // Atoms of one element, to test the atom limit apart from the element limit: 200 pass and 201
  // fail.
  const std::vector<int32_t> atoms200(200, 1), atoms201(201, 1);
  EXPECT_EQ(setupNumericalBasisFromImage(atoms200, 200, "DN", image, nullptr).functionCount(), 200);
  EXPECT_EQ(failureOf(atoms201, 201, "DN", image), "Natoms>NMATOM in serdft");
  EXPECT_EQ(failureOf({55}, 1, "DN", image), "atomic number 55 has no numerical basis (1 to 54)");
  EXPECT_EQ(failureOf({1}, 5, "DNX", image), " invalid DftBasisType DNX in setfrz");
  // Basis words are case-sensitive.
  EXPECT_EQ(failureOf({1}, 5, "dn", image), " invalid DftBasisType dn in setfrz");
}

TEST(NumericalSetup, MissingFileAndVariable) {
  EXPECT_EQ(basisWordCode("DN**"), 4);
  try {
    setupNumericalBasis({1}, 5, "DN", "/nonexistent/qv_dft_basis/frz/BASIS.99au", nullptr);
    // FAIL() records the failure and returns from the test without throwing the type caught below,
    // so a set-up that succeeds cannot pass unnoticed.
    FAIL();
  } catch (const NumericalFailure& e) {
    EXPECT_STREQ(e.what(), "cannot open /nonexistent/qv_dft_basis/frz/BASIS.99au to read");
  }
  try {
    setupNumericalBasis({1}, 5, "DN", "", nullptr);
    FAIL();
  } catch (const NumericalFailure& e) {
    EXPECT_STREQ(e.what(), "cannot find env variable QUOR_DFT");
  }
}

}  // namespace
}  // namespace qv::graphics::numerical
