// The archive: what wrtarc writes reads back through the geometry, point-group and basis readers
// and the section readers, to the printed precision; labels, point groups, small values, and a
// write that fails.
#include "io_fixture.h"

#include <cmath>
#include <filesystem>
#include <functional>

#include "qv/io/archive_file.h"
#include "qv/io/molecule_input.h"

using qv::io::ArchiveCounts;
using qv::io::DeckHeader;
using qv::io::findArchiveSection;
using qv::io::DeckSettings;
using qv::io::kOptionWordCapacity;
using qv::io::kPrevArcUnit;
using qv::io::MoleculeArrays;
using qv::io::openPreviousArchive;
using qv::io::OptionWord;
using qv::io::peekpg;
using qv::io::rdarcbas;
using qv::io::readArchiveValues;

using namespace qv;

using iotest::IoTest;
using iotest::stopOf;

namespace {

// Water (bohr) in a minimal basis: S and L on oxygen, one S on each hydrogen (7 functions).
struct Job {
  // Atomic numbers of one oxygen and two hydrogens; `xyz` holds three values per atom in the same
  // order, nine in all.
  std::vector<std::int32_t> Z{8, 1, 1};
  std::vector<double> xyz{0.0, 0.0, 0.2217732123, 0.0, 1.4308249456, -0.8870930001, 0.0, -1.4308249456, -0.8870930001};
  // Room for 10 shells and 20 primitives, more than the 4 and 12 used, so the capacity does not
  // come into play when writing.
  qv::chem::BasisSetBuffer basis{10, 20};
  DeckSettings o;
  std::int32_t nbf = 7, nmo = 7;
  // Alpha and beta orbital energies and coefficients, the two packed densities and the square
  // Hessian. `wrtarc` gets plain pointers into these vectors, so their lengths must agree with the
  // counts passed beside them.
  std::vector<double> eA, cA, eB, cB, dA, dB, H;
  double energies[2] = {-74.9659012345, -75.0123456789};

  Job() {
    // Each record is type, primitive count, first primitive (from 1), atom and a last field left
    // 0. The first primitives 1, 4, 7 and 10 follow from three primitives per shell; the types
    // give 1 + 4 + 1 + 1 = 7 functions.
    const qv::chem::ShellRecord shells[4] = {{0, 3, 1, 1, 0}, {1, 3, 4, 1, 0}, {0, 3, 7, 2, 0}, {0, 3, 10, 3, 0}};
    for (int i = 0; i < 4; ++i) basis->shells(i + 1) = shells[i];
    basis->nshell = 4;
    basis->nprim = 12;
    basis->nbf = nbf;
    for (int k = 1; k <= 12; ++k) {
      basis->exponents(k) = 130.70932 / (k * 1.7);
      // Only primitives 4 to 6, those of the L shell, get a p coefficient; for the S shells it
      // stays 0.
      basis->coefficients(k) = qv::chem::PrimCoefRecord{0.15432897 * k, k > 3 && k < 7 ? -0.0999672 * k : 0.0, 0.0, 0.0};
    }
    basis->coefficients(2).s = 5.0e-7;  // written as 0, kept in the record
    // Far too large for a coefficient: the read-back test expects this one as 0 too, just like the
    // tiny one before it.
    basis->coefficients(3).s = 1.0e7;
    // Alpha and beta values differ everywhere, so a reader that mixed up the two sets would fail
    // the comparison.
    for (int i = 0; i < nbf; ++i) {
      eA.push_back(-20.25 + 3.1 * i);
      eB.push_back(-20.0 + 3.0 * i);
    }
    for (int i = 0; i < nbf * nmo; ++i) {
      cA.push_back(std::sin(1.0 + i) * 0.9);
      cB.push_back(std::cos(2.0 + i) * 0.8);
    }
    // Values small enough for the writer to clear. With seven coefficients per orbital, index 5 is
    // the sixth function of the first alpha orbital and index 9 the third function of the second
    // beta orbital.
    cA[5] = 3.0e-9;
    cB[9] = -4.0e-9;
    // A packed lower triangle: 7 * 8 / 2 = 28 values for each density.
    for (int i = 0; i < nbf * (nbf + 1) / 2; ++i) {
      dA.push_back(0.01 * (i + 1));
      dB.push_back(-0.02 * (i + 1));
    }
    // Three coordinates for each of three atoms make a 9 x 9 matrix, stored by columns. Both
    // halves are filled from one formula, so it is symmetric: H(2,1) = H(1,2) = 0.2 - 0.03 = 0.17.
    H.assign(81, 0.0);
    for (int i = 1; i <= 9; ++i)
      for (int j = 1; j <= i; ++j) H[(i - 1) + 9 * (j - 1)] = H[(j - 1) + 9 * (i - 1)] = 0.1 * i - 0.03 * j;
    H[2 + 9 * 1] = H[1 + 9 * 2] = 5.0e-9;  // H(3,2) and H(2,3)
  }

