// The job monitor window: the monitor database as a tree of lists, molecules, steps and
// sub-jobs with their status, analysis and wall/CPU times, re-read whenever the monitor
// announces a change and every 3 seconds; Stop Molecule from the context menu.
#pragma once

#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "qv/calc/jobproc.h"
#include "qv/calc/monitor_rows.h"

namespace qv::jobwin {

class MonitorWindow : public QWidget {
  Q_OBJECT
 public:
  // databasePath empty: the monitor's own database; monitorArch the host processor text of the
  // submit options (the header's machine description).
  explicit MonitorWindow(std::string databasePath = {}, std::string monitorArch = "G4", QWidget* parent = nullptr);
  // Reads the database (under its lock) and replaces the rows; 0 or an errno. A missing
  // database changes nothing.
  int reload();
  // One timer tick: the CPU time of running processes, the running-task count and the times.
  void tick();
  // Expands or collapses the row's entry.
  void toggleRow(int row);
  // Stop Molecule for the row: SIGTERM now, SIGKILL after the runners' grace; false when the
  // row's process may not be signalled.
  bool stopRow(int row);
  // One item of the row's context menu (calc::MonitorContextMenu): Stop Molecule, Stop List, or
  // Start List (the list's runner takes a quota slot at once). False when nothing was done.
  bool chooseMenuItem(const calc::MonitorMenu& menu, const std::string& item);
  const calc::MonitorRows& rows() const { return rows_; }
  QTableWidget* table() const { return table_; }
  QString header() const { return header_->text(); }

 private:
  void fill();
  bool stopEntry(size_t index);
  std::string path_;
  std::string monitorArch_, description_;
  calc::MonitorRows rows_;
  std::vector<size_t> shown_;
  QLabel* header_;
  QTableWidget* table_;
  QTimer timer_;
  std::vector<std::unique_ptr<calc::StopRequest>> stops_;
};

// The list runner's pid written in a record key (8 hexadecimal digits).
pid_t RunnerPidOfKey(const std::string& key);

}  // namespace qv::jobwin
