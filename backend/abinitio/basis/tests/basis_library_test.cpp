// The built-in library against the published sets, and the normalisation of every contraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdio>
#include <vector>

#include "qv/testing/job_capture.h"
#include "qv/basis/basis.h"

namespace {

using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;

// A flat stream of records, one per shell: family, Z, shell type, reduced flag and primitive
// count, then four numbers (exponent, s, p, d) for each primitive. The integers are stored as
// doubles and cast back on reading.
const double kReference[] = {
#include "library_reference.inc"
};

struct Shell {
  int type, reduced;
  std::vector<std::array<double, 4>> prims;  // exponent, s, p, d
};

// Puts both sides in one order, so that the order in which a builder adds its shells does not
// matter: type, then primitive count, then falling first exponent. Each shell needs at least one
// primitive, because a tie on the first two keys reads prims[0].
std::vector<Shell> sorted(std::vector<Shell> v) {
  std::sort(v.begin(), v.end(), [](const Shell& a, const Shell& b) {
    if (a.type != b.type) return a.type < b.type;
    if (a.prims.size() != b.prims.size()) return a.prims.size() < b.prims.size();
    return a.prims[0][0] > b.prims[0][0];
  });
  return v;
}

// Raw (unnormalised) shells of one atom from a family builder.
std::vector<Shell> build(int family, int z) {
  BasisSetBuffer buf(200, 1000);
  BasisSet& b = buf.get();
  const std::int32_t zs[1] = {z};
  // The family number is the one that opens each reference record.
  switch (family) {
    case 0: qv::basis::bassto(0, 0, 0, 0, 0, 1, zs, b); break;
    case 1: qv::basis::bas321(0, 0, 0, 0, 0, 0, 1, zs, b); break;
    case 2: qv::basis::bas631(0, 0, 0, 0, 0, 1, zs, b); break;
    default: qv::basis::bas6311(0, 0, 0, 0, 0, 1, zs, b); break;
  }
  std::vector<Shell> out;
  // Shells and primitives count from 1, and firstPrim is itself such an index, so firstPrim + k
  // with k from 0 reaches the shell's own primitives.
  for (int is = 1; is <= b.nshell; ++is) {
    const qv::chem::ShellRecord& s = b.shells(is);
    Shell sh{s.type, s.reduced, {}};
    for (int k = 0; k < s.nprim; ++k) {
      const auto& c = b.coefficients(s.firstPrim + k);
      sh.prims.push_back({b.exponents(s.firstPrim + k), c.s, c.p, c.d});
    }
    out.push_back(sh);
  }
  return out;
}

// Every table equals the published file to seven significant digits. The one exception: the
// third 4SPD s coefficient, held at the normalised published value that the file has for In..I
// but not for Nb..Cd (data/README.md).
TEST(BasisLibrary, TablesEqualPublishedSetsToSinglePrecision) {
  qvtest::CapturedOutput out;  // 6-311G prints its DEBUG line for Ga..Kr
  std::size_t i = 0;
  const std::size_t n = sizeof(kReference) / sizeof(kReference[0]);
  std::map<std::pair<int, int>, std::vector<Shell>> ref;
  while (i < n) {
    const int fam = int(kReference[i]), z = int(kReference[i + 1]);
    Shell sh{int(kReference[i + 2]), int(kReference[i + 3]), {}};
    const int np = int(kReference[i + 4]);
    i += 5;
    // The inner loop also moves i, which leaves it on the next record's family: a shell of three
    // primitives takes 5 + 3 * 4 = 17 values.
    for (int k = 0; k < np; ++k, i += 4)
      sh.prims.push_back({kReference[i], kReference[i + 1], kReference[i + 2], kReference[i + 3]});
    ref[{fam, z}].push_back(sh);
  }
  double worstExp = 0.0, worstCoef = 0.0;
  for (auto& [key, shells] : ref) {
    const auto [fam, z] = key;
    SCOPED_TRACE(testing::Message() << "family " << fam << " Z " << z);
    const std::vector<Shell> want = sorted(shells), got = sorted(build(fam, z));
    // A fatal check, since the loop below indexes want with got's positions.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t s = 0; s < got.size(); ++s) {
      ASSERT_EQ(got[s].type, want[s].type);
      // In an L shell the flag separates P-only (1) from SP (0). In a D shell it only selects five
      // or six functions, so it is not compared there.
      if (got[s].type == qv::chem::kShellL) {
        ASSERT_EQ(got[s].reduced, want[s].reduced);
      }
      ASSERT_EQ(got[s].prims.size(), want[s].prims.size());
      for (std::size_t k = 0; k < got[s].prims.size(); ++k) {
        const auto& g = got[s].prims[k];
        const auto& w = want[s].prims[k];
        const double re = std::abs(g[0] / w[0] - 1.0);
        worstExp = std::max(worstExp, re);
        EXPECT_LT(re, 2e-6) << "exponent " << w[0];
        for (int c = 1; c <= 3; ++c) {
          if (fam == 0 && z >= 41 && z <= 48 && std::abs(w[c] - 1.15578745) < 1e-8) continue;
          // Absolute up to magnitude 1, relative above it: 0.15 is allowed 6e-7, and 2.5 is
          // allowed 1.5e-6.
          const double tol = 6e-7 * std::max(1.0, std::abs(w[c]));
          worstCoef = std::max(worstCoef, std::abs(g[c] - w[c]) / std::max(1.0, std::abs(w[c])));
          EXPECT_NEAR(g[c], w[c], tol) << "coefficient " << c << " of exponent " << w[0];
        }
      }
    }
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3g / %.3g", worstExp, worstCoef);
  RecordProperty("worst_exponent_relative_and_coefficient", buf);
}

// Sums over ordered pairs, so each cross term enters twice, as the square of the contraction
// requires. The caller must pair col with its l: s with 0, p with 1, d with 2.
double selfOverlap(const BasisSet& b, const qv::chem::ShellRecord& s, double qv::chem::PrimCoefRecord::*col, int l) {
  // Overlap of the contraction's xx..-type component: with normalised coefficients it must be 1.
  double sum = 0.0;
  const double pi32 = std::pow(M_PI, 1.5);
  // From the integral of x^(2l) exp(-p x^2), which brings 1/(2p) for l = 1 and 3/(4p^2) for l = 2.
  // The powers of p are left to the pow(p, 1.5 + l) below.
  const double dfac[3] = {1.0, 0.5, 0.75};  // <x^l e|x^l e> moment factors for l = 0, 1, 2 (xx)
  for (int i = 0; i < s.nprim; ++i)
    for (int j = 0; j < s.nprim; ++j) {
      // Both primitives share a centre, so their product is one Gaussian with the summed exponent.
      const double p = b.exponents(s.firstPrim + i) + b.exponents(s.firstPrim + j);
      sum += b.coefficients(s.firstPrim + i).*col * b.coefficients(s.firstPrim + j).*col * dfac[l] * pi32 /
             std::pow(p, 1.5 + l);
    }
  return sum;
}

TEST(BasisLibrary, EveryContractionIsNormalised) {
  qvtest::CapturedOutput out;
  int checked = 0;
  const char* names[] = {"STO-3G*", "3-21G*", "6-31++G(3D,3P)", "6-311++G(3D,3P)"};
  for (const char* name : names) {
    for (int z = 1; z <= 54; ++z) {
      BasisSetBuffer buf(200, 1000);
      const std::int32_t zs[1] = {z};
      const std::int32_t opts[2] = {0, 0};
      try {
        qv::basis::buildStandardBasis(name, opts, 1, zs, buf.get());
      } catch (const qvtest::Stopped&) {
        continue;  // element not in this family
      }
      const BasisSet& b = buf.get();
      for (int is = 1; is <= b.nshell; ++is) {
        const qv::chem::ShellRecord& s = b.shells(is);
        SCOPED_TRACE(testing::Message() << name << " Z " << z << " shell " << is);
        // A P-only L shell is left out: its s coefficients are zero, so its s overlap would be 0
        // and not 1.
        if (s.type == qv::chem::kShellS || (s.type == qv::chem::kShellL && s.reduced == 0)) {
          EXPECT_NEAR(selfOverlap(b, s, &qv::chem::PrimCoefRecord::s, 0), 1.0, 1e-10);
        }
        if (s.type == qv::chem::kShellL) {
          EXPECT_NEAR(selfOverlap(b, s, &qv::chem::PrimCoefRecord::p, 1), 1.0, 1e-10);
        }
        if (s.type == qv::chem::kShellD) {
          EXPECT_NEAR(selfOverlap(b, s, &qv::chem::PrimCoefRecord::d, 2), 1.0, 1e-10);
        }
        ++checked;
      }
    }
  }
  // Elements a family lacks are skipped without failing, so this floor keeps the test from passing
  // when hardly anything was built.
  EXPECT_GT(checked, 500);
}

}  // namespace
