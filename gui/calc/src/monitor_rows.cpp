/*
 * Turns monitor text into a sorted tree of rows and derives from it what a display needs. Each
 * record is a fixed-length key followed by fields; applyLine keeps entries_ ordered by key, so the
 * rows below one in the tree follow it, and the level gives the depth. The visible rows, the child
 * test, the CPU totals and the context menu rely on that order. replaceAll marks and sweeps, while
 * updateFields touches just rows already there. accumulateCpu has to run before updateTimes for
 * the time text to receive the current totals.
 */
#include "qv/calc/monitor_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "qv/calc/archprobe.h"
#include "qv/jobs/monitor_record.h"

using qv::jobs::MonitorField;
using qv::jobs::ParseMonitorFields;
using qv::jobs::ParseMonitorTime;
using qv::jobs::kMonitorKeyLength;
using qv::jobs::kMonitorRunPrefixLength;
using qv::jobs::next_monbuf_rec;

namespace qv::calc {
namespace {

// Only the start of the extension is compared, ignoring case, so "water.QMOLX" loses its extension
// and "water.v2" stays whole.
std::string dropDocumentExtension(const std::string& d) {
  const size_t dot = d.rfind('.');
  if (dot == std::string::npos) return d;
  std::string ext = d.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext.rfind("qmol", 0) == 0 || ext.rfind("qlst", 0) == 0 ? d.substr(0, dot) : d;
}

bool readTime(const std::string& v, std::int64_t& s, std::int64_t& us) {
  std::int64_t a = 0, b = 0;
  if (!ParseMonitorTime(v, a, b)) return false;
  s = a;
  us = b;
  return true;
}

int toInt(const std::string& v) {
  // At most nine digits are let through, so stoi cannot overflow; signs, blanks and empty text
  // give 0.
  if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(v);
}

}  // namespace

std::string MonitorMachineSpecs(const std::string& modelName, double clockHz, int processors,
                                const std::string& arch) {
  // The model name is cut at its first digit: "Server 3" at 2.4e9 Hz with 2 processors and
  // "x86_64" gives "Server 2.40 Ghz [dual processor] x86_64". Exactly 1e9 Hz is shown as 1000 Mhz.
  std::string text = modelName.substr(0, modelName.find_first_of("0123456789"));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // An unknown clock is left out rather than shown as 0.
  char piece[64] = {};
  if (clockHz > 1e9) std::snprintf(piece, sizeof piece, " %.2lf Ghz", clockHz / 1e9);
  else if (clockHz > 0.0) std::snprintf(piece, sizeof piece, " %3.lf Mhz", clockHz / 1e6);
  text += piece;
  if (!text.empty()) text += ' ';
  if (arch.find("Intel") != std::string::npos) {
    text += arch;
    if (processors == 1) text += " Solo";
    else if (processors == 2) text += " Duo";
    else if (processors == 4) text += " [quad processor]";
    else if (processors == 8) text += " [eight processor]";
    else text += " [" + std::to_string(processors) + " processor]";
  } else {
    if (processors == 2) text += "[dual processor] ";
    else if (processors == 4) text += "[quad processor] ";
    else if (processors == 8) text += "[eight processor] ";
    else if (processors > 1) text += "[" + std::to_string(processors) + " processor] ";
    text += arch;
  }
  return text;
}

std::string MonitorHeaderText(int n, const std::string& host, const std::string& description) {
  return std::to_string(n) + (n == 1 ? " task" : " tasks") + " running on \"" + host + "\" (" + description + ")";
}

// Counts the four-character groups after the run prefix until one is zero or not a number: 0002,
// 0001, 0000 give level 2. The step of 5 passes the separator, and the level stops at 4.
int MonitorLevelOfKey(const std::string& key) {
  int level = 0;
  for (size_t at = kMonitorRunPrefixLength; at + 4 <= key.size() && level < 4; at += 5) {
    const std::string f = key.substr(at, 4);
    if (toInt(f) == 0) break;
    ++level;
  }
  return level;
}

MonitorColor MonitorStatusColor(const std::string& s) {
  if (s == "In Progress") return {0, 0, 65535};
  if (s == "Completed") return {0, 65535, 0};
  if (s == "Failed" || s == "Aborted") return {65535, 0, 0};
  return {};
}

// A positive limit caps the number of fields, the name at 10 characters and the value at 132; 0
// takes everything. Fields not named in the text keep their old values, and a status sets its
// colour with it.
void MonitorRows::applyFields(MonEntry& e, const std::string& text, int limit) {
  std::vector<MonitorField> fields;
  ParseMonitorFields(text, fields);  // the fields before a malformed one still count
  int n = 0;
  for (const MonitorField& f : fields) {
    if (limit > 0 && n++ >= limit) break;
    // Writers put fields back to back; a blank between two is tolerated.
    std::string name = f.name.substr(std::min(f.name.find_first_not_of(" \t"), f.name.size()));
    if (limit > 0) name = name.substr(0, 10);
    const std::string value = limit > 0 ? f.value.substr(0, 132) : f.value;
    if (name == "DESC") e.description = dropDocumentExtension(value);
    else if (name == "DESC2") e.analysis = value;
    else if (name == "JSTAT") {
      e.status = value;
      e.color = MonitorStatusColor(value);
    } else if (name == "WSTART") readTime(value, e.wallStartS, e.wallStartUs);
    else if (name == "WEND") readTime(value, e.wallEndS, e.wallEndUs);
    else if (name == "CPU") readTime(value, e.cpuS, e.cpuUs);
    else if (name == "PID") e.pid = toInt(value);
    else if (name == "PARPID") e.parentPid = toInt(value);
  }
}

void MonitorRows::applyLine(const std::string& line) {
  if (line.size() < kMonitorKeyLength) return;
  const std::string key = line.substr(0, kMonitorKeyLength);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const MonEntry& e, const std::string& k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) {
    MonEntry e;
    e.key = key;
    e.level = MonitorLevelOfKey(key);
    e.expanded = e.level == 0;
    it = entries_.insert(it, std::move(e));
  }
  it->seen = true;
  // Cleared first, so a line without PID or PARPID removes the old process; status and times stay
  // until a field replaces them.
  it->pid = it->parentPid = 0;
  it->accumulatedUs = 0;
  applyFields(*it, line.substr(kMonitorKeyLength), 0);
}

