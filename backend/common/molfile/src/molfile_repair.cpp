// Compacting a molecule file to the sections its table keeps, and rebuilding a damaged header
// from the marker lines.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

#include "qv/jobs/molfile_io.h"
#include "qv/text/text_helpers.h"
#include "qv/jobs/molfile.h"

using qv::text::gFGETS;

namespace qv::jobs {

namespace {

struct TempFile {
  FILE* f = std::tmpfile();
  ~TempFile() {
    if (f) std::fclose(f);
  }
};

// Writes the whole of tmp over file from byte 0 and cuts file to that size. The file is rewritten
// in place (not renamed over) because the caller holds it open and locked.
int replaceContents(FILE* tmp, FILE* file) {
  const int64_t size = molio::streamSize(tmp);
  if (size < 0) return -38;
  if (::fseeko(file, 0, SEEK_SET) != 0) return -38;
  if (size > 0) {
    if (int st = CopyChunkPOSIX(tmp, file, 0, size)) return st;
  }
  if (std::fflush(file) != 0) return -61;
  if (::ftruncate(fileno(file), size) != 0) return errno;
  return ::fseeko(file, 0, SEEK_SET) == 0 ? 0 : -38;
}

bool writeLine(FILE* f, const char* line) { return std::fputs(line, f) != EOF; }

}  // namespace

int RewriteFilePOSIX(FILE* file, MolSectionRec* table) {
  if (!file) return -38;
  if (!table) return -50;
  const int64_t size = molio::streamSize(file);
  if (size < 0) return -38;
  if (size == 0) return 0;
  TempFile tmp;
  if (!tmp.f) return -38;
  // Work on a copy: a failure leaves both the file and the caller's table as they were.
  sKeywordArray t;
  std::memcpy(t, table, sizeof t);
  if (int st = WriteHeaderRecordPOSIX(tmp.f, t)) return st;
  for (int i = 0; i < kMolSectionCount; ++i) {
    if (t[i].length == 0) continue;
    if (::fseeko(tmp.f, 0, SEEK_END) != 0) return -38;
    const int64_t at = ::ftello(tmp.f);
    if (int st = CopyChunkPOSIX(file, tmp.f, t[i].offset, t[i].length)) return st;
    t[i].offset = at;
    t[i].length = ::ftello(tmp.f) - at;
  }
  if (int st = WriteHeaderRecordPOSIX(tmp.f, t)) return st;
  if (int st = replaceContents(tmp.f, file)) return st;
  std::memcpy(table, t, sizeof t);
  return 0;
}

int AutoRepairMolFilePOSIX(FILE* file, MolSectionRec* table) {
  if (!table) return -50;
  if (ParseHeaderRecordPOSIX(file, table) == 0) return 0;
  if (!file) return -38;
  TempFile tmp;
  if (!tmp.f) return -38;
  sKeywordArray t;
  initKeywordArrayPOSIX(t);
  if (int st = WriteHeaderRecordPOSIX(tmp.f, t)) return st;
  if (::fseeko(tmp.f, 0, SEEK_END) != 0) return -38;

  // Drop everything before the first "BEGININPUT".
  if (::fseeko(file, 0, SEEK_SET) != 0) return -38;
  char line[kMolLineSize];
  bool found = false;
  for (;;) {
    const off_t lineStart = ::ftello(file);
    if (!gFGETS(line, sizeof line, file)) break;
    if (const char* p = std::strstr(line, "BEGININPUT")) {
      if (::fseeko(file, lineStart + (p - line), SEEK_SET) != 0) return -38;
      found = true;
      break;
    }
  }
  if (found) {
    int open = -1;
    while (gFGETS(line, sizeof line, file)) {
      bool copy = open >= 0;
      for (int r = 0; r < kMolSectionCount; ++r) {
        const bool propInInput = r == kSecPropIn && open == kSecInput;
        if (std::strstr(line, t[r].end)) {
          if (propInInput) break;  // ordinary INPUT text
          if (r != open) return open >= 0 ? kMolRepairNesting : kMolRepairStrayEnd;
          if (!writeLine(tmp.f, line)) return -61;
          t[r].length = ::ftello(tmp.f) - t[r].offset;
          open = -1;
          copy = false;
          break;
        }
        if (std::strstr(line, t[r].begin)) {
          if (propInInput) break;
          if (open >= 0) return kMolRepairNesting;
          t[r].offset = ::ftello(tmp.f);
          open = r;
          copy = true;
          break;
        }
      }
      if (copy && !writeLine(tmp.f, line)) return -61;
    }
    if (std::ferror(file)) return molio::endOfFileStatus(file);
    if (open >= 0) return kMolRepairNesting;
  }
  if (int st = WriteHeaderRecordPOSIX(tmp.f, t)) return st;
  if (int st = replaceContents(tmp.f, file)) return st;
  std::memcpy(table, t, sizeof t);
  return 0;
}

}  // namespace qv::jobs
