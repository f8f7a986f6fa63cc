// Quartet driver of the d quartets.
#include "d_quartet_driver.h"

#include <algorithm>
#include <cmath>

#include "d_quartet_kernels.h"

namespace qv::gradient {

DgQuartetDriver::DgQuartetDriver(std::int32_t n, const double* d1, const double* d2, bool uhf,
                                 double exchange)
    : pairNumber_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
  // Function pairs by their unordered pair; positive up to n = 65535 functions.
  for (std::int32_t j = 0; j < n; ++j)
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int64_t hi = std::max(i, j), lo = std::min(i, j);
      pairNumber_[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
          static_cast<std::int32_t>(hi * (hi + 1) / 2 + lo);
    }
  dens_.n = n;
  dens_.d1 = d1;
  dens_.d2 = d2;
  dens_.uhf = uhf;
  dens_.pairNumber = pairNumber_.data();
  dens_.exchange = exchange;
}

bool DgQuartetDriver::quartet(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
                              const std::int32_t idx[4], double weight, double cut, double dA[3],
                              double dB[3], double dC[3]) {
  const GradShell* given[4] = {&A, &B, &C, &D};
  // Canonical order: the first of the eight exchanges (bra, ket, pairs) whose types read as a class.
  static constexpr int kPerm[8][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 3, 2}, {1, 0, 3, 2},
                                      {2, 3, 0, 1}, {2, 3, 1, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
  int cls = 0;
  const int* perm = kPerm[0];
  for (const auto& p : kPerm) {
    cls = dgClassOf(given[p[0]]->l, given[p[1]]->l, given[p[2]]->l, given[p[3]]->l);
    if (cls != 0) {
      perm = p;
      break;
    }
  }
  if (cls == 0) return false;  // no d shell: not a quartet of this driver
  const GradShell* sh[4];
  DgListShell ls[4];
  std::int32_t atom[4];
  for (int p = 0; p < 4; ++p) {
    sh[p] = given[perm[p]];
    ls[p] = {idx[perm[p]], sh[p]->l, sh[p]->first, sh[p]->l == 1 && sh[p]->comp0 == 1};
    atom[p] = sh[p]->atom;
  }
  const int code = dgcoincidence(atom);
  if (code == 0) return false;  // one atom: no derivative
  // The local frame of the quartet's atoms, in position order.
  const double* at[4];
  int natom = 0;
  for (int p = 0; p < 4; ++p) {
    bool seen = false;
    for (int q = 0; q < p; ++q) seen = seen || atom[q] == atom[p];
    if (!seen) at[natom++] = sh[p]->centre.data();
  }
  double M[9], rot[500];
  std::int32_t flag = 0, frame = 1;
  if (natom == 2) dgframe2(at[0], at[1], M, flag, frame);
  if (natom == 3) dgframe3(at[0], at[1], at[2], M, flag, frame);
  if (natom == 4) dgframe4(at[0], at[1], at[2], at[3], M, flag, frame);
  if (flag & 1) dgrotset(M, rot);
  // Every list element is kept (screen 0): the dispatcher's screens are not used either, for the
  // accuracy of the gradient.
  double bound = 0.0;
  if (frame == 3)
    dgprim2(cls, flag, rot, ls, dens_, lists_[0], lists_[1], lists_[2], bound, 0.0);
  else if (frame == 2)
    dgprim(cls, flag, rot, ls, dens_, lists_[0], lists_[1], bound, dgltab(), 0.0);
  else
    dgprim4(cls, ls, dens_, lists_[0], bound, 0.0);
  if (!(bound >= cut)) return false;
  DgClassInput in;
  in.cls = cls;
  in.code = code;
  in.weight = weight;
  in.bound = bound;
  std::copy(M, M + 9, in.M);
  in.frameCode = frame;
  for (int p = 0; p < 4; ++p) {
    in.pos[p].index = ls[p].index;
    in.pos[p].shell = sh[p];
    for (int d = 0; d < 3; ++d) in.pos[p].centre[d] = sh[p]->centre[static_cast<std::size_t>(d)];
    in.pos[p].atom = atom[p];
  }
  in.lists[0] = &lists_[0];
  in.lists[1] = frame == 1 ? nullptr : &lists_[1];
  in.lists[2] = frame == 3 ? &lists_[2] : nullptr;
  in.screens = {0.0, 0.0, 0.0};
  double g[9];
  dgclass(in, g);
  // Slots back into the molecular frame (M^T g), each atom's share on the first given position
  // of A, B, C on that atom and not on D's.
  double share[3][3];
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 3; ++i)
      share[s][i] = M[3 * i] * g[3 * s] + M[3 * i + 1] * g[3 * s + 1] + M[3 * i + 2] * g[3 * s + 2];
  auto atomShare = [&](std::int32_t a, double out[3]) {
    // The canonical slot of atom a, or minus the sum for the atom of position 4.
    for (int i = 0; i < 3; ++i) out[i] = 0.0;
    if (a == atom[3]) {
      for (int i = 0; i < 3; ++i) out[i] = -(share[0][i] + share[1][i] + share[2][i]);
      return;
    }
    for (int p = 0; p < 3; ++p)
      if (atom[p] == a) {
        for (int i = 0; i < 3; ++i) out[i] = share[p][i];
        return;
      }
  };
  double* outs[3] = {dA, dB, dC};
  for (int p = 0; p < 3; ++p) {
    const std::int32_t a = given[p]->atom;
    bool first = a != D.atom;
    for (int q = 0; q < p; ++q) first = first && given[q]->atom != a;
    if (!first) continue;
    double s[3];
    atomShare(a, s);
    for (int i = 0; i < 3; ++i) outs[p][i] += s[i];
  }
  return true;
}

}  // namespace qv::gradient
