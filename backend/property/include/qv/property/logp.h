// The bond matrix of the properties back end and the Ghose-Crippen LogP from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::property {

// n x n, entry i*n + j: 0 no bond, 1 single, 2 double, 3 triple, 5 aromatic.
using BondMatrix = std::vector<std::int32_t>;

// The bond matrix. Mode 2: bonded when the distance is at most factor times the covalent radii's
// sum. Otherwise from the deck's HESSIAN section (lines "i j k"); a malformed section keeps what was
// read before it. Modes 1 and 2 print the selected tables (bits 1 lengths, 2 angles, 4 dihedrals).
BondMatrix geominfo(std::int32_t n, const std::int32_t* z, const double* bohr, const std::vector<std::string>& deck,
                    std::int32_t mode, std::int32_t tables, double factor);
void nearbonds(std::int32_t n, const double* bohr, const std::int32_t* z, BondMatrix& bonds, double factor);
void geomtables(std::int32_t n, const double* bohr, const BondMatrix& bonds, std::int32_t tables);

// Rings of five or six atoms drawn with alternating single and double bonds (a Kekule structure,
// fused rings included) whose Hueckel count is six get aromatic bonds (5); rings already aromatic,
// and other bonds, are left as they are.
void aromaticFromKekule(std::int32_t n, const std::int32_t* z, BondMatrix& bonds);
// The lone-pair heteroatoms of aromatic rings (the O of furan or a coumarin, the S of thiophene,
// the three-bonded N of a five-ring) joined to their rings by single bonds, the method's pyrrole
// type; aromatic bonds drawn to them become single.
void pyrroleBondsSingle(std::int32_t n, const std::int32_t* z, BondMatrix& bonds);
// A carbon of an aromatic ring with a double bond out of it to a heteroatom (the C=O of a
// pyridone, a uracil or a xanthine, the C=S of a thiopurine) gives the ring no pi electrons: its
// ring bonds become single, so that it takes the carbonyl types (a urea's X-C(=X)-X rather than an
// untyped carbon with three heteroatom partners).
void ringCarbonylBondsSingle(std::int32_t n, const std::int32_t* z, BondMatrix& bonds);
// The type (1-110) of atom `atom` (from 0), or -1 when the rules give none.
int ghosetype(std::int32_t atom, std::int32_t n, const std::int32_t* z, const BondMatrix& bonds, std::int32_t print);
// 0 and the sum of the contributions in logp, or 4 when an atom cannot be typed.
std::int32_t ghosecrippen(std::int32_t n, const std::int32_t* z, const BondMatrix& bonds, double& logp,
                          std::int32_t print, const std::vector<std::string>& labels);

}  // namespace qv::property
