// Job-directory clean-up by keep level, the keep-files flag, and links that must not be followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "job_guard.h"
#include "qv/common/backend_run.h"
#include "qv/common/job_dir.h"
#include "qv/common/logical_files.h"

using qv::common::cleanJobDir;
using qv::common::cleanJobDirectory;
using qv::common::getSavefileFlag;
using qv::common::setKeepFilesFlag;

using namespace qv;

namespace {

namespace fs = std::filesystem;

// Exercises the clean-up of a job directory, the flag that suspends it, and the checks on job
// files before they are opened. Each test works in a temporary tree with a job directory and a
// separate outside directory, whose contents show whether anything reached beyond the job. The
// fixture makes its own run the active one, because the flag calls and cleanJobDir take no run
// argument. Tests therefore steer them through that run's fields.
class JobDirTest : public ::testing::Test {
 protected:
  fs::path root_, job_, outside_;
  qv::common::BackendRun run_;
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's trees.
    root_ = fs::temp_directory_path() / ("qv_jobdir_" + std::to_string(getpid()));
    job_ = root_ / "m.qmol_Fld";
    outside_ = root_ / "outside";
    fs::create_directories(job_);
    fs::create_directories(outside_);
    qv::common::makeActive(run_);
    run_.exit.keepFiles = 0;
  }
  void TearDown() override {
    fs::remove_all(root_);
    run_.exit.keepFiles = 0;
  }
  void touch(const fs::path& p) {
    // Parents are made first, since opening a file in a missing directory would fail silently
    // here.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x\n";
  }
  // The fixture of the clean-up: molecule files, results, a scratch directory, intermediates.
  void populate() {
    for (const char* f : {"input", "output", "archive", "tarchive1", "gr_request.1", "Graphics.dat", "ret_code"})
      touch(job_ / f);
    touch(job_ / "scratch/a");
    touch(job_ / "scratch/deeper/b");
    touch(job_ / "save.old/c");
    fs::create_directories(job_ / "keepme");
    touch(job_ / "keepme/d");
  }
  // Lists top-level names only, so what lies inside a kept directory needs a check of its own.
  std::set<std::string> entries() {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(job_)) s.insert(e.path().filename().string());
    return s;
  }
};

TEST_F(JobDirTest, KeepLevels) {
  struct Case { int level; std::set<std::string> left; };
  // Level 2 drops tarchive1, scratch and save.old; level 1 also drops the results and ret_code,
  // leaving input; level 0 drops input too. The directory keepme matches no clean-up name and
  // survives each level.
  const Case cases[] = {
      {2, {"input", "output", "archive", "gr_request.1", "Graphics.dat", "ret_code", "keepme"}},
      {1, {"input", "keepme"}},
      {0, {"keepme"}},
  };
  for (const Case& c : cases) {
    populate();
    cleanJobDirectory(job_.c_str(), c.level);
    EXPECT_EQ(entries(), c.left) << "keep level " << c.level;
    EXPECT_TRUE(fs::exists(job_ / "keepme/d"));
    // Clears what this level kept, so the next one starts from the same set of files.
    fs::remove_all(job_);
    fs::create_directories(job_);
  }
}

TEST_F(JobDirTest, LinksAreNeverFollowed) {
  touch(outside_ / "precious");
  touch(outside_ / "dir/inner");
  // The links bear names that the clean-up removes when they are ordinary files or directories, so
  // the names alone would not spare them.
  fs::create_symlink(outside_ / "precious", job_ / "tarchive1");
  fs::create_directory_symlink(outside_ / "dir", job_ / "scratch");
  fs::create_directories(job_ / "save.1");
  fs::create_directory_symlink(outside_ / "dir", job_ / "save.1/link");
  fs::create_symlink(outside_ / "precious", job_ / "save.1/file");
  cleanJobDirectory(job_.c_str(), 0);
  // The links inside save.1 are removed as links, while their targets stay.
  EXPECT_TRUE(fs::exists(outside_ / "precious"));
  EXPECT_TRUE(fs::exists(outside_ / "dir/inner"));
  EXPECT_TRUE(fs::is_symlink(job_ / "tarchive1"));  // links in the job directory are left alone
  EXPECT_TRUE(fs::is_symlink(job_ / "scratch"));
  EXPECT_FALSE(fs::exists(job_ / "save.1"));  // inside a scratch directory everything goes
}

