// Every installed program answers --help with its usage and status 0, and leaves nothing behind:
// no file in the current directory, no preference, no runtime file, no monitor started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/e2e/e2e.h"

using namespace qv::e2e;

namespace {

// Picks the rule by which pathOf finds a program; a new value needs a case there.
enum class Where { kApplication, kSupport, kBackEnd, kTool };

struct Program {
  Where where;
  const char* name;
  const char* usage;  // the start of its usage text
};

// The usage text is matched with its case, so the qv_buildscript row keeps its small "usage:".
const Program kPrograms[] = {
    {Where::kApplication, "QuorvelFE", "Usage: QuorvelFE"},
    {Where::kApplication, "qv_viewshot", "Usage: qv_viewshot"},
    {Where::kApplication, "qv_buildscript", "usage: qv_buildscript"},
    {Where::kSupport, "QuorvelJobMonitor", "Usage: QuorvelJobMonitor"},
    {Where::kSupport, "Batchwell", "Usage: Batchwell"},
    {Where::kSupport, "Stepwell", "Usage: Stepwell"},
    {Where::kSupport, "qv_subjob", "Usage: qv_subjob"},
    {Where::kSupport, "qv_arch", "Usage: qv_arch"},
    {Where::kSupport, "qv_diskimage", "Usage: qv_diskimage"},
    {Where::kBackEnd, "qv_startbackend", "Usage: qv_startbackend"},
    {Where::kBackEnd, "qv_abinitio", "Usage: qv_abinitio"},
    {Where::kBackEnd, "qv_property", "Usage: qv_property"},
    {Where::kBackEnd, "qv_mechanics", "Usage: qv_mechanics"},
    {Where::kBackEnd, "qv_conf", "Usage: qv_conf"},
    {Where::kBackEnd, "qv_semiemp", "Usage: qv_semiemp"},
    {Where::kBackEnd, "qv_kelvo", "Usage: qv_kelvo"},
    {Where::kBackEnd, "Quorvel_LDFT", "Usage: Quorvel_LDFT"},
    {Where::kBackEnd, "qv_qmmm", "Usage: qv_qmmm"},
    {Where::kTool, "qv_molconv", "Usage: qv_molconv"},
};

// A kTool row takes its path from QV_MOLCONV alone: its name serves only the failure trace, and a
// second kTool row would run the same program again.
fs::path pathOf(const Program& p) {
  switch (p.where) {
    case Where::kApplication: return buildRoot() / "bin" / p.name;
    case Where::kSupport: return buildRoot() / "SharedSupport" / p.name;
    case Where::kBackEnd: return backendPath(p.name);
    case Where::kTool: return QV_MOLCONV;
  }
  // Reached only by a value outside the enumerators; the empty path then fails the test's
  // existence check.
  return {};
}

// Throws if the directory is gone. The test names a first entry only in the failure message, when
// this returned false and there is one to name.
bool isEmpty(const fs::path& dir) { return fs::is_empty(dir); }

TEST(ProgramHelp, EveryProgramPrintsItsUsageAndTouchesNothing) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    // Made anew for each program, so that what one leaves behind is not counted against the next.
    TempDir scratch("qv-help");
    const fs::path cwd = scratch.path() / "cwd", home = scratch.path() / "home", runtime = scratch.path() / "rt";
    for (const fs::path& d : {cwd, home, runtime}) fs::create_directories(d);
    const fs::path program = pathOf(p);
    // An ASSERT ends the whole test, leaving later programs unrun, while a failed EXPECT lets the
    // loop go on.
    ASSERT_TRUE(fs::exists(program)) << program;
    RunOptions o;
    o.args = {"--help"};
    o.workingDirectory = cwd;
    o.env = isolatedHome(home);
    // Appended after the assignment above, which would otherwise replace these entries.
    o.env.insert(o.env.end(), {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QT_QPA_PLATFORM", "offscreen"}});
    o.timeout = std::chrono::seconds(30);
    const RunResult r = run(program, o);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    // Searching backwards from 0 can match only at 0: output opening with "Usage: qv_conf" gives
    // 0, but a blank line before it gives npos and fails.
    EXPECT_EQ(r.out.rfind(p.usage, 0), 0u) << r.out << r.err;
    EXPECT_EQ(r.out.find("DEBUG"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // Nothing in the current directory, the runtime directory (no monitor, no port file) or the
    // home with its preference and configuration folders.
    for (const fs::path& d : {cwd, runtime, home}) EXPECT_TRUE(isEmpty(d)) << d << " holds " << fs::begin(fs::directory_iterator(d))->path();
  }
}

}  // namespace
