// SMILES: the reader turns one line into a molecule (lower-case atoms are trigonal and their
// bond orders are worked out afterwards; "{n}" joins atoms to ligand points; ";" splits a
// fragment whose parts meet only through ligand points; fractional charges). The parse keeps an
// explicit branch stack, so a long line does not grow the call stack.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

// Parse error codes.
inline constexpr int kSmilesSyntax = 1, kSmilesEnded = 2, kSmilesNoSymbol = 4, kSmilesNoOpen = 8,
                     kSmilesNoClose = 16, kSmilesNoBracket = 32, kSmilesUnexpectedClose = 64,
                     kSmilesNoBrace = 128, kSmilesRingOnItself = 256, kSmilesRingOpen = 512;

class CSmilesReader {
 public:
  // Frees and refills the molecule: 0 or an error code; error gets its text, position the read
  // position at which a parse error was found.
  int GetFromSmiles(molecule::MoleculeRecord* molecule, const std::string& smiles, std::string& error,
                    int* position);
  static const char* ErrorText(int code);
  // Off: no 3D coordinates (every atom at the origin), for callers that need only the graph.
  void SetGeometry(bool on) { geometry_ = on; }

 private:
  struct Pending {
    molecule::CenterRecord* atom;
    int type;
  };
  int Parse(molecule::MoleculeRecord* m);
  int Atom(molecule::MoleculeRecord* m, molecule::CenterRecord** out);
  int OrganicSymbol(molecule::MoleculeRecord* m, molecule::CenterRecord** out);
  int Symbol(molecule::MoleculeRecord* m, molecule::CenterRecord** out);
  int LookupSymbol(const char* table, int* used) const;
  int NewAtom(molecule::MoleculeRecord* m, molecule::CenterRecord** out, int z, int used, int hydrogens);
  int Chiral(molecule::CenterRecord* atom);
  int Charge(molecule::CenterRecord* atom);
  int Bond();
  int Ring(molecule::MoleculeRecord* m, molecule::CenterRecord* atom);
  int Ligand(molecule::CenterRecord* atom);
  void GenPendingLigands(molecule::MoleculeRecord* m);
  char GetToken() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  molecule::LinkRecord* AddLink(molecule::MoleculeRecord* m, molecule::CenterRecord* a,
                                molecule::CenterRecord* b, int type);

  std::string text_;
  size_t pos_ = 0;
  bool geometry_ = true;
  std::map<int, Pending> rings_;
  std::vector<std::pair<int, molecule::CenterRecord*>> ligands_;
  std::vector<int> hcount_;  // per atom: -1 by valence, else the bracket's count
  // Per atom, its neighbours in the order the text names them (what "@" and "@@" refer to):
  // atoms, or -1 for its bracket hydrogen, or -(2 + k) for ring closure k still open.
  std::vector<std::vector<long>> order_;
  std::vector<char> follows_;  // per atom: the text reaches it from a previous atom
  void NoteNeighbour(const molecule::CenterRecord* atom, long entry);
};

// First 3D coordinates of a molecule read from SMILES (hydrogens already present); chiralOrder
// gives, per atom of the text, its neighbours in the order "@" and "@@" refer to, nullptr standing
// for the lone pair of a three-bonded centre (sulfoxides, sulfonium, phosphines).
void GenerateSmilesXYZ(molecule::MoleculeRecord* molecule, const std::vector<std::vector<molecule::CenterRecord*>>& chiralOrder = {});

// Bond orders for the bonds written without a symbol, then hydrogens by valence.
void SetSmilesBondTypes(molecule::MoleculeRecord* molecule, const std::vector<int>& hydrogenCounts);

// Kinds (1 terminal, 2 linear, 3 trigonal, 4 tetrahedral) for the atoms whose kind is 0, from
// their elements and bonds.
void SetAtomTypes(molecule::MoleculeRecord* molecule);

// First 3D coordinates for a drawing (x, y only): the wedges give a pseudo depth from which the
// stereo centres are labelled; the structure is then built as from SMILES, with hydrogens by
// valence, and every centre whose label came out changed is inverted. Drawn double bonds keep
// their cis or trans form. drawing: the structure comes from a connection table, whose charged
// atoms carry their hydrogens implicitly (by valence); a SMILES text's brackets state them.
void Generate3D(molecule::MoleculeRecord* molecule, bool drawing = false);
// Depth from the wedges: each wedge steps 2 A towards (mark 1) or away from (mark 2) the viewer
// going from its first atom to its second.
void LoadPseudoZ(molecule::MoleculeRecord* molecule);

// A SMILES file (SMILES, blank, name per line; a "SMILES" header line skipped): one molecule per
// entry read; entries that fail are skipped. 0 when entries were read, 412 when none, -128
// when the file holds more than 1000 lines.
int ReadSmilesFile(MolList& list, CStream& stream, int* skipped = nullptr);

}  // namespace qv::formats

namespace qv::formats {

// The canonical SMILES of a molecule: the same text however its atoms are numbered. Each writer
// works on a copy of its own, so writers on different threads never share a workspace. The
// empty text for a molecule without atoms or with more than 200 (hydrogens counted).
class CSmilesWriter {
 public:
  CSmilesWriter();
  ~CSmilesWriter();
  CSmilesWriter(const CSmilesWriter&) = delete;
  CSmilesWriter& operator=(const CSmilesWriter&) = delete;
  std::string PutToSmiles(molecule::MoleculeRecord* molecule);
  static constexpr int kMaxAtoms = 200;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace qv::formats
