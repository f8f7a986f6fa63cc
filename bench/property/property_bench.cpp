// Times of the wave-function stage's steps on one molecule: overlap matrix, Mulliken charges,
// Mulliken (Mayer) and Lowdin bond orders, dipole; then natural atomic and bond orbitals (no
// peer). The density is that of orthonormal orbitals (S^-1/2 columns), which costs the analyses
// what a converged one does.
// Usage: qv_property_bench <molecule.xyz> <basis name>; prints "SECONDS <step> <t>" and "NBF <n>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/chem/elements.h"
#include "qv/integrals/dipole_moment.h"
#include "qv/integrals/overlap_matrix.h"
#include "qv/population/natural_bonds.h"
#include "qv/population/natural_orbitals.h"
#include "qv/population/population.h"
#include "qv/scf/scf_linalg.h"

using qv::basis::buildStandardBasis;
using qv::integrals::DipoleInput;
using qv::integrals::ovlmat;
using qv::population::aolist;
using qv::population::BondOrderInput;
using qv::population::mullikenPopulations;
using qv::population::NaoResult;
using qv::population::NboInput;
using qv::population::NboResult;
using qv::population::packedDensity;
using qv::scf::inverseSqrtOverlap;

using qv::chem::atomName2Num;
using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;

namespace {

double seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best of five runs of a step: the machine's other load only ever adds time.
template <class Step>
double best(Step step) {
  double t = 1e30;
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    t = std::min(t, seconds(t0));
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qv_property_bench <molecule.xyz> <basis>\n");
    return 2;
  }
  std::ifstream f(argv[1]);
  std::string line;
  std::getline(f, line);
  const int natoms = std::stoi(line);
  std::getline(f, line);
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::vector<std::string> labels;
  for (int a = 0; a < natoms; ++a) {
    std::getline(f, line);
    std::istringstream in(line);
    std::string sym;
    double x, y, w;
    in >> sym >> x >> y >> w;
    z.push_back(atomName2Num(sym.c_str()));
    for (double v : {x, y, w}) xyz.push_back(v * 1.8897259885789233);
    labels.push_back(sym + std::to_string(a + 1));
  }
  BasisSetBuffer buf(4000, 20000);
  const std::int32_t opts[2] = {0, 0};
  std::string name = argv[2];
  name.resize(15, ' ');
  buildStandardBasis(name, opts, natoms, z.data(), buf.get());
  BasisSet& b = buf.get();
  const std::int64_t n = b.nbf, ntri = n * (n + 1) / 2;
  std::printf("NBF %d\n", b.nbf);
  std::vector<double> S(static_cast<std::size_t>(ntri));
  std::printf("SECONDS overlap %.4f\n", best([&] {
                ovlmat(natoms, xyz.data(), b.nbf, b.nshell, b.shells.data(), b.nprim, b.exponents.data(),
                       b.coefficients.data(), 0, {}, 1LL << 40, -1, S.data());
              }));
  std::vector<double> X(static_cast<std::size_t>(n * n)), W(static_cast<std::size_t>(n * n)), eig(static_cast<std::size_t>(n));
  std::int32_t flag = 0;
  inverseSqrtOverlap(b.nbf, S.data(), X.data(), W.data(), eig.data(), flag);
  std::int32_t electrons = 0;
  for (std::int32_t v : z) electrons += v;
  std::vector<double> P(static_cast<std::size_t>(ntri));
  packedDensity(electrons / 2, b.nbf, 2.0, P.data(), X.data());
  std::vector<std::int32_t> fl(static_cast<std::size_t>(n)), atoms(static_cast<std::size_t>(n));
  aolist(b.nshell, b.shells.data(), b.nbf, fl.data(), atoms.data());
  std::vector<double> Ssq(static_cast<std::size_t>(n * n));
  for (std::int64_t i = 0, k = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j, ++k) Ssq[i + j * n] = Ssq[j + i * n] = S[k];
  std::vector<double> qa(static_cast<std::size_t>(n)), qb(static_cast<std::size_t>(n)), q(static_cast<std::size_t>(natoms));
  std::printf("SECONDS mulliken %.4f\n", best([&] {
                mullikenPopulations(0, natoms, b.nbf, z.data(), atoms.data(), P.data(), nullptr, Ssq.data(),
                                    qa.data(), qb.data(), q.data(), nullptr, {1, 0}, labels, {}, xyz.data());
              }));
  BondOrderInput in;
  in.atoms = {natoms, z.data(), xyz.data()};
  in.nbf = b.nbf;
  in.nshell = b.nshell;
  in.shells = b.shells.data();
  in.Spacked = S.data();
  in.Palpha = P.data();
  in.labels = &labels;
  in.bondorder = 2;
  std::printf("SECONDS bondorders %.4f\n", best([&] { bndord(in, 1LL << 40); }));
  DipoleInput d;
  d.atoms = {natoms, z.data(), xyz.data()};
  d.shells = b.shells.data();
  d.exponents = b.exponents.data();
  d.coefficients = b.coefficients.data();
  d.nprim = b.nprim;
  d.nshell = b.nshell;
  d.nbf = b.nbf;
  d.density = P.data();
  double mu[3];
  std::printf("SECONDS dipole %.4f\n", best([&] { mommat(d, 1LL << 40, mu); }));
  // Natural atomic orbitals of the same density (no peer): S P S first, as the driver forms it.
  std::vector<double> Psq(static_cast<std::size_t>(n * n)), PS(static_cast<std::size_t>(n * n)), SPS(static_cast<std::size_t>(n * n));
  for (std::int64_t i = 0, k = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j, ++k) Psq[i + j * n] = Psq[j + i * n] = P[k];
  auto t0 = std::chrono::steady_clock::now();
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t k = 0; k < n; ++k)
      for (std::int64_t i = 0; i < n; ++i) PS[i + j * n] += Psq[i + k * n] * Ssq[k + j * n];
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t k = 0; k < n; ++k)
      for (std::int64_t i = 0; i < n; ++i) SPS[i + j * n] += Ssq[i + k * n] * PS[k + j * n];
  NaoResult nao;
  naodrv(SPS.data(), nullptr, Ssq.data(), b.nbf, atoms.data(), fl.data(), natoms, z.data(), 0, z.data(), {}, nao);
  std::printf("SECONDS natural %.4f\n", seconds(t0));
  std::fflush(stdout);
  // Natural bond orbitals of the same density in the NAO basis, D = T^T (S P S) T (no peer). The
  // analysis prints its report to unit 6 as well; the script reads only the SECONDS lines.
  std::vector<double> ST(static_cast<std::size_t>(n * n)), D(static_cast<std::size_t>(n * n));
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t k = 0; k < n; ++k)
      for (std::int64_t i = 0; i < n; ++i) ST[i + j * n] += SPS[i + k * n] * nao.T[k + j * n];
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = 0; i < n; ++i) {
      double v = 0.0;
      for (std::int64_t k = 0; k < n; ++k) v += nao.T[k + i * n] * ST[k + j * n];
      D[i + j * n] = v;
    }
  t0 = std::chrono::steady_clock::now();
  NboInput nb;
  nb.natoms = natoms;
  nb.n = b.nbf;
  nb.D = D.data();
  nb.naoAtoms = nao.atom.data();
  nb.naoLabels = nao.label.data();
  nb.rydberg = nao.rydberg.data();
  nb.atomLabels = &labels;
  nb.ignoreWarnings = 1;
  nb.printLevel = -1;
  const NboResult r = nbodrv(nb);
  std::printf("\nSECONDS nbo %.4f\nNBOSTATUS %d\n", seconds(t0), r.status);
  return 0;
}
