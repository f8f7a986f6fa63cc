/*
 * Picks the reader or writer for a four-character kind and turns its outcome into a status and a
 * message. ReadMoleculeFile loads the file into a CStream and passes it to ReadMolecules, which
 * settles the kind, rewinds and runs one reader that fills the list. WriteMoleculeFile goes the
 * other way: OutputKind settles the kind, WriteMolecules collects the text in a stream, and the
 * text is committed to disk last. Within that, MoleculeWriter takes one molecule per call and
 * keeps its counts between calls.
 */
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

// Only the last extension goes: "/data/1abc.pdb" gives "1abc" and "a.b.pdb" gives "a.b". A dot in
// first place is part of the name, so ".pdb" stays whole.
std::string baseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of('.');
  if (dot != std::string::npos && dot > 0) leaf.resize(dot);
  return leaf;
}

// One molecule with a centre is enough, so empty records beside it do not fail a read. A molecule
// without a main structure counts as empty.
bool hasAtoms(const MolList& list) {
  if (list.PassedAtoms()) return true;
  for (int i = 0; i < list.Count(); ++i)
    if (list[i]->mainStructure && list[i]->mainStructure->centerCount > 0) return true;
  return false;
}

// Whether the SD writer's V2000 table takes the molecule: no more than 999 atoms and bonds it writes
// (element-0 centres and their bonds are left out).
bool writtenAtMost999(const molecule::StructureRecord* s) {
  int atoms = 0, bonds = 0;
  for (int i = 0; i < s->centerCount; ++i) atoms += s->centers[i]->atomicNumber != 0;
  for (int i = 0; i < s->linkCount; ++i) {
    const molecule::LinkRecord* l = s->links[i];
    // A bond counts only when both ends exist and neither is element 0.
    bonds += l->center1 && l->center2 && l->center1->atomicNumber != 0 && l->center2->atomicNumber != 0;
  }
  return atoms <= 999 && bonds <= 999;
}

// The coordinate fields a kind writes: PDB's and the V2000 connection table's fixed columns, the
// free fields of the others. A value a field cannot hold is refused, never printed past it.
int checkFields(CStream& st, std::uint32_t kind, const MoleculeRecord* m) {
  // Passes a missing molecule or structure, and SMILES text, which carries no coordinates.
  const molecule::StructureRecord* s = m ? m->mainStructure : nullptr;
  if (!s || kind == FourCC("Smil")) return kStatusOk;
  int width = 0, precision = 6;
  if (kind == FourCC("pdb ") && s->centerCount > kPdbMaxAtoms) return kStatusOk;  // the writer refuses it whole
  // Eight characters with three decimals hold 9999.999 and -999.999, but -1000.000 needs nine. An
  // SD molecule past 999 atoms or bonds keeps width 0, the free field.
  if (kind == FourCC("pdb ")) width = 8, precision = 3;
  else if (kind == FourCC("sdf ") && writtenAtMost999(s)) width = 10, precision = 4;
  std::string why;
  const int status = CheckCoordinates(s, width, precision, &why);
  // The name goes in front so that the message tells which molecule of a long list was refused.
  if (status != kStatusOk) st.NoteProblem((m->name && *m->name ? "\"" + std::string(m->name) + "\": " : "") + why);
  return status;
}

}  // namespace

