// A collection file from fuzz bytes, opened in a scratch folder holding one exchange file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/documents/collection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qcolfuzzXXXXXX";
  if (!::mkdtemp(dir.data())) return 0;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir + "/Molecule Data/c", ec);
  // One real list for the paths that name it.
  {
    qv::documents::ListDoc l;
    l.name = "l";
    qv::molecule::insertAtom(l.Add()->molecule(), nullptr, 8, 0, 0, 0, 0, 0);
    qv::documents::SaveExchangeContainer(l, dir + "/Molecule Data/c/l.qxf");
  }
  std::ofstream(dir + "/c.qcol", std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::vector<qv::documents::CollectionItem> items;
  qv::documents::OpenCollectionContainer(dir + "/c.qcol", items, true, nullptr, nullptr);
  (void)qv::documents::FitCollectionZoom(items, 1.3, 1.0);
  fs::remove_all(dir, ec);
  return 0;
}
