// Schwarz bounds Q(a,b) = sqrt(max |(ab|ab)|) of every shell pair of two molecules, from the pair
// kernels (D classes with their component normalisation applied), against the reference evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/eri/boys_function.h"
#include "qv/eri_reference/eri_reference.h"
#include "qv/eri/norm_tables.h"
#include "qv/eri/quartet_class.h"
#include "qv/rys/schwarz_pairs.h"
#include "qv/eri/shell_tables.h"

namespace {

struct Molecule {
  const char* basis;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr, 3 per atom
};

const double kSqrt3 = 1.73205080756888;

// Component normalisation beyond the coefficient: sqrt(3) on xy, xz, yz.
double compNorm(int type, int c) { return type == 2 && c >= 3 ? kSqrt3 : 1.0; }

// Builds the basis, then the primitive pair data and normalisation table, and only then walks the
// shell pairs, since each kernel call reads those arrays.
void checkBounds(const Molecule& mol) {
  qv::eri::buildBoysTables();
  qv::chem::BasisSetBuffer buf(200, 1000);
  const std::int32_t opts[2] = {0, 0};
  const auto natoms = static_cast<std::int32_t>(mol.z.size());
  qv::basis::buildStandardBasis(mol.basis, opts, natoms, mol.z.data(), buf.get());
  // The counts below are valid only after the basis has been built into this buffer.
  const qv::chem::BasisSet& bs = buf.get();
  const int ns = bs.nshell, np = bs.nprim;
  std::vector<double> pexp(np), K(static_cast<std::size_t>(np) * np);
  std::vector<std::int32_t> patom(np), poff(ns);
  std::vector<qv::chem::PrimCoefRecord> rec(np);
  qv::eri::pairPrimitives(ns, bs.shells.data(), np, bs.exponents.data(), bs.coefficients.data(), natoms,
                          mol.xyz.data(), np, {pexp.data(), patom.data(), K.data(), poff.data(), rec.data()});
  std::vector<double> normprod(qv::eri::kNormProdSize);
  qv::eri::NormRange range[21];
  qv::eri::normtab(normprod.data(), range);

  // Takes a 1-based shell number. It reads the coefficients of the basis itself, while the kernels
  // get the records that pairPrimitives filled in.
  auto refShell = [&](int s) {
    const qv::chem::ShellRecord& r = bs.shells(s);
    std::array<double, 3> c{mol.xyz[3 * (r.atom - 1)], mol.xyz[3 * (r.atom - 1) + 1], mol.xyz[3 * (r.atom - 1) + 2]};
    std::vector<double> e, cs, cp, cd;
    for (int i = 0; i < r.nprim; ++i) {
      const qv::chem::PrimCoefRecord& q = bs.coefficients(r.firstPrim + i);
      e.push_back(bs.exponents(r.firstPrim + i));
      cs.push_back(q.s);
      cp.push_back(q.p);
      cd.push_back(q.d);
    }
    if (r.type == 0) return qv::eri::ref::makeS(c, e, cs);
    if (r.type == 1) return qv::eri::ref::makeL(c, e, cs, cp);
    return qv::eri::ref::makeD(c, e, cd);
  };

  int pairs = 0, dpairs = 0;
  for (int i = 1; i <= ns; ++i) {
    // Starting at k = i visits each unordered pair once, including a shell with itself.
    for (int k = i; k <= ns; ++k) {
      int a = i, b = k;
      // Putting the lower type first reduces the combinations to SS, SL, LL, SD, LD and DD.
      if (bs.shells(a).type > bs.shells(b).type) std::swap(a, b);
      const qv::chem::ShellRecord& ra = bs.shells(a);
      const qv::chem::ShellRecord& rb = bs.shells(b);
      const double* A = &mol.xyz[3 * (ra.atom - 1)];
      const double* B = &mol.xyz[3 * (rb.atom - 1)];
      const int na = qv::eri::kComponents[ra.type], nb = qv::eri::kComponents[rb.type];
      // The block is (ab|ab), so its size is the squared product: 24*24 = 576 for L with D.
      std::vector<double> blk(static_cast<std::size_t>(na * nb * na * nb));
      const double* ea = &bs.exponents(ra.firstPrim);
      const double* eb = &bs.exponents(rb.firstPrim);
      // firstPrim is 1-based while rec is a plain vector, hence the -1; the accessors of the basis
      // take the 1-based number directly.
      const qv::chem::PrimCoefRecord* ca = &rec[ra.firstPrim - 1];
      const qv::chem::PrimCoefRecord* cb = &rec[rb.firstPrim - 1];
      const qv::eri::QuartetShell sa{ra.nprim, ea, ca, A, poff[a - 1]}, sb{rb.nprim, eb, cb, B, poff[b - 1]};
      if (rb.type < 2) {
        qv::eri::QuartetGeometry g;
        // Bra and ket are the same pair, so both centres are passed twice.
        qv::eri::pairGeometry(A, B, A, B, g);
        // Because ra.type <= rb.type, an S second shell means that both are S.
        auto f = rb.type == 0 ? qv::rys::pairSS : ra.type == 0 ? qv::rys::pairSL : qv::rys::pairLL;
        f(blk.data(), {{sa, sb}, &g}, K.data(), np);
      } else {
        const int cls = ra.type == 0 ? 15 : ra.type == 1 ? 18 : 21;
        // The D kernels expect the D shell first, the reverse of the order used so far, and get no
        // geometry.
        const qv::rys::ShellPair ba{{sb, sa}, nullptr};
        if (ra.type == 0)
          qv::rys::pairSD(blk.data(), ba, K.data(), np);
        else if (ra.type == 1)
          qv::rys::pairLD(blk.data(), ba, K.data(), np);
        else
          qv::rys::pairDD(blk.data(), ba, K.data(), np, a == b ? -1 : 0);
        // The range is 1-based with both ends included, so entry e of the block uses
        // normprod[nr.first - 1 + e].
        const qv::eri::NormRange& nr = range[cls - 1];
        ASSERT_EQ(nr.last - nr.first + 1, static_cast<int>(blk.size()));
        for (std::size_t e = 0; e < blk.size(); ++e) blk[e] *= normprod[nr.first - 1 + e];
        ++dpairs;
      }
      double m = 0;
      for (double v : blk) m = std::max(m, std::abs(v));
      // Only the maxima are compared, so the kernel's D-first element order need not be matched to
      // that of the reference.
      const double q = std::sqrt(m);

      const std::vector<double> ref = qv::eri::ref::referenceQuartet(refShell(a), refShell(b), refShell(a), refShell(b));
      double mr = 0;
      for (int c1 = 0; c1 < na; ++c1)
        for (int c2 = 0; c2 < nb; ++c2)
          for (int c3 = 0; c3 < na; ++c3)
            for (int c4 = 0; c4 < nb; ++c4) {
              // An element with xy, xz or yz in all four places gets sqrt(3)^4 = 9, and one with
              // xx, yy or zz throughout gets 1.
              const double f = compNorm(ra.type, c1) * compNorm(rb.type, c2) * compNorm(ra.type, c3) *
                               compNorm(rb.type, c4);
              mr = std::max(mr, std::abs(f * ref[c4 + nb * (c3 + na * (c2 + nb * c1))]));
            }
      // Both interpolated function tables (Boys, Rys) hold the integrals to about 1e-9.
      EXPECT_NEAR(q, std::sqrt(mr), 2e-9 * std::sqrt(mr)) << mol.basis << " pair " << a << " " << b;
      ++pairs;
    }
  }
  // Seven shells, for example, must give 7*8/2 = 28 pairs.
  EXPECT_EQ(pairs, ns * (ns + 1) / 2);
  // Guards against a run in which no D shell occurs and the D branch goes untested.
  if (std::string(mol.basis) == "6-31G*") {
    EXPECT_GT(dpairs, 0);
  }
}

TEST(SchwarzBounds, WaterIn631G) {
  checkBounds({"6-31G", {8, 1, 1}, {0.0, 0.0, 0.2217, 0.0, 1.4309, -0.8867, 0.0, -1.4309, -0.8867}});
}

TEST(SchwarzBounds, EthyleneIn631GStar) {
  checkBounds({"6-31G*",
               {6, 6, 1, 1, 1, 1},
               {0.0, 0.0, 1.2652, 0.0, 0.0, -1.2652, 0.0, 1.7554, 2.3289, 0.0, -1.7554, 2.3289, 0.0, 1.7554,
                -2.3289, 0.0, -1.7554, -2.3289}});
}

}  // namespace
