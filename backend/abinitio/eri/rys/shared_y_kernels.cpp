// The shared-y kernels: Rys quadrature for quartets in one plane of constant y. Per root the x and
// z factors come from the two-dimensional recurrence with the centre offsets of that direction
// and the transfer to both centres of each pair; the y factor from the same recurrence with every
// offset zero, so it is a pure moment of the Rys variables and vanishes for odd powers.
#include "qv/rys/eri_shared_y.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "qv/rys/rys_roots.h"

using qv::chem::PrimCoefRecord;
using qv::eri::QuartetShell;
using qv::eri::Screening;
using qv::eri::ShellQuartet;
using qv::eri::kTwoPiToFiveHalves;

namespace qv::rys {

namespace {

// Powers of x, y and z of a component, and which coefficient it takes (0: the s or d one, 1: the
// p one of an L shell).
struct Component {
  int px, py, pz, part;
};
constexpr Component kComponentsS[1] = {{0, 0, 0, 0}};
constexpr Component kComponentsL[4] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
constexpr Component kComponentsD[6] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0},
                                       {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}};

constexpr int angular(int type) { return type == 0 ? 0 : type == 1 ? 1 : 2; }
constexpr int count(int type) { return type == 0 ? 1 : type == 1 ? 4 : 6; }
constexpr const Component* components(int type) {
  return type == 0 ? kComponentsS : type == 1 ? kComponentsL : kComponentsD;
}

// Coefficient of primitive p for a component part: S and L read the s (part 0) or p column, D
// its d column.
inline double coefficient(const QuartetShell& s, int type, int p, int part) {
  const PrimCoefRecord& c = s.coef[p];
  if (type == 2) return c.d;
  return part == 0 ? c.s : c.p;
}

struct Pair {
  double T, zeta, Px, Pz, a, b;
  double factor;   // E(i, j) over the total exponent
  double c[2][2];  // coefficient products by the parts of the two shells
};

// The surviving primitive pairs of shells s and t (types ts, tt), in loop order.
void pairsOf(const QuartetShell& s, int ts, const QuartetShell& t, int tt, const Screening& sc, double cut,
             std::vector<Pair>& out) {
  out.clear();
  const double dx = s.cen[0] - t.cen[0], dz = s.cen[2] - t.cen[2], r2 = dx * dx + dz * dz;
  for (int i = 0; i < s.nprim; ++i)
    for (int j = 0; j < t.nprim; ++j) {
      const double a = s.expo[i], b = t.expo[j], zeta = a + b;
      const double T = a * b / zeta * r2;
      if (T > cut) continue;
      Pair p;
      p.T = T;
      p.zeta = zeta;
      p.a = a;
      p.b = b;
      p.Px = (a * s.cen[0] + b * t.cen[0]) / zeta;
      p.Pz = (a * s.cen[2] + b * t.cen[2]) / zeta;
      p.factor = sc.primPairFactor[(s.poff + i) + static_cast<std::int64_t>(sc.pairld) * (t.poff + j)] / zeta;
      for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) p.c[x][y] = coefficient(s, ts, i, x) * coefficient(t, tt, j, y);
      out.push_back(p);
    }
}

// The kernel of the quartet types (T1 T2 | T3 T4), T1 a D shell.
template <int T1, int T2, int T3, int T4>
class SharedY {
 public:
  static constexpr int l1 = angular(T1), l2 = angular(T2), l3 = angular(T3), l4 = angular(T4);
  static constexpr int nroots = (l1 + l2 + l3 + l4) / 2 + 1;
  static constexpr int nbra = l1 + l2 + 1, nket = l3 + l4 + 1;
  static constexpr int d2 = l2 + 1, d3 = l3 + 1, d4 = l4 + 1;
  static constexpr int ntab = (l1 + 1) * d2 * d3 * d4;
  static constexpr int m1 = count(T1), m2 = count(T2), m3 = count(T3), m4 = count(T4);
  static constexpr int nblock = m1 * m2 * m3 * m4;

  // Every element even in y: its place in the block, the table entries of its x, y and z factors
  // and the coefficient parts of its four components.
  struct Element {
    int at, ix, iy, iz, p1, p2, p3, p4;
  };

