// A list of six small molecules made by qv_molconv from their SD file, their HF/3-21G energy jobs
// and the properties step run by Batchwell as the application runs them, then a sheet of ten
// columns with Totals and Averages printed by qv_molconv --sheet. Every number is the one
// tests/reference/sheet/sheet_reference.py computes with numpy from the same molecule files'
// archives and property archives (stored in sheet_expected.tsv).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "qv/documents/list_doc.h"
#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_discovery.h"

using namespace qv::e2e;

namespace {

const fs::path kReference = fs::path("tests") / "reference" / "sheet";

// The columns and custom rows of the sheet.
const qv::documents::SheetCell kColumns[] = {
    {"E (kcal/mol)", "=@ENERGY*@HART2KCAL"},
    {"rel. E", "=(@ENERGY-@REF(\"water\",@ENERGY))*@HART2KCAL"},
    {"E HOMO (eV)", "=@HOMO*@HART2EV"},
    {"E LUMO (eV)", "=@LUMO*@HART2EV"},
    {"Dipole", "=@DIPOLE"},
    {"Weight", "=@WEIGHT"},
    {"CPK Area", "=@CPKAREA"},
    {"CPK Volume", "=@CPKVOLUME"},
    {"LogP (Ghose-Crippen)", "=@PROP(LogP_GC)"},
    {"Boltzmann", "=@BOLTZDIST(298.15)"},
};

struct RunFolder {
  TempDir root{"qv-sheet"};
  fs::path runtime, prefs, list;
  pid_t monitor = -1;
  std::string port;
  RunFolder() {
    runtime = root.path() / "rt";
    prefs = root.path() / "prefs";
    fs::create_directories(runtime);
    fs::create_directories(prefs);
    ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    int p = 0;
    qv::jobs::EstablishMonitorConnection((buildRoot() / "SharedSupport").string(), p);
    qv::jobs::findMonitorPID(monitor);
    port = std::to_string(p);
    list = root.path() / "six.qlst";
  }
  ~RunFolder() {
    if (const char* keep = std::getenv("QV_SHEET_E2E_KEEP")) {
      std::error_code ec;
      fs::remove_all(keep, ec);
      fs::copy(list, keep, fs::copy_options::recursive, ec);
    }
    if (monitor <= 0) return;
    ::kill(monitor, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) {
      ::waitpid(monitor, &status, WNOHANG);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(monitor, SIGKILL);
  }
};

TEST(SheetList, TheSheetOfSixEnergyJobsMatchesTheArchivesComputedByNumpy) {
  RunFolder f;
  RunOptions make;
  make.args = {"--keywords", "HF 3-21G", "--properties", "LOGP", (sourceRoot() / kReference / "six_molecules.sdf").string(),
               f.list.string()};
  const RunResult made = run(QV_MOLCONV, make);
  ASSERT_EQ(made.exitStatus, 0) << made.err;

  RunOptions batch;
  batch.args = {(f.list / "listoutput").string(), "-i", "-m", f.port};
  batch.env = {{"QUORVEL_RUNTIME_DIR", f.runtime.string()}, {"QUORVEL_PREFS_DIR", f.prefs.string()}};
  batch.timeout = std::chrono::seconds(240);
  const RunResult r = run(buildRoot() / "SharedSupport" / "Batchwell", batch);
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.exitStatus, 0) << readFile(f.list / "listoutput");

  // The sheet as the application saves it: the columns, then Totals and Averages.
  qv::documents::ListDoc docs;
  ASSERT_EQ(qv::documents::OpenListContainer(docs, f.list.string()), 0);
  for (const auto& c : kColumns) docs.sheet.columnTitles.push_back(c);
  docs.sheet.calcLabels = {{"Totals", "=@SUM"}, {"Averages", "=@AVG"}};
  writeFile(f.list / "sheet", qv::documents::ComposeSheet(docs));

  RunOptions print;
  print.args = {"--sheet", f.list.string()};
  const RunResult shown = run(QV_MOLCONV, print);
  ASSERT_EQ(shown.exitStatus, 0) << shown.err;
  const std::string expected = readFile(sourceRoot() / kReference / "sheet_expected.tsv");
  // The stored table without its line naming the program.
  EXPECT_EQ(shown.out, expected.substr(expected.find('\n') + 1));
}

}  // namespace
