// Header record of the molecule file: the section table, its parse with every consistency check
// against the file, and its writer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qv/molfile/molfile.h"
#include "qv/molfile/molfile_io.h"

namespace qv::molfile {

namespace {

// Keeps the fixed table of twelve sections and moves its offsets and lengths between memory and
// the header at the start of the file. Parsing refills the caller's table from kRows, looks each
// key up in the header text, then compares the marker bytes at the places the numbers point to.
// Writing turns the same table back into one line of fixed width. The functions that take a stream
// seek on their own account, so a caller must not count on its old position.
struct RowText {
  const char* key;
  const char* begin;
  const char* end;
  int32_t required;
};

// The twelve rows in header order.
constexpr RowText kRows[kMolSectionCount] = {
    {"INPUT=", "BEGININPUT", "ENDINPUT", 1},
    {"ARCHIVE=", "BEGINARCHIVE", "ENDARCHIVE", 1},
    {"PROPARC=", "BEGINPROPARC", "ENDPROPARC", 0},
    {"PROPIN=", "BEGINPROPIN", "ENDPROPIN", 0},
    {"MOLSTATE=", "BEGINMOLSTATE", "ENDMOLSTATE", 0},
    {"VIBSTATE=", "BEGINVIBSTATE", "ENDVIBSTATE", 0},
    {"OUTPUT=", "BEGINOUTPUT", "ENDOUTPUT", 0},
    {"CELLS=", "BEGINCELLS", "ENDCELLS", 0},
    {"ISOD=", "BEGINISODATA", "ENDISODATA", 0},
    {"ISOE=", "BEGINISOENTITY", "ENDISOENTITY", 0},
    {"RETCODE=", "BEGINRETCODE", "ENDRETCODE", 0},
    {"VOUT=", "BEGINVOUTPUT", "ENDVOUTPUT", 0},
};

// Clearing the field and copying at most 15 characters leaves a closing zero in place. The longest
// marker, BEGINISOENTITY, has 14.
void copyField(char (&dst)[16], const char* src) {
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, src, sizeof dst - 1);
}

// Compares the file bytes at pos with text, from the buffer when they lie in it.
int bytesEqual(FILE* file, const std::vector<char>& buf, int64_t size, int64_t pos,
               const char* text, bool& equal) {
  const int64_t n = static_cast<int64_t>(std::strlen(text));
  equal = false;
  // A marker that would lie outside the file is no error here: equal stays false and the parser
  // reports a marker mismatch.
  if (pos < 0 || pos + n > size) return 0;
  if (pos + n <= static_cast<int64_t>(buf.size())) {
    equal = std::memcmp(buf.data() + pos, text, static_cast<size_t>(n)) == 0;
    return 0;
  }
  // A marker that runs past the end of the buffer, even by one byte, is read whole from the file.
  std::vector<char> window(static_cast<size_t>(n));
  if (::fseeko(file, pos, SEEK_SET) != 0) return kMolOutsideFile;
  if (std::fread(window.data(), 1, window.size(), file) != window.size()) return -39;
  equal = std::memcmp(window.data(), text, static_cast<size_t>(n)) == 0;
  return 0;
}

}  // namespace

// Offset 0 with length 0 stands for an absent section, so this is also the empty table that a
// header repair starts from.
void initKeywordArrayPOSIX(MolSectionRec* table) {
  if (!table) return;
  for (int i = 0; i < kMolSectionCount; ++i) {
    copyField(table[i].key, kRows[i].key);
    copyField(table[i].begin, kRows[i].begin);
    copyField(table[i].end, kRows[i].end);
    table[i].offset = 0;
    table[i].length = 0;
    table[i].required = kRows[i].required;
  }
}

const char* GetSectionKeyword(int index, bool begin) {
  if (index < 0 || index >= kMolSectionCount) return nullptr;
  return begin ? kRows[index].begin : kRows[index].end;
}

// The 2 stands for the newlines behind the two markers. An INPUT row of length 120 has a body of
// 120 - 10 - 8 - 2 = 100 bytes. An absent section gives a negative result, so callers test for at
// least 1.
int64_t MolSectionBodyLength(const MolSectionRec& row) {
  return row.length - static_cast<int64_t>(std::strlen(row.begin)) -
         static_cast<int64_t>(std::strlen(row.end)) - 2;
}

