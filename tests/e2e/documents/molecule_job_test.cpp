// A molecule document saved here, run by the job runner with the real back ends and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/e2e/e2e.h"
#include "qv/formats/molset.h"
#include "qv/jobs/monitor_discovery.h"

using qv::documents::ListDoc;
using qv::documents::MolDoc;
using qv::formats::SetMoleculeName;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

using namespace qv;
using namespace qv::e2e;
using qv::jobs::EstablishMonitorConnection;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::MolSectionRec;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::jobs::findMonitorPID;
using qv::molfile::kSecArchive;
using qv::molfile::kSecOutput;
using qv::molfile::kSecPropArc;
using qv::molfile::kSecRetCode;
using qv::molfile::kSecVOutput;
using qv::molfile::kMolSectionCount;

namespace {

// Section content (after its begin line) of a molecule file.
std::string section(const fs::path& file, int index) {
  // A file that cannot be opened, a header that does not parse and a section with no content all
  // give the same empty string, so a caller that needs real content must check for it.
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return "";
  MolSectionRec t[kMolSectionCount];
  std::string text;
  if (ParseHeaderRecordPOSIX(f, t) == 0) MakeSectionBufPOSIX(f, t, index, text);
  std::fclose(f);
  return text;
}

// The child gets its preferences and runtime directories under root, so root must outlive the
// call. The run has 240 seconds.
RunResult runStepwell(const TempDir& root, const fs::path& molecule) {
  RunOptions o;
  o.args = {molecule.string()};
  fs::create_directories(root.path() / "prefs");
  o.env = {{"QUORVEL_PREFS_DIR", (root.path() / "prefs").string()}, {"QUORVEL_RUNTIME_DIR", root.path().string()}};
  o.timeout = std::chrono::seconds(240);
  return run(buildRoot() / "SharedSupport" / "Stepwell", o);
}

// Three saves of one file are compared: the first feeds the runner, the second changes nothing,
// the third changes both geometry and keywords. Each stage depends on what the one before left on
// disk.
TEST(MoleculeJob, WaterSavedRunAndReadBackKeepsOrDropsResultsByMode) {
  TempDir root("qv-docjob");
  fs::create_directories(root.path() / "list.qlst");
  const fs::path file = root.path() / "list.qlst" / "water.qmol";
  {
    MolDoc doc;
    MoleculeRecord* m = doc.molecule();
    insertAtom(m, "O", 8, 0, 0, 0.0, 0.0, 0.117790);
    insertAtom(m, "H", 1, 0, 0, 0.0, 0.755453, -0.471161);
    insertAtom(m, "H", 1, 0, 0, 0.0, -0.755453, -0.471161);
    int n = 0;
    linkSet2(m->mainStructure, &n);
    doc.title = "water";
    doc.setup.keywords = "SOPT HF 3-21G";
    doc.savePath = file.string();
    ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  }
  const RunResult r = runStepwell(root, file);
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::string archive = section(file, kSecArchive);
  // The parsing below adds to the position of GEOMETRY without testing it again, so the test has
  // to stop here if the word is absent.
  ASSERT_NE(archive.find("GEOMETRY"), std::string::npos) << readFile(file);

  MolDoc back;
  ASSERT_EQ(OpenMolDoc(back, file.string()), 0);
  // The geometry is the archive's, in bohr.
  std::vector<std::array<double, 4>> rows;
  {
    const size_t g = archive.find("GEOMETRY");
    const char* c = archive.c_str() + archive.find('\n', g) + 1;
    for (int i = 0; i < 3; ++i) {
      std::array<double, 4> row{};
      int used = 0;
      // Each row is atomic number, x, y, z. %n stores the characters consumed and is not counted
      // in the return value, hence 4 and not 5. Advancing by it leaves c at the line's end, and
      // the next %lf skips the newline.
      ASSERT_EQ(std::sscanf(c, "%lf %lf %lf %lf%n", &row[0], &row[1], &row[2], &row[3], &used), 4);
      c += used;
      rows.push_back(row);
    }
  }
  StructureRecord* s = back.molecule()->mainStructure;
  ASSERT_EQ(s->centerCount, 3);
  for (int i = 0; i < 3; ++i) {
    // Atoms are matched by index, so reading back must keep the archive's order. Dividing by
    // 1.889726878 bohr per Angstrom turns an archived 0.222591 into 0.117790.
    EXPECT_EQ(s->centers[i]->atomicNumber, static_cast<int>(rows[static_cast<size_t>(i)][0]));
    EXPECT_NEAR(s->centers[i]->x, rows[static_cast<size_t>(i)][1] / 1.889726878, 1e-6);
    EXPECT_NEAR(s->centers[i]->y, rows[static_cast<size_t>(i)][2] / 1.889726878, 1e-6);
    EXPECT_NEAR(s->centers[i]->z, rows[static_cast<size_t>(i)][3] / 1.889726878, 1e-6);
  }
  // The energy is the archive's first energy.
  const size_t e = archive.find("\nENERGY");
  ASSERT_NE(e, std::string::npos);
  // The match begins at the newline before ENERGY, so the search for the heading's end starts one
  // further on. With "\nENERGY\n-75.5" the match is at 0, the next newline at 7, and strtod reads
  // from 8. Searching from 0 would find the same newline again and parse the heading as 0.
  const double archived = std::strtod(archive.c_str() + archive.find('\n', e + 1) + 1, nullptr);
  ASSERT_NE(back.molecule()->energies, nullptr);
  EXPECT_DOUBLE_EQ(back.molecule()->energies->energy, archived);
  EXPECT_EQ(back.archiveContents & 1u, 1u);
  EXPECT_EQ(back.setup.keywords, "SOPT HF 3-21G");

  // A resave with the same job keeps every result section byte for byte.
  const int kept[] = {kSecArchive, kSecPropArc, kSecOutput, kSecVOutput, kSecRetCode};
  std::vector<std::string> before;
  // before runs parallel to kept: before[1] is the property archive and before[2] the output.
  for (int i : kept) before.push_back(section(file, i));
  ASSERT_EQ(SaveMacQuorvelFile(back), 0);
  for (size_t k = 0; k < std::size(kept); ++k) {
    SCOPED_TRACE(kept[k]);
    EXPECT_EQ(section(file, kept[k]), before[k]);
  }
  // Equality alone would also hold for two empty strings, so these two must have had content. The
  // archive was already seen to hold GEOMETRY.
  EXPECT_FALSE(before[1].empty());
  EXPECT_FALSE(before[2].empty());

  // An edit and a new job drop them.
  MolDoc edited;
  ASSERT_EQ(OpenMolDoc(edited, file.string()), 0);
  edited.molecule()->mainStructure->centers[1]->y += 0.05;
  // The coordinate is written straight into the structure, so the change bit is set by hand; the
  // other flags stay as they are.
  edited.molecule()->changeFlags |= 1;
  edited.setup.keywords = "SP HF 6-31G";
  ASSERT_EQ(SaveMacQuorvelFile(edited), 0);
  for (int i : kept) EXPECT_TRUE(section(file, i).empty()) << i;
}

}  // namespace

