// The monitor database: the records of running jobs, one line each, held in memory and written
// whole to a temporary beside the file and renamed over it, so the file on disk is always one
// complete state. Only the monitor (one per runtime directory, under its lock file) writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::monitor {

// What one database transaction did.
struct DbResult {
  std::string reply;
  bool changed = false;  // records were added, rewritten or removed (the file must be written)
  bool notify = false;   // registered front ends are to be told the database changed
};

class MonitorDb {
 public:
  // Reads the file at path when it exists (lines that are not whole records are dropped) and
  // removes a temporary left by a monitor that was killed. 0, kNotARegularFile (a FIFO, device or
  // directory at path: reading it could block the monitor for ever) or an errno value.
  static constexpr int kNotARegularFile = -1;
  int open(const std::string& path);

  bool exists() const { return exists_; }
  bool empty() const { return lines_.empty(); }
  const std::string& path() const { return path_; }

  DbResult addBlock(std::string_view payload);
  DbResult deleteBlock(std::string_view payload, bool fromRunnerField);
  DbResult accumulateCpu(std::string_view payload);
  DbResult closeJob(std::string_view payload);
  DbResult updateFields(std::string_view payload);
  DbResult amendCpu(std::string_view payload);
  DbResult checkRunners();
  std::string getBlock() const;
  std::string getRecord(std::string_view payload) const;

  // Writes the records to "<path>.new" and renames it over the file. 0 or an errno value; on
  // failure the file is untouched and rollback() returns the records to what it holds.
  int commit();
  void rollback();
  bool dirty() const { return dirty_; }

 private:
  std::string content() const;
  void addCpu(const std::string& key, int64_t seconds, int64_t micros);

  std::string path_;
  std::vector<std::string> lines_;  // without their "\n"
  bool exists_ = false;
  bool dirty_ = false;
  std::string committed_;  // the file's content as last written or read
  bool committedExists_ = false;
};

}  // namespace qv::monitor