  // Writes the job with `wrtarc`, which replaces `group` by the form with `order` filled in. The
  // defaults ask for each optional section: beta orbitals, MP2 densities, a Hessian of dimension 9
  // and optimization cycle 3. Zeros for `mp2`, `nh` and `cycle` leave theirs out. It can change
  // the arrays, since small values are cleared in place, so compare with the job after the call,
  // not before.
  bool write(std::string& group, std::int32_t order, std::int32_t& status, std::int32_t unrestricted = 1,
             std::int32_t nh = 9, std::int32_t progress = 0, std::int32_t cycle = 3, std::int32_t mp2 = 1) {
    return wrtarc({unrestricted, "  TITLE ONE", "  TITLE TWO", 3, "STO-3G         ", 0, 1, progress},
                  {3, Z.data(), xyz.data()}, basis.get(), qv::io::archiveRun(o),
                  {nmo, energies, eA.data(), cA.data(), eB.data(), cB.data()},
                  {mp2, nbf * (nbf + 1) / 2, dA.data(), dB.data(), nh, H.data(), cycle, 0.0012345, 0.0234567}, group,
                  order, status);
  }
};

// The tolerance is relative above 1 and absolute below it: with 1e-10, a value of -75 may be off
// by 7.5e-9, one of 0.17 by 1e-10. Ten printed decimals in exponent form round by at most 5e-11
// relative, so 1e-10 leaves a margin.
void expectClose(double got, double want, double rel) {
  EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want)));
}

