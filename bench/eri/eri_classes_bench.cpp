// Quartets per second of every kernel class on the quartet mix of water and benzene in 6-31G*,
// with the quartet list's settings (pairGeometry per quartet for classes 1 to 6, erilist cut-offs);
// and, on benzene laid in the plane y = 0, each shared-y kernel beside the standard kernel of its
// class (screening as the stored-integral drivers give it).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <map>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/eri/boys_function.h"
#include "qv/eri/eri_kernels.h"
#include "qv/eri/quartet_class.h"
#include "qv/eri/shell_tables.h"
#include "qv/rys/eri_rys.h"
#include "qv/rys/eri_shared_y.h"
#include "qv/rys/rys_roots.h"

using qv::basis::buildStandardBasis;
using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::eri::buildBoysTables;
using qv::eri::kDispatcherCutoffs;
using qv::eri::kErilistCutoffs;
using qv::eri::kFalse;
using qv::eri::kTrue;
using qv::eri::pairPrimitives;
using qv::eri::qclass;
using qv::eri::QuartetGeometry;
using qv::eri::Screening;
using qv::eri::ShellQuartet;
using qv::rys::eriDDDD;
using qv::rys::eriDDDDxz;
using qv::rys::eriLDDD;
using qv::rys::eriLDDDxz;
using qv::rys::eriLDLD;
using qv::rys::eriLDLDxz;
using qv::rys::eriLLDD;
using qv::rys::eriLLDDxz;
using qv::rys::eriSDDD;
using qv::rys::eriSDDDxz;
using qv::rys::eriSDLD;
using qv::rys::eriSDLDxz;
using qv::rys::eriSDSD;
using qv::rys::eriSDSDxz;
using qv::rys::eriSLDD;
using qv::rys::eriSSDD;
using qv::rys::eriSSDDxz;
using qv::rys::eriSSLD;
using qv::rys::eriSSLDxz;
using qv::rys::eriSSSD;
using qv::rys::eriSSSDxz;
using qv::rys::spltab1;
using qv::rys::spltab2;

namespace {

// Sorts every distinct shell quartet of a small molecule by kernel class and times the kernels one
// class at a time with Google Benchmark. registerAll creates one named benchmark per class and
// geometry, and each of them runs runClass or runPlane. Both take a Setup that is built once and
// kept, point the four shells of a quartet into its tables, and call the kernel chosen by the
// class number. Results land in a scratch block that is never read back, so speed is measured and
// values are not checked.
struct Molecule {
  const char* name;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr
};

Molecule water() {
  return {"water", {8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}};
}
// Carbons come first, then hydrogens at the same six angles, so atom k + 6 is the hydrogen on
// carbon k. A regular hexagon's side equals its radius, so rc is also the C-C distance, and C-H is
// 4.6925 - 2.6389 = 2.0536 bohr.
Molecule benzene() {
  Molecule m{"benzene", {}, {}};
  const double rc = 2.6389, rh = 4.6925;
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979 / 3;
    m.z.push_back(6);
    m.xyz.insert(m.xyz.end(), {rc * std::cos(a), rc * std::sin(a), 0});
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979 / 3;
    m.z.push_back(1);
    m.xyz.insert(m.xyz.end(), {rh * std::cos(a), rh * std::sin(a), 0});
  }
  return m;
}

// Benzene in the xz plane: every quartet shares y = 0.
Molecule benzenePlane() {
  Molecule m = benzene();
  m.name = "benzene_plane";
  for (std::size_t a = 0; a < m.z.size(); ++a) {
    // z must take the old y before y is cleared; in the other order all atoms would fall onto the
    // x axis.
    m.xyz[3 * a + 2] = m.xyz[3 * a + 1];
    m.xyz[3 * a + 1] = 0.0;
  }
  return m;
}

