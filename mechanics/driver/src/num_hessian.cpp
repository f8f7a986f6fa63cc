// Numerical Hessian by central differences.
#include "qv/mmdriver/num_hessian.h"

#include "qv/common/messages.h"
#include "qv/mmdriver/mm_props.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_services.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

using qv::common::jobPrintf;
using qv::io::globalProperties;
using qv::io::PropDict;

using qv::text::dble2eng;

namespace qv::mmdriver {

using namespace mm;

namespace {

// The atom (0-based) whose coordinates variable triple k holds.
std::int32_t atomOfTriple(const MmCalcData* d, std::int32_t k) {
  // The table wins only when it covers the whole triple (k = 1 needs six entries). Otherwise
  // triple k is atom k itself, as when all coordinates vary.
  if (d->nVar > 0 && d->coordDefA.size() >= static_cast<std::size_t>(3 * (k + 1))) return d->coordDefA[3 * k];
  return k;
}

// The pair of evaluations one step either side of a variable: energies, dipoles, and the step
// they took after any resizing for precision.
struct Displacement {
  double Ep = 0, Em = 0, mup[3] = {}, mum[3] = {};
  double h = 0;
  int resizes = 0;
  bool marked = false;
};

// The sums and maxima of the squared Hessian values: the atoms' own blocks, the blocks between
// atoms, and the uncertainty against the gradient at the centre.
struct HessianSpread {
  double bdSum = 0, bdMax = 0, odSum = 0, odMax = 0, uSum = 0, uMax = 0;
};

// One Hessian by central differences of the gradient, variable by variable, with the dipole
// derivatives and the check of the analytic gradient (g0) on the way.
struct Differences {
  // The members below are initialised in declaration order, and n, N3 and v read the ones before
  // them, so reordering would use values not yet set.
  MmForceFieldServices& field;
  MmMolecule* mol;
  MmCalcData* d;
  bool gradientCheck;
  const double* g0;
  std::int32_t n = mol->atomCount;
  std::int32_t N3 = 3 * n;
  // The number of coordinates differentiated, never above N3. With 4 atoms, nVar = 0 gives 12 and
  // nVar = 6 gives 6. Matrices keep the row stride N3 either way.
  std::int32_t v = d->nVar > 0 ? std::min(d->nVar, N3) : N3;
  std::int32_t P = d->verbosity;
  std::vector<double> Hn{}, x0{}, xw{}, gp{}, gm{}, Dd{}, comps = std::vector<double>(30), cart{};
  double E0 = 0;
  std::int32_t result = 0;
  double worst = 0, diffSum = 0;
  HessianSpread spread{};
  std::string gradientLine{};

