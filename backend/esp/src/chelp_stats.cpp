// How well the fitted charges reproduce the potential (RMS, relative RMS, the deviations by
// distance from the molecule) and the multipole moments of the fitted charges.
#include <algorithm>
#include <cmath>
#include <string>

#include "esp_print.h"
#include "qv/esp/chelp_fit.h"

namespace qv::esp {

namespace {

constexpr double kKcal = 627.510009765625;       // 627.51 as single precision
constexpr double kBohrPerA = 1.8897268772125244;
constexpr double kDebye = 2.5413350139599897;    // e bohr in debye
// Each constant below is the one above divided by kBohrPerA, which turns one more bohr into
// angstrom: 2.54134 / 1.88973 = 1.34482 for second moments, then octupoles and hexadecapoles.
constexpr double kDebyeA = 1.3448166329258548;
constexpr double kDebyeA2 = 0.7116463458219627;
constexpr double kDebyeA3 = 0.37658704474818516;

struct Bin {
  // Potentials and deviations are in kcal/mol. vAtMax keeps the signed potential at the point of
  // largest deviation, and count is a double that is cast to an integer for printing.
  double vmax, vmin, sumAbsV, sumSq, maxDev, vAtMax, count;
};

thread_local Bin bins[25];                 // scratch of chelpstat; not reentrant
thread_local PointMoments fitted;          // scratch of chelpmom

}  // namespace

// Accumulates raw sums in one pass over the charges and scales them afterwards. The charge and
// dipole sums go straight into m, so PointMoments must start out zeroed. Unless the total charge
// is zero, the dipole depends on the origin passed in.
PointMoments pqmoments(std::int32_t n, const double* coords, const double* charges, const double* origin) {
  PointMoments m;
  double xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0, rr = 0;
  double o[10] = {};  // xxx yyy zzz xxy xxz xyy yyz xzz yzz xyz, each already combined below
  double s4 = 0, ux = 0, uy = 0, uz = 0, xyr = 0, xzr = 0, yzr = 0;
  double h[15] = {};
  for (std::int32_t i = 0; i < n; ++i) {
    const double q = charges[i];
    const double dx = coords[3 * i] - origin[0], dy = coords[3 * i + 1] - origin[1], dz = coords[3 * i + 2] - origin[2];
    const double r2 = dx * dx + dy * dy + dz * dz;
    m.charge += q;
    m.dipole[0] += q * dx;
    m.dipole[1] += q * dy;
    m.dipole[2] += q * dz;
    xx += q * dx * dx;
    yy += q * dy * dy;
    zz += q * dz * dz;
    xy += q * dx * dy;
    xz += q * dx * dz;
    yz += q * dy * dz;
    rr += q * r2;
    // Traceless octupoles: 15 abc less 3 r2 times the remaining coordinate for each pair of equal
    // indices. A unit charge at (0, 0, 2) gives zzz = 120 - 72 = 48 and xxz = yyz = -24, which sum
    // to zero.
    o[0] += q * (15 * dx * dx * dx - 9 * dx * r2);
    o[1] += q * (15 * dy * dy * dy - 9 * dy * r2);
    o[2] += q * (15 * dz * dz * dz - 9 * dz * r2);
    o[3] += q * (15 * dx * dx * dy - 3 * dy * r2);
    o[4] += q * (15 * dx * dx * dz - 3 * dz * r2);
    o[5] += q * (15 * dx * dy * dy - 3 * dx * r2);
    o[6] += q * (15 * dy * dy * dz - 3 * dz * r2);
    o[7] += q * (15 * dx * dz * dz - 3 * dx * r2);
    o[8] += q * (15 * dy * dz * dz - 3 * dy * r2);
    o[9] += q * 15 * dx * dy * dz;
    s4 += q * r2 * r2;
    ux += q * dx * dx * r2;
    uy += q * dy * dy * r2;
    uz += q * dz * dz * r2;
    xyr += q * dx * dy * r2;
    xzr += q * dx * dz * r2;
    yzr += q * dy * dz * r2;
    const double d[3] = {dx, dy, dz};
    // Plain fourth moments in block order.
    static constexpr int idx[15][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 1, 1}, {0, 0, 1, 2},
                                       {0, 0, 2, 2}, {0, 1, 1, 1}, {0, 1, 1, 2}, {0, 1, 2, 2}, {0, 2, 2, 2},
                                       {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}};
    for (int k = 0; k < 15; ++k) h[k] += q * d[idx[k][0]] * d[idx[k][1]] * d[idx[k][2]] * d[idx[k][3]];
  }
  for (double& v : m.dipole) v *= kDebye;
  double* s = m.second;
  // The nine slots mix two forms: 0, 4 and 8 hold the plain xx, yy and zz sums, the others the
  // traceless ones. Before scaling, a unit charge at (0, 0, 2) gives s[8] = 4, s[5] = 8 and s[1] =
  // s[2] = -4. chelpmom and chelptable pick values by these positions, so the order must not
  // change.
  s[0] = xx * kDebyeA;
  s[1] = (3 * xx - rr) * kDebyeA;
  s[2] = (3 * yy - rr) * kDebyeA;
  s[3] = 3 * xy * kDebyeA;
  s[4] = yy * kDebyeA;
  s[5] = (3 * zz - rr) * kDebyeA;
  s[6] = 3 * xz * kDebyeA;
  s[7] = 3 * yz * kDebyeA;
  s[8] = zz * kDebyeA;
  // Indices count from 1 with the first running fastest, so (1, 2, 3) goes to 0 + 3 + 18 = 21. The
  // calls below fill just the triples with i <= j <= k, and readers have to ask for them in that
  // order.
  auto oct = [&](int i, int j, int k, double v) { m.octupole[(i - 1) + 3 * (j - 1) + 9 * (k - 1)] = v * kDebyeA2; };
  oct(1, 1, 1, o[0]);
  oct(2, 2, 2, o[1]);
  oct(3, 3, 3, o[2]);
  oct(1, 1, 2, o[3]);
  oct(1, 1, 3, o[4]);
  oct(1, 2, 2, o[5]);
  oct(2, 2, 3, o[6]);
  oct(1, 3, 3, o[7]);
  oct(2, 3, 3, o[8]);
  oct(1, 2, 3, o[9]);
  double* x = m.hexadecapole;
  // Traceless fourth order, in the sequence of idx. Before scaling, a unit charge at (0, 0, 1)
  // gives zzzz = 105 - 90 + 9 = 24 and xxzz = yyzz = -15 + 3 = -12, again summing to zero.
  x[0] = 105 * h[0] - 90 * ux + 9 * s4;
  x[1] = 105 * h[1] - 45 * xyr;
  x[2] = 105 * h[2] - 45 * xzr;
  x[3] = 105 * h[3] - 15 * (ux + uy) + 3 * s4;
  x[4] = 105 * h[4] - 15 * yzr;
  x[5] = 105 * h[5] - 15 * (ux + uz) + 3 * s4;
  x[6] = 105 * h[6] - 45 * xyr;
  x[7] = 105 * h[7] - 15 * xzr;
  x[8] = 105 * h[8] - 15 * xyr;
  x[9] = 105 * h[9] - 45 * xzr;
  x[10] = 105 * h[10] - 90 * uy + 9 * s4;
  x[11] = 105 * h[11] - 45 * yzr;
  x[12] = 105 * h[12] - 15 * (uy + uz) + 3 * s4;
  x[13] = 105 * h[13] - 45 * yzr;
  x[14] = 105 * h[14] - 90 * uz + 9 * s4;
  for (double& v : m.hexadecapole) v *= kDebyeA3;
  return m;
}

