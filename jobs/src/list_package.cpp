/*
 * Writes the fixed parts of a molecule list package and puts a job's output into its list file.
 * The list file holds an output block between BEGINOUTPUT and ENDOUTPUT:
 * WriteStandardListFilePOSIX creates it empty, and XferListOutputPOSIX later replaces what it
 * holds. Most functions return 0 on success and a nonzero code otherwise.
 */
#include "qv/jobs/list_package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qv/molfile/molfile.h"
#include "qv/molfile/molfile_io.h"
#include "qv/molfile/stream_replace.h"
#include "qv/posix/posix.h"
#include "qv/prefs/prefs.h"
#include "qv/text/text_helpers.h"

using qv::text::gFGETS;
using namespace qv::molfile;

namespace qv::jobs {

namespace {

constexpr const char* kInfoPlist[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
    "<!DOCTYPE plist SYSTEM \"PropertyList.dtd\">\n",
    "<plist version=\"0.9\">\n",
    "<dict>\n",
    "<key>CFBundleName</key>\n",
    "<string>Quorvel Molecule List</string>\n",
    "<key>CFBundlePackageType</key>\n",
    "<string>Qlst</string>\n",
    "<key>CFBundleSignature</key>\n",
    "<string>QvPr</string>\n",
    "</dict>\n",
    "</plist>\n",
};

constexpr const char* kSheetDefaults[] = {
    "MULTIPLE=OFF\n", "ANIMATE=OFF\n",   "GLOBALCALC=ON\n",
    "GLOBALSURF=ON\n", "GLOBALMODEL=ON\n", "DECOUPLE=NO\n",
};

}  // namespace

int WriteListPackageData(const char* packagePath) {
  if (!packagePath) return EINVAL;
  const std::string contents = std::string(packagePath) + "/Contents";
  // An existing Contents folder is fine, so the call can be repeated. The package folder itself
  // must already exist, as mkdir makes one level only.
  if (::mkdir(contents.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  const std::string plist = contents + "/Info.plist";
  const std::string tmp = plist + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "we");
  if (!f) return errno;
  int rc = 0;
  for (const char* line : kInfoPlist)
    if (std::fputs(line, f) == EOF) rc = EIO;
  if (std::fclose(f) != 0 && rc == 0) rc = errno;
  // The file takes its final name only once written and closed without error, so a failed write
  // does not damage an earlier Info.plist.
  if (rc == 0 && std::rename(tmp.c_str(), plist.c_str()) != 0) rc = errno;
  if (rc != 0) ::unlink(tmp.c_str());
  return rc;
}

int WriteStandardListFilePOSIX(FILE* stream) {
  if (!stream) return -38;
  return std::fprintf(stream, "%s\n%s\n", "BEGINOUTPUT", "ENDOUTPUT") < 0 ? -61 : 0;
}

int WriteStandardSheetFilePOSIX(FILE* stream) {
  if (!stream) return -38;
  for (const char* line : kSheetDefaults)
    if (std::fputs(line, stream) == EOF) return -61;
  return 0;
}

// Keeps the list up to and including its BEGINOUTPUT line and drops all that follows. With
// "a\nBEGINOUTPUT\nold\nENDOUTPUT\n", 14 bytes stay, then come the new output and a new ENDOUTPUT.
// Without copy, the block holds just a line naming the output file in directory.
int XferListOutputPOSIX(FILE* list, FILE* output, const char* directory, bool copy) {
  if (!list || ::fseeko(list, 0, SEEK_SET) != 0) return -38;
  char line[kMolLineSize];
  off_t writeAt = -1;
  while (gFGETS(line, sizeof line, list)) {
    if (std::strncmp(line, "BEGINOUTPUT", 11) == 0) {
      // The line has been read, so this is the offset of the first byte after the marker.
      writeAt = ::ftello(list);
      break;
    }
  }
  // The new list file is made whole first and written over the old one only when the disk has
  // room for it: a write that fails leaves it as it was. It stays the same file: the application
  // knows a running list by its file's identity.
  StreamReplacement next(list, StreamReplacement::InPlace);
  if (int st = next.begin()) return st;
  FILE* out = next.out();
  // A list without the marker is kept whole, and the marker is added after it.
  const int64_t keep = writeAt >= 0 ? writeAt : molio::streamSize(list);
  if (keep < 0) return -38;
  if (keep > 0) {
    if (int st = CopyChunkPOSIX(list, out, 0, keep)) return st;
  }
  if (writeAt < 0 && std::fputs("BEGINOUTPUT\n", out) == EOF) return -61;
  bool empty = false;
  if (!copy) {
    if (directory && std::fprintf(out, "@%s/output\n", directory) < 0) return -61;
  } else if (!output) {
    return -38;
  } else {
    const int64_t size = molio::streamSize(output);
    if (size < 0) return -38;
    // An empty output file leaves an empty block, and says so.
    if (size == 0) empty = true;
    else if (int st = CopyChunkPOSIX(output, out, 0, size)) return st;
  }
  if (std::fputs("ENDOUTPUT\n", out) == EOF) return -61;
  // Returns before this point leave the replacement uncommitted.
  if (int st = next.commit()) return st;
  // This nonzero result comes after the commit: the list has been updated, with an empty block.
  return empty ? kMolOffsetLengthMismatch : 0;
}

// Only builds the path; it does not check that the folder exists.
int GetUserPrefsPath(std::string& path) {
  path = qv::prefs::prefsDirectory() + "/MacQuorvel Prefs Folder";
  return 0;
}

int GetHostParamsPath(std::string& path) { return qv::posix::runtimeDirectory(path); }

}  // namespace qv::jobs
