// The archive head and Hessian as the properties back end reads them, and the mass tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/job_archive.h"
#include "qv/property/masses.h"
#include "qv/property/prop_stop.h"

using qv::property::JobArchive;
using qv::property::MassTables;
using qv::property::PropStop;
using qv::property::builtinMasses;

using namespace qv;

namespace {

// A two-atom archive; progress and the Hessian's rows as given.
JobArchive archiveWith(int progress, const std::vector<std::string>& hessian, const char* kind = "FREQ") {
  JobArchive a;
  char counts[128];
  // Eight counts of four columns come first, so the basis name starts at column 42, the NOOPT
  // field at 58 and the kind at 67, counted from 0. Tests that replace text in this line rely on
  // these widths.
  std::snprintf(counts, sizeof counts, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s %-8s %-4s %-3s", 2, 0, 0, 0, 0, 1, 0,
                progress, "RHF", "3-21G", "NOOPT", kind, "DIH");
  a.lines = {"title", "", counts, "GEOMETRY", "  1     0.0000000     0.0000000     0.7000000",
             "  1     0.0000000     0.0000000    -0.7000000", "ENERGY  ",
             "  -1.1229402000E+00  0.0000000000E+00"};
  a.lines.insert(a.lines.end(), hessian.begin(), hessian.end());
  return a;
}

// Writes four values a line, each 19 columns wide. A newline comes only between lines, so five
// values give one break and four give none.
std::string row(const std::vector<double>& v) {
  std::string s;
  char b[32];
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::snprintf(b, sizeof b, "%19.10E", v[i]);
    s += b;
    if (i % 4 == 3 && i + 1 < v.size()) s += "\n";
  }
  return s;
}

// Element (i, j) is 0.01 i + 0.001 j, so a value shows its own place: 0.052 is row 5, column 2.
// Each row starts on a new line; for n = 6, rows 5 and 6 take two lines each.
std::vector<std::string> lowerTriangle(int n) {
  std::vector<std::string> l = {"HESSIAN   3-21G", "   " + std::to_string(n)};
  for (int i = 1; i <= n; ++i) {
    std::vector<double> r;
    for (int j = 1; j <= i; ++j) r.push_back(0.01 * i + 0.001 * j);
    std::string t = row(r);
    std::size_t at = 0, nl;
    while ((nl = t.find('\n', at)) != std::string::npos) {
      l.push_back(t.substr(at, nl - at));
      at = nl + 1;
    }
    l.push_back(t.substr(at));
  }
  return l;
}

}  // namespace

TEST(JobArchiveHead, GeometryIsReadInBohrWithItsKind) {
  JobArchive a = archiveWith(0, {});
  parseArchiveHead(a);
  ASSERT_EQ(a.counts.natoms, 2);
  EXPECT_EQ(a.atoms.z, (std::vector<std::int32_t>{1, 1}));
  EXPECT_DOUBLE_EQ(a.atoms.coords[2], 0.7);
  EXPECT_DOUBLE_EQ(a.atoms.coords[5], -0.7);
  EXPECT_EQ(a.kind, "FREQ");
  double e[2];
  EXPECT_TRUE(readArchiveEnergies(a, e));
  EXPECT_DOUBLE_EQ(e[0], -1.1229402);
  JobArchive ts = archiveWith(0, {}, "");
  // The kind field is blank here, and TSOPT in the field before it makes the archive a PART one.
  ts.lines[2].replace(58, 8, "TSOPT   ");
  parseArchiveHead(ts);
  EXPECT_EQ(ts.kind, "PART");
  JobArchive mid = archiveWith(0, {});
  // The title outranks the counts line, whose kind field still says FREQ.
  mid.lines[0] = "INTERMEDIATE ARCHIVE FILE";
  parseArchiveHead(mid);
  EXPECT_EQ(mid.kind, "PART");
}

TEST(JobArchiveHead, ATruncatedHeadStopsWithItsStage) {
  struct Case {
    std::size_t keep;
    const char* stage;
  };
  // Two lines kept leave out the counts line, four leave out both atoms and five only the second
  // one. Both atom cases report loc = 5.
  for (const Case& c : {Case{2, "loc =  3"}, Case{4, "loc =  5"}, Case{5, "loc =  5"}}) {
    SCOPED_TRACE(c.keep);
    JobArchive a = archiveWith(0, {});
    a.lines.resize(c.keep);
    OutputCapture cap;
    try {
      parseArchiveHead(a);
      FAIL() << "read a truncated archive";
    } catch (const PropStop& s) {
      EXPECT_EQ(s.status, 1);
      EXPECT_STREQ(s.what(), "Bad archive");
    }
    EXPECT_NE(cap.text().find(c.stage), std::string::npos) << cap.text();
  }
}

