// Force-field selection: each code reaches its fill entry, failures walk the chain only with
// EXTEND (and, past MMFF94, only in the builder), and every attempt starts from the record and
// connection table as they came in.
#include "ff_fixture.h"

#include "../../mm/tests/mm_output.h"
#include "../../typing/tests/suite_fixture.h"
#include "qv/mm/mm_options.h"
#include "qv/params/fill_ff.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/param_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace qv;
using qv::mm::ForceField;
using qv::mm::RUN_BUILDER;
using qv::mm::RUN_EXTENDTYPES;
using qv::params::freeMmffSections;
using qv::typing::ParamFile;
using qv::typing::resetMerckTypes;

namespace {

const std::vector<double> kWaterXyz{0.0, 0.0, 0.117790, 0.0, 0.755453, -0.471161, 0.0, -0.755453, -0.471161};

constexpr const char* kTryMmff = "Fatal Error in determining Merck Atom types. Trying MMFF94\n";
constexpr const char* kTrySybylFromMmff = "Fatal Error in determining Merck Atom types. Trying Sybyl\n";
constexpr const char* kTrySybylFromCharmm = "Fatal Error in determining Charmm Atom types. Trying Sybyl\n";
constexpr const char* kTryX = "Fatal Error in determining Sybyl Atom types. Trying X\n";

// Runs with an installation whose params directory is empty (or holds what a test copies in).
class FillFF : public fftest::ScratchInstall {
 protected:
  void SetUp() override {
    suite::types().file = ParamFile{};
    freeMmffSections(suite::types(), fftest::terms());
    resetMerckTypes(suite::types());
    openInstall("fill_ff");
  }
  void TearDown() override {
    fftest::tables().sybyl = {};  // a test that installs params.SYB leaves it loaded
    freeMmffSections(suite::types(), fftest::terms());
    suite::types().file = ParamFile{};
    closeInstall();
  }
  struct Run {
    fftest::Prepared p;
    std::int32_t rc = -1, notice = -1;
    params::FillFailure failure;
    std::string output;
  };
  Run fill(const char* keywords, std::uint32_t extraRunFlags = 0) {
    Run r;
    r.p = fftest::prepare({8, 1, 1}, kWaterXyz, {{1, 2, 1}, {1, 3, 1}}, keywords);
    r.p.mol->runFlags |= extraRunFlags;
    mmtest::CaptureOutput out;
    r.rc = params::fillFF(fftest::tables(), r.p.mol.get(), r.p.calc.get(), r.p.mol->coords.data(), &r.notice,
                          &r.failure);
    r.output = out.text();
    return r;
  }
};

// The order of the fallback lines in a run's output (npos when a line is missing).
std::vector<std::size_t> positions(const std::string& text, std::initializer_list<const char*> lines) {
  std::vector<std::size_t> out;
  for (const char* l : lines) out.push_back(text.find(l));
  return out;
}

TEST_F(FillFF, ChainsEndInTheGenericField) {
  const struct {
    const char* keywords;
    std::initializer_list<const char*> lines;
  } cases[] = {
      {"AMBER99 EXTEND", {kTryMmff, kTrySybylFromMmff, kTryX}},
      {"CHARMM", {kTrySybylFromCharmm, kTryX}},
      {"SYBYL", {kTryX}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    Run r = fill(c.keywords, RUN_BUILDER);
    EXPECT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(r.notice, 1);
    // The code of the force field that was used last: X is reached through SYBYL.
    EXPECT_EQ(r.p.mol->opts.forceField, ForceField::sybyl);
    const std::vector<std::size_t> at = positions(r.output, c.lines);
    for (std::size_t k = 0; k < at.size(); ++k) {
      ASSERT_NE(at[k], std::string::npos) << "line " << k << " missing:\n" << r.output;
      if (k > 0) {
        EXPECT_LT(at[k - 1], at[k]);
      }
    }
    EXPECT_EQ(r.p.calc->nStretch2, 2);
    EXPECT_EQ(r.p.calc->nHarmBend, 1);
    EXPECT_EQ(r.p.calc->atomTypes, (std::vector<std::int32_t>{8, 13, 13}));  // the SYBYL types
    EXPECT_TRUE(r.p.calc->runFlags & RUN_EXTENDTYPES);
  }
}

// A chain that ends in a field with types of its own still used another field's types than the
// one asked for: the notice is an extension's (the method line says so) and a warning names both.
TEST_F(FillFF, AFallbackIsAnExtensionAndSaysSo) {
  installShipped("params.SYB");
  installShipped("params.MMFF94");
  const struct {
    const char* keywords;
    const char* warning;
    ForceField code;
  } cases[] = {
      {"CHARMM PRINTLEV=NORMAL", "WARNING: CHARMM failed for this molecule; SYBYL types used\n",
       ForceField::sybyl},
      {"AMBER99 EXTEND PRINTLEV=NORMAL", "WARNING: AMBER failed for this molecule; MMFF94 types used\n",
       ForceField::mmff94},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    Run r = fill(c.keywords);
    EXPECT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(r.p.mol->opts.forceField, c.code);
    EXPECT_EQ(r.notice, 1);
    EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;
  }
  // A field that types the molecule itself borrows nothing.
  Run sybyl = fill("SYBYL PRINTLEV=NORMAL");
  EXPECT_EQ(sybyl.rc, 0) << sybyl.output;
  EXPECT_EQ(sybyl.notice, 0);
  EXPECT_EQ(sybyl.output.find("WARNING"), std::string::npos) << sybyl.output;
}

TEST_F(FillFF, WithoutExtendAFailureIsReturnedWithItsReason) {
  const struct {
    const char* keywords;
    std::uint32_t runFlags;
    ForceField code;
    const char* reason;
  } cases[] = {
      {"AMBER99", RUN_BUILDER, ForceField::amber99, "Unable to find AMBER parameter file."},
      {"CHARMM PURE", RUN_BUILDER, ForceField::charmm, "Unable to find CHARMM parameter file."},
      {"SYBYL NOEXTEND", RUN_BUILDER, ForceField::sybyl, "Unable to find SYBYL parameter file."},
      {"MMFF94 PURE", RUN_BUILDER, ForceField::mmff94, "Unable to find MMFF94 parameter file."},
      // Outside the builder a failed MMFF94 typing never falls back, EXTEND or not.
      {"MMFF94 EXTEND", 0, ForceField::mmff94, "Unable to find MMFF94 parameter file."},
      {"AMBER99 EXTEND", 0, ForceField::mmff94, "Unable to find MMFF94 parameter file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    Run r = fill(c.keywords, c.runFlags);
    EXPECT_EQ(r.rc, 6);
    EXPECT_EQ(r.failure.reason, c.reason);
    EXPECT_EQ(r.failure.forceField, c.code);
    EXPECT_EQ(r.p.mol->opts.forceField, c.code);
    EXPECT_EQ(r.output.find(kTryX), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kTrySybylFromMmff), std::string::npos) << r.output;
  }
}

// Without the parameter folder no chain goes on, builder or not: the first entry fails with its
// reason and the line naming the folder, and nothing ends in the generic field.
TEST_F(FillFF, WithoutTheParameterFolderNoChainGoesOn) {
  std::filesystem::remove_all(dir_ / "params");
  const std::string line = "The parameter folder " + (dir_ / "params").string() + " does not exist.";
  const struct {
    const char* keywords;
    ForceField code;
    const char* reason;
  } cases[] = {{"AMBER99 EXTEND", ForceField::amber99, "Unable to find AMBER parameter file."},
               {"MMFF94 EXTEND", ForceField::mmff94, "Unable to find MMFF94 parameter file."},
               {"CHARMM", ForceField::charmm, "Unable to find CHARMM parameter file."},
               {"SYBYL", ForceField::sybyl, "Unable to find SYBYL parameter file."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    Run r = fill(c.keywords, RUN_BUILDER);
    EXPECT_EQ(r.rc, 6) << r.output;
    EXPECT_EQ(r.failure.reason, c.reason);
    EXPECT_EQ(r.failure.forceField, c.code);
    EXPECT_EQ(r.failure.folder, line);
    EXPECT_NE(r.output.find(" " + line + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Trying"), std::string::npos) << r.output;
  }
}

// With the MMFF94 file present the reason says the typing failed, not that the file is missing.
TEST_F(FillFF, MmffReasonNamesWhatFailed) {
  std::filesystem::copy_file(suite::sourcePath("data/params/params.MMFF94"), dir_ / "params" / "params.MMFF94");
  Run ok = fill("MMFF94");
  EXPECT_EQ(ok.rc, 0) << ok.output;
  EXPECT_EQ(ok.p.calc->atomTypes, (std::vector<std::int32_t>{70, 31, 31}));
  // A typing refusal: no further X type can be made for an atom no rule fits.
  const std::int32_t saved = suite::types().lastType;
  suite::types().lastType = 301;
  fftest::Prepared p = fftest::prepare({54, 9, 9}, kWaterXyz, {{1, 2, 1}, {1, 3, 1}}, "MMFF94");
  params::FillFailure why;
  std::int32_t notice = 0;
  mmtest::CaptureOutput out;
  const std::int32_t rc =
      params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice, &why);
  suite::types().lastType = saved;
  EXPECT_EQ(rc, 6);
  EXPECT_EQ(why.reason, "MMFF94 could not type or parameterize this molecule.");
}

TEST_F(FillFF, OtherCodesLeaveTheRecordAlone) {
  for (std::int32_t code : {5, 60, 200}) {
    fftest::Prepared p = fftest::prepare({8, 1, 1}, kWaterXyz, {{1, 2, 1}, {1, 3, 1}}, "");
    p.mol->opts.forceField = ForceField{code};
    std::int32_t notice = -1;
    EXPECT_EQ(params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice), 0)
        << code;
    EXPECT_EQ(notice, 0);
    EXPECT_EQ(p.calc->nStretch + p.calc->nStretch2, 0);
    EXPECT_EQ(p.calc->atomTypes, (std::vector<std::int32_t>{0, 0, 0}));
  }
  for (const char* mm4 : {"MM4EXT", "MM4INT3"}) {
    Run r = fill(mm4);
    EXPECT_EQ(r.rc, 1) << mm4;
    EXPECT_NE(r.output.find("\n\n ERROR: MM4 not implmented in this build\n"), std::string::npos);
  }
}

// A fallback starts from the record the driver built: nothing a failed entry wrote survives.
TEST_F(FillFF, FallbackStartsFromTheIncomingRecord) {
  Run r = fill("AMBER99 EXTEND", RUN_BUILDER);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.p.calc->nStretch, 0);  // no MMFF94 rows left behind
  EXPECT_EQ(r.p.calc->nBend, 0);
  EXPECT_EQ(r.p.calc->mol, r.p.mol.get());
  EXPECT_EQ(r.p.calc->bondTable, r.p.mol->bondTable.get());
}

TEST(CheckFreeStanding, ZeroHintsTakeDefaultsOnlyWhenOneIsZero) {
  const std::int32_t z[] = {6, 1, 17, 92, 0};
  {
    std::int32_t hints[] = {2, 13, 15, 40, -7};
    EXPECT_EQ(params::check_free_standing(1, 5, hints, z), 1);
    EXPECT_EQ(std::vector<std::int32_t>(hints, hints + 5), (std::vector<std::int32_t>{2, 13, 15, 40, -7}));
  }
  {
    std::int32_t hints[] = {0, 13, 0, 0, 0};
    EXPECT_EQ(params::check_free_standing(1, 5, hints, z), 1);
    EXPECT_EQ(std::vector<std::int32_t>(hints, hints + 5), (std::vector<std::int32_t>{1, 13, 15, 32, 0}));
  }
  {
    std::int32_t hints[] = {0, 13, 0, 0, 0};
    EXPECT_EQ(params::check_free_standing(0, 5, hints, z), 0);
    EXPECT_EQ(std::vector<std::int32_t>(hints, hints + 5), (std::vector<std::int32_t>{-1, 13, -1, -1, -1}));
  }
  const struct {
    std::int32_t z, type;
  } defaults[] = {{0, 0},   {1, 13},  {3, 24},  {6, 1},   {7, 5},   {8, 8},  {9, 16},  {11, 21}, {13, 25}, {14, 27},
                  {15, 12}, {16, 10}, {17, 15}, {19, 22}, {20, 23}, {35, 14}, {53, 17}, {2, 32},  {26, 32}, {86, 32},
                  {87, 32}, {118, 32}, {-4, 32}};
  for (const auto& d : defaults) EXPECT_EQ(params::defaultSybylType(d.z), d.type) << d.z;
}

}  // namespace
