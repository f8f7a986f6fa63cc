// qv_startbackend on job directories: the property archive it starts, the initial archive, a
// restart from the stored starting geometry, and a job without input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "qv/e2e/e2e.h"

namespace {

using namespace qv::e2e;

struct Job {
  TempDir root{"qv-startbackend"};
  fs::path dir;
  Job() : dir(root.path() / "mol.qmol_Fld") { fs::create_directories(dir); }
  RunResult run() const {
    RunOptions o;
    o.args = {(dir / "input").string()};
    o.workingDirectory = dir;
    o.timeout = std::chrono::seconds(60);
    return qv::e2e::run(backendPath("qv_startbackend"), o);
  }
  std::string file(const char* name) const { return readFile(dir / name); }
};

const char* kWaterDeck =
    "SOPT HF 3-21G GUESS=CORE\n"
    "Water\n"
    "0 1\n"
    "  8   0.000000   0.000000   0.117790\n"
    "  1   0.000000   0.755453  -0.471161\n"
    "  1   0.000000  -0.755453  -0.471161\n"
    "ENDCART\n"
    "ENDJOB\n";

const char* kWaterArchive =
    " Empty Archive (No calculation done yet)\n"
    " \n"
    "   3   0   0   0   0   1   0  -4 NONE     X                  NOOPT         \n"
    "GEOMETRY\n"
    "  8     0.0000000     0.0000000     0.7419707\n"
    "  1     0.0000000     1.4275992    -0.3709853\n"
    "  1     0.0000000    -1.4275992    -0.3709853\n";

bool has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST(StartBackend, FirstRunStartsThePropertyArchiveAndACentredArchiveInBohr) {
  Job job;
  writeFile(job.dir / "input", kWaterDeck);
  writeFile(job.dir / "output", "old output\n");
  writeFile(job.dir / "voutput", "old voutput\n");
  const RunResult r = job.run();
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(job.dir / "output"));
  EXPECT_FALSE(fs::exists(job.dir / "voutput"));
  EXPECT_EQ(job.file("archive"), kWaterArchive);
  const std::string prop = job.file("proparc");
  for (const char* entry : {"INITIAL_KEYWORDS", "CALCULATION_VERSION", "CALCULATION_TARGET",
                            "MACHINEHOSTNAME", "ORIGINAL_ATOM_COUNT", "ORIGINAL_COORDS"})
    EXPECT_TRUE(has(prop, entry)) << entry;
  EXPECT_TRUE(has(prop, "126_KN"));
  EXPECT_TRUE(has(prop, "x86/Darwin"));
  EXPECT_TRUE(has(prop, "GUESS=CORE"));
  EXPECT_FALSE(has(prop, "PREFERENCE_KEYWORDS"));
  // The return file carries the program code.
  const std::string ret = job.file("ret_code");
  EXPECT_EQ(ret.substr(0, ret.find('\n')), "    0 0 174 qv_startbackend");
}

TEST(StartBackend, SecondRunKeepsTheArchiveUnlessRestartedFromTheStoredGeometry) {
  Job job;
  writeFile(job.dir / "input", kWaterDeck);
  ASSERT_EQ(job.run().exitStatus, 0);
  // The job has moved on: a computed archive, a result and a new geometry in the deck.
  writeFile(job.dir / "archive", "computed archive\n");
  writeFile(job.dir / "proparc", job.file("proparc") + "PROP VALUE OLD_ENERGY = -1.0\n");
  std::string moved = kWaterDeck;
  moved.replace(moved.find("0.117790"), 8, "0.217790");
  writeFile(job.dir / "input", moved);
  ASSERT_EQ(job.run().exitStatus, 0);
  EXPECT_EQ(job.file("archive"), "computed archive\n");
  EXPECT_TRUE(has(job.file("proparc"), "0.21779"));
  EXPECT_FALSE(has(job.file("proparc"), "OLD_ENERGY"));

  // RERUN=ORIG with the same atom count takes the stored (now moved) geometry back, even though
  // the deck says otherwise, and rewrites the archive from it.
  std::string restart = moved;
  restart.replace(0, 4, "SOPT RERUN=ORIG");
  restart.replace(restart.find("0.217790"), 8, "0.917790");
  writeFile(job.dir / "input", restart);
  ASSERT_EQ(job.run().exitStatus, 0);
  const std::string prop = job.file("proparc");
  EXPECT_TRUE(has(prop, "0.21779"));
  EXPECT_FALSE(has(prop, "0.91779"));
  EXPECT_FALSE(has(prop, "RERUN"));
  EXPECT_TRUE(has(job.file("archive"), "Empty Archive"));

  // With another atom count the request is dropped: the archive stays.
  writeFile(job.dir / "archive", "computed archive\n");
  std::string fewer = restart;
  fewer.erase(fewer.rfind("  1   0.000000  -0.755453"), 37);
  writeFile(job.dir / "input", fewer);
  ASSERT_EQ(job.run().exitStatus, 0);
  EXPECT_EQ(job.file("archive"), "computed archive\n");
}

