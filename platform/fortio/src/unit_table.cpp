// Unit table: connects unit numbers to files; units 5 and 6 fall back to stdin and stdout.
// Not thread-safe: the back ends do their I/O from one thread.
#include "unit_table.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::fortio {
namespace detail {
namespace {

// Keeps one process-wide map from unit number to open stream and does the opening, closing and
// repositioning on top of it. A new entry is stored only once its stream exists, so a failed open
// adds none. prepareRead and prepareWrite note the direction of the last transfer in the Unit, and
// a sequential write sets its wrote flag. truncateAfterWrite consumes that flag when the unit is
// next read, rewound, backspaced or closed, which is when the old tail of the file disappears.
std::map<int, Unit>& table() {
  static std::map<int, Unit> units = [] {
    std::map<int, Unit> t;
    t[5] = Unit{stdin, "-", OpenSpec{Status::Old}, true};
    t[6] = Unit{stdout, "-", OpenSpec{}, true};
    return t;
  }();
  return units;
}

Unit standardUnit(int unit) {
  return unit == 5 ? Unit{stdin, "-", OpenSpec{Status::Old}, true} : Unit{stdout, "-", OpenSpec{}, true};
}

// Cuts a sequential file after the last record written, as a Fortran write makes its record the
// last one of the file.
int truncateAfterWrite(Unit& u) {
  if (!u.wrote || u.standard) return 0;
  // Cleared before the work, so a failure is reported once and not retried by the next call.
  u.wrote = false;
  // Buffered bytes must reach the file first, or st_size would not count them.
  if (std::fflush(u.fp) != 0) return errno;
  off_t here = ftello(u.fp);
  if (here < 0) return 0;
  struct stat st {};
  // Pipes and devices have no tail to cut. Writing "new\n" at the start of a 14-byte file gives
  // here = 4, so 10 bytes go.
  if (fstat(fileno(u.fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > here) {
    if (ftruncate(fileno(u.fp), here) != 0) return errno;
  }
  return 0;
}

int openFlags(const OpenSpec& spec, bool& readOnly) {
  readOnly = spec.readOnly;
  int rw = readOnly ? O_RDONLY : O_RDWR;
  switch (spec.status) {
    case Status::Old: return rw;
    case Status::New: return O_RDWR | O_CREAT | O_EXCL;
    case Status::Replace: return O_RDWR | O_CREAT | O_TRUNC;
    case Status::Scratch: return O_RDWR | O_CREAT | O_EXCL;
    // The conditional binds looser than the bar: a read-only open gets plain O_RDONLY and does not
    // create a missing file.
    case Status::Unknown: return readOnly ? O_RDONLY : O_RDWR | O_CREAT;
  }
  return rw;
}

}  // namespace

Unit* findUnit(int unit) {
  auto it = table().find(unit);
  // Map nodes do not move, so the pointer holds until this unit is closed or reopened.
  return it == table().end() ? nullptr : &it->second;
}

void prepareRead(Unit& u) {
  if (u.last == Unit::LastOp::Write) {
    truncateAfterWrite(u);
    // C requires a positioning call between writing and reading one stream; a seek by zero
    // satisfies it without moving.
    if (!u.standard) std::fseek(u.fp, 0, SEEK_CUR);
  }
  u.last = Unit::LastOp::Read;
}

void prepareWrite(Unit& u) {
  if (u.last == Unit::LastOp::Read && !u.standard) std::fseek(u.fp, 0, SEEK_CUR);
  u.last = Unit::LastOp::Write;
  u.atEnd = false;
  // Direct access stays out: with 24-byte records, writing record 1 after record 3 would otherwise
  // cut the file from 72 to 24 bytes.
  if (u.spec.access == Access::Sequential) u.wrote = true;
}

}  // namespace detail

using detail::Unit;

int open(int unit, const std::string& path, const OpenSpec& spec) {
  // The old connection is cut and flushed before the new open, which matters when both name the
  // same file.
  if (isOpen(unit)) close(unit);
  Unit u;
  u.spec = spec;
  u.path = path;
  if (path == "-") {
    u.standard = true;
    u.fp = (unit == 5 || spec.readOnly) ? stdin : stdout;
    detail::table()[unit] = u;
    return 0;
  }
  if (spec.access == Access::Direct && spec.recl <= 0) return EINVAL;
  bool readOnly = false;
  int flags = detail::openFlags(spec, readOnly) | O_CLOEXEC | (spec.noFollow ? O_NOFOLLOW : 0);
  std::string where = path;
  if (spec.status == Status::Scratch) {
    std::vector<char> tmpl;
    const char* dir = std::getenv("TMPDIR");
    std::string t = std::string(dir && *dir ? dir : "/tmp") + "/qv_scratchXXXXXX";
    // mkstemp overwrites the Xs in place and needs a writable, null-terminated buffer.
    tmpl.assign(t.begin(), t.end());
    tmpl.push_back('\0');
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return errno;
    unlink(tmpl.data());  // gone when closed
    where = tmpl.data();
    u.fp = fdopen(fd, "w+");
    if (!u.fp) {
      // Saved first, because ::close may change errno.
      int err = errno;
      ::close(fd);
      return err;
    }
  } else {
    int fd = ::open(path.c_str(), flags, 0666);
    // New and Replace have no fallback, since creating or emptying a file needs write access.
    if (fd < 0 && errno == EACCES && !readOnly && !spec.requireWrite && spec.status != Status::New &&
        spec.status != Status::Replace) {
      // An existing file we may only read stays usable for reading.
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (spec.noFollow ? O_NOFOLLOW : 0));
      readOnly = fd >= 0;
    }
    if (fd < 0) return errno;
    u.fp = fdopen(fd, readOnly ? "r" : "r+");
    if (!u.fp) {
      int err = errno;
      ::close(fd);
      return err;
    }
  }
  if (spec.append) std::fseek(u.fp, 0, SEEK_END);
  // Records the access really obtained, which the fallback may have reduced.
  u.spec.readOnly = readOnly;
  detail::table()[unit] = u;
  return 0;
}

int close(int unit, CloseMode mode) {
  Unit* u = detail::findUnit(unit);
  if (!u) return 0;
  int err = 0;
  if (!u->standard) {
    // The cut needs the open stream, so it precedes fclose. Later steps still run after an error,
    // and the first error is returned.
    err = detail::truncateAfterWrite(*u);
    if (std::fclose(u->fp) != 0 && err == 0) err = errno;
    // A scratch file lost its name at open, and path holds whatever the caller passed, so nothing
    // may be unlinked by it.
    if (mode == CloseMode::Delete && u->spec.status != Status::Scratch) {
      if (::unlink(u->path.c_str()) != 0 && err == 0) err = errno;
    }
  } else if (u->fp != stdin && std::fflush(u->fp) != 0) {
    err = errno;
  }
  if (unit == 5 || unit == 6)
    detail::table()[unit] = detail::standardUnit(unit);
  else
    detail::table().erase(unit);
  return err;
}

int rewind(int unit) {
  Unit* u = detail::findUnit(unit);
  if (!u) return EBADF;
  if (u->standard) return ESPIPE;
  int err = detail::truncateAfterWrite(*u);
  if (std::fseek(u->fp, 0, SEEK_SET) != 0) return errno;
  u->atEnd = false;
  u->last = Unit::LastOp::None;
  return err;
}

int backspace(int unit) {
  Unit* u = detail::findUnit(unit);
  if (!u) return EBADF;
  if (u->standard) return ESPIPE;
  if (u->spec.access == Access::Direct) return EINVAL;
  if (int err = detail::truncateAfterWrite(*u)) return err;
  u->last = Unit::LastOp::None;
  if (std::fseek(u->fp, 0, SEEK_CUR) != 0) return errno;
  // The end of file counts as a record of its own, so the first backspace after it moves nothing.
  if (u->atEnd) {  // back before the end of file: the position already follows the last record
    u->atEnd = false;
    return 0;
  }
  off_t here = ftello(u->fp);
  if (here <= 0) return 0;
  if (u->spec.form == Form::Unformatted) {
    if (here < 8) return EIO;
    std::int32_t len = 0;
    if (fseeko(u->fp, here - 4, SEEK_SET) != 0 || std::fread(&len, 4, 1, u->fp) != 1) return EIO;
    // The length stands in 4 bytes on both sides of the data. At here = 63 with len = 24, the
    // record starts at 63 - 8 - 24 = 31.
    off_t start = here - 8 - static_cast<off_t>(len);
    if (len < 0 || start < 0) return EIO;
    return fseeko(u->fp, start, SEEK_SET) == 0 ? 0 : errno;
  }
  // Formatted: skip the line end of the previous record, then find the one before it.
  off_t p = here;
  char c = 0;
  // In "first\nsecond\n" p drops from 13 to 12, and the scan stops at the line end before
  // "second", giving 6. Without this step it would find the record's own line end and stay put.
  if (fseeko(u->fp, p - 1, SEEK_SET) == 0 && std::fread(&c, 1, 1, u->fp) == 1 && c == '\n') --p;
  char buf[4096];
  while (p > 0) {
    off_t chunk = p < static_cast<off_t>(sizeof buf) ? p : static_cast<off_t>(sizeof buf);
    if (fseeko(u->fp, p - chunk, SEEK_SET) != 0) return errno;
    if (std::fread(buf, 1, static_cast<std::size_t>(chunk), u->fp) != static_cast<std::size_t>(chunk)) return EIO;
    for (off_t k = chunk; k > 0; --k) {
      if (buf[k - 1] == '\n') return fseeko(u->fp, p - chunk + k, SEEK_SET) == 0 ? 0 : errno;
    }
    p -= chunk;
  }
  return fseeko(u->fp, 0, SEEK_SET) == 0 ? 0 : errno;
}

int flush(int unit) {
  Unit* u = detail::findUnit(unit);
  if (!u) return EBADF;
  return std::fflush(u->fp) == 0 ? 0 : errno;
}

bool isOpen(int unit) { return detail::findUnit(unit) != nullptr; }

std::string nameOf(int unit) {
  Unit* u = detail::findUnit(unit);
  return u ? u->path : std::string();
}

std::FILE* stream(int unit) {
  Unit* u = detail::findUnit(unit);
  return u ? u->fp : nullptr;
}

void resetAll() {
  std::vector<int> open;
  for (auto& [n, u] : detail::table()) open.push_back(n);
  // close erases map entries, which would break a loop running over the table itself, hence the
  // copied numbers.
  for (int n : open) close(n);
  detail::table()[5] = detail::standardUnit(5);
  detail::table()[6] = detail::standardUnit(6);
}

}  // namespace qv::fortio
