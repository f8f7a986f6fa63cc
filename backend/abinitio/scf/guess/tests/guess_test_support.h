// Shared fixtures of the guess tests: a molecule in a standard basis with its overlap matrix and
// the orthonormal core-Hamiltonian orbitals.
#pragma once

#include <memory>
#include <vector>

#include "qv/testing/job_capture.h"
#include "qv/basis/basis.h"
#include "qv/basis/one_electron.h"
#include "qv/scf/scf_linalg.h"
#include "qv/eri/shell_tables.h"

namespace qv::testing {

// Builds the starting data a guess test needs: a molecule goes in, and one call returns its basis,
// overlap, core Hamiltonian, orthogonaliser and core orbitals. The steps run in a fixed order,
// because the integrals need the basis and the orbitals need both the integrals and the
// orthogonaliser. A separate check measures how far a set of orbitals is from orthonormal in the
// full overlap.
struct Molecule {
  std::vector<std::int32_t> z;
  // Three coordinates per atom in the order of z, so water's 3 atoms take 9 values.
  std::vector<double> xyz;  // bohr
};
inline Molecule water() { return {{8, 1, 1}, {0.0, 0.0, 0.2217, 0.0, 1.4309, -0.8867, 0.0, -1.4309, -0.8867}}; }

struct SystemInBasis {
  std::unique_ptr<chem::BasisSetBuffer> buf;
  std::int32_t n = 0;
  std::vector<std::int32_t> first;
  // Spacked and H are packed lower triangles; Sfull, X and C are full n x n.
  std::vector<double> Spacked, Sfull, H, X, C, e;  // C: core orbitals, columns
  chem::BasisSet& basis() { return buf->get(); }
};

inline SystemInBasis inBasis(const Molecule& m, const char* name, int pured = 0) {
  SystemInBasis s;
  s.buf = std::make_unique<chem::BasisSetBuffer>(200, 2000);
  const std::int32_t opts[2] = {pured, 0};
  basis::buildStandardBasis(name, opts, static_cast<std::int32_t>(m.z.size()), m.z.data(), s.basis());
  const chem::BasisSet& b = s.basis();
  s.n = b.nbf;
  s.first.assign(b.nshell, 0);
  std::vector<std::int32_t> count(b.nshell);
  std::int32_t maxType = 0;
  eri::shellOffsets(b.nshell, b.shells.data(), maxType, s.first.data(), count.data());
  std::vector<double> q(m.z.begin(), m.z.end());
  basis::oneintBasis(b, static_cast<std::int32_t>(m.z.size()), q.data(), m.xyz.data(), s.Spacked, s.H);
  const std::size_t nn = static_cast<std::size_t>(s.n) * s.n;
  s.Sfull.resize(nn);
  // For n = 2, packed {1, 0.5, 1} becomes {1, 0.5, 0.5, 1}.
  numeric::unpktri(s.n, s.Spacked.data(), s.Sfull.data());
  s.X.resize(nn);
  std::vector<double> w(nn), eig(s.n);
  std::int32_t flag = 0;
  scf::inverseSqrtOverlap(s.n, s.Spacked.data(), s.X.data(), w.data(), eig.data(), flag);
  s.C.resize(nn);
  // The diagonaliser overwrites its Fock argument with the orbitals, so H is unpacked into C and
  // itself stays intact.
  numeric::unpktri(s.n, s.H.data(), s.C.data());
  s.e.resize(s.n);
  scf::diagonaliseFockOneBlock(s.n, s.C.data(), s.X.data(), s.e.data(), w.data());
  return s;
}

// C^T S C over the first k columns.
inline double orthonormalityError(const std::vector<double>& C, const std::vector<double>& S, int n, int k) {
  double worst = 0.0;
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b) {
      double s = 0.0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s += C[i + n * a] * S[i + n * j] * C[j + n * b];
      // Diagonal elements are compared with 1 and the others with 0; k = 0 gives 0.
      worst = std::max(worst, std::abs(s - (a == b ? 1.0 : 0.0)));
    }
  return worst;
}

}  // namespace qv::testing
