// Test shells for the Rys kernels: one description gives the kernel's arrays (coefficient records in
// the finished form, pair factors over a small "molecule" of distinct shells) and the reference shell.
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"
#include "qv/eri_reference/eri_reference.h"

namespace rystest {

struct Shell {
  int kind;  // 0 S, 1 L, 2 D
  std::array<double, 3> centre;
  std::vector<double> expo, cs, cp, cd;
};

// Records as the SCF engine finishes them: field 1 = s + d, field 4 = max(|field 1|, |field 2|).
inline std::vector<qv::chem::PrimCoefRecord> records(const Shell& sh) {
  std::vector<qv::chem::PrimCoefRecord> r(sh.expo.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double s = sh.kind == 2 ? 0.0 : sh.cs[i];
    const double p = sh.kind == 1 ? sh.cp[i] : 0.0;
    const double d = sh.kind == 2 ? sh.cd[i] : 0.0;
    r[i] = {s + d, p, d, std::max(std::abs(s + d), std::abs(p))};
  }
  return r;
}

inline qv::eri::ref::RefShell refShell(const Shell& sh) {
  using namespace qv::eri::ref;
  if (sh.kind == 0) return makeS(sh.centre, sh.expo, sh.cs);
  if (sh.kind == 1) return makeL(sh.centre, sh.expo, sh.cs, sh.cp);
  return makeD(sh.centre, sh.expo, sh.cd);
}

// A set of distinct shells with their pair-factor matrix and offsets.
struct Molecule {
  std::vector<Shell> shells;
  std::vector<std::vector<qv::chem::PrimCoefRecord>> recs;
  std::vector<int> poff;
  std::vector<double> pairfac;
  int nprim = 0;

  explicit Molecule(std::vector<Shell> s) : shells(std::move(s)) {
    std::vector<double> ex;
    std::vector<std::array<double, 3>> at;
    for (const Shell& sh : shells) {
      recs.push_back(records(sh));
      poff.push_back(nprim);
      nprim += static_cast<int>(sh.expo.size());
      for (double e : sh.expo) {
        ex.push_back(e);
        at.push_back(sh.centre);
      }
    }
    pairfac.assign(static_cast<std::size_t>(nprim) * nprim, 0.0);
    for (int p = 0; p < nprim; ++p)
      for (int q = 0; q < nprim; ++q) {
        double r2 = 0;
        for (int x = 0; x < 3; ++x) r2 += (at[p][x] - at[q][x]) * (at[p][x] - at[q][x]);
        const double arg = ex[p] * ex[q] / (ex[p] + ex[q]) * r2;
        pairfac[p + static_cast<std::size_t>(q) * nprim] = p == q ? 1.0 : arg > 200.0 ? 0.0 : std::exp(-arg);
      }
  }
};

// Shell s of the molecule as a kernel reads it.
inline qv::eri::QuartetShell quartetShell(const Molecule& m, int s) {
  return {static_cast<std::int32_t>(m.shells[s].expo.size()), m.shells[s].expo.data(), m.recs[s].data(),
          m.shells[s].centre.data(), m.poff[s]};
}

// The quartet of shells ix[0..3] of the molecule, in that order.
inline qv::eri::ShellQuartet shellQuartet(const Molecule& m, const int* ix) {
  qv::eri::ShellQuartet q;
  for (int s = 0; s < 4; ++s) q.sh[s] = quartetShell(m, ix[s]);
  return q;
}

inline Shell randomShell(std::mt19937& g, int kind, std::array<double, 3> c, int nprim) {
  std::uniform_real_distribution<double> ue(0.15, 4.0), uc(-1.0, 1.0);
  Shell s{kind, c, {}, {}, {}, {}};
  for (int i = 0; i < nprim; ++i) {
    s.expo.push_back(ue(g));
    s.cs.push_back(uc(g));
    s.cp.push_back(uc(g) + (uc(g) > 0 ? 0.5 : -0.5));
    s.cd.push_back(uc(g));
  }
  return s;
}

inline double maxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

}  // namespace rystest
