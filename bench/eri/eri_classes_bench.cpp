// Quartets per second of every kernel class on the quartet mix of water and benzene in 6-31G*,
// with the quartet list's settings (pairgeo per quartet for classes 1 to 6, erilist cut-offs).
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

namespace {

using namespace qv;

struct Molecule {
  const char* name;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr
};

Molecule water() {
  return {"water", {8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}};
}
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

// Everything the kernels read, for one molecule; quartets in canonical order grouped by class.
struct Setup {
  BasisSetBuffer basis{400, 1200};
  std::vector<double> primExp, pf, xyz;
  std::vector<std::int32_t> primAtom, poff;
  std::vector<PrimCoefRecord> coef;
  std::map<int, std::vector<std::array<std::int32_t, 4>>> byClass;
  std::int32_t n = 0;
  explicit Setup(const Molecule& m) : xyz(m.xyz) {
    const std::int32_t opts[2] = {0, 0};
    stdbas("6-31G*", opts, static_cast<std::int32_t>(m.z.size()), m.z.data(), basis.get());
    BasisSet& b = basis.get();
    n = b.nprim;
    primExp.resize(n);
    primAtom.resize(n);
    pf.resize(static_cast<size_t>(n) * n);
    poff.resize(b.nshell);
    coef.resize(n);
    pairprm(b.nshell, b.shells.data(), n, b.exponents.data(), b.coefficients.data(),
            static_cast<std::int32_t>(m.z.size()), xyz.data(), n, primExp.data(), primAtom.data(),
            pf.data(), poff.data(), coef.data());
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
  const double* cen(int s) const { return xyz.data() + 3 * (sh(s).atom - 1); }
};

void runClass(benchmark::State& state, const Molecule& mol, int cls) {
  static std::map<const char*, Setup*> setups;
  Setup*& s = setups[mol.name];
  if (!s) s = new Setup(mol);  // kept for the process: built once per molecule
  boysini();
  const auto& list = s->byClass[cls];
  std::vector<double> block(1296);
  const double mult = 1.0, cutpair = kErilistCutoffs.cutpair, cutquart = kErilistCutoffs.cutquart;
  for (auto _ : state) {
    for (const auto& q : list) {
      const ShellRecord *a = &s->sh(q[0]), *b = &s->sh(q[1]), *c = &s->sh(q[2]), *d = &s->sh(q[3]);
      auto off = [&](int idx) { return s->poff[idx - 1]; };
      auto ex = [&](int idx) { return s->primExp.data() + off(idx); };
      auto co = [&](int idx) { return s->coef.data() + off(idx); };
      if (cls <= 6) {
        QuartetGeometry g;
        pairgeo(s->cen(q[0]), s->cen(q[1]), s->cen(q[2]), s->cen(q[3]), g);
        const std::int32_t f12 = q[0] == q[1] ? kTrue : kFalse;
#define SL_ARGS                                                                              \
  block.data(), a->nprim, ex(q[0]), co(q[0]), b->nprim, ex(q[1]), co(q[1]), c->nprim, ex(q[2]), \
      co(q[2]), d->nprim, ex(q[3]), co(q[3]), g, mult, s->n, s->pf.data(), off(q[0]), off(q[1]), \
      off(q[2]), off(q[3]), 1.0, 1.0, cutpair, cutquart
        switch (cls) {
          case 1: eriSSSS(SL_ARGS); break;
          case 2: eriSSSL(SL_ARGS, f12); break;
          case 3: eriSSLL(SL_ARGS, f12); break;
          case 4: eriSLSL(SL_ARGS); break;
          case 5: eriSLLL(SL_ARGS); break;
          default: eriLLLL(SL_ARGS); break;
        }
#undef SL_ARGS
      } else {
        // Reversed order, flags of the kernel's shells as the quartet list sets them.
        const std::int32_t f12 = q[2] == q[3] ? kTrue : kFalse, f34 = q[0] == q[1] ? kTrue : kFalse;
        const std::int32_t fp = (q[0] == q[2] && q[1] == q[3]) ? kTrue : kFalse;
#define REV_ARGS                                                                              \
  block.data(), d->nprim, ex(q[3]), co(q[3]), c->nprim, ex(q[2]), co(q[2]), b->nprim, ex(q[1]), \
      co(q[1]), a->nprim, ex(q[0]), co(q[0]), s->cen(q[3]), s->cen(q[2]), s->cen(q[1]),          \
      s->cen(q[0]), mult, s->n, s->pf.data(), off(q[3]), off(q[2]), off(q[1]), off(q[0])
#define SCR 1.0, 1.0, cutpair, cutquart
        switch (cls) {
          case 7: eriSSSD(REV_ARGS, SCR); break;
          case 8: eriSSLD(REV_ARGS, SCR); break;
          case 9: eriSLSD(REV_ARGS, SCR); break;
          case 10: eriSLLD(REV_ARGS, SCR); break;
          case 11: eriLLSD(REV_ARGS, SCR); break;
          case 12: eriLLLD(REV_ARGS, SCR); break;
          case 13: eriSSDD(REV_ARGS, f12, SCR); break;
          case 14: eriSLDD(REV_ARGS, f12, SCR); break;
          case 15: eriSDSD(REV_ARGS, fp, SCR); break;
          case 16: eriSDLD(REV_ARGS, SCR); break;
          case 17: eriLLDD(REV_ARGS, f12, f34, SCR); break;
          case 18: eriLDLD(REV_ARGS, fp, SCR); break;
          case 19: eriSDDD(REV_ARGS, f12, SCR); break;
          case 20: eriLDDD(REV_ARGS, f12, SCR); break;
          default: eriDDDD(REV_ARGS, f12, f34, fp); break;
        }
#undef REV_ARGS
#undef SCR
      }
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
  state.counters["quartets"] = static_cast<double>(list.size());
}

void registerAll() {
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
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
