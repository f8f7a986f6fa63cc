// Basis-function values on blocks of points and the drivers built on them. Each point's arithmetic
// is independent of its block and neighbours, so block size changes no value.
#include "qv/graphics/numerical/points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace qv::graphics::numerical {

namespace {

// Square roots of 3 and 5 let differences of squares be written as products: (s3*c + 1)(s3*c - 1)
// is 3c² - 1.
constexpr double s3 = 1.73205080756887;
constexpr double s5 = 2.23606797749978;

}  // namespace

void realHarmonics(int l, int m, const double* x, const double* y, const double* z, double* out, int n) {
  if (l == 0) {
    // The constant is 1/sqrt(4π), the same in every direction.
    for (int k = 0; k < n; ++k) out[k] = 0.282094791773878;
    return;
  }
  if (l < 0 || l > 4 || m < -l || m > l) return;
  // Adding 4 keeps the last digit non-negative for m down to -4, so each (l, m) has its own key:
  // (2, -1) gives 23, (4, -4) gives 40 and (4, 4) gives 48.
  const int key = l * 10 + (m + 4);
  for (int k = 0; k < n; ++k) {
    const double a = x[k], b = y[k], c = z[k];
    double v = 0;
    switch (key) {
      // For l = 1, m = 1, -1 and 0 stand for x, y and z. The gradient function uses the same
      // order, and the two tables must stay in step.
      case 15: v = 0.4886025119029176 * a; break;
      case 13: v = 0.4886025119029176 * b; break;
      case 14: v = 0.4886025119029176 * c; break;
      // This and the other forms with constant terms hold on the unit sphere only, since they have
      // x² + y² + z² replaced by 1.
      case 24: v = 0.31539156525251844 * ((s3 * c + 1) * (s3 * c - 1)); break;
      case 25: v = 1.0925484305920692 * a * c; break;
      case 23: v = 1.0925484305920692 * b * c; break;
      case 26: v = 0.5462742152960346 * ((a + b) * (a - b)); break;
      case 22: v = 1.0925484305920692 * a * b; break;
      case 34: v = 0.37317633259011507 * c * ((s5 * c + s3) * (s5 * c - s3)); break;
      case 35: v = 0.45704579946446505 * a * ((s5 * c + 1) * (s5 * c - 1)); break;
      case 33: v = 0.45704579946446505 * b * ((s5 * c + 1) * (s5 * c - 1)); break;
      case 36: v = 1.4453057213202634 * c * ((a + b) * (a - b)); break;
      case 32: v = 2.8906114426405267 * a * b * c; break;
      case 37: v = 0.5900435899266425 * a * ((a + s3 * b) * (a - s3 * b)); break;
      case 31: v = 0.5900435899266425 * b * ((s3 * a + b) * (s3 * a - b)); break;
      // l = 4: the nine real harmonics, closed-form factors.
      case 44: v = 0.10578554691520431 * (35 * c * c * c * c - 30 * c * c + 3); break;
      case 45: v = 0.6690465435572892 * a * c * (7 * c * c - 3); break;
      case 43: v = 0.6690465435572892 * b * c * (7 * c * c - 3); break;
      case 46: v = 0.47308734787878004 * (a * a - b * b) * (7 * c * c - 1); break;
      case 42: v = 0.9461746957575601 * a * b * (7 * c * c - 1); break;
      case 47: v = 1.7701307697799304 * c * (a * a * a - 3 * a * b * b); break;
      case 41: v = 1.7701307697799304 * c * (3 * a * a * b - b * b * b); break;
      case 48: v = 0.6258357354491761 * (a * a * a * a - 6 * a * a * b * b + b * b * b * b); break;
      case 40: v = 2.5033429417967046 * a * b * (a * a - b * b); break;
      default: return;
    }
    out[k] = v;
  }
}

