#include "domain_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "plist_xml.h"
#include "qv/posix/notice.h"
#include "qv/posix/posix.h"

namespace qv::prefs::detail {

namespace {

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool readAll(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, std::size_t(n));
  }
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

// One line per path and process, so a program reading many keys says it once.
void sayOnce(const std::string& path, const std::string& text) {
  static std::mutex m;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> lock(m);
  if (said.insert(path).second) qv::posix::notice(text);
}

// The domain directory holds per-user settings: private, like the rest of the user's config.
bool makeDirectory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path p(dir);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool replaceFile(const std::string& dir, const std::string& path, const std::string& text) {
  std::string tmpl = path + ".XXXXXX";
  int raw = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (raw < 0) return false;
  Fd tmp(raw);
  bool ok = writeAll(tmp.fd, text) && ::fsync(tmp.fd) == 0;
  ok = ::close(tmp.fd) == 0 && ok;
  tmp.fd = -1;
  if (!ok || ::rename(tmpl.c_str(), path.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);
  return true;
}

}  // namespace

bool guardDirectory(const std::string& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) {
    if (errno == ENOENT) return true;
    sayOnce(dir, "preferences in " + dir + " are not used: " + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::fstat(d.fd, &st) != 0) return false;
  if (st.st_uid != ::geteuid()) {
    sayOnce(dir, "preferences in " + dir + " are not used: the folder belongs to another user");
    return false;
  }
  if ((st.st_mode & 022) != 0) {
    if (::fchmod(d.fd, 0700) != 0) {
      sayOnce(dir, "preferences in " + dir + " are not used: others can write the folder");
      return false;
    }
    sayOnce(dir, "the preference folder " + dir + " was open to others: it is now private (mode 0700)");
  }
  return true;
}

FileContent readDomainFile(const std::string& path) {
  FileContent content;
  // Non-blocking, so a pipe in the file's place cannot hold the program.
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) {
    content.state = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    return content;
  }
  struct stat st = {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
    sayOnce(path, "preference file " + path + " is not used: " +
                      (!S_ISREG(st.st_mode)           ? "not a regular file"
                       : st.st_uid != ::geteuid()     ? "it belongs to another user"
                                                      : "others can write it"));
    content.state = FileState::Unreadable;
    return content;
  }
  ::fcntl(f.fd, F_SETFL, ::fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  if (!readAll(f.fd, text)) {
    content.state = FileState::Unreadable;
    return content;
  }
  auto values = readPlist(text);
  if (!values) {
    content.state = FileState::Damaged;
    return content;
  }
  content.state = FileState::Valid;
  content.values = std::move(*values);
  return content;
}

std::optional<Dict> mergeIntoFile(const std::string& dir, const std::string& path,
                                  const Changes& changes) {
  if (!guardDirectory(dir) || !makeDirectory(dir)) return std::nullopt;
  std::string lockPath = path + ".lock";
  Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.fd < 0) return std::nullopt;
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::nullopt;
  }
  // Under the lock no writer of this domain is at work, so any temporary of its file was left by
  // a writer that was killed.
  const std::size_t slash = path.rfind('/');
  qv::posix::removeReplaceTemporaries(slash == std::string::npos ? "." : path.substr(0, slash),
                                      {slash == std::string::npos ? path : path.substr(slash + 1)});
  FileContent current = readDomainFile(path);
  // An existing file we cannot read is left alone rather than replaced by our few keys.
  if (current.state == FileState::Unreadable) return std::nullopt;
  Dict merged = current.values;
  for (const auto& [key, value] : changes) {
    if (value)
      merged.insert_or_assign(key, *value);
    else
      merged.erase(key);
  }
  if (merged == current.values) return merged;
  std::string text = writePlist(merged);
  // What another process will read: integers normalised as the file keeps them. A text the
  // reader would reject never replaces the file, or the whole domain would be lost.
  auto readBack = readPlist(text);
  if (!readBack || !replaceFile(dir, path, text)) return std::nullopt;
  return readBack;
}

}  // namespace qv::prefs::detail
