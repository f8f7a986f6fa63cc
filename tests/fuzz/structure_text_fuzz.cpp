// The structure-text reader on fuzz input: whatever it accepts must save again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qv/formats/molset.h"
#include "qv/formats/structure_text.h"

// Parses the input into a fresh molecule's main structure and traps when a structure read with
// status 0 cannot be saved.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::formats::MolList list;
  qv::molecule::MoleculeRecord* m = list.Add();
  if (!m) return 0;
  int bonds = 0;
  // The reader gets no length, so input bytes after a first NUL go unseen.
  if (qv::formats::ReadStructure(text.c_str(), m->mainStructure, &bonds) == 0) {
    qv::textbuf::QVStringBuf* out = nullptr;
    if (qv::formats::SaveStructure(&out, m->mainStructure, 1) != 0) __builtin_trap();
    qv::textbuf::DisposeQVString(&out);
  }
  return 0;
}
