// The job monitor window's rows without Qt: one entry per database record, kept in key order,
// with its level, fields, times and whether its children are shown. Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::calc {

// 0 list, 1 molecule, 2 step, 3 sub-job, 4 last number: each non-zero number field of the key
// after the run prefix adds one; the first zero ends the count.
int MonitorLevelOfKey(const std::string& key);

struct MonitorColor {
  int r = 0, g = 0, b = 0;
};
// The colour of a status text: In Progress blue, Completed green, Failed and Aborted red.
MonitorColor MonitorStatusColor(const std::string& status);

struct MonEntry {
  std::string key;
  std::string description, analysis, status, timeText;
  MonitorColor color;
  int pid = 0, parentPid = 0;
  int level = 0;
  bool expanded = false;  // list rows start expanded
  bool seen = false;
  std::int64_t wallStartS = 0, wallStartUs = 0, wallEndS = 0, wallEndUs = 0, cpuS = 0, cpuUs = 0;
  double accumulatedUs = 0;  // CPU time of running processes measured by the window
};

// The monitor window's machine description: the model name cut at its first digit, the clock,
// then by the host processor text: an Intel one with " Solo", " Duo" or the processor count after
// it, any other after the count.
std::string MonitorMachineSpecs(const std::string& modelName, double clockHz, int processors,
                                const std::string& monitorArch);
// "%d task(s) running on \"host\" (description)".
std::string MonitorHeaderText(int runningTasks, const std::string& host, const std::string& description);

class MonitorRows;

// The monitor window's context menu for a clicked entry: walking back to its list entry, the first
// molecule "In Progress" on the way is the running molecule; the list can be stopped while it is
// "In Progress" and started at once while it is "Pending". Items in that order; listIndex -1 (no
// menu) when no list entry lies above.
struct MonitorMenu {
  int listIndex = -1, runningMolecule = -1;
  int stopProcess = -1;  // the entry below the running molecule whose process Stop Molecule ends
  bool stopList = false, startList = false;
  std::vector<std::string> items;
};
MonitorMenu MonitorContextMenu(const MonitorRows& rows, size_t clicked);

class MonitorRows {
 public:
  // The whole database: entries not in it go.
  void replaceAll(const std::string& block);
  // Record lines: known keys are updated, new ones inserted in key order.
  void addBlock(const std::string& block);
  // A key followed by at most 10 fields; shorter than 63 characters changes nothing.
  void updateFields(const std::string& text);
  // Every entry whose key begins with the prefix.
  void deleteBlock(const std::string& prefix);

  const std::vector<MonEntry>& entries() const { return entries_; }
  // Indexes of the entries that have rows: every lower-level entry above them is expanded.
  std::vector<size_t> visibleRows() const;
  bool hasChildren(size_t index) const;
  // Expands or collapses an entry with children; false for one without.
  bool toggle(size_t index);
  // Molecule entries whose status begins "In".
  int runningTasks() const;
  // Measures the running processes: an entry with a pid is measured unless the next entry is
  // deeper and has one itself; what it used is added to it and to every entry above it.
  void accumulateCpu(const std::function<bool(int pid, double& microseconds)>& measure);
  // Times the time texts against now (microseconds since the epoch).
  void updateTimes(double nowUs);

 private:
  void applyLine(const std::string& line);
  static void applyFields(MonEntry& e, const std::string& fields, int limit);
  std::vector<MonEntry> entries_;
};

}  // namespace qv::calc
