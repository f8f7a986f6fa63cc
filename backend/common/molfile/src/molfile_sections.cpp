// Reading and copying single sections of a molecule file.
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "qv/molfile/molfile.h"
#include "qv/molfile/molfile_io.h"
#include "qv/text/text_helpers.h"

using qv::text::gFGETS;

namespace qv::molfile {

namespace molio {

// Measures streams and reads, checks or copies the byte ranges that a section table names. Opening
// a section consumes its begin line, so the line reads that follow deliver the body until the end
// marker turns up. Both public copy functions share one block loop, which either keeps the bytes
// or turns line ends into LF. Reading and copying move the stream positions, while measuring puts
// the position back.
int64_t streamSize(FILE* f) {
  if (!f) return -1;
  std::fflush(f);
  const off_t here = ::ftello(f);
  if (here < 0 || ::fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t size = ::ftello(f);
  ::fseeko(f, here, SEEK_SET);
  return size;
}

// Never returns 0, so callers can pass the result on as a failure even when the stream merely
// ended.
int endOfFileStatus(FILE* f) { return std::ferror(f) ? (errno ? errno : -39) : -39; }

}  // namespace molio

// On success the stream stands on the first body line. Offset 0 has its own status, which lets a
// caller tell an absent section from a damaged one.
int StartOfSectionPOSIX(FILE* file, int index, int64_t offset) {
  if (!file) return -38;
  const char* marker = GetSectionKeyword(index, true);
  if (!marker) return kMolNoBeginMarker;
  if (offset == 0) return kMolSectionAbsent;
  if (offset < 0 || ::fseeko(file, offset, SEEK_SET) != 0) return kMolOutsideFile;
  char line[kMolLineSize];
  if (!gFGETS(line, sizeof line, file)) return molio::endOfFileStatus(file);
  return std::strstr(line, marker) ? 0 : kMolNoBeginMarker;
}

// Reads one line per call into the caller's buffer: 0 means a body line, kMolEndOrEmpty means the
// end marker was read.
int EndOfSectionPOSIX(FILE* file, char* line, int size, int index) {
  if (!file || !line) return -38;
  const char* marker = GetSectionKeyword(index, false);
  if (!marker) return kMolNoBeginMarker;
  if (!gFGETS(line, size, file)) return molio::endOfFileStatus(file);
  return std::strstr(line, marker) ? kMolEndOrEmpty : 0;
}

int MakeSectionBufPOSIX(FILE* file, const MolSectionRec* table, int index, std::string& buffer) {
  buffer.clear();
  if (!file) return -38;
  if (!table || index < 0 || index >= kMolSectionCount) return kMolNoBeginMarker;
  const MolSectionRec& row = table[index];
  const int64_t beginLen = static_cast<int64_t>(std::strlen(row.begin));
  // Two markers and their newlines without a body count as an absent section.
  if (row.length <= beginLen + static_cast<int64_t>(std::strlen(row.end)) + 2)
    return kMolSectionAbsent;
  // An offset the header cannot mean (negative, or past any file) is refused before the sum.
  if (row.offset < 0 || row.offset > INT64_MAX - beginLen - 1) return kMolOutsideFile;
  const int64_t start = row.offset + beginLen + 1;
  if (::fseeko(file, start, SEEK_SET) != 0) return kMolOutsideFile;
  // The header's length is the file's word: never reserve more than the file holds past the start.
  int64_t want = row.length - beginLen - 1;
  struct stat st;
  if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
    if (start >= st.st_size) return kMolOutsideFile;
    want = std::min<int64_t>(want, st.st_size - start);
  }
  try {
    buffer.resize(static_cast<size_t>(want));
  } catch (const std::bad_alloc&) {
    return -108;
  }
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
  buffer.resize(got);
  if (got == 0) return molio::endOfFileStatus(file);
  return 0;
}

// Writes the body without its marker lines. An absent section returns 0 and leaves out untouched.
int MakeSectionFilePOSIX(FILE* file, FILE* out, int index) {
  if (!file || !out) return -38;
  sKeywordArray table;
  if (int st = ParseHeaderRecordPOSIX(file, table)) return st;
  if (index < 0 || index >= kMolSectionCount) return kMolNoBeginMarker;
  if (table[index].offset == 0) return 0;
  if (int st = StartOfSectionPOSIX(file, index, table[index].offset)) return st;
  std::rewind(out);
  char line[kMolLineSize];
  while (gFGETS(line, sizeof line, file)) {
    if (std::strstr(line, table[index].end)) break;
    if (std::fputs(line, out) == EOF) return -61;
  }
  return std::fflush(out) == 0 ? 0 : -61;
}

namespace {

// Writes at the current position of dst. Streams that cannot report a position are refused, and so
// is a length of 0 or less, which is why callers test for an empty range first.
int copyChunk(FILE* src, FILE* dst, int64_t start, int64_t length, bool unixTerms) {
  if (!src || !dst || ::ftello(src) < 0 || ::ftello(dst) < 0) return -38;
  if (length <= 0) return kMolOffsetLengthMismatch;
  std::vector<char> buf, out;
  try {
    buf.resize(static_cast<size_t>(std::min(length, kMolCopyBlock)));
    if (unixTerms) out.reserve(buf.size());
  } catch (const std::bad_alloc&) {
    return -108;
  }
  bool afterCR = false;  // a CR ended the previous block: a LF opening this one is its pair
  for (int64_t done = 0; done < length;) {
    if (::fseeko(src, start + done, SEEK_SET) != 0) return -38;
    const size_t want = static_cast<size_t>(std::min<int64_t>(length - done, buf.size()));
    const size_t got = std::fread(buf.data(), 1, want, src);
    // Reaching the end of the source before length bytes is a failure, though earlier blocks are
    // already in dst.
    if (got == 0) return std::ferror(src) ? (errno ? errno : -39) : -39;
    const char* data = buf.data();
    size_t n = got;
    if (unixTerms) {
      out.clear();
      for (size_t i = 0; i < got; ++i) {
        const char c = buf[i];
        // A CR is written as LF at once, and an LF right behind it is dropped: "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (c == '\n' && afterCR) {
          afterCR = false;
          continue;
        }
        afterCR = c == '\r';
        out.push_back(afterCR ? '\n' : c);
      }
      data = out.data();
      n = out.size();
    }
    // A block can convert to nothing when it holds just the LF of a pair split between two blocks.
    if (n > 0 && std::fwrite(data, 1, n, dst) != n) return -61;
    // Progress counts source bytes, not written ones, because the conversion can shorten the
    // output.
    done += static_cast<int64_t>(got);
  }
  return 0;
}

}  // namespace

int CopyChunkPOSIX(FILE* src, FILE* dst, int64_t start, int64_t length) {
  return copyChunk(src, dst, start, length, false);
}

int CopyChunkPOSIXToUnixTerms(FILE* src, FILE* dst, int64_t start, int64_t length) {
  return copyChunk(src, dst, start, length, true);
}

}  // namespace qv::molfile
