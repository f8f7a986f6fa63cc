// Work plan, screening and the first-quarter transformation of the direct MP2.
#include "mp2_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/named_memory.h"
#include "qv/common/signals.h"
#include "qv/common/step_progress.h"
#include "qv/eri/norm_tables.h"
#include "qv/eri/quartet_class.h"
#include "qv/fortio/fortio.h"
#include "qv/eri/shell_tables.h"
#include "qv/scf/fock_tables.h"
#include "qv/scf/team.h"

using qv::chem::BasisSet;
using qv::common::checkWorkMemory;
using qv::common::jobStop;
using qv::common::memalloc;
using qv::eri::cartesianShellCounts;
using qv::eri::NormRange;
using qv::eri::pairPrimitives;
using qv::eri::qclass;
using qv::eri::shellOffsets;
using qv::eri::trindx;
using qv::scf::classBatchCounts;
using qv::scf::classSize;
using qv::scf::fockidx;
using qv::scf::qdegen;
using qv::scf::QuartetRecord;

namespace qv::mp2 {

namespace {

// Words of the fixed tables: the normalisation products and their class ranges (D shells only).
constexpr std::int64_t kNormWords = 4541;

std::int32_t toInt32(std::int64_t n) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

// Mask of a coincidence code: classes 17 and 21 keep their bra and ket masks the other way round.
std::int32_t maskNumber(std::int32_t cls, std::int32_t code) {
  if ((cls == 17 || cls == 21) && (code == 2 || code == 3)) return code == 2 ? 3 : 2;
  return code;
}

}  // namespace

void memchkWords(std::int64_t needed, std::int64_t available) {
  const std::int32_t n = toInt32(needed);
  // Counts beyond 32 bits are clamped for the message; the check itself stays exact.
  const std::int32_t a = needed > available ? std::min(toInt32(available), n - 1) : n;
  checkWorkMemory(&n, &a);
}

Mp2Frame::Mp2Frame(const Mp2Basis& basis, std::int64_t avail, double* work, int threads)
    : basis_(basis), avail_(avail), threads_(std::max(threads, 1)), work_(work) {
  const std::int64_t nc = basis.ncart;
  npair_ = toInt32(nc * (nc + 1) / 2);
  const bool dShells = basis.maxType >= 2;
  const std::int32_t nclass = dShells ? 21 : 6;
  std::int64_t woff = 1;
  double* normprod = nullptr;
  NormRange* normrange = nullptr;
  if (dShells) {
    memchkWords(kNormWords + 1, avail);
    normprod = work;
    normrange = reinterpret_cast<NormRange*>(work + 4519);
    normtab(normprod, normrange);
    woff = kNormWords + 1;
  }
  const std::int64_t wmask = woff + nclass / 2 + 1;
  wlist_ = listWord(basis.maxType);
  const std::int64_t F = avail - wlist_;
  if (F < kMp2MinimumFreeWords) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  Not enough space for efficient direct MP2");
    fortio::writeRecord(6, "");
    jobStop(9);
  }
  std::int32_t* maskOffset = reinterpret_cast<std::int32_t*>(work + (woff - 1));
  std::int32_t* masks = reinterpret_cast<std::int32_t*>(work + (wmask - 1));
  const std::int64_t ns = basis.nshell;
  wCoul_.assign(npair_, 0.0);
  wExch_.assign(npair_, 0.0);
  shellPairMap_.assign(ns * ns, 0);
  fockidx(basis.ncart, basis.nshell, wCoul_.data(), wExch_.data(), shellPairMap_.data(), nclass, maskOffset, masks);

  const std::int64_t half = F / 2;
  const std::int64_t qcap = 2 * half / (6 * nclass);
  const std::int64_t wbuf = wlist_ + 3 * qcap * nclass;
  memchkWords(wbuf + half, avail);