void realHarmonicsGradient(int l, int m, const double* x, const double* y, const double* z, double* tx,
                           double* ty, double* tz, int n) {
  // With P the degree-l homogeneous form of Y (c·P(û) = Y on the sphere), r·∇Y = ∇P(û) - l·P(û)·û.
  if (l == 0) {
    for (int k = 0; k < n; ++k) tx[k] = ty[k] = tz[k] = 0;
    return;
  }
  if (l < 0 || l > 3 || m < -l || m > l) return;
  for (int k = 0; k < n; ++k) {
    const double a = x[k], b = y[k], c = z[k];
    // Kept as an expression and not replaced by 1, because its own derivative belongs in the
    // gradient of the form. In case 24, 3c² - rr gives 6c - 2c = 4c along z.
    const double rr = a * a + b * b + c * c;
    // Everything starts at 0, so a case sets only the components that do not vanish.
    double f = 0, p = 0, gx = 0, gy = 0, gz = 0;
    switch (l * 10 + (m + 4)) {
      case 15: f = 0.4886025119029176, p = a, gx = 1; break;
      case 13: f = 0.4886025119029176, p = b, gy = 1; break;
      case 14: f = 0.4886025119029176, p = c, gz = 1; break;
      case 24: f = 0.31539156525251844, p = 3 * c * c - rr, gx = -2 * a, gy = -2 * b, gz = 4 * c; break;
      case 25: f = 1.0925484305920692, p = a * c, gx = c, gz = a; break;
      case 23: f = 1.0925484305920692, p = b * c, gy = c, gz = b; break;
      case 26: f = 0.5462742152960346, p = a * a - b * b, gx = 2 * a, gy = -2 * b; break;
      case 22: f = 1.0925484305920692, p = a * b, gx = b, gy = a; break;
      case 34:
        f = 0.37317633259011507, p = c * (5 * c * c - 3 * rr), gx = -6 * a * c, gy = -6 * b * c,
        gz = 9 * c * c - 3 * rr;
        break;
      case 35:
        f = 0.45704579946446505, p = a * (5 * c * c - rr), gx = 5 * c * c - rr - 2 * a * a, gy = -2 * a * b,
        gz = 8 * a * c;
        break;
      case 33:
        f = 0.45704579946446505, p = b * (5 * c * c - rr), gx = -2 * a * b, gy = 5 * c * c - rr - 2 * b * b,
        gz = 8 * b * c;
        break;
      case 36:
        f = 1.4453057213202634, p = c * (a * a - b * b), gx = 2 * a * c, gy = -2 * b * c, gz = a * a - b * b;
        break;
      case 32: f = 2.8906114426405267, p = a * b * c, gx = b * c, gy = a * c, gz = a * b; break;
      case 37:
        f = 0.5900435899266425, p = a * (a * a - 3 * b * b), gx = 3 * a * a - 3 * b * b, gy = -6 * a * b;
        break;
      case 31:
        f = 0.5900435899266425, p = b * (3 * a * a - b * b), gx = 6 * a * b, gy = 3 * a * a - 3 * b * b;
        break;
      default: return;
    }
    // A form of degree l has ∇P·û = l·P on the sphere, so subtracting l·P·û removes exactly the
    // radial part. For l = 1, m = 0 at (0, 0, 1), p = 1 and gz = 1 leave tz = 0; at (1, 0, 0), p =
    // 0 leaves tz = f.
    tx[k] = f * (gx - l * p * a);
    ty[k] = f * (gy - l * p * b);
    tz[k] = f * (gz - l * p * c);
  }
}

namespace {

// Work of one block of at most 128 points, sized for the gradient form.
struct BlockWork {
  double px[kBlockPoints], py[kBlockPoints], pz[kBlockPoints];
  // invR starts as 1/r, but evaluateBlock replaces it inside the element's first radius, so it is
  // not always the reciprocal of r.
  double r[kBlockPoints], ux[kBlockPoints], uy[kBlockPoints], uz[kBlockPoints], invR[kBlockPoints];
  // Per-point spline factors from locate: A and B weigh the two knot values, Ac and Bc the second
  // derivatives in the value, Ad and Bd those in the slope, and G is the reciprocal spacing.
  double A[kBlockPoints], B[kBlockPoints], Ac[kBlockPoints], Bc[kBlockPoints], Ad[kBlockPoints],
      Bd[kBlockPoints], G[kBlockPoints];
  int interval[kBlockPoints];
  // Indexed by l*l + l + m, so nine slots cover l = 0..2 and the basis functions must keep to that
  // range. The four parts are Y/r and then the three components of the tangential gradient.
  double angular[9][4][kBlockPoints];
  // The three parts are u, u' - u/r and u/r², the last two filled only for gradients.
  double radial[kMaxRadialFunctions][3][kBlockPoints];
  // These flags hold for one atom only, because directions and distances change with the centre.
  bool angularDone[9];
  bool radialDone[kMaxRadialFunctions];
};

// Turns the block's points into distances and unit vectors from one centre. On the centre itself
// the differences are 0, so the vector is zero and the division stays finite.
void directions(BlockWork& w, int n, const double* centre) {
  for (int k = 0; k < n; ++k) {
    const double dx = w.px[k] - centre[0], dy = w.py[k] - centre[1], dz = w.pz[k] - centre[2];
    const double r = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), kMinDistance);
    const double s = 1 / r;
    w.r[k] = r;
    w.ux[k] = dx * s;
    w.uy[k] = dy * s;
    w.uz[k] = dz * s;
    w.invR[k] = s;
  }
}