// Atoms named by element symbol, as the back ends read them, give the archive of atomic numbers.
TEST(StartBackend, AtomsGivenByElementSymbolsMakeTheSameArchive) {
  const char* atomLines[] = {
      "O   0.000000   0.000000   0.117790\nH   0.000000   0.755453  -0.471161\nH   0.000000  -0.755453  "
      "-0.471161\n",
      "o1 0.0 0.0 0.117790\nh2 0.0 0.755453 -0.471161\nh3 0.0 -0.755453 -0.471161\n",
      "O,0.0,0.0,0.117790\nH\t0.0\t0.755453\t-0.471161\n 1 0.0 -0.755453 -0.471161\n",
  };
  for (const char* atoms : atomLines) {
    SCOPED_TRACE(atoms);
    Job job;
    writeFile(job.dir / "input",
              std::string("SOPT HF 3-21G GUESS=CORE\nWater\n0 1\n") + atoms + "ENDCART\nENDJOB\n");
    ASSERT_EQ(job.run().exitStatus, 0);
    EXPECT_EQ(job.file("archive"), kWaterArchive);
  }
}

TEST(StartBackend, SkippedPropertiesPreferencesAndAtomsWithoutNumbers) {
  Job job;
  writeFile(job.dir / "input",
            "SOPT HF XSKIPPROPX\n"
            "t\n"
            "0 1\n"
            "  0   1.0 0.0 0.0\n"
            "  1   0.0 0.0 0.0\n"
            "ENDCART\n"
            "BEGINPREFERENCES\n"
            "#HIDDEN SHOWN=1\n"
            "END\n"
            "BEGINPREFERENCES\n"
            "#ONLYHIDDEN\n"
            "END\n");
  ASSERT_EQ(job.run().exitStatus, 0);
  const std::string prop = job.file("proparc");
  EXPECT_FALSE(has(prop, "INITIAL_KEYWORDS"));
  EXPECT_TRUE(has(prop, "PREFERENCE_KEYWORDS"));
  EXPECT_TRUE(has(prop, "SHOWN"));
  EXPECT_FALSE(has(prop, "HIDDEN"));
  // One atom kept: the dummy with number 0 neither counts nor moves the centre.
  EXPECT_TRUE(has(job.file("archive"), "   1   0   0   0   0   1   0  -4"));
  EXPECT_TRUE(has(job.file("archive"), "  1     0.0000000     0.0000000     0.0000000\n"));
}

TEST(StartBackend, NoInputEndsWithStatusFiveAndWritesNoArchive) {
  Job job;
  const RunResult r = job.run();
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 5);
  EXPECT_FALSE(fs::exists(job.dir / "archive"));
  const std::string ret = job.file("ret_code");
  EXPECT_TRUE(has(ret, "    5 0 174 qv_startbackend\n"));
  EXPECT_TRUE(has(ret, "Unable to open input file '"));
}

// An input that is a directory is no deck: the step fails with status 5 before it takes anything
// of an earlier run away.
TEST(StartBackend, ADirectoryAsInputEndsWithStatusFiveAndKeepsTheEarlierRun) {
  Job job;
  fs::create_directories(job.dir / "input");
  writeFile(job.dir / "output", "output of the earlier run\n");
  const RunResult r = job.run();
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 5);
  EXPECT_FALSE(fs::exists(job.dir / "archive"));
  EXPECT_TRUE(has(job.file("ret_code"), "Unable to open input file '"));
  EXPECT_TRUE(has(job.file("output"), "output of the earlier run"));
}

// A NUL byte anywhere in a deck would cut the words after it from every reader that takes C
// strings: each back end refuses the deck as bad input before it runs, naming the line.
TEST(StartBackend, EveryBackEndRefusesADeckHoldingANulByte) {
  using namespace std::string_literals;
  const std::string keywordLine = "SOPT HF\0 UHF 3-21G GUESS=CORE\nWater\n0 1\n  8 0.0 0.0 0.1\n  1 0.0 0.7 -0.4\n"
                                  "  1 0.0 -0.7 -0.4\nENDCART\nENDJOB\n"s;
  const std::string atomLine = "SOPT HF 3-21G GUESS=CORE\nWater\n0 1\n  8 0.0 0.0 0.1\0\n  1 0.0 0.7 -0.4\n"
                               "  1 0.0 -0.7 -0.4\nENDCART\nENDJOB\n"s;
  struct Case {
    const char* program;
    const std::string* deck;
    int line;
  } cases[] = {
      {"qv_startbackend", &keywordLine, 1}, {"qv_abinitio", &keywordLine, 1}, {"qv_kelvo", &keywordLine, 1},
      {"qv_semiemp", &keywordLine, 1},      {"qv_property", &keywordLine, 1}, {"qv_mechanics", &keywordLine, 1},
      {"qv_conf", &keywordLine, 1},         {"qv_graphics", &keywordLine, 1}, {"qv_abinitio", &atomLine, 4},
      {"qv_kelvo", &atomLine, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " line " + std::to_string(c.line));
    Job job;
    writeFile(job.dir / "input", *c.deck);
    RunOptions o;
    o.args = {(job.dir / "input").string()};
    o.workingDirectory = job.dir;
    o.timeout = std::chrono::seconds(60);
    const RunResult r = qv::e2e::run(backendPath(c.program), o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(has(job.file("ret_code"), "\nThe input deck holds a NUL byte (line " + std::to_string(c.line) + ")\n"))
        << job.file("ret_code");
    EXPECT_FALSE(fs::exists(job.dir / "archive"));
  }
}

}  // namespace
