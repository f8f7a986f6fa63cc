// Batching and memory of the direct MP2: E2 independent of the batch size, the progress lines,
// and the shortages (of the byte limit and of the work words).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "mp2_frame.h"
#include "mp2_test_support.h"
#include "qv/common/memest.h"
#include "qv/eri/shell_tables.h"

using qv::mp2::kMp2DefaultByteLimit;
using qv::mp2::kMp2StatusShortage;

using namespace qv;
using namespace qv::mp2_test;

namespace {

// Bytes of one orbital's half-transformed array: ncart * ncart(ncart+1)/2 doubles.
std::int64_t sliceBytes(std::int64_t ncart) { return 8 * ncart * (ncart * (ncart + 1) / 2); }

std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

std::string orbitalsLine(const char* total, int first, int last, double value) {
  char text[120];
  std::snprintf(text, sizeof text, "  Orbitals: %3d -%3d %s MP2 energy contribution: %17.9f", first, last, total,
                value);
  return text;
}

TEST(DirectMp2Batches, EnergyDoesNotDependOnTheBatchSize) {
  // Water 6-31G* (19 Cartesian functions), all electrons: 5 correlated orbitals.
  const std::int64_t one = sliceBytes(19);
  const Mp2Run all = runMp2({"water", "6-31G*", 0, 1, false, 5 * one});
  ASSERT_EQ(all.mp2.status, 0);
  for (int nbat : {1, 2, 4}) {
    SCOPED_TRACE(nbat);
    const Mp2Run r = runMp2({"water", "6-31G*", 0, 1, false, nbat * one + 7});
    ASSERT_EQ(r.mp2.status, 0);
    EXPECT_NEAR(r.mp2.correlation, all.mp2.correlation, 1e-10);
  }
  // The open-shell driver holds two arrays per orbital (hydroxyl 6-31G*: 17 Cartesian functions).
  for (int nbat : {1, 3}) {
    SCOPED_TRACE(nbat);
    const Mp2Run r = runMp2({"hydroxyl", "6-31G*", 0, 2, false, 2 * nbat * sliceBytes(17)});
    const Mp2Run ref = runMp2({"hydroxyl", "6-31G*", 0, 2, false});
    ASSERT_EQ(r.mp2.status, 0);
    EXPECT_NEAR(r.mp2.correlation, ref.mp2.correlation, 1e-10);
  }
}

TEST(DirectMp2Batches, ProgressLinesShowTheRunningEnergy) {
  struct Case {
    Mp2Case run;
    const char* total;
    std::vector<std::pair<int, int>> ranges;
    int batch;
  };
  const std::int64_t one = sliceBytes(19);
  const Case cases[] = {
      // Closed shell, batch of 4 of 5 orbitals: a second batch of one ends at nocc.
      {{"water", "6-31G*", 0, 1, false, 5 * one - 1, 3}, "total", {{1, 4}, {5, 5}}, 4},
      {{"water", "6-31G*", 0, 1, true, kMp2DefaultByteLimit, 3}, "total", {{2, 5}}, 4},
      // Doublet: beta orbitals 2..4 in batches of 2, then the one extra alpha orbital.
      {{"hydroxyl", "6-31G*", 0, 2, true, 4 * sliceBytes(17), 3}, "Total", {{2, 3}, {4, 4}, {5, 5}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.molecule + (c.run.frozenCore ? " FC" : " FU"));
    Mp2Run r;
    const scf_test::Printed out = scf_test::printedBy([&] { r = runMp2(c.run); });
    ASSERT_EQ(r.mp2.status, 0);
    const auto progress = linesStarting(out.lines, "  Orbitals: ");
    ASSERT_EQ(progress.size(), c.ranges.size());
    const auto& lastRange = c.ranges.back();
    EXPECT_EQ(progress.back(), orbitalsLine(c.total, lastRange.first, lastRange.second, r.mp2.correlation));
    char batch[80];
    std::snprintf(batch, sizeof batch, "  Up to %3d orbitals will be correlated simultaneously", c.batch);
    EXPECT_EQ(linesStarting(out.lines, "  Up to ").at(0), batch);
    const char* banner = c.run.mult > 1 ? "  UHF Direct MP2 procedure requested" : "  RHF Direct MP2 procedure requested";
    EXPECT_EQ(linesStarting(out.lines, "  " + std::string(banner).substr(2, 3)).at(0), banner);
  }
}

TEST(DirectMp2Batches, ByteLimitBelowOneOrbitalTakesTheRowsInParts) {
  // A closed shell whose byte limit holds no orbital's array takes its rows in parts, down to
  // one pair's (mu i|a j) and one row; below that, and for an open shell below one orbital's
  // arrays, the shortage. Water 6-31G*, all electrons: 19 Cartesian functions, 5 correlated and
  // 14 virtual orbitals.
  const Mp2Run ref = runMp2({"water", "6-31G*", 0, 1, false});
  ASSERT_EQ(ref.mp2.status, 0);
  const std::int64_t rowLeast = 8 * (19 * 14 + 190);
  struct Case {
    Mp2Case run;
    bool runs;
  } cases[] = {
      {{"water", "6-31G*", 0, 1, false, sliceBytes(19) - 1}, true},
      {{"water", "6-31G*", 0, 1, false, 8 * (19 * 14 * 5 + 190)}, true},
      {{"water", "6-31G*", 0, 1, false, rowLeast + 8 * 190}, true},
      {{"water", "6-31G*", 0, 1, false, rowLeast}, true},
      {{"water", "6-31G*", 0, 1, false, rowLeast - 1}, false},
      {{"hydroxyl", "6-31G*", 0, 2, true, 2 * sliceBytes(17) - 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.run.molecule << " " << c.run.byteLimit);
    Mp2Run r;
    const scf_test::Printed out = scf_test::printedBy([&] { r = runMp2(c.run); });
    const auto shortage =
        linesStarting(out.lines, "  ***ERROR*** Not enough memory to carry out MP2 request");
    if (c.runs) {
      ASSERT_EQ(r.mp2.status, 0);
      EXPECT_NEAR(r.mp2.correlation, ref.mp2.correlation, 1e-10);
      EXPECT_TRUE(shortage.empty());
    } else {
      EXPECT_EQ(r.mp2.status, kMp2StatusShortage);
      EXPECT_EQ(r.mp2.correlation, 0.0);
      EXPECT_EQ(shortage.size(), 1u);
    }
  }
}

TEST(DirectMp2Batches, RowsInPartsOfADrugSizedMoleculeGiveTheWholeArraysEnergy) {
  // Sulfanilamide STO-3G (67 Cartesian functions, 30 correlated and 24 virtual orbitals): whole
  // arrays five orbitals a pass against the rows in parts, where the limit holds several orbitals,
  // groups of pairs and parts of rows, or only a few of each. The minimal basis keeps the three
  // runs short; the parts do not depend on the basis.
  const std::int64_t slice = sliceBytes(67);
  Mp2Case whole{"sulfanilamide", "STO-3G", 0, 1, true, 5 * slice, 3};
  whole.words = 4000000;
  Mp2Run ref;
  const scf_test::Printed refOut = scf_test::printedBy([&] { ref = runMp2(whole); });
  ASSERT_EQ(ref.mp2.status, 0);
  EXPECT_EQ(linesStarting(refOut.lines, "  Orbitals: ").size(), 6u);
  for (std::int64_t limit : {slice - 1, slice / 4}) {
    SCOPED_TRACE(limit);
    Mp2Case run = whole;
    run.byteLimit = limit;
    Mp2Run r;
    const scf_test::Printed out = scf_test::printedBy([&] { r = runMp2(run); });
    ASSERT_EQ(r.mp2.status, 0);
    EXPECT_NEAR(r.mp2.correlation, ref.mp2.correlation, 1e-10);
    EXPECT_GT(linesStarting(out.lines, "  Orbitals: ").size(), 1u);
  }
}

TEST(DirectMp2Batches, ArraysTakenFromTheWorkWhereTheByteLimitHoldsNone) {
  // The job's scratch holds the arrays the byte limit cannot: the words the memory estimate
  // budgets for the direct MP2 are exactly the least it runs in, one orbital at a time.
  struct Case {
    const char* molecule;
    std::int32_t mult, ncart;
  } cases[] = {{"water", 1, 19}, {"hydroxyl", 2, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.molecule);
    const bool open = c.mult > 1;
    const Mp2Run ref = runMp2({c.molecule, "6-31G*", 0, c.mult, true});
    ASSERT_EQ(ref.mp2.status, 0);
    // A closed shell's rows may also be taken in parts (water frozen core: 4 correlated, 14 virtual).
    const std::int64_t least = open ? common::directMp2Words(c.ncart, true, open)
                                    : std::min(common::directMp2Words(c.ncart, true, open),
                                               common::rowMp2Words(c.ncart, true, 14, 4));
    for (std::int64_t words : {least, least - 1, 4 * least}) {
      SCOPED_TRACE(words);
      Mp2Case run{c.molecule, "6-31G*", 0, c.mult, true, (open ? 2 : 1) * sliceBytes(c.ncart) - 1, 3};
      run.words = words;
      run.arraysInWork = true;
      Mp2Run r;
      const scf_test::Printed out = scf_test::printedBy([&] { r = runMp2(run); });
      if (words < least) {
        EXPECT_EQ(r.mp2.status, kMp2StatusShortage);
        continue;
      }
      ASSERT_EQ(r.mp2.status, 0);
      EXPECT_NEAR(r.mp2.correlation, ref.mp2.correlation, 1e-10);
      // One orbital at the least words; more orbitals a batch when the work holds them.
      const auto batch = linesStarting(out.lines, "  Up to ");
      ASSERT_EQ(batch.size(), 1u);
      if (words == least)
        EXPECT_EQ(batch[0], "  Up to   1 orbitals will be correlated simultaneously");
      else
        EXPECT_NE(batch[0], "  Up to   1 orbitals will be correlated simultaneously");
    }
  }
}

TEST(DirectMp2Batches, JobMemoryBeyondTheWorkTakesMoreOrbitalsAPass) {
  // The work holds one orbital's arrays (one per spin); the job memory beyond it (and the
  // orbitals) holds `spare` more orbitals' arrays in a block of their own, so a pass correlates
  // spare + 1 and the integrals are made fewer times.
  // Water 6-31G*, all electrons: 5 correlated orbitals, 19 Cartesian functions, one array an
  // orbital. Hydroxyl 6-31G*, all electrons: beta orbitals 1-4 in passes that fill both spins'
  // arrays, then alpha orbital 5 in a pass of its own; 17 Cartesian functions, two arrays an orbital.
  struct Shell {
    const char* molecule;
    std::int32_t mult, ncart;
  };
  const Shell water{"water", 1, 19}, hydroxyl{"hydroxyl", 2, 17};
  struct Case {
    Shell shell;
    // In orbitals' arrays, less a byte or a word: the byte limit and the spare words.
    int limitOrbitals, limitLess, spareOrbitals, spareLess;
    bool memoryGiven;
    int batch, passes, lastFirst;
  } cases[] = {
      {water, 1, 1, 0, 0, false, 1, 5, 5},
      {water, 1, 1, 1, 0, false, 2, 3, 5},
      {water, 1, 1, 3, 1, false, 3, 2, 4},
      {water, 1, 1, 4, 0, false, 5, 1, 1},
      {water, 1, 1, 40, 0, false, 5, 1, 1},
      // The byte limit holds two and the job memory three: three beside the work's one.
      {water, 2, 0, 3, 0, false, 4, 2, 5},
      // A MEMORY= the user gave stays the limit: the job memory adds nothing.
      {water, 2, 0, 40, 0, true, 2, 3, 5},
      {hydroxyl, 1, 1, 0, 0, false, 1, 5, 5},
      {hydroxyl, 1, 1, 1, 0, false, 2, 3, 5},
      {hydroxyl, 1, 1, 2, 1, false, 2, 3, 5},
      {hydroxyl, 1, 1, 3, 0, false, 4, 2, 5},
      {hydroxyl, 1, 1, 40, 0, false, 4, 2, 5},
      // Without MEMORY= the byte limit's default takes nothing beyond the job memory.
      {hydroxyl, 2, 0, 1, 0, false, 2, 3, 5},
      {hydroxyl, 2, 0, 40, 0, true, 2, 3, 5},
  };
  for (const Case& c : cases) {
    const bool open = c.shell.mult > 1;
    const std::int64_t perOrbital = (open ? 2 : 1) * sliceBytes(c.shell.ncart) / 8;
    // The job memory also holds the step's own tables.
    const std::int64_t least = common::directMp2Words(c.shell.ncart, true, open),
                       orbitals =
                           (open ? 2 : 1) * c.shell.ncart * c.shell.ncart +
                           mp2::mp2TableWords(scf_test::basisFor(molecule(c.shell.molecule), "6-31G*").get());
    SCOPED_TRACE(testing::Message() << c.shell.molecule << ": " << c.spareOrbitals
                                    << " spare orbitals, limit " << c.limitOrbitals
                                    << (c.memoryGiven ? " given" : ""));
    const Mp2Run ref = runMp2({c.shell.molecule, "6-31G*", 0, c.shell.mult, false});
    ASSERT_EQ(ref.mp2.status, 0);
    const std::int64_t byteLimit = 8 * perOrbital * c.limitOrbitals - c.limitLess;
    Mp2Case run{c.shell.molecule, "6-31G*", 0, c.shell.mult, false, byteLimit, 3};
    run.words = least;
    run.arraysInWork = !c.memoryGiven;
    run.jobMemoryWords = least + orbitals + perOrbital * c.spareOrbitals - c.spareLess;
    Mp2Run r;
    const scf_test::Printed out = scf_test::printedBy([&] { r = runMp2(run); });
    ASSERT_EQ(r.mp2.status, 0);
    EXPECT_NEAR(r.mp2.correlation, ref.mp2.correlation, 1e-10);
    char batch[80];
    std::snprintf(batch, sizeof batch, "  Up to %3d orbitals will be correlated simultaneously", c.batch);
    EXPECT_EQ(linesStarting(out.lines, "  Up to ").at(0), batch);
    // One progress line per pass, the last with the whole energy.
    const auto progress = linesStarting(out.lines, "  Orbitals: ");
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(c.passes));
    EXPECT_EQ(progress.back(), orbitalsLine(open ? "Total" : "total", c.lastFirst, 5, r.mp2.correlation));
  }
}

TEST(DirectMp2Batches, VirtualsContractedTogetherGiveEachOnesOwnSums) {
  // One sweep over X for a group of virtuals must give, word for word, what one call per virtual
  // gives: the energy then cannot depend on the group size.
  const std::int32_t nc = 7, np = nc * (nc + 1) / 2, nvirt = 3;
  std::vector<std::int64_t> pairMap(nc * nc);
  eri::trindx(nc, pairMap.data());
  for (std::int32_t nbat : {1, 3}) {
    SCOPED_TRACE(nbat);
    std::vector<double> X(static_cast<std::size_t>(nbat) * nc * np), C(nc * nvirt);
    for (std::size_t t = 0; t < X.size(); ++t) X[t] = std::sin(0.37 * t + 0.1) / (1.0 + t % 5);
    for (std::size_t t = 0; t < C.size(); ++t) C[t] = t % 4 == 1 ? 0.0 : std::cos(1.3 * t);
    const std::size_t vw = static_cast<std::size_t>(nbat) * np, bw = static_cast<std::size_t>(nbat) * nc * nc;
    std::vector<double> V(nvirt * vw), B(nvirt * bw);
    mp2::virtualContractions(X.data(), nbat, nc, np, pairMap.data(), C.data(), V.data(), B.data(), nvirt);
    for (std::int32_t a = 0; a < nvirt; ++a) {
      std::vector<double> v(vw), b(bw);
      mp2::virtualContractions(X.data(), nbat, nc, np, pairMap.data(), C.data() + a * nc, v.data(), b.data());
      for (std::size_t t = 0; t < vw; ++t)
        ASSERT_EQ(V[a * vw + t], v[t]) << "V of virtual " << a << " at " << t;
      for (std::size_t t = 0; t < bw; ++t)
        ASSERT_EQ(B[a * bw + t], b[t]) << "B of virtual " << a << " at " << t;
    }
    // V alone (no B) as well.
    std::vector<double> V2(nvirt * vw);
    mp2::virtualContractions(X.data(), nbat, nc, np, pairMap.data(), C.data(), V2.data(), nullptr, nvirt);
    EXPECT_EQ(V2, V);
  }
}

TEST(DirectMp2Batches, TooFewWorkWordsStopWithStatusNine) {
  // Fixed tables end at word 1077 without D shells and at 19179 with them; 20000 words must stay.
  struct Case {
    const char* basis;
    std::int64_t wlist;
  } cases[] = {{"STO-3G", 1077}, {"6-31G*", 19179}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basis);
    for (std::int64_t free : {19999, 20000}) {
      Mp2Case run{"water", c.basis, 0, 1, true};
      run.words = c.wlist + free;
      Mp2Run r;
      const scf_test::Printed out = scf_test::printedBy([&] { r = runMp2(run); });
      if (free < 20000) {
        EXPECT_EQ(out.stopStatus, 9);
        EXPECT_EQ(linesStarting(out.lines, "  Not enough space for efficient direct MP2").size(), 1u);
      } else {
        EXPECT_EQ(out.stopStatus, -1);
        EXPECT_EQ(r.mp2.status, 0);
        EXPECT_LT(r.mp2.correlation, -0.01);
      }
    }
  }
}

}  // namespace
