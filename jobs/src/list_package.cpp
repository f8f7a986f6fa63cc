#include "qv/jobs/list_package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qv/jobs/molfile_io.h"
#include "qv/text/text_helpers.h"
#include "qv/jobs/molfile.h"
#include "qv/posix/posix.h"
#include "qv/prefs/prefs.h"

using qv::text::gFGETS;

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
  if (::mkdir(contents.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  const std::string plist = contents + "/Info.plist";
  const std::string tmp = plist + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "we");
  if (!f) return errno;
  int rc = 0;
  for (const char* line : kInfoPlist)
    if (std::fputs(line, f) == EOF) rc = EIO;
  if (std::fclose(f) != 0 && rc == 0) rc = errno;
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

int XferListOutputPOSIX(FILE* list, FILE* output, const char* directory, bool copy) {
  if (!list || ::fseeko(list, 0, SEEK_SET) != 0) return -38;
  char line[kMolLineSize];
  off_t writeAt = -1;
  while (gFGETS(line, sizeof line, list)) {
    if (std::strncmp(line, "BEGINOUTPUT", 11) == 0) {
      writeAt = ::ftello(list);
      break;
    }
  }
  int status = 0;
  if (writeAt < 0) {
    if (::fseeko(list, 0, SEEK_END) != 0 || std::fputs("BEGINOUTPUT\n", list) == EOF) return -38;
  } else if (::fseeko(list, writeAt, SEEK_SET) != 0) {
    return -38;
  }
  if (!copy) {
    if (directory && std::fprintf(list, "@%s/output\n", directory) < 0) status = -61;
  } else if (!output) {
    status = -38;
  } else {
    const int64_t size = molio::streamSize(output);
    if (size < 0)
      status = -38;
    else if (size == 0)
      status = kMolOffsetLengthMismatch;
    else
      status = CopyChunkPOSIX(output, list, 0, size);
  }
  // Whatever happened, the block ends well formed and nothing follows it.
  if (std::fputs("ENDOUTPUT\n", list) == EOF && status == 0) status = -61;
  if (std::fflush(list) != 0 && status == 0) status = -61;
  const off_t end = ::ftello(list);
  if (end < 0 || ::ftruncate(fileno(list), end) != 0) {
    if (status == 0) status = end < 0 ? -38 : errno;
  }
  return status;
}

int GetUserPrefsPath(std::string& path) {
  path = qv::prefs::prefsDirectory() + "/MacQuorvel Prefs Folder";
  return 0;
}

int GetHostParamsPath(std::string& path) { return qv::posix::runtimeDirectory(path); }

}  // namespace qv::jobs
