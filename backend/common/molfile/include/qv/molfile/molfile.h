// The sectioned molecule file (".qmol"): a 256-byte header record giving the offset and length of
// each of twelve sections, then the sections, each a begin marker line, body lines and an end
// marker line. These routines locate, check, copy, compact and repair sections of an open stream;
// they keep no state between calls. Readers accept LF, CR, CR-LF and form feed; writers write LF.
//
// Statuses: 0 success; -38 no stream / not positionable / no temporary file; -39 end of file before
// a range was copied; -61 a write failed; -108 out of memory; 2, 3 repair failures; 400-410 (see
// MolFileStatus).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::molfile {

enum MolFileStatus : int {
  kMolRepairStrayEnd = 2,     // repair: an end marker outside any section
  kMolRepairNesting = 3,      // repair: nested, mismatched or unclosed section
  kMolSectionAbsent = 400,    // absent (offset 0) or empty section
  kMolNoBeginMarker = 401,    // begin marker missing at the offset; index out of range
  kMolMarkerMismatch = 402,   // marker text not where the header says
  kMolOutsideFile = 403,      // section outside the file, or a seek failed
  kMolEndOrEmpty = 404,       // empty file, nothing readable, or end marker reached
  kMolNoHeader = 405,         // "INPUT=" missing at byte 0, or a header shorter than 256 bytes
  kMolRequiredKeyMissing = 406,
  kMolNegativeValue = 407,
  kMolTildeMissing = 408,
  kMolOffsetLengthMismatch = 409,  // offset without length or length without offset; nothing to copy
  kMolNoEquals = 410,
};

enum MolSection : int {
  kSecInput = 0, kSecArchive, kSecPropArc, kSecPropIn, kSecMolState, kSecVibState,
  kSecOutput, kSecCells, kSecIsoData, kSecIsoEntity, kSecRetCode, kSecVOutput,
};

inline constexpr int kMolSectionCount = 12;
inline constexpr int kMolHeaderSize = 256;
// Block size of copies and base64 spooling.
inline constexpr int64_t kMolCopyBlock = 0xFFFFF;
// Line buffer of every reader of the file.
inline constexpr int kMolLineSize = 1024;

// One row of the section table. Offsets and lengths are 64-bit in memory; the header text holds
// them in decimal.
struct MolSectionRec {
  char key[16];
  char begin[16];
  char end[16];
  int64_t offset;    // first byte of the begin marker line; 0 when absent
  int64_t length;    // through the newline after the end marker; 0 when absent
  int32_t required;  // 1 when the header must hold the key
};

// The caller-owned section table, always 12 rows in section order.
using sKeywordArray = MolSectionRec[kMolSectionCount];

void initKeywordArrayPOSIX(MolSectionRec* table);
int ParseHeaderRecordPOSIX(FILE* file, MolSectionRec* table);
int WriteHeaderRecordPOSIX(FILE* file, const MolSectionRec* table);
int FileHasHeaderRecordKeyword(FILE* file, int index, int* present);
// Begin (begin true) or end marker of a row; nullptr outside 0..11.
const char* GetSectionKeyword(int index, bool begin);

int StartOfSectionPOSIX(FILE* file, int index, int64_t offset);
int EndOfSectionPOSIX(FILE* file, char* line, int size, int index);
// Everything of the section after its begin marker line, the end marker line included.
int MakeSectionBufPOSIX(FILE* file, const MolSectionRec* table, int index, std::string& buffer);
int MakeSectionFilePOSIX(FILE* file, FILE* out, int index);
int RewriteFilePOSIX(FILE* file, MolSectionRec* table);
int CopyChunkPOSIX(FILE* src, FILE* dst, int64_t start, int64_t length);
// As CopyChunkPOSIX, with every line end (CR LF, or a lone CR) written as one line feed.
int CopyChunkPOSIXToUnixTerms(FILE* src, FILE* dst, int64_t start, int64_t length);
int AutoRepairMolFilePOSIX(FILE* file, MolSectionRec* table);

// Body length of a present section: its length less the two marker lines.
int64_t MolSectionBodyLength(const MolSectionRec& row);

}  // namespace qv::molfile
