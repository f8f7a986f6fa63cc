// Charge models, pruning and truncation, status codes and messages of the potential requests.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qv/graphics/potential/grid_potential.h"

namespace qv::graphics::potential {
namespace {

// Sodium sulfate-like fragment: charged atoms with S, O, Na (positions bohr).
struct ChargeFixture {
  std::vector<float> coords = {0.0f, 0.0f, 0.0f, 2.8f, 0.0f, 0.0f, -0.9f, 2.6f, 0.0f, -0.9f, -1.3f, 2.3f,
                               -0.9f, -1.3f, -2.3f, 6.1f, 1.0f, 0.4f};
  std::vector<float> charges = {1.6f, -0.95f, -0.9f, -0.88f, -0.87f, 1.0f};
  std::vector<std::int32_t> core = {16, 8, 8, 8, 8, 11};
  std::vector<std::string> messages;
  std::vector<float> density = {1.0f};
  PotentialSource source() {
    PotentialSource s;
    s.wave.atoms = {6, nullptr, coords.data(), core.data(), nullptr};
    s.wave.basisCount = 1;
    s.density = density.data();
    s.mullikenCharges = charges.data();
    s.print = [this](const std::string& m) { messages.push_back(m); };
    return s;
  }
};

double closedForm(const std::vector<float>& pos, const std::vector<float>& q, double x, double y, double z) {
  double v = 0.0;
  for (std::size_t j = 0; j < q.size(); ++j) {
    const double r = std::sqrt((x - pos[3 * j]) * (x - pos[3 * j]) + (y - pos[3 * j + 1]) * (y - pos[3 * j + 1]) +
                               (z - pos[3 * j + 2]) * (z - pos[3 * j + 2]));
    v += q[j] / (r < 2e-5 ? 4e-5 : r);
  }
  return 627.51 * v;
}

TEST(PointCharges, PotentialMatchesClosedFormWithTheFloor) {
  ChargeFixture f;
  // A point 1e-5 bohr from the sulfur takes 25000 q from it.
  std::vector<float> x = {1.0e-5f, 3.3f, -4.0f, 10.0f}, y = {0.0f, 0.7f, 1.5f, -3.0f}, z = {0.0f, 0.2f, -2.2f, 7.0f};
  std::vector<float> v(4, 0.0f);
  pointChargePotential(6, f.coords.data(), f.charges.data(), 1.0f, 4, x.data(), y.data(), z.data(), v.data());
  for (int k = 0; k < 4; ++k) {
    const double want = closedForm(f.coords, f.charges, x[k], y[k], z[k]);
    EXPECT_NEAR(v[k], want, 1e-6 * std::fabs(want)) << k;
  }
  EXPECT_NEAR(v[0] / 627.51, 25000.0 * 1.6, 0.02 * 1000);
}

TEST(PointCharges, GradientMatchesClosedForm) {
  ChargeFixture f;
  PotentialSource s = f.source();
  std::vector<float> x = {3.3f, -4.0f, 10.0f}, y = {0.7f, 1.5f, -3.0f}, z = {0.2f, -2.2f, 7.0f};
  std::vector<float> nx(3), ny(3), nz(3), v(3);
  const float steps[3] = {0.5f, 0.5f, 0.5f};
  ASSERT_EQ(gridPotentialGradient(s, 7, kChargesMulliken, steps, 3, x.data(), y.data(), z.data(), nx.data(), ny.data(),
                                  nz.data(), v.data()),
            0);
  for (int k = 0; k < 3; ++k) {
    double g[3] = {0, 0, 0}, pot = 0;
    for (int j = 0; j < 6; ++j) {
      const double d[3] = {f.coords[3 * j] - x[k], f.coords[3 * j + 1] - y[k], f.coords[3 * j + 2] - z[k]};
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int a = 0; a < 3; ++a) g[a] += f.charges[j] * d[a] / (r * r * r);
      pot += f.charges[j] / r;
    }
    const double m = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    EXPECT_NEAR(nx[k], g[0] / m, 1e-6);
    EXPECT_NEAR(ny[k], g[1] / m, 1e-6);
    EXPECT_NEAR(nz[k], g[2] / m, 1e-6);
    const double size = (pot > 0 ? -627.51 : 627.51) * m;
    EXPECT_NEAR(v[k], size, 1e-6 * std::fabs(size));
  }
}

TEST(PointCharges, ChargeSetsAndTheirFailures) {
  ChargeFixture f;
  float x = 3.0f, y = 1.0f, z = -1.0f, v = 0.0f;
  struct Row {
    std::int32_t set;
    int status;
    const char* message;
  };
  const Row rows[] = {{kChargesMulliken, 0, nullptr},
                      {kChargesNatural, 1, nullptr},
                      {kChargesQ2, 1, " q2 charges are not available in this installation\n"},
                      {9, 1, "  Warning Bad Charge Type 9\n"},
                      {kChargesQ1, 1, " Unable to find Q1 points in property archive\n"}};
  for (const Row& r : rows) {
    f.messages.clear();
    PotentialSource s = f.source();
    EXPECT_EQ(gridPotential(s, 7, r.set, 1, &x, &y, &z, &v), r.status) << r.set;
    if (r.message)
      EXPECT_EQ(f.messages, std::vector<std::string>{r.message}) << r.set;
    else
      EXPECT_TRUE(f.messages.empty()) << r.set;
  }
  // A charge model still needs the density matrix.
  PotentialSource s = f.source();
  s.density = nullptr;
  EXPECT_EQ(gridPotential(s, 7, kChargesMulliken, 1, &x, &y, &z, &v), 3);
}

TEST(PointCharges, FittedChargesFromThePropertyArchive) {
  ChargeFixture f;
  std::map<std::string, std::vector<double>> archive = {
      {"Q1_POINTS", {2.9}}, {"Q1_COORDS", {0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 9.0, 9.0, 9.0}}, {"Q1_CHARGES", {0.5, -0.25, 7.0}}};
  auto lookup = [&archive](const char* name, std::int32_t row, std::int32_t col) -> std::optional<double> {
    auto it = archive.find(name);
    if (it == archive.end()) return std::nullopt;
    const std::size_t cols = std::string(name) == "Q1_COORDS" ? 3 : 1;
    const std::size_t at = (row - 1) * cols + (col - 1);
    if (col > static_cast<std::int32_t>(cols) || at >= it->second.size()) return std::nullopt;
    return it->second[at];
  };
  PotentialSource s = f.source();
  s.property = lookup;
  float x = 2.0f, y = -1.0f, z = 0.5f, v = 0.0f;
  ASSERT_EQ(gridPotential(s, 7, kChargesQ1, 1, &x, &y, &z, &v), 0);
  const double want = closedForm({0, 0, 0, 1, 2, 3}, {0.5f, -0.25f}, x, y, z);  // 2.9 points: two
  EXPECT_NEAR(v, want, 1e-6 * std::fabs(want));
  // A count beyond the rows present fails instead of reading past them.
  archive["Q1_POINTS"] = {4.0};
  f.messages.clear();
  EXPECT_EQ(gridPotential(s, 7, kChargesQ1, 1, &x, &y, &z, &v), 1);
  EXPECT_EQ(f.messages, std::vector<std::string>{" Unable to find Q1 points in property archive\n"});
  for (double count : {0.0, -3.0, 1e12, std::nan("")}) {
    archive["Q1_POINTS"] = {count};
    EXPECT_EQ(gridPotential(s, 7, kChargesQ1, 1, &x, &y, &z, &v), 1) << count;
  }
}

TEST(Pruning, TruncationKeepsTheShellAroundTheSurfaceInclusive) {
  ChargeFixture f;
  // The distance of point i is d[i]; the points lie far apart along x.
  const std::vector<float> d = {-0.76f, -0.75f, 0.0f, 1.3f, 2.5f, 2.51f, std::nanf("")};
  std::vector<float> x, y(d.size(), 20.0f), z(d.size(), 0.0f);
  for (std::size_t i = 0; i < d.size(); ++i) x.push_back(10.0f * static_cast<float>(i));
  PotentialSource s = f.source();
  s.vdwDistances = [&](std::int32_t n, const float* px, const float*, const float*, float* out) {
    for (std::int32_t i = 0; i < n; ++i) out[i] = d[static_cast<std::size_t>(px[i] / 10.0f + 0.5f)];
    return 0;
  };
  s.pruneByVdw = 1.0f;  // truncation ignores it
  std::vector<float> v(d.size(), -1.0f);
  ASSERT_EQ(gridPotential(s, 307, kChargesMulliken, static_cast<std::int32_t>(d.size()), x.data(), y.data(), z.data(),
                          v.data()),
            0);
  const bool kept[] = {false, true, true, true, true, false, false};
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (kept[i])
      EXPECT_NEAR(v[i], closedForm(f.coords, f.charges, x[i], y[i], z[i]), 1e-4) << i;
    else
      EXPECT_TRUE(isNoValue(v[i])) << i;
  }
  // Pruned: d >= x, no upper bound.
  s.pruneByVdw = 1.3f;
  ASSERT_EQ(gridPotential(s, 207, kChargesMulliken, static_cast<std::int32_t>(d.size()), x.data(), y.data(), z.data(),
                          v.data()),
            0);
  const bool keptPruned[] = {false, false, false, true, true, true, false};
  for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(!isNoValue(v[i]), keptPruned[i]) << i;
  // Everything dropped: nothing evaluated, the request completes.
  s.pruneByVdw = 50.0f;
  ASSERT_EQ(gridPotential(s, 207, kChargesMulliken, static_cast<std::int32_t>(d.size()), x.data(), y.data(), z.data(),
                          v.data()),
            0);
  for (float value : v) EXPECT_TRUE(isNoValue(value));
}

