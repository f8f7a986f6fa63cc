// Valencies from the density (times the overlap for a Gaussian basis) and the Villar LogP sum
// of per-atom terms in exposed area, charge, valence population and free valence.
#include "qv/property/villar_logp.h"

#include <cmath>
#include <cstdio>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/population/population.h"
#include "qv/property/driver_numerics.h"
#include "qv/property/matrix_helpers.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {

// Parameters a (S), b (S q^2), c (N - q), d (F) for H, C, N, O, F, S, Cl; methods MNDO, PM3, AM1.
constexpr int kElements[7] = {1, 6, 7, 8, 9, 16, 17};
// The first index is the run's method (0 MNDO, 1 PM3, 2 AM1) and the second the position from
// elementIndex, so the rows must keep the order of kElements.
constexpr double kParams[3][7][4] = {
    {{0.06763, 0.84885, -0.47578, 2.29256},
     {0.05564, -0.04324, 0.00013, -1.35299},
     {0.04232, 0.64983, 1.35921, -4.02455},
     {-0.01911, 0.52758, 2.42302, -3.92114},
     {1.85437, 2.78419, 5.64495, -10.46841},
     {-0.06394, 0.16457, 0.68922, -0.6163},
     {0.18399, -0.6589, -5.46921, 5.67737}},
    {{-0.0166, 1.87252, 0.32504, 3.47038},
     {0.03732, -0.01808, 0.00331, -0.28071},
     {0.10131, -0.16471, 0.48595, -2.14184},
     {0.03764, 0.38296, 1.49154, -2.60124},
     {0.62605, 5.82269, 11.71059, -15.1741},
     {0.01544, -0.23487, 0.64247, -0.90788},
     {0.14091, -1.14755, 4.07228, -5.3528}},
    {{-0.00291, 0.95112, 0.34922, 2.65402},
     {0.04703, -0.01338, 0.01916, -1.61053},
     {0.08244, 0.42143, 1.14731, -3.66863},
     {0.00914, 0.51043, 2.23009, -3.68257},
     {-0.04338, 3.5087, 6.70899, -8.00431},
     {-0.03894, 0.01625, 1.06625, -1.27679},
     {0.1645, -0.81974, -0.49586, -0.07535}}};
// Weight of the dipole magnitude in the sum, in the same method order as kParams.
constexpr double kDipoleCoef[3] = {-0.11796, -0.19957, -0.17418};
// Runs parallel to kElements: an element added to one table needs its entry at the same position
// in the others.
constexpr int kValenceElectrons[7] = {1, 4, 5, 6, 7, 6, 7};
// Radii of the exposed areas (Angstrom, single precision as tabulated), H .. Ca.
constexpr float kRadii[20] = {1.17f, 1.4f,  1.82f, 1.78f, 1.74f, 1.75f, 1.55f, 1.4f,  1.3f,  1.54f,
                              2.27f, 2.22f, 2.16f, 2.1f,  1.8f,  1.7f,  1.77f, 1.88f, 2.75f, 2.57f};

// Electrons below the valence shell; heavier elements than K take the noble-gas core below them.
int coreElectrons(int z) {
  // The cores run downwards and the test is strict, so a noble gas keeps its own outer shell as
  // valence: z = 17 gives 10 (7 valence electrons), z = 10 gives 2 (8 valence electrons).
  for (int core : {86, 54, 36, 18, 10, 2})
    if (z > core) return core;
  return 0;
}

// Position of an element in the parameter tables, or -1 when it has none; villarlogp tests for -1
// before it uses the result as an index.
int elementIndex(int z) {
  for (int k = 0; k < 7; ++k)
    if (kElements[k] == z) return k;
  return -1;
}

// Number of basis functions in a shell. Type 1 is a combined s and p shell of 4 functions unless
// pure is 1, which leaves the 3 p functions; from type 2 on, pure = 1 selects the spherical count
// over the Cartesian one, such as 5 instead of 6.
int functionsOf(int type, int pure) {
  if (type == 0) return 1;
  if (type == 1) return pure == 1 ? 3 : 4;
  if (type == 2) return pure == 1 ? 5 : 6;
  if (type == 3) return pure == 1 ? 7 : 10;
  return pure == 1 ? 9 : 15;
}

