// The gradient from energies: forward or central differences over the symmetry-unique atoms.
#include "qv/frequencies/numgrad.h"

#include <cmath>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/symmetry/symmetry.h"
#include "step_support.h"

using qv::common::jobPrintf;
using qv::symmetry::kMaxOps;
using qv::symmetry::symgrad;

namespace qv::frequencies {

namespace {

// True when an operation that leaves atom a in place reverses axis l alone: the gradient
// component along l is then zero for every wave function of the group.
bool reversedByGroup(const ReferenceSymmetry& sym, std::int32_t a, int l) {
  // Operation numbers are one-based and the search begins at the second, so a group with nop 1
  // returns false without a test.
  for (std::int32_t j = 2; j <= sym.nop; ++j) {
    // NEQA holds kMaxOps entries per atom, each the one-based number of an atom; only an operation
    // whose entry is a itself can restrict the gradient on a.
    if (sym.NEQA[(a - 1) * kMaxOps + (j - 1)] != a) continue;
    const double* R = sym.ops + 9 * (j - 1);
    // R[4 * l] is the diagonal element for axis l (0, 4 or 8), and the loop below requires the
    // rest of its row and column to be zero. The other two axes are not examined: diag(-1, -1, 1)
    // passes for l = 0 and for l = 1.
    bool ok = std::fabs(R[4 * l] + 1.0) <= 1.0e-8;
    for (int k = 0; k < 3; ++k)
      if (k != l) ok = ok && std::fabs(R[3 * l + k]) <= 1.0e-8 && std::fabs(R[3 * k + l]) <= 1.0e-8;
    if (ok) return true;
  }
  return false;
}

}  // namespace

// Returns the number of energies computed. Coordinates are displaced in place in in.X, one at a
// time, and put back before the next component is taken.
std::int32_t numgrad(const NumgradInput& in, const FrequencySettings& settings, EnergyStep& step,
                     double* gradient) {
  const std::int32_t n = in.n;
  const ReferenceSymmetry& sym = in.symmetry;
  const bool symOn = sym.use && sym.nop > 1;
  if (!settings.guessAll) step.keepOrbitals();
  const std::int32_t print = settings.printLevel;
  const bool mp2 = settings.mp2;
  // The displaced SCFs print nothing below print level 2.
  step.setPrintLevel(print < 2 ? 0 : print);
  if (print >= 2) jobPrintf(" Estimating gradient numerically\n\n");
  const std::vector<std::int32_t> atoms = uniqueAtoms(n, sym);
  if (print >= 3)
    jobPrintf(" Finite-Difference step size is %8.6f a.u.\n This system has %3d unique atoms\n\n", kNumgradStep,
              static_cast<int>(atoms.size()));
  DisplacedFrame frame(n);
  double energies[2] = {0.0, 0.0};
  std::int32_t calls = 0;
  // Evaluates the energy at whatever in.X holds now, so the displacement must be set before the
  // call. The frame is rebuilt each time because a displaced point may have a smaller group than
  // the reference.
  auto energyAt = [&]() {
    frame.prepare(in.elementNumbers, in.X, symOn);
    if (symOn && print >= 3)
      jobPrintf("\n  Point Group = %s Order = %2d Nsymop = %2d\n", frame.label().c_str(), frame.order(), frame.nop());
    ++calls;
    // Request 1 with a null gradient asks for energies alone; a nonzero status ends the job here,
    // so the values read below belong to a finished step.
    stepFailure(step.run(1, frame.geometry(true), energies, nullptr), "gradient", std::string());
    if (print >= 3) {
      jobPrintf("\n  E(HF)  = %17.9f a.u.\n", energies[0]);
      if (mp2) jobPrintf("\n  E(MP2) = %17.9f a.u.\n", energies[1]);
      jobPrintf("\n\n");
    }
    return mp2 ? energies[1] : energies[0];
  };
  static const char kAxis[3] = {'X', 'Y', 'Z'};
  const double h = kNumgradStep;
  for (const std::int32_t a : atoms) {
    // The gradient entries of a frozen atom are not written here and keep what the caller put in
    // them.
    if (in.partial && in.freeFlags != nullptr && in.freeFlags[a - 1] == 0) continue;
    if (print >= 2) jobPrintf(" Displacing atom number: %3d\n", a);
    for (int l = 0; l < 3; ++l) {
      const std::int32_t c = 3 * (a - 1) + l;
      if (print >= 2) jobPrintf("  Forward %c displacement\n", kAxis[l]);
      // On a symmetry element the component vanishes; without the group a zero coordinate is
      // only a coordinate.
      if (symOn && std::fabs(in.X[c]) < 1.0e-8 && reversedByGroup(sym, a, l)) {
        gradient[c] = 0.0;
        if (print >= 2) jobPrintf(" gradient component zero by symmetry\n");
        continue;
      }
      // The one-sided quotient saves an energy but has an error linear in h, so it serves only
      // components that were large and still moving. A previous gradient of 0.010 with a last step
      // of 0.002 takes it; a gradient of 0.001 gets central differences.
      const bool forward = in.cycle != 1 && in.previousGradient != nullptr && in.lastStep != nullptr &&
                           std::fabs(in.previousGradient[c]) >= 0.003 && std::fabs(in.lastStep[c]) >= 0.001;
      if (print >= 3) jobPrintf(" using %s-differences\n", forward ? "forward" : "central");
      // The saved value is written back, since adding and then subtracting h could leave a
      // rounding error in the geometry.
      const double x = in.X[c];
      in.X[c] = x + h;
      const double ep = energyAt();
      if (forward) {
        in.X[c] = x;
        // E0 has to be the energy of the undisplaced geometry at the level energyAt returns, MP2
        // when mp2 is set, or the difference mixes two methods.
        gradient[c] = (ep - in.E0) / h;
        continue;
      }
      in.X[c] = x - h;
      if (print >= 3) jobPrintf(" Backward %c displacement\n", kAxis[l]);
      const double em = energyAt();
      in.X[c] = x;
      gradient[c] = (ep - em) / (2.0 * h);
    }
  }
  // The loop visited unique atoms only. symgrad gets the operations of the reference geometry, not
  // those of the last displaced frame.
  if (symOn) {
    std::vector<int> work(static_cast<std::size_t>(n) * n + kMaxOps, 0);
    symgrad(n, static_cast<int>(atoms.size()), atoms.data(), sym.nop, sym.NEQA, sym.ops, work.data(), gradient);
  }
  step.setPrintLevel(print);
  return calls;
}

}  // namespace qv::frequencies
