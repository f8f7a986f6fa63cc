// The minimal Slater-type basis of a semi-empirical wave function (three Gaussians per function)
// and the transformation of its orbitals onto that basis.
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/basis/basis_print.h"
#include "qv/guess/guess.h"
#include "qv/numeric/ssqeig.h"

using qv::chem::MoleculeView;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellBasis;
using qv::chem::ShellRecord;
using qv::chem::kShellD;
using qv::chem::kShellL;
using qv::chem::kShellS;
using qv::numeric::ssqeig_ab;

namespace qv::guess {

namespace {

// Process-wide exponents and coefficients of the semi-empirical basis.
double gAlpha[108], gCoef[108];

// Three-Gaussian least-squares fits of single Slater functions: (n, l) -> alpha, d.
struct StoFit {
  int n, l;
  double a[3], d[3];
};
constexpr StoFit kFits[] = {
    {1, 0, {2.227660584, 0.4057711562, 0.1098175104}, {0.1543289673, 0.5353281423, 0.4446345422}},
    {2, 0, {2.581578398, 0.1567622104, 0.06018332272}, {-0.05994474934, 0.5960385398, 0.4581786291}},
    {3, 0, {0.5641487709, 0.06924421391, 0.03269529097}, {-0.1782577972, 0.8612761663, 0.2261841969}},
    {4, 0, {0.2267938753, 0.04448178019, 0.02195294664}, {-0.3349048323, 1.056744667, 0.125666168}},
    {5, 0, {0.1080198458, 0.04408119382, 0.0261081181}, {-0.6617401158, 0.7467595004, 0.7146490945}},
    {2, 1, {0.9192379002, 0.2359194503, 0.08009805746}, {0.1623948553, 0.5661708862, 0.4223071752}},
    {3, 1, {2.692880368, 0.1489359592, 0.0573958504}, {-0.01061945788, 0.5218564264, 0.5450015143}},
    {4, 1, {0.485969222, 0.07430216918, 0.03653340923}, {-0.06147823411, 0.6604172234, 0.3932639495}},
    {5, 1, {0.2127482317, 0.0472964862, 0.02604865324}, {-0.1389529695, 0.8076691064, 0.2726029342}},
    {3, 2, {0.5229112225, 0.1639595876, 0.06386630021}, {0.168659606, 0.5847884817, 0.4056779523}},
    {4, 2, {0.1777717219, 0.0804064735, 0.03949855551}, {0.2308552718, 0.6042409177, 0.2595768926}},
};

// Slater exponents of the inner shells (1s, 2sp, 3sp, 4sp, 3d, 4d) for Z = 3..54; 0 where unused.
constexpr double kCoreZeta[52][6] = {
    {2.69, 0, 0, 0, 0, 0},       {3.68, 0, 0, 0, 0, 0},       {4.68, 0, 0, 0, 0, 0},
    {5.67, 0, 0, 0, 0, 0},       {6.67, 0, 0, 0, 0, 0},       {7.66, 0, 0, 0, 0, 0},
    {8.65, 0, 0, 0, 0, 0},       {9.64, 0, 0, 0, 0, 0},       {10.61, 3.48, 0, 0, 0, 0},
    {11.59, 3.9, 0, 0, 0, 0},    {12.56, 4.36, 0, 0, 0, 0},   {13.53, 4.83, 0, 0, 0, 0},
    {14.5, 5.31, 0, 0, 0, 0},    {15.47, 5.79, 0, 0, 0, 0},   {16.43, 6.26, 0, 0, 0, 0},
    {17.4, 6.74, 0, 0, 0, 0},    {18.61, 7.26, 2.75, 0, 0, 0}, {19.58, 7.74, 3.01, 0, 0, 0},
    {20.56, 8.22, 3.21, 0, 1.1, 0}, {21.54, 8.7, 3.44, 0, 1.9, 0}, {22.53, 9.18, 3.67, 0, 2.55, 0},
    {23.52, 9.66, 3.89, 0, 3.05, 0}, {24.5, 10.13, 4.11, 0, 3.45, 0}, {25.49, 10.61, 4.33, 0, 3.75, 0},
    {26.44, 11.07, 4.56, 0, 4.1, 0}, {27.46, 11.56, 4.76, 0, 4.35, 0}, {28.44, 12.04, 4.98, 0, 4.6, 0},
    {29.43, 12.52, 5.19, 0, 4.9, 0}, {30.42, 12.99, 5.26, 0, 5.26, 0}, {31.4, 13.47, 5.58, 0, 5.58, 0},
    {32.39, 13.94, 5.9, 0, 5.9, 0},  {33.37, 14.4, 6.22, 0, 6.22, 0},  {34.36, 14.87, 6.54, 0, 6.54, 0},
    {35.34, 15.34, 6.86, 0, 6.86, 0}, {36.32, 15.81, 7.18, 3.02, 7.18, 0}, {37.31, 16.28, 7.49, 3.16, 7.49, 0},
    {38.29, 16.75, 7.82, 3.3, 7.82, 3.3}, {39.26, 17.22, 8.14, 3.43, 8.14, 3.43},
    {40.24, 17.69, 8.46, 3.57, 8.46, 3.57}, {41.22, 18.16, 8.78, 3.7, 8.78, 3.7},
    {42.2, 18.63, 9.1, 3.84, 9.1, 3.84},   {43.18, 19.1, 9.42, 3.97, 9.42, 3.97},
    {44.16, 19.57, 9.74, 4.11, 9.74, 4.11}, {45.14, 20.04, 10.06, 4.24, 10.06, 4.24},
    {46.12, 20.51, 10.38, 4.38, 10.38, 4.38}, {47.1, 20.98, 10.7, 4.51, 10.7, 4.51},
    {48.12, 21.33, 11.08, 4.65, 11.08, 4.65}, {49.1, 21.79, 11.39, 4.89, 11.39, 4.89},
    {50.08, 22.25, 11.71, 5.12, 11.71, 5.12}, {51.07, 22.71, 12.03, 5.36, 12.03, 5.36},
    {52.05, 23.17, 12.35, 5.59, 12.35, 5.59}, {53.03, 23.63, 12.66, 5.82, 12.66, 5.82},
};
enum { k1s, k2sp, k3sp, k4sp, k3d, k4d };

bool validD(std::int32_t z) { return (z >= 11 && z <= 18) || (z >= 21 && z <= 36) || (z >= 39 && z <= 54); }
bool valenceD(std::int32_t z, bool dMethod) { return dMethod && validD(z) && hasdorb(z) != 0; }

// One shell of the minimal basis: principal n, angular l, Slater exponent.
struct MinShell {
  int n, l;
  double zeta;
};

std::vector<MinShell> atomShells(std::int32_t z, const double* zs, const double* zp, const double* zd, bool dMethod) {
  std::vector<MinShell> s;
  if (z < 3) {
    s.push_back({1, 0, zs[0]});
    return s;
  }
  const double* c = kCoreZeta[z - 3];
  const bool vd = valenceD(z, dMethod);
  s.push_back({1, 0, c[k1s]});
  if (z <= 10) {
    s.push_back({2, 0, zs[z - 1]});
    s.push_back({2, 1, zp[z - 1]});
    return s;
  }
  s.push_back({2, 0, c[k2sp]});
  s.push_back({2, 1, c[k2sp]});
  if (z <= 18) {
    s.push_back({3, 0, zs[z - 1]});
    s.push_back({3, 1, zp[z - 1]});
    if (vd) s.push_back({3, 2, zd[z - 1]});
    return s;
  }
  s.push_back({3, 0, c[k3sp]});
  s.push_back({3, 1, c[k3sp]});
  if (z <= 20) {
    s.push_back({4, 0, zs[z - 1]});
    s.push_back({4, 1, zp[z - 1]});
    return s;
  }
  if (z <= 36) {
    if (!vd) s.push_back({3, 2, c[k3d]});
    s.push_back({4, 0, zs[z - 1]});
    s.push_back({4, 1, zp[z - 1]});
    if (vd) s.push_back({3, 2, zd[z - 1]});
    return s;
  }
  s.push_back({3, 2, c[k3d]});
  s.push_back({4, 0, c[k4sp]});
  s.push_back({4, 1, c[k4sp]});
  if (z <= 38) {
    s.push_back({5, 0, zs[z - 1]});
    s.push_back({5, 1, zp[z - 1]});
    return s;
  }
  if (!vd) s.push_back({4, 2, c[k4d]});
  s.push_back({5, 0, zs[z - 1]});
  s.push_back({5, 1, zp[z - 1]});
  if (vd) s.push_back({4, 2, zd[z - 1]});
  return s;
}

}  // namespace

void stotab() {
  std::memset(gAlpha, 0, sizeof gAlpha);
  std::memset(gCoef, 0, sizeof gCoef);
  for (const StoFit& f : kFits)
    for (int k = 1; k <= 3; ++k) {
      const int pos = 36 * f.l + 6 * (f.n - 1) + k;
      gAlpha[pos - 1] = f.a[k - 1];
      gCoef[pos - 1] = f.d[k - 1];
    }
}
const double* stoalpha() { return gAlpha; }
const double* stocoef() { return gCoef; }

MinimalBasisSize minimalBasisSize(std::int32_t z, bool dMethod) {
  const bool vd = valenceD(z, dMethod);
  if (z < 3) return {1, 1, 3, 1};
  if (z <= 10) return {3, 5, 15, 4};
  if (z <= 18) return vd ? MinimalBasisSize{6, 14, 42, 9} : MinimalBasisSize{5, 9, 27, 4};
  if (z <= 20) return {7, 13, 39, 4};
  if (z <= 36) return {8, 18, 54, vd ? 9 : 4};
  if (z <= 38) return {10, 22, 66, 4};
  return {11, 27, 81, vd ? 9 : 4};
}

void sebasis(std::int32_t natoms, const std::int32_t* z, std::int32_t nprimPerShell, const SeParameters& params,
             const double* coef, const double* alpha, ShellRecord* shells, double* exps, PrimCoefRecord* coefs,
             std::int32_t dMethod, std::int32_t& fail) {
  const double *zs = params.zs, *zp = params.zp, *zd = params.zd;
  fail = 0;
  std::int32_t ns = 0, np = 0;
  for (std::int32_t ia = 1; ia <= natoms; ++ia) {
    for (const MinShell& s : atomShells(z[ia - 1], zs, zp, zd, dMethod != 0)) {
      const std::int32_t type = s.l == 0 ? kShellS : s.l == 1 ? kShellL : kShellD;
      shells[ns++] = ShellRecord{type, nprimPerShell, np + 1, ia, s.l == 0 ? 0 : 1};
      for (std::int32_t k = 1; k <= nprimPerShell; ++k) {
        const int pos = 36 * s.l + 6 * (s.n - 1) + k;
        exps[np] = alpha[pos - 1] * s.zeta * s.zeta;
        PrimCoefRecord c{0.0, 0.0, 0.0, 0.0};
        (s.l == 0 ? c.s : s.l == 1 ? c.p : c.d) = coef[pos - 1];
        coefs[np] = c;
        ++np;
      }
    }
  }
  for (std::int32_t k = 0; k < np; ++k) {
    const double a = exps[k];
    if (!(a > 0.0)) {
      if (fail == 0) {
        basis::printLine("");
        basis::printLine("  Unable to read in wavefunction from archive due to missing basis set term.");
        basis::printLine("  Use GUESS=CORE");
      }
      fail = 1;
      continue;
    }
    coefs[k].s *= 0.712705470355 * std::pow(a, 0.75);
    coefs[k].p *= 1.42541094071 * std::pow(a, 1.25);
    coefs[k].d *= 1.64592278065 * std::pow(a, 1.75);
  }
}

void seexpand(std::int32_t natoms, const std::int32_t* z, std::int32_t nA, std::int32_t nSE, std::int32_t* marks,
              std::int32_t flags, std::int32_t sw, const double* seAlpha, const double* seBeta,
              double* alpha, double* beta, std::int32_t dMethod) {
  const std::int64_t na = nA, nse = nSE;
  // marks(h): 0 core, j > 0 the j-th valence function.
  std::int32_t h = 0, j = 0, ncore = 0;
  for (std::int32_t ia = 0; ia < natoms; ++ia) {
    const MinimalBasisSize s = minimalBasisSize(z[ia], dMethod != 0);
    for (std::int32_t f = 0; f < s.functions; ++f) marks[h++] = f < s.functions - s.seFunctions ? 0 : ++j;
    ncore += s.functions - s.seFunctions;
  }
  auto one = [&](const double* se, double* out) {
    std::memset(out, 0, sizeof(double) * static_cast<std::size_t>(na * na));
    if ((sw & 1) == 0) {  // copy unchanged
      for (std::int64_t c = 0; c < nse; ++c)
        for (std::int64_t r = 0; r < nse; ++r) out[r + na * c] = se[r + nse * c];
      return;
    }
    for (std::int64_t row = 0; row < na; ++row)
      if (marks[row] > 0)
        for (std::int64_t c = 0; c < nse; ++c) out[row + na * (ncore + c)] = se[(marks[row] - 1) + nse * c];
    std::int32_t core = 0;
    for (std::int64_t row = 0; row < na; ++row)
      if (marks[row] == 0) out[row + na * core++] = 1.0;
  };
  one(seAlpha, alpha);
  if (flags & 1) one(seBeta, beta);
}

std::int32_t semotrn(const MoleculeView& mol, const ShellBasis& minimal, std::int32_t nSE, const SemotrnWork& work,
                     std::int32_t flags, std::int32_t sw, const double* seAlpha, const double* seBeta, double* alpha,
                     double* beta, std::int32_t dMethod) {
  const std::int32_t nA = minimal.nbf;
  const std::int64_t n = nA;
  double* sScratch = work.s;
  double* eig = work.eig;
  double* xScratch = work.x;
  seexpand(mol.natoms, mol.z, nA, nSE, reinterpret_cast<std::int32_t*>(xScratch), flags, sw, seAlpha, seBeta, alpha,
           beta, dMethod);
  minovl(mol, minimal, sScratch);
  ssqeig_ab(nA, sScratch, eig);
  const double largest = n > 0 ? eig[n - 1] : 0.0;
  for (std::int64_t l = 0; l < n; ++l) {
    // Atoms on top of each other: an eigenvalue that is zero up to rounding has no S^-1/2.
    if (!(eig[l] > 1e-14 * largest)) {
      basis::printFramed({"  Minimal-basis overlap matrix is singular; archive orbitals not used"});
      return 1;
    }
  }
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::int64_t l = 0; l < n; ++l) s += sScratch[i + n * l] * sScratch[j + n * l] / std::sqrt(eig[l]);
      xScratch[i + n * j] = s;
    }
  std::vector<double> r(static_cast<std::size_t>(n * n));
  auto apply = [&](double* c) {
    for (std::int64_t j = 0; j < n; ++j)
      for (std::int64_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::int64_t l = 0; l < n; ++l) s += xScratch[i + n * l] * c[l + n * j];
        r[i + n * j] = std::abs(s) < 1e-4 ? 0.0 : s;
      }
    std::memcpy(c, r.data(), sizeof(double) * r.size());
  };
  apply(alpha);
  if (flags & 1) apply(beta);
  return 0;
}

}  // namespace qv::guess
