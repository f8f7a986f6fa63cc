// The list-runner table.
#include "qv/runners/list_quota.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qv/jobs/list_package.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"

using qv::jobs::GetHostParamsPath;

namespace qv::runners {

namespace {

// A length of 0 locks through the end of the file however far it grows, so one lock covers records
// added later. The call sleeps until the holder lets go and is repeated when a signal interrupts
// it. Closing the descriptor releases the lock, so callers keep it open from reading until after
// writing.
int lockWhole(int fd) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  while (fcntl(fd, F_SETLKW, &l) != 0)
    if (errno != EINTR) return -errno;
  return 0;
}

// Opens and locks the table; the records in it. fd < 0 on failure (negative errno in st).
int openTable(const std::string& path, std::vector<ListPIDRecord>& records, int& st) {
  records.clear();
  const int fd = qv::posix::openNoFollow(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) {
    st = -errno;
    return -1;
  }
  if ((st = lockWhole(fd)) != 0) {
    ::close(fd);
    return -1;
  }
  struct stat s {};
  fstat(fd, &s);
  // The division drops an incomplete record at the end: if a record took 8 bytes, a file of 20
  // would give 2. A newly created file gives none.
  const size_t count = static_cast<size_t>(s.st_size) / sizeof(ListPIDRecord);
  records.resize(count);
  const ssize_t want = static_cast<ssize_t>(count * sizeof(ListPIDRecord));
  if (count > 0 && ::pread(fd, records.data(), static_cast<size_t>(want), 0) != want) {
    st = -EIO;
    ::close(fd);
    return -1;
  }
  st = 0;
  return fd;
}

// Cutting the file to the new length removes old records left behind a shorter table; with no
// records the write is skipped and the file becomes empty.
int writeTable(int fd, const std::vector<ListPIDRecord>& records) {
  const size_t bytes = records.size() * sizeof(ListPIDRecord);
  if (bytes > 0 && ::pwrite(fd, records.data(), bytes, 0) != static_cast<ssize_t>(bytes)) return -EIO;
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) return -errno;
  return 0;
}

}  // namespace

int ListPIDTablePath(std::string& path) {
  std::string dir;
  if (int st = GetHostParamsPath(dir)) return st;
  path = dir + "/QUORVEL_List_PIDs";
  return 0;
}

// Returns the flag of pid, 1 once it has a slot and 0 while it must wait, or a negative errno.
// With a quota of 2 and one runner at 1, a new pid is added and raised to 1; the next one sees 2
// running, is recorded with 0 and can be raised by a later call. The lock spans counting and
// writing, so two runners cannot both take the last slot.
int CheckListQuota(const std::string& path, pid_t pid, int quota) {
  std::vector<ListPIDRecord> r;
  int st = 0;
  const int fd = openTable(path, r, st);
  if (fd < 0) return st;
  // A slot counts only while its holder is one of this user's living list runners: a record of
  // a runner that died, whose pid came back as another program, would hold the slot for ever.
  std::vector<ListPIDRecord> live;
  for (const ListPIDRecord& rec : r)
    if (rec.pid == pid || qv::posix::isUsersProgram(rec.pid, "Batchwell")) live.push_back(rec);
  r = live;
  int own = -1, running = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].pid == pid) own = static_cast<int>(i);
    if (r[i].flag == 1) ++running;
  }
  // In a full table a new pid gets no record: own stays -1, nothing is written and the answer is
  // 0.
  if (own < 0 && r.size() < kListPIDRecords) {
    r.push_back({pid, 0});
    own = static_cast<int>(r.size()) - 1;
  }
  int flag = 0;
  if (own >= 0) {
    if (r[static_cast<size_t>(own)].flag != 1 && running < quota) r[static_cast<size_t>(own)].flag = 1;
    flag = r[static_cast<size_t>(own)].flag;
    st = writeTable(fd, r);
  }
  ::close(fd);
  return st != 0 ? st : flag;
}

// Mode 2 removes the record of pid, 0 and 1 replace its flag. A pid without a record is not added.
void SetListPIDTable(const std::string& path, pid_t pid, int mode) {
  if (mode < 0 || mode > 2) return;
  std::vector<ListPIDRecord> r;
  int st = 0;
  const int fd = openTable(path, r, st);
  if (fd < 0) return;
  std::vector<ListPIDRecord> out;
  for (const ListPIDRecord& rec : r) {
    if (rec.pid == pid && mode == 2) continue;
    out.push_back(rec.pid == pid ? ListPIDRecord{pid, mode} : rec);
  }
  writeTable(fd, out);
  ::close(fd);
}

// Rewrites the table with one record for each living runner and hands the pids it dropped to the
// caller. Duplicates are sought in alive, so a repeated living pid disappears without being
// reported as dead.
int host_loadDB_sanity_check(const std::string& path, std::vector<pid_t>& dead) {
  dead.clear();
  std::vector<ListPIDRecord> r;
  int st = 0;
  const int fd = openTable(path, r, st);
  if (fd < 0) return st;
  std::vector<ListPIDRecord> alive;
  for (const ListPIDRecord& rec : r) {
    bool duplicate = false;
    for (const ListPIDRecord& a : alive) duplicate = duplicate || a.pid == rec.pid;
    if (!duplicate && rec.pid > 0 && qv::posix::isUsersProgram(rec.pid, "Batchwell")) alive.push_back(rec);
    else if (!duplicate) dead.push_back(rec.pid);
  }
  st = writeTable(fd, alive);
  ::close(fd);
  return st;
}

}  // namespace qv::runners
