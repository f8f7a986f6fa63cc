// Stored-integral batch drivers: every unique shell quartet of one atom or one ordered atom pair,
// computed once through the class dispatcher and handed to a packer. Symmetry cuts whole atom
// blocks: only the representative of each orbit is computed, with weight 1 when its images are
// scattered explicitly, or with the orbit size when the store is a skeleton.
#include <cmath>
#include <cstdint>

#include "qv/eri/eri_dispatch.h"
#include "qv/eri/quartet_class.h"
#include "qv/scf/integral_store.h"
#include "store_classes.h"

using qv::chem::ShellRecord;
using qv::eri::DispatchShell;
using qv::eri::QuartetGeometry;
using qv::eri::kMaxSymOps;
using qv::eri::pairidx;
using qv::eri::qclass;

namespace qv::scf {

namespace {

// Which packer a driver feeds: explicit images or skeleton, double or single precision.
template <class T, bool kExplicit>
struct Packer {
  static void pack(double* batch, const PackShells& q, const StoreSymmetry& sym, const StoreTarget<T>& t) {
    if constexpr (kExplicit) {
      if constexpr (sizeof(T) == sizeof(double))
        packsym(batch, q, sym.nops, sym.shellImage, t);
      else
        packsymsp(batch, q, sym.nops, sym.shellImage, t);
    } else {
      (void)sym;
      if constexpr (sizeof(T) == sizeof(double))
        packbat(batch, q, t);
      else
        packbatsp(batch, q, t);
    }
  }
};

struct ShellRange {
  std::int32_t lo = 0, hi = -1;  // empty when hi < lo
};

ShellRange rangeOf(const StoreBasis& b, std::int32_t atom) {
  const std::int32_t* r = b.atomShellRange + 2 * static_cast<std::int64_t>(atom - 1);
  if (r[1] < 0) return {};
  return {r[0], r[0] + r[1]};
}

bool sameY(const StoreBasis& b, std::int32_t p, std::int32_t q) {
  return std::fabs(b.coords[3 * static_cast<std::int64_t>(p - 1) + 1] -
                   b.coords[3 * static_cast<std::int64_t>(q - 1) + 1]) <= 1.0e-5;
}

std::int32_t atomImageOf(const StoreSymmetry& sym, std::int32_t op, std::int32_t atom) {
  return sym.atomImage[(op - 1) + kMaxSymOps * static_cast<std::int64_t>(atom - 1)];
}

// Orbit test of the atom quartet (a1 a2 | a3 a4): false when an image has a larger key (another
// block of the orbit is its representative); stab counts the operations that keep the key.
bool representative(const StoreSymmetry& sym, std::int32_t natoms, const std::int32_t a[4], std::int32_t& stab) {
  const std::int32_t M = natoms + 1;
  const std::int64_t key = pairidx(a[0], a[1], a[2], a[3], M);
  stab = 1;
  for (std::int32_t q = 2; q <= sym.nops; ++q) {
    const std::int64_t k = pairidx(atomImageOf(sym, q, a[0]), atomImageOf(sym, q, a[1]), atomImageOf(sym, q, a[2]),
                                   atomImageOf(sym, q, a[3]), M);
    if (k > key) return false;
    if (k == key) ++stab;
  }
  return true;
}

// One driver's computation of a quartet: classify, geometry (cached per permutation code within
// a block), batch, packer.
template <class T, bool kExplicit>
class BlockRunner {
 public:
  BlockRunner(const StoreBasis& b, const StoreSymmetry& sym, const StoreTarget<T>& t) : b_(b), sym_(sym), t_(t) {}

  void startBlock(double weight, std::int32_t mode, bool oneCentre) {
    weight_ = weight;
    mode_ = mode;
    oneCentre_ = oneCentre;
    for (bool& v : valid_) v = false;
  }

  void quartet(std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t l) {
    PackShells q;
    std::int32_t code = 0;
    qclass(i, j, k, l, b_.shells, q.s, q.cls, code);
    q.shells = b_.shells;
    q.first = b_.first;
    const QuartetGeometry* geo = &coincident_;
    if (!oneCentre_) {
      if (!valid_[code - 1]) {
        pairGeometry(centre(q.s[0]), centre(q.s[1]), centre(q.s[2]), centre(q.s[3]), cache_[code - 1]);
        valid_[code - 1] = true;
      }
      geo = &cache_[code - 1];
    }
    const DispatchShell d[4] = {dispatchShell(q.s[0]), dispatchShell(q.s[1]), dispatchShell(q.s[2]),
                                dispatchShell(q.s[3])};
    eridisp(q.cls, d[0], d[1], d[2], d[3], *geo, weight_, b_.nprimTotal, b_.primPairFactor, b_.shellPrimOffset,
            mode_, batch_);
    Packer<T, kExplicit>::pack(batch_, q, sym_, t_);
  }