// Writes an archive with every optional section, checks its text, then copies it to the
// previous-archive name and reads it back piece by piece. The section reads at the end depend on
// the order in which the sections stand in the file.
TEST_F(IoTest, ArchiveReadsBackThroughEveryReader) {
  Job job;
  job.o.scfKind = 1;
  std::string group = "CNV";
  std::int32_t status = 0;
  ASSERT_TRUE(job.write(group, 2, status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(group, "C2V");
  EXPECT_EQ(job.cA[5], 0.0);  // small coefficients are cleared in the caller's arrays
  EXPECT_EQ(job.cB[9], 0.0);
  EXPECT_EQ(job.H[2 + 9], 0.0);
  EXPECT_EQ(job.H[1 + 18], 0.0);  // and the Hessian stays symmetric
  // Unlike the orbitals and the Hessian, the basis is not altered: the small coefficient becomes 0
  // only in the text.
  EXPECT_EQ(job.basis->coefficients(2).s, 5.0e-7);

  const std::string text = qvtest::readFile(file("archive"));
  std::vector<std::string> lines;
  // Splits at each newline and drops the newline itself; text after the last newline would not be
  // collected.
  for (std::size_t p = 0, q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) lines.push_back(text.substr(p, q - p));
  // Eleven characters of title plus 68 blanks: a title record is 79 columns wide.
  EXPECT_EQ(lines[0], "  TITLE ONE" + std::string(68, ' '));
  // The counts are atoms, functions, shells and primitives, two job values, then orbitals and the
  // progress mark; the labels follow in fixed columns.
  EXPECT_EQ(lines[2], "   3   7   4  12   0   1   7   0 UHF      STO-3G          OPT           C2V");
  EXPECT_EQ(lines[3], "GEOMETRY");
  // Coordinates keep seven decimals, so 0.2217732123 is stored as 0.2217732. This sets the
  // tolerance of the geometry check further down.
  EXPECT_EQ(lines[4], "  8     0.0000000     0.0000000     0.2217732");
  EXPECT_EQ(lines[7], "BASIS   ");
  EXPECT_EQ(lines[8], "   0   3   1   1   0");
  EXPECT_EQ(lines[12], "   7.6887835294E+01");
  EXPECT_NE(text.find("  0.0000000000E+00"), std::string::npos);
  EXPECT_NE(text.find("\nWAVEFUNC    STO-3G         \n"), std::string::npos);
  EXPECT_NE(text.find("\nHESSIAN   STO-3G         \n   9\n"), std::string::npos);
  // The two convergence values are cut to six decimals: 0.0234567 becomes 0.023457.
  EXPECT_NE(text.find("\nOPTCYC  \n     3  0.001234  0.023457\n"), std::string::npos);

  // The previous-archive readers take their data from fort.11, so the fresh archive has to be
  // copied there before any of them is called.
  std::filesystem::copy_file(file("archive"), file("fort.11"));
  // Geometry and point group through the molecule reader.
  std::vector<std::int32_t> Z(5), map(5);
  std::vector<double> xyz(15);
  MoleculeArrays m{qv::farray::F1<std::int32_t>(Z.data(), 5), qv::farray::F1<double>(xyz.data(), 15), qv::farray::F1<std::int32_t>(map.data(), 5)};
  // All atoms in the deck sit at the origin, so the coordinates checked below can only have come
  // from the archive.
  const std::vector<std::string> deck = iotest::deckOf({"OPT", "t", "0 1", "O 0 0 0", "H 0 0 0", "H 0 0 0", "ENDCART"});
  std::int32_t line = 1;
  DeckSettings o;
  DeckHeader head;
  rdmolin(deck, 7, line, o, m, head);
  const std::int32_t natoms = head.natoms;
  const std::string prev = head.previousGroup;
  EXPECT_EQ(natoms, 3);
  EXPECT_EQ(prev, "C2V");
  EXPECT_TRUE(head.facts.coordinatesInBohr);
  // Rounding to seven decimals is off by at most 5e-8; the bound adds a little for floating-point
  // error.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(xyz[static_cast<std::size_t>(i)], job.xyz[static_cast<std::size_t>(i)], 5.1e-8);

  // Basis through rdarcbas.
  qv::chem::BasisSetBuffer back(10, 20);
  std::string name;
  rdarcbas(name, back.get());
  EXPECT_EQ(name, "STO-3G         ");
  EXPECT_EQ(back->nshell, 4);
  EXPECT_EQ(back->nprim, 12);
  EXPECT_EQ(back->nbf, 7);
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(back->shells(s).type, job.basis->shells(s).type);
    EXPECT_EQ(back->shells(s).nprim, job.basis->shells(s).nprim);
    EXPECT_EQ(back->shells(s).firstPrim, job.basis->shells(s).firstPrim);
    EXPECT_EQ(back->shells(s).atom, job.basis->shells(s).atom);
  }
  for (int k = 1; k <= 12; ++k) {
    expectClose(back->exponents(k), job.basis->exponents(k), 1e-10);
    // Primitives 2 and 3 are the tiny and the huge coefficient, both stored as 0.
    const double s = k == 2 || k == 3 ? 0.0 : job.basis->coefficients(k).s;
    expectClose(back->coefficients(k).s, s, 1e-10);
    expectClose(back->coefficients(k).p, job.basis->coefficients(k).p, 1e-10);
  }

  // Energies, orbitals, MP2 densities, Hessian through the section readers.
  ASSERT_TRUE(openPreviousArchive());
  std::string rec;
  // Skips the two title records; the third read leaves the counts record in `rec` for parsing.
  ASSERT_EQ(qv::fortio::readRecord(kPrevArcUnit, rec), qv::fortio::IoStat::Ok);
  ASSERT_EQ(qv::fortio::readRecord(kPrevArcUnit, rec), qv::fortio::IoStat::Ok);
  ASSERT_EQ(qv::fortio::readRecord(kPrevArcUnit, rec), qv::fortio::IoStat::Ok);
  ArchiveCounts counts;
  ASSERT_TRUE(parseArchiveCounts(rec, counts));
  EXPECT_EQ(counts.nmo, 7);
  EXPECT_EQ(counts.method, "UHF     ");
  EXPECT_EQ(counts.pointGroup, "C2V");
  ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "ENERGY"));
  double e[2];
  ASSERT_TRUE(readArchiveValues(kPrevArcUnit, e));
  expectClose(e[0], job.energies[0], 1e-10);
  expectClose(e[1], job.energies[1], 1e-10);
  // Reads one orbital set: seven energies, then seven coefficients per orbital, so value i of
  // orbital mo is compared with index mo * 7 + i. The section heading must have been found just
  // before.
  auto readOrbitals = [&](const std::vector<double>& energies, const std::vector<double>& coefs) {
    std::vector<double> ev(7), c(7);
    ASSERT_TRUE(readArchiveValues(kPrevArcUnit, ev));
    for (int i = 0; i < 7; ++i) expectClose(ev[static_cast<std::size_t>(i)], energies[static_cast<std::size_t>(i)], 1e-10);
    for (int mo = 0; mo < 7; ++mo) {
      ASSERT_TRUE(readArchiveValues(kPrevArcUnit, c));  // each orbital starts a new line
      for (int i = 0; i < 7; ++i)
        expectClose(c[static_cast<std::size_t>(i)], coefs[static_cast<std::size_t>(mo * 7 + i)], 1e-10);
    }
  };
  ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "WAVEFUNC"));
  readOrbitals(job.eA, job.cA);
  ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "BETA    "));
  readOrbitals(job.eB, job.cB);
  ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "MP2DENS"));
  std::vector<double> d(28);
  ASSERT_TRUE(readArchiveValues(kPrevArcUnit, d));
  for (int i = 0; i < 28; ++i) expectClose(d[static_cast<std::size_t>(i)], job.dA[static_cast<std::size_t>(i)], 1e-10);
  // BETA heads two sections, the beta orbitals and the beta density. This finds the second because
  // the search goes on from the current position; starting again from the top would land on the
  // orbitals.
  ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "BETA"));
  ASSERT_TRUE(readArchiveValues(kPrevArcUnit, d));
  expectClose(d[27], job.dB[27], 1e-10);
  ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "HESSIAN "));
  ASSERT_EQ(qv::fortio::readRecord(kPrevArcUnit, rec), qv::fortio::IoStat::Ok);
  EXPECT_EQ(rec, "   9");
  // Row i holds the i values up to the diagonal and begins on a new line, so the triangle has to
  // be read row by row, not as one run of 45 values.
  for (int i = 1; i <= 9; ++i) {
    std::vector<double> row(static_cast<std::size_t>(i));
    ASSERT_TRUE(readArchiveValues(kPrevArcUnit, row));
    for (int j = 1; j <= i; ++j)
      expectClose(row[static_cast<std::size_t>(j - 1)], job.H[static_cast<std::size_t>((i - 1) + 9 * (j - 1))], 1e-10);
  }
  ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "OPTCYC"));
  qv::fortio::close(kPrevArcUnit);
}

