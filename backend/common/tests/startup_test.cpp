// Start-up: the command-line grammar (job path forms, options, "--", executable path and
// processor subdirectory) and the pre-written return-code file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"
#include "qv/common/startup.h"
#include "qv/posix/posix.h"

using qv::common::dumpBackendRun;
using qv::common::exitBackendFinal;
using qv::common::getCpuDir;
using qv::common::hostName;
using qv::common::startBackend;

using namespace qv;

namespace {

namespace fs = std::filesystem;

// Reads the whole file as text. A file that can't be opened gives an empty string, which then
// fails the comparison with the expected contents.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test runs in an empty directory of its own, so files start-up writes stay there.
class StartupTest : public ::testing::Test {
 protected:
  fs::path dir_, previous_;
  // One run serves the whole test, and start() does not reset it: what an earlier start has set
  // can still be there after a later one.
  qv::common::BackendRun run_;
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("qv_startup_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    // A header inherited from the environment would show up in the run and change the dump
    // expected below.
    unsetenv("QUORVEL_MACX_JOB_HEADER");
  }
  void TearDown() override {
    // The working directory belongs to the process, so it is set back before the directory is
    // removed; later tests must not start in a deleted one.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  // The argument list that start-up hands on: argv[0] and the words it has not used up itself.
  struct Result {
    int count = 0;
    std::vector<std::string> filtered;
  };
  // The run keeps pointers into the arguments, so they live as long as the fixture.
  std::vector<std::string> args_;
  // Points into the strings of args_ and is rebuilt on each start, since the assignment there
  // replaces the strings.
  std::vector<char*> argv_;
  // Runs startBackend on run_ as main would. The default code of -1 stands for library use, in
  // which no return-code file is written; tests of that file pass 0 or a process code.
  Result start(std::vector<std::string> args, int code = -1) {
    args_ = std::move(args);
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    // The closing null follows the convention for argv and is not part of the count passed below.
    argv_.push_back(nullptr);
    Result r;
    char** out = nullptr;
    startBackend(run_, static_cast<int>(args_.size()), argv_.data(), &r.count, &out, code, nullptr);
    // Copy now: the strings live in args.
    for (int i = 0; i < r.count; ++i) r.filtered.emplace_back(out[i] ? out[i] : "(null)");
    return r;
  }
};

TEST_F(StartupTest, ArgumentGrammar) {
  // The defaults describe argv[0] "qv": without a directory part, the name, the directory and the
  // root are the same word and there is no processor subdirectory.
  struct Exe {
    const char* name = "qv";
    const char* path = "qv";
    const char* cpu = "";
    const char* root = "qv";
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* dir;
    const char* input;
    const char* output;
    const char* prefix;
    int mode;
    const char* molName;
    std::vector<std::string> filtered;  // after argv[0]
    Exe exe = {};
  };
  const std::vector<Case> cases = {
      {"no arguments", {"qv"}, "./", "input", "output", "", 2, "tempMol", {}},
      {"dot", {"qv", "."}, "./", "input", "output", "", 2, "tempMol", {}},
      {"deck in a working directory", {"qv", "/jobs/benzene.qmol_Fld/input"},
       "/jobs/benzene.qmol_Fld/", "input", "output", "", 2, "benzene.qmol", {}},
      {"copy suffix .1 of the molecule name", {"qv", "/jobs/x.1_Fld/input"}, "/jobs/x.1_Fld/", "input",
       "output", "", 2, "x", {}},
      {"bare name of a missing file", {"qv", "nosuch"}, "", "input", "output", "", 2, "tempMol", {}},
      {"leading ../ only", {"qv", "../nosuch"}, "", "input", "output", "", 2, "tempMol", {}},
      {"star path directory", {"qv", "*PATH*/jobs/dir/"}, "/jobs/dir/", "input", "output", "", 0,
       "tempMol", {}},
      {"star path with prefix", {"qv", "*PATH*/jobs/benzene"}, "/jobs/", "input", "output", "benzene", 2,
       "tempMol", {}},
      {"star path with -u", {"qv", "*PATH*/jobs/benzene", "-u"}, "/jobs/benzene/", "input", "output", "",
       0, "tempMol", {}},
      {"quoted star path, stars become blanks, ? ends", {"qv", "'*PATH*/a/b*c?rest"}, "/a/", "input",
       "output", "b c", 2, "tempMol", {}},
      {"-u without star path", {"qv", ".", "-u"}, "./", "input", "output", "", 0, "tempMol", {}},
      {"options from argv[1]", {"qv", "-i", "deck.in", "-o", "out.txt", "-p", "mol", "-d", "/w/"}, "/w/",
       "deck.in", "out.txt", "mol", 2, "tempMol", {}},
      {"-- passes the rest", {"qv", ".", "-x", "a", "--", "b", "-p", "c"}, "./", "input", "output", "", 2,
       "tempMol", {"-x", "a", "--", "b", "-p", "c"}},
      {"value option as the last argument", {"qv", ".", "-d"}, "./", "input", "output", "", 2, "tempMol", {}},
      {"dash and long dash words pass", {"qv", ".", "-", "-long", "-Z"}, "./", "input", "output", "", 2,
       "tempMol", {"-", "-long", "-Z"}},
      {"processor subdirectory", {"/opt/app/bin/P4/qv_abinitio", "."}, "./", "input", "output", "", 2,
       "tempMol", {}, {"qv_abinitio", "/opt/app/bin/P4", "P4", "/opt/app/bin"}},
      {"five characters are no processor subdirectory", {"/opt/app/bin/Intel/qv_abinitio"}, "./", "input",
       "output", "", 2, "tempMol", {}, {"qv_abinitio", "/opt/app/bin/Intel", "", "/opt/app/bin/Intel"}},
      {"quoted executable path", {"\"/opt/x86/qv\""}, "./", "input", "output", "", 2, "tempMol", {},
       {"qv", "/opt/x86", "x86", "/opt"}},
      {"repeated separators", {"/opt//bin///qv"}, "./", "input", "output", "", 2, "tempMol", {},
       {"qv", "/opt//bin", "bin", "/opt"}},
  };
  for (const Case& c : cases) {
    // Starts from a fresh run, so that a prefix or mode from one row can't satisfy the next.
    run_ = qv::common::BackendRun{};
    Result r = start(c.args);
    EXPECT_STREQ(run_.paths.jobDirectory, c.dir) << c.what;
    EXPECT_STREQ(run_.paths.inputName, c.input) << c.what;
    EXPECT_STREQ(run_.paths.outputName, c.output) << c.what;
    EXPECT_STREQ(run_.paths.moleculePrefix, c.prefix) << c.what;
    EXPECT_EQ(run_.paths.fileNameMode, c.mode) << c.what;
    EXPECT_STREQ(run_.paths.moleculeName, c.molName) << c.what;
    EXPECT_STREQ(run_.program.executableName, c.exe.name) << c.what;
    EXPECT_STREQ(run_.program.executableDir, c.exe.path) << c.what;
    EXPECT_STREQ(run_.program.cpuSubdirectory, c.exe.cpu) << c.what;
    EXPECT_STREQ(run_.program.installRoot, c.exe.root) << c.what;
    // argv[0] is handed on exactly as given, including the quotes around a path, although
    // executableName is stored without them.
    std::vector<std::string> expected = {c.args[0]};
    expected.insert(expected.end(), c.filtered.begin(), c.filtered.end());
    EXPECT_EQ(r.filtered, expected) << c.what;
    EXPECT_EQ(r.count, static_cast<int>(expected.size())) << c.what;
  }
}

TEST_F(StartupTest, ProcessorSubdirectory) {
  char buf[32];
  start({"qv"});
  // Without a subdirectory a buffer receives an empty string, while a null argument gives null.
  // The call takes no run and answers for the one started last.
  EXPECT_STREQ(getCpuDir(buf), "");
  EXPECT_EQ(getCpuDir(nullptr), nullptr);
  start({"/opt/app/bin/P4/qv_abinitio"});
  // With a subdirectory present, a null argument is allowed and the name is still returned.
  EXPECT_STREQ(getCpuDir(nullptr), "P4");
  EXPECT_STREQ(getCpuDir(buf), "P4");
}

TEST_F(StartupTest, InputNameOfAnExistingBareFile) {
  // The file must exist before the start: this bare name becomes the input name, whereas a name
  // that is not found leaves the default "input". The job directory is empty in both cases.
  std::ofstream("deck") << "x\n";
  start({"qv", "deck"});
  EXPECT_STREQ(run_.paths.jobDirectory, "");
  EXPECT_STREQ(run_.paths.inputName, "deck");
}

TEST_F(StartupTest, MonitorKeyAndFlags) {
  setenv("QUORVEL_MACX_JOB_HEADER", "rec-17", 1);
  start({"qv", "."});
  EXPECT_STREQ(run_.program.monitorHeader, "rec-17");
  // The variable is still set here, so rec-18 shows that -h takes precedence over it. -A is stored
  // as -1.
  start({"qv", ".", "-h", "rec-18", "-A"});
  EXPECT_STREQ(run_.program.monitorHeader, "rec-18");
  EXPECT_EQ(run_.program.abortOnExec, -1);
  unsetenv("QUORVEL_MACX_JOB_HEADER");
}

TEST_F(StartupTest, PreWritesStatus125) {
  // Code 0 is enough for the file to be written. The third number is the code, right-aligned in
  // three columns, and the name is the last component of argv[0].
  start({"qv"}, 0);
  EXPECT_EQ(slurp("ret_code"),
            " 125 0   0 qv (This should be rewritten when task finishes)\n"
            " Job terminated via a system signal, see output.\n");
  start({"/bin/qv_props", "."}, 164);
  EXPECT_EQ(slurp("ret_code"),
            " 125 0 164 qv_props (This should be rewritten when task finishes)\n"
            " Job terminated via a system signal, see output.\n");
  EXPECT_EQ(run_.program.returnCode, 164);
  // Code 0 keeps the code already set.
  start({"/bin/qv_props", "."}, 0);
  EXPECT_EQ(run_.program.returnCode, 164);
  // No temporary is left beside it.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  // The one file is ret_code itself; the lock on the job directory adds none of its own.
  EXPECT_EQ(files, 1);
}

// The job directory stays locked for as long as the run lasts: a sub-job's copy of the run that
// ends lets go of nothing, and another run in the directory is refused meanwhile.
TEST_F(StartupTest, TheJobDirectoryStaysLockedWhileTheRunLasts) {
  // Probes the lock by trying to take it. If that succeeds the descriptor is closed at once, so
  // the probe does not leave the directory locked for the next call.
  auto lockedElsewhere = [&] {
    const qv::posix::ExclusiveOpen x = qv::posix::openExclusive(dir_.string(), O_RDONLY | O_DIRECTORY);
    if (x.fd >= 0) ::close(x.fd);
    return x.status == qv::posix::OpenStatus::locked;
  };
  start({"qv"}, 0);
  EXPECT_TRUE(lockedElsewhere());
  {
    // Copied and destroyed straight away: the end of the copy must not release the lock that run_
    // holds.
    const qv::common::BackendRun subJob = run_;
  }
  EXPECT_TRUE(lockedElsewhere());
}

TEST_F(StartupTest, LibraryUseWritesNoFileAndExitsReturn) {
  start({"qv"}, -1);
  EXPECT_FALSE(fs::exists("ret_code"));
  // With this flag at 0, exitBackendFinal returns to its caller instead of ending the process,
  // which is what lets the test go on. Each call stores its own reason over the one before, and
  // still no return-code file appears.
  EXPECT_EQ(run_.exit.finishOnExit, 0);
  EXPECT_EQ(exitBackendFinal(3, "first", -1, 0, 1, nullptr), 0);
  EXPECT_STREQ(run_.exit.reason, "first");
  EXPECT_EQ(exitBackendFinal(4, "second", -1, 0, 1, nullptr), 0);
  EXPECT_STREQ(run_.exit.reason, "second");
  EXPECT_FALSE(fs::exists("ret_code"));
}

TEST_F(StartupTest, OptionOCreatesTheOutputFileEmpty) {
  // Old contents are put there first, so that a size of 0 proves the file was emptied and not
  // merely found.
  std::ofstream("output") << "old text\n";
  start({"qv", ".", "-O"});
  ASSERT_TRUE(fs::exists("output"));
  EXPECT_EQ(fs::file_size("output"), 0u);
}

TEST_F(StartupTest, DumpOfTheGlobals) {
  start({"/opt/app/bin/P4/qv", "/jobs/mol_Fld/input"}, 163);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&text, &size);
  dumpBackendRun(f);
  // The buffer and size of open_memstream are valid after the close or a flush, so the text is
  // read after this line; the caller frees it.
  std::fclose(f);
  const std::string dump = text;
  std::free(text);
  // The code 163 appears in hexadecimal as 0xa3, and the monitor header prints as **** because
  // none is set. The text is compared as a whole, so a change in the spacing of one line fails
  // here.
  EXPECT_EQ(dump,
            " argc == '2'\n"
            " argv[0] '/opt/app/bin/P4/qv' \n"
            " argv[1] '/jobs/mol_Fld/input' \n"
            " ---\n"
            " Current_Dir    : /jobs/mol_Fld/\n"
            " _Mol_Name      : mol\n"
            " molPrefix      : \n"
            " input file     : input\n"
            " monitor header : ****\n"
            " output file    : output\n"
            " exec. name     : qv\n"
            " bin directory  : /opt/app/bin/P4\n"
            " cpu subdir     : P4\n"
            " exe root       : /opt/app/bin\n"
            "\n"
            " file name mode : 2\n"
            " proccesName    : 'Quorvel Back-end' (0xa3)\n"
            "\n");
}

TEST(HostName, CopiesWhatFits) {
  char full[256];
  std::int32_t n = -1;
  hostName(full, &n, sizeof full);
  ASSERT_GT(n, 0);
  EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(full));
  // The size passed below is 2, one less than the array, so the third # is a sentinel. Two bytes
  // hold one character of the name and its terminator, hence the length of 1.
  char small[3] = {'#', '#', '#'};
  hostName(small, &n, 2);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(small[0], full[0]);
  EXPECT_EQ(small[2], '#');
}

}  // namespace
