// qv_graphics on job directories: echo, request table, the info rewrite, exit statuses and the
// return-code file; grid-only requests against numpy; refused names and damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "grid_ops_reference.inc"
#include "qv/e2e/e2e.h"
#include "qv/graphfiles/graphfiles.h"

namespace {

namespace fs = std::filesystem;
namespace gf = qv::graphfiles;
using namespace qv::e2e;

// One run's working folder and what the program left in it. Only run() fills the members after
// dir, and a file the program did not write leaves its member empty.
struct Job {
  JobDir dir;
  RunResult result;
  std::vector<std::string> output;
  std::vector<std::string> retCode;
  std::string info;
  fs::path file(const std::string& name) const { return dir.path / name; }
};

// Sets up the job folder without starting the program, so a test can replace or add files first.
// Everything but dir stays empty until run().
Job prepare(const std::string& name) {
  return Job{makeJobDir(fs::path("tests/e2e/graphics") / (name + ".qmol_Fld")), {}, {}, {}, {}};
}

// Runs the program on the folder as it stands and reads its files back into the job. Each file is
// tested for existence first, so an absent one shows up as an empty member in the later
// expectations.
void run(Job& job) {
  RunOptions options;
  options.args = {(job.dir.path / "input").string()};
  options.env = isolatedHome(job.dir.root.path());
  options.timeout = std::chrono::seconds(60);
  job.result = qv::e2e::run(backendPath("qv_graphics"), options);
  if (fs::exists(job.file("output"))) job.output = linesOf(readFile(job.file("output")));
  if (fs::exists(job.file("ret_code"))) job.retCode = linesOf(readFile(job.file("ret_code")));
  if (fs::exists(job.file("info"))) job.info = readFile(job.file("info"));
}

Job runJob(const std::string& name) {
  Job job = prepare(name);
  run(job);
  return job;
}

// Checks the process status and the return-code file against each other: the file's first line
// repeats the status in a field four wide after a space, so status 5 gives four spaces and then "5
// 0 165 qv_graphics". The ASSERT macros return from this helper alone; the calling test goes on
// after a failure.
void expectEnd(const Job& job, int status, const std::string& reason) {
  ASSERT_TRUE(job.result.started) << job.result.spawnError;
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, status);
  char first[64];
  std::snprintf(first, sizeof first, " %4d 0 165 qv_graphics", status);
  // Guards the two subscripts below when the return-code file is absent or short.
  ASSERT_GE(job.retCode.size(), 2u);
  EXPECT_EQ(job.retCode[0], first);
  EXPECT_EQ(job.retCode[1], reason);
  EXPECT_TRUE(hasLine(job.output, "QUORVEL GRAPHICS PROGRAM:  MAC/P4             build 126   "));
  EXPECT_TRUE(hasLine(job.output, "Graphics requests:"));
  EXPECT_TRUE(hasLineStarting(job.output, "  Graphics Program CPU Time : "));
}

// The reason that goes with status 5: some request failed, but the run went on to its end.
const std::string kIncomplete = "Unable to complete all graphics, see output.";

// Uses EXPECT because gtest's fatal assertions need a function returning void. After a failed
// decode the caller still gets a vector, so it must check the size before indexing.
std::vector<float> gridValues(const Job& job, const std::string& name, bool text) {
  gf::GridFile g;
  EXPECT_TRUE(gf::decodeGrid(readFile(job.file(name)), text, g)) << name;
  return g.values;
}

}  // namespace

TEST(GraphicsJobs, WaveFunctionArchivesAndDefinitions) {
  Job rhf = prepare("water_rhf");
  writeFile(rhf.file("output"), "earlier step\n");
  run(rhf);
  expectEnd(rhf, 0, "Successful completion");
  ASSERT_FALSE(rhf.output.empty());
  EXPECT_EQ(rhf.output[0], "earlier step");  // the output is appended to
  EXPECT_TRUE(hasLine(rhf.output, "   surface=density completed"));
  EXPECT_TRUE(hasLine(rhf.output, "   A: denmat eadd=lumo edel=homo pending"));
  // The comparison is exact, spaces included: "completed" ends its line directly, while a
  // rewritten "pending" or "failed" is followed by one space. A definition such as "a:" stays
  // pending even in a successful run.
  EXPECT_EQ(
      rhf.info,
      "surface=density completed\ngr_request.1\na: denmat eadd=lumo edel=homo pending \ngr_request.2\n");

  Job mp2 = runJob("water_mp2");
  expectEnd(mp2, 0, "Successful completion");
  Job pm3 = runJob("formaldehyde_pm3");
  expectEnd(pm3, 0, "Successful completion");

  Job big = runJob("sulfonate_rhf");
  expectEnd(big, 5, kIncomplete);
  EXPECT_TRUE(hasLine(big.output, "Invalid MO specification (4)"));
  EXPECT_EQ(big.info,
            "f: denmat eadd=lumo edel=homo pending \ngr_request.1\nsurface=homo-40 failed \ngr_request.2\n");

  Job uhf = runJob("hydroxyl_uhf");
  expectEnd(uhf, 5, kIncomplete);
  EXPECT_TRUE(hasLine(uhf.output, "Invalid MO specification (4)"));
  EXPECT_TRUE(hasLine(uhf.output, "Unable to create Request # 1"));
  EXPECT_TRUE(hasLine(uhf.output, "Invalid operator"));
  EXPECT_TRUE(hasLine(uhf.output, "Unable to create Request # 2"));
  // Both surfaces failed while the definition after them is still pending, so a failed request
  // does not stop the later lines from being written back.
  EXPECT_EQ(uhf.info,
            "surface=bhomo-9 failed \ngr_request.1\nsurface=spin.x.density failed \ngr_request.2\n"
            "b: denmat=total.-.spin pending \ngr_request.3\n");
}

