// One cycle's eigen-analysis and step of the Lagrange-multiplier optimiser: the bordered
// Hessian's modes (symmetry-keeping ones only when the Hessian is symmetric), constraint modes
// first, and the step that maximises along them and minimises along the others.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "output_lines.h"
#include "qv/constraints/constraints.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/fortio/fortio.h"
#include "qv/numeric/ssqeig.h"
#include "qv/optimiser/optimiser.h"
#include "qv/symmetry/symmetry.h"

using qv::numeric::ssqeig_ab;
using qv::optimiser::cntneg;
using qv::optimiser::eiglim;
using qv::optimiser::modefol;
using qv::optimiser::printMatrixBlocks;
using qv::optimiser::printSquareMatrix;
using qv::optimiser::steplim;
using qv::symmetry::symaxs;

namespace qv::constraints {

namespace fio = qv::fortio;

namespace {

using detail::put;
using detail::putf;

// Length of the trial displacement along a mode in modekeep, in the units of z. It has to be large
// enough, against the group's tolerance, for a symmetry-breaking mode to be noticed.
constexpr double kModeDisplacement = 0.02;
constexpr double kZeroEigenvalue = 1.0e-6;
// Used in two ways: as the convergence test of both shift iterations, and as the distance by which
// a shift is set off an eigenvalue so that the division in add stays finite.
constexpr double kLambdaTolerance = 1.0e-8;
constexpr int kLambdaIterations = 80;

// Values per line after a lead: "   " and five %15.9f, or six spaces and six %12.6f.
void valueLines(const double* v, std::int32_t count, const char* lead, const char* format, int perLine) {
  // A count of zero writes no line. Seven values at five per line give one line of five and one of
  // two.
  for (std::int32_t i = 0; i < count; i += perLine) {
    std::string line = lead;
    for (std::int32_t k = i; k < std::min(count, i + perLine); ++k) {
      char cell[32];
      std::snprintf(cell, sizeof cell, format, v[k]);
      line += cell;
    }
    put(line);
  }
}

// Vectors are stored by column with U as the leading dimension, even when fewer than U modes are
// kept; k counts from 0.
double* column(std::vector<double>& V, std::int32_t U, std::int32_t k) { return V.data() + static_cast<std::size_t>(U) * k; }
const double* column(const std::vector<double>& V, std::int32_t U, std::int32_t k) {
  return V.data() + static_cast<std::size_t>(U) * k;
}

void lambdaTaken(std::int32_t printLevel, double lambda) {
  if (printLevel >= 2) putf("  Lambda value taken is %12.8f", lambda);
}

}  // namespace

// Tests a mode by moving the atoms along it and detecting the point group again: the mode is kept
// when both the group's name and its order come out unchanged. Just the first 3*natoms components
// are read, so the multiplier part of a bordered vector plays no role.
bool modekeep(const ModeGroup& g, const double* z, const double* mode) {
  const std::size_t n3 = 3 * static_cast<std::size_t>(g.natoms);
  std::vector<double> moved(n3), oriented(n3);
  for (std::size_t i = 0; i < n3; ++i) moved[i] = z[i] + kModeDisplacement * mode[i];
  double frame[9];
  char found[4] = "C1 ";
  int order = 1;
  double tol = g.tolerance;
  symaxs(g.natoms, g.atomicNumbers, moved.data(), oriented.data(), frame, found, order, tol, 1, 0);
  return std::equal(found, found + 3, g.group) && order == g.order;
}

// Diagonalises the bordered Hessian, packs the usable modes to the front of m.V and m.b in their
// original order, then reconciles the number of constraint modes with what is left. modeswap and
// conformd rely on that packing and on m.constraintModes.
void lageig(const double* K, const LagEigRequest& r, LagrangeModes& m) {
  const std::int32_t U = r.U;
  m.U = U;
  if (r.printLevel >= 3) {
    put("");
    put(" HESSIAN MATRIX");
    printSquareMatrix(U, K);
  }
  // The solver works in place and leaves the eigenvectors in A, so it gets a copy and K stays as
  // the caller passed it.
  std::vector<double> A(K, K + static_cast<std::size_t>(U) * U), w(static_cast<std::size_t>(U));
  ssqeig_ab(U, A.data(), w.data());
  if (r.printLevel >= 4) {
    put("");
    put(" EIGENVALUES OF THE HESSIAN");
    put("");
    valueLines(w.data(), U, "   ", "%15.9f", 5);
    put("");
    put(" HESSIAN EIGENVECTORS");
    printMatrixBlocks(U, U, A.data());
  }
  m.V.assign(static_cast<std::size_t>(U) * U, 0.0);
  m.b.assign(static_cast<std::size_t>(U), 0.0);
  // Starts from one negative mode per constraint; the filter and the balance below correct this
  // number.
  m.constraintModes = r.count;
  m.N = 0;
  for (std::int32_t i = 0; i < U; ++i) {
    // Written as a negated comparison so that a NaN eigenvalue is dropped together with the
    // near-zero ones.
    if (!(std::fabs(w[i]) > kZeroEigenvalue)) continue;
    const double* v = column(A, U, i);
    if (r.hessianSymmetry && !modekeep(r.group, r.z, v)) {
      // A rejected negative mode is counted as a constraint mode, so the expected total below
      // falls with it and the loss is not reported as a near-zero eigenvalue.
      if (w[i] < 0.0) --m.constraintModes;
      continue;
    }
    std::copy(v, v + U, column(m.V, U, m.N));
    m.b[m.N++] = w[i];
  }
  // Modes expected minus modes kept. With one constraint, five degrees of freedom and five modes
  // kept, s = 1 + 5 - 5 = 1: one mode was lost as near zero.
  const std::int32_t s = m.constraintModes + r.freedom - m.N;
  bool report = true;
  if (s > 0) {
    // A removed near-zero mode is a missing free mode: the multipliers still have one negative
    // mode each, so the constraint count only falls to the negative modes that are left.
    m.constraintModes = std::min(m.constraintModes, cntneg(m.N, m.b.data()));
    putf("  %3d Unexpected near-zero eigenvalues found", s);
    put("    Corresponding modes removed from vector space");
  } else if (r.hessianSymmetry && s < 0) {
    // s is negative here, so this raises the count. If a rejected negative mode had brought it
    // from 1 to 0 and six modes remain for a freedom of 5, s = -1 and the count returns to 1.
    m.constraintModes -= s;
    if (r.printLevel >= 2) putf("  Hessian symmetry contaminated  NCON reset to %3d", m.constraintModes);
    else report = false;
  }
  if (report && r.printLevel >= 2) {
    put("");
    put(" EIGENVALUES OF THE HESSIAN");
    put("");
    valueLines(m.b.data(), m.N, "      ", "%12.6f", 6);
    if (r.printLevel >= 3) {
      put("");
      put(" HESSIAN EIGENVECTORS");
      printMatrixBlocks(m.N, U, m.V.data());
    }
  }
  eiglim(m.N, r.eigmin, r.eigmax, m.b.data(), r.printLevel);
  // Counted after eiglim has had the array, so the number agrees with the eigenvalues that
  // conformd divides by.
  m.negative = cntneg(m.N, m.b.data());
}

// Brings the negative modes with the largest multiplier weight into the first constraintModes
// columns, where conformd takes them to be. It needs the negative modes to be the leading columns,
// as lageig leaves them when the eigenvalues ascend.
void modeswap(std::int32_t n3, LagrangeModes& m) {
  const std::int32_t U = m.U, mp = m.constraintModes, neg = std::min(m.negative, m.N);
  if (neg <= 0 || mp < 0) return;
  // Rank the negative modes by the weight of their multiplier components, largest first.
  std::vector<double> weight(static_cast<std::size_t>(neg), 0.0);
  for (std::int32_t k = 0; k < neg; ++k) {
    const double* v = column(m.V, U, k);
    for (std::int32_t j = n3; j < U; ++j) weight[k] += v[j] * v[j];
  }
  std::vector<std::int32_t> pos(static_cast<std::size_t>(neg));  // rank -> position (0-based)
  std::iota(pos.begin(), pos.end(), 0);
  // The stable sort leaves modes of equal weight in their present order, so a tie causes no
  // needless exchange.
  std::stable_sort(pos.begin(), pos.end(), [&](std::int32_t a, std::int32_t b) { return weight[a] > weight[b]; });
  bool exchanged = false;
  for (std::int32_t k = 0; k < std::min(mp, neg); ++k) {
    // A high-ranked mode already inside the constraint block stays. With mp = 1 and weights 0.1
    // and 0.8, pos is {1, 0}: rank 0 sits at position 1, outside the block, and trades places with
    // position 0.
    if (pos[k] < mp) continue;
    for (std::int32_t l = mp; l < neg; ++l) {
      if (pos[l] >= mp) continue;
      const std::int32_t a = pos[k], b = pos[l];
      std::swap(m.b[a], m.b[b]);
      std::swap_ranges(column(m.V, U, a), column(m.V, U, a) + U, column(m.V, U, b));
      putf(" ** Warning:  Exchanging modes %3d and %3d **", a + 1, b + 1);
      // Keeps rank and position in step after the columns moved; a later k would otherwise
      // exchange the wrong pair.
      std::swap(pos[k], pos[l]);
      exchanged = true;
      break;
    }
  }
  if (!exchanged) return;
  // Each block again in ascending order, the vectors moving with their values.
  auto sortBlock = [&](std::int32_t first, std::int32_t last) {
    for (std::int32_t i = first + 1; i < last; ++i)
      for (std::int32_t j = i; j > first && m.b[j] < m.b[j - 1]; --j) {
        std::swap(m.b[j], m.b[j - 1]);
        std::swap_ranges(column(m.V, U, j), column(m.V, U, j) + U, column(m.V, U, j - 1));
      }
  };
  // The blocks are sorted apart because one sort over both could carry a constraint mode back out
  // of its block. An exchange needs neg > mp, so both ranges stay within the negative modes.
  sortBlock(0, mp);
  sortBlock(mp, neg);
}

// Builds the step as the sum of F_k / (lambda - b_k) times mode k, with one shift for the
// constraint modes and the followed mode u and a second shift for the rest. Without constraint
// modes u stays 0 and every mode is minimised.
void conformd(const LagStepRequest& r, LagStepState& s, const LagrangeModes& m, const double* F, double* step) {
  const std::int32_t U = m.U, N = m.N, mp = m.constraintModes;
  const double* b = m.b.data();
  std::fill(step, step + U, 0.0);
  if (N == 0) return;
  auto add = [&](std::int32_t k, double lambda) {  // k 1-based
    const double f = F[k - 1] / (lambda - b[k - 1]);
    const double* v = column(m.V, U, k - 1);
    for (std::int32_t j = 0; j < U; ++j) step[j] += f * v[j];
  };
  std::int32_t u = 0;
  if (mp > 0) {
    if (s.mode > 0) {
      if (s.followed.size() != static_cast<std::size_t>(U)) s.followed.assign(static_cast<std::size_t>(U), 0.0);
      u = modefol(U, r.cycle, s.mode, m.V.data(), s.followed.data());
      if (u != s.mode) {
        if (r.printLevel >= 1) putf("  Switching modes.  Was following mode %3d now following mode %3d", s.mode, u);
        s.mode = u;
      }
      if (r.printLevel >= 1) putf("  Searching for Lambda that maximizes along mode %3d", u);
      // Following ends for later cycles once the followed mode is among the lowest expected ones;
      // the present step still uses u.
      if (u <= r.expected) {
        s.mode = 0;
        if (r.printLevel >= 1) put("  Now lowest mode, mode following turned off");
      }
    } else {
      u = std::max(mp, r.expected);
      if (r.printLevel >= 2) {
        if (mp == r.expected) put("  Searching for Lambda that maximizes along the constraint modes");
        else if (mp < r.expected) put("  Searching for Lambda that maximizes along the lowest non-constraint mode");
      }
    }
    u = std::min(u, N);
    const double bu = b[u - 1];
    const bool above = u < N && b[u] > 0.0;  // b_(u+1) bounds the shift from above
    double lp = 0.0;
    if (r.expected == 1) {
      // With a single mode lambda = F^2 / (lambda - b) is a quadratic, and this is its upper root.
      // For b = -0.5 and F = 0.6 it gives (-0.5 + 1.3) / 2 = 0.4, and 0.36 / 0.9 is 0.4 again.
      lp = (bu + std::sqrt(bu * bu + 4.0 * F[u - 1] * F[u - 1])) / 2.0;
      lambdaTaken(r.printLevel, lp);
      if (above && lp > b[u]) {
        put("  Lambda correction applied");
        lp = b[u] - kLambdaTolerance;
      }
    } else {
      double lambda = bu > 0.0 ? bu + 0.05 : 0.0;
      bool hit = false;
      for (int it = 0; it < kLambdaIterations; ++it) {
        double sum = 0.0;
        // Sums over the constraint modes, and over u as well when it lies beyond them. The sum
        // becomes the next lambda until the two agree.
        for (std::int32_t k = 1; k <= mp + (u > mp ? 1 : 0); ++k) {
          const std::int32_t kk = k <= mp ? k : u;
          if (lambda == b[kk - 1]) {
            put("  Lambda correction applied");
            lp = b[kk - 1] + kLambdaTolerance;
            hit = true;
            break;
          }
          sum += F[kk - 1] * F[kk - 1] / (lambda - b[kk - 1]);
        }
        if (hit) break;
        if (r.printLevel >= 4) putf("  In iterative cycle, lambda = %12.8f temp = %12.8f", lambda, sum);
        if (std::fabs(lambda - sum) <= kLambdaTolerance) break;
        lambda = sum;
      }
      if (!hit) lp = lambda;
      if (lp < 0.0) {
        put("  Negative Lambda in conformd  - attempting correction");
        lp = bu + kLambdaTolerance;
        if (above && lp > b[u]) {
          put("  Lambda correction applied");
          lp = b[u] - kLambdaTolerance;
        }
      }
      lambdaTaken(r.printLevel, lp);
    }
    for (std::int32_t k = 1; k <= mp; ++k) add(k, lp);
    if (u > mp) add(u, lp);
  }

  // The minimising shift over the other modes.
  std::int32_t c = u + 1;
  // c is the lowest mode to be minimised. With mp = 1 and u = 4 modes 2 and 3 lie below u, so c is
  // 2 and not 5; with mp = 2 and u = 3 it is 4, because mode 3 is being maximised.
  if (u + 1 > mp + 2) c = mp + 1;
  if (c < 1) c = 1;
  if (c > N) return;
  if (r.printLevel >= 2) put("  Searching for Lambda that minimizes along all other modes");
  const double bc = b[c - 1];
  // A marker that no far end of the bracket has been found yet, not a limit on the shift.
  const double kNoUpperBound = -10.0;
  double lambda = bc >= 0.0 ? 0.0 : bc - 0.05, lower = bc >= 0.0 ? 0.0 : bc, upper = bc >= 0.0 ? 0.0 : kNoUpperBound;
  double ln = lambda;
  bool settled = false;
  for (int it = 0; it < kLambdaIterations && !settled; ++it) {
    double sum = 0.0;
    bool hit = false;
    for (std::int32_t k = mp + 1; k <= N; ++k) {
      if (k == u) continue;
      if (lambda == b[k - 1]) {
        put("  Lambda correction applied");
        ln = b[k - 1] - kLambdaTolerance;
        hit = true;
        break;
      }
      sum += F[k - 1] * F[k - 1] / (lambda - b[k - 1]);
    }
    if (hit) {
      for (std::int32_t k = mp + 1; k <= N; ++k)
        if (k != u) add(k, ln);
      return;
    }
    if (r.printLevel >= 4) putf("  In iterative cycle, lambda = %12.8f temp = %12.8f", lambda, sum);
    if (std::fabs(lambda - sum) <= kLambdaTolerance) {
      ln = lambda;
      settled = true;
      break;
    }
    if (bc > 0.0) {
      lambda = sum;
    } else {
      if (lambda > sum) lower = lambda;
      if (lambda < sum) upper = lambda;
      // Walks down by 0.05 until lambda falls below the sum, then bisects. For one mode with b =
      // -0.2 and F = 0.2 the trials are -0.25, -0.30, -0.35 and then -0.325, closing on -0.3236.
      lambda = upper == kNoUpperBound ? lambda - 0.05 : 0.5 * (lower + upper);
    }
  }
  if (!settled) {
    put("  Lambda correction applied");
    ln = bc - kLambdaTolerance;
  }
  // The minimising shift may not be positive and, for a negative bc, must lie below it; then
  // lambda - bc is negative and the step along that mode goes against its gradient.
  if (ln > 0.0) {
    put("  Positive Lambda in conformd  - attempting correction");
    ln = bc - kLambdaTolerance;
  } else if (bc < 0.0 && ln >= bc) {
    put("  Lambda correction applied");
    ln = bc - kLambdaTolerance;
  }
  lambdaTaken(r.printLevel, ln);
  for (std::int32_t k = mp + 1; k <= N; ++k)
    if (k != u) add(k, ln);
}

void lagstep(const LagStepRequest& r, LagStepState& s, const LagrangeModes& m, const double* G, double* F,
             double* step) {
  const std::int32_t U = m.U;
  for (std::int32_t k = 0; k < m.N; ++k) {
    const double* v = column(m.V, U, k);
    double f = 0.0;
    // The sum runs over all U entries, so the constraint residuals in G count in a mode's force
    // along with the Cartesian gradient.
    for (std::int32_t j = 0; j < U; ++j) f += v[j] * G[j];
    F[k] = f;
  }
  conformd(r, s, m, F, step);
  double length = 0.0, scale = 1.0;
  steplim(U, step, r.dmax, length, scale, r.printLevel);
}

}  // namespace qv::constraints
