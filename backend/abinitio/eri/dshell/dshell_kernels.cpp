// Kernels of classes 9 to 12: one D shell (the kernel's shell 1, on A) with S and L shells, in the
// quartet's local axes, by Rys quadrature. Per root the integrals are moments of a Gaussian pair
// (bra coordinate, ket coordinate) with the root's means and covariances, taken per axis; the
// block is turned back to the molecular axes once, the d index with drot6's matrix and the p
// indices with rot. Coefficients are applied per component, so no L primitive's p coefficient
// is ever divided by.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/eri/eri_kernels.h"
#include "qv/farray/farray.h"
#include "qv/eri/quartet_class.h"
#include "qv/rys/rys_roots.h"
#include "sl_local_engine.h"

namespace qv {

void drot6(const double* R, double* T) {
  // R(p, a) = R[(p-1) + 3(a-1)]; T(i, k) = T[(i-1) + 6(k-1)].
  static const int P[6] = {1, 2, 3, 1, 1, 2}, Q[6] = {1, 2, 3, 2, 3, 3};
  auto r = [&](int p, int a) { return R[(p - 1) + 3 * (a - 1)]; };
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) {
      const int p = P[i], q = Q[i], a = P[k], b = Q[k];
      T[i + 6 * k] = p == q ? r(p, a) * r(p, b) : r(p, a) * r(q, b) + r(q, a) * r(p, b);
    }
}