  fb_.nshell = basis.nshell;
  fb_.ncart = basis.ncart;
  fb_.nclasses = nclass;
  fb_.maxBatch = dShells ? 1296 : 256;
  fb_.nsym = 1;
  fb_.nprimTotal = basis.nprimTotal;
  fb_.shells = basis.shells;
  fb_.packIndex = basis.pairMap;
  fb_.firstCart = basis.firstCart;
  fb_.coords = basis.coords;
  fb_.primExp = basis.primExp;
  fb_.coefs = basis.coefs;
  fb_.primPairFactor = basis.primPairFactor;
  fb_.shellPrimOffset = basis.shellPrimOffset;
  fb_.normprod = normprod;
  fb_.normrange = normrange;
  fb_.shellPairIndex = shellPairMap_.data();
  fb_.maskOffset = maskOffset;
  fb_.degenMasks = masks;
  fb_.wCoul = wCoul_.data();
  fb_.wExch = wExch_.data();
  buf_.maxq = toInt32(qcap);
  buf_.lists = reinterpret_cast<QuartetRecord*>(work + (wlist_ - 1));
  buf_.capacity = half;
  buf_.buffer = work + (wbuf - 1);
  // No density weights the kernels' primitive screening here: every pair counts fully.
  ones_.assign(ns * ns, 1.0);
  schwarz_.assign(ns * ns, 0.0);
}

std::int64_t Mp2Frame::listWord(std::int32_t maxType) {
  const bool dShells = maxType >= 2;
  const std::int64_t nclass = dShells ? 21 : 6, blksum = dShells ? 4875 : 357;
  return (dShells ? kNormWords + 1 : 1) + nclass / 2 + 1 + 3 * blksum + 1;
}

std::int32_t Mp2Frame::batchSize(std::int32_t ncorr, std::int64_t perOrbitalBytes, std::int64_t byteLimit) {
  for (std::int32_t n = ncorr; n >= 1; --n)
    if (static_cast<std::int64_t>(n) * perOrbitalBytes <= byteLimit) return n;
  return 0;
}

std::int32_t Mp2Frame::workBatch(const Mp2Basis& basis, std::int32_t norb, int count, int vectors,
                                 std::int64_t avail, std::int32_t energySlots) {
  const std::int64_t fixed = listWord(basis.maxType), slice = sliceWords(basis.ncart);
  for (std::int32_t n = norb; n >= 1; --n) {
    const std::int64_t energy = energyWords(basis.ncart, std::max(n, energySlots), vectors);
    const std::int64_t frame = fixed + std::max(kMp2MinimumFreeWords, energy);
    if (frame + static_cast<std::int64_t>(count) * n * slice <= avail) return n;
  }
  return 0;
}

std::int32_t Mp2Frame::spareBatch(const Mp2Basis& basis, std::int32_t norb, int count, int vectors,
                                  std::int64_t avail, std::int64_t spare) {
  const std::int64_t fixed = listWord(basis.maxType), slice = sliceWords(basis.ncart);
  for (std::int32_t n = norb; n >= 1; --n)
    if (static_cast<std::int64_t>(count) * n * slice <= spare &&
        fixed + std::max(kMp2MinimumFreeWords, energyWords(basis.ncart, n, vectors)) <= avail)
      return n;
  return 0;
}

double* Mp2Frame::allocateHalf(std::int32_t& nbat, std::int32_t count, const char* tag) const {
  const std::int32_t failFlag = 0;
  for (;;) {
    const std::int64_t words = static_cast<std::int64_t>(count) * nbat * slice();
    double* block = nullptr;
    // A block beyond 32-bit word counts is one the allocator cannot give: try a smaller batch.
    if (words <= std::numeric_limits<std::int32_t>::max()) {
      const std::int32_t w = static_cast<std::int32_t>(words);
      block = memalloc(&w, tag, &failFlag);
    }
    if (block != nullptr) return block;
    if (nbat == 1) return nullptr;
    --nbat;
  }
}

void Mp2Frame::schwarzBounds() {
  std::fill(schwarz_.begin(), schwarz_.end(), 0.0);
  pairlist(fb_, buf_, schwarz_.data());
  fb_.schwarzQ = schwarz_.data();
}

void stopOnRequest() {
  // A termination request ends the job here, as the SCF's cycles do (no result, the archive of an
  // earlier run stays): a drug-sized MP2 step is an hour of passes.
  if (common::softKillRequested() != 0) {
    fortio::writeRecord(6, "  MP2 stopped by request (SIGTERM)");
    common::jobStop(14);
  }
}

