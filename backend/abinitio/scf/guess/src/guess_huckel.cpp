// The Hueckel guess over a minimal basis, the HOMO/LUMO exchange and mixing of guess orbitals, and
// the retired semi-empirical guess.
#include <cstring>
#include <vector>

#include "qv/basis/basis_print.h"
#include "qv/farray/farray.h"
#include "qv/fortio/fortio.h"
#include "qv/guess/guess.h"
#include "qv/common/job_stop.h"
#include "qv/scf/scf_linalg.h"

using qv::common::jobStop;
using qv::farray::F2;
using qv::farray::packedIndex;
using qv::scf::diagonaliseFock;
using qv::scf::diagonaliseFockOneBlock;

namespace qv::guess {

namespace {

// Diagonal energies (hartree) of the minimal-basis orbitals 1s, 2s, 2p, 3s, 3p, 3d, 4s, 4p, 4d, 5s,
// 5p by atomic number; which of them an atom has is set by orbitalsOf.
constexpr double kAoEnergy[54][11] = {
    {-0.54, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 1
    {-0.74, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 2
    {-2.88, -0.3, -0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 3
    {-5.12, -0.68, -0.24, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 4
    {-8.0, -1.1, -0.33, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 5
    {-11.52, -1.55, -0.37, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 6
    {-15.68, -1.86, -0.42, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 7
    {-20.48, -2.5, -0.46, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 8
    {-25.92, -3.0, -0.52, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 9
    {-32.0, -3.5, -0.6, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 10
    {-38.72, -5.99, -2.05, -0.57, -0.11, 11.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 11
    {-46.08, -7.78, -2.66, -0.79, -0.25, 12.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 12
    {-54.08, -9.89, -3.38, -0.91, -0.37, 13.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 13
    {-62.72, -12.35, -4.23, -1.3, -0.7, 14.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 14
    {-72.0, -15.19, -5.19, -1.5, -0.9, 15.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 15
    {-81.92, -18.43, -6.31, -1.8, -1.1, 16.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 16
    {-92.48, -22.11, -7.57, -2.1, -1.3, 17.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 17
    {-103.68, -26.24, -8.98, -2.4, -1.5, 18.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // 18
    {-133.53, -14.49, -11.52, -1.75, -0.95, 0.0, -0.15, 0.0, 0.0, 0.0, 0.0},  // 19
    {-149.36, -16.82, -13.69, -2.25, -1.34, 0.0, -0.2, 0.0, 0.0, 0.0, 0.0},  // 20
    {-165.9, -19.08, -15.67, -2.57, -1.57, -0.34, -0.21, 0.0, 0.0, 0.0, 0.0},  // 21
    {-183.27, -21.42, -17.79, -2.87, -1.79, -0.44, -0.22, 0.0, 0.0, 0.0, 0.0},  // 22
    {-201.5, -23.87, -20.02, -3.18, -2.02, -0.51, -0.23, 0.0, 0.0, 0.0, 0.0},  // 23
    {-220.59, -26.44, -22.36, -3.5, -2.25, -0.57, -0.24, 0.0, 0.0, 0.0, 0.0},  // 24
    {-240.53, -29.11, -24.81, -3.82, -2.48, -0.64, -0.25, 0.0, 0.0, 0.0, 0.0},  // 25
    {-261.37, -31.94, -27.41, -4.17, -2.74, -0.65, -0.26, 0.0, 0.0, 0.0, 0.0},  // 26
    {-283.07, -34.87, -30.12, -4.52, -3.01, -0.68, -0.27, 0.0, 0.0, 0.0, 0.0},  // 27
    {-305.62, -37.92, -32.94, -4.89, -3.28, -0.71, -0.28, 0.0, 0.0, 0.0, 0.0},  // 28
    {-329.03, -41.08, -35.88, -5.26, -3.56, -0.74, -0.28, 0.0, 0.0, 0.0, 0.0},  // 29
    {-353.3, -44.36, -38.92, -5.64, -3.84, -0.78, -0.29, 0.0, 0.0, 0.0, 0.0},  // 30
    {-378.82, -48.17, -42.49, -6.39, -4.48, -1.19, -0.42, -0.21, 0.0, 0.0, 0.0},  // 31
    {-405.24, -52.15, -46.34, -7.19, -5.16, -1.63, -0.55, -0.29, 0.0, 0.0, 0.0},  // 32
    {-432.59, -56.31, -50.15, -8.03, -5.88, -2.11, -0.69, -0.37, 0.0, 0.0, 0.0},  // 33
    {-460.87, -60.67, -54.27, -8.93, -6.66, -2.65, -0.84, -0.4, 0.0, 0.0, 0.0},  // 34
    {-490.06, -65.2, -58.55, -9.87, -7.48, -3.22, -0.99, -0.46, 0.0, 0.0, 0.0},  // 35
    {-520.16, -69.9, -63.01, -10.85, -8.33, -3.83, -1.15, -0.52, 0.0, 0.0, 0.0},  // 36
    {-551.46, -75.05, -67.91, -12.13, -9.49, -4.73, -1.52, -0.81, 0.0, -0.138, 0.0},  // 37
    {-583.69, -80.39, -73.0, -13.48, -10.7, -5.69, -1.9, -1.1, 0.0, -0.178, 0.0},  // 38
    {-616.75, -85.81, -78.16, -14.76, -11.85, -6.6, -2.16, -1.3, -0.25, -0.196, 0.0},  // 39
    {-650.71, -91.38, -83.48, -16.06, -13.02, -7.52, -2.42, -1.49, -0.34, -0.207, 0.0},  // 40
    {-685.57, -97.11, -88.96, -17.38, -14.21, -8.46, -2.66, -1.67, -0.4, -0.216, 0.0},  // 41
    {-721.36, -103.01, -94.6, -18.74, -15.44, -9.44, -2.91, -1.86, -0.47, -0.224, 0.0},  // 42
    {-758.04, -109.07, -100.4, -20.13, -16.7, -10.44, -3.15, -2.04, -0.54, -0.231, 0.0},  // 43
    {-795.67, -115.32, -106.4, -21.58, -18.01, -11.5, -3.41, -2.24, -0.57, -0.239, 0.0},  // 44
    {-834.21, -121.74, -112.56, -23.06, -19.36, -13.36, -3.67, -2.44, -0.61, -0.247, 0.0},  // 45
    {-873.66, -128.33, -118.89, -24.57, -20.74, -13.72, -3.93, -2.64, -0.66, -0.253, 0.0},  // 46
    {-914.03, -135.08, -125.38, -26.12, -22.15, -14.88, -4.19, -2.84, -0.71, -0.259, 0.0},  // 47
    {-955.36, -142.06, -132.1, -27.74, -23.63, -16.1, -4.45, -3.05, -0.76, -0.265, 0.0},  // 48
    {-997.8, -149.4, -139.17, -29.62, -25.37, -17.59, -4.98, -3.51, -1.06, -0.372, -0.197},  // 49
    {-1041.2, -156.98, -146.49, -31.6, -27.21, -19.16, -5.51, -3.97, -1.37, -0.476, -0.265},  // 50
    {-1085.6, -164.76, -154.0, -33.64, -29.11, -20.8, -6.06, -4.44, -1.69, -0.582, -0.335},  // 51
    {-1130.9, -172.76, -161.73, -35.76, -31.08, -22.51, -6.65, -4.95, -2.04, -0.7, -0.36},  // 52
    {-1177.2, -180.95, -169.66, -37.93, -33.12, -24.28, -7.24, -5.47, -2.4, -0.821, -0.403},  // 53
    {-1224.4, -189.34, -177.78, -40.18, -35.22, -26.12, -7.86, -6.01, -2.78, -0.944, -0.457},  // 54
};
enum { o1s, o2s, o2p, o3s, o3p, o3d, o4s, o4p, o4d, o5s, o5p };

std::vector<int> orbitalsOf(std::int32_t z, bool sto3gStar) {
  if (z <= 2) return {o1s};
  if (z <= 10) return {o1s, o2s, o2p};
  if (z <= 18) {
    if (sto3gStar) return {o1s, o2s, o2p, o3s, o3p, o3d};
    return {o1s, o2s, o2p, o3s, o3p};
  }
  if (z <= 20) return {o1s, o2s, o2p, o3s, o3p, o4s, o4p};
  if (z <= 36) return {o1s, o2s, o2p, o3s, o3p, o3d, o4s, o4p};
  if (z <= 38) return {o1s, o2s, o2p, o3s, o3p, o3d, o4s, o4p, o5s, o5p};
  return {o1s, o2s, o2p, o3s, o3p, o3d, o4s, o4p, o4d, o5s, o5p};
}

int multiplicity(int orb) { return orb == o2p || orb == o3p || orb == o4p || orb == o5p ? 3 : orb == o3d || orb == o4d ? 5 : 1; }

}  // namespace

void huckel(std::int32_t natoms, const std::int32_t* z, std::int32_t n, std::int32_t sto3gStar, const double* S,
            const double* X, double* scratch, double* orbitals, double* energies, const GuessBlocks& blocks,
            double* scratch2, std::int32_t printLevel) {
  if (printLevel >= 2) {
    basis::printLine("");
    basis::printLine("  Huckel Guess");
  }
  std::vector<double> e;
  for (std::int32_t a = 0; a < natoms; ++a) {
    if (z[a] < 1 || z[a] > 54) {  // no entries: the count cannot match
      e.clear();
      e.resize(static_cast<std::size_t>(n) + 1);
      break;
    }
    for (int orb : orbitalsOf(z[a], sto3gStar == 1))
      for (int k = 0; k < multiplicity(orb); ++k) e.push_back(kAoEnergy[z[a] - 1][orb]);
  }
  if (static_cast<std::int64_t>(e.size()) != n) {
    basis::printFramed({"  ***ERROR*** Huckel guess only available with minimal basis"});
    jobStop(1);
  }
  F2<double> h(orbitals, n, n);
  for (std::int32_t k = 1; k <= n; ++k) {
    h(k, k) = e[k - 1];
    energies[k - 1] = e[k - 1];
    for (std::int32_t l = 1; l < k; ++l)
      h(k, l) = h(l, k) = 0.875 * (e[k - 1] + e[l - 1]) * S[packedIndex(k, l) - 1];
  }
  if (blocks.on & 1)
    diagonaliseFock(n, orbitals, X, energies, scratch, scratch2, blocks.nblocks, blocks.blockA,
                    blocks.blockB);
  else
    diagonaliseFockOneBlock(n, orbitals, X, energies, scratch);
}

void mixorb(std::int32_t flags, std::int32_t selector, std::int32_t nalpha, std::int32_t nbeta, std::int32_t n,
            std::int32_t printLevel, double* alpha, double* beta) {
  const std::int64_t nn = n;
  auto swapCols = [nn](double* c, std::int32_t j) {
    for (std::int64_t i = 0; i < nn; ++i) std::swap(c[i + nn * (j - 1)], c[i + nn * j]);
  };
  // A HOMO and a LUMO must exist for every spin the selector touches.
  auto refuse = []() {
    basis::printFramed({"  HOMO and LUMO cannot be exchanged or mixed: no occupied or no virtual orbital"});
    jobStop(1);
  };
  const bool alphaOk = nalpha >= 1 && nalpha < n, betaOk = nbeta >= 1 && nbeta < n;
  if ((flags & 1) == 0) {
    if (selector != 1) {
      basis::printFramed({"  No beta MOs are present - calculation terminated"});
      jobStop(1);
    }
    if (!alphaOk) refuse();
    if (printLevel >= 1) basis::printLine("  Swapping alpha HOMO and LUMO");
    swapCols(alpha, nalpha);
    return;
  }
  if ((selector == 1 || selector == 3 || selector == 4) && !alphaOk) refuse();
  if ((selector == 2 || selector == 3 || selector == 4) && !betaOk) refuse();
  if (selector == 1 || selector == 3) {
    if (printLevel >= 1) basis::printLine("  Swapping alpha HOMO and LUMO");
    swapCols(alpha, nalpha);
  }
  if (selector == 2 || selector == 3) {
    if (printLevel >= 1) basis::printLine("  Swapping beta  HOMO and LUMO");
    swapCols(beta, nbeta);
  }
  if (selector == 4) {
    if (printLevel >= 1) basis::printLine("  Mixing HOMO and LUMO");
    for (std::int64_t i = 0; i < nn; ++i) {
      double& ah = alpha[i + nn * (nalpha - 1)];
      ah = (ah + alpha[i + nn * nalpha]) * 0.707106781;
      double& bh = beta[i + nn * (nbeta - 1)];
      bh = (bh - beta[i + nn * nbeta]) * 0.707106781;
    }
  }
}

void seguess() { basis::printLine(fortio::listDirected({"FATAL ERROR: SEGUESS no longer used"})); }

}  // namespace qv::guess