// Everything the kernels read, for one molecule; quartets in canonical order grouped by class.
struct Setup {
  BasisSetBuffer basis{400, 1200};
  std::vector<double> primExp, pf, xyz;
  std::vector<std::int32_t> primAtom, poff;
  std::vector<PrimCoefRecord> coef;
  // Shell numbers count from 1 and stand in the order qclass returns, which is the order the
  // kernels' class expects.
  std::map<int, std::vector<std::array<std::int32_t, 4>>> byClass;
  std::int32_t n = 0;
  // The coordinates are copied because cen() hands out pointers into xyz, and runPlane builds its
  // Setup from a temporary molecule.
  explicit Setup(const Molecule& m) : xyz(m.xyz) {
    const std::int32_t opts[2] = {0, 0};
    buildStandardBasis("6-31G*", opts, static_cast<std::int32_t>(m.z.size()), m.z.data(), basis.get());
    BasisSet& b = basis.get();
    n = b.nprim;
    primExp.resize(n);
    primAtom.resize(n);
    pf.resize(static_cast<size_t>(n) * n);
    poff.resize(b.nshell);
    coef.resize(n);
    pairPrimitives(b.nshell, b.shells.data(), n, b.exponents.data(), b.coefficients.data(),
                   static_cast<std::int32_t>(m.z.size()), xyz.data(), n,
                   {primExp.data(), primAtom.data(), pf.data(), poff.data(), coef.data()});
    // Visits each quartet once under exchange within a pair and of the two pairs: j <= i, l <= k,
    // and the second pair never passes the first. With i = 2, j = 1 this gives (21|11) and
    // (21|21); (21|22) is skipped because it comes up later as (22|21). Two shells make 3 pairs
    // and so 6 quartets.
    for (int i = 1; i <= b.nshell; ++i)
      for (int j = 1; j <= i; ++j)
        for (int k = 1; k <= i; ++k)
          for (int l = 1; l <= (k == i ? j : k); ++l) {
            std::int32_t o[4], cls, code;
            qclass(i, j, k, l, b.shells.data(), o, cls, code);
            byClass[cls].push_back({o[0], o[1], o[2], o[3]});
          }
  }
  const ShellRecord& sh(int s) const { return basis->shells(s); }
  // Atom numbers also count from 1: a shell on atom 3 has its centre at xyz[6].
  const double* cen(int s) const { return xyz.data() + 3 * (sh(s).atom - 1); }
};

void runClass(benchmark::State& state, const Molecule& mol, int cls) {
  // The key is the address of the name, not its text, so a molecule must keep the same name
  // pointer for its Setup to be found again.
  static std::map<const char*, Setup*> setups;
  Setup*& s = setups[mol.name];
  if (!s) s = new Setup(mol);  // kept for the process: built once per molecule
  buildBoysTables();
  // A class with no quartets in this molecule gets an empty list here, and its benchmark then
  // reports zero quartets.
  const auto& list = s->byClass[cls];
  // 1296 is 6^4, room for four shells of six Cartesian d functions, the largest block of any
  // class.
  std::vector<double> block(1296);
  const double mult = 1.0, cutpair = kErilistCutoffs.cutpair, cutquart = kErilistCutoffs.cutquart;
  Screening sc;
  sc.primPairFactor = s->pf.data();
  // The pair factors form an n by n table over all primitives of the molecule, so the leading
  // dimension is n and not the primitive count of a shell.
  sc.pairld = s->n;
  sc.multiplier = mult;
  sc.cutpair = cutpair;
  sc.cutquart = cutquart;
  for (auto _ : state) {
    for (const auto& q : list) {
      ShellQuartet quartet;
      for (int k = 0; k < 4; ++k) {
        // The offset is passed on with the pointers because the exponents and coefficients are
        // already shifted to the shell, while the pair factor table is not.
        const std::int32_t off = s->poff[q[k] - 1];
        quartet.sh[k] = {s->sh(q[k]).nprim, s->primExp.data() + off, s->coef.data() + off, s->cen(q[k]), off};
      }
      if (cls <= 6) {
        // g lives only in this branch and the quartet keeps a pointer to it, so the kernel call
        // has to stay inside. Its cost is part of the measured time.
        QuartetGeometry g;
        pairGeometry(s->cen(q[0]), s->cen(q[1]), s->cen(q[2]), s->cen(q[3]), g);
        quartet.geo = &g;
        const std::int32_t f12 = q[0] == q[1] ? kTrue : kFalse;
        switch (cls) {
          case 1: eriSSSS(block.data(), quartet, sc); break;
          case 2: eriSSSL(block.data(), quartet, sc, f12); break;
          case 3: eriSSLL(block.data(), quartet, sc, f12); break;
          case 4: eriSLSL(block.data(), quartet, sc); break;
          case 5: eriSLLL(block.data(), quartet, sc); break;
          default: eriLLLL(block.data(), quartet, sc); break;
        }
      } else {
        // Reversed order, flags of the kernel's shells as the quartet list sets them.
        const ShellQuartet rev = reversed(quartet);
        // Reversal makes the stored second pair the kernel's first, hence f12 compares q[2] with
        // q[3]. For q = {5, 5, 3, 2}, f12 is false and f34 true.
        const std::int32_t f12 = q[2] == q[3] ? kTrue : kFalse, f34 = q[0] == q[1] ? kTrue : kFalse;
        // True when both pairs hold the same two shells, as in {4, 2, 4, 2}; reversing the quartet
        // does not change this.
        const std::int32_t fp = (q[0] == q[2] && q[1] == q[3]) ? kTrue : kFalse;
        double* out = block.data();
        switch (cls) {
          case 7: eriSSSD(out, rev, sc); break;
          case 8: eriSSLD(out, rev, sc); break;
          case 9: eriSLSD(out, rev, sc); break;
          case 10: eriSLLD(out, rev, sc); break;
          case 11: eriLLSD(out, rev, sc); break;
          case 12: eriLLLD(out, rev, sc); break;
          case 13: eriSSDD(out, rev, sc, f12); break;
          case 14: eriSLDD(out, rev, sc, f12); break;
          case 15: eriSDSD(out, rev, sc, fp); break;
          case 16: eriSDLD(out, rev, sc); break;
          case 17: eriLLDD(out, rev, sc, f12, f34); break;
          case 18: eriLDLD(out, rev, sc, fp); break;
          case 19: eriSDDD(out, rev, sc, f12); break;
          case 20: eriLDDD(out, rev, sc, f12); break;
          default: eriDDDD(out, rev, sc, f12, f34, fp); break;
        }
      }
      // Keeps the compiler from discarding kernel work whose result nobody reads.
      benchmark::DoNotOptimize(block.data());
    }
  }
  // One iteration covers the whole list, so items per second are quartets per second: 10
  // iterations over 500 quartets count as 5000.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
  state.counters["quartets"] = static_cast<double>(list.size());
}

