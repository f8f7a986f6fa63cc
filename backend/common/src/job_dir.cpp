// Keep-files flag and job-directory clean-up. Entries are examined without following links and
// removed relative to their directory's descriptor, so nothing outside the directory is touched.
#include "qv/common/job_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "qv/common/backend_run.h"

namespace qv::common {

namespace {

bool isScratchDir(const char* name) {
  return std::strcmp(name, "scratch") == 0 || std::strcmp(name, "qv_conf_scratch") == 0 ||
         std::strcmp(name, "QmMm_scratch") == 0 || std::strncmp(name, "save.", 5) == 0;
}

bool isMoleculeFile(const char* name) {
  static const char* const kNames[] = {"_quorvel", "input", "info", "propin", "display", "cell"};
  for (const char* n : kNames)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

bool isKeptResult(const char* name) {
  static const char* const kNames[] = {"output", "voutput", "archive", "proparc", "log", "ret_code"};
  for (const char* n : kNames)
    if (std::strcmp(name, n) == 0) return true;
  return std::strncmp(name, "gr_req", 6) == 0 || std::strncmp(name, "Graphi", 6) == 0;
}

bool removeFile(const char* name, int keepLevel) {
  if (keepLevel <= 0) return true;
  if (isMoleculeFile(name)) return false;
  if (keepLevel == 1) return true;
  return !isKeptResult(name);
}

// Calls visit(dir, name, st) for every entry but "." and "..", with links not followed. dirFd is
// owned by the call and closed here.
template <class Visit>
void forEachEntry(int dirFd, Visit visit) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st{};
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    visit(dirfd(dir), name, st);
  }
  closedir(dir);
}

void removeContents(int dirFd);

// The sub-directory name of dir with everything inside it.
void removeTree(int dir, const char* name) {
  int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return;
  removeContents(sub);
  unlinkat(dir, name, AT_REMOVEDIR);
}

// Everything inside a scratch directory goes, nested directories too; a link is removed itself,
// never what it points to. dirFd is owned by the call and closed here.
void removeContents(int dirFd) {
  forEachEntry(dirFd, [](int dir, const char* name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) removeTree(dir, name);
    else unlinkat(dir, name, 0);
  });
}

// dirFd is owned by the call and closed here.
void cleanDirFd(int dirFd, int keepLevel) {
  forEachEntry(dirFd, [keepLevel](int dir, const char* name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      if (isScratchDir(name)) removeTree(dir, name);
    } else if (S_ISREG(st.st_mode)) {
      if (removeFile(name, keepLevel)) unlinkat(dir, name, 0);
    }
  });
}

}  // namespace

void setKeepFilesFlag() { activeRun().exit.keepFiles = 1; }

int getSavefileFlag() { return activeRun().exit.keepFiles; }

int cleanJobDir() {
  const BackendRun& run = activeRun();
  if (run.exit.keepFiles == 0) cleanJobDirectory(run.paths.jobDirectory, 2);
  return run.exit.keepFiles;
}

void cleanJobDirectory(const char* directory, int keepLevel) {
  if (directory == nullptr || directory[0] == '\0') return;
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  cleanDirFd(fd, keepLevel);
}

void sleepHundredths(int hundredths) {
  if (hundredths <= 0) return;
  timespec ts{hundredths / 100, static_cast<long>(hundredths % 100) * 10000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool jobDiskFull() {
  struct statvfs fs;
  const char* jobDirectory = activeRun().paths.jobDirectory;
  return ::statvfs(jobDirectory[0] != '\0' ? jobDirectory : ".", &fs) == 0 && fs.f_bavail == 0;
}

std::string unwrittenFileReason(const char* file) {
  return std::string("The ") + file + (jobDiskFull() ? " could not be written: the disk is full" : " could not be written, see output.");
}

}  // namespace qv::common