void MonitorRows::addBlock(const std::string& block) {
  const char* cursor = block.c_str();
  std::string line;
  for (;;) {
    const int n = next_monbuf_rec(cursor, line);
    // The line is applied before n is tested, so a last record that comes with a negative result
    // still counts.
    if (!line.empty() && line.size() <= 1024) applyLine(line);
    if (n < 0) break;
  }
}

void MonitorRows::replaceAll(const std::string& block) {
  // Rows whose key comes again are updated in place and keep their expanded state; those still
  // unseen after the block are removed.
  for (MonEntry& e : entries_) e.seen = false;
  addBlock(block);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const MonEntry& e) { return !e.seen; }),
                 entries_.end());
}

void MonitorRows::updateFields(const std::string& text) {
  if (text.size() < kMonitorKeyLength + 1) return;
  const std::string key = text.substr(0, kMonitorKeyLength);
  for (MonEntry& e : entries_)
    if (e.key == key) applyFields(e, text.substr(kMonitorKeyLength), 10);
}

void MonitorRows::deleteBlock(const std::string& prefix) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const MonEntry& e) { return e.key.compare(0, prefix.size(), prefix) == 0; }),
                 entries_.end());
}

std::vector<size_t> MonitorRows::visibleRows() const {
  std::vector<size_t> rows;
  // shownAt[l]: the nearest entry of level l above is shown and expanded.
  bool open[6] = {true, false, false, false, false, false};
  for (size_t i = 0; i < entries_.size(); ++i) {
    const MonEntry& e = entries_[i];
    const int l = std::clamp(e.level, 0, 4);
    bool shown = true;
    // Example: with an expanded level 0 and a collapsed level 1 above it, a level 2 row finds
    // open[1] true and open[2] false and is hidden.
    for (int k = 0; k < l && shown; ++k) shown = open[k + 1];
    if (shown) rows.push_back(i);
    open[l + 1] = shown && e.expanded;
    // A new row ends the branches below the previous one, so their state must not reach its own
    // descendants.
    for (int k = l + 2; k < 6; ++k) open[k] = false;
  }
  return rows;
}