void Mp2Frame::integralPass(std::int32_t nbat, const HalfTransformed* arrays, int narrays) {
  stopOnRequest();
  common::reportInnerProgress("MP2 integral pass", ++done_, planned_);
  const std::int64_t nc = basis_.ncart;
  // The batch's coefficients slot-fastest, as the updates read them.
  std::vector<double> ct[kMaxHalfArrays];
  Slots slots[kMaxHalfArrays] = {};
  std::int32_t lo = basis_.ncart + 1, hi = 0;
  for (int s = 0; s < narrays; ++s) {
    const std::int32_t n = arrays[s].slots > 0 ? arrays[s].slots : nbat;
    const std::int32_t rows = arrays[s].muCount > 0 ? arrays[s].muCount : basis_.ncart;
    const std::int32_t first = arrays[s].muCount > 0 ? arrays[s].muFirst : 1;
    std::fill(arrays[s].X, arrays[s].X + n * static_cast<std::int64_t>(rows) * npair_, 0.0);
    ct[s].resize(n * nc);
    for (std::int64_t nu = 0; nu < nc; ++nu)
      for (std::int32_t k = 0; k < n; ++k)
        ct[s][k + n * nu] = arrays[s].C[nu + nc * (arrays[s].first - 1 + k)];
    slots[s] = {arrays[s].X, ct[s].data(), n, first, rows, rows};
    lo = std::min(lo, first);
    hi = std::max(hi, first + rows - 1);
  }
  const std::int32_t N = basis_.nshell;
  // Shells with a function among the rows held: a quartet without one adds nothing.
  std::vector<char> held(N, 1);
  if (lo > 1 || hi < basis_.ncart)
    for (std::int32_t s = 0; s < N; ++s) {
      const std::int32_t f = basis_.firstCart[s], l = s + 1 < N ? basis_.firstCart[s + 1] - 1 : basis_.ncart;
      held[s] = f <= hi && l >= lo;
    }
  auto Q = [&](std::int32_t a, std::int32_t b) { return schwarz_[(a - 1) + static_cast<std::int64_t>(b - 1) * N]; };
  std::int32_t counts[21] = {};
  std::int64_t total = 0;
  const int threads = threads_;
  // A pass of a drug-sized molecule is minutes: its batches show the runner that it lives.
  const std::string batchText = "MP2 integral pass " + std::to_string(done_) +
                                (planned_ > 0 ? " of " + std::to_string(planned_) : std::string()) + ", batch";
  long long batch = 0;
  auto flush = [&]() {
    common::reportInnerProgress(batchText.c_str(), ++batch, 0);
    if (threads > 1) {
      teamIntegrals(counts, threads);
      teamTransform(counts, slots, narrays, lo, hi, threads);
    } else {
      erilist(0, fb_, buf_, counts, ones_.data());
      transformLoad(counts, slots, narrays, 1, basis_.ncart);
    }
    std::fill(counts, counts + 21, 0);
    total = 0;
    // A pass of a drug-sized molecule is minutes; a request is answered between its batches.
    stopOnRequest();
  };
  for (std::int32_t a = 1; a <= N; ++a)
    for (std::int32_t b = a; b <= N; ++b) {
      if (!(Q(a, b) >= kMp2Tau)) continue;
      for (std::int32_t c = a; c <= N; ++c)
        for (std::int32_t d = (c == a ? b : c); d <= N; ++d) {
          if (!(Q(c, d) >= kMp2Tau)) continue;
          if (!(held[a - 1] || held[b - 1] || held[c - 1] || held[d - 1])) continue;
          std::int32_t o[4], cls, perm, code;
          qclass(a, b, c, d, basis_.shells, o, cls, perm);
          qdegen(o[0], o[1], o[2], o[3], cls, code);
          buf_.lists[static_cast<std::int64_t>(cls - 1) * buf_.maxq + counts[cls - 1]] = {o[0], o[1], o[2], o[3], 0,
                                                                                            code};
          ++counts[cls - 1];
          total += classSize[cls];
          if (total + fb_.maxBatch >= buf_.capacity || counts[cls - 1] == buf_.maxq) flush();
        }
    }
  if (total > 0) flush();
}

