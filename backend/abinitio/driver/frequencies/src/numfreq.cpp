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

namespace {

// One numerical Hessian: the reference point, the displaced atoms with a checkpoint after each,
// the matrix made symmetric with its soft modes refined, and the dipole derivatives.
class NumericalHessian {
 public:
  NumericalHessian(const FreqJob& job, const FrequencySettings& settings, EnergyStep& step, double* H, double* D)
      : job_(job),
        settings_(settings),
        step_(step),
        H_(H),
        D_(D),
        n_(job.n),
        n3_(3 * job.n),
        nn_(static_cast<std::size_t>(n3_) * n3_),
        sym_(job.symmetry),
        symOn_(sym_.use && sym_.nop > 1),
        A_(symOn_ ? sym_.group : std::string("C1 ")),
        B_(A_),
        print_(settings.printLevel),
        h_(settings.step),
        frame_(job.n) {}

  FreqResult run() {
    start();
    referencePoint();
    for (std::size_t k = k0_; k <= unique_.size(); ++k) displaceAtom(k);
    finishHessian();
    refineSoftModes();
    jobPrintf("\n Hessian Estimation Complete\n");
    storeDipoles();
    return result_;
  }

 private:
  // The zeroed matrices, the unique atoms, and the rows a restart brings.
  void start() {
    jobPrintf("\n Estimating Force Constant Matrix by %s-differences\n\n",
              settings_.oneSided ? "backward" : "central");
    flush6();
    std::fill(H_, H_ + nn_, 0.0);
    std::fill(D_, D_ + n3_, 0.0);
    unique_ = uniqueAtoms(n_, sym_);
    if (symOn_) mirrorTable(sym_, mirror_);
    if (job_.restart == nullptr) return;
    checkRestart(*job_.restart, job_, symOn_, unique_.size());
    // Only the rows of the atoms done are taken: the others must start at zero for fillhess.
    k0_ = static_cast<std::size_t>(job_.restart->completed) + 1;
    for (std::size_t k = 1; k < k0_; ++k)
      for (std::int32_t r = 3 * (unique_[k - 1] - 1); r < 3 * unique_[k - 1]; ++r)
        for (std::int32_t j = 0; j < n3_; ++j)
          H_[r + static_cast<std::size_t>(j) * n3_] = job_.restart->hessian[r + static_cast<std::size_t>(j) * n3_];
  }

  // The reference point, in the job's own frame and group; its orbitals start every displaced
  // point unless each SCF guesses.
  void referencePoint() {
    Gp_.resize(static_cast<std::size_t>(n3_));
    Gm_.resize(static_cast<std::size_t>(n3_));
    const StepGeometry reference{job_.X0, symOn_, {A_.c_str(), sym_.order, sym_.nop, sym_.NEQA, sym_.ops}};
    ++result_.energyCalls;
    stepFailure(step_.run(2, reference, energies_, Gp_.data()), "frequency", lastWritten_);
    if (print_ >= 2) printEnergies(settings_, energies_);
    dipoles_ = step_.dipole(reference, mu0_);
    fresh_ = !settings_.guessAll;
    if (fresh_) {
      step_.keepOrbitals();
      step_.fixStart();
    }
    if (print_ >= 2)
      jobPrintf(" Finite-Difference step size is %8.6f a.u.\n This system has %3d unique atoms\n\n", h_,
                static_cast<int>(unique_.size()));
  }

  // W and its group; forward tells which saved label the group is compared with.
  StepGeometry displaced(bool forward) {
    frame_.prepare(job_.elementNumbers, job_.X0, symOn_);
    if (!symOn_) return frame_.geometry(false);
    const std::string label = frame_.label();
    if (print_ >= 2)
      jobPrintf("\n  Point Group = %s Order = %2d Nsymop = %2d\n", label.c_str(), frame_.order(), frame_.nop());
    bool group = true;
    if (forward && label != A_) {
      B_ = label;
      if (fresh_) group = false;
    }
    if (!forward && label != A_ && label != B_ && fresh_) group = false;
    return frame_.geometry(group);
  }

  // Gradient and dipole of one displaced point, both on the reference axes.
  void point(bool forward, double* G, double* m) {
    const StepGeometry g = displaced(forward);
    ++result_.energyCalls;
    stepFailure(step_.run(2, g, energies_, G), "frequency", lastWritten_);
    if (dipoles_) {
      step_.dipole(g, m);
      if (symOn_) frame_.rotback(1, m);
    }
    if (print_ >= 2) printEnergies(settings_, energies_);
    if (symOn_) frame_.rotback(n_, G);
    if (print_ >= 3) gradprt(n_, job_.elementNumbers, G);
    // A stop request is answered at once: an atom's points are minutes of SCFs for a drug-sized
    // molecule. The atoms of the last checkpoint are kept; this atom's points are lost.
    if (softKillRequested()) stepFailure(14, "frequency", lastWritten_);
  }

