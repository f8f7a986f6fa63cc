// The dispatcher on one quartet of every class: shells ordered by qclass, batch layout (classes 1
// to 6 first shell slowest, 7 to 21 first shell fastest) and flags, against the reference.
#include "qv/eri/eri_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel_fixture.h"
#include "qv/eri/boys_function.h"
#include "qv/eri/quartet_class.h"

using qv::eri::buildBoysTables;
using qv::eri::DispatchShell;
using qv::eri::kClassBlockSize;
using qv::eri::pairPrimitives;
using qv::eri::qclass;
using qv::eri::QuartetGeometry;

using namespace qv;
using namespace qv::eri_test;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;

TEST(EriDispatch, EveryClassThroughItsKernelAndLayout) {
  buildBoysTables();
  // One shell of each kind on three atoms, plus a second S shell on atom 1 for same-shell cases.
  const std::array<std::array<double, 3>, 3> at = {{{0, 0, 0}, {0.4, -0.3, 1.1}, {-0.9, 0.6, 0.2}}};
  std::vector<TestShell> shells;
  for (int a = 0; a < 3; ++a)
    for (int t = 0; t < 3; ++t) shells.push_back(shellOf(t, at[a], a + t));
  // The whole basis through pairPrimitives, so offsets and factors are those of a molecule.
  std::vector<ShellRecord> recs;
  std::vector<double> expo, coords;
  std::vector<PrimCoefRecord> raw;
  for (size_t s = 0; s < shells.size(); ++s) {
    const TestShell& t = shells[s];
    recs.push_back({t.type, static_cast<std::int32_t>(t.e.size()),
                    static_cast<std::int32_t>(expo.size()) + 1, static_cast<std::int32_t>(s / 3) + 1, 0});
    for (size_t p = 0; p < t.e.size(); ++p) {
      expo.push_back(t.e[p]);
      PrimCoefRecord c{0, 0, 0, 0};
      if (t.type == 2) c.d = t.cs[p]; else c.s = t.cs[p];
      if (t.type == 1) c.p = t.cp[p];
      raw.push_back(c);
    }
  }
  for (auto& a : at) coords.insert(coords.end(), a.begin(), a.end());
  const std::int32_t n = static_cast<std::int32_t>(expo.size());
  std::vector<double> pexp(n), pf(static_cast<size_t>(n) * n);
  std::vector<std::int32_t> patom(n), poff(shells.size());
  std::vector<PrimCoefRecord> coef(n);
  pairPrimitives(static_cast<std::int32_t>(shells.size()), recs.data(), n, expo.data(), raw.data(), 3,
                 coords.data(), n, {pexp.data(), patom.data(), pf.data(), poff.data(), coef.data()});
  std::vector<bool> seen(22, false);
  std::vector<double> batch(1296);
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j)
      for (int k = 1; k <= 9; ++k)
        for (int l = 1; l <= 9; ++l) {
          std::int32_t o[4], cls, code;
          qclass(i, j, k, l, recs.data(), o, cls, code);
          const bool flagged = o[0] == o[1] || o[2] == o[3];
          if (seen[cls] && !flagged) continue;
          if (seen[cls] && (i + j + k + l) % 7 != 0) continue;
          seen[cls] = true;
          DispatchShell ds[4];
          for (int s = 0; s < 4; ++s) {
            const ShellRecord& r = recs[o[s] - 1];
            ds[s] = {o[s], r.nprim, r.type, 0, pexp.data() + poff[o[s] - 1], coef.data() + poff[o[s] - 1],
                     coords.data() + 3 * (r.atom - 1)};
          }
          QuartetGeometry g;
          pairGeometry(ds[0].cen, ds[1].cen, ds[2].cen, ds[3].cen, g);
          eridisp(cls, ds[0], ds[1], ds[2], ds[3], g, 1.0, n, pf.data(), poff.data(), 1, batch.data());
          const auto& S = shells;
          const auto want = cls <= 6 ? referenceBlock({S[o[0] - 1], S[o[1] - 1], S[o[2] - 1], S[o[3] - 1]}, 1.0)
                                     : referenceBlock({S[o[3] - 1], S[o[2] - 1], S[o[1] - 1], S[o[0] - 1]}, 1.0);
          ASSERT_EQ(static_cast<int>(want.size()), kClassBlockSize[cls]);
          // Screened at the dispatcher's cut-offs (1e-10 pairs): within 1e-9 of the full sum.
          for (size_t e = 0; e < want.size(); ++e)
            EXPECT_NEAR(batch[e], want[e], 1e-12 * std::fabs(want[e]) + 1e-9)
                << "class " << cls << " quartet " << o[0] << o[1] << o[2] << o[3] << " element " << e;
        }
  for (int c = 1; c <= 21; ++c) EXPECT_TRUE(seen[c]) << c;
}
