#include "qv/molfile/stream_replace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "qv/molfile/molfile.h"
#include "qv/molfile/molfile_io.h"

namespace qv::molfile {

namespace {

// Blocks for size bytes of the file, so that writing them in place cannot run out of room: 0, or
// the errno value (EFBIG past the process's file-size limit). A file system that cannot reserve
// is written as before.
int reserve(int fd, int64_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(size) > static_cast<uint64_t>(limit.rlim_cur))
    return EFBIG;
  if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

}  // namespace

StreamReplacement::~StreamReplacement() {
  if (out_) std::fclose(out_);
  if (replacingNamed_) qv::posix::abandonReplace(named_);
}

int StreamReplacement::begin() {
  if (!target_ || std::fflush(target_) != 0) {
    noteError();
    return -38;
  }
  if (mode_ == Beside && qv::posix::beginReplaceOpen(fileno(target_), named_) == 0) {
    replacingNamed_ = true;
    const int fd = ::dup(named_.fd);
    out_ = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
    if (!out_ && fd >= 0) ::close(fd);
  } else {
    out_ = std::tmpfile();
  }
  if (!out_) {
    noteError();
    return -38;
  }
  return 0;
}

int StreamReplacement::commit() {
  if (!out_) return -38;
  const bool written = !std::ferror(out_) && std::fflush(out_) == 0;
  if (!written) noteError();
  if (error_ != 0) return -61;
  if (!replacingNamed_) {
    // The finished copy goes over the file from byte 0, once the disk has room for all of it.
    const int64_t size = molio::streamSize(out_);
    if (size < 0) return -38;
    if (const int e = reserve(fileno(target_), size)) {
      error_ = e;
      return -61;
    }
    int st = ::fseeko(target_, 0, SEEK_SET) != 0 ? -38 : 0;
    if (st == 0 && size > 0) st = CopyChunkPOSIX(out_, target_, 0, size);
    if (st == 0 && std::fflush(target_) != 0) st = -61;
    if (st == 0 && ::ftruncate(fileno(target_), size) != 0) st = -61;
    if (st != 0) {
      noteError();
      return st;
    }
    return ::fseeko(target_, 0, SEEK_SET) == 0 ? 0 : -38;
  }
  std::fclose(out_);
  out_ = nullptr;
  replacingNamed_ = false;
  if (const int e = qv::posix::commitReplaceOpen(fileno(target_), named_)) {
    error_ = e;
    return -61;
  }
  // The stream's buffer and position belonged to the old file.
  return ::fseeko(target_, 0, SEEK_SET) == 0 ? 0 : -38;
}

}  // namespace qv::molfile