namespace {

// One block's functions in block order (the fourth fastest) and what the updates need.
struct BlockWalk {
  int m[4];
  std::int32_t f[4];
  std::int32_t ncart;
  const std::int64_t* pairMap;
  std::int64_t pos(std::int32_t u, std::int32_t v) const {
    return pairMap[(u - 1) + static_cast<std::int64_t>(v - 1) * ncart] - 1;
  }
};

// X(k, mu, P) += C(nu, i_k) V for every slot k.
inline void addColumn(const BlockWalk&, const Slots& h, std::int32_t mu, std::int64_t P, std::int32_t nu,
                      double V) {
  const std::int32_t row = mu - h.muFirst;
  if (static_cast<std::uint32_t>(row) >= static_cast<std::uint32_t>(h.muCount)) return;
  double* x = h.X + h.nbat * (row + P * h.stride);
  const double* c = h.ct + static_cast<std::int64_t>(h.nbat) * (nu - 1);
  for (std::int32_t k = 0; k < h.nbat; ++k) x[k] += c[k] * V;
}

// Four distinct shells: every value updates all four index positions (dmp2blk).
void dmp2blk(const BlockWalk& w, const double* block, const Slots* arrays, int narrays) {
  const double* v = block;
  for (int ip = 0; ip < w.m[0]; ++ip) {
    const std::int32_t p = w.f[0] + ip;
    for (int iq = 0; iq < w.m[1]; ++iq) {
      const std::int32_t q = w.f[1] + iq;
      const std::int64_t P1 = w.pos(p, q);
      for (int ir = 0; ir < w.m[2]; ++ir) {
        const std::int32_t r = w.f[2] + ir;
        for (int is = 0; is < w.m[3]; ++is, ++v) {
          const double V = *v;
          if (std::fabs(V) < kMp2Tau) continue;
          const std::int32_t s = w.f[3] + is;
          const std::int64_t P2 = w.pos(r, s);
          for (int a = 0; a < narrays; ++a) {
            addColumn(w, arrays[a], p, P2, q, V);
            addColumn(w, arrays[a], q, P2, p, V);
            addColumn(w, arrays[a], r, P1, s, V);
            addColumn(w, arrays[a], s, P1, r, V);
          }
        }
      }
    }
  }
}

// The updates of index position J of a block of four distinct shells to rows rowLo .. rowHi, in
// block order. A row lies in one shell, so it takes updates through one position only: the
// positions swept one after another give every element its values in dmp2blk's order.
template <int J>
void positionSweep(const BlockWalk& w, const double* block, const Slots* arrays, int narrays,
                   std::int32_t rowLo, std::int32_t rowHi) {
  int lo[4] = {0, 0, 0, 0}, hi[4] = {w.m[0], w.m[1], w.m[2], w.m[3]};
  lo[J] = std::max(0, rowLo - w.f[J]);
  hi[J] = std::min(w.m[J], rowHi - w.f[J] + 1);
  if (lo[J] >= hi[J]) return;
  for (int ip = lo[0]; ip < hi[0]; ++ip) {
    const std::int32_t p = w.f[0] + ip;
    for (int iq = lo[1]; iq < hi[1]; ++iq) {
      const std::int32_t q = w.f[1] + iq;
      const std::int64_t P1 = J >= 2 ? w.pos(p, q) : 0;
      for (int ir = lo[2]; ir < hi[2]; ++ir) {
        const std::int32_t r = w.f[2] + ir;
        const double* v = block + ((static_cast<std::int64_t>(ip) * w.m[1] + iq) * w.m[2] + ir) * w.m[3];
        for (int is = lo[3]; is < hi[3]; ++is) {
          const double V = v[is];
          if (std::fabs(V) < kMp2Tau) continue;
          const std::int32_t s = w.f[3] + is;
          for (int a = 0; a < narrays; ++a) {
            if constexpr (J == 0) addColumn(w, arrays[a], p, w.pos(r, s), q, V);
            if constexpr (J == 1) addColumn(w, arrays[a], q, w.pos(r, s), p, V);
            if constexpr (J == 2) addColumn(w, arrays[a], r, P1, s, V);
            if constexpr (J == 3) addColumn(w, arrays[a], s, P1, r, V);
          }
        }
      }
    }
  }
}

// dmp2blk for one thread's rows rowLo .. rowHi.
void dmp2blkRows(const BlockWalk& w, const double* block, const Slots* arrays, int narrays,
                 std::int32_t rowLo, std::int32_t rowHi) {
  positionSweep<0>(w, block, arrays, narrays, rowLo, rowHi);
  positionSweep<1>(w, block, arrays, narrays, rowLo, rowHi);
  positionSweep<2>(w, block, arrays, narrays, rowLo, rowHi);
  positionSweep<3>(w, block, arrays, narrays, rowLo, rowHi);
}

// Coincident shells: the mask keeps one value of each group of equal integrals, and the updates
// skip the positions that coincide (dmp2blkc). The block is only read: the threads share it.
void dmp2blkc(const BlockWalk& w, const std::int32_t* mask, const double* block, const Slots* arrays,
              int narrays) {
  const double* v = block;
  for (int ip = 0; ip < w.m[0]; ++ip) {
    const std::int32_t p = w.f[0] + ip;
    for (int iq = 0; iq < w.m[1]; ++iq) {
      const std::int32_t q = w.f[1] + iq;
      const std::int64_t P1 = w.pos(p, q);
      for (int ir = 0; ir < w.m[2]; ++ir) {
        const std::int32_t r = w.f[2] + ir;
        for (int is = 0; is < w.m[3]; ++is, ++v, ++mask) {
          const double V = *v * *mask;
          if (std::fabs(V) < kMp2Tau) continue;
          const std::int32_t s = w.f[3] + is;
          const std::int64_t P2 = w.pos(r, s);
          for (int a = 0; a < narrays; ++a) {
            addColumn(w, arrays[a], r, P1, s, V);
            if (r != s) addColumn(w, arrays[a], s, P1, r, V);
            if (P1 != P2) {
              addColumn(w, arrays[a], p, P2, q, V);
              if (p != q) addColumn(w, arrays[a], q, P2, p, V);
            }
          }
        }
      }
    }
  }
}

// Rows rowLo .. rowHi of array h: its view from rowLo on (no rows when they miss it).
Slots rowsOf(const Slots& h, std::int32_t rowLo, std::int32_t rowHi) {
  const std::int32_t a = std::max(rowLo, h.muFirst), z = std::min(rowHi, h.muFirst + h.muCount - 1);
  if (a > z) return {h.X, h.ct, h.nbat, a, 0, h.stride};
  return {h.X + static_cast<std::int64_t>(h.nbat) * (a - h.muFirst), h.ct, h.nbat, a, z - a + 1, h.stride};
}

// Words of integrals a thread takes at a time: small enough to share out a load's D classes,
// large enough that a chunk's first quartet (no cached frame) costs nothing.
constexpr std::int64_t kChunkWords = 8192;
constexpr int kRowRangesPerThread = 4;

}  // namespace