TEST(JobArchiveHead, NumbersThatAreNoNumbersOrNoMoleculesAreRefused) {
  // Each a coordinate of the first atom (14 columns from column 4).
  for (const char* x :
       {"           nan", "          -inf", "        1e+308", "       1.0E+06", "     1.0D+300"}) {
    SCOPED_TRACE(x);
    JobArchive a = archiveWith(0, {});
    // 1e+308 and 1.0E+06 are finite, so a check for nan and infinity alone would let them through:
    // the size of a coordinate has to be limited too. The D exponent is Fortran's form.
    a.lines[4].replace(3, 14, x);
    OutputCapture cap;
    try {
      parseArchiveHead(a);
      FAIL() << "read the geometry";
    } catch (const PropStop& s) {
      EXPECT_EQ(s.status, 1);
    }
  }
  for (const char* energy :
       {"                NAN  0.0000000000E+00", "  1.0000000000E+999  0.0000000000E+00"}) {
    SCOPED_TRACE(energy);
    JobArchive a = archiveWith(0, {});
    // A bad energy does not stop the head from being parsed; it shows only in the false result of
    // readArchiveEnergies. 1E+999 is beyond the range of a double.
    a.lines[7] = energy;
    parseArchiveHead(a);
    OutputCapture cap;
    double e[2];
    EXPECT_FALSE(readArchiveEnergies(a, e));
  }
  std::vector<std::string> hessian = lowerTriangle(6);
  // Index 4 is row 3 of the triangle, after two heading lines and rows 1 and 2; columns 19 to 37
  // hold its second value.
  hessian[4].replace(19, 19, "                nan");
  JobArchive a = archiveWith(0, hessian);
  parseArchiveHead(a);
  OutputCapture cap;
  std::vector<double> H;
  EXPECT_NE(readArchiveHessian(a, 6, H), 0);
  EXPECT_NE(cap.text().find("not a finite number"), std::string::npos) << cap.text();
}

TEST(JobArchiveHessian, TheLowerTriangleIsMirroredAndBadSectionsAreRefused) {
  {
    JobArchive a = archiveWith(0, lowerTriangle(6));
    parseArchiveHead(a);
    std::vector<double> H;
    ASSERT_EQ(readArchiveHessian(a, 6, H), 0);
    // Row 5, column 2 and its mirror image: both must be 0.052, though the archive holds the value
    // once.
    EXPECT_DOUBLE_EQ(H[4 + 6 * 1], 0.01 * 5 + 0.001 * 2);
    EXPECT_DOUBLE_EQ(H[1 + 6 * 4], 0.01 * 5 + 0.001 * 2);
    EXPECT_DOUBLE_EQ(H[5 + 6 * 5], 0.066);
  }
  struct Case {
    int progress, n;
    bool section;
    int status;
    const char* message;
  };
  // A 6 x 6 section asked for as 9 x 9, no section at all, and a full section in an archive with a
  // progress count of 4. In the last, the count decides, not the number of values present.
  for (const Case& c : {Case{0, 9, true, 2, "Hessian in Archive incompatible with current system"},
                        Case{0, 6, false, 1, "No Hessian information found in Archive"},
                        Case{4, 6, true, 3, "Hessian in Archive incomplete"}}) {
    SCOPED_TRACE(c.message);
    JobArchive a = archiveWith(c.progress, c.section ? lowerTriangle(6) : std::vector<std::string>{});
    OutputCapture cap;
    parseArchiveHead(a);
    std::vector<double> H;
    EXPECT_EQ(readArchiveHessian(a, c.n, H), c.status);
    EXPECT_TRUE(H.empty());
    EXPECT_NE(cap.text().find(c.message), std::string::npos) << cap.text();
  }
}

TEST(Masses, DefaultsIsotopesAndTheParameterFile) {
  const MassTables builtin = builtinMasses();
  const std::vector<std::int32_t> z = {1, 8, 6, 1, 7};
  std::vector<double> m(5);
  const std::vector<std::int32_t> none(5, 0);
  atommasses(builtin, 5, z.data(), none.data(), m.data(), 0);
  EXPECT_EQ(m, (std::vector<double>{1.00797, 15.999, 12.0, 1.00797, 14.00307400}));
  // Isotopes are given as mass numbers, with 0 for the element's default mass.
  const std::vector<std::int32_t> deuterium = {2, 0, 13, 0, 0};
  atommasses(builtin, 5, z.data(), deuterium.data(), m.data(), 0);
  EXPECT_DOUBLE_EQ(m[0], 2.01410178);
  EXPECT_DOUBLE_EQ(m[2], 13.00335484);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qv_property_mass_test." + std::to_string(::getpid()));
  {
    // The inner block closes the stream, which writes the text out before readmassfile opens the
    // file.
    std::ofstream f(file);
    // A 0 record names an element and its default mass; a 1 record gives pairs of mass number and
    // mass for the element named before it. So 13 13.5 belongs to carbon and 2 2.5 to hydrogen.
    // The record for element 105 ends the reading, yet the call returns true.
    f << "# a comment\n! another\n\n1 1 99.0\n0 6 C 12.0\n1 12 12.0 13 13.5\n0 1 H 1.008\n1 2 2.5 0 1.0079\n"
         "0 105 Xx 1.0\n0 8 O 16.5\n";
  }
  MassTables t = builtinMasses();
  OutputCapture cap;
  ASSERT_TRUE(readmassfile(file.string(), t));
  std::filesystem::remove(file);
  EXPECT_NE(cap.text().find("Bad atomic number 105 in mass file"), std::string::npos);
  const std::vector<std::int32_t> iso = {2, 0, 13, 0, 0};
  atommasses(t, 5, z.data(), iso.data(), m.data(), 0);
  EXPECT_DOUBLE_EQ(m[0], 2.5);
  EXPECT_DOUBLE_EQ(m[1], 15.999);  // oxygen came after the bad line: not read
  EXPECT_DOUBLE_EQ(m[2], 13.5);
  EXPECT_DOUBLE_EQ(m[3], 1.008);
  EXPECT_DOUBLE_EQ(m[4], 14.00307400);  // no records of nitrogen any more
  atommasses(t, 5, z.data(), none.data(), m.data(), 1);
  EXPECT_DOUBLE_EQ(m[0], 1.0079);  // AVGMASS: the record of mass number 0
  // The file gives carbon no pair for mass number 0, so its default mass is used.
  EXPECT_DOUBLE_EQ(m[2], 12.0);
  EXPECT_FALSE(readmassfile("/nonexistent/params.MASS", t));
}

