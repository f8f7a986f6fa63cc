// The local axis system of a shell quartet: z along AB, GH parallel to the xz plane.
#include <cmath>

#include "qv/eri/quartet_class.h"

namespace qv::eri {

namespace {
// Component differences and offsets below rounding noise count as zero, so that coplanar and
// collinear quartets take their exact special frames; anything larger is kept, since every
// integral moves with it to first order.
constexpr double kTiny = 1e-12;
constexpr double kTiny2 = 1e-24;  // kTiny squared
// AB and GH count as parallel below this angle (radians). Below it the cross product's rounding
// (1e-16 / angle of its direction) costs more than the angle itself.
constexpr double kParallelAngle = 1e-8;

void setAxes(QuartetGeometry& g, const double x[3], const double y[3], const double z[3]) {
  for (int j = 0; j < 3; ++j) {
    g.rot[0 + 3 * j] = x[j];
    g.rot[1 + 3 * j] = y[j];
    g.rot[2 + 3 * j] = z[j];
  }
}
void identity(QuartetGeometry& g) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  setAxes(g, x, y, z);
}
// z along AB, y = (ABy, -ABx, 0)/rho, x = y cross z.
void frameAB(QuartetGeometry& g, const double ab[3], double rab) {
  const double rho = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
  const double x[3] = {-ab[0] * ab[2] / (rho * rab), -ab[1] * ab[2] / (rho * rab),
                       rho * rho / (rho * rab)};
  const double y[3] = {ab[1] / rho, -ab[0] / rho, 0};
  const double z[3] = {ab[0] / rab, ab[1] / rab, ab[2] / rab};
  setAxes(g, x, y, z);
}
void frameAlongZ(QuartetGeometry& g, double s) {
  const double x[3] = {1, 0, 0}, y[3] = {0, s, 0}, z[3] = {0, 0, s};
  setAxes(g, x, y, z);
}
}  // namespace

void pairGeometry(const double* A, const double* B, const double* G, const double* H, QuartetGeometry& g) {
  double ab[3], gh[3], ga[3];
  for (int i = 0; i < 3; ++i) {
    ab[i] = B[i] - A[i];
    gh[i] = H[i] - G[i];
    ga[i] = G[i] - A[i];
    if (std::fabs(ab[i]) < kTiny) ab[i] = 0;
    if (std::fabs(gh[i]) < kTiny) gh[i] = 0;
    if (std::fabs(ga[i]) < kTiny) ga[i] = 0;
  }
  g.rab2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  g.rcd2 = gh[0] * gh[0] + gh[1] * gh[1] + gh[2] * gh[2];
  if (g.rab2 < kTiny2) g.rab2 = 0;
  if (g.rcd2 < kTiny2) g.rcd2 = 0;
  g.rab = g.rab2 > 0 ? std::sqrt(g.rab2) : 0;
  g.rcd = g.rcd2 > 0 ? std::sqrt(g.rcd2) : 0;
  const bool abXY = ab[0] != 0 || ab[1] != 0;
  const bool ghXY = gh[0] != 0 || gh[1] != 0;
  g.sinang = 0;
  if (g.rab == 0 && g.rcd == 0) {
    g.cosang = 1;
    identity(g);
  } else if (g.rab == 0) {
    if (ghXY) {
      const double rho = std::sqrt(gh[0] * gh[0] + gh[1] * gh[1]);
      g.cosang = gh[2] / g.rcd;
      g.sinang = rho / g.rcd;
      const double x[3] = {gh[0] / rho, gh[1] / rho, 0}, y[3] = {-gh[1] / rho, gh[0] / rho, 0};
      const double z[3] = {0, 0, 1};
      setAxes(g, x, y, z);
    } else {
      g.cosang = gh[2] >= 0 ? 1 : -1;
      identity(g);
    }
  } else if (g.rcd == 0) {
    if (abXY) {
      const double rho = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
      g.cosang = ab[2] / g.rab;
      g.sinang = rho / g.rab;
      frameAB(g, ab, g.rab);
    } else {
      const double s = ab[2] >= 0 ? 1 : -1;
      g.cosang = s;
      frameAlongZ(g, s);
    }
  } else {
    const double dot = ab[0] * gh[0] + ab[1] * gh[1] + ab[2] * gh[2];
    const double c = dot / (g.rab * g.rcd);
    const double cr[3] = {ab[1] * gh[2] - ab[2] * gh[1], ab[2] * gh[0] - ab[0] * gh[2],
                          ab[0] * gh[1] - ab[1] * gh[0]};
    const double w = std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]);
    if (w <= kParallelAngle * g.rab * g.rcd) {
      if (abXY) {
        g.cosang = c >= 0 ? 1 : -1;
        frameAB(g, ab, g.rab);
      } else {
        g.cosang = ab[2] * gh[2] >= 0 ? 1 : -1;
        frameAlongZ(g, ab[2] >= 0 ? 1 : -1);
      }
    } else {
      g.cosang = c;
      g.sinang = w / (g.rab * g.rcd);
      const double y[3] = {cr[0] / w, cr[1] / w, cr[2] / w};
      const double z[3] = {ab[0] / g.rab, ab[1] / g.rab, ab[2] / g.rab};
      double x[3];
      for (int i = 0; i < 3; ++i) x[i] = (g.rab2 * gh[i] - dot * ab[i]) / (g.rab * w);
      setAxes(g, x, y, z);
    }
  }
  auto proj = [&](int axis) {
    return g.rot[axis] * ga[0] + g.rot[axis + 3] * ga[1] + g.rot[axis + 6] * ga[2];
  };
  g.xc = proj(0);
  g.yc = proj(1);
  g.zc = proj(2);
  if (std::fabs(g.yc) <= 1e-14) g.yc = 0;
}

}  // namespace qv::eri
