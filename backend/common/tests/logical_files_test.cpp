// Logical file names: job files in modes 0, 1 and 2, parameter files under QUOR_EXEC, QUOR_ROOT
// or the executable root, fixed-width fields, unknown names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/common/backend_run.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/testing/job_capture.h"

using qv::common::FileName;
using qv::common::fileNames;
using qv::common::logicalFilePath;
using qv::common::molsInDirectoriesByDefault;
using qv::common::openCascadingFile;
using qv::common::OutputCB;
using qv::common::printToStdout;

using namespace qv;

namespace {

namespace fs = std::filesystem;

// A reference to the shared capture buffer, not a copy. The text accumulates over calls, so a test
// that compares the whole of it clears it before the next step.
std::string& gOut = qvtest::capturedMessages();
constexpr OutputCB capture = &qvtest::appendMessage;

// The widths of -1 select null-terminated strings for both name and path. The length starts at -1
// so that a call which fails to set it can't pass the comparison with strlen.
std::string resolve(const char* name) {
  char path[2048];
  std::int32_t n = -1;
  logicalFilePath(name, path, &n, -1, -1);
  EXPECT_EQ(n, static_cast<std::int32_t>(std::strlen(path))) << name;
  return path;
}

// Makes run_ the active run, so that a test can edit run_.paths directly and logicalFilePath,
// which takes no run argument, sees the change. The two environment variables are cleared on both
// sides because they steer the search for parameter files.
class LogicalFilesTest : public ::testing::Test {
 protected:
  fs::path root_;
  qv::common::BackendRun run_;
  void SetUp() override {
    // This must precede the sink assignment: activeRun() then refers to run_, and the capture goes
    // into the run under test.
    qv::common::makeActive(run_);
    gOut.clear();
    qv::common::activeRun().output.sink = capture;
    unsetenv("QUOR_EXEC");
    unsetenv("QUOR_ROOT");
    root_ = fs::temp_directory_path() / ("qv_lfn_" + std::to_string(getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    // The sink is reset on whichever run is active by now, which need not be run_: one test below
    // ends with the initial run active.
    qv::common::activeRun().output.sink = &printToStdout;
    unsetenv("QUOR_EXEC");
    unsetenv("QUOR_ROOT");
    fs::remove_all(root_);
  }
  // The parts are joined without a separator, so dir needs its own trailing slash: "/j/", "p" and
  // "deck" give "/j/pdeck". Each call overwrites the five path settings, and omitted names become
  // empty.
  void setJob(const char* dir, const char* prefix, int mode, const char* input = "", const char* output = "") {
    std::strcpy(run_.paths.jobDirectory, dir);
    std::strcpy(run_.paths.moleculePrefix, prefix);
    std::strcpy(run_.paths.inputName, input);
    std::strcpy(run_.paths.outputName, output);
    run_.paths.fileNameMode = mode;
  }
};

TEST_F(LogicalFilesTest, JobFilesByMode) {
  struct Case { const char* what; const char* dir; const char* prefix; int mode; const char* name; const char* path; };
  // Mode 2 joins directory, prefix and a fixed lower-case name. Mode 1 adds a suffix to the
  // prefix, as in "/j/" + "benzene" + "_g.xyz", but a table entry that is a whole name, such as
  // preferences, takes the prefix's place. With both directory and prefix empty, mode 1 puts
  // "default" before the suffix. In mode 0 the output is "-" and not a path.
  const Case cases[] = {
      {"mode 2", "/j/", "", 2, "ARCHIVE", "/j/archive"},
      {"mode 2 previous archive", "/j/", "", 2, "PREVARC", "/j/parchive"},
      {"mode 2 with prefix", "/j/", "mol.", 2, "LOG", "/j/mol.log"},
      {"mode 0", "/j/", "", 0, "PREVARC", "/j/fort.11"},
      {"mode 0 output", "./", "", 0, "OUT", "-"},
      {"mode 0 input", "/j/", "", 0, "INPUT", "/j/input.cur"},
      {"mode 1 suffix", "/j/", "benzene", 1, "ARCHIVE", "/j/benzene.qvarchive"},
      {"mode 1 underscore suffix", "/j/", "benzene", 1, "KVGRAD", "/j/benzene_g.xyz"},
      {"mode 1 plain suffix replaces the prefix", "/j/", "benzene", 1, "PREFS", "/j/preferences"},
      {"mode 1 empty path", "", "", 1, "RETURN", "default.return"},
      {"mode 1 empty suffix", "/j/", "benzene", 1, "BASE", "/j/benzene"},
      {"lower case and braces", "/j/", "", 2, "${archive}", "/j/archive"},
  };
  for (const Case& c : cases) {
    setJob(c.dir, c.prefix, c.mode);
    EXPECT_EQ(resolve(c.name), c.path) << c.what;
  }
}

// A sub-job (a conformer trial in its in-memory folder) resolves in its own run; the program's
// paths are untouched and come back when it ends, and a run that ends while active leaves the
// initial values, not a dangling one.
TEST_F(LogicalFilesTest, ASubJobResolvesInItsOwnRun) {
  setJob("/job/m.qmol_Fld/", "", 2, "input", "output");
  {
    // The copy starts with the paths of run_; the edits below must stay in the copy, which the
    // check on run_.paths.jobDirectory confirms.
    qv::common::BackendRun trial = run_;
    std::strcpy(trial.paths.jobDirectory, "/mem/trial1/");
    // With an empty output name the resolver falls back to "output" in the trial's directory.
    trial.paths.outputName[0] = '\0';
    // The guard makes trial active until the closing brace and then puts run_ back, so the next
    // resolve gives the job's own directory again.
    const qv::common::ActiveRun inTrial(trial);
    EXPECT_EQ(resolve("ARCHIVE"), "/mem/trial1/archive");
    EXPECT_EQ(resolve("OUT"), "/mem/trial1/output");
    EXPECT_STREQ(run_.paths.jobDirectory, "/job/m.qmol_Fld/");
  }
  EXPECT_EQ(resolve("ARCHIVE"), "/job/m.qmol_Fld/archive");
  {
    qv::common::BackendRun shortLived = run_;
    std::strcpy(shortLived.paths.jobDirectory, "/gone/");
    // No guard here, so nothing brings run_ back. When shortLived is destroyed the initial run
    // takes over, and the last line expects "./archive" and not the path of run_.
    qv::common::makeActive(shortLived);
    EXPECT_EQ(resolve("ARCHIVE"), "/gone/archive");
  }
  EXPECT_EQ(resolve("ARCHIVE"), "./archive");
}

// A default-constructed run resolves into the current directory. Names match in any of these
// letter cases and inside ${ }, and none of them may cause a warning.
TEST_F(LogicalFilesTest, InitialRun) {
  EXPECT_EQ(resolve("INPUT"), "./input");
  EXPECT_EQ(resolve("OUT"), "./output");
  EXPECT_EQ(resolve("ARCHIVE"), "./archive");
  EXPECT_EQ(resolve("PREVARC"), "./parchive");
  EXPECT_EQ(resolve("PROPARC"), "./proparc");
  EXPECT_EQ(resolve("RETURN"), "./ret_code");
  EXPECT_EQ(resolve("input"), "./input");
  EXPECT_EQ(resolve("${INPUT}"), "./input");
  EXPECT_EQ(resolve("Input"), "./input");
  EXPECT_EQ(gOut, "");
}

TEST_F(LogicalFilesTest, InputAndOutputNames) {
  // The prefix is set on purpose: an absolute path, a name with a drive letter and "-" must come
  // through without directory or prefix, while a plain relative name gets both.
  setJob("/j/", "p", 2, "/abs/deck", "-");
  EXPECT_EQ(resolve("INPUT"), "/abs/deck");
  EXPECT_EQ(resolve("OUT"), "-");
  setJob("/j/", "p", 2, "C:deck", "C:\\out");
  EXPECT_EQ(resolve("INPUT"), "C:deck");
  EXPECT_EQ(resolve("OUT"), "C:\\out");
  setJob("/j/", "p", 2, "deck", "out");
  EXPECT_EQ(resolve("INPUT"), "/j/pdeck");
  EXPECT_EQ(resolve("OUT"), "/j/pout");
}

TEST_F(LogicalFilesTest, FixedWidthFields) {
  char name[5] = {'I', 'N', 'P', 'U', 'T'};  // no terminator
  static char path[2001];
  // The byte just past the 2000-character field is a sentinel; it must survive the blank padding.
  path[2000] = 'Z';
  std::int32_t n = 0;
  logicalFilePath(name, path, &n, 5, 2000);
  // The reported length is that of the text, 7 for "./input", and not the width of the padded
  // field.
  EXPECT_EQ(n, 7);
  EXPECT_EQ(std::string(path, 7), "./input");
  for (int i = 7; i < 2000; ++i) ASSERT_EQ(path[i], ' ') << i;
  EXPECT_EQ(path[2000], 'Z');
  char padded[] = "OUT     ";
  // The five trailing blanks of the name are dropped before the lookup. The result is padded with
  // blanks again, hence the ninth character.
  logicalFilePath(padded, path, &n, 8, 2000);
  EXPECT_EQ(std::string(path, 9), "./output ");
}

TEST_F(LogicalFilesTest, UnknownNameWarnsAndKeepsTheBuffer) {
  char path[2048] = "- ";
  // A null length pointer is accepted. The unknown name leaves the path in the buffer except for
  // its trailing blank, so "- " becomes "-"; the warning shows the name in upper case.
  logicalFilePath("nope", path, nullptr, -1, -1);
  EXPECT_EQ(gOut, "WARNING: Illegal file descriptor 'NOPE'\n");
  EXPECT_STREQ(path, "-");
  std::strcpy(path, "keep/this");
  logicalFilePath("NOPE2", path, nullptr, -1, -1);
  EXPECT_STREQ(path, "keep/this");
}

TEST_F(LogicalFilesTest, ParameterFiles) {
  // Each of the three trees holds a different parameter file, so a path that resolves also tells
  // which root was used.
  fs::create_directories(root_ / "exec/params");
  std::ofstream(root_ / "exec/params/params.MMFF94") << "x\n";
  fs::create_directories(root_ / "root/params");
  std::ofstream(root_ / "root/params/params.SYB") << "x\n";
  fs::create_directories(root_ / "bin/params");
  std::ofstream(root_ / "bin/params/params.MNDO") << "x\n";
  std::strcpy(run_.program.installRoot, (root_ / "bin").c_str());

  setenv("QUOR_EXEC", (root_ / "exec").c_str(), 1);
  EXPECT_EQ(resolve("MMFF94"), (root_ / "exec/params/params.MMFF94").string());
  EXPECT_EQ(resolve("PARAM"), (root_ / "exec").string() + "/params/");
  EXPECT_EQ(gOut, "");
  // The file is absent under QUOR_EXEC, so the bare name comes back, with no directory, and the
  // message lists both the name and the path tried.
  EXPECT_EQ(resolve("AMBER"), "params.AMBER99");
  EXPECT_EQ(gOut, " Unable to find 'params.AMBER99' '" + (root_ / "exec").string() + "/params/params.AMBER99'\n");

  unsetenv("QUOR_EXEC");
  setenv("QUOR_ROOT", (root_ / "root").c_str(), 1);
  gOut.clear();
  // Without QUOR_EXEC the search moves to QUOR_ROOT and notes the change of root in the output,
  // although the file is found.
  EXPECT_EQ(resolve("SYBYL"), (root_ / "root/params/params.SYB").string());
  EXPECT_EQ(gOut, " ...QUOR_EXEC is not set\n");

  unsetenv("QUOR_ROOT");
  gOut.clear();
  // With both variables unset, the installRoot of the active run is the root.
  EXPECT_EQ(resolve("MNDO"), (root_ / "bin/params/params.MNDO").string());
  EXPECT_EQ(gOut, " ...QUOR_EXEC is not set\n");

  std::FILE* f = openCascadingFile("MNDO");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // No PM3 file exists under the root in use, so the open yields null and there is nothing to
  // close.
  EXPECT_EQ(openCascadingFile("PM3"), nullptr);
}

TEST_F(LogicalFilesTest, FileNameForADirectory) {
  run_.paths.fileNameMode = 2;
  // The last component of "/w/input.cur" is dropped, while "/w" below is kept as the directory.
  // The result is allocated, and the caller frees it.
  char* p = FileName("/w/input.cur", "PREVARC");
  EXPECT_STREQ(p, "/w/parchive");
  std::free(p);
  run_.paths.fileNameMode = 0;
  p = FileName("/w", "OUT");
  // Unlike logicalFilePath, which gives "-" for OUT in mode 0, this call yields a real file name.
  EXPECT_STREQ(p, "/w/output");
  std::free(p);
  run_.paths.fileNameMode = 1;
  p = FileName("/w", "ARCHIVE");
  EXPECT_STREQ(p, "/w/.qvarchive");
  std::free(p);
  p = FileName("/w", "notInTable");
  EXPECT_STREQ(p, "/w/notInTable");
  std::free(p);
  EXPECT_EQ(FileName(nullptr, "archive"), nullptr);  // exact names only
  // EXPECT_EQ compares the addresses: with no directory the result is the table's own string,
  // which must not be freed.
  EXPECT_EQ(FileName(nullptr, "ARCHIVE"), fileNames[5].suffix);
  EXPECT_EQ(molsInDirectoriesByDefault(), 0);
  run_.paths.fileNameMode = 2;
  EXPECT_EQ(molsInDirectoriesByDefault(), 1);
}

}  // namespace
