// Molecule-file building, streams and the environment for the molecule-file tests and the job
// libraries above them; scratch directories and whole files come from the shared test support.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qv/molfile/molfile.h"
#include "qv/posix/posix.h"
#include "qv/testing/env_guard.h"
#include "qv/testing/temp_dir.h"

using namespace qv;
using namespace qv::molfile;

namespace qvtest {

inline bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

inline std::string streamContents(FILE* f) {
  std::fflush(f);
  const long here = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::string s(static_cast<size_t>(n), '\0');
  std::fseek(f, 0, SEEK_SET);
  if (n > 0 && std::fread(s.data(), 1, s.size(), f) != s.size()) s.clear();
  std::fseek(f, here, SEEK_SET);
  return s;
}

// A header record for the given (section, offset, length) triples, as the file format writes it.
inline std::string headerFor(const std::vector<std::pair<int, std::pair<long, long>>>& rows) {
  static const char* keys[] = {"INPUT=",  "ARCHIVE=", "PROPARC=", "PROPIN=",
                               "MOLSTATE=", "VIBSTATE=", "OUTPUT=", "CELLS=",
                               "ISOD=",   "ISOE=",    "RETCODE=", "VOUT="};
  long off[12] = {}, len[12] = {};
  for (const auto& r : rows) off[r.first] = r.second.first, len[r.first] = r.second.second;
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += keys[i] + std::to_string(off[i]) + "~" + std::to_string(len[i]) + "~";
  text.resize(255, ' ');
  return text + "\n";
}

// Molecule-file bytes with the given sections (index, body) in the given order.
inline std::string moleculeFile(const std::vector<std::pair<int, std::string>>& sections) {
  std::string body;
  std::vector<std::pair<int, std::pair<long, long>>> rows;
  for (const auto& s : sections) {
    const std::string sec = std::string(molfile::GetSectionKeyword(s.first, true)) + "\n" + s.second +
                            molfile::GetSectionKeyword(s.first, false) + "\n";
    rows.push_back({s.first, {256 + static_cast<long>(body.size()), static_cast<long>(sec.size())}});
    body += sec;
  }
  return headerFor(rows) + body;
}

// Keys, offsets and lengths of two tables agree.
inline bool sameTable(const molfile::MolSectionRec* a, const molfile::MolSectionRec* b) {
  for (int i = 0; i < molfile::kMolSectionCount; ++i)
    if (std::string(a[i].key) != b[i].key || a[i].offset != b[i].offset ||
        a[i].length != b[i].length)
      return false;
  return true;
}

// A read-write stream on a new file holding bytes.
// While it lives no file can grow past bytes (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write
// past it fails with EFBIG as one fails on a full disk); programs started meanwhile inherit it.
struct FileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = SIG_DFL;
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

inline FILE* openWith(const std::string& path, const std::string& bytes) {
  writeFile(path, bytes);
  return std::fopen(path.c_str(), "r+");
}

}  // namespace qvtest