// Fills the list from the stream; drawingsIn3D matters to the SD reader alone. After a failure the
// list may still hold molecules added before it, so a caller must go by the status and not by the
// count.
int ReadMolecules(CStream& st, const std::string& path, std::uint32_t kind, MolList& list, std::string& message,
                  bool drawingsIn3D) {
  if (kind == 0) {
    // When the path gives no kind, or Qmol, the stream's own text is examined. Text whose path
    // opens no file can still be recognised this way.
    kind = DetermineFileType(path);
    if (kind == 0 || kind == FourCC("Qmol")) kind = DetermineTypeByContent(st);
  }
  // The content check reads lines from this same stream, so without the rewind a reader would
  // start wherever that check stopped.
  st.Rewind();
  int status = kStatusOk;
  if (kind == FourCC("sdf ")) {
    status = ReadSDFileAll(st, list, drawingsIn3D);
  } else if (kind == FourCC("xyz ")) {
    status = ReadXYZ(list, st);
  } else if (kind == FourCC("pdb ")) {
    status = ReadPDB(list, st, baseNameOf(path));
  } else if (kind == FourCC("Syb2")) {
    // A mol2 file holds any number of molecules, each from its own MOLECULE record on: every one
    // is read, as every record of an SD file is.
    for (;;) {
      MoleculeRecord* m = list.Add();
      if (!m) return kErrNoMemory;
      status = ReadSybylMol2File(m, st, list.TargetList());
      if (status != kStatusOk) break;
      // The record is added before it is known whether another molecule follows, so an empty one
      // is taken off again. A sole molecule stays even when empty, and the atom check below then
      // reports it.
      if (list.Count() > 1 && (!m->mainStructure || m->mainStructure->centerCount == 0)) {
        list.DropLast();  // no further record
        break;
      }
      if (st.AtEnd()) break;
    }
  } else if (kind == FourCC("Sybl")) {
    MoleculeRecord* m = list.Add();
    if (!m) return kErrNoMemory;
    status = ReadSybylMolFile(m, st);
  } else if (kind == FourCC("Smil")) {
    status = ReadSmilesFile(list, st);
  } else if (kind == FourCC("skc ") || kind == FourCC("tgf ")) {
    CMDLskc r;
    const bool ok = kind == FourCC("skc ") ? r.ReadSKCfile(st, list) : r.ReadTGFfile(st, list);
    status = ok ? kStatusOk : kErrRead;
  } else if (kind == FourCC("Macr")) {
    // One record after another, as conformer sets are written: each is a molecule.
    do {
      // The loop body runs before the test, so even a blank text reaches the reader. Afterwards
      // trailing blank lines do not count as another record.
      MoleculeRecord* m = list.Add();
      if (!m) return kErrNoMemory;
      status = ReadMacroModelFile(m, st);
    } while (status == kStatusOk && !st.RestIsBlank());
  } else {
    message = "\"" + path + "\" is not a structure file this program reads.";
    return kErrBadParam;
  }
  // A reader may succeed without finding an atom; that is turned into an error here.
  if (status == kStatusOk && !hasAtoms(list)) status = kErrNothingRead;
  if (status != kStatusOk) {
    // Line numbers start at 1, so 0 means that the reader noted none and the prefix is left out.
    const std::string line = st.BadLine() > 0 ? "line " + std::to_string(st.BadLine()) + ": " : "";
    message = "\"" + path + "\" could not be read as " + std::string(Trim(FourCCText(kind))) + ": " + line +
              StatusText(status) + ".";
  }
  return status;
}

int ReadMoleculeFile(const std::string& path, std::uint32_t kind, MolList& list, std::string& message,
                     bool drawingsIn3D) {
  CStream st;
  const int r = st.OpenFile(path);
  if (r != 0) {
    message = "\"" + path + "\" could not be opened: " + StatusText(r) + ".";
    return r;
  }
  return ReadMolecules(st, path, kind, list, message, drawingsIn3D);
}

// A kind given by the caller wins. Otherwise the path decides, and an existing file with an
// undecided extension is judged by its present content. A new "a.mol" has no content to judge, so
// it falls to the last test and becomes an SD file.
std::uint32_t OutputKind(const std::string& path, std::uint32_t kind) {
  if (kind == 0) kind = DetermineFileType(path);
  if (kind == 0) {
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && path.compare(dot, std::string::npos, ".mol") == 0) kind = FourCC("sdf ");
  }
  return kind;
}

// The two helpers exist only for their own kinds, so Write tests the pointers instead of the kind.
MoleculeWriter::MoleculeWriter(std::uint32_t kind) : kind_(kind) {
  if (kind == FourCC("sdf ")) sd_ = std::make_unique<CMDLsd>();
  if (kind == FourCC("Smil")) smiles_ = std::make_unique<CSmilesWriter>();
}

