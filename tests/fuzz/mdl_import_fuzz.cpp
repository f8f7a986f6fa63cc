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
  const std::uint32_t kinds[3] = {qv::FourCC("sdf "), qv::FourCC("skc "), qv::FourCC("tgf ")};
  qv::CStream st(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  qv::MolList list;
  if (!qv::ReadMDL(list, st, kinds[data[0] % 3])) return 0;
  for (int i = 0; i < list.Count(); ++i) (void)qv::DumpMolecule(list[i]);
  qv::CStream w;
  qv::WriteMolecules(w, qv::FourCC("sdf "), list);
  return 0;
}
