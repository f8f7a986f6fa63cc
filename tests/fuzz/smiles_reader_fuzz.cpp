// The SMILES file reader and the canonical writer on what it reads (see structure_fuzz.h).
#include "qv/formats/smiles.h"
#include "structure_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzStructureReader("Smil", data, size);
  qv::formats::CStream st(std::string(reinterpret_cast<const char*>(data), size));
  qv::formats::MolList list;
  qv::formats::ReadSmilesFile(list, st);
  qv::formats::CSmilesWriter w;
  for (int i = 0; i < list.Count(); ++i) (void)w.PutToSmiles(list[i]);
  return 0;
}
