// The Hessian by differences of analytic gradients over the symmetry-unique atoms, with the
// dipole derivatives, a checkpoint after every atom and the restart from one.
#include "qv/common/step_progress.h"
#include "qv/frequencies/numfreq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/frequencies/archive_molecule.h"
#include "qv/gradient/hf_gradient.h"
#include "qv/io/prop_dict.h"
#include "qv/symmetry/symmetry.h"
#include "soft_modes.h"
#include "step_support.h"

using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::common::reportStepProgress;
using qv::common::softKillRequested;
using qv::gradient::gradprt;
using qv::io::addProperty;
using qv::symmetry::kMaxOps;
using qv::symmetry::symhess;
using qv::symmetry::symtrmat;

namespace qv::frequencies {

namespace {

bool sameLabel(const std::string& a, const char* b) { return a.compare(0, 3, b, 3) == 0; }

// Groups whose Hessian the loop already leaves symmetric: one non-trivial operation, or the
// order-2 axial groups, whose operations are all diagonal.
bool skipsSymhess(const std::string& g, std::int32_t order) {
  if (sameLabel(g, "CS ") || sameLabel(g, "CI ")) return true;
  if (order != 2) return false;
  for (const char* c : {"CN ", "DN ", "CNV", "CNH", "DNH"})
    if (sameLabel(g, c)) return true;
  return false;
}

// For each axis the reflection that reverses it alone (0: none); the last one found wins.
void mirrorTable(const ReferenceSymmetry& sym, std::int32_t mirror[3]) {
  mirror[0] = mirror[1] = mirror[2] = 0;
  auto is = [](double v, double want) { return std::fabs(v - want) <= 1.0e-8; };
  for (std::int32_t j = 1; j <= sym.nop; ++j) {
    const double* R = sym.ops + 9 * (j - 1);
    const double d[3] = {R[0], R[4], R[8]};
    for (int l = 0; l < 3; ++l) {
      bool ok = true;
      for (int k = 0; k < 3; ++k) ok = ok && is(d[k], k == l ? -1.0 : 1.0);
      if (ok) mirror[l] = j;
    }
  }
}

[[noreturn]] void incompatible(const char* why) {
  jobPrintf("\n    Call from RSTFREQ\n    %s\n    Archive entry incompatible with current system\n", why);
  jobStop(1);
}

// A restart must continue this molecule's run: the same atoms at the same geometry, a count of
// finished atoms the loop can hold, and the same use of the group (the unique atoms differ
// otherwise).
void checkRestart(const FreqCheckpoint& c, const FreqJob& job, bool symOn, std::size_t nunique) {
  if (c.molecule.natoms != job.n || !sameMolecule(c.molecule, {job.n, job.elementNumbers, job.X0}))
    incompatible("Archive holds another molecule or geometry");
  if (c.completed < 0 || static_cast<std::size_t>(c.completed) > nunique) {
    char line[96];
    std::snprintf(line, sizeof line, "Checkpoint has %d atoms done of %d unique atoms", c.completed,
                  static_cast<int>(nunique));
    incompatible(line);
  }
  const bool archivedC1 = c.group.compare(0, 3, "C1 ") == 0;
  if (archivedC1 == symOn) incompatible("Checkpoint made with another use of symmetry");
}

void printEnergies(const FrequencySettings& s, const double e[2]) {
  jobPrintf("\n  E(HF)  = %17.9f a.u.\n", e[0]);
  if (s.mp2) jobPrintf("\n  E(MP2) = %17.9f a.u.\n", e[1]);
  jobPrintf("\n\n");
}

}  // namespace

void fillhess(std::int32_t n, const std::vector<std::int32_t>& unique, std::int32_t nop, const std::int32_t* NEQA,
              const double* ops, double* H) {
  if (unique.empty() || unique.size() == static_cast<std::size_t>(n)) return;
  const std::size_t n3 = 3 * static_cast<std::size_t>(n);
  auto h = [&](std::int32_t row, std::int32_t col) -> double& { return H[row + col * n3]; };
  auto image = [&](std::int32_t atom, std::int32_t op) { return NEQA[(atom - 1) * kMaxOps + (op - 1)]; };
  for (const std::int32_t e : unique) {
    std::vector<std::int32_t> generated{e};
    for (std::int32_t l = 1; l <= nop; ++l) {
      const std::int32_t f = image(e, l);
      if (f < 1 || f > n || std::find(generated.begin(), generated.end(), f) != generated.end()) continue;
      generated.push_back(f);
      const double* R = ops + 9 * (l - 1);
      for (std::int32_t a = 1; a <= n; ++a) {
        const std::int32_t ap = image(a, l);
        if (ap < 1 || ap > n) continue;
        double X[9], RX[9];
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) X[3 * r + s] = h(3 * (e - 1) + r, 3 * (a - 1) + s);
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) RX[3 * r + s] = R[3 * r] * X[s] + R[3 * r + 1] * X[3 + s] + R[3 * r + 2] * X[6 + s];
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s)
            h(3 * (f - 1) + r, 3 * (ap - 1) + s) +=
                RX[3 * r] * R[3 * s] + RX[3 * r + 1] * R[3 * s + 1] + RX[3 * r + 2] * R[3 * s + 2];
      }
    }
  }
}