void Mp2Frame::teamIntegrals(const std::int32_t* counts, int threads) {
  struct Chunk {
    std::int32_t cls, begin, end;
    std::int64_t word;
  };
  std::vector<Chunk> chunks;
  std::int64_t word = 0;
  for (std::int32_t cls = 1; cls <= fb_.nclasses; ++cls) {
    const std::int32_t n = counts[cls - 1];
    const std::int32_t step =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, kChunkWords / classSize[cls]));
    for (std::int32_t b = 0; b < n; b += step)
      chunks.push_back({cls, b, std::min(n, b + step), word + static_cast<std::int64_t>(b) * classSize[cls]});
    word += static_cast<std::int64_t>(n) * classSize[cls];
  }
  // Taken from an atomic counter rather than libgomp's loop, which the thread sanitizer cannot see.
  std::atomic<std::size_t> next{0};
  scf::runTeam(threads, [&](int) {
    std::int32_t one[21] = {};
    scf::FockBuildBuffers local = buf_;
    for (;;) {
      const std::size_t t = next.fetch_add(1, std::memory_order_relaxed);
      if (t >= chunks.size()) break;
      const Chunk& c = chunks[t];
      // The list from the chunk's first quartet on: erilist reads class cls's entries from it.
      local.lists = buf_.lists + c.begin;
      local.buffer = buf_.buffer + c.word;
      one[c.cls - 1] = c.end - c.begin;
      erilist(0, fb_, local, one, ones_.data());
      one[c.cls - 1] = 0;
    }
  });
}

