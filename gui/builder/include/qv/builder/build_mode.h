// The build-mode record (the model kit's current choice) and the build-mode clicks that need no
// window: adding at a picked free valence, point or empty space, double-click retyping, make,
// break and delete, and the space-bar drags that turn or stretch the rotation bond.
#pragma once

#include <cstdint>

#include "qv/builder/minimizer.h"
#include "qv/builder/nucleotides.h"
#include "qv/builder/peptides.h"
#include "qv/builder/set_geometry.h"
#include "qv/molecule/molecule.h"

namespace qv::builder {

inline constexpr int kObjectResidue = 0x400000, kObjectTransition = 0x100000;

// The kit's choice; the kit's panes write it, the builder reads it at every click.
struct BuildModeRecord {
  char mainMode[4] = {'V', 'i', 'e', 'w'};
  int modeIndex = 1;
  int kitLevel = 1;  // 1 entry, 2 expert, 3 peptide, 4 nucleotide
  int groupUnit = 0, ringUnit = 0, ligandUnit = 0;
  int aminoAcid = 0;
  int sybylUnit = 1;
  int elementNumber = 0;
  int bondType = 1;
  int hybridUnit = 6;
  int nTerminus = 1, cTerminus = 1;
  int isomer = 1;
  double psi = -57.0, phi = -48.0, omega = 180.0;
  int chainID = 1;
  int nucleotideBase = 0, nucleicForm = 1;
  double rise = 2.548, twist = 32.7;
};

// A pick as the view hands it over: kind, object and detail (for a bond its clicked atom, for a
// residue the clicked atom).
struct BuildPick {
  int kind = 0;
  void* object = nullptr;
  std::intptr_t detail = 0;
};

// What the clicks ask of the kit window showing the choice.
class KitChoice {
 public:
  virtual ~KitChoice() = default;
  // Whether the kit shows its library view, and the library's adder.
  virtual bool libraryShown() const = 0;
  virtual molecule::CenterRecord* addLibraryFragment(molecule::MoleculeRecord* molecule,
                                                     molecule::CenterRecord* openValence,
                                                     const double* point) = 0;
  // Before each addition: the typed fields (angles) into the record.
  virtual void readTypedFields() = 0;
  // A new peptide residue took a fresh chain, which the kit shows.
  virtual void strandTaken(int chain) = 0;
};

// The builder of an application or a script: the kit's choice and its peptide and nucleotide
// settings, which the kit's panes write and the clicks read, the kit window (while one is open)
// and the minimiser.
struct BuildContext {
  BuildModeRecord mode;
  PeptideSettings peptides;
  NucleotideSettings nucleotides;
  KitChoice* kit = nullptr;
  Minimizer minimizer;
};

// An add-fragment click. point: the 3D point under an option-click in empty space (null
// otherwise). 1 when handled; 0 when nothing was added and no rotation was ended.
int BuilderAdd(BuildContext& builder, molecule::MoleculeRecord* molecule, const BuildPick& pick,
               const double* point, unsigned modifiers);
// A double click on the anchor atom (retype or change element; control toggles chirality) or on
// the rotation bond (bond type, expert pane). 1 when done.
int BuilderDoubleClick(const BuildModeRecord& mode, molecule::MoleculeRecord* molecule, const BuildPick& pick,
                       bool controlHeld);
// Make Bond on the two atoms picked (later first), Break Bond, Delete. 1 when done.
int handleMakeBond(molecule::MoleculeRecord* molecule, molecule::CenterRecord* later, molecule::CenterRecord* earlier);
int handleBreakBond(molecule::MoleculeRecord* molecule, const BuildPick& pick);
int handlePickDelete(molecule::MoleculeRecord* molecule, const BuildPick& pick);
// One drag step with the space bar held: dv pixels up (positive) turn by dv degrees or stretch by
// dv / 10 A. 0 when there is no rotation bond (the scene turns instead).
int rotateAboutBond(molecule::MoleculeRecord* molecule, int dv);
int translateAboutBond(molecule::MoleculeRecord* molecule, int dv);

}  // namespace qv::builder
