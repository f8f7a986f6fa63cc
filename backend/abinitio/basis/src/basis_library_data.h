// Compiled-in tables of the built-in basis library (written by data/basis/make_basis_tables.py
// from the published sets that Debian's psi4-data ships; see data/README.md).
#pragma once

namespace qv::basis::data {

// STO-3G least-squares expansion for exponent factor 1; 3SPD and 4SPD share exponents over s, p, d.
struct StoExpansion {
  const char* label;
  double alpha[3];
  double s[3], p[3], d[3], f[3];
};
inline constexpr int kStoExpansionCount = 7;
extern const StoExpansion kStoExpansions[kStoExpansionCount];
// Factors by atomic number (row Z-1), shells in builder order; a zero row: element not available.
extern const double kStoZeta[54][6];

// 3-21G: three primitives per element and label ("1S", "2SP" .. "5SP", "3D", "4D").
struct Block3 {
  int z;
  const char* label;
  double e[3], s[3], p[3], d[3];
};
extern const Block3 kBlocks321[];
extern const int kBlocks321Count;

// 6-31G: up to six primitives per element and label. c2 holds the p coefficients, or the d
// coefficients of a D label ("3DIN", "3DOUT").
struct Block6 {
  int z;
  const char* label;
  int n;
  double e[6], s[6], c2[6];
};
extern const Block6 kBlocks631[];   // H, Li..Ar: "1S", "2SP", "VALIN", "VALOUT"
extern const int kBlocks631Count;
extern const Block6 kBlocks631k[];  // Br: "1S", "2SP", "3SP", "4SPIN", "4SPOUT", "3DIN", "3DOUT"
extern const int kBlocks631kCount;

// 6-311G: rows of one element in builder order.
struct Row6311 {
  int z;
  double e, s, p, d;
};
extern const Row6311 kRows6311[];
extern const int kRows6311Count;

extern const double kPolarization631[18];  // p exponent of H, He; d exponents of Li..Ar
extern const double kDiffuse631[18];       // diffuse exponents; helium 0

}  // namespace qv::basis::data
