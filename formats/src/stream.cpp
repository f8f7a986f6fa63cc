/*
 * Keeps a file's bytes whole in memory, serves them as lines, raw bytes or numbers, and writes
 * them out again as a file. OpenFile fills text_ and puts pos_ at the start; the read methods and
 * Seek then share pos_, so calls of different kinds can follow each other. The line readers also
 * record in lineStart_ where their latest piece began, from which LineNumber counts. CommitToFile
 * writes all of text_, wherever pos_ stands.
 */
#include "qv/formats/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>

#include "qv/formats/text.h"

namespace qv::formats {

std::string StatusText(int status) {
  switch (status) {
    case kStatusOk: return "no error";
    case kErrNoMemory: return "out of memory";
    case kErrCancelled: return "cancelled";
    case kErrEnd: return "the file ends before the structure it announces is complete";
    case kErrNotOpen: return "the file could not be created";
    case kErrNotFound: return "no such file";
    case kErrBadParam: return "the format cannot hold this molecule, or the kind is unknown";
    case kErrNothingRead: return "no atoms were found in it";
    case kErrRead: return "it could not be read (a read error, or a line longer than 1023 characters)";
    case kErrWrite: return "writing failed (no space, no permission, or not a regular file)";
    case kErrBadCoordinate: return "a coordinate is not a finite number";
    case kErrCoordinateTooLarge: return "a coordinate is too large for the format";
    case kErrBadRecord: return "a record of it is not laid out as the format has it";
    case kErrStrayReturn: return "a carriage return (CR) inside a line breaks it in two";
    case kErrNoEntry: return "none of its entries could be read";
    case kErrLineTooLong: return "a line of it is longer than 1023 characters";
    default: return "status " + std::to_string(status);
  }
}

int CStream::OpenFile(const std::string& path) {
  text_.clear();
  pos_ = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kErrNotFound : kErrRead;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return kErrRead;
    }
    if (n == 0) break;
    text_.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return kStatusOk;
}

int CStream::LineNumber() const {
  if (lineStart_ == std::string::npos) return 0;
  int n = 1;
  for (size_t i = 0; i < lineStart_ && i < text_.size(); ++i)
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) ++n;
  return n;
}

// Returns 1 with a line, 0 at the end of the text and -1 for a line longer than kMaxLine. The long
// line comes back empty, but pos_ has moved past it, so the next call continues with the line
// after it.
int CStream::ReadString(std::string& line) {
  line.clear();
  if (pos_ >= text_.size()) return 0;
  lineStart_ = pos_;
  size_t e = pos_;
  while (e < text_.size() && text_[e] != '\n' && text_[e] != '\r') ++e;
  const size_t len = e - pos_;
  const bool tooLong = len > static_cast<size_t>(kMaxLine);
  if (!tooLong) line.assign(text_, pos_, len);
  if (e < text_.size() && text_[e] == '\r') ++e;
  if (e < text_.size() && text_[e] == '\n') ++e;
  pos_ = e;
  return tooLong ? -1 : 1;
}

// Works like fgets, except that CR and CR LF also arrive as a single '\n'. A line too long for the
// buffer comes in pieces: with size 4, "abcdef\n" gives "abc", "def" and "\n".
char* CStream::ReadString(char* text, int size) {
  if (!text || size < 2 || pos_ >= text_.size()) return nullptr;
  lineStart_ = pos_;
  int n = 0;
  while (n < size - 1 && pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      text[n++] = '\n';
      break;
    }
    text[n++] = c;
  }
  text[n] = '\0';
  return text;
}

int CStream::Seek(long long offset, int whence) {
  long long base;
  if (whence == 0) base = 0;
  else if (whence == 1) base = static_cast<long long>(pos_);
  else if (whence == 2) base = static_cast<long long>(text_.size());
  else return 1;
  const long long at = base + offset;
  // A target before the start becomes 0 and one past the end becomes the end, so pos_ stays within
  // text_.
  pos_ = at < 0 ? 0 : std::min(static_cast<size_t>(at), text_.size());
  return 0;
}

size_t CStream::ReadSwappedInteger(std::int32_t* values, size_t count) {
  // Only complete 4-byte values are taken: with 10 bytes left and count 5, whole is 2, 8 bytes are
  // read and pos_ stops before the last 2.
  const size_t whole = std::min(count, (text_.size() - std::min(pos_, text_.size())) / 4);
  return ReadBinary(values, whole * 4) / 4;
}

size_t CStream::ReadSwappedFloat(float* values, size_t count) {
  const size_t whole = std::min(count, (text_.size() - std::min(pos_, text_.size())) / 4);
  return ReadBinary(values, whole * 4) / 4;
}

size_t CStream::ReadBinary(void* out, size_t n) {
  const size_t k = pos_ < text_.size() ? std::min(n, text_.size() - pos_) : 0;
  if (k) std::memcpy(out, text_.data() + pos_, k);
  pos_ += k;
  return k;
}

int CStream::CommitToFile(const std::string& path) const {
  // A device or pipe at the path (a user's /dev/null) is never renamed over.
  struct stat target;
  if (::lstat(path.c_str(), &target) == 0 && (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode) ||
                                              S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode)))
    return kErrWrite;
  // The temporary file lies beside the target, so the rename stays within one file system and
  // replaces the target in one step.
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return kErrNotOpen;
  size_t done = 0;
  bool ok = true;
  // write may take fewer bytes than asked, so done advances until the whole text is out; an
  // interrupted call is repeated.
  while (done < text_.size()) {
    const ssize_t n = ::write(fd, text_.data() + done, text_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0644);
  // The data is forced out before the rename, so a failure found here leaves the existing file at
  // path untouched.
  if (::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return kErrWrite;
  }
  return kStatusOk;
}

}  // namespace qv::formats