  static const std::vector<Element>& elements() {
    static const std::vector<Element> list = [] {
      std::vector<Element> v;
      const Component *c1 = components(T1), *c2 = components(T2), *c3 = components(T3), *c4 = components(T4);
      auto entry = [](int a, int b, int c, int e) { return ((a * d2 + b) * d3 + c) * d4 + e; };
      for (int k1 = 0; k1 < m1; ++k1)
        for (int k2 = 0; k2 < m2; ++k2)
          for (int k3 = 0; k3 < m3; ++k3)
            for (int k4 = 0; k4 < m4; ++k4) {
              const Component &a = c1[k1], &b = c2[k2], &c = c3[k3], &d = c4[k4];
              if ((a.py + b.py + c.py + d.py) % 2 != 0) continue;
              v.push_back({k4 + m4 * (k3 + m3 * (k2 + m2 * k1)), entry(a.px, b.px, c.px, d.px),
                           entry(a.py, b.py, c.py, d.py), entry(a.pz, b.pz, c.pz, d.pz), a.part, b.part, c.part,
                           d.part});
            }
      return v;
    }();
    return list;
  }

  static void run(double* block, const ShellQuartet& q, const Screening& sc, double cut) {
    std::fill(block, block + nblock, 0.0);
    static thread_local std::vector<Pair> bra, ket;  // one set per Fock-build thread
    pairsOf(q.sh[0], T1, q.sh[1], T2, sc, cut, bra);
    if (bra.empty()) return;
    pairsOf(q.sh[2], T3, q.sh[3], T4, sc, cut, ket);
    const double* A = q.sh[0].cen;
    const double* B = q.sh[1].cen;
    const double* C = q.sh[2].cen;
    const double* D = q.sh[3].cen;
    const double ABx = A[0] - B[0], ABz = A[2] - B[2], CDx = C[0] - D[0], CDz = C[2] - D[2];
    const std::vector<Element>& els = elements();
    double Ix[nroots][ntab], Iy[nroots][ntab], Iz[nroots][ntab], w[nroots];
    double roots[2 * nroots];
    for (const Pair& k : ket) {
      for (const Pair& p : bra) {
        if (p.T + k.T > cut) continue;
        const double zeta = p.zeta, eta = k.zeta, rho = zeta * eta / (zeta + eta);
        const double Qx = k.Px, Qz = k.Pz;
        const double T = rho * ((p.Px - Qx) * (p.Px - Qx) + (p.Pz - Qz) * (p.Pz - Qz));
        rysRootsWeights(T, roots, nroots);
        const double W = kTwoPiToFiveHalves * sc.multiplier * p.factor * k.factor * std::sqrt(1.0 / (zeta + eta));
        for (int r = 0; r < nroots; ++r) {
          const double t2 = roots[r];
          w[r] = roots[nroots + r];
          const double u = rho * t2 / (1.0 - t2), H = u / (eta + u), den = zeta + eta * H;
          const double s1 = 0.5 / den, s2 = 0.5 / (eta + u);
          const double B10 = s1, B00 = H * s1, B01 = H * H * s1 + s2;
          const double Sx = (zeta * p.Px + eta * H * Qx) / den, Sz = (zeta * p.Pz + eta * H * Qz) / den;
          const double gc = k.b / (eta + u), gd = k.a / (eta + u);  // exponents of the ket primitives
          directionTable(Sx - A[0], H * (Sx - C[0]) - gc * CDx, H * (Sx - D[0]) + gd * CDx, ABx, B10, B00, B01,
                         Ix[r]);
          directionTable(Sz - A[2], H * (Sz - C[2]) - gc * CDz, H * (Sz - D[2]) + gd * CDz, ABz, B10, B00, B01,
                         Iz[r]);
          directionTable(0.0, 0.0, 0.0, 0.0, B10, B00, B01, Iy[r]);
        }
        double cf[2][2][2][2];
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c)
              for (int d = 0; d < 2; ++d) cf[a][b][c][d] = W * p.c[a][b] * k.c[c][d];
        for (const Element& e : els) {
          double v = 0.0;
          for (int r = 0; r < nroots; ++r) v += w[r] * Ix[r][e.ix] * Iy[r][e.iy] * Iz[r][e.iz];
          block[e.at] += cf[e.p1][e.p2][e.p3][e.p4] * v;
        }
      }
    }
  }

 private:
  // One direction of one root: G(n, m) = E[(X + c00)^n (V + d00)^m] by the recurrence, then the
  // transfer to the second centre of each pair (offsets ab, and dD - d00 on the ket).
  static void directionTable(double c00, double d00, double dD, double ab, double B10, double B00, double B01,
                             double* out) {
    double G[nbra][nket];
    G[0][0] = 1.0;
    for (int n = 1; n < nbra; ++n)
      G[n][0] = c00 * G[n - 1][0] + (n > 1 ? (n - 1) * B10 * G[n - 2][0] : 0.0);
    for (int m = 1; m < nket; ++m)
      for (int n = 0; n < nbra; ++n)
        G[n][m] = d00 * G[n][m - 1] + (m > 1 ? (m - 1) * B01 * G[n][m - 2] : 0.0) +
                  (n > 0 ? n * B00 * G[n - 1][m - 1] : 0.0);
    // Bra transfer: I(a, b; m) for a + b < nbra.
    double Hb[nbra][d2][nket];
    for (int a = 0; a < nbra; ++a)
      for (int m = 0; m < nket; ++m) Hb[a][0][m] = G[a][m];
    for (int b = 1; b < d2; ++b)
      for (int a = 0; a + b < nbra; ++a)
        for (int m = 0; m < nket; ++m) Hb[a][b][m] = Hb[a + 1][b - 1][m] + ab * Hb[a][b - 1][m];
    const double cd = dD - d00;
    for (int a = 0; a <= l1; ++a)
      for (int b = 0; b < d2; ++b) {
        double K[nket][d4];
        for (int m = 0; m < nket; ++m) K[m][0] = Hb[a][b][m];
        for (int e = 1; e < d4; ++e)
          for (int c = 0; c + e < nket; ++c) K[c][e] = K[c + 1][e - 1] + cd * K[c][e - 1];
        for (int c = 0; c < d3; ++c)
          for (int e = 0; e < d4; ++e) out[((a * d2 + b) * d3 + c) * d4 + e] = K[c][e];
      }
  }
};