FreqResult numfreq(const FreqJob& job, const FrequencySettings& settings, EnergyStep& step, double* H,
                   double* D) {
  const std::int32_t n = job.n, n3 = 3 * n;
  const std::size_t nn = static_cast<std::size_t>(n3) * n3;
  const ReferenceSymmetry& sym = job.symmetry;
  const bool symOn = sym.use && sym.nop > 1;
  const std::string A = symOn ? sym.group : std::string("C1 ");
  std::string B = A;
  const bool skipSymmetrise = skipsSymhess(A, sym.order);
  const bool oneSided = settings.oneSided;
  const std::int32_t print = settings.printLevel;
  const double h = settings.step;
  FreqResult result;

  jobPrintf("\n Estimating Force Constant Matrix by %s-differences\n\n", oneSided ? "backward" : "central");
  flush6();

  std::fill(H, H + nn, 0.0);
  std::fill(D, D + n3, 0.0);
  const std::vector<std::int32_t> unique = uniqueAtoms(n, sym);
  std::int32_t mirror[3] = {0, 0, 0};
  if (symOn) mirrorTable(sym, mirror);
  std::size_t k0 = 1;
  if (job.restart != nullptr) {
    checkRestart(*job.restart, job, symOn, unique.size());
    // Only the rows of the atoms done are taken: the others must start at zero for fillhess.
    k0 = static_cast<std::size_t>(job.restart->completed) + 1;
    for (std::size_t k = 1; k < k0; ++k)
      for (std::int32_t r = 3 * (unique[k - 1] - 1); r < 3 * unique[k - 1]; ++r)
        for (std::int32_t j = 0; j < n3; ++j) H[r + static_cast<std::size_t>(j) * n3] = job.restart->hessian[r + static_cast<std::size_t>(j) * n3];
  }

  std::string lastWritten;  // the checkpoint a failure leaves behind
  // The reference point, in the job's own frame and group.
  const StepGeometry reference{job.X0, symOn, {A.c_str(), sym.order, sym.nop, sym.NEQA, sym.ops}};
  std::vector<double> Gp(static_cast<std::size_t>(n3)), Gm(static_cast<std::size_t>(n3));
  double energies[2] = {0.0, 0.0};
  ++result.energyCalls;
  stepFailure(step.run(2, reference, energies, Gp.data()), "frequency", lastWritten);
  if (print >= 2) printEnergies(settings, energies);
  double mu0[3] = {0, 0, 0}, mu[3], F[3] = {0, 0, 0};
  const bool dipoles = step.dipole(reference, mu0);
  // Every displaced point starts from the reference point's orbitals, unless each SCF guesses.
  const bool fresh = !settings.guessAll;
  if (fresh) {
    step.keepOrbitals();
    step.fixStart();
  }

  if (print >= 2)
    jobPrintf(" Finite-Difference step size is %8.6f a.u.\n This system has %3d unique atoms\n\n", h,
              static_cast<int>(unique.size()));

  DisplacedFrame frame(n);
  // W and its group; forward tells which saved label the group is compared with.
  auto displaced = [&](bool forward) {
    frame.prepare(job.elementNumbers, job.X0, symOn);
    if (!symOn) return frame.geometry(false);
    const std::string label = frame.label();
    if (print >= 2) jobPrintf("\n  Point Group = %s Order = %2d Nsymop = %2d\n", label.c_str(), frame.order(), frame.nop());
    bool group = true;
    if (forward && label != A) {
      B = label;
      if (fresh) group = false;
    }
    if (!forward && label != A && label != B && fresh) group = false;
    return frame.geometry(group);
  };
  // Gradient and dipole of one displaced point, both on the reference axes.
  auto point = [&](bool forward, double* G, double* m) {
    const StepGeometry g = displaced(forward);
    ++result.energyCalls;
    stepFailure(step.run(2, g, energies, G), "frequency", lastWritten);
    if (dipoles) {
      step.dipole(g, m);
      if (symOn) frame.rotback(1, m);
    }
    if (print >= 2) printEnergies(settings, energies);
    if (symOn) frame.rotback(n, G);
    if (print >= 3) gradprt(n, job.elementNumbers, G);
    // A stop request is answered at once: an atom's points are minutes of SCFs for a drug-sized
    // molecule. The atoms of the last checkpoint are kept; this atom's points are lost.
    if (softKillRequested()) stepFailure(14, "frequency", lastWritten);
  };
  static const char kAxis[3] = {'X', 'Y', 'Z'};
  for (std::size_t k = k0; k <= unique.size(); ++k) {
    const std::int32_t a = unique[k - 1];
    if (print >= 2) {
      jobPrintf(" Displacing atom number: %3d\n", a);
      flush6();
    }
    for (int l = 0; l < 3; ++l) {
      const std::int32_t m = 3 * (a - 1) + l;
      reportStepProgress("Frequency displacement", 3 * static_cast<long long>(k - 1) + l + 1,
                         3 * static_cast<long long>(unique.size()));
      double* Dm = D + 3 * m;
      bool mirrored = false;
      if (!oneSided) {
        job.X0[m] += h;
        if (print >= 2) jobPrintf("  Forward %c displacement\n", kAxis[l]);
        point(true, Gp.data(), mu);
        for (int c = 0; c < 3; ++c) F[c] = (mu[c] - mu0[c]) / h;
        const double x = job.X0[m] - h;
        job.X0[m] = x;
        if (symOn && mirror[l] != 0 && std::fabs(x) < 1.0e-8) {
          // The backward point is the mirror image of the forward one.
          mirrored = true;
          for (std::int32_t i = 1; i <= n; ++i) {
            const std::int32_t img = sym.NEQA[(i - 1) * kMaxOps + (mirror[l] - 1)];
            std::copy_n(&Gp[3 * (i - 1)], 3, &Gm[3 * (img - 1)]);
          }
          for (std::int32_t i = 0; i < n; ++i) Gm[3 * i + l] = -Gm[3 * i + l];
          // The mirrored dipole differs from the forward one in component l only.
          for (int c = 0; c < 3; ++c) {
            const double back = (mu0[c] - (c == l ? -mu[c] : mu[c])) / h;
            Dm[c] = 0.5 * (F[c] + back) / kDebyePerAu;
          }
          if (print >= 2) jobPrintf(" Skipping step back as equivalent to step up\n");
          if (print >= 3) gradprt(n, job.elementNumbers, Gm.data());
        }
      }
      if (!mirrored) {
        job.X0[m] -= h;
        if (print >= 2) jobPrintf(" Backward %c displacement\n", kAxis[l]);
        point(false, Gm.data(), mu);
        for (int c = 0; c < 3; ++c) {
          const double back = (mu0[c] - mu[c]) / h;
          Dm[c] = (oneSided ? back : 0.5 * (F[c] + back)) / kDebyePerAu;
        }
        job.X0[m] += h;
      }
      for (std::int32_t i = 0; i < n3; ++i) H[m + static_cast<std::size_t>(i) * n3] = (Gp[i] - Gm[i]) / (2.0 * h);
    }
    std::string written;
    if (job.checkpoint) written = job.checkpoint(H, static_cast<std::int32_t>(k));
    if (softKillRequested()) {
      jobPrintf("\n  Termination request received\n");
      if (!written.empty())
        jobPrintf("  Intermediate archive written as %s\n", written.c_str());
      else
        jobPrintf("  No intermediate archive written\n");
      jobStop(14);
    }
    lastWritten = written;
  }

  if (oneSided)
    for (std::size_t i = 0; i < nn; ++i) H[i] *= 2.0;
  if (symOn) fillhess(n, unique, sym.nop, sym.NEQA, sym.ops, H);
  for (std::int32_t i = 0; i < n3; ++i)
    for (std::int32_t j = 0; j < i; ++j) {
      const double mean = 0.5 * (H[i + static_cast<std::size_t>(j) * n3] + H[j + static_cast<std::size_t>(i) * n3]);
      H[i + static_cast<std::size_t>(j) * n3] = H[j + static_cast<std::size_t>(i) * n3] = mean;
    }
  auto symmetrise = [&] {
    if (!symOn || skipSymmetrise) return;
    const std::vector<double> copy(H, H + nn);
    symhess(n, n3, sym.nop, sym.NEQA, sym.ops, copy.data(), nullptr, nullptr, H);
  };
  symmetrise();
  // The soft modes' columns again, from points at one and two steps along each mode.
  const std::vector<double> masses = oneSided ? std::vector<double>() : modeMasses(n, job.elementNumbers);
  const std::vector<double> Q = masses.empty() ? std::vector<double>() : softModes(n, job.X0, masses, H);
  if (!Q.empty()) {
    const std::size_t modes = Q.size() / static_cast<std::size_t>(n3);
    if (print >= 2)
      jobPrintf("\n Modes below %.0f cm-1 refined by five-point differences: %3d\n", kSoftWavenumber,
                static_cast<int>(modes));
    const std::vector<double> X0(job.X0, job.X0 + n3);
    std::vector<double> HQ(Q.size()), G[4];
    for (std::size_t c = 0; c < modes; ++c) {
      const double* q = Q.data() + c * static_cast<std::size_t>(n3);
      std::vector<double> d(static_cast<std::size_t>(n3));
      double largest = 0;
      for (std::int32_t i = 0; i < n3; ++i) {
        d[i] = q[i] / std::sqrt(masses[static_cast<std::size_t>(i / 3)]);
        largest = std::max(largest, std::fabs(d[i]));
      }
      // The largest Cartesian component of a step is the difference step.
      const double s = h / largest;
      static const double kSteps[4] = {1.0, -1.0, 2.0, -2.0};
      for (int p = 0; p < 4; ++p) {
        for (std::int32_t i = 0; i < n3; ++i) job.X0[i] = X0[i] + kSteps[p] * s * d[i];
        G[p].resize(static_cast<std::size_t>(n3));
        point(true, G[p].data(), mu);
      }
      std::copy(X0.begin(), X0.end(), job.X0);
      for (std::int32_t i = 0; i < n3; ++i)
        HQ[c * n3 + i] = (8.0 * (G[0][i] - G[1][i]) - (G[2][i] - G[3][i])) / (12.0 * s);
    }
    replaceModeColumns(n, masses, Q, HQ, H);
    symmetrise();
  }
  jobPrintf("\n Hessian Estimation Complete\n");

  if (!dipoles) {
    jobPrintf("  No dipole moments in this build: DIPDERIV not stored\n");
  } else if (k0 > 1) {
    // The rows of the atoms done before the restart are not in the checkpoint.
    jobPrintf("  Restarted run: dipole derivatives of the earlier atoms not known, DIPDERIV not stored\n");
  } else {
    if (symOn) symtrmat(n, n3, sym.nop, sym.NEQA, sym.ops, static_cast<int>(unique.size()), unique.data(), D);
    addProperty("DIPDERIV", n3, 3, 4, D, "X");
    result.dipoles = true;
  }
  return result;
}

}  // namespace qv::frequencies