  // The rows of the k-th unique atom (from 1), then its checkpoint.
  void displaceAtom(std::size_t k) {
    static const char kAxis[3] = {'X', 'Y', 'Z'};
    const bool oneSided = settings_.oneSided;
    const double h = h_;
    const std::int32_t a = unique_[k - 1];
    if (print_ >= 2) {
      jobPrintf(" Displacing atom number: %3d\n", a);
      flush6();
    }
    for (int l = 0; l < 3; ++l) {
      const std::int32_t m = 3 * (a - 1) + l;
      reportStepProgress("Frequency displacement", 3 * static_cast<long long>(k - 1) + l + 1,
                         3 * static_cast<long long>(unique_.size()));
      double* Dm = D_ + 3 * m;
      bool mirrored = false;
      if (!oneSided) {
        job_.X0[m] += h;
        if (print_ >= 2) jobPrintf("  Forward %c displacement\n", kAxis[l]);
        point(true, Gp_.data(), mu_);
        for (int c = 0; c < 3; ++c) F_[c] = (mu_[c] - mu0_[c]) / h;
        const double x = job_.X0[m] - h;
        job_.X0[m] = x;
        if (symOn_ && mirror_[l] != 0 && std::fabs(x) < 1.0e-8) {
          // The backward point is the mirror image of the forward one.
          mirrored = true;
          for (std::int32_t i = 1; i <= n_; ++i) {
            const std::int32_t img = sym_.NEQA[(i - 1) * kMaxOps + (mirror_[l] - 1)];
            std::copy_n(&Gp_[3 * (i - 1)], 3, &Gm_[3 * (img - 1)]);
          }
          for (std::int32_t i = 0; i < n_; ++i) Gm_[3 * i + l] = -Gm_[3 * i + l];
          // The mirrored dipole differs from the forward one in component l only.
          for (int c = 0; c < 3; ++c) {
            const double back = (mu0_[c] - (c == l ? -mu_[c] : mu_[c])) / h;
            Dm[c] = 0.5 * (F_[c] + back) / kDebyePerAu;
          }
          if (print_ >= 2) jobPrintf(" Skipping step back as equivalent to step up\n");
          if (print_ >= 3) gradprt(n_, job_.elementNumbers, Gm_.data());
        }
      }
      if (!mirrored) {
        job_.X0[m] -= h;
        if (print_ >= 2) jobPrintf(" Backward %c displacement\n", kAxis[l]);
        point(false, Gm_.data(), mu_);
        for (int c = 0; c < 3; ++c) {
          const double back = (mu0_[c] - mu_[c]) / h;
          Dm[c] = (oneSided ? back : 0.5 * (F_[c] + back)) / kDebyePerAu;
        }
        job_.X0[m] += h;
      }
      for (std::int32_t i = 0; i < n3_; ++i) H_[m + static_cast<std::size_t>(i) * n3_] = (Gp_[i] - Gm_[i]) / (2.0 * h);
    }
    std::string written;
    if (job_.checkpoint) written = job_.checkpoint(H_, static_cast<std::int32_t>(k));
    if (softKillRequested()) {
      jobPrintf("\n  Termination request received\n");
      if (!written.empty())
        jobPrintf("  Intermediate archive written as %s\n", written.c_str());
      else
        jobPrintf("  No intermediate archive written\n");
      jobStop(14);
    }
    lastWritten_ = written;
  }

  // The group's operations on the matrix, where the loop does not already leave it symmetric.
  void symmetrise() {
    if (!symOn_ || skipsSymhess(A_, sym_.order)) return;
    const std::vector<double> copy(H_, H_ + nn_);
    symhess(n_, n3_, sym_.nop, sym_.NEQA, sym_.ops, copy.data(), nullptr, nullptr, H_);
  }

