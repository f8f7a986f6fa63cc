// Quartet enumeration, screening, symmetry skeleton and batching of the direct Fock build, and
// the integral loads of erilist.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "qv/numeric/avx2_clones.h"
#include "qv/scf/direct_fock.h"
#include "qv/eri/eri_kernels.h"
#include "qv/rys/eri_rys.h"
#include "qv/scf/fock_tables.h"
#include "qv/eri/quartet_class.h"
#include "qv/eri/shell_tables.h"
#include "qv/common/signals.h"
#include "qv/scf/team.h"

using qv::chem::ShellRecord;
using qv::common::softKillRequested;
using qv::eri::NormRange;
using qv::eri::QuartetGeometry;
using qv::eri::Screening;
using qv::eri::ShellQuartet;
using qv::eri::kMaxSymOps;
using qv::eri::qclass;
using qv::rys::eriDDDD;
using qv::rys::eriLDDD;
using qv::rys::eriLDLD;
using qv::rys::eriLLDD;
using qv::rys::eriSDDD;
using qv::rys::eriSDLD;
using qv::rys::eriSDSD;
using qv::rys::eriSLDD;
using qv::rys::eriSSDD;
using qv::rys::eriSSLD;
using qv::rys::eriSSSD;

namespace qv::scf {

namespace {

// Symmetry type of each class for qdegen.
constexpr std::int32_t quartetSymType[22] = {0, 1, 1, 1, 3, 1, 2, 1, 1, 1, 1, 4,
                                             4, 1, 1, 3, 1, 2, 3, 1, 1, 2};

}  // namespace

void qdegen(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t cls,
            std::int32_t& code) {
  if (a != b && a != c && a != d && b != c && b != d && c != d) {
    code = 0;
    return;
  }
  switch (quartetSymType[cls]) {
    case 2:
      if (a == b && c == d) code = b == c ? 6 : 4;
      else if (a == c && b == d) code = 5;
      else if (c == d) code = 2;
      else if (a == b) code = 3;
      else code = 1;
      break;
    case 3: code = (a == c && b == d) ? 2 : 1; break;
    case 4: code = a == b ? 2 : 1; break;
    default: code = c == d ? 2 : 1; break;
  }
}

void vmult(std::int32_t count, const double* factors, double* values) {
  for (std::int32_t i = 0; i < count; ++i) values[i] *= factors[i];
}

// With an AVX2 clone: the normalisation of the blocks of classes 7 to 21 (up to 1296 products
// per quartet) then runs four at a time; products only, so the same bits.
QV_AVX2_CLONES void erilist(std::int32_t option, const FockBuildBasis& fb, const FockBuildBuffers& buf,
                            const std::int32_t* counts, const double* dblockNorm) {
  // Primitive screens of the kernels: at 1e-11 and 1e-12 they moved the caffeine 6-31G energy by
  // 1.6e-9 hartree, at these by 3e-11, at no measurable cost.
  const double cutpair = 1e-12, cutquart = 1e-13;
  const std::int32_t ns = fb.nshell, np = fb.nprimTotal;
  const double* K = fb.primPairFactor;
  double* pos = buf.buffer;
  auto dn = [&](std::int32_t i, std::int32_t j) {
    return dblockNorm[(i - 1) + static_cast<std::int64_t>(j - 1) * ns];
  };
  // Records of the loop, every field written per quartet: declared once, so that a quartet does
  // not pay for their default members.
  ShellQuartet quartet, rev;
  QuartetGeometry g;
  // Centres g was built from: successive quartets of a list often sit on the same four atoms,
  // and pairGeometry of the same centres gives the same frame.
  const double* frameOf[4] = {nullptr, nullptr, nullptr, nullptr};
  for (std::int32_t cls = 1; cls <= fb.nclasses; ++cls) {
    const QuartetRecord* list = buf.lists + static_cast<std::int64_t>(cls - 1) * buf.maxq;
    quartet.geo = cls <= 6 ? &g : nullptr;
    for (std::int32_t q = 0; q < counts[cls - 1]; ++q) {
      const QuartetRecord& r = list[q];
      const double w = (option & 1) ? static_cast<double>(fb.nsym) / r.m : 1.0;
      const std::int32_t sh[4] = {r.a, r.b, r.c, r.d};
      for (int s = 0; s < 4; ++s) {
        const ShellRecord& rec = fb.shells[sh[s] - 1];
        const std::int32_t off = fb.shellPrimOffset[sh[s] - 1];
        quartet.sh[s] = {rec.nprim, fb.primExp + off, fb.coefs + off,
                         fb.coords + 3 * static_cast<std::int64_t>(rec.atom - 1), off};
      }
      // Primitive screening weight of the quartet: the largest density change it contracts
      // with (Coulomb through (ab) and (cd), exchange through the four cross pairs), for both
      // pairs. The pair's own block alone would drop the Coulomb part of a pair whose density
      // block barely changed while the other pair's did.
      const double wq = std::max({dn(r.a, r.b), dn(r.c, r.d), dn(r.a, r.c), dn(r.b, r.c),
                                  dn(r.a, r.d), dn(r.b, r.d)});
      // The kernels' primitive tests would weigh the symmetry weight in: a skeleton quartet
      // standing for w images would keep primitives each image drops (w 12 moved D3h energies
      // by 1e-9 hartree from the full build's). The block is scaled after the kernel instead.
      const Screening sc{K, np, 1.0, wq, wq, cutpair, cutquart};
      const std::int32_t Tab = (r.a == r.b) ? -1 : 0, Tcd = (r.c == r.d) ? -1 : 0;
      const std::int32_t Tpair = (r.a == r.c && r.b == r.d) ? -1 : 0;
      if (cls <= 6) {
        const double *c0 = quartet.sh[0].cen, *c1 = quartet.sh[1].cen;
        const double *c2 = quartet.sh[2].cen, *c3 = quartet.sh[3].cen;
        if (c0 != frameOf[0] || c1 != frameOf[1] || c2 != frameOf[2] || c3 != frameOf[3]) {
          pairGeometry(c0, c1, c2, c3, g);
          frameOf[0] = c0;
          frameOf[1] = c1;
          frameOf[2] = c2;
          frameOf[3] = c3;
        }
        switch (cls) {
          case 1: eriSSSS(pos, quartet, sc); break;
          case 2: eriSSSL(pos, quartet, sc, Tab); break;
          case 3: eriSSLL(pos, quartet, sc, Tab); break;
          case 4: eriSLSL(pos, quartet, sc); break;
          case 5: eriSLLL(pos, quartet, sc); break;
          default: eriLLLL(pos, quartet, sc); break;
        }
      } else {
        for (int s = 0; s < 4; ++s) rev.sh[s] = quartet.sh[3 - s];  // reversed(quartet)
        switch (cls) {
          case 7: eriSSSD(pos, rev, sc); break;
          case 8: eriSSLD(pos, rev, sc); break;
          case 9: eriSLSD(pos, rev, sc); break;
          case 10: eriSLLD(pos, rev, sc); break;
          case 11: eriLLSD(pos, rev, sc); break;
          case 12: eriLLLD(pos, rev, sc); break;
          case 13: eriSSDD(pos, rev, sc, Tcd); break;
          case 14: eriSLDD(pos, rev, sc, Tcd); break;
          case 15: eriSDSD(pos, rev, sc, Tpair); break;
          case 16: eriSDLD(pos, rev, sc); break;
          case 17: eriLLDD(pos, rev, sc, Tcd, Tab); break;
          case 18: eriLDLD(pos, rev, sc, Tpair); break;
          case 19: eriSDDD(pos, rev, sc, Tcd); break;
          case 20: eriLDDD(pos, rev, sc, Tcd); break;
          default: eriDDDD(pos, rev, sc, Tcd, Tab, Tpair); break;
        }
        const NormRange& nr = fb.normrange[cls - 1];
        vmult(classSize[cls], fb.normprod + (nr.first - 1), pos);
      }
      if (w != 1.0)
        for (std::int32_t k = 0; k < classSize[cls]; ++k) pos[k] *= w;
      pos += classSize[cls];
    }
  }
}

namespace {

// Per-build state: list counts and the running integral count.
struct BuildState {
  std::int32_t counts[21];
  std::int64_t buffered;
};

// The bra pairs of a build are dealt round-robin to this many slots, each with its own
// increment; the increments are added in slot order. The partition and every sum inside a slot
// are independent of the thread count, so any number of threads gives the same bits. Many small
// slots keep the threads busy to the end of a build; their increments are added as they come in,
// so only a few are held at a time.
constexpr std::int32_t kFockSlots = 256;

// For every shell k, the shells l >= k (ascending) whose pair (kl) can pass the quartet test of
// some bra pair: q(k,l) * dm > tau / q(i,j) needs q(k,l) * dmax > tau / qmax, dmax and qmax the
// largest weighted density block and Schwarz bound (rounding is monotone and every factor is
// non-negative). A large molecule's far pairs then cost nothing per bra pair, while the pairs
// left are walked in the same order as before, so the listed quartets do not change.
struct KetRows {
  std::vector<std::int32_t> start;  // N + 1 offsets into shells
  std::vector<std::int32_t> shells;
};

KetRows ketRows(const FockBuildBasis& fb, const double* dblockMax, double tau, bool uhf) {
  const std::int32_t N = fb.nshell;
  const std::int64_t nn = static_cast<std::int64_t>(N) * N;
  const double* Q = fb.schwarzQ;
  double dmax = 0.0, qmax = 0.0;
  for (std::int64_t t = 0; t < nn; ++t) {
    if (dblockMax[t] > dmax) dmax = dblockMax[t];
    if (Q[t] > qmax) qmax = Q[t];
  }
  // The larger weight of the test (Coulomb 2 against exchange 1/2, or 1 and 1 for UHF).
  const double dw = (uhf ? 1.0 : 2.0) * dmax;
  const double limMin = tau / qmax;
  KetRows rows;
  rows.start.assign(static_cast<std::size_t>(N) + 1, 0);
  for (std::int32_t k = 1; k <= N; ++k) {
    for (std::int32_t l = k; l <= N; ++l)
      if (Q[(k - 1) + static_cast<std::int64_t>(l - 1) * N] * dw > limMin) rows.shells.push_back(l);
    rows.start[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(rows.shells.size());
  }
  return rows;
}

// Quartets of one slot (the bra pairs whose ordinal is slot modulo kFockSlots), listed into the
// buffer of the thread that runs it and flushed when a list or the buffer is full. Returns the
// number of quartets; stops early (without its last flush) on a termination request.
template <class Flush>
std::int64_t enumerate(const FockBuildBasis& fb, FockBuildBuffers& buf, std::int32_t option,
                       const double* dblockMax, double tau, bool uhf, std::int32_t slot,
                       const KetRows& kets, std::atomic<bool>& stop, Flush flush) {
  const std::int32_t N = fb.nshell;
  const std::int64_t N2 = static_cast<std::int64_t>(N) * N;
  const double* Q = fb.schwarzQ;
  auto q = [&](std::int32_t i, std::int32_t j) { return Q[(i - 1) + static_cast<std::int64_t>(j - 1) * N]; };
  auto D = [&](std::int32_t i, std::int32_t j) {
    return dblockMax[(i - 1) + static_cast<std::int64_t>(j - 1) * N];
  };
  auto spi = [&](std::int32_t i, std::int32_t j) {
    return static_cast<std::int64_t>(fb.shellPairIndex[(i - 1) + static_cast<std::int64_t>(j - 1) * N]);
  };
  auto img = [&](std::int32_t g, std::int32_t s) { return fb.shellImage[(g - 1) + kMaxSymOps * (s - 1)]; };
  const bool sym = (option & 1) != 0 && fb.nsym > 1;
  const double cJ = uhf ? 1.0 : 2.0, cK = uhf ? 1.0 : 0.5;
  std::int64_t ijImage[kMaxSymOps];
  BuildState st{};
  std::int64_t quartets = 0;
  std::int32_t ordinal = -1;
  for (std::int32_t i = 1; i <= N; ++i)
    for (std::int32_t j = i; j <= N; ++j) {
      const double qij = q(i, j);
      if (!(qij > 1e-16)) continue;
      if (++ordinal % kFockSlots != slot) continue;
      const double lim = tau / qij;
      const std::int64_t IJ = spi(i, j);
      if (sym)
        for (std::int32_t g = 2; g <= fb.nsym; ++g) ijImage[g - 1] = spi(img(g, i), img(g, j));
      for (std::int32_t k = i; k <= N; ++k) {
        const std::int32_t* row = kets.shells.data() + kets.start[static_cast<std::size_t>(k) - 1];
        const std::int32_t* rowEnd = kets.shells.data() + kets.start[static_cast<std::size_t>(k)];
        if (k == i) row = std::lower_bound(row, rowEnd, j);
        for (; row != rowEnd; ++row) {
          const std::int32_t l = *row;
          const double dm = std::max({cJ * D(i, j), cJ * D(k, l), cK * D(i, k), cK * D(j, k),
                                      cK * D(i, l), cK * D(j, l)});
          if (!(q(k, l) * dm > lim)) continue;
          std::int32_t mult = 1;
          if (sym) {
            // 64-bit keys: N^2 * IJ passes 2^31 from about 200 shells.
            const std::int64_t KL = spi(k, l);
            const std::int64_t X = std::max(N2 * IJ + KL, N2 * KL + IJ);
            bool drop = false;
            for (std::int32_t g = 2; g <= fb.nsym && !drop; ++g) {
              const std::int64_t KLg = spi(img(g, k), img(g, l));
              const std::int64_t Xg = std::max(N2 * ijImage[g - 1] + KLg, N2 * KLg + ijImage[g - 1]);
              if (Xg > X) drop = true;
              else if (Xg == X) ++mult;
            }
            if (drop) continue;
          }
          std::int32_t o[4], cls, pcode, code;
          qclass(i, j, k, l, fb.shells, o, cls, pcode);
          qdegen(o[0], o[1], o[2], o[3], cls, code);
          QuartetRecord& rec =
              buf.lists[static_cast<std::int64_t>(cls - 1) * buf.maxq + st.counts[cls - 1]];
          rec = {o[0], o[1], o[2], o[3], mult, code};
          ++st.counts[cls - 1];
          ++quartets;
          st.buffered += classSize[cls];
          if (st.buffered + fb.maxBatch >= buf.capacity || st.counts[cls - 1] == buf.maxq) {
            flush(st.counts);
            std::fill(st.counts, st.counts + 21, 0);
            st.buffered = 0;
            // A large build runs for minutes: a termination request must not wait for its end.
            if (softKillRequested() != 0) stop.store(true, std::memory_order_relaxed);
            if (stop.load(std::memory_order_relaxed)) return quartets;
          }
        }
      }
    }
  if (st.buffered > 0) flush(st.counts);
  return quartets;
}

void normaliseBlocks(const FockBuildBasis& fb, const double* dblockMax, double* dblockNorm,
                     double W) {
  const std::int64_t nn = static_cast<std::int64_t>(fb.nshell) * fb.nshell;
  const double s = W > 0.0 ? 1.0 / std::sqrt(W) : 0.0;
  for (std::int64_t t = 0; t < nn; ++t) dblockNorm[t] = s * dblockMax[t];
}

// The slot increments of a build, added into out[0..nout) (each of length K) in slot order as
// they come in. A finished slot whose predecessors are not all in waits with its increment; at
// most `cap` increments exist at a time. A member takes its increment before its slot: the lowest
// slot not yet added then always runs or is done, so a wait for an increment always ends.
class SlotFold {
 public:
  SlotFold(std::int64_t K, int nout, double* const* out, int cap)
      : K_(K), nout_(nout), out_(out), cap_(cap), done_(kFockSlots, nullptr), in_(kFockSlots, 0) {
    for (int o = 0; o < nout; ++o) std::fill(out[o], out[o] + K, 0.0);
  }

  // A zeroed increment.
  double* take() {
    std::unique_lock<std::mutex> lock(m_);
    while (free_.empty() && static_cast<int>(store_.size()) >= cap_) ready_.wait(lock);
    if (!free_.empty()) {
      double* F = free_.back();
      free_.pop_back();
      return F;
    }
    store_.emplace_back(static_cast<std::size_t>(K_ * nout_), 0.0);
    return store_.back().data();
  }

  // An increment taken but not used.
  void giveBack(double* F) {
    const std::lock_guard<std::mutex> lock(m_);
    free_.push_back(F);
    ready_.notify_one();
  }

  // Slot `slot` is done: F its increment, or null for a slot given up on. Whoever finds the next
  // slot in adds every one in from there; the others leave theirs to it.
  void finish(std::int32_t slot, double* F) {
    std::unique_lock<std::mutex> lock(m_);
    done_[static_cast<std::size_t>(slot)] = F;
    in_[static_cast<std::size_t>(slot)] = 1;
    if (adding_) return;
    adding_ = true;
    while (next_ < kFockSlots && in_[static_cast<std::size_t>(next_)] != 0) {
      double* G = done_[static_cast<std::size_t>(next_)];
      lock.unlock();
      if (G != nullptr) add(G);
      lock.lock();
      if (G != nullptr) free_.push_back(G);
      ++next_;
      ready_.notify_one();
    }
    adding_ = false;
  }

 private:
  // out += G, and G cleared for its next slot.
  void add(double* G) {
    for (int o = 0; o < nout_; ++o) {
      double* dst = out_[o];
      double* src = G + static_cast<std::int64_t>(o) * K_;
      for (std::int64_t t = 0; t < K_; ++t) {
        dst[t] += src[t];
        src[t] = 0.0;
      }
    }
  }

  const std::int64_t K_;
  const int nout_;
  double* const* out_;
  const int cap_;
  std::mutex m_;
  std::condition_variable ready_;
  std::deque<std::vector<double>> store_;  // deque: an increment never moves
  std::vector<double*> free_;
  std::vector<double*> done_;
  std::vector<char> in_;
  std::int32_t next_ = 0;
  bool adding_ = false;
};

// Runs the slots over the threads and adds the slot increments into out[0..nout) (each of
// length K) in slot order. contract(buffers, counts, increments) contracts one flush.
template <class Contract>
void threadedBuild(const FockBuildBasis& fb, FockBuildBuffers& buf, std::int32_t option,
                   const double* dblockMax, double tau, bool uhf, std::int64_t K, int nout,
                   double* const* out, Contract contract) {
  const std::int64_t listWords = static_cast<std::int64_t>(fb.nclasses) * buf.maxq;
  const int threads = fockTeam(buf, fb.nclasses, nout, K);
  std::vector<std::int64_t> slotQuartets(kFockSlots, 0);
  std::atomic<bool> stop{false};
  // Slots are taken from an atomic counter rather than libgomp's loop, which the thread
  // sanitizer cannot see.
  std::atomic<std::int32_t> nextSlot{0};
  const KetRows kets = ketRows(fb, dblockMax, tau, uhf);
  // Four increments per thread leave room for a slot that runs long (or a member the system set
  // aside) while the others go on.
  SlotFold fold(K, nout, out, 4 * threads + 1);
  runTeam(threads, [&](int member) {
    // The caller's list area and buffer serve the first thread; the others get their own of the
    // same size, so a slot flushes at the same quartets whichever thread runs it. Left unfilled:
    // every record and value is written before it is read, and a page never reached costs nothing.
    std::unique_ptr<QuartetRecord[]> ownLists;
    std::unique_ptr<double[]> ownBuffer;
    FockBuildBuffers local = buf;
    if (member != 0) {
      ownLists = std::make_unique_for_overwrite<QuartetRecord[]>(static_cast<std::size_t>(listWords));
      ownBuffer = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(buf.capacity));
      local.lists = ownLists.get();
      local.buffer = ownBuffer.get();
    }
    for (;;) {
      double* F = fold.take();
      const std::int32_t slot = nextSlot.fetch_add(1, std::memory_order_relaxed);
      if (slot >= kFockSlots) {
        fold.giveBack(F);
        break;
      }
      if (stop.load(std::memory_order_relaxed)) {
        fold.giveBack(F);
        fold.finish(slot, nullptr);
        continue;
      }
      slotQuartets[static_cast<std::size_t>(slot)] =
          enumerate(fb, local, option, dblockMax, tau, uhf, slot, kets, stop,
                    [&](const std::int32_t* counts) { contract(local, counts, F); });
      fold.finish(slot, F);
    }
  });
  buf.quartets = 0;
  for (std::int64_t n : slotQuartets) buf.quartets += n;
}

}  // namespace

int fockTeam(const FockBuildBuffers& buf, std::int32_t nclasses, int nout, std::int64_t K) {
  const int threads = std::clamp(buf.threads, 1, kFockSlots);
  if (buf.teamWords < 0) return threads;
  // A further thread's lists and buffer, and four more increments in flight.
  const std::int64_t listWords = static_cast<std::int64_t>(nclasses) * buf.maxq;
  const std::int64_t records = (listWords * static_cast<std::int64_t>(sizeof(QuartetRecord)) + 7) / 8;
  const std::int64_t each = std::max<std::int64_t>(records + buf.capacity + 4 * nout * K, 1);
  return static_cast<int>(std::clamp<std::int64_t>(1 + buf.teamWords / each, 1, threads));
}

void dfockrhf(const FockBuildBasis& fb, FockBuildBuffers& buf, std::int32_t option,
              const double* dblockMax, double* dblockNorm, const double* dP, double W, double tau,
              double* dF) {
  const std::int64_t K = static_cast<std::int64_t>(fb.ncart) * (fb.ncart + 1) / 2;
  std::fill(dF, dF + K, 0.0);
  normaliseBlocks(fb, dblockMax, dblockNorm, W);
  buf.quartets = 0;
  if (!(W > 0.0)) return;
  const double theta = tau / W;
  double* const out[1] = {dF};
  threadedBuild(fb, buf, option, dblockMax, tau, false, K, 1, out,
                [&](const FockBuildBuffers& b, const std::int32_t* counts, double* F) {
                  erilist(option, fb, b, counts, dblockNorm);
                  jkrhf(option, fb, b, counts, dP, theta, F);
                });
}

void dfockuhf(const FockBuildBasis& fb, FockBuildBuffers& buf, std::int32_t option,
              const double* dblockMax, double* dblockNorm, const double* dPa, const double* dPb,
              double* dPt, double W, double tau, double* dFa, double* dFb) {
  const std::int64_t K = static_cast<std::int64_t>(fb.ncart) * (fb.ncart + 1) / 2;
  std::fill(dFa, dFa + K, 0.0);
  std::fill(dFb, dFb + K, 0.0);
  for (std::int64_t t = 0; t < K; ++t) dPt[t] = dPa[t] + dPb[t];
  normaliseBlocks(fb, dblockMax, dblockNorm, W);
  buf.quartets = 0;
  if (!(W > 0.0)) return;
  const double theta = tau / W;
  double* const out[2] = {dFa, dFb};
  threadedBuild(fb, buf, option, dblockMax, tau, true, K, 2, out,
                [&](const FockBuildBuffers& b, const std::int32_t* counts, double* F) {
                  erilist(option, fb, b, counts, dblockNorm);
                  jkuhf(option, fb, b, counts, dPa, dPb, dPt, theta, F, F + K);
                });
}

}  // namespace qv::scf
