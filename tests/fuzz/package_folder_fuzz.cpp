// A molecule package folder from fuzz bytes: the bytes are cut at each NUL into the section files
// "input", "archive", "proparc", "propin", ... in that order (a file per piece, even an empty
// one), then the folder is loaded as a package.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/documents/moldoc.h"
#include "qv/documents/package.h"
#include "qv/molfile/molfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qpkgfuzzXXXXXX";
  if (!::mkdtemp(dir.data())) return 0;
  namespace fs = std::filesystem;
  qv::documents::CreateUnixTagFile(dir, false);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (int index = 0; index < qv::molfile::kMolSectionCount && at <= bytes.size(); ++index) {
    const char* name = qv::documents::PackageSectionName(index);
    if (!name || !*name) continue;
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    std::ofstream(dir + "/" + name, std::ios::binary).write(bytes.data() + at, static_cast<std::streamsize>(end - at));
    at = end + 1;
  }
  {
    qv::documents::MolDoc doc;
    doc.path = dir + "/input";
    (void)qv::documents::LoadQuorvelPackage(doc);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