// One class on the planar molecule: the shared-y kernel or the standard one, as the stored-
// integral drivers call them (dispatcher cut-offs, weight 1).
void runPlane(benchmark::State& state, int cls, bool sharedY) {
  static Setup* s = new Setup(benzenePlane());  // kept for the process
  // Called ahead of the loop so that their cost stays out of the timing.
  spltab1();
  spltab2();
  const auto& list = s->byClass[cls];
  std::vector<double> block(1296);
  Screening sc;
  sc.primPairFactor = s->pf.data();
  sc.pairld = s->n;
  sc.cutpair = kDispatcherCutoffs.cutpair;
  sc.cutquart = kDispatcherCutoffs.cutquart;
  for (auto _ : state) {
    for (const auto& q : list) {
      ShellQuartet quartet;
      for (int k = 0; k < 4; ++k) {
        const std::int32_t off = s->poff[q[k] - 1];
        quartet.sh[k] = {s->sh(q[k]).nprim, s->primExp.data() + off, s->coef.data() + off, s->cen(q[k]), off};
      }
      const ShellQuartet rev = reversed(quartet);
      const std::int32_t f12 = q[2] == q[3] ? kTrue : kFalse, f34 = q[0] == q[1] ? kTrue : kFalse;
      const std::int32_t fp = (q[0] == q[2] && q[1] == q[3]) ? kTrue : kFalse;
      double* out = block.data();
      // Only classes listed in registerAll may come here. Any other number would reach the default
      // and run a DDDD kernel on quartets of another class.
      switch (cls) {
        case 7: sharedY ? eriSSSDxz(out, rev, sc) : eriSSSD(out, rev, sc); break;
        case 8: sharedY ? eriSSLDxz(out, rev, sc) : eriSSLD(out, rev, sc); break;
        case 13: sharedY ? eriSSDDxz(out, rev, sc, f12) : eriSSDD(out, rev, sc, f12); break;
        case 15: sharedY ? eriSDSDxz(out, rev, sc, fp) : eriSDSD(out, rev, sc, fp); break;
        case 16: sharedY ? eriSDLDxz(out, rev, sc) : eriSDLD(out, rev, sc); break;
        case 17: sharedY ? eriLLDDxz(out, rev, sc, f12, f34) : eriLLDD(out, rev, sc, f12, f34); break;
        case 18: sharedY ? eriLDLDxz(out, rev, sc, fp) : eriLDLD(out, rev, sc, fp); break;
        case 19: sharedY ? eriSDDDxz(out, rev, sc, f12) : eriSDDD(out, rev, sc, f12); break;
        case 20: sharedY ? eriLDDDxz(out, rev, sc, f12) : eriLDDD(out, rev, sc, f12); break;
        default: sharedY ? eriDDDDxz(out, rev, sc, f12, f34, fp) : eriDDDD(out, rev, sc, f12, f34, fp); break;
      }
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
  state.counters["quartets"] = static_cast<double>(list.size());
}

void registerAll() {
  for (int cls : {7, 8, 13, 15, 16, 17, 18, 19, 20, 21})
    for (bool shared : {false, true}) {
      const std::string name = "benzene_plane/class" + std::to_string(cls) + (shared ? "/shared_y" : "/standard");
      // cls and shared are captured by value, since the loop variables are gone when the benchmark
      // runs.
      benchmark::RegisterBenchmark(name.c_str(), [cls, shared](benchmark::State& st) { runPlane(st, cls, shared); })
          ->Unit(benchmark::kMillisecond);
    }
  // Static because the lambdas below hold references to these molecules and run after registerAll
  // has returned.
  static const Molecule mols[2] = {water(), benzene()};
  for (const Molecule& m : mols)
    for (int cls = 1; cls <= 21; ++cls) {
      const std::string name = std::string(m.name) + "/class" + std::to_string(cls);
      benchmark::RegisterBenchmark(name.c_str(), [&m, cls](benchmark::State& st) { runClass(st, m, cls); })
          ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  // Runs what has been registered by now, narrowed by any filter Initialize read from the command
  // line.
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