// Every class drops a primitive pair from an exponent argument of 30 on (e^-30, 1e-13). Class 18
// once cut at 21 (e^-21, 8e-10): its (ld|ld) quartets of SF6 in 6-31G* then put the stored
// integrals' energy 2.7e-8 hartree off the direct one.
constexpr double kCut = 30.0;

}  // namespace

double sharedYCut(std::int32_t) { return kCut; }

void eriSSSDxz(double* block, const ShellQuartet& q, const Screening& sc) { SharedY<2, 0, 0, 0>::run(block, q, sc, kCut); }
void eriSSLDxz(double* block, const ShellQuartet& q, const Screening& sc) { SharedY<2, 1, 0, 0>::run(block, q, sc, kCut); }
void eriSSDDxz(double* block, const ShellQuartet& q, const Screening& sc, std::int32_t) {
  SharedY<2, 2, 0, 0>::run(block, q, sc, kCut);
}
void eriSDSDxz(double* block, const ShellQuartet& q, const Screening& sc, std::int32_t) {
  SharedY<2, 0, 2, 0>::run(block, q, sc, kCut);
}
void eriSDLDxz(double* block, const ShellQuartet& q, const Screening& sc) { SharedY<2, 1, 2, 0>::run(block, q, sc, kCut); }
void eriLLDDxz(double* block, const ShellQuartet& q, const Screening& sc, std::int32_t, std::int32_t) {
  SharedY<2, 2, 1, 1>::run(block, q, sc, kCut);
}
void eriLDLDxz(double* block, const ShellQuartet& q, const Screening& sc, std::int32_t) {
  SharedY<2, 1, 2, 1>::run(block, q, sc, kCut);
}
void eriSDDDxz(double* block, const ShellQuartet& q, const Screening& sc, std::int32_t) {
  SharedY<2, 2, 2, 0>::run(block, q, sc, kCut);
}
void eriLDDDxz(double* block, const ShellQuartet& q, const Screening& sc, std::int32_t) {
  SharedY<2, 2, 2, 1>::run(block, q, sc, kCut);
}
void eriDDDDxz(double* block, const ShellQuartet& q, const Screening& sc, std::int32_t, std::int32_t, std::int32_t) {
  SharedY<2, 2, 2, 2>::run(block, q, sc, kCut);
}

}  // namespace qv::rys