// The interval (0-based) and spline coefficients of each distance, clamped to the grid's ends.
void locate(BlockWork& w, int n, const double* knots, int count) {
  for (int k = 0; k < n; ++k) {
    double rho = w.r[k];
    int i;
    // At or below the first radius, a = 1 and b = 0 yield the first table value; beyond the last,
    // a = 0 and b = 1 yield the last one. The negated test also sends NaN to the first interval,
    // which keeps the index valid.
    if (!(rho > knots[0])) {
      rho = knots[0];
      i = 0;
    } else if (rho >= knots[count - 1]) {
      rho = knots[count - 1];
      i = count - 2;
    } else {
      // upper_bound finds the first knot above rho, and one less is the interval's lower end. With
      // knots 1, 2, 4 and rho = 2 it points at index 2, so i = 1.
      i = static_cast<int>(std::upper_bound(knots, knots + count, rho) - knots) - 1;
    }
    const double h = knots[i + 1] - knots[i];
    // The reciprocal spacings follow the radii directly, so interval i has its own at count + i.
    const double g = knots[count + i];
    const double a = (knots[i + 1] - rho) * g, b = (rho - knots[i]) * g;
    w.A[k] = a;
    w.B[k] = b;
    // The same cubic terms as in splineAt, with the spacing already multiplied in.
    w.Ac[k] = a * (a * a - 1) * h * h / 6;
    w.Bc[k] = b * (b * b - 1) * h * h / 6;
    // Derivatives of the cubic terms with respect to the distance. The lower one enters with a
    // minus sign in splineValues, because a falls as the distance grows.
    w.Ad[k] = (3 * a * a - 1) * h / 6;
    w.Bd[k] = (3 * b * b - 1) * h / 6;
    w.G[k] = g;
    w.interval[k] = i;
  }
}

// Needs locate to have run for this atom's radii. One set of factors then serves every radial
// function of the element, since they share the grid.
void splineValues(const BlockWork& w, int n, const double* y, const double* y2, double* out,
                  bool derivative) {
  for (int k = 0; k < n; ++k) {
    const int i = w.interval[k];
    out[k] = derivative ? (y[i + 1] - y[i]) * w.G[k] + w.Bd[k] * y2[i + 1] - w.Ad[k] * y2[i]
                        : w.A[k] * y[i] + w.B[k] * y[i + 1] + w.Ac[k] * y2[i] + w.Bc[k] * y2[i + 1];
  }
}

// Basis rows in double: the drivers' sums cancel strongly (off-diagonal density terms), and rows or
// sums in single precision leave gradients that central differences of the values miss by 1e-3.
struct BlockOutput {
  // A null pointer means that quantity is not wanted.
  double* values = nullptr;  // functionCount rows of 128
  double* dx = nullptr;
  double* dy = nullptr;
  double* dz = nullptr;
};

