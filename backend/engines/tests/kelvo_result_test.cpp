// The driver's result: accepted only when it is complete for the request and all numbers; psi4's
// functions put in our order and normalisation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kelvo_result.h"
#include "qv/basis/basis.h"
#include "qv/engines/common/outside_program.h"

namespace {

using nlohmann::json;
using qv::engines::DriverRequest;
using qv::engines::DriverResult;

DriverRequest waterRequest(bool frequencies = false, const char* reference = "rks") {
  DriverRequest r;
  r.natoms = 3;
  r.z = {8, 1, 1};
  r.bohr = {0, 0, 0.22, 0, 1.43, -0.89, 0, -1.43, -0.89};
  r.reference = reference;
  r.method = "b3lyp";
  r.frequencies = frequencies;
  return r;
}

// A complete result for two s functions on atom 0 (enough to exercise the checks).
json smallResult() {
  json j;
  j["natoms"] = 3;
  j["nbf"] = 2;
  j["nmo"] = 2;
  j["energy"] = -76.4;
  j["scf_energy"] = -76.4;
  j["bohr"] = std::vector<double>(9, 0.5);
  j["dipole"] = {0.0, 0.0, 0.8};
  j["overlap_diagonal"] = {1.0, 1.0};
  j["alpha"] = {{"energies", {-1.0, 0.5}}, {"coefficients", {1.0, 0.0, 0.0, 1.0}}};
  j["shells"] = json::array();
  for (int s = 0; s < 2; ++s)
    j["shells"].push_back({{"center", 0}, {"l", 0}, {"pure", false}, {"first", s}, {"n", 1},
                           {"exponents", {1.0}}, {"coefficients", {1.0}}});
  return j;
}

TEST(KelvoResult, ACompleteResultIsAccepted) {
  DriverResult r;
  std::string why;
  ASSERT_TRUE(qv::engines::readDriverResult(smallResult().dump(), waterRequest(), r, why)) << why;
  EXPECT_EQ(r.nbf, 2);
  EXPECT_DOUBLE_EQ(r.energy, -76.4);
}

TEST(KelvoResult, ShortWrongOrNonNumericResultsAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    DriverRequest request;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", waterRequest()});
  std::string whole = smallResult().dump();
  cases.push_back({"cut short", whole.substr(0, whole.size() / 2), waterRequest()});
  {
    json j = smallResult();
    j["energy"] = "nan";
    cases.push_back({"energy not a number", j.dump(), waterRequest()});
  }
  {
    std::string t = smallResult().dump();
    t.replace(t.find("-76.4"), 5, "NaN");
    cases.push_back({"NaN literal", t, waterRequest()});
  }
  {
    json j = smallResult();
    j["natoms"] = 4;
    cases.push_back({"another molecule", j.dump(), waterRequest()});
  }
  {
    json j = smallResult();
    j["alpha"]["coefficients"] = {1.0, 0.0, 0.0};
    cases.push_back({"missing coefficient", j.dump(), waterRequest()});
  }
  {
    json j = smallResult();
    j["nmo"] = 3;
    cases.push_back({"more orbitals than functions", j.dump(), waterRequest()});
  }
  cases.push_back({"no beta for an open shell", smallResult().dump(), waterRequest(false, "uks")});
  cases.push_back({"no Hessian for frequencies", smallResult().dump(), waterRequest(true)});
  {
    json j = smallResult();
    j["shells"][1]["first"] = 0;
    cases.push_back({"shells that do not cover the functions", j.dump(), waterRequest()});
  }
  {
    json j = smallResult();
    j["bohr"][4] = nullptr;  // what a NaN would be written as
    cases.push_back({"null coordinate", j.dump(), waterRequest()});
  }
  for (const Case& c : cases) {
    DriverResult r;
    std::string why;
    EXPECT_FALSE(qv::engines::readDriverResult(c.text, c.request, r, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// psi4's functions of water in 6-31G* (Cartesian d) or with PURED (pure d, and psi4's pure p
// order z x y): psi4 function i gets coefficient i+1 in orbital 0 and norm^2 S_ii; each must land
// at our function of the same shape, scaled to a unit-normalised function.
TEST(KelvoResult, OrbitalsReachOurOrderAndNormalisation) {
  for (const bool pure : {false, true}) {
    SCOPED_TRACE(pure ? "pure d" : "Cartesian d");
    qv::chem::BasisSetBuffer buffer(64, 256);
    qv::chem::BasisSet& basis = buffer.get();
    const std::int32_t z[3] = {8, 1, 1};
    const std::int32_t switches[2] = {pure ? 1 : 0, 0};
    std::string name = "6-31G*";
    name.resize(15, ' ');
    qv::basis::buildStandardBasis(name, switches, 3, z, basis);
    // psi4's shells: an L shell is its s and then its p shell.
    DriverResult r;
    std::vector<std::string> psi4Labels;  // shape of each psi4 function
    std::vector<std::string> ourLabels;
    for (std::int32_t s = 1; s <= basis.nshell; ++s) {
      const qv::chem::ShellRecord& rec = basis.shells(s);
      const std::string atom = std::to_string(rec.atom) + ":";
      auto add = [&](int l, std::vector<std::string> psi4Order, std::vector<std::string> ourOrder) {
        qv::engines::DriverShell d;
        d.center = rec.atom - 1;
        d.l = l;
        d.pure = pure;
        d.first = static_cast<int>(psi4Labels.size());
        d.count = static_cast<int>(psi4Order.size());
        r.shells.push_back(d);
        for (const std::string& p : psi4Order) psi4Labels.push_back(atom + std::to_string(s) + p);
        for (const std::string& o : ourOrder) ourLabels.push_back(atom + std::to_string(s) + o);
      };
      if (rec.type == 0 || (rec.type == 1 && rec.reduced == 0)) add(0, {"s"}, {"s"});
      if (rec.type == 1) add(1, pure ? std::vector<std::string>{"z", "x", "y"} : std::vector<std::string>{"x", "y", "z"},
                             {"x", "y", "z"});
      if (rec.type == 2 && !pure) add(2, {"xx", "xy", "xz", "yy", "yz", "zz"}, {"xx", "yy", "zz", "xy", "xz", "yz"});
      if (rec.type == 2 && pure) add(2, {"z2", "xz", "yz", "x2-y2", "xy"}, {"z2", "x2-y2", "xy", "xz", "yz"});
    }
    ASSERT_EQ(static_cast<int>(psi4Labels.size()), basis.nbf);
    r.nbf = r.nmo = basis.nbf;
    const std::size_t n = static_cast<std::size_t>(basis.nbf);
    r.overlapDiagonal.assign(n, 1.0);
    r.alpha.energies.assign(n, 0.0);
    r.alpha.coefficients.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& l = psi4Labels[i];
      const bool offDiagonalD = !pure && (l.ends_with("xy") || l.ends_with("xz") || l.ends_with("yz"));
      if (offDiagonalD) r.overlapDiagonal[i] = 1.0 / 3.0;  // psi4 normalises them as xx
      r.alpha.coefficients[i] = static_cast<double>(i + 1);
    }
    qv::engines::SpinOrbitals ours;
    std::string why;
    ASSERT_TRUE(qv::engines::mapOrbitals(r, basis, r.alpha, ours, why)) << why;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t k = 0;
      while (k < n && ourLabels[k] != psi4Labels[i]) ++k;
      ASSERT_LT(k, n) << psi4Labels[i];
      EXPECT_NEAR(ours.coefficients[k], static_cast<double>(i + 1) * std::sqrt(r.overlapDiagonal[i]), 1e-14)
          << psi4Labels[i];
    }
    // Another basis than the record's is refused.
    r.shells.pop_back();
    EXPECT_FALSE(qv::engines::mapOrbitals(r, basis, r.alpha, ours, why));
  }
}

// An input file named without a folder has an empty job directory: the scratch folder is then
// in the current directory, never at the root.
TEST(ScratchFolder, StaysInsideTheJobDirectory) {
  using qv::engines::common::scratchFolder;
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(scratchFolder("", "kelvo_scratch"), here + "/kelvo_scratch");
  EXPECT_EQ(scratchFolder("/tmp/job.qmol_Fld/", "kelvo_scratch"), "/tmp/job.qmol_Fld/kelvo_scratch");
  EXPECT_EQ(scratchFolder("/tmp/job.qmol_Fld", "semiemp_scratch"), "/tmp/job.qmol_Fld/semiemp_scratch");
  EXPECT_EQ(scratchFolder("rel/", "kelvo_scratch"), here + "/rel/kelvo_scratch");
}

// What the program writes goes to its output file, or nowhere: neither stream reaches ours.
TEST(OutsideProgram, ItsStreamsGoToItsOutputFileOrNowhere) {
  using qv::engines::common::ProgramCall;
  using qv::engines::common::readNoFollow;
  using qv::engines::common::runProgram;
  const std::string folder = ::testing::TempDir();
  const std::string log = folder + "/outside_program_streams.log";
  std::filesystem::remove(log);
  for (const std::string& output : {std::string(), log}) {
    ProgramCall call{"/bin/sh", {"-c", "echo on-stdout; echo on-stderr >&2"}, folder, output, {}, {}};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto run = runProgram(call, nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(out + err, "") << (output.empty() ? "no output file" : output);
  }
  EXPECT_EQ(readNoFollow(log), "on-stdout\non-stderr\n");
}

// The state letter of a process in /proc, or 0 when it is gone (a zombie is gone too: it runs no more).
char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2] == 'Z' ? 0 : text[close + 2];
}

// A caller killed with SIGKILL cannot stop its outside program: the program ends with it, at
// once, rather than running on with nobody to take its results. A program that cannot be
// started says why.
TEST(OutsideProgram, TheProgramEndsWithItsKilledCallerAndAFailedStartSaysWhy) {
  using qv::engines::common::ProgramCall;
  using qv::engines::common::runProgram;
  const std::string folder = ::testing::TempDir() + "/outside_program_orphan";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const pid_t caller = ::fork();
  if (caller == 0) {
    ProgramCall call{"/bin/sh", {"-c", "echo $$ > pid.tmp; mv pid.tmp pid; exec sleep 60"}, folder, {}, {}, {}};
    runProgram(call, nullptr);
    _exit(0);
  }
  ASSERT_GT(caller, 0);
  pid_t program = 0;
  for (int i = 0; i < 1000 && program == 0; ++i) {
    std::ifstream in(folder + "/pid");
    if (!(in >> program)) program = 0;
    if (program == 0) ::usleep(10000);
  }
  ASSERT_GT(program, 0);
  ::kill(caller, SIGKILL);
  ::waitpid(caller, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = processState(program) == 0;
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone) << "the program outlived its caller";
  if (!gone) ::kill(program, SIGKILL);

  const struct {
    ProgramCall call;
    const char* error;
  } failures[] = {
      {{folder + "/none", {}, folder, {}, {}, {}}, "No such file or directory"},
      {{"/bin/true", {}, folder + "/no_folder", {}, {}, {}}, "No such file or directory"},
      {{folder, {}, folder, {}, {}, {}}, "Permission denied"},
  };
  for (const auto& f : failures) {
    const auto run = runProgram(f.call, nullptr);
    EXPECT_FALSE(run.started) << f.call.program;
    EXPECT_EQ(run.startError, f.error) << f.call.program;
  }
}

}  // namespace
