// CHELP charges from end to end: the SCF of a job folder, the charges and dipole through
// qv_esp_probe, and what the output and property archive hold; the external route through a
// stand-in qv_getpot and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "psi4_esp_reference.inc"
#include "qv/e2e/e2e.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"

using qv::io::PropDict;
using qv::io::PropEntry;

using namespace qv;
using namespace qv::e2e;

namespace {

// Everything a test looks at after one probe run. The pointer that prop returns leads into props
// and is valid only while this object lives; it is null for a property that was not stored.
struct ProbeRun {
  JobDir dir;
  RunResult result;
  std::vector<std::string> output;
  PropDict props;
  const PropEntry* prop(const char* name) const { return findProp(name, props.get()); }
  // Counts lines equal to the whole text, leading blanks included; a line that merely contains it
  // does not count.
  std::size_t countLines(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& l : output) n += l == text ? 1 : 0;
    return n;
  }
};

JobDir jobFor(const std::string& fixture) {
  return makeJobDir(fs::path("backend/esp/tests/fixtures") / (fixture + ".qmol_Fld"));
}

void probe(ProbeRun& r, std::vector<std::string> extra = {}, bool withGetpot = true) {
  RunOptions o;
  o.args = {r.dir.path.string()};
  o.args.insert(o.args.end(), extra.begin(), extra.end());
  // Without this setting the probe must find no QUOR_SUBMIT at all, so the variable is also
  // removed from the test's own environment below.
  if (withGetpot) o.env = {{"QUOR_SUBMIT", QV_GETPOT_DIR}};
  o.timeout = std::chrono::seconds(120);
  ::unsetenv("QUOR_SUBMIT");
  r.result = run(QV_ESP_PROBE, o);
  const std::string text = fs::exists(r.dir.path / "output") ? readFile(r.dir.path / "output") : "";
  std::size_t start = 0;
  // Only text ended by a newline becomes a line; an unfinished last line is dropped.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    r.output.push_back(text.substr(start, nl - start));
  // A run that stopped early has no proparc. props then stays empty and prop returns null, which
  // the failure tests can check directly.
  if (std::FILE* f = std::fopen((r.dir.path / "proparc").c_str(), "r")) {
    std::int32_t count = 0;
    parsePropArc(f, &r.props, &count, nullptr);
    std::fclose(f);
  }
}

ProbeRun runProbe(const std::string& fixture, const std::string& getpotMode = "", std::vector<std::string> extra = {},
                  bool withGetpot = true) {
  ProbeRun r{jobFor(fixture), {}, {}, {}};
  // The mode file has to be in the job folder before the probe starts. An empty mode writes none.
  if (!getpotMode.empty()) writeFile(r.dir.path / "getpot.mode", getpotMode);
  probe(r, std::move(extra), withGetpot);
  return r;
}

// An empty vector stands for a missing property, so the size checks of the tests fail cleanly
// instead of following a null pointer.
std::vector<double> charges(const ProbeRun& r) {
  const PropEntry* e = r.prop("ESPCHARGES");
  return e != nullptr ? e->values : std::vector<double>{};
}

// Water of the fixtures in bohr.
const double kO[3] = {0.0, 0.0, 0.117790 * 1.889726878};
// The hydrogens mirror each other in y, which is why tests can demand equal charges for them. The
// factor is the one the probe uses for its deck.
const double kH1[3] = {0.0, 0.755453 * 1.889726878, -0.471161 * 1.889726878};
const double kH2[3] = {0.0, -0.755453 * 1.889726878, -0.471161 * 1.889726878};

// Content for getpot.mode: the word "charges", then a position and a charge for the oxygen and
// both hydrogens. With -0.84 and 0.42 the total is -0.84 + 2 * 0.42 = 0, matching the neutral
// molecule.
std::string chargesMode(double qo, double qh) {
  char text[512];
  std::snprintf(text, sizeof text, "charges\n%.17e %.17e %.17e %.17e\n%.17e %.17e %.17e %.17e\n%.17e %.17e %.17e %.17e\n",
                kO[0], kO[1], kO[2], qo, kH1[0], kH1[1], kH1[2], qh, kH2[0], kH2[1], kH2[2], qh);
  return text;
}

}  // namespace