// Padded to two characters so that the table columns line up; a number outside 1 to 86 prints as
// blanks instead of reading past the symbol table.
std::string symbol(int z) {
  std::string s = z >= 1 && z <= 86 ? qv::chem::elementSymbols[z] : "  ";
  s.resize(2, ' ');
  return s;
}

}  // namespace

// Valencies come first and are returned for every run that gets through them; the LogP part can
// stop early at several tests, and then hasLogP is not set here. Callers must therefore look at
// hasLogP before they use logp.
VillarResult villarlogp(const VillarInput& in) {
  VillarResult r;
  const std::int64_t n = in.nbf, na = in.atoms.natoms;
  const bool abinitio = in.method == -1;
  // P (total) and D = P S, or D = P for an orthonormal basis.
  std::vector<double> P(static_cast<std::size_t>(n * n)), S, D;
  packedToSquare(in.nbf, in.densityAlpha, P.data());
  // Open shell adds the beta density to the alpha one. For a closed shell densityAlpha is used as
  // it stands, so it must already hold the total density.
  if (in.unrestricted != 0) {
    std::vector<double> Pb(P.size());
    packedToSquare(in.nbf, in.densityBeta, Pb.data());
    for (std::size_t i = 0; i < P.size(); ++i) P[i] += Pb[i];
  }
  if (abinitio) {
    S.assign(P.size(), 0.0);
    packedToSquare(in.nbf, in.overlap, S.data());
    D.assign(P.size(), 0.0);
    // Column-major product D(i,j) = sum over k of P(i,k) S(k,j); with i innermost the loop walks
    // down whole columns in memory.
    for (std::int64_t j = 0; j < n; ++j)
      for (std::int64_t k = 0; k < n; ++k) {
        const double s = S[static_cast<std::size_t>(k + n * j)];
        for (std::int64_t i = 0; i < n; ++i) D[static_cast<std::size_t>(i + n * j)] += P[static_cast<std::size_t>(i + n * k)] * s;
      }
  } else {
    D = P;
  }
  // Maps each basis function to its zero-based atom by expanding the shells in order. A shell has
  // five words, with type at 0, one-based atom at 3 and the pure flag at 4: an sp shell on atom 2
  // appends four entries of 1.
  std::vector<std::int32_t> atomOf;
  bool dFunctions = false;
  for (std::int32_t s = 0; s < in.nshell; ++s) {
    const int type = in.shells[5 * s], atom = in.shells[5 * s + 3], pure = in.shells[5 * s + 4];
    dFunctions = dFunctions || type == 2;
    for (int f = 0; f < functionsOf(type, pure); ++f) atomOf.push_back(atom - 1);
  }
  // Makes the map exactly n long so that the loops below can index it with any function; entries
  // added here belong to no atom.
  atomOf.resize(static_cast<std::size_t>(n), -1);
  auto at = [&](const std::vector<double>& M, std::int64_t i, std::int64_t j) { return M[static_cast<std::size_t>(i + n * j)]; };
  if (abinitio) {
    r.overlapPopulations.assign(static_cast<std::size_t>(na * na), 0.0);
    // Both orders of a pair are visited, so A,B and B,A are each filled with one triangle's share,
    // while the diagonal stays zero.
    for (std::int64_t m = 0; m < n; ++m)
      for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t A = atomOf[static_cast<std::size_t>(m)], B = atomOf[static_cast<std::size_t>(k)];
        if (A != B && A >= 0 && B >= 0) r.overlapPopulations[static_cast<std::size_t>(A + na * B)] += at(P, m, k) * at(S, m, k);
      }
  }
  r.valence.assign(static_cast<std::size_t>(na), 0.0);
  r.freeValence.assign(static_cast<std::size_t>(na), 0.0);
  bool fluorine = false;
  for (std::int64_t A = 0; A < na; ++A) {
    // G is the atom's gross population, L the sum of D(m,k) D(k,m) within the atom and U the same
    // sum to functions outside it.
    double G = 0, U = 0, L = 0;
    for (std::int64_t m = 0; m < n; ++m) {
      if (atomOf[static_cast<std::size_t>(m)] != A) continue;
      G += at(D, m, m);
      for (std::int64_t k = 0; k < n; ++k) {
        const double dd = at(D, m, k) * at(D, k, m);
        if (atomOf[static_cast<std::size_t>(k)] == A) L += dd;
        else U += dd;
      }
    }
    const int z = in.atoms.z[A];
    // For a closed-shell determinant L + U = 2G, so V equals U. Example: H2 with one orthonormal
    // function per atom has D filled with ones, hence G = L = U = 1, V = 1 and a free valence of
    // 0.
    const double V = 2.0 * G - L;
    double F = 0.0;
    // The open-shell branch builds the valence population from nuclear charge, core and atomic
    // charge, then subtracts V. The closed-shell branch starts from G, which includes core
    // electrons in a Gaussian basis, so these are taken off there.
    if (in.unrestricted != 0) F = z - coreElectrons(z) - in.charges[A] - V;
    else F = G - U - (abinitio ? coreElectrons(z) : 0);
    r.valence[static_cast<std::size_t>(A)] = V;
    r.freeValence[static_cast<std::size_t>(A)] = F;
    fluorine = fluorine || z == 9;
  }
  const bool printBit = (in.logp & 0x10) != 0;
  const bool print = in.printLevel > 1 || in.qsar > 1 || in.mullikenPopulations > 1 || printBit;
  if (print) {
    jobPrintf("Atomic valencies and free valencies\n\n  Atom         Valence    Free Valence\n\n");
    for (std::int64_t A = 0; A < na; ++A)
      jobPrintf(" %s %3d        %6.3f       %7.3f\n", symbol(in.atoms.z[A]).c_str(), static_cast<int>(A + 1),
                r.valence[static_cast<std::size_t>(A)], r.freeValence[static_cast<std::size_t>(A)]);
  }
  if (abinitio && (in.qsar > 1 || in.printOverlap != 0)) {
    jobPrintf("\nTotal overlap populations\n");
    qv::population::prtlmat(in.atoms.natoms, r.overlapPopulations.data(), in.labels);
  }
  // The valencies are already in r at this point, so this return gives up the LogP alone.
  if (dFunctions || abinitio) {
    if (printBit)
      jobPrintf(dFunctions ? " Villar calculation cannot use D-orbitals\n" : " Villar calculation requires semi-empirical run\n");
    return r;
  }
  // Every atom is checked before anything is summed, so no partial LogP arises and the table
  // lookups below never see -1.
  for (std::int64_t A = 0; A < na; ++A)
    if (elementIndex(in.atoms.z[A]) < 0) {
      if (printBit) jobPrintf(" Atom %12d not parameterized for Villar calculation.\n", static_cast<int>(A + 1));
      return r;
    }
  // From here on the method serves as an index into three-row tables.
  if (in.method < 0 || in.method > 2) return r;
  const double mu = std::sqrt(in.dipole[0] * in.dipole[0] + in.dipole[1] * in.dipole[1] + in.dipole[2] * in.dipole[2]);
  std::vector<double> ang(static_cast<std::size_t>(3 * na));
  // Coordinates arrive in bohr and must match the radii, which are in Angstrom.
  for (std::size_t i = 0; i < ang.size(); ++i) ang[i] = in.atoms.coords[i] * 0.529177249;
  double radii[20];
  for (int k = 0; k < 20; ++k) radii[k] = kRadii[k];
  const std::vector<double> area = atomsurfarea(in.atoms.natoms, in.atoms.z, ang.data(), radii, 31, 36);
  double logp = kDipoleCoef[in.method] * mu;
  for (std::int64_t A = 0; A < na; ++A) {
    const int e = elementIndex(in.atoms.z[A]);
    const double* p = kParams[in.method][e];
    const double Sa = area[static_cast<std::size_t>(A)], q = in.charges[A];
    // Example for an AM1 hydrogen with area 10, charge 0.1 and free valence 0: -0.0291 + 0.0951 +
    // 0.3493 * 0.9, where the last factor is N - q, adds about 0.380.
    logp += p[0] * Sa + p[1] * Sa * q * q + p[2] * (kValenceElectrons[e] - q) + p[3] * r.freeValence[static_cast<std::size_t>(A)];
  }
  r.hasLogP = true;
  r.logp = logp;
  qv::io::addProperty("LogP_V", 1, 1, 1, &logp, "X   ");
  // The value is stored as a property whether or not it is printed.
  if (print) {
    static const char* const names[3] = {"MNDO", "PM3", "AM1"};
    jobPrintf("\nLogP (Villar-%s) = %7.2f%s\n", names[in.method], logp, in.unrestricted != 0 ? " (open-shell estimate)" : "");
    if (fluorine && in.method != 2) jobPrintf("(better results may be obtained with AM1 estimate)\n");
  }
  return r;
}

}  // namespace qv::property