// Fills one row per basis function with u(r)/r times the harmonic, and its gradient if asked.
// Atoms are taken one by one; within an atom, the angular and radial parts are computed once and
// reused by the functions that share them.
void evaluateBlock(const NumericalBasis& b, const std::vector<double>& centres, const Points& p, int first,
                   int n, BlockWork& w, const BlockOutput& out, bool gradient) {
  const std::size_t rows = static_cast<std::size_t>(b.functionCount()) * kBlockPoints;
  for (double* a : {out.values, out.dx, out.dy, out.dz})
    if (a != nullptr) std::fill(a, a + rows, 0.0);
  for (int k = 0; k < n; ++k) {
    // Coordinates are widened before the centre is subtracted, so the difference is formed in
    // double.
    w.px[k] = p.x[first + k];
    w.py[k] = p.y[first + k];
    w.pz[k] = p.z[first + k];
  }
  const int atoms = static_cast<int>(b.atomZ.size());
  for (int a = 0; a < atoms; ++a) {
    const ElementBasis& e = b.elements[b.atomElement[a]];
    // The order matters: directions sets the distances that locate reads, and the unit vectors
    // must be formed with the true reciprocal before invR is replaced below.
    directions(w, n, &centres[3 * a]);
    locate(w, n, e.radii.data(), e.pointCount);
    // Inside the first radius the table holds no more than u(r0): take the radial factor there
    // too (u(r0)/r0, the s-function limit), so a point on a nucleus stays finite.
    for (int k = 0; k < n; ++k)
      if (w.r[k] < e.radii[0]) w.invR[k] = 1 / e.radii[0];
    std::fill(std::begin(w.angularDone), std::end(w.angularDone), false);
    std::fill(std::begin(w.radialDone), std::end(w.radialDone), false);
    // Atom a owns the half-open range up to the next atom's first function, so firstFunction needs
    // one entry more than there are atoms.
    for (int j = b.firstFunction[a]; j < b.firstFunction[a + 1]; ++j) {
      const BasisFunctionEntry& f = b.functions[j];
      // Numbers the harmonics without gaps: (0, 0) is 0, (1, -1) to (1, 1) are 1 to 3, and (2, -1)
      // is 5.
      const int t = f.l * f.l + f.l + f.m;
      double(&ang)[4][kBlockPoints] = w.angular[t];
      // Radial functions with the same l and m on this atom share the harmonic, for example two s
      // functions.
      if (!w.angularDone[t]) {
        realHarmonics(f.l, f.m, w.ux, w.uy, w.uz, ang[0], n);
        if (gradient) realHarmonicsGradient(f.l, f.m, w.ux, w.uy, w.uz, ang[1], ang[2], ang[3], n);
        // Only the value part is divided by r here. The gradient parts stay unscaled, since rad[2]
        // brings their factor.
        for (int k = 0; k < n; ++k) ang[0][k] *= w.invR[k];
        w.angularDone[t] = true;
      }
      double(&rad)[3][kBlockPoints] = w.radial[f.radial];
      // Functions that differ only in m use the same radial table, so a p shell computes it once
      // for its three functions.
      if (!w.radialDone[f.radial]) {
        const RadialFunction& r = e.functions[f.radial];
        splineValues(w, n, r.u.data(), r.uD2.data(), rad[0], false);
        if (gradient) {
          splineValues(w, n, r.u.data(), r.uD2.data(), rad[1], true);
          for (int k = 0; k < n; ++k) {
            const double s = w.invR[k];
            // The slope of u/r is (u' - u/r)/r. The outer 1/r is left out because ang[0] already
            // contains it.
            rad[1][k] = rad[1][k] - rad[0][k] * s;
            // One 1/r belongs to u/r, the other turns the tangential vector r·∇Y into ∇Y.
            rad[2][k] = rad[0][k] * s * s;
          }
        }
        w.radialDone[f.radial] = true;
      }
      const std::size_t row = static_cast<std::size_t>(j) * kBlockPoints;
      for (int k = 0; k < n; ++k) {
        // The orbital gradient asks for no values, so this row can be absent while the gradient
        // rows are present.
        if (out.values != nullptr) out.values[row + k] = rad[0][k] * ang[0][k];
        if (gradient) {
          const double q = rad[1][k], pp = ang[0][k], s = rad[2][k];
          // The first term is the radial slope along the unit vector, the second the change of the
          // harmonic across the sphere.
          out.dx[row + k] = w.ux[k] * q * pp + ang[1][k] * s;
          out.dy[row + k] = w.uy[k] * q * pp + ang[2][k] * s;
          out.dz[row + k] = w.uz[k] * q * pp + ang[3][k] * s;
        }
      }
    }
  }
}

std::vector<double> widen(const float* centres, int atoms) {
  return std::vector<double>(centres, centres + 3 * static_cast<std::size_t>(atoms));
}

// Zero or a negative size becomes 1, and anything above 128 becomes 128, the width of the work
// arrays.
int clampBlock(int blockPoints) { return std::clamp(blockPoints, 1, kBlockPoints); }

