// Fuzzes the centre-line reader of the mechanics deck's BEGINCFD and BEGINPHARM blocks. Input:
// lines; the first byte's low bit picks the own or the template list for all of them. The
// molecule has eight atoms, so atom numbers inside and outside it are both reached.
#include "qv/mmdriver/mmff_services.h"
#include "qv/mm/mm_molecule.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool templ = (data[0] & 1) != 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::int32_t status = 0;
  qv::mm::MmMoleculePtr mol(qv::mm::createMmMolecule(8, 0, "SOPT PRINTLEV=0", &status));
  if (!mol) return 0;
  for (int a = 1; a <= 8; ++a) {
    const double xyz[3] = {static_cast<double>(a), 0, 0};
    qv::mm::setMmAtom(mol.get(), a, 6, nullptr, nullptr, xyz, 0);
  }
  std::size_t start = 0;
  while (start <= in.size()) {
    const std::size_t nl = in.find('\n', start);
    const std::string line(in.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    qv::mmdriver::readCentreLine(mol.get(), templ, line.c_str());
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return 0;
}
