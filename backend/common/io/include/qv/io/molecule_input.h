// The molecule of an ab initio job: keyword lines, title, charge and multiplicity and the atoms of
// the in-memory deck (or the geometry of the previous archive), the ATOMLABELS and FROZEN sections
// read again from the input file on channel 5, the multiplicity check, and the basis of the
// previous archive. Errors print on channel 6 and stop the job with status 1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qv/chem/basis_set.h"
#include "qv/io/deck_words.h"
#include "qv/farray/farray.h"
#include "qv/io/deck_settings.h"

namespace qv::io {

// Arrays of the molecule, owned by job set-up; their sizes are the capacities every count read
// from the deck or the archive is checked against. The deck's shape, not chem::MoleculeView: the
// readers write into it, the map covers dummy atoms, and the coordinates are in the deck's unit.
struct MoleculeArrays {
  qv::farray::F1<std::int32_t> atomicNumbers;  // real atoms, input order
  qv::farray::F1<double> coords;               // 3 per real atom
  qv::farray::F1<std::int32_t> atomMap;        // per molecule line: real-atom number, -1 for a dummy
};

// What the molecule reader and the multiplicity check settle from the molecule and the previous
// archive. The words stay as the deck gave them; the driver's jobSettings lays these over them.
struct DeckFacts {
  // An optimisation without HESS= or TSOPT after a job with an archive: the archive's Hessian when
  // it has one, else the guess (the optimiser's Hessian start 5; HESS=READ stops without one).
  bool archiveHessian = false;
  bool coordinatesInBohr = false;       // the geometry is the previous archive's
  bool numericalGradient = false;       // an open-shell MP2 takes its gradient from energy differences
  std::optional<std::int32_t> scfKind;  // 0 RHF, 1 UHF, as the multiplicity check settled it
};

// What rdmolin reads besides the job options and the atoms: the title line, the run type (1
// energy, 2 gradient, 3 optimisation) and basis name (15 characters) of the keyword lines, charge
// and multiplicity, natoms real atoms and inputAtoms molecule lines (real and dummy), the point
// group of the previous archive ("NO " without one) and fromArchive 1 when the geometry, guess or
// Hessian comes from that archive; what the words ask of the molecule and what it settled.
struct DeckHeader {
  std::string title;
  std::int32_t jobType = 1;
  std::string basisName;
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
  std::int32_t natoms = 0;
  std::int32_t inputAtoms = 0;
  std::string previousGroup = "NO ";
  // With the geometry from the previous archive: the search that made it ("OPT", "TSOPT",
  // "XOPT", "XTSOPT", "NOOPT"), empty otherwise.
  std::string previousSearch;
  std::int32_t fromArchive = 0;
  DeckRequest request;
  DeckFacts facts;
};
// Reads the keyword lines, title, charge and multiplicity and the atoms from line on.
void rdmolin(DeckLines deck, std::int32_t lineCount, std::int32_t& line, DeckSettings& settings,
             MoleculeArrays& molecule, DeckHeader& header);
// Reads the molecule lines from line up to ENDCART; natoms 0 when there is no ENDCART line.
// readCoords 0 reads the atoms only.
void rdcarts(DeckLines deck, std::int32_t lineCount, std::int32_t& line, std::int32_t& natoms,
             MoleculeArrays& molecule, std::int32_t readCoords, std::int32_t* inputAtoms = nullptr);
// The geometry (bohr) of the previous archive into the molecule's atomic numbers and coordinates:
// its atom count, or -1 when there is no previous archive. Stops with status 1 when the archive's
// geometry cannot be read or does not fit the arrays.
std::int32_t rdprevgeom(MoleculeArrays& molecule);
// Point group of the previous archive (3 characters): "NO " without a usable one.
void peekpg(std::string& group);
// The run of the previous archive as its counts line names it ("OPT", "TSOPT", "NOOPT", ...;
// empty without a usable archive).
std::string peekSearch();

// 8-character labels of the natoms atoms from the ATOMLABELS section (blank without one).
void rdlabels(std::int32_t natoms, std::span<std::string> labels);
void clrlabels(std::int32_t n, std::span<std::string> labels);
// Clears the free flag (1 -> 0) of every real atom named in the FROZEN section. The section names
// input atoms (molecule lines, 1..inputAtoms); the map turns them into real atoms, so dummy atoms
// before a frozen atom do not shift the flags. Numbers out of range or naming a dummy are ignored.
void rdfrozen(std::int32_t natoms, qv::farray::F1<std::int32_t> freeFlags, qv::farray::F1<const std::int32_t> atomMap,
              std::int32_t inputAtoms);

// Checks the multiplicity against the electron count (MSTATE=DEFAULT sets it to the lowest spin
// state) and settles restricted or unrestricted: the SCF kind, 0 RHF or 1 UHF.
std::int32_t chkmult(const DeckRequest& request, std::int32_t charge, std::int32_t& multiplicity,
                     std::int32_t natoms, const std::int32_t* atomicNumbers, const std::string& basisName);

// The basis of the previous archive into the record (basis name too). Ends the job with status 1
// and a reason when the archive or its basis cannot be read, or its counts exceed the record.
void rdarcbas(std::string& basisName, qv::chem::BasisSet& basis);

}  // namespace qv::io