struct Rows {
  std::vector<double> values, dx, dy, dz;
  // Per-point sums of one block, added once into the caller's single-precision arrays.
  std::vector<double> sum, sumX, sumY, sumZ;
  explicit Rows(const NumericalBasis& b, bool values_, bool gradient)
      : sum(kBlockPoints), sumX(kBlockPoints), sumY(kBlockPoints), sumZ(kBlockPoints) {
    // At least one row is allocated, so that a requested quantity has a non-null pointer in view
    // even with no basis functions.
    const std::size_t size = static_cast<std::size_t>(std::max(b.functionCount(), 1)) * kBlockPoints;
    if (values_) values.assign(size, 0.0);
    if (gradient) dx.assign(size, 0.0), dy.assign(size, 0.0), dz.assign(size, 0.0);
  }
  // Must run before each block's sums, because the buffers are reused from block to block.
  void clearSums() {
    for (std::vector<double>* v : {&sum, &sumX, &sumY, &sumZ}) std::fill(v->begin(), v->end(), 0.0);
  }
  // Vectors that were never sized come out as null, which tells evaluateBlock to leave that
  // quantity alone. The pointers belong to this object.
  BlockOutput view() {
    auto ptr = [](std::vector<double>& v) { return v.empty() ? nullptr : v.data(); };
    return {ptr(values), ptr(dx), ptr(dy), ptr(dz)};
  }
};

// Unit vectors against the gradient, its length into magnitude; a zero gradient stays zero.
void finishGradient(int count, float* gx, float* gy, float* gz, float* magnitude) {
  for (int i = 0; i < count; ++i) {
    // The length is taken before the components are overwritten, and magnitude may be null.
    const float m = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i] + gz[i] * gz[i]);
    if (magnitude != nullptr) magnitude[i] = m;
    if (m > 0) {
      // The negative factor normalises and reverses in one step: (3, 0, 4) has length 5 and
      // becomes (-0.6, 0, -0.8).
      const float s = -1.0f / m;
      gx[i] *= s, gy[i] *= s, gz[i] *= s;
    } else {
      gx[i] = gy[i] = gz[i] = 0.0f;
    }
  }
}

// The points in blocks of at most blockPoints: each block's basis rows (values and/or gradients)
// handed to body with the block's first point and size.
template <class Body>
void forEachBlock(const NumericalBasis& b, const float* centres, const Points& p, int blockPoints, bool values,
                  bool gradient, Body&& body) {
  // An empty point list returns before anything is allocated or written.
  if (p.count <= 0) return;
  const int step = clampBlock(blockPoints);
  const auto c = widen(centres, static_cast<int>(b.atomZ.size()));
  // The angular table alone takes 36864 bytes, so the work area is put on the heap and reused for
  // all blocks.
  auto work = std::make_unique<BlockWork>();
  Rows rows(b, values, gradient);
  for (int first = 0; first < p.count; first += step) {
    // The last block takes what is left: 300 points in steps of 128 give 128, 128 and 44.
    const int n = std::min(step, p.count - first);
    // The basis rows must be complete and the sums cleared before body runs, since body only adds.
    evaluateBlock(b, c, p, first, n, *work, rows.view(), gradient);
    rows.clearSums();
    body(first, n, rows);
  }
}

}  // namespace

void densityOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* values,
                     const float* density, int blockPoints) {
  const int nf = b.functionCount();
  // Asks for values only, so no gradient rows are allocated or computed.
  forEachBlock(b, centres, p, blockPoints, true, false, [&](int first, int n, Rows& rows) {
    double* acc = rows.sum.data();
    for (int i = 0; i < nf; ++i) {
      const double* phiI = &rows.values[static_cast<std::size_t>(i) * kBlockPoints];
      for (int j = 0; j <= i; ++j) {
        // Row i of the packed triangle starts at i(i + 1)/2: i = 2, j = 1 reads entry 3 + 1 = 4.
        const double pij = density[static_cast<std::size_t>(i) * (i + 1) / 2 + j];
        // Only j <= i is visited, so an off-diagonal element counts twice to stand for its mirror
        // image.
        const double w = j == i ? pij : 2.0 * pij;
        const double* phiJ = &rows.values[static_cast<std::size_t>(j) * kBlockPoints];
        for (int k = 0; k < n; ++k) acc[k] = (phiI[k] * w) * phiJ[k] + acc[k];
      }
    }
    // Each point lies in one block, so its sum is rounded to single precision once, whatever the
    // block size.
    for (int k = 0; k < n; ++k) values[first + k] = static_cast<float>(values[first + k] + acc[k]);
  });
}

void densityGradientOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* gx,
                             float* gy, float* gz, float* magnitude, const float* density, int blockPoints) {
  const int nf = b.functionCount();
  forEachBlock(b, centres, p, blockPoints, true, true, [&](int first, int n, Rows& rows) {
    double *ox = rows.sumX.data(), *oy = rows.sumY.data(), *oz = rows.sumZ.data();
    for (int i = 0; i < nf; ++i) {
      const std::size_t ri = static_cast<std::size_t>(i) * kBlockPoints;
      for (int j = 0; j <= i; ++j) {
        const std::size_t rj = static_cast<std::size_t>(j) * kBlockPoints;
        const double pij = density[static_cast<std::size_t>(i) * (i + 1) / 2 + j];
        const double w = j == i ? pij : 2.0 * pij;
        for (int k = 0; k < n; ++k) {
          // Both products carry the weight because the gradient of a pair has two terms, φi∇φj and
          // φj∇φi. On the diagonal they are equal and add up to 2·P·φ∇φ.
          const double a = rows.values[ri + k] * w, bb = rows.values[rj + k] * w;
          ox[k] = (rows.dx[rj + k] * a + ox[k]) + rows.dx[ri + k] * bb;
          oy[k] = (rows.dy[rj + k] * a + oy[k]) + rows.dy[ri + k] * bb;
          oz[k] = (rows.dz[rj + k] * a + oz[k]) + rows.dz[ri + k] * bb;
        }
      }
    }
    for (int k = 0; k < n; ++k) {
      gx[first + k] = static_cast<float>(gx[first + k] + ox[k]);
      gy[first + k] = static_cast<float>(gy[first + k] + oy[k]);
      gz[first + k] = static_cast<float>(gz[first + k] + oz[k]);
    }
  });
  // Runs once, after every block has added its share. Since the outputs then hold unit vectors and
  // no longer sums, a second call on the same arrays would add to those; contributions to be
  // summed must be in place beforehand.
  if (p.count > 0) finishGradient(p.count, gx, gy, gz, magnitude);
}

void orbitalOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* values,
                     int orbital, const float* coefficients, int blockPoints) {
  const int nf = b.functionCount();
  // Orbitals count from 1, so orbital must be at least 1: with 10 functions, orbital 3 starts at
  // coefficient 20.
  const float* coef = coefficients + static_cast<std::size_t>(orbital - 1) * nf;
  forEachBlock(b, centres, p, blockPoints, true, false, [&](int first, int n, Rows& rows) {
    double* acc = rows.sum.data();
    for (int j = 0; j < nf; ++j) {
      const double* phi = &rows.values[static_cast<std::size_t>(j) * kBlockPoints];
      const double c = coef[j];
      // The coefficient was widened above, so the whole sum runs in double.
      for (int k = 0; k < n; ++k) acc[k] += c * phi[k];
    }
    for (int k = 0; k < n; ++k) values[first + k] = static_cast<float>(values[first + k] + acc[k]);
  });
}

void orbitalGradientOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* gx,
                             float* gy, float* gz, float* magnitude, int orbital, const float* coefficients,
                             int blockPoints) {
  const int nf = b.functionCount();
  const float* coef = coefficients + static_cast<std::size_t>(orbital - 1) * nf;
  // Values are switched off: an orbital is linear in the basis functions, so its gradient needs
  // only their gradients, unlike the density's.
  forEachBlock(b, centres, p, blockPoints, false, true, [&](int first, int n, Rows& rows) {
    double *ox = rows.sumX.data(), *oy = rows.sumY.data(), *oz = rows.sumZ.data();
    for (int j = 0; j < nf; ++j) {
      const std::size_t r = static_cast<std::size_t>(j) * kBlockPoints;
      const double c = coef[j];
      for (int k = 0; k < n; ++k) {
        ox[k] += c * rows.dx[r + k];
        oy[k] += c * rows.dy[r + k];
        oz[k] += c * rows.dz[r + k];
      }
    }
    for (int k = 0; k < n; ++k) {
      gx[first + k] = static_cast<float>(gx[first + k] + ox[k]);
      gy[first + k] = static_cast<float>(gy[first + k] + oy[k]);
      gz[first + k] = static_cast<float>(gz[first + k] + oz[k]);
    }
  });
  // Skipped for an empty list; otherwise the accumulated gradient becomes the reversed unit vector
  // and its length, as for the density.
  if (p.count > 0) finishGradient(p.count, gx, gy, gz, magnitude);
}

}  // namespace qv::graphics::numerical