  // One-sided rows doubled, the equivalent atoms' rows, the mean of the two triangles.
  void finishHessian() {
    if (settings_.oneSided)
      for (std::size_t i = 0; i < nn_; ++i) H_[i] *= 2.0;
    if (symOn_) fillhess(n_, unique_, sym_.nop, sym_.NEQA, sym_.ops, H_);
    for (std::int32_t i = 0; i < n3_; ++i)
      for (std::int32_t j = 0; j < i; ++j) {
        const double mean =
            0.5 * (H_[i + static_cast<std::size_t>(j) * n3_] + H_[j + static_cast<std::size_t>(i) * n3_]);
        H_[i + static_cast<std::size_t>(j) * n3_] = H_[j + static_cast<std::size_t>(i) * n3_] = mean;
      }
    symmetrise();
  }

  // The soft modes' columns again, from points at one and two steps along each mode.
  void refineSoftModes() {
    const std::vector<double> masses =
        settings_.oneSided ? std::vector<double>() : modeMasses(n_, job_.elementNumbers);
    const std::vector<double> Q = masses.empty() ? std::vector<double>() : softModes(n_, job_.X0, masses, H_);
    if (Q.empty()) return;
    const std::size_t modes = Q.size() / static_cast<std::size_t>(n3_);
    if (print_ >= 2)
      jobPrintf("\n Modes below %.0f cm-1 refined by five-point differences: %3d\n", kSoftWavenumber,
                static_cast<int>(modes));
    const std::vector<double> X0(job_.X0, job_.X0 + n3_);
    std::vector<double> HQ(Q.size()), G[4];
    for (std::size_t c = 0; c < modes; ++c) {
      const double* q = Q.data() + c * static_cast<std::size_t>(n3_);
      std::vector<double> d(static_cast<std::size_t>(n3_));
      double largest = 0;
      for (std::int32_t i = 0; i < n3_; ++i) {
        d[i] = q[i] / std::sqrt(masses[static_cast<std::size_t>(i / 3)]);
        largest = std::max(largest, std::fabs(d[i]));
      }
      // The largest Cartesian component of a step is the difference step.
      const double s = h_ / largest;
      static const double kSteps[4] = {1.0, -1.0, 2.0, -2.0};
      for (int p = 0; p < 4; ++p) {
        for (std::int32_t i = 0; i < n3_; ++i) job_.X0[i] = X0[i] + kSteps[p] * s * d[i];
        G[p].resize(static_cast<std::size_t>(n3_));
        point(true, G[p].data(), mu_);
      }
      std::copy(X0.begin(), X0.end(), job_.X0);
      for (std::int32_t i = 0; i < n3_; ++i)
        HQ[c * n3_ + i] = (8.0 * (G[0][i] - G[1][i]) - (G[2][i] - G[3][i])) / (12.0 * s);
    }
    replaceModeColumns(n_, masses, Q, HQ, H_);
    symmetrise();
  }

  void storeDipoles() {
    if (!dipoles_) {
      jobPrintf("  No dipole moments in this build: DIPDERIV not stored\n");
    } else if (k0_ > 1) {
      // The rows of the atoms done before the restart are not in the checkpoint.
      jobPrintf("  Restarted run: dipole derivatives of the earlier atoms not known, DIPDERIV not stored\n");
    } else {
      if (symOn_) symtrmat(n_, n3_, sym_.nop, sym_.NEQA, sym_.ops, static_cast<int>(unique_.size()), unique_.data(), D_);
      addProperty("DIPDERIV", n3_, 3, 4, D_, "X");
      result_.dipoles = true;
    }
  }

  const FreqJob& job_;
  const FrequencySettings& settings_;
  EnergyStep& step_;
  double* H_;
  double* D_;
  const std::int32_t n_, n3_;
  const std::size_t nn_;
  const ReferenceSymmetry& sym_;
  const bool symOn_;
  const std::string A_;  // the reference point's group
  std::string B_;        // the group of the last forward point off it
  const std::int32_t print_;
  const double h_;
  FreqResult result_;
  std::vector<std::int32_t> unique_;
  std::int32_t mirror_[3] = {0, 0, 0};
  std::size_t k0_ = 1;       // the first unique atom displaced here (after a restart's)
  std::string lastWritten_;  // the checkpoint a failure leaves behind
  std::vector<double> Gp_, Gm_;
  double energies_[2] = {0.0, 0.0};
  double mu0_[3] = {0, 0, 0}, mu_[3] = {0, 0, 0}, F_[3] = {0, 0, 0};
  bool dipoles_ = false;
  bool fresh_ = true;  // displaced points start from the reference point's orbitals
  DisplacedFrame frame_;
};

}  // namespace

FreqResult numfreq(const FreqJob& job, const FrequencySettings& settings, EnergyStep& step, double* H,
                   double* D) {
  return NumericalHessian(job, settings, step, H, D).run();
}

}  // namespace qv::frequencies
