// The SYBYL parameter file and term builders on a small file written here: wildcard and exact
// rows, polar hydrogens, the missing-parameter paths, the torsion forms, and the energies against
// a direct evaluation of the file's numbers.
#include "ff_fixture.h"

#include "../../mm/tests/mm_output.h"
#include "../../typing/tests/suite_fixture.h"
#include "qv/energy/terms.h"
#include "qv/mm/mm_options.h"
#include "qv/params/fill_ff.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/param_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

using namespace qv;
using qv::mm::ForceField;
using qv::mm::MmCalcData;
using qv::mm::RUN_DEFZERO;
using qv::mm::RUN_EXTENDTYPES;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string vdwBlock(int lines) {
  std::string s = "VDW\n";
  for (int k = 1; k <= lines; ++k) s += std::to_string(k) + " " + std::to_string(1.0 + 0.05 * k) + " 0.1\n";
  return s;
}

// Types: C.3 1, O.3 8, H 13, F 16. The C-H and O-H rows have a wildcard first and an exact row
// after it (the later row wins); H-C-H and C-O-H have exact bends, the rest the C-centred wildcard.
std::string fileText(int vdwLines = 32) {
  return "# parameters for the tests\n"
         "STRETCH\n"
         "0 13 1 1.000 500.0\n"
         "1 13 1 1.100 662.0\n"
         "# a comment inside the block\n"
         "8 13 1 0.950 700.0\n"
         "1 8 1 1.430 600.0\n"
         "2 9 2 1.220 1400.0\n"
         "ENDSTRETCH\n" +
         vdwBlock(vdwLines) +
         "BEND\n"
         "0 1 0 109.5 0.024\n"
         "13 1 13 109.0 0.020\n"
         "1 8 13 108.5 0.040\n"
         "ENDBEND\n"
         "OOPLANE\n"
         "2 0.50\n"
         "END-OOPLANE\n"
         "TORSION\n"
         "13 1 8 13 1 5.0 2\n"
         "ENDTORSION\n";
}

// Methanol, and with F for one methyl hydrogen: the C-F stretch and F-C-O-H torsion are missing.
const std::vector<double> kXyz{-0.0466, 0.6640, 0.0, -0.0466, -0.7578, 0.0, -1.0882, 0.9829, 0.0, 0.4385, 1.0900, 0.8910,
                               0.4385, 1.0900, -0.8910, 0.8634, -1.0703, 0.0};