void Mp2Frame::teamTransform(const std::int32_t* counts, const Slots* arrays, int narrays, std::int32_t lo,
                             std::int32_t hi, int threads) const {
  // More row ranges than threads, taken as the threads come free: the rows' shares of the
  // updates differ, and a range costs little more than its updates.
  const std::int32_t rows = hi - lo + 1;
  const int parts = static_cast<int>(std::min<std::int64_t>(kRowRangesPerThread * threads, rows));
  std::atomic<int> next{0};
  scf::runTeam(std::min(threads, parts), [&](int) {
    for (;;) {
      const int p = next.fetch_add(1, std::memory_order_relaxed);
      if (p >= parts) break;
      const scf::ColumnRange r = scf::columnRange(rows, parts, p);
      const std::int32_t rowLo = lo + r.begin, rowHi = lo + r.end - 1;
      Slots own[kMaxHalfArrays];
      for (int s = 0; s < narrays; ++s) own[s] = rowsOf(arrays[s], rowLo, rowHi);
      transformLoad(counts, own, narrays, rowLo, rowHi);
    }
  });
}

// dmp2tran / dump2tran: every block of the buffer, class by class in list order.
void Mp2Frame::transformLoad(const std::int32_t* counts, const Slots* arrays, int narrays, std::int32_t rowLo,
                             std::int32_t rowHi) const {
  BlockWalk w{};
  w.ncart = basis_.ncart;
  w.pairMap = basis_.pairMap;
  const bool allRows = rowLo <= 1 && rowHi >= basis_.ncart;
  double* pos = buf_.buffer;
  for (std::int32_t cls = 1; cls <= fb_.nclasses; ++cls) {
    classBatchCounts(cls, w.m);
    const QuartetRecord* list = buf_.lists + static_cast<std::int64_t>(cls - 1) * buf_.maxq;
    for (std::int32_t e = 0; e < counts[cls - 1]; ++e) {
      const QuartetRecord& r = list[e];
      const std::int32_t sh[4] = {r.a, r.b, r.c, r.d};
      bool touches = false;
      for (int s = 0; s < 4; ++s) {
        w.f[s] = basis_.firstCart[sh[cls <= 6 ? s : 3 - s] - 1];
        touches = touches || (w.f[s] <= rowHi && w.f[s] + w.m[s] - 1 >= rowLo);
      }
      if (!touches) {
        pos += classSize[cls];
        continue;
      }
      if (r.code == 0) {
        if (allRows)
          dmp2blk(w, pos, arrays, narrays);
        else
          dmp2blkRows(w, pos, arrays, narrays, rowLo, rowHi);
      } else {
        const std::int32_t* mask = fb_.degenMasks + (fb_.maskOffset[cls - 1] - 1) +
                                   static_cast<std::int64_t>(maskNumber(cls, r.code) - 1) * classSize[cls];
        dmp2blkc(w, mask, pos, arrays, narrays);
      }
      pos += classSize[cls];
    }
  }
}

double* Mp2Frame::energyScratch(std::int64_t words) const {
  memchkWords(wlist_ + words, avail_);
  return work_ + (wlist_ - 1);
}

int Mp2Frame::energyThreads(std::int64_t shared, std::int64_t perThread) const {
  const std::int64_t room = avail_ - wlist_ - shared;
  const std::int64_t fit = perThread > 0 ? room / perThread : threads_;
  return static_cast<int>(std::clamp<std::int64_t>(fit, 1, threads_));
}

std::int32_t Mp2Frame::virtualGroup(std::int32_t nbat, int vectors, std::int32_t most, int threads) const {
  const std::int64_t nc = basis_.ncart, perVirtual = static_cast<std::int64_t>(nbat) * (npair_ + nc * nc);
  const std::int64_t fixed = threads * (2 * nc * nc + vectors * nc), room = avail_ - wlist_ - fixed;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(room / perVirtual, 1, std::max(most, 1)));
}