namespace {

// Powers of the six D components xx, yy, zz, xy, xz, yz and of s, px, py, pz.
constexpr int kDPow[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
constexpr int kLPow[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct BraPair {
  int i, j;
  double zeta, Pz, C;    // C = 2 pi^(5/2) multiplier E_ab / zeta (no coefficients)
  double mag;            // the pair's screening magnitude where a later test needs it
  double cb[24];         // coefficient of each bra component (d, b)
};
struct KetPair {
  int k, l;
  double eta, xQ, yQ, zQ;
  double h;                    // E_cd / eta
  double mag;
  double cc[16];               // coefficient of each ket component (c, d)
};
struct Entry {
  int bra;
  double T;
};

struct DWork {
  std::vector<BraPair> bra;
  std::vector<KetPair> ket;
  std::vector<Entry> quart;
  std::vector<double> X, roots, acc;
  std::vector<size_t> ketFirst;
};
DWork& work() {
  static thread_local DWork w;  // not reentrant within one thread
  return w;
}

// Component counts of the kernel's shells 2, 3, 4 per class (shell 1 is the D shell).
struct ClassShape {
  int n2, n3, n4, nroots;
};
ClassShape shapeOf(int cls) {
  switch (cls) {
    case 9: return {1, 4, 1, 2};
    case 10: return {4, 4, 1, 3};
    case 11: return {1, 4, 4, 3};
    default: return {4, 4, 4, 3};
  }
}

inline double lcoef(const PrimCoefRecord& c, int comp) { return comp == 0 ? c.s : c.p; }

// Quartet geometry in the local axes, read by every root.
struct Frame {
  QuartetGeometry g;
  double xD, zD;
  double T6[36];
};

// E[(mA + X)^i (kQ + Y)^j] for i <= 3, j <= 2, with var X = V, var Y = K, cov = Bc.
inline void axisMoments(double mA, double kQ, double V, double K, double Bc, double G[4][3]) {
  G[0][0] = 1.0;
  QV_UNROLL
  for (int i = 0; i < 3; ++i) G[i + 1][0] = mA * G[i][0] + (i > 0 ? i * V * G[i - 1][0] : 0.0);
  QV_UNROLL
  for (int j = 0; j < 2; ++j)
    QV_UNROLL
    for (int i = 0; i <= 3; ++i) {
      double v = kQ * G[i][j];
      if (j > 0) v += j * K * G[i][j - 1];
      if (i > 0) v += i * Bc * G[i - 1][j];
      G[i][j + 1] = v;
    }
}

// Adds weight times the primitive integrals of one root to the local block (kernel order, shell 4
// fastest), with the coefficients of the bra and ket components. The component counts are the
// class's, fixed at compile time so that the power look-ups fold away.
// The reciprocals of a primitive quartet that every root reads: 1/(zeta + eta), 1/(2 zeta),
// 1/(2 eta).
struct QuartetRecips {
  double ize, oo2z, oo2e;
};

template <int N2, int N3, int N4>
void addRootOf(const Frame& f, const BraPair& b, const KetPair& q, double Qx, double Qy, double t2, double wr,
               double W0, const QuartetRecips& rc, double* acc) {
  const double zeta = b.zeta, eta = q.eta;
  const double Pv[3] = {0.0, 0.0, b.Pz}, Qv[3] = {Qx, Qy, q.zQ};
  const double Bv[3] = {0.0, 0.0, f.g.rab};
  const double Cv[3] = {f.g.xc, f.g.yc, f.g.zc}, Dv[3] = {f.xD, f.g.yc, f.zD};
  const double etaT = eta * t2 * rc.ize, zetaT = zeta * t2 * rc.ize;
  const double Bc = 0.5 * t2 * rc.ize;
  const double V = (1.0 - etaT) * rc.oo2z;
  const double K = (1.0 - zetaT) * rc.oo2e;
  // Per axis: bra powers on A (0..2) times on B (0..1); ket powers on C (0..1) times D (0..1).
  double I[3][3][2][2][2];  // [axis][a][b][c][d]
  QV_UNROLL
  for (int x = 0; x < 3; ++x) {
    const double mA = Pv[x] + etaT * (Qv[x] - Pv[x]);
    const double kQ = zetaT * (Pv[x] - Qv[x]);
    double G[4][3];
    axisMoments(mA, kQ, V, K, Bc, G);
    const double AB = -Bv[x];  // (x - B) = (x - A) + (A - B)
    const double QC = Qv[x] - Cv[x], QD = Qv[x] - Dv[x];
    QV_UNROLL
    for (int a = 0; a < 3; ++a)
      QV_UNROLL
      for (int bb = 0; bb < 2; ++bb) {
        double H[3];
        for (int j = 0; j < 3; ++j) H[j] = bb ? G[a + 1][j] + AB * G[a][j] : G[a][j];
        I[x][a][bb][0][0] = H[0];
        I[x][a][bb][1][0] = H[1] + QC * H[0];
        I[x][a][bb][0][1] = H[1] + QD * H[0];
        I[x][a][bb][1][1] = H[2] + (QC + QD) * H[1] + QC * QD * H[0];
      }
  }
  const double W = wr * W0;
  QV_UNROLL
  for (int d = 0; d < 6; ++d)
    QV_UNROLL
    for (int l2 = 0; l2 < N2; ++l2) {
      const double cb = b.cb[d * 4 + l2] * W;
      if (cb == 0.0) continue;
      QV_UNROLL
      for (int l3 = 0; l3 < N3; ++l3)
        QV_UNROLL
        for (int l4 = 0; l4 < N4; ++l4) {
          double v = cb * q.cc[l3 * 4 + l4];
          QV_UNROLL
          for (int x = 0; x < 3; ++x)
            v *= I[x][kDPow[d][x]][kLPow[l2][x]][kLPow[l3][x]][kLPow[l4][x]];
          acc[l4 + N4 * (l3 + N3 * (l2 + N2 * d))] += v;
        }
    }
}

void addRoot(const ClassShape& s, const Frame& f, const BraPair& b, const KetPair& q, double Qx,
             double Qy, double t2, double wr, double W0, const QuartetRecips& rc, double* acc) {
  if (s.n2 == 1 && s.n4 == 1)
    addRootOf<1, 4, 1>(f, b, q, Qx, Qy, t2, wr, W0, rc, acc);
  else if (s.n4 == 1)
    addRootOf<4, 4, 1>(f, b, q, Qx, Qy, t2, wr, W0, rc, acc);
  else if (s.n2 == 1)
    addRootOf<1, 4, 4>(f, b, q, Qx, Qy, t2, wr, W0, rc, acc);
  else
    addRootOf<4, 4, 4>(f, b, q, Qx, Qy, t2, wr, W0, rc, acc);
}

// Q as the phi frame sees it when the turn is skipped: on the local z axis below rhoMin, in the
// xz plane when |sin phi| is at most (or, for class 9, below) sinMin.
void effectiveQ(int cls, const KetPair& q, double& Qx, double& Qy) {
  const double rhoMin = cls <= 10 ? 1e-10 : 1e-12;
  const double rhoQ = std::sqrt(q.xQ * q.xQ + q.yQ * q.yQ);
  Qx = q.xQ;
  Qy = q.yQ;
  if (!(rhoQ > rhoMin)) {
    Qx = rhoQ;
    Qy = 0.0;
    return;
  }
  const double sinphi = q.yQ / rhoQ;
  const bool skip = cls == 9 ? std::fabs(sinphi) < 1e-10 : std::fabs(sinphi) <= rhoMin;
  if (skip) {
    Qx = q.xQ > 0 ? rhoQ : -rhoQ;
    Qy = 0.0;
  }
}

// Local block to molecular axes: the d index through T, then every p index through rot.
// The d index of a block whose other shells have N2, N3, N4 components; the elements sharing d
// run innermost, so that consecutive ones are turned together.
template <int N2, int N3, int N4>
void toMolecularOf(const Frame& f, const double* acc, double* block) {
  constexpr int inner = N2 * N3 * N4;
  for (int k = 0; k < 6; ++k) {
    double t[6];
    for (int i = 0; i < 6; ++i) t[i] = f.T6[i + 6 * k];
    for (int r = 0; r < inner; ++r) {
      double v = 0;
      QV_UNROLL
      for (int i = 0; i < 6; ++i) v += t[i] * acc[r + inner * i];
      block[r + inner * k] = v;
    }
  }
  eri_detail::rotatePIndicesOf<6, N2, N3, N4>(f.g.rot, block);
}

void toMolecular(const ClassShape& s, const Frame& f, const double* acc, double* block) {
  if (s.n2 == 1 && s.n4 == 1)
    toMolecularOf<1, 4, 1>(f, acc, block);
  else if (s.n4 == 1)
    toMolecularOf<4, 4, 1>(f, acc, block);
  else if (s.n2 == 1)
    toMolecularOf<1, 4, 4>(f, acc, block);
  else
    toMolecularOf<4, 4, 4>(f, acc, block);
}

// The local axes of the quartet from its centres, D's local x and z, and drot6's matrix.
void frameOf(const ShellQuartet& quartet, Frame& f) {
  const double *cen1 = quartet.sh[0].cen, *cen2 = quartet.sh[1].cen;
  const double *cen3 = quartet.sh[2].cen, *cen4 = quartet.sh[3].cen;
  pairgeo(cen1, cen2, cen3, cen4, f.g);
  double dA[3];
  for (int x = 0; x < 3; ++x) {
    dA[x] = cen4[x] - cen1[x];
    if (std::fabs(dA[x]) < 2e-7) dA[x] = 0;
  }
  f.xD = f.g.rot[0] * dA[0] + f.g.rot[3] * dA[1] + f.g.rot[6] * dA[2];
  f.zD = f.g.rot[2] * dA[0] + f.g.rot[5] * dA[1] + f.g.rot[8] * dA[2];
  drot6(f.g.rot, f.T6);
}

// Bra pairs that pass the class's test: D shell (outer) with shell 2 (inner).
void listBraPairs(int cls, const ClassShape& s, const ShellQuartet& quartet,
                  const Screening& screening, const Frame& f, std::vector<BraPair>& bra) {
  const std::int32_t nprim1 = quartet.sh[0].nprim, nprim2 = quartet.sh[1].nprim;
  const double *expo1 = quartet.sh[0].expo, *expo2 = quartet.sh[1].expo;
  const PrimCoefRecord *coef1 = quartet.sh[0].coef, *coef2 = quartet.sh[1].coef;
  const std::int32_t poff1 = quartet.sh[0].poff, poff2 = quartet.sh[1].poff;
  const double wbra = screening.wbra, cutpair = screening.cutpair;
  const F2<const double> pf(screening.primPairFactor, screening.pairld, screening.pairld,
                            screening.pairld);
  const double PF = kTwoPiToFiveHalves * screening.multiplier;
  bra.clear();
  for (int i = 1; i <= nprim1; ++i)
    for (int j = 1; j <= nprim2; ++j) {
      const PrimCoefRecord &c1 = coef1[i - 1], &c2 = coef2[j - 1];
      const double zeta = expo1[i - 1] + expo2[j - 1];
      const double E = pf(poff1 + i, poff2 + j);
      BraPair b;
      b.mag = 0;
      bool keep;
      switch (cls) {
        case 9: {
          const double Cab = PF * c1.s * c2.s * E / zeta;
          keep = !(cutpair >= std::fabs(Cab) * wbra);
          break;
        }
        case 10:
          keep = !(cutpair >= std::fabs(PF * c1.d) * c2.fourth * E / zeta * wbra);
          break;
        case 11: {
          const double Cab = PF * c1.d * c2.s * E / zeta;
          keep = !(cutpair >= std::fabs(Cab) * wbra);
          b.mag = std::fabs(Cab);
          break;
        }
        default: {
          const double fab = E / zeta;
          b.mag = std::fabs(c1.d * PF) * fab * c2.fourth;
          keep = !(cutpair >= wbra * b.mag);
          break;
        }
      }
      if (!keep) continue;
      b.i = i;
      b.j = j;
      b.zeta = zeta;
      b.Pz = expo2[j - 1] * f.g.rab / zeta;
      b.C = PF * E / zeta;
      const double cd = cls == 9 ? c1.s : c1.d;
      for (int d = 0; d < 6; ++d)
        for (int l2 = 0; l2 < 4; ++l2) b.cb[d * 4 + l2] = l2 < s.n2 ? cd * (s.n2 == 1 ? c2.s : lcoef(c2, l2)) : 0.0;
      bra.push_back(b);
    }
}

// Ket pair (k, l) of shells 3 and 4: false when the class's test drops it, else q is filled.
bool makeKetPair(int cls, const ClassShape& s, const ShellQuartet& quartet,
                 const Screening& screening, const Frame& f, int k, int l, KetPair& q) {
  const double *expo3 = quartet.sh[2].expo, *expo4 = quartet.sh[3].expo;
  const PrimCoefRecord &c3 = quartet.sh[2].coef[k - 1], &c4 = quartet.sh[3].coef[l - 1];
  const double wbra = screening.wbra, wket = screening.wket, cutpair = screening.cutpair;
  const F2<const double> pf(screening.primPairFactor, screening.pairld, screening.pairld,
                            screening.pairld);
  const double eta = expo3[k - 1] + expo4[l - 1];
  const double E = pf(quartet.sh[2].poff + k, quartet.sh[3].poff + l);
  q.mag = 0;
  bool keep;
  switch (cls) {
    case 9:
      keep = !(cutpair >= std::fabs(c4.s) * std::max(std::fabs(c3.s), std::fabs(c3.p)) * E / eta * wket);
      break;
    case 10:
      keep = !(cutpair >= c3.fourth * std::fabs(c4.s) * E / eta * wket);
      break;
    case 11: {
      const double Fcd = E / eta;
      keep = !(c3.fourth * c4.fourth * Fcd * wket <= cutpair);
      q.mag = Fcd * std::max({std::fabs(c3.s * c4.s), std::fabs(c3.s * c4.p), std::fabs(c3.p * c4.s),
                              std::fabs(c3.p * c4.p)}) *
              std::max(wbra, wket);
      break;
    }
    default: {
      const double h = E / eta;
      q.mag = c3.fourth * h * c4.fourth;
      keep = !(wket * q.mag <= cutpair);
      break;
    }
  }
  if (!keep) return false;
  q.k = k;
  q.l = l;
  q.eta = eta;
  q.h = E / eta;
  q.xQ = (expo3[k - 1] * f.g.xc + expo4[l - 1] * f.xD) / eta;
  q.yQ = f.g.yc;
  q.zQ = (expo3[k - 1] * f.g.zc + expo4[l - 1] * f.zD) / eta;
  for (int c = 0; c < 4; ++c)
    for (int d = 0; d < 4; ++d)
      q.cc[c * 4 + d] = (c < s.n3 && d < s.n4) ? lcoef(c3, c) * (s.n4 == 1 ? c4.s : lcoef(c4, d)) : 0.0;
  return true;
}

// Appends the quartet entries (bra pair, Rys argument) of ket pair q that pass the class's test.
void listQuartets(int cls, const KetPair& q, const std::vector<BraPair>& bra,
                  const Screening& screening, std::vector<Entry>& quart) {
  const double wbra = screening.wbra, wket = screening.wket, cutquart = screening.cutquart;
  const double eta = q.eta;
  const double rhoQ2 = q.xQ * q.xQ + q.yQ * q.yQ;
  const double rhoQ = std::sqrt(rhoQ2);
  for (size_t bi = 0; bi < bra.size(); ++bi) {
    const BraPair& b = bra[bi];
    const double ze = b.zeta + eta;
    if (cls == 11 && cutquart >= b.mag * std::sqrt(1.0 / ze) * q.mag) continue;
    if (cls == 12 && !(b.mag * std::sqrt(1.0 / ze) * q.mag * std::max(wbra, wket) > cutquart)) continue;
    const double rho = b.zeta * eta / ze;
    const double dz = b.Pz - q.zQ;
    const double T = (cls == 10 || cls == 11) ? rho * (dz * dz + rhoQ * rhoQ)
                                              : rho * (dz * dz + q.xQ * q.xQ + q.yQ * q.yQ);
    quart.push_back({static_cast<int>(bi), T});
  }
}

void dKernel(int cls, double* block, const ShellQuartet& quartet, const Screening& screening) {
  const ClassShape s = shapeOf(cls);
  const int nblock = 6 * s.n2 * s.n3 * s.n4;
  Frame f;
  frameOf(quartet, f);
  DWork& w = work();
  listBraPairs(cls, s, quartet, screening, f, w.bra);

  std::vector<double>& acc = w.acc;
  acc.assign(nblock, 0.0);
  w.ket.clear();
  w.quart.clear();
  auto rootsFor = [&](size_t first, size_t count) {
    w.X.resize(std::max<size_t>(count, 1));
    w.roots.resize(std::max<size_t>(count, 1) * 2 * s.nroots);
    for (size_t e = 0; e < count; ++e) w.X[e] = w.quart[first + e].T;
    rysrtd(static_cast<std::int32_t>(count), w.X.data(), w.roots.data(), s.nroots);
  };
  // Adds the ket pair's quartet entries first .. first+count-1, whose roots start at rootBase.
  auto accumulate = [&](const KetPair& q, size_t first, size_t count, size_t rootBase) {
    double Qx, Qy;
    effectiveQ(cls, q, Qx, Qy);
    for (size_t e = 0; e < count; ++e) {
      const BraPair& b = w.bra[w.quart[first + e].bra];
      const double W0 = b.C * q.h / std::sqrt(b.zeta + q.eta);
      const double* r = w.roots.data() + 2 * s.nroots * (rootBase + e);
      const QuartetRecips rc{1.0 / (b.zeta + q.eta), 0.5 / b.zeta, 0.5 / q.eta};
      for (int k = 0; k < s.nroots; ++k)
        addRoot(s, f, b, q, Qx, Qy, r[k], r[s.nroots + k], W0, rc, acc.data());
    }
  };
  std::vector<size_t>& ketFirst = w.ketFirst;
  ketFirst.clear();
  for (int k = 1; k <= quartet.sh[2].nprim; ++k)
    for (int l = 1; l <= quartet.sh[3].nprim; ++l) {
      KetPair q;
      if (!makeKetPair(cls, s, quartet, screening, f, k, l, q)) continue;
      const size_t first = w.quart.size();
      listQuartets(cls, q, w.bra, screening, w.quart);
      if (cls >= 11) {
        // One ket pair at a time: its own quartet list and one call for its roots.
        const size_t count = w.quart.size() - first;
        if (cls == 11 || count > 0) rootsFor(first, count);
        accumulate(q, first, count, 0);
        w.quart.resize(first);
      } else {
        ketFirst.push_back(first);
        w.ket.push_back(q);
      }
    }
  if (cls <= 10) {
    // Every quartet of the shell quartet in one call.
    rootsFor(0, w.quart.size());
    for (size_t kp = 0; kp < w.ket.size(); ++kp)
      accumulate(w.ket[kp], ketFirst[kp], w.bra.size(), ketFirst[kp]);
  }
  toMolecular(s, f, acc.data(), block);
}

}  // namespace

void eriSLSD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  dKernel(9, block, quartet, screening);
}
void eriSLLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  dKernel(10, block, quartet, screening);
}
void eriLLSD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  dKernel(11, block, quartet, screening);
}
void eriLLLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  dKernel(12, block, quartet, screening);
}

}  // namespace qv