TEST(EspProbe, TheQmmmOptionSetRunsOneExtraCentrePassThenTheAtoms) {
  const ProbeRun r = runProbe("water_qmmm");
  ASSERT_EQ(r.result.exitStatus, 0) << r.result.err;
  const PropEntry* info = r.prop("CHELP_INFO");
  ASSERT_NE(info, nullptr);
  EXPECT_NEAR(info->value, 1040.0012, 1e-6);
  const PropEntry* points = r.prop("Q1_POINTS");
  ASSERT_NE(points, nullptr);
  // Three atoms plus thirteen extra centres on the one oxygen make 16 points.
  EXPECT_EQ(points->value, 3 + 13 * 1);
  ASSERT_NE(r.prop("Q1_COORDS"), nullptr);
  EXPECT_EQ(r.prop("Q1_COORDS")->count, 16);
  // The oxygen's group of fourteen centres reduces to its atomic charge.
  const PropEntry* mm = r.prop("Q1_ATOMIC_MM");
  const PropEntry* q1 = r.prop("Q1_CHARGES");
  ASSERT_NE(mm, nullptr);
  ASSERT_NE(q1, nullptr);
  double group = 0.0;
  // The oxygen and its thirteen extra centres come first, at 0 to 13, so index 14 is the first
  // hydrogen.
  for (int k = 0; k < 14; ++k) group += q1->values[k];
  EXPECT_NEAR(mm->values[0], group, 1e-6);
  EXPECT_NEAR(mm->values[10], q1->values[14], 1e-6);
  // Print level 3 of the QM/MM set: one charge table per pass.
  EXPECT_EQ(r.countLines("    Atom          Charge"), 2u);
  const std::vector<double> q = charges(r);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_NEAR(q[0] + q[1] + q[2], 0.0, 1e-12);
  EXPECT_LT(q[0], -0.5);
  // The two hydrogens are equivalent by symmetry, and their charges must agree to within a few
  // units in the last place.
  EXPECT_DOUBLE_EQ(q[1], q[2]);
}

TEST(EspProbe, CyclingExtraCentresRunsSevenPasses) {
  const ProbeRun r = runProbe("water_extra999");
  ASSERT_EQ(r.result.exitStatus, 0) << r.result.err;
  std::vector<std::string> titles;
  for (const auto& l : r.output)
    if (l.find("Electrostatic Charges From Point Model") != std::string::npos ||
        l.find("Atomic Electrostatic Charges (ESP)") != std::string::npos)
      titles.push_back(l);
  ASSERT_EQ(titles.size(), 7u);
  // The passes count down: k = 0 expects the title ending in 6 and k = 5 the one ending in 1. The
  // seventh title belongs to the fit on the atoms alone.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(titles[k], "   Electrostatic Charges From Point Model  " + std::to_string(6 - k)) << k;
  EXPECT_EQ(titles[6], "  Atomic Electrostatic Charges (ESP)");
  // The mode-1 pass is what the Q1 properties keep: the oxygen and its six axis points, two H.
  EXPECT_EQ(r.prop("Q1_POINTS")->value, 9);
}

TEST(EspProbe, AnExternalPotentialOfPointChargesGivesThoseChargesBack) {
  const ProbeRun r = runProbe("water_kvpot", chargesMode(-0.84, 0.42));
  ASSERT_EQ(r.result.exitStatus, 0) << r.result.err;
  const std::vector<double> q = charges(r);
  ASSERT_EQ(q.size(), 3u);
  // Point charges on the nuclei are something the fit can reproduce exactly, so the tolerance
  // covers only numerical error.
  EXPECT_NEAR(q[0], -0.84, 1e-8);
  EXPECT_NEAR(q[1], 0.42, 1e-8);
  EXPECT_NEAR(q[2], 0.42, 1e-8);
  // The exchange files of the run.
  const std::string pot = readFile(r.dir.path / "input.pot");
  // rfind with position 0 can match only at the start, so this tests the prefix of the file.
  EXPECT_EQ(pot.rfind("C  IGDESP=", 0), 0u);
  EXPECT_NE(pot.find("\nC SCF_GUESS=READ MAXSCF=300\n"), std::string::npos);
}

TEST(EspProbe, TheReplayedInternalPotentialGivesTheInternalCharges) {
  // The points of the external route, then the internal potential at them, replayed.
  ProbeRun first = runProbe("water_kvpot", chargesMode(-0.8, 0.4));
  ASSERT_EQ(first.result.exitStatus, 0) << first.result.err;
  ProbeRun internal{jobFor("water_internal"), {}, {}, {}};
  fs::copy_file(first.dir.path / "ESPGrid", internal.dir.path / "points");
  // The paths are built from the job folder because the probe changes directory before it opens
  // them.
  probe(internal, {"--points-potential", (internal.dir.path / "points").string(), (internal.dir.path / "replay.esp").string()});
  ASSERT_EQ(internal.result.exitStatus, 0) << internal.result.err;
  const ProbeRun replayed = runProbe("water_kvpot", "replay " + (internal.dir.path / "replay.esp").string());
  ASSERT_EQ(replayed.result.exitStatus, 0) << replayed.result.err;
  const std::vector<double> a = charges(internal), b = charges(replayed);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  // Both routes now fit the same potential at the same points, so they have to agree far more
  // closely than two separate programs would.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-9) << k;
}