bool MonitorRows::hasChildren(size_t i) const {
  return i + 1 < entries_.size() && entries_[i + 1].level > entries_[i].level;
}

bool MonitorRows::toggle(size_t i) {
  if (!hasChildren(i)) return false;
  entries_[i].expanded = !entries_[i].expanded;
  return true;
}

int MonitorRows::runningTasks() const {
  int n = 0;
  for (const MonEntry& e : entries_)
    if (e.level == 1 && e.status.rfind("In", 0) == 0) ++n;
  return n;
}

void MonitorRows::accumulateCpu(const std::function<bool(int, double&)>& measure) {
  for (MonEntry& e : entries_) e.accumulatedUs = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].pid <= 0) continue;
    // A row is not measured when the next, deeper row has a process of its own; its total then
    // comes from the rows below.
    if (i + 1 < entries_.size() && entries_[i + 1].level > entries_[i].level && entries_[i + 1].pid > 0) continue;
    double us = 0;
    if (!measure(entries_[i].pid, us)) continue;
    entries_[i].accumulatedUs += us;
    int level = entries_[i].level;
    // Walking back, the first row of each lower level is the ancestor. Rows of 3 s and 5 s under
    // one parent add 8 s to it and to its own ancestors, while the sibling is passed over.
    for (size_t k = i; k-- > 0;)
      if (entries_[k].level < level) {
        entries_[k].accumulatedUs += us;
        level = entries_[k].level;
      }
  }
}

void MonitorRows::updateTimes(double nowUs) {
  for (MonEntry& e : entries_) {
    if (e.wallStartS <= 0 && e.wallStartUs <= 0) continue;
    const double start = static_cast<double>(e.wallStartS) * 1e6 + static_cast<double>(e.wallStartUs);
    const double end = static_cast<double>(e.wallEndS) * 1e6 + static_cast<double>(e.wallEndUs);
    e.timeText = TimeToString(start, end, nowUs, static_cast<double>(e.cpuS) * 1e6 + static_cast<double>(e.cpuUs),
                              e.accumulatedUs);
  }
}

MonitorMenu MonitorContextMenu(const MonitorRows& rows, size_t clicked) {
  MonitorMenu m;
  const std::vector<MonEntry>& e = rows.entries();
  if (clicked >= e.size()) return m;
  // Climbs to the enclosing list row and notes the nearest running molecule on the way; a click on
  // the list row itself therefore offers no molecule.
  for (size_t i = clicked + 1; i-- > 0;) {
    if (e[i].level == 1 && m.runningMolecule < 0 && e[i].status == "In Progress") m.runningMolecule = static_cast<int>(i);
    if (e[i].level == 0) {
      m.listIndex = static_cast<int>(i);
      break;
    }
  }
  if (m.listIndex < 0) return m;
  const MonEntry& list = e[static_cast<size_t>(m.listIndex)];
  m.stopList = list.status == "In Progress";
  m.startList = list.status == "Pending";
  if (m.runningMolecule >= 0) {
    for (size_t i = static_cast<size_t>(m.runningMolecule) + 1; i < e.size() && e[i].level > 1; ++i)
      if (e[i].pid != 0) {
        m.stopProcess = static_cast<int>(i);
        break;
      }
    m.items.push_back("Stop Molecule \"" + e[static_cast<size_t>(m.runningMolecule)].description + "\"");
  }
  if (m.stopList) m.items.push_back("Stop List \"" + list.description + "\"");
  if (m.startList) m.items.push_back("Start List \"" + list.description + "\"");
  return m;
}

}  // namespace qv::calc
