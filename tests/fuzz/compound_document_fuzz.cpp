// A compound document from fuzz bytes: read into a list, every molecule's sections fetched,
// then exported and read again.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qv/documents/compound_doc.h"

// Puts the bytes in a temporary file, because the readers take a path, and runs a read, export and
// second read on it, each step only if the one before succeeded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* dir = std::getenv("TMPDIR");
  // mkstemp writes the real name over the six X characters, so the string must stay modifiable.
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/cdocfuzzXXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return 0;
  const bool whole = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (whole) {
    qv::documents::ListDoc list;
    if (qv::documents::ReadStructuredStorageFile(list, path) == 0) {
      std::string text;
      for (const auto& m : list.molecules)
        for (int s : {0, 1, 2, 6, 11}) qv::documents::PCStructuredStorageMakeSectionString(path, m->storagePath, s, text);
      const std::string out = path + ".out";
      if (qv::documents::PCQuorvelExport(out, list) == 0) {
        // A fresh list keeps the molecules of the first read out of the second.
        qv::documents::ListDoc again;
        qv::documents::ReadStructuredStorageFile(again, out);
      }
      ::unlink(out.c_str());
    }
  }
  ::unlink(path.c_str());
  return 0;
}
