/*
 * Splits paths and file names, finds a free file name, copies and appends files, opens them and
 * converts text between encodings. Nothing here keeps state between calls. The integer results are
 * 0 on success, while the conversions return an empty optional on failure. Copying and appending
 * share one loop and differ only in how the destination is opened, and both Windows-1252
 * converters go through the same iconv routine.
 */
#include "qv/jobs/file_helpers.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "qv/posix/posix.h"

namespace qv::jobs {

// Strips blanks and the outer quotes in place, so ` "a b"` becomes `a b`. Quotes inside are kept,
// and a line that fails the test is left unchanged.
bool quotedLine(char* line) {
  if (!line) return false;
  const size_t n = std::strlen(line);
  if (n > 1024) return false;
  size_t b = 0, e = n;
  while (b < n && (line[b] == ' ' || line[b] == '\t')) ++b;
  while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t' || line[e - 1] == '\n' ||
                   line[e - 1] == '\r'))
    --e;
  // The length test keeps a lone quote from counting as both the opening and the closing one; `""`
  // passes and gives an empty line.
  if (e - b < 2 || line[b] != '"' || line[e - 1] != '"') return false;
  const size_t len = e - b - 2;
  // Source and destination overlap in the same buffer, hence memmove.
  std::memmove(line, line + b + 1, len);
  line[len] = '\0';
  return true;
}

// "a/b" gives "a" and "b". Both "/b" and "b" give an empty directory.
void pathFile(const char* path, std::string* directory, std::string* name) {
  const std::string p = path ? path : "";
  const size_t slash = p.rfind('/');
  if (directory) *directory = slash == std::string::npos ? "" : p.substr(0, slash);
  if (name) *name = slash == std::string::npos ? p : p.substr(slash + 1);
}

void basenamePOSIX(const char* name, std::string* base, std::string* extension) {
  const std::string n = name ? name : "";
  const size_t dot = n.rfind('.');
  // A leading dot starts no extension: ".profile" stays whole, while "a.tar.gz" gives "a.tar" and
  // "gz".
  const bool split = dot != std::string::npos && dot != 0;
  if (base) *base = split ? n.substr(0, dot) : n;
  if (extension) *extension = split ? n.substr(dot + 1) : "";
}

// With "water.qmol" taken, base "water" and suffix ".qmol" become "water1.qmol". The suffix ends
// up in base, which changes only on success; the file itself is not created.
int MakeUniqueNameFromBasePOSIX(std::string& base, const char* suffix) {
  const std::string sfx = suffix ? suffix : "";
  auto taken = [](const std::string& p, int& err) {
    struct stat st;
    // lstat also counts a link whose target is gone as taken.
    if (::lstat(p.c_str(), &st) == 0) return true;
    if (errno != ENOENT) err = errno;
    return false;
  };
  for (int i = 0; i <= 999; ++i) {
    const std::string candidate = base + (i == 0 ? "" : std::to_string(i)) + sfx;
    if (candidate.size() > 4096) return ENAMETOOLONG;
    int err = 0;
    if (!taken(candidate, err)) {
      // Any error but ENOENT leaves open whether the name is free, so the search ends there.
      if (err) return err;
      base = candidate;
      return 0;
    }
  }
  return 423;
}

namespace {

// Returns 1 when the source won't open, 2 when the destination won't. The source goes first, so a
// missing one never truncates the destination.
int copyFile(const char* source, const char* destination, const char* mode) {
  FILE* in = source ? std::fopen(source, "rbe") : nullptr;
  if (!in) return 1;
  FILE* out = destination ? std::fopen(destination, mode) : nullptr;
  if (!out) {
    std::fclose(in);
    return 2;
  }
  std::vector<char> buf(1 << 16);
  int rc = 0;
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;) {
    if (std::fwrite(buf.data(), 1, n, out) != n) {
      rc = -61;
      break;
    }
  }
  std::fclose(in);
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
  if (std::fclose(out) != 0 && rc == 0) rc = -61;
  return rc;
}

}  // namespace

int CopyFilePOSIX(const char* source, const char* destination) {
  return copyFile(source, destination, "wbe");
}

int AppendFilePOSIX(const char* source, const char* destination) {
  return copyFile(source, destination, "abe");
}

// Creator and type are ignored; only the path's existence is checked.
int SetFileCreatorTypePOSIX(const char* path, const char*, const char*) {
  struct stat st;
  if (!path) return EINVAL;
  return ::stat(path, &st) == 0 ? 0 : errno;
}

FILE* OpenFSRefAsPOSIX(const char* path, bool lock) {
  if (!path) return nullptr;
  if (lock) return qv::posix::fopenExclusive(path, "r+");
  return std::fopen(path, "re");
}

std::optional<std::string> QVUnicodeConvertBetweenEncodings(const char* text, const char* from,
                                                            const char* to) {
  if (!text || !from || !to) return std::nullopt;
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(text), out;
  // Up to four bytes per input byte covers every conversion between these encodings.
  std::vector<char> buf(in.size() * 4 + 8);
  char* ip = in.data();
  size_t il = in.size();
  char* op = buf.data();
  size_t ol = buf.size();
  // The second call, without input, writes out any closing shift sequence a stateful encoding
  // needs.
  const bool ok = ::iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                  ::iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  out.assign(buf.data(), static_cast<size_t>(op - buf.data()));
  return out;
}

std::optional<std::string> MacToWinText(const char* text) {
  return QVUnicodeConvertBetweenEncodings(text, "UTF-8", "WINDOWS-1252");
}

std::optional<std::string> WinToMacText(const char* text) {
  return QVUnicodeConvertBetweenEncodings(text, "WINDOWS-1252", "UTF-8");
}

}  // namespace qv::jobs
