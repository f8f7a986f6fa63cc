// Alignment centres of a mechanics molecule: the centre records and lists, the type codes with
// their texts, the list operations, the derivation of a molecule's centres from its atoms, rings
// and chains, and the refresh of centre positions from the atoms.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::mm {
struct MmMolecule;
struct MmBondRecord;
}  // namespace qv::mm

namespace qv::align {

struct CfdCentre {
  std::uint32_t code = 0;
  std::int32_t group = 0;
  double x = 0, y = 0, z = 0;  // Angstrom
  double radius = 0;           // below 0: no radius given
  double weight = 0;
  std::int32_t priority = 0;
};

inline constexpr std::int32_t kCfdMaxAtoms = 12;

struct CfdAtomList {
  std::int32_t mode = 0;  // 0 centroid of the atoms, -1 no list
  std::int32_t numAtoms = 0;
  std::int32_t atoms[kCfdMaxAtoms] = {-1};
  double value = 0;
};

struct CfdHolder {
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  std::int32_t nextGroup = 0;
  std::vector<CfdCentre> centers;          // capacity entries
  std::vector<CfdAtomList> atomLists;      // capacity entries
};

// Codes with a role in the matcher.
inline constexpr std::uint32_t CFD_UNUSED = 0x80000000u;
inline constexpr std::uint32_t CFD_HBA_CENTER = 0x80000001u;
inline constexpr std::uint32_t CFD_HB_CENTER = 0x80000011u;
inline constexpr std::uint32_t CFD_HPHOBE = 0x8000FF00u;
inline constexpr std::uint32_t CFD_HPHOBE_RING = 0x80000800u;
inline constexpr std::uint32_t CFD_POS = 0x80040000u;
inline constexpr std::uint32_t CFD_EXCLUDED = 0xC0000000u;
inline constexpr std::uint32_t CFD_RING_CENTRE = 501, CFD_BRANCH_CENTRE = 502, CFD_CHAIN_CENTRE = 503;

// Text buffers for cfdCodeText and getCFDpriorityString need this many bytes.
inline constexpr std::size_t kCfdTextSize = 160;

CfdHolder* newCfdHolder();
void freeCfdHolder(CfdHolder* holder);
// Makes freeMmMolecule free the molecule's centre lists and matcher: whatever puts a list or a
// matcher on a molecule calls it.
void attachAlignmentRelease(mm::MmMolecule* mol);

// Appends one centre; group < 0 numbers it automatically. Returns 0, or 1 (nothing appended)
// for an atom list longer than kCfdMaxAtoms.
std::int32_t addCfdCentre(CfdHolder* holder, std::uint32_t code, const double* xyz, double radius,
                          double weight, std::int32_t priority, std::int32_t group, std::int32_t mode,
                          std::int32_t numAtoms, const std::int32_t* atoms, double value);
std::int32_t addCFD2(mm::MmMolecule* mol, std::uint32_t code, const double* xyz, double radius, double weight,
                     std::int32_t priority, std::uint32_t code2, const double* xyz2, double radius2,
                     double weight2, std::int32_t priority2);
// Frees the molecule's centre and template lists; the matcher is left alone.
void deleteCFD(mm::MmMolecule* mol);

// Recomputes centre positions from their atoms (coords null: the molecule's); returns the number
// of centres with an unknown list mode.
std::int32_t generateCfdXyz(mm::MmMolecule* mol, CfdHolder* holder, const double* coords);
// Derives the molecule's centres (codeMode 0 element codes, else feature codes) into a new holder.
std::int32_t generateMolCFD(mm::MmMolecule* mol, CfdHolder** out, std::int32_t print, std::int32_t codeMode);

const char* cfdCodeText(std::uint32_t code, char* buf);
std::uint32_t getCFDcode(const char* text);
const char* getCFDpriorityString(std::int32_t priority, char* buf);

// The other atom (0-based) of a bond record of the molecule.
std::int32_t getBondOppAtom(const mm::MmBondRecord* bond, std::int32_t atom);

// Per atom the members of its first small ring (at most 8, then -1; -1 first when none).
// 0, or 1 without a molecule, 3 when ring perception fails. Without calculation data the rings
// are found for the call and not kept.
std::int32_t getMmSmallRings(mm::MmMolecule* mol, std::int32_t* table);

}  // namespace qv::align