TEST_F(IoTest, ClosedShellSinglePointHasOnlyItsSections) {
  Job job;
  job.o.scfKind = 0;
  job.basis->nbf = 19;  // the count as the caller gives it (no orbitals are written)
  // The job's own energy vector has only 7 entries; with `nbf` at 19 the writer would read past
  // its end.
  const std::vector<double> orbitalEnergies(19, -1.5);  // the nbf energies are written all the same
  std::string group = "C2V";
  std::int32_t status = 0;
  ASSERT_TRUE(wrtarc({0, "t1", "t2", 1, "6-31G*", 0, 1, -1}, {3, job.Z.data(), job.xyz.data()}, job.basis.get(), qv::io::archiveRun(job.o),
                     {0, job.energies, orbitalEnergies.data(), job.cA.data(), nullptr, nullptr}, {}, group, 2, status));
  const std::string text = qvtest::readFile(file("archive"));
  // The seventh count is 0 because no orbitals are passed, and the progress mark is -1.
  EXPECT_NE(text.find("\n   3  19   4  12   0   1   0  -1 RHF      6-31G*          NOOPT         C2V\n"),
            std::string::npos);
  // The leading newline restricts the search to headings at the start of a line.
  for (const char* none : {"\nBETA", "\nMP2DENS", "\nHESSIAN", "\nOPTCYC"}) EXPECT_EQ(text.find(none), std::string::npos);
  EXPECT_EQ(out(), "");
  job.o.printLevel = 2;
  // The shared write passes the 7-entry energy vectors again, so the function count must return to
  // 7 first.
  job.basis->nbf = 7;
  ASSERT_TRUE(job.write(group, 2, status));
  EXPECT_EQ(out(), "\n    ** Archive file written **\n\n");
}

