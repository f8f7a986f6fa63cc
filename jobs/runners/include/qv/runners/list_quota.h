// The list-runner table: which list runners of this user are queued (0) or hold a slot of the
// list quota (1). Records of 8 bytes {int32 pid, int32 flag} in the runtime directory, read and
// rewritten under a whole-file write lock; the application reads the same file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::runners {

struct ListPIDRecord {
  std::int32_t pid;
  std::int32_t flag;
};
inline constexpr size_t kListPIDRecords = 100;

// The table path: the runtime directory and "/QUORVEL_List_PIDs". 0 or an errno value.
int ListPIDTablePath(std::string& path);
// 1 when pid may start a molecule now, 0 when it waits; negative errno values when the table
// cannot be opened, locked or read. A runner without a record is added queued (while there is
// room for it); it takes a slot when fewer than quota records are running.
int CheckListQuota(const std::string& tablePath, pid_t pid, int quota);
// mode 1 running, 0 queued, 2 deletes the record; others change nothing.
void SetListPIDTable(const std::string& tablePath, pid_t pid, int mode);
// Removes the records of runners that are not this user's living list runners (a reused pid
// would otherwise hold a slot for ever) and returns their pids. 0 or a negative errno value.
int host_loadDB_sanity_check(const std::string& tablePath, std::vector<pid_t>& dead);

}  // namespace qv::runners