// Stops at the first inconsistency and returns its status. Rows handled up to then keep their
// numbers, so the table is to be used only after a return of 0.
int ParseHeaderRecordPOSIX(FILE* file, MolSectionRec* table) {
  if (!file) return -38;
  if (!table) return -50;
  initKeywordArrayPOSIX(table);
  const int64_t size = molio::streamSize(file);
  if (size < 0) return -38;
  if (size == 0) return kMolEndOrEmpty;
  std::vector<char> buf;
  try {
    buf.resize(static_cast<size_t>(std::min<int64_t>(size, kMolCopyBlock)));
  } catch (const std::bad_alloc&) {
    return -108;
  }
  if (::fseeko(file, 0, SEEK_SET) != 0) return -38;
  const size_t got = std::fread(buf.data(), 1, buf.size(), file);
  if (got == 0) return kMolEndOrEmpty;
  buf.resize(got);
  char header[kMolHeaderSize];
  const size_t hn = std::min<size_t>(got, kMolHeaderSize);
  std::memcpy(header, buf.data(), hn);
  // A file shorter than the header is closed right behind its last byte, which keeps the string
  // searches out of the unset rest of the array.
  header[hn < kMolHeaderSize ? hn : kMolHeaderSize - 1] = '\0';
  header[kMolHeaderSize - 1] = '\0';
  if (std::strncmp(header, "INPUT=", 6) != 0) return kMolNoHeader;

  for (int i = 0; i < kMolSectionCount; ++i) {
    MolSectionRec& row = table[i];
    // Each search starts at the front of the header, so apart from INPUT, which has to come first,
    // the entries may stand in any order.
    const char* at = std::strstr(header, row.key);
    if (!at) {
      if (row.required) return kMolRequiredKeyMissing;
      continue;
    }
    const char* value = at + std::strlen(row.key);
    if (value == header || value[-1] != '=') return kMolNoEquals;
    char* after = nullptr;
    // For "INPUT=256~120~" this reads 256 and leaves after at the first tilde; the length 120 is
    // read behind it. Text without digits reads as 0.
    const long long offset = std::strtoll(value, &after, 10);
    if (offset < 0) return kMolNegativeValue;
    const char* tilde = std::strchr(after, '~');
    if (!tilde) return kMolTildeMissing;
    const long long length = std::strtoll(tilde + 1, nullptr, 10);
    if (length < 0) return kMolNegativeValue;
    row.offset = offset;
    row.length = length;
    bool equal = false;
    // The two blocks below also tie the numbers together: a section has both an offset and a
    // length of at least 1, or both are 0.
    if (offset > 0) {
      if (length < 1) return kMolOffsetLengthMismatch;
      if (offset >= size) return kMolOutsideFile;
      if (int st = bytesEqual(file, buf, size, offset, row.begin, equal)) return st;
      if (!equal) return kMolMarkerMismatch;
    }
    if (length != 0) {
      if (offset < 1) return kMolOffsetLengthMismatch;
      // Subtracting cannot overflow, whereas offset + length could with huge header values; offset
      // is already known to be below size.
      if (length > size - offset) return kMolOutsideFile;
      // The last byte of a section is the newline behind its end marker. With offset 256, length
      // 120 and ENDINPUT, the marker is expected at 256 + 120 - 8 - 1 = 367.
      const int64_t endAt = offset + length - static_cast<int64_t>(std::strlen(row.end)) - 1;
      if (int st = bytesEqual(file, buf, size, endAt, row.end, equal)) return st;
      if (!equal) return kMolMarkerMismatch;
    }
  }
  return 0;
}

// Leaves the stream just behind the header, so a caller that goes on to append has to seek to the
// end first.
int WriteHeaderRecordPOSIX(FILE* file, const MolSectionRec* table) {
  if (!file) return -38;
  if (!table) return -50;
  std::string entries;
  char entry[96];
  for (int i = 0; i < kMolSectionCount; ++i) {
    std::snprintf(entry, sizeof entry, "%s%lld~%lld~", table[i].key,
                  static_cast<long long>(table[i].offset), static_cast<long long>(table[i].length));
    entries += entry;
  }
  if (::fseeko(file, 0, SEEK_SET) != 0) return kMolOutsideFile;
  // Padding with blanks to 255 characters plus the newline makes 256 bytes whatever the numbers
  // are. A rewrite therefore covers the old header completely and moves no section.
  if (std::fprintf(file, "%-255.255s\n", entries.c_str()) != kMolHeaderSize) return -61;
  if (std::fflush(file) != 0) return -61;
  return 0;
}

// Looks only for the key text: a key whose offset and length are 0 still counts as present. The
// header is searched as raw bytes because it has no closing zero.
int FileHasHeaderRecordKeyword(FILE* file, int index, int* present) {
  if (present) *present = 0;
  if (!file) return -38;
  if (index < 0 || index >= kMolSectionCount) return kMolNoBeginMarker;
  if (::fseeko(file, 0, SEEK_SET) != 0) return -38;
  char header[kMolHeaderSize];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return kMolNoHeader;
  const char* key = kRows[index].key;
  const bool found =
      std::search(header, header + sizeof header, key, key + std::strlen(key)) != header + sizeof header;
  if (present) *present = found ? 1 : 0;
  return 0;
}

}  // namespace qv::molfile