void energyTeam(int threads, std::int64_t units, const std::function<void(int, std::int64_t)>& unit) {
  if (threads <= 1 || units <= 1) {
    for (std::int64_t u = 0; u < units; ++u) unit(0, u);
    return;
  }
  // Units from an atomic counter, as the integral pass takes its chunks: their costs differ widely.
  std::atomic<std::int64_t> next{0};
  scf::runTeam(static_cast<int>(std::min<std::int64_t>(threads, units)), [&](int member) {
    for (;;) {
      const std::int64_t u = next.fetch_add(1, std::memory_order_relaxed);
      if (u >= units) break;
      unit(member, u);
    }
  });
}

namespace {

// Columns lo .. hi-1 of every virtual's B, and V of the pairs (g, l) with g among them: the pair
// blocks reach them in the serial sweep's order, so every element gets its sums in that order.
// Without B only V.
void contractColumns(const double* X, std::int64_t nb, std::int64_t nc, std::int64_t npair,
                     const std::int64_t* pairMap, const double* Ca, double* V, double* B, std::int64_t nv,
                     std::int64_t lo, std::int64_t hi) {
  const std::int64_t block = nb * nc;
  // Each V(t, P) is one call's sum: it starts from zero there.
  auto addV = [&](std::int64_t t, std::int64_t P, const double* x) {
    double* v = V + t * nb * npair + P * nb;
    const double* ca = Ca + t * nc;
    std::fill(v, v + nb, 0.0);
    for (std::int64_t mu = 0; mu < nc; ++mu) {
      const double c = ca[mu];
      for (std::int64_t k = 0; k < nb; ++k) v[k] += c * x[k + nb * mu];
    }
  };
  auto addB = [&](std::int64_t t, std::int64_t l, double c, const double* x) {
    if (c == 0.0) return;
    double* b = B + t * block * nc + l * block;
    for (std::int64_t u = 0; u < block; ++u) b[u] += c * x[u];
  };
  if (B != nullptr)
    for (std::int64_t t = 0; t < nv; ++t)
      std::fill(B + t * block * nc + lo * block, B + t * block * nc + hi * block, 0.0);
  // Pair (g, l), g >= l, feeds column g (with ca[l]) and column l (with ca[g]): below lo neither
  // is ours, and from hi on only the columns l of the range are.
  const std::int64_t gEnd = B != nullptr ? nc : hi;
  for (std::int64_t g = lo; g < gEnd; ++g) {
    const bool gOwn = g < hi;
    const std::int64_t lBegin = gOwn ? 0 : lo, lEnd = gOwn ? g + 1 : hi;
    for (std::int64_t l = lBegin; l < lEnd; ++l) {
      const std::int64_t P = pairMap[g + l * nc] - 1;
      const double* x = X + P * block;
      for (std::int64_t t = 0; t < nv; ++t) {
        const double* ca = Ca + t * nc;
        if (gOwn) addV(t, P, x);
        if (B == nullptr) continue;
        if (gOwn) addB(t, g, ca[l], x);
        if (l != g && l >= lo) addB(t, l, ca[g], x);
      }
    }
  }
}

}  // namespace

void virtualContractions(const double* X, std::int32_t nbat, std::int32_t ncart, std::int32_t npair,
                         const std::int64_t* pairMap, const double* Ca, double* V, double* B,
                         std::int32_t nvirt, int threads) {
  const std::int64_t nc = ncart;
  // More column ranges than threads, the costliest (the high columns, whose V rows are longest)
  // taken first.
  const int parts =
      static_cast<int>(std::min<std::int64_t>(threads > 1 ? kRowRangesPerThread * threads : 1, nc));
  energyTeam(threads, parts, [&](int, std::int64_t u) {
    const scf::ColumnRange r = scf::columnRange(ncart, parts, parts - 1 - static_cast<int>(u));
    contractColumns(X, nbat, nc, npair, pairMap, Ca, V, B, nvirt, r.begin, r.end);
  });
}

void matrixTimes(std::int64_t n, const double* A, const double* x, double* y) {
  std::fill(y, y + n, 0.0);
  for (std::int64_t c = 0; c < n; ++c) {
    const double xc = x[c];
    if (xc == 0.0) continue;
    const double* Ac = A + c * n;
    for (std::int64_t m = 0; m < n; ++m) y[m] += Ac[m] * xc;
  }
}

