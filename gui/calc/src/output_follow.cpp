/*
 * Reads what has been appended to a growing output file since the last call and converts its line
 * ends to single newlines. shown_ is the byte offset already delivered and lastWasCr_ carries the
 * line-end state, so both must persist between calls.
 */
#include "qv/calc/output_follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv::calc {

// A CR becomes a newline at once, and carry drops the LF that follows, even if it arrives in the
// next piece.
std::string NormaliseLineEnds(const std::string& text, bool& carry) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n' && carry) {
      carry = false;
      continue;
    }
    carry = c == '\r';
    out += c == '\r' ? '\n' : c;
  }
  return out;
}

std::string OutputFileOfSection(const std::string& firstLine) {
  if (firstLine.empty() || firstLine[0] != '@') return {};
  std::string p = firstLine.substr(1);
  while (!p.empty() && (p.back() == '\n' || p.back() == '\r')) p.pop_back();
  return p;
}

OutputFollower::Result OutputFollower::read(std::string& text) {
  if (path_.empty()) return Result::unavailable;
  // O_NONBLOCK keeps open from waiting on a FIFO without a writer; the file type is checked
  // afterwards.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Result::unavailable;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Result::unavailable;
  }
  if (st.st_size <= shown_) {
    ::close(fd);
    return Result::nothing;
  }
  std::vector<char> buf(static_cast<size_t>(std::min<std::int64_t>(st.st_size - shown_, 1 << 20)));
  std::string raw;
  std::int64_t at = shown_;
  while (at < st.st_size) {
    const size_t want = static_cast<size_t>(std::min<std::int64_t>(st.st_size - at, static_cast<std::int64_t>(buf.size())));
    const ssize_t n = ::pread(fd, buf.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buf.data(), static_cast<size_t>(n));
    at += n;
  }
  ::close(fd);
  bytesRead_ += at - shown_;
  if (at == shown_) return Result::nothing;
  shown_ = at;
  text += NormaliseLineEnds(raw, lastWasCr_);
  return Result::added;
}

}  // namespace qv::calc
