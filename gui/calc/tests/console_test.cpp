/*
 * Appends entries to the console file and checks its path, text and permissions, then that a
 * symbolic link or a FIFO in its place is refused. The file lives under QUORVEL_RUNTIME_DIR, which
 * the test points into a temporary directory. The port test expects both send calls to fail with
 * 610.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qv/calc/console.h"
#include "qv/testing/env_guard.h"
#include "qv/testing/temp_dir.h"

using namespace qv;
using namespace qv::calc;

namespace fs = std::filesystem;

TEST(Console, AppendsToAPrivateFileAndRefusesLinks) {
  qvtest::TempDir dir;
  // The test does not create rt, so the first append has to make it.
  const fs::path runtime = dir.path() / "rt";
  qvtest::EnvGuard env("QUORVEL_RUNTIME_DIR");
  ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
  std::string path;
  ASSERT_EQ(AppendToConsole("Sat Dec 19 10:00:00 2026", "water", "# Verbose Mode: 1\nRunAbinitio\n", &path), 0);
  ASSERT_EQ(AppendToConsole("Sat Dec 19 10:00:01 2026", "ethane", "# Molecule Mode: 'Pending' [3] \n"), 0);
  EXPECT_EQ(path, (runtime / "QuorvelConsole.txt").string());
  EXPECT_EQ(qvtest::readFile(path),
            "Sat Dec 19 10:00:00 2026: molecule water\n# Verbose Mode: 1\nRunAbinitio\n"
            "Sat Dec 19 10:00:01 2026: molecule ethane\n# Molecule Mode: 'Pending' [3] \n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted in its place is not followed and its target is not touched.
  fs::remove(path);
  const fs::path target = dir.path() / "target";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, path);
  EXPECT_NE(AppendToConsole("d", "m", "x"), 0);
  EXPECT_EQ(qvtest::readFile(target.string()), "keep");
  // Nor is a FIFO opened for writing (it would block without a reader).
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_NE(AppendToConsole("d", "m", "x"), 0);
}

TEST(MessagePorts, NoPortsHereSoNothingIsSent) {
  std::string reply = "old";
  EXPECT_EQ(SendXactionToPortNoWait("com.orvanta.QuorvelFE", "GETBLK", nullptr, 0), 610);
  EXPECT_EQ(SendXactionToPortWait("com.orvanta.QuorvelFE", "GETBLK", "x", 1, &reply), 610);
  // The old reply is cleared even though the call fails.
  EXPECT_EQ(reply, "");
}
