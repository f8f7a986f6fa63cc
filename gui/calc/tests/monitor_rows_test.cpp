/*
 * Checks the model behind the job monitor's rows, from record lines to visible rows, times, header
 * and context menu. A record line is a key followed by NAME="value" fields; MonitorRows keeps the
 * entries in key order and derives the tree level from the key. Text enters by replaceAll,
 * addBlock or updateFields, and visibleRows then picks the entries whose parents are expanded. CPU
 * time is gathered by accumulateCpu before updateTimes puts it into the time text. Indices used in
 * the expectations refer to the key order and not to the order of the input lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/calc/monitor_rows.h"
#include "qv/jobs/monitor_record.h"

using namespace qv;
using qv::jobs::ComposeMonitorField;
using qv::jobs::MakeMonitorRecordKey;
using qv::jobs::kMonitorRunPrefixLength;

using namespace qv::calc;

namespace {

// Keys made with the same runner share their leading part, which marks one run. Passing another
// runner gives entries of a separate run.
std::string key(int mol, int step = 0, int sub = 0, int last = 0, pid_t runner = 0x1a85) {
  return MakeMonitorRecordKey("alice", runner, mol, step, sub, last);
}

// The fields follow the key directly, without a separator, and the line feed ends the record.
std::string line(const std::string& k, const std::string& fields) { return k + fields + "\n"; }

// visibleRows yields indices into entries; turning them into keys lets the expectations name the
// rows even when the indices shift.
std::vector<std::string> shownKeys(const MonitorRows& rows) {
  std::vector<std::string> out;
  for (size_t i : rows.visibleRows()) out.push_back(rows.entries()[i].key);
  return out;
}

}  // namespace

TEST(MonitorRows, LevelsFromTheKey) {
  // The level counts the parts filled from the molecule onwards and stops at the first zero. So
  // key(0, 5) is level 0 although its step is set, and key(2, 0, 7) is level 1. A key too short to
  // hold the parts counts as level 0.
  const struct {
    std::string key;
    int level;
  } cases[] = {{key(0), 0}, {key(1), 1}, {key(12, 3), 2}, {key(1, 2, 3), 3}, {key(1, 2, 3, 4), 4},
               {key(0, 5), 0}, {key(2, 0, 7), 1}, {"short", 0}};
  for (const auto& c : cases) EXPECT_EQ(MonitorLevelOfKey(c.key), c.level) << c.key;
}

TEST(MonitorRows, KeyOrderFieldsAndCollapsedChildren) {
  MonitorRows rows;
  // Lines out of order: the chain is kept in key order.
  rows.replaceAll(line(key(1, 1), "DESC=\"Step 1 of 2\" JSTAT=\"Completed\"") +
                  line(key(0), "DESC=\"L.qlst\" JSTAT=\"In Progress\"") +
                  line(key(1), "DESC=\"water.qmol\" JSTAT=\"In Progress\" PID=\"4321\" PARPID=\"77\"") +
                  line(key(1, 2), "DESC=\"Step 2 of 2\" JSTAT=\"Failed\"") +
                  line(key(2), "DESC=\"ethane.QMOL\" JSTAT=\"Pending\"") + line(key(1, 2, 1), "DESC=\"sub\""));
  // Fatal on failure, because the entries are indexed up to 5 below.
  ASSERT_EQ(rows.entries().size(), 6u);
  const std::vector<std::string> order = {key(0), key(1), key(1, 1), key(1, 2), key(1, 2, 1), key(2)};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(rows.entries()[i].key, order[i]) << i;
  const MonEntry& list = rows.entries()[0];
  const MonEntry& mol = rows.entries()[1];
  // The list and molecule extensions are cut from the shown name, whatever their case:
  // "ethane.QMOL" becomes "ethane".
  EXPECT_EQ(list.description, "L");
  EXPECT_EQ(mol.description, "water");
  EXPECT_EQ(rows.entries()[5].description, "ethane");
  EXPECT_EQ(mol.pid, 4321);
  EXPECT_EQ(mol.parentPid, 77);
  // Colour channels run up to 65535. The status picks the colour: blue in progress, green
  // completed, red failed, and black, with all channels 0, for pending.
  EXPECT_EQ(mol.color.b, 65535);
  EXPECT_EQ(rows.entries()[2].color.g, 65535);
  EXPECT_EQ(rows.entries()[3].color.r, 65535);
  EXPECT_EQ(rows.entries()[5].color.r + rows.entries()[5].color.g + rows.entries()[5].color.b, 0);
  // Both the list and water are in progress, yet the count is 1: the list is not counted as a task
  // beside its molecule.
  EXPECT_EQ(rows.runningTasks(), 1);

  // The list starts expanded, molecules collapsed: their steps have no rows.
  EXPECT_EQ(shownKeys(rows), (std::vector<std::string>{key(0), key(1), key(2)}));
  EXPECT_TRUE(rows.hasChildren(1));
  EXPECT_FALSE(rows.hasChildren(5));
  // An entry without children cannot be toggled, and the call says so by returning false.
  EXPECT_FALSE(rows.toggle(5));
  ASSERT_TRUE(rows.toggle(1));
  EXPECT_EQ(shownKeys(rows), (std::vector<std::string>{key(0), key(1), key(1, 1), key(1, 2), key(2)}));
  ASSERT_TRUE(rows.toggle(3));
  EXPECT_EQ(shownKeys(rows).size(), 6u);
  // Collapsing the molecule hides its whole tree; expanding it again keeps the step expanded.
  rows.toggle(1);
  EXPECT_EQ(shownKeys(rows), (std::vector<std::string>{key(0), key(1), key(2)}));
  rows.toggle(1);
  EXPECT_EQ(shownKeys(rows).size(), 6u);
  // Collapsing the list hides everything below it.
  rows.toggle(0);
  EXPECT_EQ(shownKeys(rows), (std::vector<std::string>{key(0)}));
  // The list has to be expanded again first, or the rows checked after the re-read would all be
  // hidden.
  rows.toggle(0);

  // A new step under the collapsed molecule 2 gets no row; the state survives a re-read.
  rows.replaceAll(line(key(0), "DESC=\"L.qlst\"") + line(key(1), "DESC=\"water.qmol\" JSTAT=\"Completed\"") +
                  line(key(1, 1), "DESC=\"Step 1 of 2\"") + line(key(2), "DESC=\"ethane.qmol\"") +
                  line(key(2, 1), "DESC=\"Step 1 of 1\""));
  // replaceAll drops what the new text lacks: step 2 and its sub-step are gone and step 1 of
  // molecule 2 is new, so 6 - 2 + 1 = 5 entries.
  EXPECT_EQ(rows.entries().size(), 5u);
  EXPECT_EQ(shownKeys(rows), (std::vector<std::string>{key(0), key(1), key(1, 1), key(2)}));
  EXPECT_EQ(rows.runningTasks(), 0);
}

TEST(MonitorRows, FieldUpdatesDeletionsAndTimes) {
  MonitorRows rows;
  // Times are written as seconds~microseconds, so "100~500000" is 100.5 s and "2~250000" is 2.25
  // s.
  rows.addBlock(line(key(0), "DESC=\"L\"") + line(key(1), "DESC=\"m\" WSTART=\"100~500000\" CPU=\"2~250000\""));
  // The update is a key with its fields and needs no line feed. Only the named fields change, so
  // the start time set above is still there for the time checks below.
  rows.updateFields(key(1) + "JSTAT=\"Aborted\" DESC2=\"Geometry Optimization\"");
  EXPECT_EQ(rows.entries()[1].status, "Aborted");
  EXPECT_EQ(rows.entries()[1].analysis, "Geometry Optimization");
  rows.updateFields(key(1));  // no fields: shorter than 63 characters
  EXPECT_EQ(rows.entries()[1].status, "Aborted");
  rows.updateFields(key(9) + "JSTAT=\"Completed\"");  // unknown key
  EXPECT_EQ(rows.entries().size(), 2u);
  // A malformed line after a good one: the good field counts, the rest is dropped.
  rows.addBlock(line(key(1), "DESC=\"n\" JSTAT=broken\"\""));
  EXPECT_EQ(rows.entries()[1].description, "n");

  // Fields as the runners write them, back to back.
  rows.updateFields(key(1) + ComposeMonitorField("DESC2", "Frequency \"1\"") + ComposeMonitorField("PID", "55"));
  // A quote inside a value survives composing and parsing, and the PID field right behind it is
  // still found.
  EXPECT_EQ(rows.entries()[1].analysis, "Frequency \"1\"");
  EXPECT_EQ(rows.entries()[1].pid, 55);

  rows.updateTimes(112.0e6);
  // Wall time comes before CPU time: 112.0 - 100.5 = 11.50 and the recorded 2.25, each padded to
  // two digits before the point.
  EXPECT_EQ(rows.entries()[1].timeText, "11.50/02.25");
  EXPECT_EQ(rows.entries()[0].timeText, "");  // no wall start
  // An end time stops the clock: 103 - 100.5 = 2.50, although the time passed in is now 500 s.
  rows.updateFields(key(1) + "WEND=\"103~0\"");
  rows.updateTimes(500.0e6);
  EXPECT_EQ(rows.entries()[1].timeText, "02.50/02.25");

  rows.addBlock(line(key(0, 0, 0, 0, 0x2000), "DESC=\"other run\""));
  // The prefix of the list's key also fits the molecule of that run, so both entries go and the
  // run of the other runner stays.
  rows.deleteBlock(key(0).substr(0, kMonitorRunPrefixLength));
  ASSERT_EQ(rows.entries().size(), 1u);
  EXPECT_EQ(rows.entries()[0].description, "other run");
}

TEST(MonitorRows, CpuOfRunningProcessesBubblesUp) {
  MonitorRows rows;
  rows.addBlock(line(key(0), "DESC=\"L\" WSTART=\"10~0\"") + line(key(1), "DESC=\"m\" PID=\"100\" WSTART=\"10~0\"") +
                line(key(1, 1), "DESC=\"s\" PID=\"101\" WSTART=\"10~0\"") + line(key(2), "DESC=\"n\" PID=\"200\""));
  std::vector<int> measured;
  // The callback fills in 1e6 for pid 200 but returns false, and the value must then be ignored.
  rows.accumulateCpu([&](int pid, double& us) {
    measured.push_back(pid);
    us = pid == 101 ? 3e6 : 1e6;
    return pid != 200;  // gone
  });
  // The molecule's own runner is not measured while its step runs a process of its own.
  EXPECT_EQ(measured, (std::vector<int>{101, 200}));
  // Process 101 used 3e6 microseconds; the step hands them up to its molecule and the molecule to
  // the list. Process 200 is gone, so entry 3 stays at 0 and adds nothing.
  EXPECT_DOUBLE_EQ(rows.entries()[2].accumulatedUs, 3e6);
  EXPECT_DOUBLE_EQ(rows.entries()[1].accumulatedUs, 3e6);
  EXPECT_DOUBLE_EQ(rows.entries()[0].accumulatedUs, 3e6);
  EXPECT_DOUBLE_EQ(rows.entries()[3].accumulatedUs, 0);
  rows.updateTimes(12e6);
  // Wall time is 12 - 10 = 2 s. The CPU part is the 3 s measured from below, as the list has no
  // CPU field of its own.
  EXPECT_EQ(rows.entries()[0].timeText, "02.00/03.00");
}

TEST(MonitorRows, MachineDescriptionAndHeader) {
  // The model name is cut at its first digit, so "Standard PC (Q35" ends at "(Q". From 1e9 up the
  // clock is shown in Ghz with two decimals, 800e6 as "800 Mhz". Intel names are followed by the
  // processor count, as Solo, Duo or in brackets; for others the brackets come before the name and
  // a single processor is not mentioned. Parts that are left out leave no stray blanks.
  const struct {
    const char* model;
    double hz;
    int n;
    const char* arch;
    const char* text;
  } cases[] = {
      {"MacBookPro5,1", 2.53e9, 2, "Intel Core 2", "MacBookPro 2.53 Ghz Intel Core 2 Duo"},
      {"Standard PC (Q35 + ICH9, 2009)", 3.0e9, 1, "Intel Xeon", "Standard PC (Q 3.00 Ghz Intel Xeon Solo"},
      {"Box", 2.0e9, 16, "Intel Xeon", "Box 2.00 Ghz Intel Xeon [16 processor]"},
      {"Box", 2.0e9, 4, "Intel", "Box 2.00 Ghz Intel [quad processor]"},
      {"PowerMac7,3", 800e6, 2, "G5", "PowerMac 800 Mhz [dual processor] G5"},
      {"Box", 3.2e9, 1, "AMD Ryzen", "Box 3.20 Ghz AMD Ryzen"},
      {"Box", 3.2e9, 6, "AMD Ryzen", "Box 3.20 Ghz [6 processor] AMD Ryzen"},
      // No clock known and a model name that is all digits: neither is shown as a number.
      {"vm", 0.0, 15, "AMD EPYC", "vm [15 processor] AMD EPYC"},
      {"", 0.0, 2, "Intel Xeon", "Intel Xeon Duo"},
  };
  for (const auto& c : cases) EXPECT_EQ(MonitorMachineSpecs(c.model, c.hz, c.n, c.arch), c.text) << c.model;
  EXPECT_EQ(MonitorHeaderText(1, "lab", "x"), "1 task running on \"lab\" (x)");
  EXPECT_EQ(MonitorHeaderText(0, "lab", "x"), "0 tasks running on \"lab\" (x)");
}

TEST(MonitorRows, TheContextMenuOfAnEntry) {
  MonitorRows rows;
  // This runner is greater than the default one, so in key order its list and molecule become
  // entries 4 and 5.
  const pid_t other = 0x2b00;
  rows.replaceAll(line(key(0), "DESC=\"L.qlst\" JSTAT=\"In Progress\"") +
                  line(key(1), "DESC=\"water.qmol\" JSTAT=\"In Progress\" PID=\"4321\"") +
                  line(key(1, 1), "DESC=\"Step 1 of 2\" JSTAT=\"In Progress\" PID=\"4400\"") +
                  line(key(2), "DESC=\"ethane.qmol\" JSTAT=\"Pending\"") +
                  line(key(0, 0, 0, 0, other), "DESC=\"M.qlst\" JSTAT=\"Pending\"") +
                  line(key(1, 0, 0, 0, other), "DESC=\"benzene.qmol\" JSTAT=\"Pending\""));
  ASSERT_EQ(rows.entries().size(), 6u);
  // clicked, list, molecule and process are indices into the entries, not pids; -1 stands for
  // none.
  struct Case {
    size_t clicked;
    int list, molecule, process;
    std::vector<std::string> items;
  };
  // Clicking water at 1 or its step at 2 gives the same menu, and the process to stop is the
  // step's, entry 2. Clicking the list itself offers no molecule although one is running. Benzene
  // at 5 belongs to list 4, which is pending, so starting that list is offered. Index 9 is past
  // the end and yields an empty menu.
  const Case cases[] = {
      {0, 0, -1, -1, {"Stop List \"L\""}},
      {2, 0, 1, 2, {"Stop Molecule \"water\"", "Stop List \"L\""}},
      {1, 0, 1, 2, {"Stop Molecule \"water\"", "Stop List \"L\""}},
      // Walking back from a later molecule passes the running one.
      {3, 0, 1, 2, {"Stop Molecule \"water\"", "Stop List \"L\""}},
      {5, 4, -1, -1, {"Start List \"M\""}},
      {9, -1, -1, -1, {}},
  };
  for (const Case& c : cases) {
    const MonitorMenu m = MonitorContextMenu(rows, c.clicked);
    EXPECT_EQ(m.listIndex, c.list) << c.clicked;
    EXPECT_EQ(m.runningMolecule, c.molecule) << c.clicked;
    EXPECT_EQ(m.stopProcess, c.process) << c.clicked;
    EXPECT_EQ(m.items, c.items) << c.clicked;
  }
  // Without a list entry above there is no menu.
  MonitorRows orphan;
  // The molecule is running and has a pid, so the missing list is the one reason for the empty
  // menu.
  orphan.replaceAll(line(key(1), "DESC=\"water.qmol\" JSTAT=\"In Progress\" PID=\"4321\""));
  EXPECT_EQ(MonitorContextMenu(orphan, 0).listIndex, -1);
  EXPECT_TRUE(MonitorContextMenu(orphan, 0).items.empty());
}