TEST(GraphicsJobs, ArchivesWithoutAWaveFunction) {
  Job mm = runJob("water_mechanics");
  expectEnd(mm, 5, kIncomplete);
  // These refusals come when a request is processed, not when it is created, hence "Unable to
  // process" here against "Unable to create" for a bad orbital or operator.
  EXPECT_TRUE(hasLine(mm.output, " Graphic not supported for mechanics methods."));
  EXPECT_TRUE(hasLine(mm.output, "Unable to process Request # 1"));
  EXPECT_EQ(mm.info, "surface=density failed \ngr_request.1\nd: denmat pending \ngr_request.2\n");

  Job ab = runJob("water_abbreviated");
  expectEnd(ab, 5, kIncomplete);
  EXPECT_TRUE(hasLine(ab.output, " Graphic not available with an abbreviated archive."));
  EXPECT_TRUE(hasLine(ab.output, "Unable to process Request # 2"));

  Job broken = runJob("broken_archive");
  expectEnd(broken, 1, "Unable to load structural information [1]");
  EXPECT_TRUE(hasLine(broken.output, "Missing 'GEOMETRY' section in archive at line 4"));
  // No space follows "pending" here, unlike in a rewritten line.
  EXPECT_EQ(broken.info, "surface=density pending\ngr_request.1\n");  // untouched
}

TEST(GraphicsJobs, GridOnlyRequestsAgreeWithNumpy) {
  Job job = runJob("grid_ops");
  expectEnd(job, 0, "Successful completion");
  EXPECT_TRUE(
      hasLine(job.output, "Surface    Type        Property    S.mo P.mo Resolution  Value   Size   Time"));
  EXPECT_NE(job.info.find("volume=a.-.b cutoff=1e6 writevolume=diff.grd completed\ngr_request.3\n"),
            std::string::npos);
  // Each row ties the grid a request writes under its own name to the volume file of the same
  // request; both must match one set of reference values. The text flag selects the decoder's text
  // form for petke.grd.
  const struct {
    const char* file;
    bool text;
    const std::vector<double>* expect;
    const char* volume;
  } grids[] = {{"diff.grd", false, &kDiff, "gr_request.3"},
               {"corr.grd", false, &kCorrelation, "gr_request.4"},
               {"petke.grd", true, &kPetke, "gr_request.5"}};
  for (const auto& g : grids) {
    const std::vector<float> values = gridValues(job, g.file, g.text);
    // A size mismatch has to end the test here, since the loop indexes the reference by the file's
    // own count.
    ASSERT_EQ(values.size(), g.expect->size()) << g.file;
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_NEAR(values[i], (*g.expect)[i], 1e-6) << g.file << " " << i;
    gf::VolumeFile v;
    ASSERT_TRUE(gf::decodeVolume(readFile(job.file(g.volume)), v)) << g.volume;
    EXPECT_EQ(v.nx, 5);
    EXPECT_EQ(v.ny, 4);
    EXPECT_EQ(v.nz, 3);
    EXPECT_NEAR(v.step, 0.25f, 1e-6);
    EXPECT_EQ(v.atoms.numbers, (std::vector<int32_t>{8, 1, 1}));
    for (size_t i = 0; i < v.values.size(); ++i) EXPECT_NEAR(v.values[i], (*g.expect)[i], 1e-6) << g.volume;
  }
  gf::PointListFile p;
  ASSERT_TRUE(gf::decodePointList(readFile(job.file("out.txt")), true, p));
  ASSERT_TRUE(p.hasValues);
  ASSERT_EQ(p.values.size(), kMapped.size());
  for (size_t i = 0; i < kMapped.size(); ++i) EXPECT_NEAR(p.values[i], kMapped[i], 1e-6) << i;
}