void chelpmom(std::int32_t n, const double* centres, const double* charges, std::int32_t printLevel) {
  const double origin[3] = {0.0, 0.0, 0.0};
  fitted = pqmoments(n, centres, charges, origin);
  const PointMoments& m = fitted;
  const double mu = std::sqrt(m.dipole[0] * m.dipole[0] + m.dipole[1] * m.dipole[1] + m.dipole[2] * m.dipole[2]);
  if (printLevel >= 1) {
    writeFormat("('  Total Charge = ',F7.2)", {m.charge});
    writeFormat("('  Fitted Dipole :  x  =',F10.4,',  y  =',F10.4,',  z  =',F10.4,'  =',F10.4,' debye')",
                {m.dipole[0], m.dipole[1], m.dipole[2], mu});
  }
  if (printLevel >= 2) {
    writeLine("");
    writeFormat("('  Qxx =',F10.4,'  Qyy =',F10.4,'  Qzz =',F10.4,/,'  Qxy =',F10.4,'  Qxz =',F10.4,'  Qyz =',F10.4)",
                {m.second[1], m.second[2], m.second[5], m.second[3], m.second[6], m.second[7]});
    writeLine("");
    writeFormat("(' Qxxx =',F10.4,' Qyyy =',F10.4,' Qzzz =',F10.4,/,' Qxxy =',F10.4,' Qxxz =',F10.4,' Qxyy =',F10.4,/,"
                "' Qxyz =',F10.4,' Qxzz =',F10.4,' Qyyz =',F10.4,/,' Qyzz =',F10.4)",
                {octupoleAt(m, 1, 1, 1), octupoleAt(m, 2, 2, 2), octupoleAt(m, 3, 3, 3), octupoleAt(m, 1, 1, 2),
                 octupoleAt(m, 1, 1, 3), octupoleAt(m, 1, 2, 2), octupoleAt(m, 1, 2, 3), octupoleAt(m, 1, 3, 3),
                 octupoleAt(m, 2, 2, 3), octupoleAt(m, 2, 3, 3)});
    writeLine("");
    const double* x = m.hexadecapole;
    writeFormat("(' xxxx =',F10.4,' xxxy =',F10.4,' xxxz =',F10.4,/,' xxyy =',F10.4,' xxyz =',F10.4,' xxzz =',F10.4,/,"
                "' xyyy =',F10.4,' xyyz =',F10.4,' xyzz =',F10.4,/,' xzzz =',F10.4,' yyyy =',F10.4,' yyyz =',F10.4,/,"
                "' yyzz =',F10.4,' yzzz =',F10.4,' zzzz =',F10.4,/)",
                {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11], x[12], x[13], x[14]});
  }
  writeLine("");
}

