// Packing the working directory back into the molecule file, and removing the directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qv/jobs/molfile_io.h"
#include "qv/jobs/base64.h"
#include "qv/text/text_helpers.h"
#include "qv/jobs/workdir.h"
#include "qv/posix/posix.h"

using qv::text::gFGETS;

namespace qv::jobs {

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

}  // namespace

int BundleMacMol(FILE* mol, const char* directory, bool keepDirectory, bool includeInput) {
  sKeywordArray table;
  if (int st = AutoRepairMolFilePOSIX(mol, table)) return st;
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
        closeAll();
        return 101;
      }
      row.offset = row.length = 0;
      opened = true;
    } else if (kPack[r].index == kSecOutput || kPack[r].index == kSecVOutput) {
      row.offset = row.length = 0;  // the reference line goes
    }
  }
  if (opened) {
    if (int st = RewriteFilePOSIX(mol, table)) {
      closeAll();
      return st;
    }
  }
  int status = 0;
  for (int r = 0; r < kPackRows && status == 0; ++r) {
    if (!files[r]) continue;
    MolSectionRec& row = table[kPack[r].index];
    if (::fseeko(mol, 0, SEEK_END) != 0) {
      status = -38;
      break;
    }
    row.offset = ::ftello(mol);
    std::fprintf(mol, "%s\n", row.begin);
    if (kPack[r].index == kSecIsoData) {
      BundleMacGraphics(mol, files[r], directory);
    } else {
      const int64_t size = molio::streamSize(files[r]);
      if (size > 0) {
        status = CopyChunkPOSIX(files[r], mol, 0, size);
        if (status != 0)
          std::fprintf(stderr, "BundleMacMol: CopyChunkPOSIX returned %d transferring %s\n",
                       status, (dir + kPack[r].file).c_str());
      }
    }
    if (std::fprintf(mol, "%s\n", row.end) < 0 && status == 0) status = -61;
    std::fclose(files[r]);
    files[r] = nullptr;
    row.length = ::ftello(mol) - row.offset;
    if (std::fflush(mol) != 0 && status == 0) status = -61;
  }
  closeAll();
  if (int st = WriteHeaderRecordPOSIX(mol, table); st != 0 && status == 0) status = st;
  if (std::fflush(mol) != 0 && status == 0) status = -61;
  if (status == 0 && !keepDirectory) {
    status = deletePOSIXDirectory(directory);
    if (status != 0)
      std::fprintf(stderr, "BundleMacMol: deletePOSIXDirectory(%s) returned %d\n", directory,
                   status);
  }
  return status;
}

int BundleMacGraphics(FILE* mol, FILE* info, const char* directory) {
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
      const int tmpFd = qv::posix::openNoFollow(tmpPath, O_RDWR | O_CREAT | O_TRUNC, 0600);
      if (FILE* tmp = tmpFd >= 0 ? ::fdopen(tmpFd, "w+") : nullptr) {
        if (SpoolB64DataPOSIX(data, size, tmp, true) == 0) {
          const int64_t encoded = molio::streamSize(tmp);
          std::fprintf(mol, "%s~%lld\n", request, static_cast<long long>(encoded));
          if (encoded > 0) status = CopyChunkPOSIX(tmp, mol, 0, encoded);
        }
        std::fclose(tmp);
      }
    }
    std::fclose(data);
    ::unlink(dataPath.c_str());
  }
  ::unlink(tmpPath.c_str());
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

}  // namespace qv::jobs