const std::vector<std::array<std::int32_t, 3>> kBonds{{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {2, 6, 1}};

class SybylFill : public fftest::ScratchInstall {
 protected:
  void SetUp() override {
    openInstall("sybyl");
    write(fileText());
  }
  // The tables keep the file a fill read: a file written anew is read by the next fill, and the
  // tests after these read the shipped one.
  void TearDown() override {
    closeInstall();
    fftest::tables().sybyl = {};
  }
  void write(const std::string& text) {
    writeParams("params.SYB", text);
    fftest::tables().sybyl = {};
  }
  using Run = fftest::FillRun;
  Run fill(std::int32_t fluorine, std::uint32_t extraFlags, const char* keys = "SYBYL PURE") {
    std::vector<std::int32_t> z{6, 8, 1, 1, 1, 1};
    if (fluorine) z[2] = 9;
    fftest::Prepared p = fftest::prepare(z, kXyz, kBonds, keys);
    p.mol->runFlags |= extraFlags;
    return fftest::fillPrepared(std::move(p));
  }
};

double dist(const std::vector<double>& x, int a, int b) {
  double s = 0;
  for (int c = 0; c < 3; ++c) s += (x[3 * a + c] - x[3 * b + c]) * (x[3 * a + c] - x[3 * b + c]);
  return std::sqrt(s);
}
double angle(const std::vector<double>& x, int a, int b, int c) {
  double uv = 0, uu = 0, vv = 0;
  for (int k = 0; k < 3; ++k) {
    const double u = x[3 * a + k] - x[3 * b + k], v = x[3 * c + k] - x[3 * b + k];
    uv += u * v, uu += u * u, vv += v * v;
  }
  return std::acos(uv / std::sqrt(uu * vv)) * 180 / kPi;
}
double dihedral(const std::vector<double>& x, int i, int j, int k, int l) {
  double b1[3], b2[3], b3[3];
  for (int c = 0; c < 3; ++c) b1[c] = x[3 * j + c] - x[3 * i + c], b2[c] = x[3 * k + c] - x[3 * j + c], b3[c] = x[3 * l + c] - x[3 * k + c];
  auto cross = [](const double* a, const double* b, double* o) {
    o[0] = a[1] * b[2] - a[2] * b[1], o[1] = a[2] * b[0] - a[0] * b[2], o[2] = a[0] * b[1] - a[1] * b[0];
  };
  double n1[3], n2[3], m[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  const double lb2 = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  cross(n1, b2, m);
  const double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  const double yy = (m[0] * n2[0] + m[1] * n2[1] + m[2] * n2[2]) / lb2;
  return std::atan2(yy, xx);
}

TEST_F(SybylFill, MethanolTermsFromTheFile) {
  Run r = fill(0, 0);
  ASSERT_EQ(r.rc, 0) << r.output;
  EXPECT_EQ(r.notice, 0);
  EXPECT_EQ(r.p.mol->opts.forceField, ForceField::sybyl);
  const MmCalcData& d = *r.p.calc;
  EXPECT_EQ(d.atomTypes, (std::vector<std::int32_t>{1, 8, 13, 13, 13, 13}));
  ASSERT_EQ(d.nStretch2, 5);
  // Rows in atom order: C-O, C-H x3, O-H; the exact rows won over the earlier wildcard.
  EXPECT_DOUBLE_EQ(d.stretchR0[0], 1.43);
  EXPECT_DOUBLE_EQ(d.stretchR0[1], 1.10);
  EXPECT_DOUBLE_EQ(d.stretchK[1], 662.0 / 143.9325);
  EXPECT_DOUBLE_EQ(d.stretchR0[4], 0.95);
  EXPECT_EQ(d.nHarmBend, 7);  // 3 H-C-H, 3 H-C-O, 1 C-O-H
  EXPECT_EQ(d.nOop, 0);
  ASSERT_EQ(d.nTorsion, 3);
  for (std::int32_t t = 0; t < 3; ++t) {
    EXPECT_DOUBLE_EQ(d.torsionParams[4 * t + 1], -5.0);  // n = 2: V2 = -V ...
    EXPECT_DOUBLE_EQ(d.torsionExtra[static_cast<std::size_t>(t)], 10.0);  // ... and a constant of 2V
  }
  // The hydroxyl hydrogen is polar: its own class, and R* with the O.3 acceptor shrunk by 0.7.
  EXPECT_EQ(d.vdwTypeCount, 4);
  EXPECT_NE(d.vdwIndex[5], d.vdwIndex[2]);
  const std::int32_t m = d.vdwTypeCount, o = d.vdwIndex[1], hp = d.vdwIndex[5];
  EXPECT_NEAR(d.vdwParamA[static_cast<std::size_t>(std::min(o, hp) * m + std::max(o, hp))], 0.7 * (1.4 + 1.65), 1e-12);
  EXPECT_DOUBLE_EQ(d.elec14FactorUsed, 1.0);

  // Energies against the file's numbers evaluated directly: (k/2)(r - r0)^2, (k/2)(theta - theta0)^2
  // in degrees, V/2 (1 + cos 2 phi).
  const std::vector<double>& x = r.p.mol->coords;
  double es = 0.5 * 600 * std::pow(dist(x, 0, 1) - 1.43, 2) + 0.5 * 700 * std::pow(dist(x, 1, 5) - 0.95, 2);
  for (int h : {2, 3, 4}) es += 0.5 * 662 * std::pow(dist(x, 0, h) - 1.10, 2);
  double eb = 0.5 * 0.040 * std::pow(angle(x, 0, 1, 5) - 108.5, 2);
  for (auto [a, b] : {std::pair{2, 3}, {2, 4}, {3, 4}}) eb += 0.5 * 0.020 * std::pow(angle(x, a, 0, b) - 109.0, 2);
  for (int h : {2, 3, 4}) eb += 0.5 * 0.024 * std::pow(angle(x, h, 0, 1) - 109.5, 2);
  double et = 0;
  for (int h : {2, 3, 4}) et += 2.5 * (1 + std::cos(2 * dihedral(x, h, 0, 1, 5)));
  std::vector<double> cache(2 * static_cast<std::size_t>(d.nStretch2)), grad(18, 0.0);
  double s = 0, b = 0, t = 0;
  energy::EGbond1(d.nStretch2, x.data(), d.stretchAtoms.data(), d.stretchR0.data(), d.stretchK.data(), 0, 0,
                  cache.data(), &s, grad.data(), nullptr, r.p.calc.get());
  energy::EGbend1(d.nHarmBend, x.data(), d.harmBendAtoms.data(), d.harmBendParams.data(), 0, 0, cache.data(), &b,
                  grad.data(), nullptr, r.p.calc.get());
  energy::EGtor3(d.nTorsion, x.data(), d.torsionAtoms.data(), d.torsionParams.data(), 0, 0, cache.data(), &t,
                 grad.data(), nullptr, r.p.calc.get());
  EXPECT_NEAR(s, es, 1e-8 * es);
  EXPECT_NEAR(b, eb, 1e-8 * eb);
  EXPECT_NEAR(t, et, 1e-8 * et);
}

// A C-F bond and the F-C-O-H torsion have no row: left out, taken from the geometry, or generic.
TEST_F(SybylFill, MissingParametersByKeyword) {
  const std::vector<double>& x = kXyz;
  const double cf = std::sqrt(std::pow(x[6] - x[0], 2) + std::pow(x[7] - x[1], 2));
  const struct {
    std::uint32_t flags;
    std::int32_t stretches, torsions;
    double r0, k;
  } cases[] = {
      {0, 4, 3, 0, 0},                                      // neither: no C-F row, default V3 0.2
      {RUN_DEFZERO, 5, 2, cf, 600.0 / 143.9325},            // the current length, 600; the torsion dropped
      {RUN_EXTENDTYPES, 5, 3, 1.5, 640.0 / 143.9325},       // generic values
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Run r = fill(1, c.flags);
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(r.notice, 1);
    const MmCalcData& d = *r.p.calc;
    EXPECT_EQ(d.nStretch2, c.stretches);
    EXPECT_EQ(d.nTorsion, c.torsions);
    bool cfRow = false;
    for (std::int32_t s = 0; s < d.nStretch2; ++s)
      if (d.stretchAtoms[2 * s] == 0 && d.stretchAtoms[2 * s + 1] == 2) {
        cfRow = true;
        EXPECT_NEAR(d.stretchR0[s], c.r0, 1e-12);
        EXPECT_NEAR(d.stretchK[s], c.k, 1e-12);
      }
    EXPECT_EQ(cfRow, c.stretches == 5);
    if (c.flags == 0) {
      // The uncovered torsion carries the default threefold 0.2.
      bool found = false;
      for (std::int32_t t = 0; t < d.nTorsion; ++t)
        if (d.torsionAtoms[8 * t] == 2 || d.torsionAtoms[8 * t + 3] == 2) {
          found = true;
          EXPECT_DOUBLE_EQ(d.torsionParams[4 * t + 2], 0.2);
        }
      EXPECT_TRUE(found);
    }
  }
}

// Formaldehyde: the sp2 carbon gets one out-of-plane row from the file (k/2 times the squared
// distance from the plane of its neighbours), the carbonyl oxygen none.
TEST_F(SybylFill, OutOfPlaneAtTheTrigonalCarbonOnly) {
  const std::vector<double> xyz{0, 0, 0, 1.21, 0, 0, -0.55, 0.94, 0, -0.55, -0.94, 0};
  fftest::Prepared p = fftest::prepare({6, 8, 1, 1}, xyz, {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}}, "SYBYL PURE");
  std::int32_t notice = 0;
  mmtest::CaptureOutput out;
  ASSERT_EQ(params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice), 0)
      << out.text();
  const MmCalcData& d = *p.calc;
  EXPECT_EQ(d.atomTypes, (std::vector<std::int32_t>{2, 9, 13, 13}));
  ASSERT_EQ(d.nOop, 1);
  EXPECT_EQ(d.oopAtoms[1], 0);
  EXPECT_EQ((std::vector<std::int32_t>{d.oopAtoms[0], d.oopAtoms[2], d.oopAtoms[3]}), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(d.oopK[0], 0.25);
  std::vector<double> bent = xyz;
  bent[2] = 0.2;  // the carbon 0.2 A out of its neighbours' plane
  double e = 0;
  std::vector<double> grad(12, 0.0);
  energy::EGoopPl(d.nOop, bent.data(), d.oopAtoms.data(), d.oopK.data(), 0, 0, &e, grad.data(), nullptr, p.calc.get());
  EXPECT_NEAR(e, 0.5 / 2 * 0.04, 1e-12);
}

// An iron atom no SYBYL rule fits gets a made X type; with EXTEND its pairs take the generic
// values of iron (radius 2.46 A), not of the element its type number would name.
TEST_F(SybylFill, MadeTypesPairAsTheirOwnElement) {
  const std::vector<double> xyz{0.0, 0.0, 0.117790, 0.0, 0.755453, -0.471161, 0.0, -0.755453, -0.471161, 4, 0, 0};
  fftest::Prepared p = fftest::prepare({8, 1, 1, 26}, xyz, {{1, 2, 1}, {1, 3, 1}}, "SYBYL");
  std::int32_t notice = 0;
  mmtest::CaptureOutput out;
  ASSERT_EQ(params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice), 0)
      << out.text();
  const MmCalcData& d = *p.calc;
  EXPECT_GT(d.atomTypes[3], 31);
  EXPECT_EQ(notice, 1);
  const std::int32_t m = d.vdwTypeCount, fe = d.vdwIndex[3], h = d.vdwIndex[1];
  EXPECT_DOUBLE_EQ(d.vdwParamA[static_cast<std::size_t>(std::min(fe, h) * m + std::max(fe, h))], 2.46 + 1.2);
  EXPECT_DOUBLE_EQ(d.vdwParamA[static_cast<std::size_t>(fe * m + fe)], 2 * 2.46);
}