 private:
  const double* centre(std::int32_t s) const {
    return b_.coords + 3 * static_cast<std::int64_t>(b_.shells[s - 1].atom - 1);
  }
  DispatchShell dispatchShell(std::int32_t s) const {
    const ShellRecord& r = b_.shells[s - 1];
    const std::int32_t off = b_.shellPrimOffset[s - 1];
    return {s, r.nprim, r.type, b_.first[s - 1], b_.primExp + off, b_.coefs + off, centre(s)};
  }

  const StoreBasis& b_;
  const StoreSymmetry& sym_;
  const StoreTarget<T>& t_;
  double weight_ = 1.0;
  std::int32_t mode_ = 1;
  bool oneCentre_ = false;
  QuartetGeometry coincident_{};  // AB = CD = 0, the identity frame
  QuartetGeometry cache_[8];
  bool valid_[8] = {};
  double batch_[1296];
};

// Weight of a block (or atom) whose orbit test passed with stabiliser count stab.
template <bool kExplicit>
double blockWeight(const StoreSymmetry& sym, std::int32_t stab) {
  if (kExplicit || !sym.skeleton) return 1.0;
  return static_cast<double>(sym.nops) / static_cast<double>(stab);
}

// Whether the orbit test runs: always with explicit images, with the skeleton flag otherwise.
template <bool kExplicit>
bool testsOrbits(const StoreSymmetry& sym) {
  return kExplicit || sym.skeleton;
}

template <class T, bool kExplicit>
void oneCentre(std::int32_t h, const StoreBasis& b, const StoreSymmetry& sym, const StoreTarget<T>& t) {
  std::int32_t stab = 1;
  if (testsOrbits<kExplicit>(sym))
    for (std::int32_t q = 2; q <= sym.nops; ++q) {
      const std::int32_t g = atomImageOf(sym, q, h);
      if (g > h) return;
      if (g == h) ++stab;
    }
  const ShellRange r = rangeOf(b, h);
  if (r.hi < r.lo) return;
  BlockRunner<T, kExplicit> run(b, sym, t);
  run.startBlock(blockWeight<kExplicit>(sym, stab), 3, true);
  for (std::int32_t i = r.lo; i <= r.hi; ++i)
    for (std::int32_t j = r.lo; j <= i; ++j)
      for (std::int32_t k = r.lo; k <= i; ++k)
        for (std::int32_t l = r.lo; l <= (k == i ? j : k); ++l) run.quartet(i, j, k, l);
}

template <class T, bool kExplicit>
void multiCentre(std::int32_t a, std::int32_t b, const StoreBasis& bs, const StoreSymmetry& sym,
                 const StoreTarget<T>& t) {
  if (a == b) return;
  const std::int32_t N = bs.natoms;
  const ShellRange A = rangeOf(bs, a), B = rangeOf(bs, b);
  BlockRunner<T, kExplicit> run(bs, sym, t);
  const std::int32_t twoMode = sameY(bs, a, b) ? 3 : 1;
  // Runs the block's loops when its atom quartet is the representative of its orbit.
  auto block = [&](std::int32_t a1, std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t mode,
                   auto&& loops) {
    std::int32_t stab = 1;
    const std::int32_t atoms[4] = {a1, a2, a3, a4};
    if (testsOrbits<kExplicit>(sym) && !representative(sym, N, atoms, stab)) return;
    run.startBlock(blockWeight<kExplicit>(sym, stab), mode, false);
    loops();
  };
  if (A.hi < A.lo || B.hi < B.lo) return;
  // (a a | a b)
  block(a, a, a, b, twoMode, [&] {
    for (std::int32_t i = A.lo; i <= A.hi; ++i)
      for (std::int32_t j = A.lo; j <= i; ++j)
        for (std::int32_t k = A.lo; k <= A.hi; ++k)
          for (std::int32_t l = B.lo; l <= B.hi; ++l) run.quartet(i, j, k, l);
  });
  if (a < b) {
    // (a a | b b)
    block(a, a, b, b, twoMode, [&] {
      for (std::int32_t i = A.lo; i <= A.hi; ++i)
        for (std::int32_t j = A.lo; j <= i; ++j)
          for (std::int32_t k = B.lo; k <= B.hi; ++k)
            for (std::int32_t l = B.lo; l <= k; ++l) run.quartet(i, j, k, l);
    });
    // (a b | a b)
    block(a, b, a, b, twoMode, [&] {
      for (std::int32_t i = A.lo; i <= A.hi; ++i)
        for (std::int32_t j = B.lo; j <= B.hi; ++j)
          for (std::int32_t k = i; k <= A.hi; ++k)
            for (std::int32_t l = (k == i ? j : B.lo); l <= B.hi; ++l) run.quartet(i, j, k, l);
    });
  }
  // Three atoms: (a a | b c) and (a b | a c), c above b.
  if (N != 2 && b != N)
    for (std::int32_t c = b + 1; c <= N; ++c) {
      if (c == a) continue;
      const ShellRange C = rangeOf(bs, c);
      if (C.hi < C.lo) continue;
      const std::int32_t mode = sameY(bs, a, b) && sameY(bs, b, c) && sameY(bs, a, c) ? 3 : 1;
      block(a, a, b, c, mode, [&] {
        for (std::int32_t i = A.lo; i <= A.hi; ++i)
          for (std::int32_t j = A.lo; j <= i; ++j)
            for (std::int32_t k = B.lo; k <= B.hi; ++k)
              for (std::int32_t l = C.lo; l <= C.hi; ++l) run.quartet(i, j, k, l);
      });
      block(a, b, a, c, mode, [&] {
        for (std::int32_t i = A.lo; i <= A.hi; ++i)
          for (std::int32_t j = B.lo; j <= B.hi; ++j)
            for (std::int32_t k = A.lo; k <= A.hi; ++k)
              for (std::int32_t l = C.lo; l <= C.hi; ++l) run.quartet(i, j, k, l);
      });
    }
  // Four atoms (a b | c d), a the lowest.
  if (N > 3 && a <= N - 3 && a < b)
    for (std::int32_t c = a + 1; c <= N - 1; ++c) {
      if (c == b) continue;
      const ShellRange C = rangeOf(bs, c);
      for (std::int32_t d = c + 1; d <= N; ++d) {
        if (d == b) continue;
        const ShellRange D = rangeOf(bs, d);
        if (C.hi < C.lo || D.hi < D.lo) continue;
        const std::int32_t p[4] = {a, b, c, d};
        bool flat = true;
        for (int x = 0; x < 4; ++x)
          for (int y = x + 1; y < 4; ++y) flat = flat && sameY(bs, p[x], p[y]);
        block(a, b, c, d, flat ? 3 : 1, [&] {
          for (std::int32_t i = A.lo; i <= A.hi; ++i)
            for (std::int32_t j = B.lo; j <= B.hi; ++j)
              for (std::int32_t k = C.lo; k <= C.hi; ++k)
                for (std::int32_t l = D.lo; l <= D.hi; ++l) run.quartet(i, j, k, l);
        });
      }
    }
}

}  // namespace

void onecbat(std::int32_t a, const StoreBasis& b, const StoreSymmetry& sym, const StoreTarget<double>& t) {
  oneCentre<double, true>(a, b, sym, t);
}
void onecbatw(std::int32_t a, const StoreBasis& b, const StoreSymmetry& sym, const StoreTarget<double>& t) {
  oneCentre<double, false>(a, b, sym, t);
}
void multbat(std::int32_t a, std::int32_t b, const StoreBasis& bs, const StoreSymmetry& sym,
             const StoreTarget<double>& t) {
  multiCentre<double, true>(a, b, bs, sym, t);
}
void multbatw(std::int32_t a, std::int32_t b, const StoreBasis& bs, const StoreSymmetry& sym,
              const StoreTarget<double>& t) {
  multiCentre<double, false>(a, b, bs, sym, t);
}
void onecbatsp(std::int32_t a, const StoreBasis& b, const StoreSymmetry& sym, const StoreTarget<float>& t) {
  oneCentre<float, true>(a, b, sym, t);
}
void onecbatwsp(std::int32_t a, const StoreBasis& b, const StoreSymmetry& sym, const StoreTarget<float>& t) {
  oneCentre<float, false>(a, b, sym, t);
}
void multbatsp(std::int32_t a, std::int32_t b, const StoreBasis& bs, const StoreSymmetry& sym,
               const StoreTarget<float>& t) {
  multiCentre<float, true>(a, b, bs, sym, t);
}
void multbatwsp(std::int32_t a, std::int32_t b, const StoreBasis& bs, const StoreSymmetry& sym,
                const StoreTarget<float>& t) {
  multiCentre<float, false>(a, b, bs, sym, t);
}

}  // namespace qv::scf
