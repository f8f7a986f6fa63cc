// Work-memory estimate of the ab initio stages, in 8-byte words, and the check that stops a job
// whose need exceeds what is available.
#pragma once

#include <cstdint>

namespace qv::common {

std::int32_t intsPerWord();  // 2: 4-byte integers per 8-byte work word
// Returns when *available >= *needed; otherwise prints the insufficient-scratch message on
// channel 6 and stops the job with status 9 (jobStop).
void checkWorkMemory(const std::int32_t* needed, const std::int32_t* available);
// Core orbitals of the atoms (frozen-core count): 0 H-He, 1 Li-Ne, 5 Na-Ar, 9 K-Zn, 14 Ga-Kr,
// 18 Rb-Cd, 23 In-Xe, 0 otherwise.
std::int32_t nbfsum(const std::int32_t* n, const std::int32_t* Z);
// What the estimate reads of a job: inputAtoms atoms in the input (dummies included), natoms real
// atoms with atomic numbers Z, nbf basis functions, nshell shells (five int32 words per shell, the
// layout of ShellRecord), nprim primitives, symmetry flag (bit 0), nops operations, charge,
// multiplicity, and what the job asks of the SCF and the optimiser.
struct WorkMemoryJob {
  std::int32_t inputAtoms = 0;
  std::int32_t natoms = 0;
  const std::int32_t* Z = nullptr;
  std::int32_t nbf = 0;
  std::int32_t nshell = 0;
  const std::int32_t* shells = nullptr;
  std::int32_t nprim = 0;
  std::int32_t symmetry = 0;
  std::int32_t nops = 1;
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
  bool abelian = false;           // ABEL (MP2 sets it)
  bool unrestricted = false;      // not a restricted SCF
  std::int32_t mp2Level = 0;      // 0 none, 1-2 an energy, above 2 a gradient
  std::int32_t memoryModel = -1;  // 0 in-core, else direct or hybrid (the dispatcher's choice)
  bool smallMemory = true;        // the small-memory layout of the in-core SCF
  bool gdiis = false;             // GDIIS given: room for its subspace in an optimisation
  std::int32_t extraWords = 0;    // EXTRAMEM
};
// Least words the direct MP2 stage runs in with one orbital's half-transformed arrays (one per
// spin) in its work: its fixed tables (19179 words with D shells, 1077 without), the larger of
// the integral pass's 20000 free words and one orbital's energy scratch, and the arrays; f
// Cartesian functions.
std::int64_t directMp2Words(std::int64_t f, bool dShells, bool open);
// Least words of the closed-shell direct MP2 when it takes the rows of one orbital's array in
// parts: the tables, the larger of the 20000 free words and the row pass's scratch (over nvirt
// virtual and ncorr correlated orbitals), one pair's (mu i|a j) and one row of the array.
std::int64_t rowMp2Words(std::int64_t f, bool dShells, std::int64_t nvirt, std::int64_t ncorr);
// Words the direct MP2 step holds beside its work: the Cartesian orbitals (ncart x nbf, one set
// per spin), the pair map, the primitive pairs, the pair weights and the shell-pair tables.
std::int64_t mp2StepWords(std::int64_t ncart, std::int64_t nbf, std::int64_t nprim, std::int64_t nshell,
                          bool open);
// Words for mode 1 energy, 2 gradient, 3 optimisation. Computed in 64 bits; a result above the
// 32-bit range is clamped.
std::int32_t estimateWorkMemory(const WorkMemoryJob& job, std::int32_t mode);

}  // namespace qv::common
