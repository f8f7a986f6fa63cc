// The import entry for drawings and connection tables of the MDL family: the first structure of
// an SD, SKC or TGF file, resized when drawn in two dimensions and then built in 3D with the
// drawn stereo kept.
#include "qv/formats/filetype.h"
#include "qv/formats/isis.h"
#include "qv/formats/mdl.h"
#include "qv/formats/smiles.h"

using qv::molecule::MoleculeRecord;

namespace qv::formats {

int ReadMDL(MolList& list, CStream& stream, std::uint32_t kind) {
  const int first = list.Count();
  bool flat = false, ok = false;
  if (kind == FourCC("skc ") || kind == FourCC("tgf ")) {
    CMDLskc reader;
    ok = kind == FourCC("skc ") ? reader.ReadSKCfile(stream, list) : reader.ReadTGFfile(stream, list);
    flat = reader.dimension == 2;
  } else if (kind == FourCC("sdf ")) {
    MoleculeRecord* m = list.Add();
    if (!m) return 0;
    CMDLsd reader;
    std::string name;
    ok = reader.ReadSDfile(stream, m, name, &list.Items(list.Count() - 1));
    if (!ok) {
      list.DropLast();
      return 0;
    }
    // A record's name stays only when it can be made unique in the list it is read for.
    AdoptFileName(m, name, list.TargetList());
    flat = reader.dimension == 2;
    if (flat) CMDLskc::AutoScale(m->mainStructure);
  }
  if (!ok) return 0;
  for (int i = first; i < list.Count(); ++i) {
    MoleculeRecord* m = list[i];
    orientLinks(m->mainStructure);
    loadVDWRadius(m->mainStructure);
    fillLabels(m->mainStructure);
    if (flat) Generate3D(m, true);
  }
  return 1;
}

}  // namespace qv::formats
