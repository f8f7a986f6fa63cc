#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/testing/temp_dir.h"
#include "qv/calc/archprobe.h"

using namespace qv;
using namespace qv::calc;

namespace fs = std::filesystem;

namespace {

void writeProbe(const fs::path& dir, const std::string& body, bool executable = true) {
  fs::create_directories(dir);
  std::ofstream(dir / "qv_arch") << "#!/bin/sh\n" << body;
  ::chmod((dir / "qv_arch").c_str(), executable ? 0755 : 0644);
}

}  // namespace

TEST(ArchProbe, ChoicesFromTheVerboseOutput) {
  struct Case {
    const char* output;
    const char* backEnd;
    const char* monitor;
  };
  const Case cases[] = {
      {"GenuineIntel\nExtensions Supported - MMX SSE\nfamily,model,stepping=6,15,11\nIntel Core 2\nP2\n", "P2",
       "Intel Core 2"},
      {"AuthenticAMD\nExtensions Supported -\nfamily,model,stepping=1,2,3\nAMD Ryzen\nP4\n", "P4", "Intel"},
      {"GenuineIntel\nx\ny\nIntel Xeon\n\n", "", "Intel Xeon"},
      {"GenuineIntel\nx\ny\nIntel(R) Xeon(R) Platinum 8280 CPU\nP4\n", "P4", "Intel(R) Xeon(R) Pla"},
      {"Mac OSX\n", "G3", "G3"},
      {"", "P4", "Intel"},
  };
  for (const Case& c : cases) {
    ArchChoice a;
    ParseArchProbe(c.output, a);
    EXPECT_EQ(a.backEnd, c.backEnd) << c.output;
    EXPECT_EQ(a.monitor, std::string(c.monitor).substr(0, 19)) << c.output;
    EXPECT_LE(a.monitor.size(), 19u);
  }
}

TEST(ArchProbe, RunsTheProbeWithoutAShell) {
  qvtest::TempDir t;
  // A folder name a shell would act on.
  const fs::path odd = t.path() / "Shared Support;touch pwned";
  writeProbe(odd, "[ \"$1\" = -v ] || exit 3\nprintf 'GenuineIntel\\na\\nb\\nIntel Core i7\\nP4\\n'\n");
  ArchChoice a;
  EXPECT_EQ(RunArchProbe(odd.string(), a), 0);
  EXPECT_EQ(a.backEnd, "P4");
  EXPECT_EQ(a.monitor, "Intel Core i7");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(t.path() / "pwned"));

  // Not executable, or missing: the choice stays "G4".
  const fs::path plain = t.path() / "plain";
  writeProbe(plain, "echo GenuineIntel\n", false);
  ArchChoice b;
  EXPECT_NE(RunArchProbe(plain.string(), b), 0);
  EXPECT_EQ(b.backEnd, "G4");
  EXPECT_EQ(b.monitor, "G4");
  EXPECT_NE(RunArchProbe((t.path() / "none").string(), b), 0);
  EXPECT_EQ(b.backEnd, "G4");

  const fs::path failing = t.path() / "failing";
  writeProbe(failing, "exit 7\n");
  ArchChoice c;
  EXPECT_EQ(RunArchProbe(failing.string(), c), 7);
  EXPECT_EQ(c.backEnd, "P4");
}

TEST(ArchProbe, TheOptionsOfferTheArchitectureFolders) {
  qvtest::TempDir t;
  fs::create_directories(t.path() / "P4");
  fs::create_directories(t.path() / "P2");
  fs::create_directories(t.path() / "params");
  std::ofstream(t.path() / "Batchwell") << "x";
  fs::create_directory_symlink(t.path() / "P4", t.path() / "G5");
  EXPECT_EQ(ListArchitectureFolders(t.path().string()), (std::vector<std::string>{"P2", "P4"}));
  EXPECT_TRUE(ListArchitectureFolders((t.path() / "none").string()).empty());
}

TEST(TimeToString, WallAndCpuTexts) {
  struct Case {
    double start, end, now, base, acc;
    const char* text;
  };
  const Case cases[] = {
      {0, 1.5e6, 0, 0.25e6, 0, "01.50/00.25"},
      {1e6, 0, 13.25e6, 0, 0, "12.25/00.00"},
      {0, 60e6, 0, 0, 0, "60.00/00.00"},          // an exact minute: the factors truncate
      {0, 61.5e6, 0, 30e6, 1e6, "01:01.50/00:31.00"},
      {0, 3.6e9, 0, 0, 0, "59:60.00/00:00.00"},   // an exact hour likewise
      {0, 3.6e9 + 125e6, 0, 7.2e9 + 1e6, 0, "001:02:05.00/002:00:01.00"},
      {0, 0.009e6, 0, 0, 0, "00.00/00.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeToString(c.start, c.end, c.now, c.base, c.acc), c.text) << c.text;
  // A comma-decimal locale changes no time text.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.utf8") != nullptr) {
    for (const Case& c : cases) EXPECT_EQ(TimeToString(c.start, c.end, c.now, c.base, c.acc), c.text) << c.text;
    std::setlocale(LC_ALL, saved.c_str());
  }
}
