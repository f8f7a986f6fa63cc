// Archive words of the molecule runner.
#include "qv/runners/archive_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/io/archive_merge.h"
#include "qv/molfile/molfile.h"
#include "qv/posix/posix.h"
#include "qv/text/text_helpers.h"

using qv::molfile::CopyChunkPOSIXToUnixTerms;
using qv::text::gFGETS;

namespace qv::runners {

namespace {

// The flags decide whether the file is created or emptied, because fdopen does neither; mode must
// therefore agree with them. On success the descriptor belongs to the stream and goes with its
// fclose.
std::FILE* openNoLink(const std::string& path, int flags, const char* mode) {
  const int fd = qv::posix::openNoFollow(path, flags, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) ::close(fd);
  return f;
}

bool readLine(std::FILE* f, std::string& line, int limit = 130) {
  line.clear();
  if (f == nullptr) return false;
  std::string buffer(static_cast<size_t>(limit) + 2, '\0');
  if (gFGETS(buffer.data(), limit + 2, f) == nullptr) return false;
  line = buffer.c_str();
  return true;
}

}  // namespace

// parchive is emptied before the archive is looked at, so a missing or empty archive leaves an
// empty parchive rather than the one of an earlier step.
void CopyArchiveToPreviousArchive(const std::string& dir) {
  std::FILE* out = openNoLink(dir + "/parchive", O_WRONLY | O_CREAT | O_TRUNC, "w");
  if (out == nullptr) return;
  if (std::FILE* in = openNoLink(dir + "/archive", O_RDONLY, "r")) {
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    if (size > 0) CopyChunkPOSIXToUnixTerms(in, out, 0, size);
    std::fclose(in);
  }
  std::fclose(out);
}

void DeleteArchive(const std::string& dir) { ::unlink((dir + "/archive").c_str()); }

// Works in place on the third line: when its columns 30 and 31 hold " 0" they become "-3". Both
// are two characters long, so nothing after them moves. Any other value, or a shorter line, is
// left alone.
void MarkArchiveIncomplete(const std::string& path) {
  std::FILE* f = openNoLink(path, O_RDWR, "r+");
  if (f == nullptr) return;
  std::string line;
  if (readLine(f, line, 1022) && readLine(f, line, 1022)) {
    // Taken before the third line is read, so at + 30 is a position in the file. The fseek is also
    // what C requires between reading and writing one update stream.
    const long at = std::ftell(f);
    if (readLine(f, line, 1022) && line.size() >= 32 && line[30] == ' ' && line[31] == '0') {
      std::fseek(f, at + 30, SEEK_SET);
      std::fputs("-3", f);
    }
  }
  std::fclose(f);
}

// Returns 0, the merge's own status, 101 when a file cannot be opened or tarchive cannot be
// written out, or errno from the rename.
int MergeArchives(const std::string& dir) {
  std::FILE* t = openNoLink(dir + "/tarchive", O_WRONLY | O_CREAT | O_TRUNC, "w");
  std::FILE* a = openNoLink(dir + "/archive", O_RDWR, "r+");
  std::FILE* p = openNoLink(dir + "/parchive", O_RDWR, "r+");
  int st = t && a && p ? qv::io::MergeArchiveStreams(a, p, t) : 101;
  if (t && std::fflush(t) != 0 && st == 0) st = 101;
  // The data must be on disk before the rename, or a crash could leave the archive's name on
  // unwritten contents.
  if (t && st == 0 && ::fsync(fileno(t)) != 0) st = 101;
  for (std::FILE* f : {t, a, p})
    if (f) std::fclose(f);
  if (st != 0) {
    ::unlink((dir + "/tarchive").c_str());
    return st;
  }
  // Renamed over the archive, never removed first: a stop in between keeps a whole archive.
  if (::rename((dir + "/tarchive").c_str(), (dir + "/archive").c_str()) != 0) return errno;
  return 0;
}

}  // namespace qv::runners
