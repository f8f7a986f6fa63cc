// The MDL import on fuzz input: the first byte picks the kind (SD, SKC or TGF), the rest is the
// file. Drawings go through the 3D build; what is read must dump and write.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/mdl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t kinds[3] = {qv::formats::FourCC("sdf "), qv::formats::FourCC("skc "), qv::formats::FourCC("tgf ")};
  qv::formats::CStream st(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  qv::formats::MolList list;
  if (!qv::formats::ReadMDL(list, st, kinds[data[0] % 3])) return 0;
  for (int i = 0; i < list.Count(); ++i) (void)qv::formats::DumpMolecule(list[i]);
  qv::formats::CStream w;
  qv::formats::WriteMolecules(w, qv::formats::FourCC("sdf "), list);
  return 0;
}