  // False on lack of memory, which calcNumHessian turns into status 12. The size is widened before
  // multiplying so that N3 * N3 is not computed in 32 bits.
  bool allocate() {
    try {
      Hn.assign(static_cast<std::size_t>(N3) * N3, 0.0);
      x0.assign(N3, 0.0);
      gp.assign(N3, 0.0);
      gm.assign(N3, 0.0);
      Dd.assign(3 * static_cast<std::size_t>(N3), 0.0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // The variables (the Cartesian coordinates of the atom of each triple) and the step for them.
  double startingStep(bool mm4) {
    for (std::int32_t k = 0; 3 * k < v; ++k) {
      const std::int32_t atom = atomOfTriple(d, k);
      for (int r = 0; r < 3; ++r) x0[3 * k + r] = mol->coords[3 * atom + r];
    }
    // xw is the working point: it equals x0 except for the one coordinate that displace moves and
    // puts back.
    xw = x0;
    double s = 0;
    for (std::int32_t i = 0; i < v; ++i) s += x0[i] * x0[i];
    // The step grows with the squared size of the coordinates up to 5e-5. For v = 12 and s = 100
    // it is (1 + 3.46 * 100) * 3e-10, about 1.04e-7.
    double h = std::min((1 + std::sqrt(static_cast<double>(v)) * s) * 3e-8 * 0.01, 5e-5);
    if (mm4) h = std::max(h, 5e-4);
    // A nonzero step from the options replaces everything above, including the MM4 minimum.
    if (mol->opts.numGradStep != 0) h = mol->opts.numGradStep;
    return h;
  }

  void printAnalyticGradient(double h) const {
    jobPrintf("\n\nAnalytical Gradient\n");
    for (std::int32_t i = 0; i < v; ++i) {
      jobPrintf("%14.8g ", g0[i]);
      if (i % 6 == 5) jobPrintf("\n");
    }
    jobPrintf("\n\nNumerical Gradient  (delta = %8.2e)\n", h);
  }

  // The dipole of the point charges at the variables x, the other coordinates as they are.
  void dipoleAt(const std::vector<double>& x, double* mu) {
    // Starting from a copy of the molecule's coordinates keeps atoms without a variable in place
    // and leaves the molecule itself unmoved.
    cart.assign(mol->coords.begin(), mol->coords.begin() + N3);
    for (std::int32_t k = 0; 3 * k < v; ++k) {
      const std::int32_t atom = atomOfTriple(d, k);
      for (int r = 0; r < 3; ++r) cart[3 * atom + r] = x[3 * k + r];
    }
    getDipole(n, cart.data(), d->partialCharges.empty() ? nullptr : d->partialCharges.data(), nullptr, mu);
  }

  // Both evaluations about variable i; with the gradient check the step doubles (at most eight
  // times) while the energy difference is below the precision of the energy, unless the Hessian
  // or third-derivative checks keep it.
  Displacement displace(std::int32_t i, double h, bool keepStep) {
    Displacement s;
    s.h = h;
    for (;;) {
      // Each pass overwrites gp and gm, so they end up belonging to the final s.h. The energy must
      // be copied out of comps before the second evaluation reuses it.
      xw[i] = x0[i] + s.h;
      field.energyAndGradient(v, xw.data(), comps.data(), gp.data(), 1, d);
      s.Ep = comps[0];
      dipoleAt(xw, s.mup);
      xw[i] = x0[i] - s.h;
      field.energyAndGradient(v, xw.data(), comps.data(), gm.data(), 1, d);
      s.Em = comps[0];
      dipoleAt(xw, s.mum);
      xw[i] = x0[i];
      if (!gradientCheck) break;
      const double diff = std::fabs(s.Ep - s.Em);
      // The limit is 0.5 percent of the size of E0: with E0 = -100, a difference below 0.5 is
      // marked. An E0 of exactly 0 marks nothing.
      const bool precision = (E0 > 0 && diff < 0.005 * E0) || (E0 < 0 && diff < -0.005 * E0);
      if (!precision) break;
      s.marked = true;
      // Eight doublings make the last step 256 times the first, after at most nine pairs of
      // evaluations. The variable stays marked even if a larger step cured the problem.
      if (keepStep || s.resizes == 8) break;
      s.h *= 2;
      ++s.resizes;
      if (P >= 3) jobPrintf("   Resize Step to %f\n", s.h);
    }
    return s;
  }

  // The energy's central difference against the analytic gradient of variable i.
  void compareGradient(std::int32_t i, const Displacement& s) {
    const double h = s.h;
    // The mean of the forward and backward slopes; un is half their distance, a measure of
    // curvature over the step. With E0 = 10, Ep = 10.3, Em = 9.9 and h = 0.1 the slopes are 3 and
    // 1, so gn = 2 and un = 1.
    const double gn = ((s.Ep - E0) / h + (E0 - s.Em) / h) / 2;
    const double un = std::fabs(gn - (s.Ep - E0) / h);
    if (P >= 4) {
      char text[32];
      std::snprintf(text, sizeof text, "%14.8g ", gn);
      gradientLine += text;
      // Six values make a printed row; calcNumHessian prints what remains after the last variable.
      if ((i + 1) % 6 == 0) {
        jobPrintf("%s\n", gradientLine.c_str());
        gradientLine.clear();
      }
    }
    if (!g0) return;
    const double ga = g0[i], diff = gn - ga;
    diffSum += diff * diff;
    // Squares are compared so that worst keeps the sign of the largest error.
    if (diff * diff > worst * worst) worst = diff;
    // A warning needs all three: over 0.5 percent of ga, over 0.005 in absolute terms, and beyond
    // the uncertainty un. For ga = 2, gn = 2.02 and un = 0.001 it is given. The run goes on, and
    // 15 becomes the returned status.
    if (std::fabs(diff) > 0.005 * std::fabs(ga) && std::fabs(diff) > 0.005 && diff * diff > un * un) {
      jobPrintf(" GRADIENT WARNING: %4s (%c) %#14.8g +-%5.1e <-n|a-> %#14.8g   %8.2e\n",
                mol->label(atomOfTriple(d, i / 3)), 'x' + i % 3, gn, un, ga, diff);
      result = 15;
    }
  }

  // Row i of the Hessian from the two gradients, with its share of the spread.
  void addHessianRow(std::int32_t i, double h) {
    for (std::int32_t j = 0; j < v; ++j) {
      // h must be the step displace returned for this variable, and this must run before the next
      // displace overwrites gp and gm.
      const double value = (gp[j] - gm[j]) / (2 * h);
      Hn[static_cast<std::size_t>(i) * N3 + j] = value;
      // Integer division compares triples: i = 4 and j = 5 both belong to triple 1, so they fall
      // in an atom's own block.
      if (i / 3 == j / 3) {
        spread.bdSum += value * value;
        spread.bdMax = std::max(spread.bdMax, value * value);
      } else {
        spread.odSum += value * value;
        spread.odMax = std::max(spread.odMax, value * value);
      }
      if (g0) {
        // Half the difference between forward and backward slopes, which vanishes when the
        // gradient is linear. With g0 = 1, gp = 1.3, gm = 0.9 and h = 0.1 the Hessian value is 2
        // and u is 1.
        const double u = ((gp[j] - g0[j]) + (gm[j] - g0[j])) / (2 * h);
        spread.uSum += u * u;
        spread.uMax = std::max(spread.uMax, u * u);
      }
    }
  }

  // The mean of the two triangles, tiny values cleared, laid out by atom into hessian.
  void symmetriseInto(double* hessian) {
    for (std::int32_t i = 0; i < N3; ++i)
      for (std::int32_t j = 0; j < i; ++j) {
        double m = (Hn[static_cast<std::size_t>(j) * N3 + i] + Hn[static_cast<std::size_t>(i) * N3 + j]) / 2;
        // Clears off-diagonal means smaller than 1e-6 in size; the diagonal is not visited and
        // keeps its value.
        if (m * m < 1e-12) m = 0;
        Hn[static_cast<std::size_t>(j) * N3 + i] = Hn[static_cast<std::size_t>(i) * N3 + j] = m;
      }
    for (std::int32_t k = 0; 3 * k < v; ++k)
      for (std::int32_t l = 0; 3 * l < v; ++l) {
        // Moves 3 by 3 blocks from variable order to atom order: if triple 0 holds atom 2, its
        // rows 0 to 2 land in rows 6 to 8.
        const std::int32_t A = atomOfTriple(d, k), B = atomOfTriple(d, l);
        for (int r = 0; r < 3; ++r)
          for (int t = 0; t < 3; ++t)
            hessian[static_cast<std::size_t>(3 * A + r) * N3 + 3 * B + t] =
                Hn[static_cast<std::size_t>(3 * k + r) * N3 + 3 * l + t];
      }
  }

  // Averages are root mean squares over the full matrix: for 3 atoms, 27 values in the atoms' own
  // blocks, 54 between atoms, 81 for the uncertainty. The sums were gathered before symmetrising.
  // The added 1e-7 makes a zero maximum come out near 3.2e-4.
  void printSpread() const {
    jobPrintf(" Block Diagonal Hessian      : Max   = %10s, average = %10s\n",
              dble2eng(2, std::sqrt(spread.bdMax + 1e-7)),
              dble2eng(2, std::sqrt((spread.bdSum + 1e-7) / (9.0 * n))));
    jobPrintf(" Off Diagonal Hessian        : Max   = %10s, average = %10s\n",
              dble2eng(2, std::sqrt(spread.odMax + 1e-7)),
              dble2eng(2, n > 1 ? std::sqrt((spread.odSum + 1e-7) / (9.0 * n * (n - 1))) : 0.0));
    jobPrintf(" Unc. in Numerical Hessian   : Max   = %10s, average = %10s\n",
              dble2eng(2, std::sqrt(spread.uMax + 1e-7)),
              dble2eng(2, std::sqrt((spread.uSum + 1e-7) / (9.0 * n * n))));
    jobPrintf("\n");
  }
};

}  // namespace

// Here a checks the analytic gradient, b prints the spread and c adds third derivatives. hessian
// must hold N3 * N3 values and g0 may be null. Returns 0, 12 when memory runs out (hessian is then
// untouched), or 15 after a gradient warning.
std::int32_t calcNumHessian(MmForceFieldServices& field, MmMolecule* mol, MmCalcData* d, bool a, bool b,
                            bool c, const double* g0, double* hessian) {
  Differences D{field, mol, d, a, g0};
  if (!D.allocate()) {
    jobPrintf("Unable to allocate memory for FREQ calculation.\n");
    return 12;
  }
  // Atoms that no variable covers are not written later, so their rows and columns stay zero from
  // here.
  std::fill(hessian, hessian + static_cast<std::size_t>(D.N3) * D.N3, 0.0);
  const ForceField ffKept = mol->opts.forceField;
  const bool mm4 = traitsOf(ffKept).mm4;
  double h = D.startingStep(mm4);
  const double h0 = h;
  if (mol->verbosity >= 2) {
    jobPrintf("\n  Calculating 2nd Derivatives Using Central Differences.\n");
    jobPrintf("  With a step size of %f\n\n", h);
  }
  // The option is changed only for the evaluations and put back before returning. Nested calls
  // from calcNum3rdDeriv restore whatever value they found, so they do not disturb this one.
  if (!a && !b && mm4 && !(codeOf(ffKept) & kMm4DifferenceBit))
    mol->opts.forceField = ForceField{codeOf(ffKept) | kMm4DifferenceBit};
  // The centre energy is taken from the molecule, not evaluated here, so with a set it must
  // already match the present coordinates.
  D.E0 = mol->currentEnergy;
  if (a && g0 && D.P >= 4) D.printAnalyticGradient(h);
  for (std::int32_t i = 0; i < D.v; ++i) {
    // Every variable starts again from h0, so a doubled step does not carry over. With b or c no
    // step is doubled, so the h handed to calcNum3rdDeriv then equals h0.
    const Displacement s = D.displace(i, h0, b || c);
    h = s.h;
    for (int k = 0; k < 3; ++k) D.Dd[3 * i + k] = (s.mup[k] - s.mum[k]) / (2 * h) / kDipoleDebyePerEAngstrom;
    if (a) D.compareGradient(i, s);
    if (s.marked && D.P >= 6)
      jobPrintf(" ..Precision problems detected with Energy %4s(%c) [%d]\n",
                mol->label(atomOfTriple(d, i / 3)), 'x' + i % 3, s.resizes);
    D.addHessianRow(i, h);
  }
  if (!D.gradientLine.empty()) jobPrintf("%s\n", D.gradientLine.c_str());
  if (a)
    jobPrintf("\n Error in Analytical Gradient: worst = %10s, average = %10s\n", dble2eng(2, D.worst),
              dble2eng(2, D.v ? std::sqrt(D.diffSum / D.v) : 0.0));
  D.symmetriseInto(hessian);
  if (b) D.printSpread();
  // The third derivatives take the step of the last variable.
  if (c) calcNum3rdDeriv(field, mol, d, hessian, h);
  // The dipole derivatives are stored only when requested and when there are charges; the
  // molecule's own dictionary takes precedence over the global one.
  if ((mol->runFlags & RUN_PROPARC) && !d->partialCharges.empty()) {
    PropDict* dict = mol->propDict ? mol->propDict : &globalProperties.entries;
    addPropertyTo("DIPDERIV", D.N3, 3, 4, D.Dd.data(), nullptr, dict);
  }
  mol->opts.forceField = ffKept;
  return D.result;
}

// Differences whole Hessians about H0, which must be the finished Hessian at the present
// coordinates. Each coordinate costs two Hessians of 2 * N3 evaluations: 4 atoms take 24 Hessians
// and 576 evaluations. Only summaries are printed; no derivatives are returned.
void calcNum3rdDeriv(MmForceFieldServices& field, MmMolecule* mol, MmCalcData* d, const double* H0,
                     double step) {
  jobPrintf(" Calculating Numerical 3rd Derivatives\n");
  const std::int32_t N3 = 3 * mol->atomCount;
  // Each Cartesian coordinate is displaced in turn, so a reduced set of variables is turned away.
  if (d->nVar != 0 && d->nVar != N3) {
    jobPrintf("Warning! nd3!=nat3, symmetry must be in place.\n");
    jobPrintf("Unable to calculatate 3rd derivatives\n");
    return;
  }
  // Much wider than the gradient step, since Hessians that are themselves differences are being
  // subtracted: a step of 5e-5 gives 0.25.
  const double delta = 5000 * step;
  jobPrintf(" New delta = %g\n", delta);
  std::vector<double> Hp, Hm;
  try {
    Hp.assign(static_cast<std::size_t>(N3) * N3, 0.0);
    Hm.assign(static_cast<std::size_t>(N3) * N3, 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Ran out of memory while calculating numerical 3rd derivatives\n");
    return;
  }
  double tSum = 0, tMax = 0, uSum = 0, uMax = 0, wSum = 0, wMax = 0;
  int dots = 0;
  for (std::int32_t c = 0; c < N3; ++c) {
    const double kept = mol->coords[c];
    mol->coords[c] = kept + delta;
    // All three flags are false, which stops the recursion and skips the gradient check.
    calcNumHessian(field, mol, d, false, false, false, nullptr, Hp.data());
    mol->coords[c] = kept - delta;
    calcNumHessian(field, mol, d, false, false, false, nullptr, Hm.data());
    // Restoring the saved value, rather than adding delta back, leaves no rounding drift in the
    // molecule.
    mol->coords[c] = kept;
    if (d->verbosity > 0) {
      jobPrintf(".");
      if (++dots == 75 || c == N3 - 1) {
        jobPrintf(" (%d/%d)\n", c + 1, N3);
        dots = 0;
      }
    }
    for (std::size_t e = 0; e < Hp.size(); ++e) {
      const double p = (Hp[e] - H0[e]) / delta, q = (H0[e] - Hm[e]) / delta;
      // With H0 = 10, Hp = 11, Hm = 9.4 and delta = 0.25, p = 4 and q = 2.4, so t = 3.2 and u =
      // 0.8.
      double t = (p + q) / 2, u = (p - q) / 2;
      // Where the uncertainty exceeds ten times the value, both count as zero: p = 1 and q = -0.9
      // give t = 0.05 and u = 0.95, which is dropped.
      if (u * u > 100 * t * t) t = u = 0;
      const double w = t * t >= 0.005 ? u / delta : 0;
      tSum += t * t, tMax = std::max(tMax, t * t);
      uSum += u * u, uMax = std::max(uMax, u * u);
      wSum += w * w, wMax = std::max(wMax, w * w);
    }
  }
  // Computed in double because the cube soon passes the 32-bit range: 500 atoms give 1500 cubed,
  // about 3.4e9.
  const double K = static_cast<double>(N3) * N3 * N3;
  jobPrintf(" Numerical 3rd Derivatives :   Max   = %15.7g, average = %15.7g\n", std::sqrt(tMax + 1e-7),
            std::sqrt((tSum + 1e-7) / K));
  jobPrintf(" Uncertainty in 3rd Derivs :   Max   = %15.7g, average = %15.7g\n", std::sqrt(uMax + 1e-7),
            std::sqrt((uSum + 1e-7) / K));
  jobPrintf(" Numerical 4th Derivatives :   Max   = %15.7g, average = %15.7g\n", std::sqrt(wMax + 1e-7),
            std::sqrt((wSum + 1e-7) / K));
}

}  // namespace qv::mmdriver
