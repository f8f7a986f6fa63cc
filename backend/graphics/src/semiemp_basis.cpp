/*
 * Expands the Slater orbitals of a semi-empirical molecule's valence shells into three Gaussians
 * each. The method word picks a parameter code, rdsepar fills the exponent tables shared through
 * seParameters, and stotab runs before the expansion tables are fetched with stoalpha and stocoef.
 * Shells gather in local vectors and move into the molecule once their function count agrees with
 * the archive, so a refusal or a mismatch leaves its shell arrays as they were. A refusal returns
 * 0 and is told by waveFunctionRefusal.
 */
#include "semiemp_basis.h"

#include <cmath>

#include "qv/guess/guess.h"
#include "text_util.h"

namespace qv::graphics {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Contraction coefficient of a primitive with the archive's normalisation (x^l, xx-type for d).
double normalised(double d, double alpha, int l) {
  // With d = 1 and alpha = 1 the results are 0.7127 for s, 1.4254 for p and 1.6459 for d; an l
  // above 1 takes the d formula.
  const double s = std::pow(2.0 * alpha / kPi, 0.75);
  if (l == 0) return d * s;
  if (l == 1) return d * s * 2.0 * std::sqrt(alpha);
  return d * s * 4.0 * alpha / std::sqrt(3.0);
}

// Principal quantum number of the valence shell of element z (1..54).
int valenceN(int z) {
  if (z <= 2) return 1;
  if (z <= 10) return 2;
  if (z <= 18) return 3;
  if (z <= 36) return 4;
  return 5;
}

}  // namespace

int buildSemiEmpiricalBasis(GraphMolecule& m, const std::string& method) {
  int code = -1;
  if (method == "MNDO")
    code = 0;
  else if (method == "PM3")
    code = 1;
  else if (method == "AM1")
    code = 2;
  else if (method == "MNDOD")
    code = 3;
  else if (method == "PM3D")
    code = 4;
  if (code < 0) {
    // RM1 ships no Slater exponents of its own.
    m.waveFunctionRefusal = "Wave-function graphics are not available for " + method + " wave functions";
    return 0;
  }
  auto& params = qv::guess::seParameters();
  int32_t fail = 0;
  qv::guess::rdsepar(code, params.zs, params.zp, params.zd, fail);
  if (fail) {
    m.waveFunctionRefusal = "The Slater exponents of " + method + " cannot be read";
    return 0;
  }
  qv::guess::stotab();
  const double* alpha = qv::guess::stoalpha();
  const double* coef = qv::guess::stocoef();
  const bool dMethod = code >= 3;
  std::vector<ShellRecord> shells;
  std::vector<float> exps, contr;
  int functions = 0;
  for (int a = 0; a < m.atoms.natoms; ++a) {
    const int z = m.atoms.z[size_t(a)];
    if (z < 1 || z > 54) {
      m.waveFunctionRefusal = "Wave-function graphics of semi-empirical wave functions stop at xenon";
      return 0;
    }
    const int count = qv::guess::minimalBasisSize(z, dMethod).seFunctions;
    const int n = valenceN(z);
    const int lmax = count == 1 ? 0 : count == 4 ? 1 : 2;
    for (int l = 0; l <= lmax; ++l) {
      const double zeta = l == 0 ? params.zs[z - 1] : l == 1 ? params.zp[z - 1] : params.zd[z - 1];
      const int nl = l == 2 ? n - 1 : n;  // valence d is one shell below
      // Built before its primitives are appended, so size + 1 is the 1-based number of the shell's
      // first primitive; the atom number is 1-based too.
      ShellRecord s{l, 3, int32_t(exps.size()) + 1, a + 1, l == 0 ? 0 : 1};
      for (int k = 1; k <= 3; ++k) {
        // The tables hold 36 entries per l, in rows of six per shell number, and the first three
        // of a row are read: l = 1, nl = 2, k = 3 gives 36 + 6 + 2 = 44.
        const int pos = 36 * l + 6 * (nl - 1) + k - 1;
        const double e = zeta * zeta * alpha[pos];
        exps.push_back(float(e));
        const float c = float(normalised(coef[pos], e, l));
        contr.insert(contr.end(), {l == 0 ? c : 0.0f, l == 1 ? c : 0.0f, l == 2 ? c : 0.0f, 0.0f});
        // The negated test refuses NaN as well as zero.
        if (!(e > 0)) {
          m.waveFunctionRefusal = "A Slater exponent of " + method + " is missing";
          return 0;
        }
      }
      shells.push_back(s);
      functions += shellFunctionCount(s);
    }
  }
  if (functions != m.basisCount) {
    jobPrintf("The %s valence basis has %d functions, the archive %d\n", method.c_str(), functions,
              m.basisCount);
    return 1;
  }
  m.shells = std::move(shells);
  m.shellCount = int32_t(m.shells.size());
  m.exponents = std::move(exps);
  m.contractions = std::move(contr);
  m.primitiveCount = int32_t(m.exponents.size());
  // Two entries per atom, the 1-based first shell and the shell count less one: atoms C, O, H, H
  // give 1,1, 3,1, 5,0 and 6,0.
  m.atomShells.assign(size_t(m.atoms.natoms) * 2, 0);
  for (int a = 0; a < m.atoms.natoms; ++a) {
    int first = 0, cnt = 0;
    for (int s = 0; s < m.shellCount; ++s)
      if (m.shells[size_t(s)].shellAtom == a + 1) {
        if (!first) first = s + 1;
        ++cnt;
      }
    m.atomShells[size_t(a) * 2] = first;
    m.atomShells[size_t(a) * 2 + 1] = cnt - 1;
  }
  return 0;
}

}  // namespace qv::graphics
