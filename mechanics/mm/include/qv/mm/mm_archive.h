// One mechanics result as an archive record ("MECH"), and the molecular formula text.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qv::mm {

// What a MECH record says besides the atoms.
struct MechanicsRecord {
  std::uint32_t runFlags = 0;  // OPT, XOPT or NOOPT, and FREQ, from these
  double energy = 0;
  std::int32_t headerInt = 0;       // the header's fifth field
  const double* hessian = nullptr;  // written under the frequency flags
  // The gradient (kcal/mol/Angstrom, 3 per atom) at the Hessian's geometry, written after it: a
  // Hessian taken into internal coordinates away from its surface's minimum needs it.
  const double* gradient = nullptr;
  const char* title = nullptr;
  const char* line2 = nullptr;
  const char* pointGroup = nullptr;
  const char* ffName = nullptr;  // empty or "X": MMFF
  std::int32_t status = 0;       // not 0: in the header, and no GEOMETRY2 block
};

// Returns the record's status when it is not 0, else the atom count written.
std::int32_t writeMechanicsArchive(std::FILE* file, std::int32_t nAtoms, const std::int32_t* atomicNumber,
                                   const double* xyz, const MechanicsRecord& record);
std::int32_t write_mm(std::FILE* file, std::int32_t nAtoms, const std::int32_t* atomicNumber, const double* xyz,
                      std::uint32_t flags, double energy, std::int32_t headerInt, const double* hessian,
                      const char* title, const char* line2, const char* pointGroup, const char* ffName);
// Hill-order formula ("C2 H6 O") cut to width - 2 characters.
void hillFormula(const std::int32_t* nAtoms, const std::int32_t* atomicNumber, char* out,
                 std::int32_t* outLen, std::int32_t width);

}  // namespace qv::mm
