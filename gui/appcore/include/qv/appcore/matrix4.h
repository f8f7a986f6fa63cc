// 4 x 4 float transformations in OpenGL's memory order (row vectors, translation in the last
// row), their inverse, and LU solving of small dense double systems (Crout, implicit partial
// pivoting). GUI-free.
#pragma once

#include <cstdint>

namespace qv::appcore {

void Ident(float m[16]);
void EmScale(float m[16], float sx, float sy, float sz);
void EmTranslate(float m[16], float tx, float ty, float tz);
// m := p . m (p may be m).
void EmMultmatrix(float m[16], const float p[16]);
void EmLoadmatrix(float m[16], const float p[16]);

// inv := a^-1; a is overwritten with its LU decomposition. 0, or 1 for a matrix with a row of
// zeros (inv is then untouched).
int invert4(float a[16], float inv[16]);

// 0, or 1 for a singular matrix (a row of zeros). indx gets the interchanges, d +1 or -1.
int ludcmpd(double* a, int n, std::int32_t* indx, double* d);
// Solves A x = b with the decomposition of ludcmpd; b becomes x.
void lubksbd(const double* a, int n, const std::int32_t* indx, double* b);

}  // namespace qv::appcore
