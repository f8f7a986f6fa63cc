// A saved QM/MM configuration as a molecule directory that the mechanics back end reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/qmmm/qmmm.h"

using qv::common::FileName;
using qv::common::jobPrintf;
using qv::common::molsInDirectoriesByDefault;

namespace qv::qmmm {

namespace {

bool realDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parents of a saved directory exist as directories, never as links.
bool parentsAreDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (!realDirectory(path.substr(0, slash))) return false;
  return true;
}

// Opens a new file for writing without following a link at its name.
std::FILE* createNoFollow(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

std::int32_t qmmmWriteMol(MmHandle mol, const std::string& directory, const char* keys, const double* coords,
                          const std::int32_t* map) {
  QmmmMechanics* mm = qmmmMechanics();
  if (molsInDirectoriesByDefault() != 0 && parentsAreDirectories(directory)) {
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
      jobPrintf("\n  Unable to create the directory '%s': %s\n", directory.c_str(), std::strerror(errno));
    } else if (realDirectory(directory)) {
      if (std::FILE* tag = createNoFollow(directory + "/MOLTAG")) {
        std::fputs("Quorvel molecule directory\n", tag);
        std::fclose(tag);
      }
    }
  }
  char* resolved = FileName(directory.c_str(), "INPUT");
  std::string input = resolved != nullptr ? resolved : directory + "/input";
  std::free(resolved);
  if (input.size() > 4 && input.compare(input.size() - 4, 4, ".cur") == 0) input.resize(input.size() - 4);
  // The input appears whole or not at all: written beside it, then renamed.
  const std::string temporary = input + ".tmp";
  std::FILE* f = mm != nullptr && realDirectory(directory) ? createNoFollow(temporary) : nullptr;
  if (f == nullptr) {
    jobPrintf("\n  Unable to open temporary input file '%s'\n", input.c_str());
    return 1;
  }
  mm->writeMmInput(f, mol, " Reoreded Qm-Mm system", keys, map, coords);
  const bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
  std::fclose(f);
  if (!written || std::rename(temporary.c_str(), input.c_str()) != 0) {
    ::unlink(temporary.c_str());
    jobPrintf("\n  Unable to open temporary input file '%s'\n", input.c_str());
    return 1;
  }
  return 0;
}

}  // namespace qv::qmmm
