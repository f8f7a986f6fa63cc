/*
 * Supplies the 3 x 3 matrix and 3-vector arithmetic under the symmetry routines, compares and sets
 * group codes, and passes text lines to the sink. The two row-layout products are the base:
 * conjugate and intoFrame chain them through a local temporary, so an operation can be rewritten
 * in place. The working tolerance is the one piece of state kept here, with one value per thread.
 */
#include "symmetry_internal.h"

#include "qv/text/line_sink.h"

#include <cmath>
#include <cstring>

using qv::text::LineChannel;
using qv::text::emitLine;

namespace qv::symmetry::detail {

double& workingTolerance() {
  static thread_local double tau = 1.0e-5;
  return tau;
}

bool normalise(double* v) {
  const double len = std::sqrt(dot(v, v));
  // The negated comparison makes a NaN length fail too, before any division.
  if (!(len >= 1.0e-14)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= len;
  return true;
}

void columnRule(const double* r, const double* p, double* out) {
  const double x = p[0], y = p[1], z = p[2];
  out[0] = r[0] * x + r[3] * y + r[6] * z;
  out[1] = r[1] * x + r[4] * y + r[7] * z;
  out[2] = r[2] * x + r[5] * y + r[8] * z;
}

void rowRule(const double* s, const double* p, double* out) {
  // Reading all of p first lets out be the same array as p, which intoFrame relies on.
  const double x = p[0], y = p[1], z = p[2];
  out[0] = s[0] * x + s[1] * y + s[2] * z;
  out[1] = s[3] * x + s[4] * y + s[5] * z;
  out[2] = s[6] * x + s[7] * y + s[8] * z;
}

void rowProduct(const double* A, const double* B, double* out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
}

void rowProductT(const double* A, const double* B, double* out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[3 * i + j] = A[3 * i] * B[3 * j] + A[3 * i + 1] * B[3 * j + 1] + A[3 * i + 2] * B[3 * j + 2];
}

void conjugate(const double* T, double* P) {
  double tp[9];
  rowProduct(T, P, tp);
  rowProductT(tp, T, P);
}

void intoFrame(const double* F, int nop, double* ops, int natoms, double* coords) {
  for (int k = 1; k <= nop; ++k) {
    double t[9];
    rowProduct(F, opSlot(ops, k), t);
    rowProductT(t, F, opSlot(ops, k));
  }
  for (int i = 0; i < natoms; ++i) rowRule(F, coords + 3 * i, coords + 3 * i);
}

void setIdentity(double* m) {
  // Indices 0, 4 and 8 are the diagonal.
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

bool sameCode(const char* group, const char* code) { return std::strncmp(group, code, 3) == 0; }

// Copies three characters and no terminator, so group[3] keeps what it held.
void setCode(char* group, const char* code) { std::memcpy(group, code, 3); }

void printLine(std::string_view text) {
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  emitLine(LineChannel::Message, text);
}

void writeUnit6(std::string_view record) { emitLine(LineChannel::Record, record); }

}  // namespace qv::symmetry::detail