TEST(JobArchiveSections, CorrelatedDensityWithAndWithoutItsBetaPart) {
  // nbf = 2: three packed values per spin.
  auto archive = [](const std::vector<std::string>& tail) {
    JobArchive a = archiveWith(0, {});
    // Columns 4 to 7 hold the number of basis functions; a packed 2 x 2 triangle has 2 * 3 / 2 = 3
    // values. The change has to come before parseArchiveHead, which reads this line.
    a.lines[2].replace(4, 4, "   2");
    a.lines.insert(a.lines.end(), tail.begin(), tail.end());
    parseArchiveHead(a);
    return a;
  };
  const std::string three = row({0.5, 0.25, 0.125});
  std::vector<double> alpha, beta;
  EXPECT_EQ(readpostdens(archive({"MP2DENS ", three}), false, alpha, beta), 0);
  EXPECT_EQ(alpha, (std::vector<double>{0.5, 0.25, 0.125}));
  EXPECT_EQ(readpostdens(archive({"POSTHFDE", three, "BETA    ", row({1.0, 2.0, 3.0})}), true, alpha, beta), 0);
  EXPECT_EQ(beta, (std::vector<double>{1.0, 2.0, 3.0}));
  // Unrestricted without the beta part: the alpha part is read, the density reported missing.
  alpha.clear();
  EXPECT_EQ(readpostdens(archive({"MP2DENS ", three}), true, alpha, beta), 1);
  EXPECT_EQ(alpha.size(), 3u);
  EXPECT_EQ(readpostdens(archive({}), false, alpha, beta), 1);
}

TEST(JobArchiveHead, KindsOfWaveFunctionAndCorePotentials) {
  struct Case {
    const char* title;
    const char* basis;
    std::vector<std::string> tail;
    int semi, pseudo, wave;
    bool foreign;
  };
  // In semi and pseudo, -1 stands for none. LACVP* and LAV3P give their core potential by name;
  // for 6-31G* the first readable PSEUDOPT line counts, even when it says -1.
  const std::vector<Case> cases = {
      {"title", "PM3", {"PSEUDOPT 18"}, 1, -1, 1, false},   // semi-empirical: no PSEUDOPT scan
      {"title", "AM1", {}, 2, -1, 1, false},
      {"title", "MNDO", {}, 0, -1, 1, false},
      {"title", "LACVP*", {}, -1, 18, 1, false},
      {"title", "LAV3P", {}, -1, 10, 1, false},
      {"title", "6-31G*", {"PSEUDOPT  x", "PSEUDOPT  12"}, -1, 12, 1, false},  // an unreadable line is passed over
      {"title", "6-31G*", {"PSEUDOPT  -1", "PSEUDOPT  12"}, -1, -1, 1, false},
      {"QUORVEL MECHANICS archive", "MMFF94", {}, -1, -1, 0, false},
      {"QUORVEL DENSITY FUNCTIONAL", "6-31G*", {}, -1, -1, 0, false},
      {"from GAUSSIAN98", "6-31G*", {}, -1, -1, 1, true},
      {"GAUSSIAN9 with Mulliken", "6-31G*", {}, -1, -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + c.basis);
    JobArchive a = archiveWith(0, c.tail);
    a.lines[0] = c.title;
    std::string basis = c.basis;
    // Padding to the full 15 columns keeps the later fields in place; a bare 6-31G* would shift
    // them left by 9.
    basis.resize(15, ' ');
    a.lines[2].replace(42, 15, basis);
    parseArchiveHead(a);
    EXPECT_EQ(a.semiEmpirical, c.semi);
    EXPECT_EQ(a.pseudo, c.pseudo);
    EXPECT_EQ(a.wavefunction, c.wave);
    EXPECT_EQ(a.foreign, c.foreign);
  }
}