double dotOf(std::int64_t n, const double* x, const double* y) {
  double t = 0.0;
  for (std::int64_t m = 0; m < n; ++m) t += x[m] * y[m];
  return t;
}

void slotMatrices(std::int32_t nbat, std::int32_t k, std::int32_t ncart, const std::int64_t* pairMap,
                  const double* V, const double* B, double* M, double* Bk) {
  const std::int64_t nb = nbat, nc = ncart;
  for (std::int64_t t = 0; t < nc * nc; ++t) M[t] = V[k + nb * (pairMap[t] - 1)];
  if (Bk == nullptr) return;
  for (std::int64_t t = 0; t < nc * nc; ++t) Bk[t] = B[k + nb * t];
}

CartesianTables cartesianTables(const chem::MoleculeView& molecule, const BasisSet& basis) {
  CartesianTables t;
  const std::int32_t ns = basis.nshell, np = basis.nprim;
  t.first.resize(ns);
  t.count.resize(ns);
  t.firstCart.resize(ns);
  shellOffsets(ns, basis.shells.data(), t.maxType, t.first.data(), t.count.data());
  cartesianShellCounts(ns, basis.shells.data(), t.ncart, t.firstCart.data());
  t.pairMap.resize(static_cast<std::size_t>(t.ncart) * t.ncart);
  trindx(t.ncart, t.pairMap.data());
  t.primExp.resize(np);
  t.primAtom.resize(np);
  t.primPairFactor.resize(static_cast<std::size_t>(np) * np);
  t.shellPrimOffset.resize(ns);
  t.coefs.resize(np);
  pairPrimitives(ns, basis.shells.data(), np, basis.exponents.data(), basis.coefficients.data(),
                 molecule.natoms, molecule.coords, np,
                 {t.primExp.data(), t.primAtom.data(), t.primPairFactor.data(), t.shellPrimOffset.data(),
                  t.coefs.data()});
  return t;
}

Mp2Basis CartesianTables::basis(const BasisSet& b, const double* coords) const {
  return {b.nshell, ncart, maxType, b.nprim, b.shells.data(), firstCart.data(), pairMap.data(), coords,
          primExp.data(), coefs.data(), primPairFactor.data(), shellPrimOffset.data()};
}

std::int64_t integralStoreWords(const Mp2Basis& basis) {
  const std::int64_t n = basis.ncart;
  return n * (n * (n + 1) / 2) + Mp2Frame::listWord(basis.maxType) + kMp2MinimumFreeWords;
}

void integralStore(const Mp2Basis& basis, double* work, std::int64_t words, double* store, int threads) {
  const std::int64_t n = basis.ncart, o = n * (n + 1) / 2, slot = n * o;
  const std::int32_t nbat = static_cast<std::int32_t>(std::clamp<std::int64_t>(words / 2 / slot, 1, n));
  memchkWords(nbat * slot + kMp2MinimumFreeWords, words);
  double* X = work;
  Mp2Frame frame(basis, words - nbat * slot, work + nbat * slot, threads);
  frame.schwarzBounds();
  frame.planPasses((n + nbat - 1) / nbat);
  std::vector<double> unit(n * n, 0.0);
  for (std::int64_t p = 0; p < n; ++p) unit[p + n * p] = 1.0;
  for (std::int32_t first = 1; first <= n; first += nbat) {
    const std::int32_t nb = static_cast<std::int32_t>(std::min<std::int64_t>(nbat, n - first + 1));
    const HalfTransformed h{X, unit.data(), first};
    frame.integralPass(nb, &h, 1);
    for (std::int32_t k = 0; k < nb; ++k)
      for (std::int64_t mu = 1; mu <= n; ++mu) {
        const std::int64_t R = basis.pairMap[(mu - 1) + n * (first + k - 1)];
        for (std::int64_t P = R; P <= o; ++P) store[(R - 1) * (2 * o - R) / 2 + P - 1] = X[k + nb * ((mu - 1) + n * (P - 1))];
      }
  }
}

}  // namespace qv::mp2
