/*
 * Puts the failure of a molecule into words for the user, by two independent routes. One turns a
 * status from the molecule file reader into a fixed sentence; the other opens the molecule file,
 * locates its return-code section through the header table and joins the message lines stored
 * there. No state is kept between calls. The second route gives an empty string whenever it finds
 * nothing to tell, so an empty result means no known reason, not success.
 */
#include "qv/runners/failure_reason.h"

#include <cstdio>
#include <string>

#include "qv/molfile/molfile.h"

using qv::molfile::GetSectionKeyword;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::kMolEndOrEmpty;
using qv::molfile::kMolMarkerMismatch;
using qv::molfile::kMolNegativeValue;
using qv::molfile::kMolNoBeginMarker;
using qv::molfile::kMolNoEquals;
using qv::molfile::kMolNoHeader;
using qv::molfile::kMolOffsetLengthMismatch;
using qv::molfile::kMolOutsideFile;
using qv::molfile::kMolRepairNesting;
using qv::molfile::kMolRepairStrayEnd;
using qv::molfile::kMolRequiredKeyMissing;
using qv::molfile::kMolSectionAbsent;
using qv::molfile::kMolTildeMissing;
using qv::molfile::kSecRetCode;
using qv::molfile::sKeywordArray;

namespace qv::runners {

// Several statuses share one sentence because they mean the same to the user; the number appended
// at the end still tells them apart.
std::string UnreadableMoleculeReason(int status) {
  const char* what = nullptr;
  switch (status) {
    case kMolRepairStrayEnd:
    case kMolRepairNesting: what = "its sections are broken and could not be repaired"; break;
    case kMolNoBeginMarker:
    case kMolMarkerMismatch:
    case kMolOutsideFile:
    case kMolOffsetLengthMismatch: what = "its header does not match its sections"; break;
    case kMolEndOrEmpty: what = "it is empty or cut short"; break;
    case kMolNoHeader: what = "it does not begin with a molecule file header (\"INPUT=\")"; break;
    case kMolRequiredKeyMissing:
    case kMolNegativeValue:
    case kMolTildeMissing:
    case kMolNoEquals: what = "its header record is damaged"; break;
    case kMolSectionAbsent: what = "it has no job input"; break;
    case -108: what = "there was not enough memory to read it"; break;
    default: what = "it could not be read"; break;
  }
  return "The molecule file is not usable: " + std::string(what) + " (status " + std::to_string(status) + ")";
}

std::string MoleculeFailureReason(const std::string& moleculePath) {
  std::FILE* f = std::fopen(moleculePath.c_str(), "re");
  if (!f) return {};
  sKeywordArray table;
  std::string body;
  // The header comes first because it fills the table that the section lookup needs. A failure of
  // either is kept in ok, so the file is closed on both outcomes.
  const bool ok = ParseHeaderRecordPOSIX(f, table) == 0 && MakeSectionBufPOSIX(f, table, kSecRetCode, body) == 0;
  std::fclose(f);
  if (!ok) return {};
  // The body: the status line, the message lines, then the end marker, taken off first. A
  // return-code file whose last line has no line end leaves the marker on that line.
  std::string reason;
  const std::string end = GetSectionKeyword(kSecRetCode, false);
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
  if (body.size() >= end.size() && body.compare(body.size() - end.size(), end.size(), end) == 0)
    body.erase(body.size() - end.size());
  // Starting at the first line end skips the status line: "13 0\nDisk full\n  Stop\n" gives "Disk
  // full Stop". With nothing but a status line the loop never runs and the reason stays empty.
  size_t at = body.find('\n');
  while (at != std::string::npos && at + 1 < body.size()) {
    const size_t next = body.find('\n', at + 1);
    std::string line = body.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
    if (a == std::string::npos) continue;
    if (!reason.empty()) reason += ' ';
    reason += line.substr(a, b - a + 1);
  }
  // The limit counts bytes, so a longer reason comes back as 403 with the dots.
  if (reason.size() > 400) reason = reason.substr(0, 400) + "...";
  return reason;
}

}  // namespace qv::runners