TEST_F(SybylFill, BrokenFilesFailTheFill) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"STRETCH\nENDSTRETCH\n" + vdwBlock(31), "Insufficient VdW information is present\n"},  // then the file ends
      {fileText(31), "Error in Determining Sybyl Bond terms\n"},  // BEND read as a 32nd line
      {"VDW\n", "No bond-stretch information was found\n"},
      {"STRETCH\n1 13 1 1.1\nENDSTRETCH\n" + vdwBlock(32), "Error in Determining Sybyl Bond terms\n"},
      {"STRETCH\nENDSTRETCH\n" + vdwBlock(32), "No angle-bending information was found\n"},
      {"STRETCH\nENDSTRETCH\n" + vdwBlock(32) + "BEND\nENDBEND\n", "No torsional information was found\n"},
  };
  for (const auto& c : cases) {
    write(c.text);
    Run r = fill(0, 0);
    EXPECT_EQ(r.rc, 6) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << " not in:\n" << r.output;
  }
  // A '#' line inside the VDW block is a malformed line.
  std::string text = fileText();
  text.insert(text.find("VDW\n") + 4, "# no comments here\n");
  write(text);
  EXPECT_EQ(fill(0, 0).rc, 6);
  // With EXTEND a broken file still falls back to the generic field.
  write(fileText(31));
  Run x = fill(0, 0, "SYBYL");
  EXPECT_EQ(x.rc, 0);
  EXPECT_EQ(x.notice, 1);
}