TEST(GraphicsJobs, RefusedNamesAndDamagedFilesFailTheirRequestOnly) {
  Job job = prepare("grid_ops");
  const std::string good = readFile(job.file("a.grd"));
  // Drops the last four bytes and leaves the header as it was, so the file holds less data than
  // its header announces.
  writeFile(job.file("cut.grd"), good.substr(0, good.size() - 4));
  std::string huge = good;
  huge.replace(12, 4, std::string("\x4e\x6e\x6b\x28", 4));  // 1e9 points along x
  writeFile(job.file("huge.grd"), huge);
  std::string nan = good;
  // The explicit length matters: without it the literal would end at its first zero byte, and two
  // bytes would replace four, shifting all the data after them.
  nan.replace(28, 4, std::string("\x7f\xc0\x00\x00", 4));
  writeFile(job.file("nan.grd"), nan);
  TempDir outside;
  writeFile(outside.path() / "victim", "keep");
  // The link sits where request 4 puts its result. Writing through it would change "victim"
  // outside the job folder.
  fs::create_symlink(outside.path() / "victim", job.file("gr_request.4"));
  // Starts at 20 characters and grows by 11 a turn, so it stops at 1109, the first length above
  // 1100.
  std::string longLine = "volume=A.-.B pending";
  while (longLine.size() <= 1100) longLine += " cutoff=1e6";
  // Position sets the request number: entry i becomes request i + 1. The link above and the
  // numbers checked below depend on this order, and the first two lines define the grids A and B
  // that the volume requests use.
  const std::vector<std::string> lines = {
      "A: readvolume=a.grd pending",
      "B: readvolume=b.grd pending",
      "volume=A.-.B writevolume=../x pending",
      "volume=A.-.B cutoff=1e6 pending",  // its result name is a link
      "volume=A.-.B writevolume=" + (outside.path() / "abs").string() + " pending",
      "volume=A.-.B writevolume=.x pending",
      "C: readvolume=cut.grd pending",
      "D: readvolume=huge.grd pending",
      "E: readvolume=nan.grd pending",
      longLine,
      "readsurface=../pts.txt_ascii property=A pending",
  };
  std::string info;
  for (size_t i = 0; i < lines.size(); ++i) info += lines[i] + "\ngr_request." + std::to_string(i + 1) + "\n";
  writeFile(job.file("info"), info);
  run(job);
  expectEnd(job, 5, kIncomplete);
  // Requests 1 and 2 are definitions and 4 is valid, so these eight are the ones refused.
  for (int n : {3, 5, 6, 7, 8, 9, 10, 11})
    EXPECT_TRUE(hasLine(job.output, "Unable to create Request # " + std::to_string(n))) << n;
  EXPECT_FALSE(hasLine(job.output, "Unable to create Request # 4"));
  EXPECT_TRUE(hasLine(job.output, "Unable to read grid"));
  EXPECT_TRUE(hasLineStarting(job.output, " Too many grid points required"));
  EXPECT_TRUE(hasLineStarting(job.output, "Request line too long"));
  EXPECT_EQ(readFile(outside.path() / "victim"), "keep");
  EXPECT_FALSE(fs::exists(outside.path() / "abs"));
  EXPECT_FALSE(fs::exists(job.dir.path.parent_path() / "x"));
  struct stat st;
  // lstat looks at the name itself; stat would follow a surviving link and report the regular file
  // behind it.
  ASSERT_EQ(lstat(job.file("gr_request.4").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The operands come back in lower case, so A.-.B is searched for as a.-.b.
  EXPECT_NE(job.info.find("volume=a.-.b cutoff=1e6 completed\ngr_request.4\n"), std::string::npos);
  EXPECT_NE(job.info.find("volume=a.-.b writevolume=../x failed \ngr_request.3\n"), std::string::npos);
}

TEST(GraphicsJobs, TooManyRequestsLeaveInfoAlone) {
  Job job = prepare("grid_ops");
  std::string info;
  // 66 requests are one more than the limit of 65 named in the warning.
  for (int i = 1; i <= 66; ++i) info += "volume=A.-.B pending\ngr_request." + std::to_string(i) + "\n";
  writeFile(job.file("info"), info);
  run(job);
  expectEnd(job, 17, "Error reading commands");
  EXPECT_TRUE(hasLine(job.output, "WARNING: Error too many graphic requests.  MAX=65"));
  // job.info was read again after the run, so equality means that the file still holds what the
  // test wrote, capitals included.
  EXPECT_EQ(job.info, info);
}