TEST_F(IoTest, FrequencyCheckpointWritesFullHessianRows) {
  Job job;
  std::string group = "C2V";
  std::int32_t status = 0;
  // Progress 2 selects the full square form of the Hessian; cycle 0 and no MP2 densities leave the
  // Hessian as the last section.
  ASSERT_TRUE(job.write(group, 2, status, 0, 9, 2, 0, 0));
  const std::string text = qvtest::readFile(file("archive"));
  const std::size_t at = text.find("HESSIAN");
  ASSERT_NE(at, std::string::npos);
  // Nine rows of nine values: three lines each.
  std::size_t lines = 0;
  // Starts after the dimension record, five characters long with its newline, and counts newlines
  // up to the end of the file. That works only because nothing follows the Hessian. Lower-triangle
  // rows would give fewer than 27 lines.
  for (std::size_t p = text.find("   9\n", at) + 5; p < text.size(); p = text.find('\n', p) + 1) ++lines;
  EXPECT_EQ(lines, 27u);
  EXPECT_EQ(job.H[2 + 9], 5.0e-9);  // the full form writes the Hessian unchanged
  EXPECT_NE(text.find("   3   7   4  12   0   1   7   2 "), std::string::npos);
}

TEST_F(IoTest, ArchiveLabelsAndPointGroups) {
  // Option words and the labels expected from them, padded to 8, 8 and 4 characters. The word FREQ
  // does not settle the last label alone: the direct UMP2 row has it and still expects blanks.
  const struct {
    const char* keys;
    std::int32_t jobType;
    const char* method;
    const char* job;
    const char* freq;
  } cases[] = {
      {"RHF", 1, "RHF     ", "NOOPT   ", "    "},
      {"UHF GRADIENT", 2, "UHF     ", "NOOPT   ", "    "},
      {"RMP2", 1, "RMP2(FC)", "NOOPT   ", "    "},
      {"RMP2=FU FREQ", 1, "RMP2(FU)", "NOOPT   ", "FREQ"},
      {"UMP2 MP2DEN FREQ DIRECT", 1, "UMP2(FC)", "NOOPT   ", "    "},
      {"RHF OPT", 3, "RHF     ", "OPT     ", "    "},
      {"RHF TSOPT", 3, "RHF     ", "TSOPT   ", "    "},
      {"RHF OPT CONSTRAIN", 3, "RHF     ", "XOPT    ", "    "},
      {"RHF TSOPT CONSTRAIN=PENALTY FREQ", 3, "RHF     ", "XTSOPT  ", "FREQ"},
  };
  // Each row takes the path of a real deck: `rdopts` splits the words, `rdkeys` resets and fills
  // the settings, `arclabels` names them. The MP2 rows all have job type 1, so the raising of
  // `mp2Level` for types 2 and 3 plays no part here.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::vector<std::string> deck = iotest::deckOf({c.keys, "t"});
    std::vector<OptionWord> words;
    std::int32_t line = 1, count = 0, jobType = 0;
    rdopts(deck, 2, line, kOptionWordCapacity, count, words);
    DeckSettings o;
    std::string basis, method, job, freq;
    rdkeys(count, words, jobType, basis, o);
    EXPECT_EQ(jobType, c.jobType);
    arclabels(jobType, qv::io::archiveRun(o), method, job, freq);
    EXPECT_EQ(method, c.method);
    EXPECT_EQ(job, c.job);
    EXPECT_EQ(freq, c.freq);
  }
  // The order replaces the N of the group name: DNH with 6 gives D6H, CN with 3 gives C3. CNV with
  // order 1 becomes plain C1, names without an N stay as they are, and S2N keeps its N.
  const struct {
    const char* in;
    std::int32_t order;
    const char* out;
  } groups[] = {{"DNH", 6, "D6H"}, {"CNV", 1, "C1 "}, {"TD ", 3, "TD "}, {"CS ", 1, "CS "}, {"DIH", 0, "DIH"},
                {"   ", 1, "   "}, {"C1 ", 1, "C1 "}, {"CN ", 3, "C3 "}, {"S2N", 2, "S2N"}};
  Job job;
  for (const auto& g : groups) {
    std::string group = g.in;
    std::int32_t status = 0;
    ASSERT_TRUE(job.write(group, g.order, status, 0, 0, 0, 0, 0));
    EXPECT_EQ(group, g.out) << g.in;
    std::string peeked;
    // The copy from the previous round is still there, so it must be overwritten.
    std::filesystem::copy_file(file("archive"), file("fort.11"), std::filesystem::copy_options::overwrite_existing);
    peekpg(peeked);
    // A blank group is stored blank but reads back as C1.
    EXPECT_EQ(peeked, std::string(g.out) == "   " ? "C1 " : g.out);
  }
}