namespace {

// A job monitor of a private runtime directory, found or started as the runners do it.
struct MonitorSite {
  // root comes first because the two paths below are built from it. Members are destroyed after
  // the destructor's body, so the directory object lasts until the monitor has been stopped.
  TempDir root{"qv-doclist"};
  fs::path runtime = root.path() / "rt", prefs = root.path() / "prefs";
  pid_t monitor = -1;
  std::string port;
  MonitorSite() {
    fs::create_directories(runtime);
    fs::create_directories(prefs);
    ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    int p = 0;
    // Both environment variables must be set before this call, or the monitor would be looked up
    // outside the private directories. p stays 0 unless the call fills it in, which the test
    // checks as port "0".
    EstablishMonitorConnection((buildRoot() / "SharedSupport").string(), p);
    findMonitorPID(monitor);
    port = std::to_string(p);
  }
  ~MonitorSite() {
    // kill with -1 would signal every process the user may signal, and with 0 the whole process
    // group, so no signal goes out without a real pid.
    if (monitor <= 0) return;
    ::kill(monitor, SIGTERM);
    // Waits up to 500 x 10 ms, about five seconds. Signal 0 only probes whether the pid exists; an
    // exited child still answers until it is reaped, hence the waitpid in the loop.
    for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) {
      int status = 0;
      ::waitpid(monitor, &status, WNOHANG);
      ::usleep(10000);
    }
    ::kill(monitor, SIGKILL);
  }
};

