// The return-code file, written whole: a temporary beside it, then renamed over it.
#include "qv/common/return_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/common/backend_globals.h"
#include "qv/common/logical_files.h"

namespace {

bool replaceWith(const std::string& path, const std::string& content) {
  if (path.empty() || path == "-") return false;
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  // mkstemp makes the file private; the file keeps the permissions a plain create would give.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    unlink(tmp.c_str());
    return false;
  }
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

std::string returnPath() {
  char path[2048] = "";
  getfilename2_("RETURN", path, nullptr, -1, -1);
  return path;
}

}  // namespace

bool writeReturnFile(int status, int programCode, const char* reason) {
  char line[1024];
  std::snprintf(line, sizeof line, " %4d %d %3d %s\n", status, 0, programCode, OV_BE_exe_Name);
  std::string content = line;
  content += reason != nullptr ? reason : "";
  content += "\n";
  return replaceWith(returnPath(), content);
}

bool writeProvisionalReturnFile(int programCode) {
  char line[1024];
  std::snprintf(line, sizeof line, " 125 0 %3d %s %s\n", programCode, OV_BE_exe_Name,
                "(This should be rewritten when task finishes)");
  std::string content = line;
  content += " Job terminated via a system signal, see output.\n";
  return replaceWith(returnPath(), content);
}