TEST(Pruning, PlainVanDerWaalsDistance) {
  const float coords[6] = {0, 0, 0, 4, 0, 0};
  const float radii[2] = {1.52f * 1.8897269f, 1.2f * 1.8897269f};
  const float x[3] = {0.5f, 6.0f, 2.0f}, y[3] = {0, 0, 0}, z[3] = {0, 0, 3.0f};
  float out[3];
  vdwDistancesPlain(2, coords, radii, 3, x, y, z, out);
  EXPECT_NEAR(out[0], 0.5 / 1.8897269 - 1.52, 1e-5);
  EXPECT_NEAR(out[1], 2.0 / 1.8897269 - 1.2, 1e-5);
  EXPECT_NEAR(out[2], std::min(std::sqrt(13.0) / 1.8897269 - 1.52, std::sqrt(13.0) / 1.8897269 - 1.2), 1e-5);
}

TEST(Gradient, StepsAndChargeSetsThatHaveNone) {
  ChargeFixture f;
  PotentialSource s = f.source();
  float x = 3.0f, y = 1.0f, z = -1.0f, nx = 0.5f, ny = 0.5f, nz = 0.5f, v = 2.0f;
  const float zero[3] = {0.5f, 0.0f, 0.5f};
  EXPECT_EQ(gridPotentialGradient(s, 7, kChargesMulliken, zero, 1, &x, &y, &z, &nx, &ny, &nz, &v), 3);
  const float steps[3] = {0.5f, 0.5f, 0.5f};
  for (std::int32_t set : {kChargesQ1, kChargesQ2, kChargesNatural}) {
    EXPECT_EQ(gridPotentialGradient(s, 7, set, steps, 1, &x, &y, &z, &nx, &ny, &nz, &v), 1);
    EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(nx, 0.5f);
  }
  s.wave.basisCount = 0;
  f.messages.clear();
  EXPECT_EQ(gridPotentialGradient(s, 7, kChargesMulliken, steps, 1, &x, &y, &z, &nx, &ny, &nz, &v), 3);
  EXPECT_EQ(f.messages, std::vector<std::string>{" Invalid archive for this surface\n"});
}

TEST(WaveFunctionVariants, RefusedWithoutAUsableWaveFunction) {
  ChargeFixture f;
  float x = 3.0f, y = 1.0f, z = -1.0f, v = 0.0f;
  PotentialSource s = f.source();
  int notices = 0;
  s.noWaveFunction = [&](std::int32_t kind) { notices += kind == 2; };
  s.kind = 2;
  EXPECT_EQ(gridPotential(s, 3, 0, 1, &x, &y, &z, &v), 3);
  EXPECT_EQ(notices, 1);
  s.kind = 1;
  s.wave.basisCount = 0;
  f.messages.clear();
  EXPECT_EQ(gridPotential(s, 3, 0, 1, &x, &y, &z, &v), 3);
  EXPECT_EQ(f.messages, std::vector<std::string>{" Invalid archive for this surface\n"});
  s.wave.basisCount = 1;
  s.unrestricted = true;
  f.messages.clear();
  for (std::int32_t variant : {5, 6}) EXPECT_EQ(gridPotential(s, variant, 0, 1, &x, &y, &z, &v), 3);
  EXPECT_EQ(f.messages.front(), "\nNot supported for open-shell molecules\n");
}

}  // namespace
}  // namespace qv::graphics::potential