TEST(EspProbe, ExternalFailuresStoreOnlyTheOptionCode) {
  struct Case {
    const char* what;
    const char* mode;
    // False leaves QUOR_SUBMIT unset, so the probe has no folder in which to look for qv_getpot.
    bool getpot;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"no plot.esp", "none", true, 5, "Error: Unable to create interface for electrostatic calc. (5)"},
      {"one record short", "short", true, 6, "Error: Unable to find all electrostatic points ("},
      {"QUOR_SUBMIT unset", "charges", false, 4, "Error: Unable to create interface for electrostatic calc. (4)"},
      {"non-zero exit", "fail", true, 4, "..See graphic.output file"},
      {"killed by a signal", "signal", true, 4, "Error: Unable to create interface for electrostatic calc. (4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProbeRun r = runProbe("water_kvpot", c.mode, {}, c.getpot);
    EXPECT_EQ(r.result.exitStatus, c.status);
    bool found = false;
    // A substring search, because some messages go on with text that the table leaves out, such as
    // the one that ends in an open bracket.
    for (const auto& l : r.output) found = found || l.find(c.message) != std::string::npos;
    EXPECT_TRUE(found);
    // The option code is stored even when the potential fails, while none of the charge properties
    // below may appear.
    EXPECT_NE(r.prop("CHELP_INFO"), nullptr);
    for (const char* name : {"CHELP", "ESPCHARGES", "CHELP_RMS", "CHELP_PRMS", "Q1_POINTS", "Q1_CHARGES"})
      EXPECT_EQ(r.prop(name), nullptr) << name;
  }
}

TEST(EspProbe, ARelativeQuorSubmitIsRefused) {
  // Set up by hand, since probe() would pass QV_GETPOT_DIR as the folder.
  ProbeRun r{jobFor("water_kvpot"), {}, {}, {}};
  writeFile(r.dir.path / "getpot.mode", chargesMode(-0.8, 0.4));
  RunOptions o;
  o.args = {r.dir.path.string()};
  o.env = {{"QUOR_SUBMIT", "getpot"}};
  fs::create_directories(r.dir.path / "getpot");
  // A working program is placed exactly where the relative name would lead from the job folder.
  // Status 4 therefore comes from the relative path and not from a missing file.
  fs::copy_file(fs::path(QV_GETPOT_DIR) / "qv_getpot", r.dir.path / "getpot" / "qv_getpot");
  o.workingDirectory = r.dir.path;
  r.result = run(QV_ESP_PROBE, o);
  EXPECT_EQ(r.result.exitStatus, 4);
}

TEST(EspProbe, ADebugRunGoesOnAfterAFailureButStoresNoCharges) {
  const ProbeRun r = runProbe("water_kvpot_debug", "none");
  // Going on after the failure does not hide it: the exit status is still the 5 of a missing
  // plot.esp.
  EXPECT_EQ(r.result.exitStatus, 5);
  EXPECT_EQ(r.countLines(" DEBUG: charge calc failure, stumble on"), 1u);
  EXPECT_NE(r.prop("CHELP_INFO"), nullptr);
  for (const char* name : {"CHELP", "ESPCHARGES", "CHELP_RMS", "CHELP_PRMS", "Q1_POINTS"}) EXPECT_EQ(r.prop(name), nullptr) << name;
}

TEST(EspProbe, EndToEndChargesAgreeWithTheFitOfPsi4sPotential) {
  // The default options fit on the points of tests/reference/esp (SVD, threshold 1e-5).
  const ProbeRun r = runProbe("water_psi4");
  ASSERT_EQ(r.result.exitStatus, 0) << r.result.err;
  const std::vector<double> q = charges(r);
  ASSERT_EQ(q.size(), 3u);
  // The reference charges rest on another program's wave function, so the tolerance is much wider
  // than in the replay test.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], esp_ref::kWaterFitSvd_631gs[k], 1e-4) << k;
}

TEST(EspProbe, PureDShellsGetTheirCartesianWorkArea) {
  // 6-311G** has pure d functions: the density is expanded to Cartesian ones for the potential.
  const ProbeRun water = runProbe("water_psi4_6311gss");
  ASSERT_EQ(water.result.exitStatus, 0) << water.result.err;
  const std::vector<double> q = charges(water);
  ASSERT_EQ(q.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], esp_ref::kWaterFitSvd_6311gss[k], 1e-4) << k;
  const ProbeRun ammonia = runProbe("ammonia_6311gss");
  ASSERT_EQ(ammonia.result.exitStatus, 0) << ammonia.result.err;
  const std::vector<double> qa = charges(ammonia);
  ASSERT_EQ(qa.size(), 4u);
  EXPECT_NEAR(qa[0] + qa[1] + qa[2] + qa[3], 0.0, 1e-6);  // as stored
  EXPECT_LT(qa[0], 0.0);
  // The hydrogens of ammonia are held equal only to 1e-3, unlike the near-exact match asked of
  // water in the QM/MM test.
  EXPECT_NEAR(qa[1], qa[2], 1e-3);
  EXPECT_NEAR(qa[1], qa[3], 1e-3);
}
