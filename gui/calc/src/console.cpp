/*
 * Appends a dated molecule entry to a console text file in the runtime directory, returning 0 or
 * an error number. The two port calls send nothing and return a fixed code.
 */
#include "qv/calc/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "qv/posix/posix.h"

namespace qv::calc {

int AppendToConsole(const std::string& date, const std::string& name, const std::string& list, std::string* path) {
  std::string dir;
  if (const int e = posix::runtimeDirectory(dir)) return e;
  const std::string file = dir + "/QuorvelConsole.txt";
  // Set before the open, so the caller learns the path even if opening fails.
  if (path) *path = file;
  const int fd = posix::openNoFollow(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return errno ? errno : EIO;
  struct stat st;
  // The checks use the open descriptor, so they apply to the very file written below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return EPERM;
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  const std::string text = date + ": molecule " + name + "\n" + list;
  size_t done = 0;
  int err = 0;
  // write may take only part of the text, so the loop resumes at done.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = errno ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A write error takes precedence over a close error.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

int SendXactionToPortNoWait(const char*, const char*, const void*, int) { return 610; }

int SendXactionToPortWait(const char*, const char*, const void*, int, std::string* reply) {
  if (reply) reply->clear();
  return 610;
}

}  // namespace qv::calc
