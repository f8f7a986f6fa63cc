#include "qv/formats/convert.h"

#include "qv/formats/filetype.h"
#include "qv/formats/isis.h"
#include "qv/formats/macromodel.h"
#include "qv/formats/mdl.h"
#include "qv/formats/pdb.h"
#include "qv/formats/smiles.h"
#include "qv/formats/sybyl.h"
#include "qv/formats/text.h"
#include "qv/formats/xyz.h"

using qv::molecule::MoleculeRecord;

namespace qv::formats {
namespace {

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of('.');
  if (dot != std::string::npos && dot > 0) leaf.resize(dot);
  return leaf;
}

bool hasAtoms(const MolList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i]->mainStructure && list[i]->mainStructure->centerCount > 0) return true;
  return false;
}

}  // namespace

int ReadMolecules(CStream& st, const std::string& path, std::uint32_t kind, MolList& list, std::string& message) {
  if (kind == 0) {
    kind = DetermineFileType(path);
    if (kind == 0 || kind == FourCC("Qmol")) kind = DetermineTypeByContent(st);
  }
  st.Rewind();
  int status = kStatusOk;
  if (kind == FourCC("sdf ")) {
    status = ReadSDFileAll(st, list);
  } else if (kind == FourCC("xyz ")) {
    status = ReadXYZ(list, st);
  } else if (kind == FourCC("pdb ")) {
    status = ReadPDB(list, st, baseNameOf(path));
  } else if (kind == FourCC("Syb2") || kind == FourCC("Sybl")) {
    MoleculeRecord* m = list.Add();
    if (!m) return kErrNoMemory;
    status = kind == FourCC("Syb2") ? ReadSybylMol2File(m, st, list.TargetList()) : ReadSybylMolFile(m, st);
  } else if (kind == FourCC("Smil")) {
    status = ReadSmilesFile(list, st);
  } else if (kind == FourCC("skc ") || kind == FourCC("tgf ")) {
    CMDLskc r;
    const bool ok = kind == FourCC("skc ") ? r.ReadSKCfile(st, list) : r.ReadTGFfile(st, list);
    status = ok ? kStatusOk : kErrRead;
  } else if (kind == FourCC("Macr")) {
    MoleculeRecord* m = list.Add();
    if (!m) return kErrNoMemory;
    status = ReadMacroModelFile(m, st);
  } else {
    message = "\"" + path + "\" is not a structure file this program reads.";
    return kErrBadParam;
  }
  if (status == kStatusOk && !hasAtoms(list)) status = kErrNothingRead;
  if (status != kStatusOk) {
    const std::string line = st.BadLine() > 0 ? "line " + std::to_string(st.BadLine()) + ": " : "";
    message = "\"" + path + "\" could not be read as " + std::string(Trim(FourCCText(kind))) + ": " + line +
              StatusText(status) + ".";
  }
  return status;
}

int ReadMoleculeFile(const std::string& path, std::uint32_t kind, MolList& list, std::string& message) {
  CStream st;
  const int r = st.OpenFile(path);
  if (r != 0) {
    message = "\"" + path + "\" could not be opened: " + StatusText(r) + ".";
    return r;
  }
  return ReadMolecules(st, path, kind, list, message);
}

int WriteMolecules(CStream& st, std::uint32_t kind, const MolList& list, int* dropped) {
  if (list.Count() == 0) return kErrBadParam;
  int lost = 0, status = kStatusOk;
  if (kind == FourCC("sdf ")) {
    CMDLsd w;
    w.WriteSDList(st, list);
    lost = w.dropped;
  } else if (kind == FourCC("xyz ")) {
    WriteXYZ(st, list[0], &lost);
  } else if (kind == FourCC("xyzj")) {
    WriteXYZFrames(st, list);
  } else if (kind == FourCC("pdb ")) {
    status = WritePDB(st, list[0]);
  } else if (kind == FourCC("Syb2")) {
    status = WriteSybylMol2(st, list[0]);
  } else if (kind == FourCC("Sybl")) {
    status = WriteSybylMol(st, list[0]);
  } else if (kind == FourCC("skc ")) {
    CMDLskc().WriteSKCList(st, list);
  } else if (kind == FourCC("tgf ")) {
    CMDLskc().WriteTGFList(st, list);
  } else if (kind == FourCC("Macr")) {
    status = WriteMacroModel(st, list[0], nullptr);
  } else if (kind == FourCC("Smil")) {
    CSmilesWriter w;
    for (int i = 0; i < list.Count(); ++i) {
      const std::string s = w.PutToSmiles(list[i]);
      if (s.empty()) {
        ++lost;  // too large, or nothing to write
        continue;
      }
      st.WriteString(s + (list[i]->name ? std::string(" ") + list[i]->name : std::string()) + "\n");
    }
  } else {
    return kErrBadParam;
  }
  if (dropped) *dropped = lost;
  return status;
}

int WriteMoleculeFile(const std::string& path, std::uint32_t kind, const MolList& list, std::string& message,
                      int* dropped) {
  if (kind == 0) kind = DetermineFileType(path);
  if (kind == 0) {
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && path.compare(dot, std::string::npos, ".mol") == 0) kind = FourCC("sdf ");
  }
  CStream st;
  int status = WriteMolecules(st, kind, list, dropped);
  if (status == kStatusOk) status = st.CommitToFile(path);
  if (status != kStatusOk)
    message = "\"" + path + "\" could not be written: " + StatusText(status) + ".";
  return status;
}

}  // namespace qv::formats
