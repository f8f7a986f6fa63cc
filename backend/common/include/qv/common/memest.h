// Work-memory estimate of the ab initio stages, in 8-byte words, and the check that stops a job
// whose need exceeds what is available.
#pragma once

#include <cstdint>

std::int32_t intsperword();  // 2: 4-byte integers per 8-byte work word
// Returns when *available >= *needed; otherwise prints the insufficient-scratch message on
// channel 6 and stops the job with status 9 (jobStop).
void memchk(const std::int32_t* needed, const std::int32_t* available);
// Core orbitals of the atoms (frozen-core count): 0 H-He, 1 Li-Ne, 5 Na-Ar, 9 K-Zn, 14 Ga-Kr,
// 18 Rb-Cd, 23 In-Xe, 0 otherwise.
std::int32_t nbfsum(const std::int32_t* n, const std::int32_t* Z);
// A atoms in the input, N real atoms with atomic numbers Z, B basis functions, S shells
// (shells: five int32 words per shell, the layout of ShellRecord), P primitives, symmetry flag
// (bit 0), G operations, charge, multiplicity, intOpt(1..100) of the job options, mode 1 energy,
// 2 gradient, 3 optimisation. Computed in 64 bits; a result above the 32-bit range is clamped.
std::int32_t memest(const std::int32_t* A, const std::int32_t* N, const std::int32_t* Z,
                    const std::int32_t* B, const std::int32_t* S, const std::int32_t* shells,
                    const std::int32_t* P, const std::int32_t* symmetry, const std::int32_t* G,
                    const std::int32_t* charge, const std::int32_t* multiplicity,
                    const std::int32_t* intOpt, const std::int32_t* mode);
