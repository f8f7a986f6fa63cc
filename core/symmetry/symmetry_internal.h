// Shared pieces of the symmetry routines: the working tolerance of the last search, small
// 3-vector helpers, the equivalence-table layout and the message sink (unit 6).
#pragma once

#include "qv/symmetry/symmetry.h"

#include <string_view>

namespace qv::symmetry::detail {

// Working tolerance read by match(); set by symaxs and eqatm on entry. Not reentrant.
double& workingTolerance();

inline int& neqa(int* NEQA, int atom, int op) { return NEQA[(atom - 1) * kMaxOps + (op - 1)]; }
inline int neqa(const int* NEQA, int atom, int op) { return NEQA[(atom - 1) * kMaxOps + (op - 1)]; }
inline double* opSlot(double* ops, int op) { return ops + 9 * (op - 1); }
inline const double* opSlot(const double* ops, int op) { return ops + 9 * (op - 1); }

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void cross(const double* a, const double* b, double* out) {
  const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
inline void copy3(double* dst, const double* src) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}
// Normalises v when its length is at least 1e-14; returns false (v unchanged) otherwise.
bool normalise(double* v);

// Image of p under the rotation r of grotmat read by the column rule.
void columnRule(const double* r, const double* p, double* out);
// Image of p under an operation (row rule of the ops layout).
void rowRule(const double* s, const double* p, double* out);
// Row-layout 3 x 3 products: out = A B, out = A B^T (out distinct from the operands).
void rowProduct(const double* A, const double* B, double* out);
void rowProductT(const double* A, const double* B, double* out);
// P := T P T^T in the row layout.
void conjugate(const double* T, double* P);

// Operations P -> F P F^T and atoms p -> F p: from the symmetry frame into the frame F leads to.
void intoFrame(const double* F, int nop, double* ops, int natoms, double* coords);

void setIdentity(double* m);
bool sameCode(const char* group, const char* code);  // first three characters
void setCode(char* group, const char* code);

// One message line through the back-end message sink, trailing blanks removed as the fixed-text
// printers do (a line of one blank stays).
void printLine(std::string_view text);
// One formatted record on unit 6 (the output file of the back end).
void writeUnit6(std::string_view record);

}  // namespace qv::symmetry::detail