// The file is read by the first fill and kept: a later fill needs it no more, and at print level 6
// lists the same parameter rows. A broken file is kept as its failure only until the next fill
// reads it again.
TEST_F(SybylFill, TheFileIsReadOnceAndKept) {
  Run first = fill(0, 0, "SYBYL PURE PRINTLEV=6");
  ASSERT_EQ(first.rc, 0) << first.output;
  ASSERT_TRUE(fftest::tables().sybyl.loaded);
  writeParams("params.SYB", "");
  Run second = fill(0, 0, "SYBYL PURE PRINTLEV=6");
  ASSERT_EQ(second.rc, 0) << second.output;
  EXPECT_EQ(second.output, first.output);
  EXPECT_NE(second.output.find("\nSybyl Bend Parameters:\n"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("\nSybyl Out-of-Plane Bending Parameters:\n   2     0.5000\n"),
            std::string::npos)
      << second.output;
  fftest::tables().sybyl = {};
  Run broken = fill(0, 0);
  EXPECT_EQ(broken.rc, 6);
  EXPECT_FALSE(fftest::tables().sybyl.loaded);
  write(fileText());
  EXPECT_EQ(fill(0, 0).rc, 0);
}

}  // namespace

namespace {

// The shipped file is what the converter makes from Debian's libghemical-data tables.
TEST(SybylShippedFile, IsTheConvertersOutput) {
  const std::string source = "/usr/share/libghemical/3.0.0/param_mm/tripos52";
  if (!std::ifstream(source + "/parameters1.txt")) GTEST_SKIP() << "libghemical-data is not installed";
  EXPECT_TRUE(fftest::converterOutput("make_sybyl.py", source, "params.SYB") == fftest::shippedText("params.SYB"));
}

// Benzene with the shipped file: the aromatic C-C and C-H rows (constants doubled from the
// source's k (r - r0)^2), trigonal bends, twofold aromatic torsions; nothing missing.
TEST_F(SybylFill, ShippedFileParameterisesBenzene) {
  std::filesystem::copy_file(suite::sourcePath("data/params/params.SYB"), dir_ / "params" / "params.SYB",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<std::int32_t> z(12, 6);
  std::vector<double> xyz;
  std::vector<std::array<std::int32_t, 3>> bonds;
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3;
    xyz.insert(xyz.end(), {1.395 * std::cos(a), 1.395 * std::sin(a), 0.0});
    bonds.push_back({k + 1, (k + 1) % 6 + 1, 5});
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3;
    xyz.insert(xyz.end(), {2.479 * std::cos(a), 2.479 * std::sin(a), 0.0});
    z[6 + k] = 1;
    bonds.push_back({k + 1, k + 7, 1});
  }
  fftest::Prepared p = fftest::prepare(z, xyz, bonds, "SYBYL PURE");
  std::int32_t notice = -1;
  mmtest::CaptureOutput out;
  ASSERT_EQ(params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice), 0)
      << out.text();
  const MmCalcData& d = *p.calc;
  EXPECT_EQ(notice, 0) << out.text();
  EXPECT_EQ(d.atomTypes[0], 3);
  ASSERT_EQ(d.nStretch2, 12);
  for (std::int32_t s = 0; s < 12; ++s) {
    const bool ring = d.stretchAtoms[2 * s + 1] < 6;
    EXPECT_DOUBLE_EQ(d.stretchR0[s], ring ? 1.395 : 1.084) << s;
    EXPECT_DOUBLE_EQ(d.stretchK[s] * 143.9325, ring ? 2800.0 : 1384.0) << s;
  }
  EXPECT_EQ(d.nHarmBend, 18);
  for (std::int32_t b = 0; b < d.nHarmBend; ++b) EXPECT_NEAR(d.harmBendParams[2 * b] * 180 / kPi, 120, 1e-8);
  EXPECT_EQ(d.nTorsion, 24);
}

}  // namespace
