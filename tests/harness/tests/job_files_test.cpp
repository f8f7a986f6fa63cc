// Job directories from fixtures, files, and finding built programs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>

#include "qv/e2e/e2e.h"

namespace qv::e2e {
namespace {

// Relative to the source root: makeJobDir takes it as it stands, while direct reads of the fixture
// put sourceRoot() in front.
const fs::path kFixture = "tests/harness/fixtures/sample.qmol_Fld";

TEST(E2eJobDir, CopiesTheFixtureTreeUnderItsOwnName) {
  fs::path root;
  {
    // The inner scope ends the job's life before the last check, so that its destructor can be
    // seen to have removed the tree.
    JobDir job = makeJobDir(kFixture);
    root = job.root.path();
    EXPECT_EQ(job.path, root / "sample.qmol_Fld");
    EXPECT_EQ(listFiles(job.path), (std::vector<std::string>{"input", "sub/notes.txt"}));
    EXPECT_EQ(readFile(job.path / "input"), readFile(sourceRoot() / kFixture / "input"));

    // What a program leaves, and that the fixture itself stays as it was.
    writeFile(job.path / "out" / "ret_code", "0\n");
    writeFile(job.path / "input", "changed");
    EXPECT_EQ(listFiles(job.path),
              (std::vector<std::string>{"input", "out/ret_code", "sub/notes.txt"}));
    EXPECT_EQ(readFile(job.path / "out/ret_code"), "0\n");
    EXPECT_NE(readFile(sourceRoot() / kFixture / "input"), "changed");

    // Destroyed before job, because it was declared later. It now owns the tree and removes it,
    // and the emptied job must cope with having nothing left to remove.
    JobDir moved = std::move(job);
    EXPECT_TRUE(fs::exists(root)) << "a moved job directory stays";
  }
  EXPECT_FALSE(fs::exists(root)) << "removed with its owner";
}

TEST(E2eJobDir, RemovalDoesNotFollowLinks) {
  // Declared before the job so that it outlives it: if keep is gone at the end, the job's removal
  // went through the link.
  TempDir outside;
  writeFile(outside.path() / "keep", "x");
  fs::path root;
  {
    JobDir job = makeJobDir(kFixture);
    root = job.root.path();
    fs::create_directory_symlink(outside.path(), job.path / "link");
    // The link counts as one entry. Had listFiles descended into it, link/keep would be listed.
    EXPECT_EQ(listFiles(job.path), (std::vector<std::string>{"input", "link", "sub/notes.txt"}));
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(outside.path() / "keep"));
}

TEST(E2eJobDir, MissingFixtureOrFileThrows) {
  EXPECT_THROW(makeJobDir("tests/harness/fixtures/no-such"), std::runtime_error);
  // This path exists, so the throw comes from its being a regular file and not from a failed
  // lookup.
  EXPECT_THROW(makeJobDir(kFixture / "input"), std::runtime_error) << "a file is no fixture";
  EXPECT_THROW(readFile("/nonexistent/qv"), std::runtime_error);
}

// A build root made up for the test, selected through QV_BUILD_ROOT.
class E2eBuildRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty saved_ stands for "was not set" and makes TearDown unset the variable.
    if (const char* v = std::getenv("QV_BUILD_ROOT")) saved_ = v;
    ::setenv("QV_BUILD_ROOT", root_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty())
      ::unsetenv("QV_BUILD_ROOT");
    else
      ::setenv("QV_BUILD_ROOT", saved_.c_str(), 1);
  }
  void program(const fs::path& p, bool executable) {
    writeFile(p, "");
    // Replaces the whole mode, so owner_read leaves the file without any execute bit.
    fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read);
  }
  TempDir root_;
  std::string saved_;
};

TEST_F(E2eBuildRoot, FindsProgramsAndBackEnds) {
  const fs::path support = root_.path() / "SharedSupport";
  program(support / "params" / "qv_mechanics", false);  // a data file of that name is no program
  program(support / "zz_other" / "qv_mechanics", true);
  program(support / "zz_other" / "qv_property", true);
  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  // qv_mechanics now exists in two architecture directories and as plain data in params, while
  // qv_property lies only in zz_other and has to be found by the fallback.
  program(support / u.machine / "qv_mechanics", true);

  EXPECT_EQ(buildRoot(), root_.path());
  // No such file was created: programPath only composes the path, whereas backendPath searches and
  // returns an empty path when it finds nothing.
  EXPECT_EQ(programPath("Stepwell"), root_.path() / "bin" / "Stepwell");
  EXPECT_EQ(backendPath("qv_mechanics"), support / u.machine / "qv_mechanics")
      << "this machine's architecture first";
  EXPECT_EQ(backendPath("qv_property"), support / "zz_other" / "qv_property");
  EXPECT_EQ(backendPath("qv_missing"), fs::path());
}

// A plain TEST without the fixture above, so buildRoot() answers from the environment the test
// program was started with.
TEST(E2eBuildRootFromCtest, PointsAtTheBuildTree) {
  EXPECT_TRUE(fs::is_directory(buildRoot() / "bin")) << buildRoot();
  EXPECT_TRUE(fs::is_directory(buildRoot() / "SharedSupport")) << buildRoot();
  EXPECT_TRUE(fs::is_regular_file(sourceRoot() / kFixture / "input")) << sourceRoot();
}

}  // namespace
}  // namespace qv::e2e