TEST_F(IoTest, ArchiveThatCannotBeWrittenFailsTheJob) {
  Job job;
  std::string group = "C2V";
  std::int32_t status = 0;
  // Renaming over a directory fails after the whole file was written: nothing is left behind.
  std::filesystem::create_directory(file("archive"));
  EXPECT_FALSE(job.write(group, 2, status));
  EXPECT_EQ(status, 1);
  // Two messages: one for the failed completion, one for the archive as a whole. The second case
  // below prints only the latter, as no file was opened.
  EXPECT_EQ(out(), "    Error completing Archive (disk full?)\n ** Unable to write Archive **\n");
  std::size_t files = 0;
  // Counts regular files only, since the directory named archive is itself an entry; zero means
  // the partly finished file was removed.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0u);
  // A job directory that is not there: the file cannot be opened.
  std::snprintf(run_.paths.jobDirectory, sizeof run_.paths.jobDirectory, "%s/missing/", dir_.c_str());
  iotest::captured().clear();
  status = 0;
  EXPECT_FALSE(job.write(group, 2, status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out(), " ** Unable to write Archive **\n");
}

TEST_F(IoTest, ResultsThatAreNoNumbersAreNotStored) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  // One case for each kind of stored result, each spoiling a single quantity; the Hessian case
  // sets both halves to keep the matrix symmetric.
  struct Case {
    const char* name;
    std::function<void(Job&)> spoil;
  } cases[] = {
      {"nan coordinate", [&](Job& j) { j.xyz[4] = nan; }},
      {"infinite energy", [&](Job& j) { j.energies[0] = -inf; }},
      {"nan orbital energy", [&](Job& j) { j.eA[3] = nan; }},
      {"nan coefficient", [&](Job& j) { j.cB[11] = nan; }},
      {"infinite density", [&](Job& j) { j.dA[2] = inf; }},
      {"nan Hessian", [&](Job& j) { j.H[4 + 9 * 3] = j.H[3 + 9 * 4] = nan; }},
  };
  std::string group = "C2V";
  std::int32_t status = 0;
  ASSERT_TRUE(Job().write(group, 2, status));
  const std::string good = qvtest::readFile(file("archive"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh job per case, so that the bad value of one case cannot cause the failure of the
    // next.
    Job job;
    c.spoil(job);
    iotest::captured().clear();
    status = 0;
    group = "C2V";
    EXPECT_FALSE(job.write(group, 2, status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out(),
              "    Archive not written: a result is not a finite number\n ** Unable to write Archive **\n");
    EXPECT_EQ(qvtest::readFile(file("archive")), good);  // the last good archive stays
  }
  // Values of an archive that are no numbers are refused by the section reader.
  for (const char* value : {"                NaN", "          -Infinity", "  1.0000000000E+999"}) {
    SCOPED_TRACE(value);
    // Each bad value fills the same 19 columns as the good one before it, so it is refused for its
    // content and not its position. The last has the form of a number but overflows a double.
    write("fort.11", std::string("ENERGY  \n  -7.4965901235E+01") + value + "\n");
    ASSERT_TRUE(openPreviousArchive());
    ASSERT_TRUE(findArchiveSection(kPrevArcUnit, "ENERGY"));
    double e[2] = {0, 0};
    iotest::captured().clear();
    EXPECT_FALSE(readArchiveValues(kPrevArcUnit, std::span<double>(e, 2)));
    // The next round rewrites and reopens fort.11, so the unit is released first.
    qv::fortio::close(kPrevArcUnit);
  }
}

TEST_F(IoTest, BasisOfThePreviousArchiveMustFitAndBeThere) {
  qv::chem::BasisSetBuffer back(10, 20);
  std::string name;
  // No fort.11 has been written yet, so this is the case of a missing archive.
  EXPECT_EQ(stopOf([&] { rdarcbas(name, back.get()); }).reason, "Cannot read basis from previous archive");
  Job job;
  std::string group = "C2V";
  std::int32_t status = 0;
  ASSERT_TRUE(job.write(group, 2, status));
  std::string text = qvtest::readFile(file("archive"));
  // Keeps the titles, counts and geometry but no BASIS heading, which gives a stop reason of its
  // own: "find" instead of "read".
  write("fort.11", text.substr(0, text.find("BASIS")));
  const iotest::Stopped none = stopOf([&] { rdarcbas(name, back.get()); });
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.reason, "Cannot find basis in previous archive");
  write("fort.11", text);
  qv::chem::BasisSetBuffer small(3, 20);
  iotest::captured().clear();
  EXPECT_EQ(stopOf([&] { rdarcbas(name, small.get()); }).reason, "Cannot read basis from previous archive");
  EXPECT_EQ(out(), "\n  The basis of the previous archive does not fit: 4 shells, 12 primitives (room for 3 and 20)\n\n");
  // The sizes are checked before anything is stored, so the buffer that is too small stays empty.
  EXPECT_EQ(small->nshell, 0);
  // A shell naming primitives past the end of the table.
  std::string bad = text;
  // Both strings are five 4-column fields, so the record keeps its length. Three primitives from
  // 11 on would end at 11 + 3 - 1 = 13, past the 12 in the table.
  bad.replace(bad.find("   0   3  10   3   0"), 20, "   0   3  11   3   0");
  write("fort.11", bad);
  iotest::captured().clear();
  EXPECT_EQ(stopOf([&] { rdarcbas(name, back.get()); }).reason, "Cannot read basis from previous archive");
  EXPECT_EQ(out(), "\n  Invalid shell 4 in the basis of the previous archive\n\n");
  // The last coefficient line missing.
  write("fort.11", text.substr(0, text.rfind('\n', text.find("ENERGY") - 2) + 1));
  // The cut falls at the newline before the last line ahead of ENERGY, so the counts still promise
  // 12 primitives but the file ends early.
  EXPECT_EQ(stopOf([&] { rdarcbas(name, back.get()); }).reason, "Cannot read basis from previous archive");
}

}  // namespace