TEST(ListJob, AListSavedHereRunsUnderTheListRunnerInSheetOrder) {
  MonitorSite site;
  ASSERT_NE(site.port, "0");
  ListDoc list;
  list.path = (site.root.path() / "three.qlst").string();
  // Atoms are atomic number, x, y, z. The names stand in reverse alphabetical order, so a runner
  // that sorted them would fail the order check.
  const std::pair<const char*, std::vector<std::array<double, 4>>> molecules[] = {
      {"water", {{8, 0, 0, 0.117790}, {1, 0, 0.755453, -0.471161}, {1, 0, -0.755453, -0.471161}}},
      {"hydrogen_fluoride", {{9, 0, 0, 0}, {1, 0, 0, 0.917}}},
      {"ammonia", {{7, 0, 0, 0.116489}, {1, 0, 0.939731, -0.271808}, {1, 0.813831, -0.469865, -0.271808},
                   {1, -0.813831, -0.469865, -0.271808}}},
  };
  for (const auto& [name, atoms] : molecules) {
    MolDoc* d = list.Add();
    for (const auto& a : atoms) insertAtom(d->molecule(), nullptr, static_cast<int>(a[0]), 0, 0, a[1], a[2], a[3]);
    int n = 0;
    linkSet2(d->molecule()->mainStructure, &n);
    SetMoleculeName(d->molecule(), name);
    d->title = name;
    d->setup.keywords = "SOPT HF 3-21G GUESS=CORE SKIPPROP";
  }
  ASSERT_EQ(SaveListContainer(list), 0);
  RunOptions o;
  o.args = {list.path + "/listoutput", "-i", "-m", site.port};
  // The runner gets the same directories as the monitor whose port it is given.
  o.env = {{"QUORVEL_RUNTIME_DIR", site.runtime.string()}, {"QUORVEL_PREFS_DIR", site.prefs.string()}};
  o.timeout = std::chrono::seconds(240);
  const RunResult r = run(buildRoot() / "SharedSupport" / "Batchwell", o);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string out = readFile(list.path + "/listoutput");
  // Each molecule's job ran, in the order of the sheet (not the order of names).
  size_t last = 0;
  for (const char* name : {"water", "hydrogen_fluoride", "ammonia"}) {
    // Each search starts at the previous match, so a job logged too early is not found: with water
    // at 400, a hydrogen_fluoride line at 100 gives npos. last moves only on a match, so one
    // missing name does not fail the names after it.
    const size_t at = out.find(std::string("Start- Molecule \"") + name + ".qmol\"", last);
    EXPECT_NE(at, std::string::npos) << name << "\n" << out;
    if (at != std::string::npos) last = at;
  }
  EXPECT_NE(out.find("Successful Completion- list three.qlst"), std::string::npos) << out;
  // The log shows only that the jobs were run; this shows that each result reached its own
  // molecule file in the container.
  for (const char* name : {"water", "hydrogen_fluoride", "ammonia"})
    EXPECT_NE(section(fs::path(list.path) / (std::string(name) + ".qmol"), kSecArchive).find("GEOMETRY"), std::string::npos) << name;
}

}  // namespace
