// The name database's readers on fuzz bytes: the bytes as an entry, then as the index file of a
// scratch database folder whose entry file is the same bytes, each record's entry looked up.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "qv/molecule/molecule.h"
#include "qv/namedb/database.h"
#include "qv/namedb/entry.h"

namespace {

void decode(const qv::namedb::NameDatabase* db, const qv::namedb::NameEntry* entry,
            const std::string& bytes) {
  qv::molecule::MoleculeRecord m{};
  if (qv::molecule::initMolecule(&m, 1) != 0) return;
  qv::namedb::EntryContents contents;
  if (db)
    qv::namedb::QVEntryToQmol(*db, *entry, &m, &contents);
  else
    qv::namedb::DecodeEntryBytes(bytes, &m, &contents);
  qv::molecule::freeMoleculeData(&m);
}

// One folder for the whole run, under the test's TMPDIR.
const std::string& folder() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/namedb_fuzz_XXXXXX";
    return ::mkdtemp(p.data()) ? p : std::string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  decode(nullptr, nullptr, bytes);
  if (folder().empty()) return 0;
  for (const char* name : {"/names.qvindex", "/main.qventry"})
    std::ofstream(folder() + name, std::ios::binary | std::ios::trunc) << bytes;
  qv::namedb::NameDatabase db;
  if (db.LoadNow(folder()) != 0) return 0;
  int looked = 0;
  for (const auto& [key, cluster] : db.clusters())
    for (const auto& entry : cluster->entries)
      if (looked++ < 8) decode(&db, entry.get(), bytes);
  return 0;
}
