// A compound file from fuzz bytes: opened read-only, every storage listed and every stream read.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/documents/cssfile.h"

namespace {

// Visits the storage tree depth first, reading up to 4096 bytes from the start of each stream that
// opens before going down into the storages. Calls at depth 0 to 8 do the work and one at depth 9
// returns at once, which bounds the recursion whatever the file claims. The root needs no added
// slash: "/" and "a" give "/a", then "/a" and "b" give "/a/b".
void walk(qv::documents::CSSFile& f, const std::string& path, int depth) {
  if (depth > 8) return;
  std::vector<std::string> storages, streams;
  f.StorageList(path, storages);
  f.StreamList(path, streams);
  const std::string prefix = path == "/" ? "/" : path + "/";
  for (const std::string& s : streams) {
    const int e = f.OpenStream(prefix + s, qv::documents::kSSRead);
    if (e < 0) continue;
    std::vector<unsigned char> b(4096);
    uint32_t got = 0;
    f.Read(e, 0, b.data(), static_cast<uint32_t>(b.size()), &got);
  }
  for (const std::string& s : storages) walk(f, prefix + s, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/cssfuzzXXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return 0;
  const bool whole = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (whole) {
    qv::documents::CSSFile f;
    if (f.Open(path, "r") == 1) walk(f, "/", 0);
  }
  ::unlink(path.c_str());
  return 0;
}
