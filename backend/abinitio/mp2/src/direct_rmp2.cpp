// drmp2: closed-shell direct MP2, batches of correlated orbitals and the energy pass of a batch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "mp2_frame.h"
#include "qv/common/messages.h"
#include "qv/common/named_memory.h"
#include "qv/fortio/fortio.h"

using qv::common::flushunit;
using qv::common::memfree;

namespace qv::mp2 {

namespace {

// Energy-pass scratch of a closed shell: V and B of every slot for a group of virtuals, then each
// thread's M and B of one slot, u and w (`ownWords` apart; the denominators live in `den`).
struct RScratch {
  double *V, *Ball, *own;
  std::int64_t ownWords;
};

// Words of a thread's share of the scratch.
std::int64_t rOwnWords(std::int64_t nc) { return 2 * nc * nc + 2 * nc; }

// The batch's share of the energy for orbitals f .. f+n-1 into sum (drmp2en): pairs i <= j of
// the batch's i with every correlated j from i on, all virtual pairs a <= b. The virtuals are
// contracted `group` at a time (s.V and s.Ball hold that many) on `threads` threads.
void drmp2en(std::int32_t f, std::int32_t n, std::int32_t nocc, std::int32_t nmo, std::int32_t ncart,
             const double* e, const double* C, std::int32_t npair, const std::int64_t* pairMap,
             const double* X, const RScratch& s, std::int32_t group, int threads, double& sum) {
  if (nocc >= nmo) return;
  const std::int64_t nc = ncart, nvirt = nmo - nocc;
  auto col = [&](std::int32_t orb) { return C + nc * (orb - 1); };
  auto dot = [&](const double* x, const double* y) { return dotOf(nc, x, y); };
  // One partial sum per (slot, virtual), each in a fixed order, added slot by slot at the end:
  // the energy has the same bits on any thread count.
  std::vector<double> part(static_cast<std::size_t>(n * nvirt), 0.0);
  std::vector<std::vector<double>> dens(threads, std::vector<double>(static_cast<std::size_t>(nmo) + 1));
  for (std::int32_t a0 = nocc + 1; a0 <= nmo; a0 += group) {
    stopOnRequest();
    const std::int32_t nv = std::min(group, nmo - a0 + 1);
    // V(k, P) = (ai|P) and B(k, mu, l) = (mu i|a l) for every slot and virtual of the group at once.
    virtualContractions(X, n, ncart, npair, pairMap, col(a0), s.V, s.Ball, nv, threads);
    energyTeam(threads, static_cast<std::int64_t>(nv) * n, [&](int member, std::int64_t unit) {
      const std::int32_t a = a0 + static_cast<std::int32_t>(unit / n),
                         k = static_cast<std::int32_t>(unit % n);
      const std::int32_t i = f + k;
      double* M = s.own + member * s.ownWords;
      double *B = M + nc * nc, *u = B + nc * nc, *w = u + nc;
      std::vector<double>& den = dens[member];
      const double* Ca = col(a);
      const double* Va = s.V + static_cast<std::int64_t>(a - a0) * n * npair;
      const double* Ba = s.Ball + static_cast<std::int64_t>(a - a0) * n * nc * nc;
      slotMatrices(n, k, ncart, pairMap, Va, Ba, M, B);
      double sk = 0.0;
      for (std::int32_t j = i; j <= nocc; ++j) {
        const double* Cj = col(j);
        matrixTimes(nc, M, Cj, u);              // (ai|l j)
        if (j != i) matrixTimes(nc, B, Cj, w);  // (mu i|a j)
        for (std::int32_t b = a; b <= nmo; ++b) den[b] = 1.0 / (e[a - 1] + e[b - 1] - e[i - 1] - e[j - 1]);
        const double t = dot(Ca, u);
        if (j == i) {
          sk -= 0.5 * t * t * den[a];
          for (std::int32_t b = a + 1; b <= nmo; ++b) {
            const double p = dot(col(b), u);
            sk -= den[b] * p * p;
          }
        } else {
          sk -= t * t * den[a];
          for (std::int32_t b = a + 1; b <= nmo; ++b) {
            const double* Cb = col(b);
            const double p = dot(Cb, u), c = dot(Cb, w);
            sk -= 2.0 * den[b] * (p * (p - c) + c * c);
          }
        }
      }
      part[static_cast<std::size_t>(k * nvirt + (a - nocc - 1))] = sk;
    });
  }
  for (double p : part) sum += p;
}

// Rows of the orbitals' half-transformed arrays, taken in parts when no whole array fits: every
// row mu becomes W(mu, a, j) = (mu i|a j) over the virtuals a and a group of correlated j >= i,
// and once all rows are in, the pair energies (i, j) of the group come from W.
struct RowPlan {
  std::int32_t orbitals = 0;  // orbitals i a pass
  std::int32_t pairs = 0;     // orbitals j a group
  std::int32_t rows = 0;      // rows mu a part
  std::int64_t carved = 0;    // words taken from the end of the work
  std::int64_t outside = 0;   // words of the block of their own
  bool wOutside = false, xOutside = false;
};

// Integral passes a plan costs, in passes over every quartet: each part computes the quartets
// with a shell among its rows (about 1 - (1 - 1/parts)^4 of them), for every group of j of every
// batch of i, and lists every quartet once more.
double planCost(std::int32_t ncorr, std::int64_t nc, const RowPlan& p) {
  const double parts = static_cast<double>((nc + p.rows - 1) / p.rows);
  const double share = 1.0 - std::pow(1.0 - 1.0 / parts, 4), part = parts * share + 0.02 * parts;
  double passes = 0.0;
  for (std::int32_t f = 1; f <= ncorr; f += p.orbitals) passes += ((ncorr - f) / p.pairs + 1) * part;
  return passes;
}

// The cheapest plan (planCost) whose W and row parts the two places hold: `inWork` words at the
// end of the work and `block` words of a block of their own.
RowPlan rowPlan(std::int64_t nc, std::int64_t npair, std::int64_t nvirt, std::int32_t ncorr,
                std::int64_t inWork, std::int64_t block) {
  RowPlan best;
  double bestCost = 0.0;
  for (std::int32_t nj = ncorr; nj >= 1; --nj)
    for (std::int32_t n = ncorr; n >= 1; --n) {
      const std::int64_t w = n * nc * nvirt * nj, row = n * npair;
      RowPlan p;
      p.orbitals = n;
      p.pairs = nj;
      if (w <= block) {
        const bool after = block - w >= inWork;
        const std::int64_t rows = std::min<std::int64_t>(nc, (after ? block - w : inWork) / row);
        if (rows > p.rows) {
          p.rows = static_cast<std::int32_t>(rows);
          p.wOutside = true;
          p.xOutside = after;
        }
      }
      if (w <= inWork) {
        const bool after = inWork - w >= block;
        const std::int64_t rows = std::min<std::int64_t>(nc, (after ? inWork - w : block) / row);
        if (rows > p.rows) {
          p.rows = static_cast<std::int32_t>(rows);
          p.wOutside = false;
          p.xOutside = !after;
        }
      }
      if (p.rows < 1) continue;
      const double cost = planCost(ncorr, nc, p);
      if (best.orbitals > 0 && cost >= bestCost) continue;
      const std::int64_t x = p.rows * row;
      p.carved = (p.wOutside ? 0 : w) + (p.xOutside ? 0 : x);
      p.outside = (p.wOutside ? w : 0) + (p.xOutside ? x : 0);
      best = p;
      bestCost = cost;
    }
  return best;
}

// Words of the row pass's scratch: the correlated coefficients, then for each of `threads`
// threads T(g, j) = sum over l of (mu i|g l) C(l, j), one row of W, and the virtual-virtual
// matrix of a pair.
std::int64_t rowOwnWords(std::int64_t nc, std::int64_t nvirt, std::int64_t ncorr) {
  return nc * ncorr + ncorr + nvirt * nvirt;
}
std::int64_t rowScratchWords(std::int64_t nc, std::int64_t nvirt, std::int64_t ncorr, int threads = 1) {
  return nc * ncorr + threads * rowOwnWords(nc, nvirt, ncorr);
}

struct RowScratch {
  double *Ct, *T, *acc, *K;
};

// Row r of slot k of the part (rows from mu) into W(mu, a, t) for the correlated orbitals
// t = j0 .. j1 - 1 (0-based), t - base its place in W's group.
void rowToW(const double* X, std::int32_t nbat, std::int32_t k, std::int32_t rows, std::int32_t r,
            std::int32_t mu, std::int32_t nc, std::int32_t nocc, std::int32_t nmo, std::int32_t ncorr,
            std::int32_t j0, std::int32_t j1, std::int32_t base, const std::int64_t* pairMap, const double* C,
            const RowScratch& s, double* W) {
  const std::int64_t n = nc, oc = ncorr, nv = nmo - nocc, width = j1 - j0;
  for (std::int64_t g = 0; g < n; ++g) std::fill(s.T + g * oc + j0, s.T + g * oc + j1, 0.0);
  for (std::int64_t g = 0; g < n; ++g)
    for (std::int64_t l = 0; l <= g; ++l) {
      const std::int64_t P = pairMap[g + l * n] - 1;
      const double x = X[k + static_cast<std::int64_t>(nbat) * (r + P * rows)];
      if (x == 0.0) continue;
      double* tg = s.T + g * oc + j0;
      const double* cl = s.Ct + l * oc + j0;
      for (std::int64_t t = 0; t < width; ++t) tg[t] += x * cl[t];
      if (l == g) continue;
      double* tl = s.T + l * oc + j0;
      const double* cg = s.Ct + g * oc + j0;
      for (std::int64_t t = 0; t < width; ++t) tl[t] += x * cg[t];
    }
  for (std::int64_t a = 0; a < nv; ++a) {
    const double* ca = C + n * (nocc + a);
    std::fill(s.acc + j0, s.acc + j1, 0.0);
    for (std::int64_t g = 0; g < n; ++g) {
      const double c = ca[g];
      const double* tg = s.T + g * oc;
      for (std::int64_t t = j0; t < j1; ++t) s.acc[t] += c * tg[t];
    }
    for (std::int64_t t = j0; t < j1; ++t) W[(mu - 1) + n * (a + nv * (t - base))] = s.acc[t];
  }
}

// The pair (i, j) from W (whose group starts at orbital wFirst), summed as drmp2en sums it.
double rowEnergy(std::int32_t i, std::int32_t j, std::int32_t wFirst, std::int32_t nocc, std::int32_t nmo,
                 std::int32_t nc, const double* e, const double* C, const double* W, const RowScratch& s) {
  const std::int64_t n = nc, nv = nmo - nocc;
  // K(b, a) = sum over mu of C(mu, b) W(mu, a, j) = (bi|aj), so (ai|bj) = K(a, b).
  const double* Wj = W + n * nv * (j - wFirst);
  for (std::int64_t a = 0; a < nv; ++a)
    for (std::int64_t b = 0; b < nv; ++b) s.K[b + nv * a] = dotOf(n, C + n * (nocc + b), Wj + n * a);
  double sum = 0.0;
  for (std::int32_t a = nocc + 1; a <= nmo; ++a) {
    const std::int64_t ia = a - nocc - 1;
    auto den = [&](std::int32_t b) { return 1.0 / (e[a - 1] + e[b - 1] - e[i - 1] - e[j - 1]); };
    const double t = s.K[ia + nv * ia];
    if (j == i) {
      sum -= 0.5 * t * t * den(a);
      for (std::int32_t b = a + 1; b <= nmo; ++b) {
        const double p = s.K[ia + nv * (b - nocc - 1)];
        sum -= den(b) * p * p;
      }
    } else {
      sum -= t * t * den(a);
      for (std::int32_t b = a + 1; b <= nmo; ++b) {
        const std::int64_t ib = b - nocc - 1;
        const double p = s.K[ia + nv * ib], c = s.K[ib + nv * ia];
        sum -= 2.0 * den(b) * (p * (p - c) + c * c);
      }
    }
  }
  return sum;
}

void orbitalLine(const char* text, std::int32_t first, std::int32_t last, double value) {
  fortio::write(6, std::string("('  Orbitals: ',I3,' -',I3,' ") + text + " MP2 energy contribution: ',F17.9)",
                {first, last, value});
  const std::int32_t six = 6;
  flushunit(&six);
}

// drmp2 in row parts (rowPlan): a pass takes plan.orbitals orbitals i and plan.pairs orbitals j,
// and each part of plan.rows rows regenerates the quartets that reach them.
void drmp2Rows(const Mp2Basis& basis, Mp2Frame& frame, const RowPlan& plan, std::int32_t nfrz,
               std::int32_t nocc, std::int32_t nmo, double* carved, std::int32_t level, Mp2Orbitals orbitals,
               double& E2, std::int32_t& status) {
  const std::int32_t nc = basis.ncart, ncorr = nocc - nfrz, nvirt = nmo - nocc;
  const std::int64_t one = static_cast<std::int64_t>(nc) * nvirt * plan.pairs;
  const std::int64_t w = plan.orbitals * one;
  double* block = nullptr;
  if (plan.outside > 0) {
    const std::int32_t failFlag = 0;
    if (plan.outside <= std::numeric_limits<std::int32_t>::max()) {
      const std::int32_t words = static_cast<std::int32_t>(plan.outside);
      block = common::memalloc(&words, " DRMP2  ", &failFlag);
    }
    if (block == nullptr) {
      status = kMp2StatusShortage;
      return;
    }
  }
  double* W = plan.wOutside ? block : carved;
  double* X = plan.xOutside ? (plan.wOutside ? block + w : block) : (plan.wOutside ? carved : carved + w);
  if (level >= 2) batchLine(plan.orbitals);
  frame.schwarzBounds();
  {
    const std::int64_t parts = (nc + plan.rows - 1) / plan.rows;
    std::int64_t passes = 0;
    for (std::int32_t f = nfrz + 1; f <= nocc; f += plan.orbitals)
      passes += ((nocc - f) / plan.pairs + 1) * parts;
    frame.planPasses(passes);
  }
  const std::int64_t n = nc, oc = ncorr;
  // The scratch shares its words with the integral pass's lists: filled again after every pass.
  // Each thread has its own T, row and K, as many threads as the free words hold.
  const std::int64_t own = rowOwnWords(nc, nvirt, ncorr);
  const int threads = frame.energyThreads(n * oc, own);
  double* s0 = frame.energyScratch(rowScratchWords(nc, nvirt, ncorr, threads));
  auto scratchOf = [&](int member) {
    double* t = s0 + n * oc + member * own;
    return RowScratch{s0, t, t + n * oc, t + n * oc + oc};
  };
  // One sum per pair (i, j), added i by i and j by j after a batch's groups: the energy has the
  // same bits on any thread count and plan.
  std::vector<double> pairSums(static_cast<std::size_t>(oc * oc), 0.0);
  double sum = 0.0;
  for (std::int32_t f = nfrz + 1; f <= nocc; f += plan.orbitals) {
    const std::int32_t nb = std::min(plan.orbitals, nocc - f + 1);
    // Pairs (i, j), j >= i, in groups of j from the batch's first orbital on.
    for (std::int32_t jf = f; jf <= nocc; jf += plan.pairs) {
      const std::int32_t jl = std::min(nocc, jf + plan.pairs - 1);
      // The slots with a pair in the group.
      std::vector<std::int32_t> slots;
      for (std::int32_t k = 0; k < nb; ++k)
        if (std::max(f + k, jf) <= jl) slots.push_back(k);
      const std::int64_t nk = static_cast<std::int64_t>(slots.size());
      for (std::int32_t mu0 = 1; mu0 <= nc; mu0 += plan.rows) {
        const std::int32_t rows = std::min(plan.rows, nc - mu0 + 1);
        const HalfTransformed h{X, orbitals.C, f, nb, mu0, rows};
        frame.integralPass(nb, &h, 1);
        for (std::int64_t l = 0; l < n; ++l)
          for (std::int64_t t = 0; t < oc; ++t) s0[l * oc + t] = orbitals.C[l + n * (nfrz + t)];
        // Each row of each slot fills its own words of W.
        energyTeam(threads, nk * rows, [&](int member, std::int64_t unit) {
          const std::int32_t k = slots[static_cast<std::size_t>(unit / rows)],
                             r = static_cast<std::int32_t>(unit % rows);
          const std::int32_t lo = std::max(f + k, jf);
          rowToW(X, nb, k, rows, r, mu0 + r, nc, nocc, nmo, ncorr, lo - nfrz - 1, jl - nfrz, jf - nfrz - 1,
                 basis.pairMap, orbitals.C, scratchOf(member), W + k * one);
        });
      }
      std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
      for (std::int32_t k : slots)
        for (std::int32_t j = std::max(f + k, jf); j <= jl; ++j) pairs.emplace_back(k, j);
      energyTeam(threads, static_cast<std::int64_t>(pairs.size()), [&](int member, std::int64_t unit) {
        const auto [k, j] = pairs[static_cast<std::size_t>(unit)];
        pairSums[static_cast<std::size_t>((f + k - nfrz - 1) * oc + (j - nfrz - 1))] =
            rowEnergy(f + k, j, jf, nocc, nmo, nc, orbitals.e, orbitals.C, W + k * one, scratchOf(member));
      });
    }
    for (std::int32_t i = f; i < f + nb; ++i)
      for (std::int32_t j = i; j <= nocc; ++j)
        sum += pairSums[static_cast<std::size_t>((i - nfrz - 1) * oc + (j - nfrz - 1))];
    if (level >= 3) orbitalLine("total", f, f + nb - 1, 2.0 * sum);
  }
  if (block != nullptr) common::memfree(&block);
  E2 = 2.0 * sum;
}

}  // namespace

void batchLine(std::int32_t nbat) {
  fortio::write(6, "('  Up to ',I3,' orbitals will be correlated simultaneously')", {nbat});
}

void orbitalsLine(bool capital, std::int32_t first, std::int32_t last, double value) {
  orbitalLine(capital ? "Total" : "total", first, last, value);
}

void drmp2(const Mp2Basis& basis, std::int32_t nfrz, std::int32_t nocc, std::int32_t nmo, std::int64_t avail,
           double* work, const Mp2Control& control, Mp2Orbitals orbitals, double& E2, std::int32_t& status) {
  const std::int32_t level = control.printLevel;
  if (level >= 2) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  RHF Direct MP2 procedure requested");
    fortio::writeRecord(6, "");
  }
  const std::int32_t ncorr = nocc - nfrz;
  // The orbitals of a pass: a block under the byte limit; with arraysInWork (no MEMORY=) instead a
  // block from the job memory the work leaves, as the byte limit's default is not the user's, and
  // the rest of the pass at the end of the work, which the frame then leaves alone. One integral
  // pass fills both.
  const std::int64_t slice = Mp2Frame::sliceWords(basis.ncart);
  std::int32_t outside =
      ncorr > 0 && !control.arraysInWork ? Mp2Frame::batchSize(ncorr, 8 * slice, control.byteLimit) : 0;
  std::int32_t inWork = 0;
  if (ncorr > 0 && control.arraysInWork) {
    outside = Mp2Frame::spareBatch(basis, ncorr, 1, 2, avail, control.spareWords);
    if (outside < ncorr) inWork = Mp2Frame::workBatch(basis, ncorr - outside, 1, 2, avail, outside);
  }
  // No whole array fits: the rows of the arrays in parts, where those fit.
  const std::int64_t nvirt = nmo - nocc,
                     npairs = static_cast<std::int64_t>(basis.ncart) * (basis.ncart + 1) / 2;
  RowPlan rows;
  if (ncorr > 0 && nvirt > 0 && outside + inWork == 0) {
    auto plan = [&](int threads) {
      const std::int64_t scratch = rowScratchWords(basis.ncart, nvirt, ncorr, threads);
      const std::int64_t room =
          control.arraysInWork
              ? std::max<std::int64_t>(
                    avail - Mp2Frame::listWord(basis.maxType) - std::max(kMp2MinimumFreeWords, scratch), 0)
              : 0;
      return rowPlan(basis.ncart, npairs, nvirt, ncorr, room,
                     control.arraysInWork ? control.spareWords : control.byteLimit / 8);
    };
    // Room for every thread's scratch of the energy pass unless that costs integral passes: then
    // the threads the plan of one leaves room for.
    rows = plan(1);
    const int threads = control.threads;
    if (threads > 1 && rows.orbitals > 0) {
      const RowPlan team = plan(threads);
      if (team.orbitals > 0 && planCost(ncorr, basis.ncart, team) <= planCost(ncorr, basis.ncart, rows))
        rows = team;
    }
  }
  const std::int64_t carved = rows.orbitals > 0 ? rows.carved : inWork * slice;
  Mp2Frame frame(basis, avail - carved, work, control.threads);
  // No correlated orbital, no pair: nothing to add, and nothing is short.
  if (ncorr <= 0) {
    E2 = 0.0;
    return;
  }
  if (rows.orbitals > 0) {
    drmp2Rows(basis, frame, rows, nfrz, nocc, nmo, work + (avail - carved), level, orbitals, E2, status);
    return;
  }
  double* Xout = outside > 0 ? frame.allocateHalf(outside, 1, " DRMP2  ") : nullptr;
  if (Xout == nullptr) outside = 0;
  double* const Xin = work + (avail - carved);
  const std::int32_t nbat = outside + inWork;
  if (nbat == 0) {
    status = kMp2StatusShortage;
    return;
  }
  if (level >= 2) batchLine(nbat);
  frame.schwarzBounds();
  frame.planPasses((ncorr + nbat - 1) / nbat);
  const std::int64_t nc = basis.ncart, np = frame.npair();
  double sum = 0.0;
  // Orbitals f .. f+n-1: the first min(n, outside) in the block of their own, the rest in the work.
  auto batch = [&](std::int32_t f, std::int32_t n, std::int32_t last) {
    const std::int32_t nOut = std::min(n, outside), nIn = n - nOut;
    HalfTransformed h[2];
    int narrays = 0;
    if (nOut > 0) h[narrays++] = {Xout, orbitals.C, f, nOut};
    if (nIn > 0) h[narrays++] = {Xin, orbitals.C, f + nOut, nIn};
    frame.integralPass(n, h, narrays);
    for (int a = 0; a < narrays; ++a) {
      // The threads' own scratch first, as far as the free words hold it beside one virtual's V
      // and B; the virtuals of a sweep from the rest.
      const std::int32_t m = h[a].slots;
      const std::int64_t perVirtual = m * (np + nc * nc), own = rOwnWords(nc);
      const int threads = frame.energyThreads(perVirtual, own);
      const std::int32_t group = frame.virtualGroup(m, 2, kVirtualGroup * threads, threads);
      const std::int64_t all = group * perVirtual;
      double* s = frame.energyScratch(all + threads * own);
      const RScratch rs{s, s + group * m * np, s + all, own};
      drmp2en(h[a].first, m, nocc, nmo, basis.ncart, orbitals.e, orbitals.C, frame.npair(), basis.pairMap,
              h[a].X, rs, group, threads, sum);
    }
    if (level >= 3) orbitalsLine(false, f, last, 2.0 * sum);
  };
  const std::int32_t nfull = ncorr / nbat, rem = ncorr - nfull * nbat;
  for (std::int32_t b = 1; b <= nfull; ++b) {
    const std::int32_t f = nfrz + 1 + (b - 1) * nbat;
    batch(f, nbat, f + nbat - 1);
  }
  if (rem > 0) batch(nfrz + nfull * nbat + 1, rem, nocc);
  if (Xout != nullptr) memfree(&Xout);
  E2 = 2.0 * sum;
}

}  // namespace qv::mp2