void chelpstat(std::int32_t n, const double* centres, std::int32_t npts, const double* pot, const double* x,
               const double* y, const double* z, const double* charges, double& rms, double& prms,
               std::int32_t printLevel) {
  // The bins outlive the call, so they are reset here. The extreme start values let the first
  // point of a bin set both vmax and vmin.
  for (Bin& b : bins) b = Bin{-9.99e100, 9.99e100, 0, 0, 0, 0, 0};
  double sumSq = 0.0, sumRel = 0.0;
  for (std::int32_t i = 0; i < npts; ++i) {
    double F = 0.0, dmin = 9.9e99;
    for (std::int32_t j = 0; j < n; ++j) {
      const double dx = x[i] - centres[3 * j], dy = y[i] - centres[3 * j + 1], dz = z[i] - centres[3 * j + 2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      F += charges[j] / r;
      dmin = std::min(dmin, r);
    }
    const double d = dmin / kBohrPerA;
    F *= kKcal;
    const double G = pot[i] * kKcal;
    const double a = std::fabs(F - G);
    sumSq += a * a;
    // The added 0.05 kcal/mol keeps the ratio finite where the potential crosses zero: a deviation
    // of 0.01 counts as 0.1 at G = 0.05 and as 0.2 at G = 0.
    const double rel = a / (0.05000000074505806 + std::fabs(G));
    sumRel += rel * rel;
    // Bin 1 takes d below 1 angstrom and each further bin another 0.5. For d = 1.7 the edges 1.0
    // and 1.5 are passed, so j = 3. From 12.5 outward the points share bin 25, which keeps the
    // index inside the array.
    int j = 1;
    double edge = 1.0;
    while (d >= edge) {
      ++j;
      edge += 0.5;
      if (j > 24) {
        j = 25;
        break;
      }
    }
    Bin& b = bins[j - 1];
    b.count += 1;
    b.sumAbsV += std::fabs(G);
    b.vmax = std::max(b.vmax, G);
    b.vmin = std::min(b.vmin, G);
    b.sumSq += a * a;
    if (a > b.maxDev) {
      b.maxDev = a;
      b.vAtMax = G;
    }
    if (printLevel >= 5) writeFormat("(1X,' cmp: ',I6,' ',3G16.4)", {i + 1, G, F - G, (F - G) / G});
  }
  rms = std::sqrt(sumSq / npts);
  // Returned as a fraction; the factor 100 is applied just for printing.
  prms = std::sqrt(sumRel / npts);
  if (printLevel >= 1) writeFormat("(/,'  RMS fit:  ',F10.6,/,' %RMS fit:  ',F10.6,/)", {rms, 100.0 * prms});
  if (printLevel >= 2) {
    writeFormat("(2X,A4,'   ',A7,A7,A8,A22,A8,A6,A7)",
                {"Range", "RMSE  ", "MAX   ", "err@   ", "...potential range...", "<|V|>  ", "cnt ", "%%RMS"});
    for (int j = 1; j <= 25; ++j) {
      const Bin& b = bins[j - 1];
      // An empty bin would divide by zero below and still holds its start values as range.
      if (b.count <= 0) continue;
      const double brms = std::sqrt(b.sumSq / b.count);
      const double mean = b.sumAbsV / b.count;
      // The last column is the bin's RMS over its mean |V|, unlike the overall %RMS, which
      // averages the relative errors of single points.
      writeFormat("(' <',F4.1,' : ',F7.3,F7.3,F8.2,' [',F7.2,' .. ',F7.2,' ]',F8.3,I7,F7.2)",
                  {1.0 + 0.5 * (j - 1), brms, b.maxDev, b.vAtMax, b.vmax, b.vmin, mean,
                   static_cast<std::int64_t>(b.count), 100.0 * brms / mean});
    }
  }
  chelpmom(n, centres, charges, printLevel);
}

void chelpqext(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* charges, double& qminus,
               double& qplus) {
  // The minimum runs over all atoms, the maximum over atoms of number 1 alone. Without hydrogen
  // qplus therefore comes back as -100.
  qminus = 100.0;
  qplus = -100.0;
  for (std::int32_t i = 0; i < natoms; ++i) {
    qminus = std::min(qminus, charges[i]);
    if (atomicNumbers[i] == 1) qplus = std::max(qplus, charges[i]);
  }
}

}  // namespace qv::esp