// The kinds Write accepts one molecule at a time. The skc and tgf writers take the whole list and
// are handled in WriteMolecules.
bool MoleculeWriter::Streams() const {
  static constexpr std::uint32_t kinds[] = {FourCC("sdf "), FourCC("xyz "), FourCC("xyzj"), FourCC("pdb "),
                                            FourCC("Syb2"), FourCC("Sybl"), FourCC("Macr"), FourCC("Smil")};
  for (std::uint32_t k : kinds)
    if (kind_ == k) return true;
  return false;
}

int MoleculeWriter::Write(CStream& st, MoleculeRecord* m) {
  if (!Streams()) return kErrBadParam;
  // written_ grows only on success, so after a refused first molecule the next one still counts as
  // first.
  const bool first = written_ == 0;
  // Later molecules of the single-molecule kinds are left out anyway, so their coordinates must
  // not fail the write.
  if (first || (kind_ != FourCC("xyz ") && kind_ != FourCC("pdb ") && kind_ != FourCC("Sybl") && kind_ != FourCC("Macr")))
    if (int status = checkFields(st, kind_, m)) return status;
  int lost = 0, status = kStatusOk;
  if (sd_) {
    // The SD writer object lives across calls; its count is reset so that each molecule adds only
    // its own losses.
    sd_->dropped = 0;
    sd_->WriteSDfile(st, m);
    lost = sd_->dropped;
  } else if (smiles_) {
    const std::string s = smiles_->PutToSmiles(m);
    // An empty result adds one to the losses and writes no line, but the status stays 0 and the
    // next molecule follows.
    if (s.empty()) lost = 1;  // too large, or nothing to write
    else st.WriteString(s + (m->name ? std::string(" ") + m->name : std::string()) + "\n");
  } else if (kind_ == FourCC("xyzj")) {
    WriteXYZFrame(st, m);
  } else if (kind_ == FourCC("Syb2")) {
    status = WriteSybylMol2(st, m);
  } else if (!first) {
    ++leftOut_;
    return kStatusOk;  // the single-molecule kinds hold the first molecule only
  } else if (kind_ == FourCC("xyz ")) {
    WriteXYZ(st, m, &lost);
  } else if (kind_ == FourCC("pdb ")) {
    status = WritePDB(st, m);
  } else if (kind_ == FourCC("Sybl")) {
    status = WriteSybylMol(st, m);
  } else if (kind_ == FourCC("Macr")) {
    status = WriteMacroModel(st, m, nullptr);
  }
  if (status == kStatusOk) ++written_;
  dropped_ += lost;
  return status;
}

int WriteMolecules(CStream& st, std::uint32_t kind, const MolList& list, int* dropped, int* leftOut) {
  if (leftOut) *leftOut = 0;
  if (list.Count() == 0) return kErrBadParam;
  int lost = 0, status = kStatusOk;
  // These writers take the list in one go, so every molecule is checked before any text is
  // produced.
  if (kind == FourCC("skc ") || kind == FourCC("tgf "))
    for (int i = 0; i < list.Count(); ++i)
      if (int status = checkFields(st, kind, list[i])) return status;
  if (kind == FourCC("skc ")) {
    CMDLskc().WriteSKCList(st, list);
  } else if (kind == FourCC("tgf ")) {
    CMDLskc().WriteTGFList(st, list);
  } else {
    MoleculeWriter w(kind);
    if (!w.Streams()) return kErrBadParam;
    // Stops at the first refused molecule; the text of those before it remains in the stream.
    for (int i = 0; i < list.Count() && status == kStatusOk; ++i) status = w.Write(st, list[i]);
    lost = w.Dropped();
    if (leftOut) *leftOut = w.LeftOut();
  }
  if (dropped) *dropped = lost;
  return status;
}

int WriteMoleculeFile(const std::string& path, std::uint32_t kind, const MolList& list, std::string& message,
                      int* dropped, int* leftOut) {
  kind = OutputKind(path, kind);
  CStream st;
  int status = WriteMolecules(st, kind, list, dropped, leftOut);
  // Up to here the output exists only in memory, so a refused molecule leaves an existing target
  // as it was.
  if (status == kStatusOk) status = st.CommitToFile(path);
  if (status != kStatusOk)
    message = "\"" + path + "\" could not be written: " + StatusText(status) +
              (st.Problem().empty() ? "" : " (" + st.Problem() + ")") + ".";
  return status;
}

}  // namespace qv::formats
