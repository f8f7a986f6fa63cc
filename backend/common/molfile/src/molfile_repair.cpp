// Compacting a molecule file to the sections its table keeps, and rebuilding a damaged header
// from the marker lines.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

#include "qv/molfile/molfile.h"
#include "qv/molfile/molfile_io.h"
#include "qv/molfile/stream_replace.h"
#include "qv/text/text_helpers.h"

using qv::text::gFGETS;

namespace qv::molfile {

namespace {

// Builds a complete new file in a StreamReplacement and gives it to the caller's stream only at
// commit. The header goes out twice, first to take up its bytes and again once the sections have
// their final offsets. Compacting trusts the offsets in the table, while the repair ignores them
// and finds the sections by scanning for marker lines.
bool writeLine(FILE* f, const char* line) { return std::fputs(line, f) != EOF; }

}  // namespace

int RewriteFilePOSIX(FILE* file, MolSectionRec* table) {
  if (!file) return -38;
  if (!table) return -50;
  const int64_t size = molio::streamSize(file);
  if (size < 0) return -38;
  if (size == 0) return 0;
  // Work on a copy: a failure leaves both the file and the caller's table as they were.
  StreamReplacement tmp(file);
  if (int st = tmp.begin()) return st;
  sKeywordArray t;
  std::memcpy(t, table, sizeof t);
  if (int st = WriteHeaderRecordPOSIX(tmp.out(), t)) return st;
  for (int i = 0; i < kMolSectionCount; ++i) {
    // Setting a row's length to 0 is how a caller drops a section from the file.
    if (t[i].length == 0) continue;
    if (::fseeko(tmp.out(), 0, SEEK_END) != 0) return -38;
    // Sections are packed without gaps in table order. After a 256-byte header, an INPUT of 100
    // bytes lands at 256 and the next section at 356, wherever they were before.
    const int64_t at = ::ftello(tmp.out());
    if (int st = CopyChunkPOSIX(file, tmp.out(), t[i].offset, t[i].length)) return st;
    t[i].offset = at;
    t[i].length = ::ftello(tmp.out()) - at;
  }
  if (int st = WriteHeaderRecordPOSIX(tmp.out(), t)) return st;
  if (int st = tmp.commit()) return st;
  std::memcpy(table, t, sizeof t);
  return 0;
}

int AutoRepairMolFilePOSIX(FILE* file, MolSectionRec* table) {
  if (!table) return -50;
  // Any parse failure leads to a rebuild. If that fails too, the caller's table keeps what the
  // parse left in it.
  if (ParseHeaderRecordPOSIX(file, table) == 0) return 0;
  if (!file) return -38;
  StreamReplacement tmp(file);
  if (int st = tmp.begin()) return st;
  sKeywordArray t;
  initKeywordArrayPOSIX(t);
  if (int st = WriteHeaderRecordPOSIX(tmp.out(), t)) return st;
  if (::fseeko(tmp.out(), 0, SEEK_END) != 0) return -38;

  // Drop everything before the first "BEGININPUT".
  if (::fseeko(file, 0, SEEK_SET) != 0) return -38;
  char line[kMolLineSize];
  bool found = false;
  for (;;) {
    const off_t lineStart = ::ftello(file);
    if (!gFGETS(line, sizeof line, file)) break;
    if (const char* p = std::strstr(line, "BEGININPUT")) {
      // Steps back to the marker itself, so text before it on the line is dropped and the loop
      // below reads the marker line again.
      if (::fseeko(file, lineStart + (p - line), SEEK_SET) != 0) return -38;
      found = true;
      break;
    }
  }
  // Without a BEGININPUT the new file is just a header with empty rows.
  if (found) {
    int open = -1;
    while (gFGETS(line, sizeof line, file)) {
      bool copy = open >= 0;
      for (int r = 0; r < kMolSectionCount; ++r) {
        const bool propInInput = r == kSecPropIn && open == kSecInput;
        if (std::strstr(line, t[r].end)) {
          if (propInInput) break;  // ordinary INPUT text
          if (r != open) return open >= 0 ? kMolRepairNesting : kMolRepairStrayEnd;
          if (!writeLine(tmp.out(), line)) return -61;
          // The length runs from the begin marker through the newline of the end line, as the
          // parser expects.
          t[r].length = ::ftello(tmp.out()) - t[r].offset;
          open = -1;
          // The end line has just been written; leaving copy set would write it twice.
          copy = false;
          break;
        }
        if (std::strstr(line, t[r].begin)) {
          if (propInInput) break;
          if (open >= 0) return kMolRepairNesting;
          t[r].offset = ::ftello(tmp.out());
          open = r;
          copy = true;
          break;
        }
      }
      if (copy && !writeLine(tmp.out(), line)) return -61;
    }
    if (std::ferror(file)) return molio::endOfFileStatus(file);
    // A section still open at the end of the file fails the repair before commit, so the file
    // stays as it was.
    if (open >= 0) return kMolRepairNesting;
  }
  if (int st = WriteHeaderRecordPOSIX(tmp.out(), t)) return st;
  if (int st = tmp.commit()) return st;
  std::memcpy(table, t, sizeof t);
  return 0;
}

}  // namespace qv::molfile
