// Packing the working directory back into the molecule file, and removing the directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "qv/molfile/base64.h"
#include "qv/molfile/molfile_io.h"
#include "qv/molfile/stream_replace.h"
#include "qv/molfile/workdir.h"
#include "qv/posix/posix.h"
#include "qv/text/text_helpers.h"

using qv::text::gFGETS;

namespace qv::molfile {

namespace {

struct PackRow {
  int index;
  const char* file;
};

// Packing order; packing without the input starts at ARCHIVE.
constexpr PackRow kPack[] = {
    {kSecInput, "/input"},      {kSecArchive, "/archive"}, {kSecPropArc, "/proparc"},
    {kSecIsoData, "/info"},     {kSecRetCode, "/ret_code"}, {kSecOutput, "/output"},
    {kSecVOutput, "/voutput"},
};
constexpr int kPackRows = sizeof kPack / sizeof kPack[0];

void stripNewline(char* s) {
  const size_t n = std::strlen(s);
  if (n > 0 && s[n - 1] == '\n') s[n - 1] = '\0';
}

// A file of the working directory, opened only when it is a regular file and never through a link:
// what a back end leaves there could be a link to anywhere, or a pipe that would block the pack.
FILE* openPackFile(const std::string& path) {
  const int fd = qv::posix::openNoFollow(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "r");
  if (!f) ::close(fd);
  return f;
}

// The ISOD body from the info file's pairs of lines; the data files packed are added to
// consumed, for the caller to remove once the new text is safely stored.
int packGraphics(FILE* mol, FILE* info, const char* directory, std::vector<std::string>& consumed) {
  if (!mol || !info || !directory) return -50;
  const std::string dir = directory;
  const std::string tmpPath = dir + "/b64Data";
  char request[kMolLineSize], name[kMolLineSize];
  int status = 0;
  while (status == 0 && gFGETS(request, sizeof request, info) && gFGETS(name, sizeof name, info)) {
    stripNewline(request);
    stripNewline(name);
    // The data file's name comes from a file: it must name a file of this directory.
    std::string dataPath;
    FILE* data = nullptr;
    if (qv::posix::confinePath(dir, name, dataPath) == 0) data = openPackFile(dataPath);
    if (!data) {
      if (std::fprintf(mol, "%s~0\n", request) < 0) status = -61;
      continue;
    }
    const int64_t size = molio::streamSize(data);
    if (size > 0) {
      // Data that cannot be encoded (no room for the spool file) fails the pack: it is never
      // dropped while its file is removed.
      const int tmpFd = qv::posix::openNoFollow(tmpPath, O_RDWR | O_CREAT | O_TRUNC, 0600);
      FILE* tmp = tmpFd >= 0 ? ::fdopen(tmpFd, "w+") : nullptr;
      if (!tmp && tmpFd >= 0) ::close(tmpFd);
      if (!tmp || SpoolB64DataPOSIX(data, size, tmp, true) != 0 || std::fflush(tmp) != 0) {
        status = -61;
      } else {
        const int64_t encoded = molio::streamSize(tmp);
        if (std::fprintf(mol, "%s~%lld\n", request, static_cast<long long>(encoded)) < 0) status = -61;
        if (status == 0 && encoded > 0) status = CopyChunkPOSIX(tmp, mol, 0, encoded);
      }
      if (tmp) std::fclose(tmp);
    }
    std::fclose(data);
    if (status == 0) consumed.push_back(dataPath);
  }
  ::unlink(tmpPath.c_str());
  return status;
}

}  // namespace

int BundleMacMol(FILE* mol, const char* directory, bool keepDirectory, bool includeInput, std::string* why) {
  if (why) why->clear();
  sKeywordArray table;
  if (int st = AutoRepairMolFilePOSIX(mol, table)) {
    if (why) *why = "its header could not be repaired (status " + std::to_string(st) + ")";
    return st;
  }
  const std::string dir = directory;
  FILE* files[kPackRows] = {};
  auto closeAll = [&] {
    for (FILE*& f : files)
      if (f) std::fclose(f), f = nullptr;
  };
  bool opened = false;
  for (int r = includeInput ? 0 : 1; r < kPackRows; ++r) {
    const std::string path = dir + kPack[r].file;
    MolSectionRec& row = table[kPack[r].index];
    struct stat st;
    const bool present = ::lstat(path.c_str(), &st) == 0;
    if (present && !S_ISREG(st.st_mode))
      std::printf("%s is not a regular file- not packed\n", path.c_str());
    if (present && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0) {
      files[r] = openPackFile(path);
      if (!files[r]) {
        std::printf("Couldn't open %s - Aborting\n", path.c_str());
        if (why) *why = "the file " + path + " could not be opened";
        closeAll();
        return 101;
      }
      row.offset = row.length = 0;
      opened = true;
    } else if (kPack[r].index == kSecOutput || kPack[r].index == kSecVOutput) {
      row.offset = row.length = 0;  // the reference line goes
    }
  }
  int status = 0;
  std::vector<std::string> consumed;
  if (!opened) {
    // Only the header changes (reference lines dropped): it is rewritten where it stands.
    status = WriteHeaderRecordPOSIX(mol, table);
    if (status == 0 && std::fflush(mol) != 0) status = -61;
    if (status != 0 && why) *why = std::string("the molecule file's header could not be written: ") + std::strerror(errno);
  } else {
    // The new file, the sections kept and the packed ones, is made whole beside the old one and
    // only then put in its place: a write that fails (a full disk) leaves the old file as it was.
    StreamReplacement next(mol);
    status = next.begin();
    FILE* out = next.out();
    auto failed = [&](int st) {
      if (st != 0 && status == 0) {
        next.noteError();
        status = st;
      }
      return status != 0;
    };
    sKeywordArray t;
    std::memcpy(t, table, sizeof t);
    if (status == 0) failed(WriteHeaderRecordPOSIX(out, t));
    for (int i = 0; i < kMolSectionCount && status == 0; ++i) {
      if (t[i].length == 0) continue;
      if (::fseeko(out, 0, SEEK_END) != 0 && failed(-38)) break;
      const int64_t at = ::ftello(out);
      if (failed(CopyChunkPOSIX(mol, out, t[i].offset, t[i].length))) break;
      t[i].offset = at;
      t[i].length = ::ftello(out) - at;
    }
    for (int r = 0; r < kPackRows && status == 0; ++r) {
      if (!files[r]) continue;
      MolSectionRec& row = t[kPack[r].index];
      if (::fseeko(out, 0, SEEK_END) != 0 && failed(-38)) break;
      row.offset = ::ftello(out);
      if (std::fprintf(out, "%s\n", row.begin) < 0 && failed(-61)) break;
      if (kPack[r].index == kSecIsoData) {
        failed(packGraphics(out, files[r], directory, consumed));
      } else {
        const int64_t size = molio::streamSize(files[r]);
        if (size > 0 && failed(CopyChunkPOSIX(files[r], out, 0, size)))
          std::fprintf(stderr, "BundleMacMol: CopyChunkPOSIX returned %d transferring %s\n", status,
                       (dir + kPack[r].file).c_str());
      }
      if (status == 0 && std::fprintf(out, "%s\n", row.end) < 0) failed(-61);
      row.length = ::ftello(out) - row.offset;
    }
    if (status == 0) failed(WriteHeaderRecordPOSIX(out, t));
    if (status == 0) failed(next.commit());
    if (status != 0) {
      if (why) {
        *why = "the results could not be written into the molecule file";
        if (next.error() != 0) *why += std::string(" (") + std::strerror(next.error()) + ")";
      }
    } else {
      std::memcpy(table, t, sizeof t);
    }
  }
  closeAll();
  if (status != 0) return status;
  // The graphics data files go only once their text is in the molecule file.
  for (const std::string& path : consumed) ::unlink(path.c_str());
  if (!keepDirectory) {
    status = deletePOSIXDirectory(directory);
    if (status != 0)
      std::fprintf(stderr, "BundleMacMol: deletePOSIXDirectory(%s) returned %d\n", directory,
                   status);
  }
  return status;
}

int BundleMacGraphics(FILE* mol, FILE* info, const char* directory) {
  std::vector<std::string> consumed;
  const int status = packGraphics(mol, info, directory, consumed);
  for (const std::string& path : consumed) ::unlink(path.c_str());
  return status;
}

int deletePOSIXDirectory(const char* directory) {
  if (!directory) return -50;
  std::string where;
  const char* op = nullptr;
  const int rc = qv::posix::removeTree(directory, &where, &op);
  if (rc == 0) return 0;
  if (op && std::strcmp(op, "open") == 0) return 421;
  std::printf("deletePOSIXDirectory:%s on %s returned %d\n", op ? op : "delete", where.c_str(), rc);
  return rc;
}

}  // namespace qv::molfile