TEST_F(JobDirTest, CleanJobDirUsesTheJobDirectoryAndTheFlag) {
  populate();
  std::strcpy(run_.paths.jobDirectory, (job_.string() + "/").c_str());
  // The process's current directory is not the job directory and is not touched.
  const fs::path cwd = fs::current_path();
  fs::current_path(outside_);
  // A decoy with a removable name: it would vanish if the clean-up worked on the current
  // directory.
  touch(outside_ / "tarchive1");
  setKeepFilesFlag();
  EXPECT_EQ(getSavefileFlag(), 1);
  // With the flag set the call returns 1 and deletes nothing. Once it is cleared the call returns
  // 0 and leaves archive in place, as keep level 2 does.
  EXPECT_EQ(cleanJobDir(), 1);
  EXPECT_TRUE(fs::exists(job_ / "tarchive1"));
  run_.exit.keepFiles = 0;
  EXPECT_EQ(cleanJobDir(), 0);
  EXPECT_FALSE(fs::exists(job_ / "tarchive1"));
  EXPECT_FALSE(fs::exists(job_ / "scratch"));
  EXPECT_TRUE(fs::exists(job_ / "archive"));
  EXPECT_TRUE(fs::exists(outside_ / "tarchive1"));
  // Teardown removes the outside directory, so the process must have left it by then.
  fs::current_path(cwd);
  // A null, empty or missing directory has only to return; there is nothing to compare.
  cleanJobDirectory(nullptr, 0);
  cleanJobDirectory("", 0);
  cleanJobDirectory((root_ / "missing").c_str(), 0);
}

// One look at each job file: a symbolic link anywhere is refused before a FIFO or device met
// earlier; a FIFO deck is refused like any other FIFO (a run blocked opening it hears no stop);
// regular files, directories and missing files pass.
TEST_F(JobDirTest, UnsafeJobFileNamesAnyLinkFirstThenTheFirstSpecialFile) {
  using qv::common::JobFile;
  using qv::common::unsafeJobFile;
  ASSERT_EQ(::mkfifo((job_ / "input").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((job_ / "output").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((job_ / "log").c_str(), 0600), 0);
  std::ofstream(job_ / "archive") << "x";
  fs::create_directory(job_ / "scratch");
  // The target is not created in this test, so the link dangles and must be found by looking at
  // the link itself.
  fs::create_symlink(outside_ / "precious", job_ / "proparc");
  const std::string j = job_.string() + "/";
  std::vector<JobFile> files = {{"INPUT", j + "input"},
                                {"ARCHIVE", j + "archive"},
                                {"SCRATCH", j + "scratch"},
                                {"MISSING", j + "missing"},
                                {"OUTPUT", j + "output"},
                                {"LOG", j + "log"},
                                {"PROPARC", j + "proparc"},
                                {"NONE", ""},
                                {"STDOUT", "-"}};
  qv::common::UnsafeJobFile bad = unsafeJobFile(files);
  EXPECT_TRUE(bad.link);
  EXPECT_EQ(bad.path, j + "proparc");
  EXPECT_EQ(bad.logicalName, "PROPARC");
  // Index 6 is PROPARC. With the only link gone, the first FIFO in list order is reported, which
  // is INPUT.
  files.erase(files.begin() + 6);
  bad = unsafeJobFile(files);
  EXPECT_FALSE(bad.link);
  EXPECT_EQ(bad.path, j + "input");
  EXPECT_EQ(bad.logicalName, "INPUT");
  files.erase(files.begin());
  bad = unsafeJobFile(files);
  EXPECT_EQ(bad.path, j + "output");
  EXPECT_EQ(bad.logicalName, "OUTPUT");
  // Takes out OUTPUT and LOG, the last two FIFOs. A regular file, a directory, a missing file, an
  // empty path and "-" remain, and the empty result path means that none is refused.
  files.erase(files.begin() + 3, files.begin() + 5);
  EXPECT_TRUE(unsafeJobFile(files).path.empty());
}

// The readers of job files take regular files only, and never wait on a FIFO with no writer.
TEST_F(JobDirTest, JobFilesAreReadOnlyWhenTheyAreRegularFiles) {
  using qv::common::openJobFileForReading;
  std::ofstream(job_ / "deck") << "x\n";
  ASSERT_EQ(::mkfifo((job_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(job_ / "deck", job_ / "link");
  const int fd = openJobFileForReading((job_ / "deck").string());
  ASSERT_GE(fd, 0);
  char c = 0;
  // Reading a byte shows that the descriptor is really usable, not merely non-negative.
  EXPECT_EQ(::read(fd, &c, 1), 1);
  ::close(fd);
  // The link points to the regular file that was just opened, yet is refused for being a link.
  for (const char* name : {"fifo", "link", "scratch", "missing"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "scratch") fs::create_directory(job_ / name);
    // A plain blocking open of the FIFO would hang here, as it has no writer, so returning at all
    // is part of the test.
    EXPECT_EQ(openJobFileForReading((job_ / name).string()), -1);
  }
}

}  // namespace
