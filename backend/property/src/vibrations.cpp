// Vibrational analysis: mass weighting, projection of translations and rotations, frequencies,
// reduced masses, mode labels, removal of the rigid-body modes, IR intensities and thermodynamics.
#include "qv/property/vibrations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qv/common/messages.h"
#include "qv/numeric/ssqeig.h"
#include "qv/symmetry/orbital_symmetry.h"
#include "qv/symmetry/symmetry.h"

using qv::common::jobPrintf;
using qv::symmetry::kMaxOps;

namespace qv::property {

namespace {

using Vec = std::vector<double>;
std::size_t sz(std::int64_t v) { return static_cast<std::size_t>(v); }

// Element (r, c) of operation k: image of x is the row-by-row product.
double opm(const PropPointGroup& g, int k, int r, int c) { return g.ops[sz(9 * k + 3 * r + c)]; }
// NEQA stores atom numbers from 1, one row of kMaxOps entries per atom; the result counts from 0.
int image(const PropPointGroup& g, int atom, int k) { return g.NEQA[sz(atom * qv::symmetry::kMaxOps + k)] - 1; }

// The matrix is stored by columns, A[i + n * j], and each row is printed six values to a line.
void printSquare(const double* A, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      jobPrintf(j % 6 == 0 ? " %9.6f" : "%10.6f", A[i + n * j]);
      if (j % 6 == 5 || j + 1 == n) jobPrintf("\n");
    }
  }
}

// The rigid-body modes to remove: 5 for a linear molecule, else 6.
int removalCount(const std::string& group, std::int32_t natoms, const double* bohr, bool note) {
  // Group names are compared as three characters padded with blanks, so an unpadded "C1" would
  // miss its case and return 6. Only for C1 is the geometry examined.
  if (group == "CIV" || group == "DIH") return 5;
  if (group == "C1 ") {
    const bool linear = islinear(natoms, bohr) != 0;
    if (note) jobPrintf(linear ? "\n  Molecule is linear\n\n" : "\n  Molecule is non-linear\n\n");
    return linear ? 5 : 6;
  }
  return 6;
}

}  // namespace

// True for the listed groups that have no degenerate representations, so equal wavenumbers there
// are coincidences. "C1 " is not listed and gives false; callers handle it separately.
bool oneDimensionalGroup(const std::string& g, std::int32_t order) {
  if (g == "CS " || g == "CI ") return true;
  for (const char* n : {"CN ", "DN ", "CNV", "CNH", "DNH"})
    if (g == n && order == 2) return true;
  return false;
}

void pgnam(char* name, std::int32_t order) { qv::symmetry::printableGroupName(name, order); }
void pgnamc(char* name, std::int32_t order, std::int32_t length) {
  qv::symmetry::printableGroupNameField(name, order, length);
}

std::int32_t uniqops(std::int32_t natoms, const PropPointGroup& g, std::vector<std::int32_t>& NEQA,
                     std::vector<double>& ops) {
  // Both outputs are sized for the largest number of operations, because orbsymcls fills them
  // through plain pointers and the number of operations kept is known only afterwards.
  NEQA.assign(sz(natoms) * qv::symmetry::kMaxOps, 0);
  ops.assign(9 * qv::symmetry::kMaxOps, 0.0);
  int n = 0;
  qv::symmetry::orbsymcls(0, g.nop, natoms, g.NEQA.data(), g.ops.data(), n, NEQA.data(), ops.data());
  return n;
}

// A group with the identity alone, mapping every atom onto itself. It is the starting point of
// findPointGroup and the stand-by for an analysis that gets no group.
PropPointGroup trivialGroup(std::int32_t natoms) {
  PropPointGroup g;
  g.ops.assign(9 * qv::symmetry::kMaxOps, 0.0);
  g.ops[0] = g.ops[4] = g.ops[8] = 1.0;
  g.NEQA.assign(sz(natoms) * qv::symmetry::kMaxOps, 0);
  for (std::int32_t a = 0; a < natoms; ++a) g.NEQA[sz(a) * qv::symmetry::kMaxOps] = a + 1;
  return g;
}

// Finds the group, then returns its operations in the axes of the input coordinates. If tidied is
// given, it receives the input geometry with the symmetrising shifts added. With no atoms the
// trivial group comes back at once and tidied is not written.
PropPointGroup findPointGroup(std::int32_t natoms, const std::int32_t* z, const double* bohr, double tolerance,
                              double* tidied) {
  PropPointGroup g = trivialGroup(natoms);
  if (natoms < 1) return g;
  char name[4] = "C1 ";
  int order = 1, nop = 1, problem = 0;
  double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Vec out(sz(3 * natoms));
  double tol = tolerance;
  qv::symmetry::symtryq(natoms, z, bohr, out.data(), {name, &order, &nop, g.ops.data(), g.NEQA.data(), frame}, tol, 1, 0, problem);
  // Exactly three characters are kept, blanks included, because names are compared in that padded
  // form elsewhere.
  g.name.assign(name, 3);
  g.order = order;
  g.nop = nop;
  if (tidied != nullptr) {
    // Copying the input first means tidied holds valid coordinates even when the group is trivial
    // or mmnumdof reports a problem.
    std::copy(bohr, bohr + 3 * natoms, tidied);
    if (nop > 1) {
      int ndof = 0, nunique = 0, status = 0;
      std::vector<int> unique(sz(natoms) + 1), work(sz(natoms) * sz(natoms) + sz(qv::symmetry::kMaxOps));
      qv::symmetry::mmnumdof(natoms, nop, name, order, ndof, nunique, unique.data(), g.NEQA.data(), work.data(), status);
      if (status == 0) {
        // tidysym works on a copy, since out is needed unchanged to measure how far each atom
        // moved.
        Vec clean(out);
        qv::symmetry::tidysym(natoms, nunique, unique.data(), nop, g.NEQA.data(), g.ops.data(), work.data(), clean.data(), tol);
        // Only the change goes back: the symmetry frame's origin need not be the input's.
        for (std::int32_t a = 0; a < natoms; ++a)
          for (int r = 0; r < 3; ++r) {
            double d = 0;
            for (int q = 0; q < 3; ++q) d += frame[3 * r + q] * (clean[sz(3 * a + q)] - out[sz(3 * a + q)]);
            tidied[3 * a + r] += d;
          }
      }
    }
  }
  // The operations act in the symmetry frame; F takes that frame to the input one: M -> F M F^T.
  for (int k = 0; k < nop; ++k) {
    // M is a copy because the operation is overwritten in place. The product takes two steps, T =
    // F M and then T F^T. If F takes the symmetry z axis to the input x axis, a half turn about z,
    // diag(-1, -1, 1), becomes diag(1, -1, -1), a half turn about x.
    double M[9], T[9];
    std::memcpy(M, &g.ops[sz(9 * k)], sizeof M);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int q = 0; q < 3; ++q) s += frame[3 * r + q] * M[3 * q + c];
        T[3 * r + c] = s;
      }
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int q = 0; q < 3; ++q) s += T[3 * r + q] * frame[3 * c + q];
        g.ops[sz(9 * k + 3 * r + c)] = s;
      }
  }
  // A planar C2v molecule is labelled with its plane as yz (B2 in plane, B1 across it): when the
  // molecule lies in the plane of the third operation, the two reflections trade places.
  if (g.name == "CNV" && g.order == 2 && g.nop == 4) {
    // True when operation k leaves each atom where it is, as a reflection in the plane of a planar
    // molecule does.
    auto fixesAll = [&](int k) {
      for (std::int32_t a = 0; a < natoms; ++a)
        if (g.NEQA[sz(a * qv::symmetry::kMaxOps + k)] != a + 1) return false;
      return true;
    };
    // A linear arrangement is fixed by both reflections and needs no exchange.
    if (fixesAll(2) && !fixesAll(3)) {
      // Entries 18 to 26 are operation 2 and 27 to 35 operation 3. The matrices and the atom
      // images must be exchanged together, or image and opm would describe different operations.
      for (int i = 0; i < 9; ++i) std::swap(g.ops[sz(18 + i)], g.ops[sz(27 + i)]);
      for (std::int32_t a = 0; a < natoms; ++a) std::swap(g.NEQA[sz(a * qv::symmetry::kMaxOps + 2)], g.NEQA[sz(a * qv::symmetry::kMaxOps + 3)]);
    }
  }
  return g;
}

// Which of the two bounds is larger depends on g: n = 9 gives 249 for g = 4, from the first, and
// 287 for g = 10, from the second.
std::int64_t vibsize(std::int64_t n, std::int64_t g) { return std::max(3 * n * n + 6, 2 * n * n + n * (g + 3) + 8); }

// Tests every triple of atoms through the cross product of two difference vectors, stopping at the
// first that is bent. Fewer than three atoms count as linear.
int islinear(std::int32_t natoms, const double* r) {
  if (natoms < 3) return 1;
  for (std::int32_t p = 0; p < natoms; ++p)
    for (std::int32_t q = p + 1; q < natoms; ++q)
      for (std::int32_t s = q + 1; s < natoms; ++s) {
        double a[3], b[3];
        for (int k = 0; k < 3; ++k) {
          a[k] = r[3 * q + k] - r[3 * p + k];
          b[k] = r[3 * s + k] - r[3 * p + k];
        }
        const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // The limit applies to each component of the product, so it grows with distance and is not
        // an angle. For atoms at (0,0,0), (2,0,0) and (4,y,0) the component is 2y: y = 0.004 gives
        // 0.008 and passes, y = 0.006 gives 0.012 and does not.
        for (double v : c)
          if (std::fabs(v) > 0.01) return 0;
      }
  return 1;
}

// Replaces the mass-weighted matrix W by P W P, where P removes the three translations and the
// rotations. Their eigenvalues become zero up to rounding, which lets keepVibrations find them by
// their small wavenumbers. W is n x n by columns, and the total mass must not be zero.
void projectOutRigidMotion(std::int32_t natoms, const double* r, const double* m, double* W,
                           std::int32_t printLevel) {
  const std::int64_t n = 3 * static_cast<std::int64_t>(natoms);
  double c[3] = {0, 0, 0}, total = 0;
  for (std::int32_t a = 0; a < natoms; ++a) {
    total += m[a];
    for (int k = 0; k < 3; ++k) c[k] += m[a] * r[3 * a + k];
  }
  for (double& v : c) v /= total;
  double I[9] = {};
  for (std::int32_t a = 0; a < natoms; ++a) {
    const double x = r[3 * a] - c[0], y = r[3 * a + 1] - c[1], z = r[3 * a + 2] - c[2];
    I[0] += m[a] * (y * y + z * z);
    I[4] += m[a] * (x * x + z * z);
    I[8] += m[a] * (x * x + y * y);
    I[1] -= m[a] * x * y;
    I[2] -= m[a] * x * z;
    I[5] -= m[a] * y * z;
  }
  I[3] = I[1];
  I[6] = I[2];
  I[7] = I[5];
  double w[3];
  qv::numeric::ssqeig_ab(3, I, w);  // columns: principal axes X1..X3
  auto X = [&](int k, int comp) { return I[comp + 3 * k]; };
  Vec D(sz(6 * n), 0.0);  // n x 6 by columns
  for (std::int32_t a = 0; a < natoms; ++a) {
    // The vectors live in mass-weighted coordinates, so each atom's part carries the square root
    // of its mass. Columns 0 to 2 are shifts along x, y and z.
    const double s = std::sqrt(m[a]);
    double P[3], p[3];
    for (int k = 0; k < 3; ++k) {
      D[sz(3 * a + k + n * k)] = s;
      P[k] = r[3 * a + k] - c[k];
    }
    for (int k = 0; k < 3; ++k) p[k] = (X(k, 0) * P[0] + X(k, 1) * P[1] + X(k, 2) * P[2]) * s;
    for (int comp = 0; comp < 3; ++comp) {
      // Columns 3 to 5 are turns about the principal axes. Measuring from the centre of mass makes
      // them orthogonal to the shifts, and using principal axes makes them orthogonal to each
      // other, so the next loop need only normalise.
      D[sz(3 * a + comp + n * 3)] = p[1] * X(2, comp) - p[2] * X(1, comp);
      D[sz(3 * a + comp + n * 4)] = p[2] * X(0, comp) - p[0] * X(2, comp);
      D[sz(3 * a + comp + n * 5)] = p[0] * X(1, comp) - p[1] * X(0, comp);
    }
  }
  for (int k = 0; k < 6; ++k) {
    double s = 0;
    for (std::int64_t i = 0; i < n; ++i) s += D[sz(i + n * k)] * D[sz(i + n * k)];
    // A linear molecule has no motion about its own axis, so that column is almost zero. Dividing
    // by its length would blow rounding noise up into a full vector and project out a real
    // vibration.
    if (s > 1e-8)
      for (std::int64_t i = 0; i < n; ++i) D[sz(i + n * k)] /= std::sqrt(s);
  }
  if (printLevel > 3) {
    jobPrintf("\n  Vectors for Translations and Rotations\n");
    for (std::int64_t i = 0; i < n; ++i) {
      for (int k = 0; k < 6; ++k) jobPrintf(k == 0 ? " %12.6f" : "%12.6f", D[sz(i + n * k)]);
      jobPrintf("\n");
    }
  }
  Vec P(sz(n * n), 0.0);
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = 0; i < n; ++i) {
      // P is the unit matrix minus the sum of D D^T over the six columns.
      double s = i == j ? 1.0 : 0.0;
      for (int k = 0; k < 6; ++k) s -= D[sz(i + n * k)] * D[sz(j + n * k)];
      P[sz(i + n * j)] = s;
    }
  if (printLevel > 3) {
    jobPrintf("\n  The projection matrix\n");
    printSquare(P.data(), n);
  }
  // T holds W P. Only after it is complete may W be cleared and rebuilt as P T.
  Vec T(sz(n * n), 0.0);
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t k = 0; k < n; ++k) {
      const double p = P[sz(k + n * j)];
      if (p == 0.0) continue;
      for (std::int64_t i = 0; i < n; ++i) T[sz(i + n * j)] += W[i + n * k] * p;
    }
  std::fill(W, W + n * n, 0.0);
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t k = 0; k < n; ++k) {
      const double t = T[sz(k + n * j)];
      if (t == 0.0) continue;
      for (std::int64_t i = 0; i < n; ++i) W[i + n * j] += P[sz(i + n * k)] * t;
    }
  if (printLevel > 3) {
    jobPrintf("\n  The Hessian after projection\n");
    printSquare(W, n);
  }
}

void vibchar(std::int32_t natoms, const PropPointGroup& g, double* H) {
  const int n = 3 * natoms;
  // symhess gets a copy as its source because H is also the place it writes to.
  const Vec copy(H, H + static_cast<std::ptrdiff_t>(n) * n);
  qv::symmetry::symhess(natoms, n, g.nop, g.NEQA.data(), g.ops.data(), copy.data(), nullptr, nullptr, H);
}

std::vector<std::string> modesym(std::int32_t natoms, const PropPointGroup& g, const double* freq, const double* modes,
                                 std::int32_t printLevel) {
  const std::int64_t n = 3 * static_cast<std::int64_t>(natoms);
  if (g.name == "C1 ") return std::vector<std::string>(sz(n), " A ");
  std::vector<std::string> labels(sz(n), "???");
  int flag = 0, nrep = 0;
  char replabels[12 * 3 + 1] = {};
  std::vector<int> table(12 * qv::symmetry::kMaxOps, 0);
  qv::symmetry::chartab(g.name.c_str(), g.order, g.nop, flag, nrep, replabels, table.data());
  if (flag != 1 || nrep < 1) return labels;
  // Trace of operation k over a set of modes: sum of d^T R d / d^T d.
  auto character = [&](int k, std::int64_t first, std::int64_t count) {
    double chi = 0;
    for (std::int64_t m = first; m < first + count; ++m) {
      const double* d = modes + n * m;
      double num = 0, den = 0;
      for (std::int32_t a = 0; a < natoms; ++a) {
        const int b = image(g, a, k);
        for (int r = 0; r < 3; ++r) {
          // The displacement of atom a is turned by the operation and compared with the
          // displacement of the atom that a is carried to, not with that of a itself.
          double v = 0;
          for (int c = 0; c < 3; ++c) v += opm(g, k, r, c) * d[3 * a + c];
          num += d[3 * b + r] * v;
        }
      }
      for (std::int64_t i = 0; i < n; ++i) den += d[i] * d[i];
      // A mode of zero length adds nothing instead of dividing by zero.
      if (den > 0) chi += num / den;
    }
    return chi;
  };
  auto labelOf = [&](const std::vector<int>& chars) -> std::string {
    for (int i = 0; i < nrep; ++i) {
      bool same = true;
      // Every operation must agree with the table; the first matching row gives the label.
      for (int k = 0; k < g.nop && same; ++k) same = table[sz(k + i * qv::symmetry::kMaxOps)] == chars[sz(k)];
      if (same) return std::string(replabels + 3 * i, 3);
    }
    return "???";
  };
  const bool oneD = oneDimensionalGroup(g.name, g.order);
  std::int64_t sets = 0;
  std::vector<std::string> report;
  for (std::int64_t m = 0; m < n;) {
    std::int64_t size = 1;
    if (!oneD) {
      // Neighbouring modes no more than 1e-4 apart are taken as one degenerate set of at most
      // three, so equal values must be adjacent in freq. For example 1000.00000, 1000.00005 and
      // 1000.00009 form one set. The character of a degenerate representation is a trace over the
      // whole set; a single member would not match the table.
      if (m + 1 < n && std::fabs(freq[m + 1] - freq[m]) <= 1e-4) {
        size = 2;
        if (m + 2 < n && std::fabs(freq[m + 2] - freq[m + 1]) <= 1e-4) size = 3;
      }
    }
    std::vector<int> chars(sz(g.nop));
    for (int k = 0; k < g.nop; ++k) {
      const double chi = character(k, m, size);
      // Characters that are not whole numbers are rounded away from zero more readily than lround
      // does. A value of 0.3 becomes 1, and 1.4 becomes 2 within a degenerate set but stays 1 for
      // a single mode.
      int c = static_cast<int>(std::lround(chi));
      if (c == 0 && chi > 0.2) c = 1;
      if (c == 0 && chi < -0.2) c = -1;
      if (size > 1 && c == 1 && chi > 1.35) c = 2;
      if (size > 1 && c == -1 && chi < -1.35) c = -2;
      chars[sz(k)] = c;
    }
    const std::string lab = labelOf(chars);
    for (std::int64_t s = m; s < m + size; ++s) labels[sz(s)] = lab;
    ++sets;
    if (printLevel >= 3 && !oneD) {
      char b[256];
      int w = std::snprintf(b, sizeof b, " %2d  %7.1f [%1d] : %3s ", static_cast<int>(sets), freq[m + size - 1],
                            static_cast<int>(size), lab.c_str());
      // Each entry normally takes three characters, and stopping at 240 leaves room for the last
      // one in the 256-byte buffer.
      for (int k = 0; k < g.nop && w < 240; ++k) w += std::snprintf(b + w, sizeof b - sz(w), "%3d", chars[sz(k)]);
      // Lines are held back because the heading printed first needs the final number of sets.
      report.push_back(b);
    }
    m += size;
  }
  if (!report.empty()) {
    jobPrintf(" Character list is: %lld %lld\n", static_cast<long long>(n), static_cast<long long>(sets));
    for (const std::string& l : report) jobPrintf("%s\n", l.c_str());
  }
  return labels;
}

// Writes m modes of n components each. The format chooses the layout: 0 gives the combined record,
// 2 the plain matrix and 1 both. Labels and wavenumbers are written in any case. A kind other than
// "FREQ" gets quality 2 and the record name AVIBFREQ.
void freqs2prop(std::int32_t n, std::int32_t m, const std::string& kind, const double* modes,
                const double* freqs, const std::vector<std::string>& labels, std::int32_t format) {
  const bool computed = kind == "FREQ";
  const double quality = computed ? 1.0 : 2.0;
  qv::io::addProperty("FREQ_QUALITY", 1, 1, 1, &quality, "X");
  std::string block;
  for (std::int32_t i = 0; i < m; ++i) {
    // A missing label becomes blanks and the others are cut or padded to three characters, so that
    // block is an m x 3 table.
    std::string l = sz(i) < labels.size() ? labels[sz(i)] : "   ";
    l.resize(3, ' ');
    block += l;
  }
  if (format == 0 || format == 1) {
    // per mode: frequency, displacement vector, label
    qv::io::addVibrationProperty(computed ? "VIBFREQ" : "AVIBFREQ", &m, &n, modes, freqs, block.c_str(), -1,
                                 3);
  }
  if (format == 1 || format == 2) {
    std::vector<double> rows(sz(static_cast<std::int64_t>(m) * n));
    for (std::int32_t i = 0; i < m; ++i)
      for (std::int32_t j = 0; j < n; ++j) rows[sz(static_cast<std::int64_t>(i) * n + j)] = modes[static_cast<std::int64_t>(i) * n + j];
    qv::io::addProperty("FREQ_MODES", m, n, 4, rows.data(), "X");
  }
  qv::io::addProperty("FREQ_LAB", m, 3, 78, nullptr, block.c_str());
  qv::io::addProperty("FREQ_VAL", m, 1, 4, freqs, "X");
}

namespace {

// One vibrational analysis of a Hessian: the frequencies of the projected mass-weighted matrix,
// the modes kept with their labels, their print, the IR intensities, the thermochemistry of a
// frequency archive and the records.
class VibrationalAnalysis {
 public:
  VibrationalAnalysis(const VibInput& in, std::vector<double> H, const double* dipderiv)
      : in_(in),
        fs_(in.settings),
        ts_(in.settings.thermo),
        N_(in.atoms.natoms),
        n_(3 * static_cast<std::int64_t>(in.atoms.natoms)),
        pl_(in.printLevel),
        level_(in.settings.level),
        triv_(trivialGroup(in.atoms.natoms)),
        g_(in.group ? *in.group : triv_),
        oneD_(oneDimensionalGroup(g_.name, g_.order)),
        freqJob_(in.jobKind == "FREQ"),
        H_(std::move(H)),
        dipderiv_(dipderiv) {}

  // Runs the steps in a fixed order, since W_ changes its meaning on the way: diagonalise leaves
  // eigenvectors in it, frequencyTable needs them in that form, and labelModes turns them into the
  // displacements that keepVibrations copies. The infrared step must precede the thermochemistry,
  // which reads its intensities.
  VibResult run() {
    if (!frequenciesAvailable()) return res_;
    // The Hessian is treated with the group only when the group has more than one operation and is
    // not one of the one-dimensional ones.
    if (in_.useSymmetry != 0 && !oneD_ && in_.foreign == 0 && g_.nop > 1) vibchar(N_, g_, H_.data());
    if (pl_ > 2) {
      jobPrintf("\n  Force Constant Matrix\n");
      printSquare(H_.data(), n_);
    }
    diagonalise();
    frequencyTable();
    labelModes();
    keepVibrations();
    printModes();
    infrared();
    if (freqJob_) thermochemistry();
    const std::int32_t nv = static_cast<std::int32_t>(res_.frequencies.size());
    // A negative level limits how many modes are recorded: level -3 with 9 vibrations stores the
    // first 3. The returned result still holds them all.
    const std::int32_t store = level_ < 0 ? std::min(-level_, nv) : nv;
    freqs2prop(static_cast<std::int32_t>(n_), store, in_.jobKind, res_.modes.data(), res_.frequencies.data(),
               res_.modeLabels, fs_.recordFormat);
    return res_;
  }

 private:
  std::int32_t atomOf(std::int64_t i) const { return static_cast<std::int32_t>(i / 3); }

  // An archive without computed frequencies: an approximate Hessian is used with a warning,
  // otherwise nothing is done.
  bool frequenciesAvailable() {
    // A frequency job, or a level of 0 or less, goes on without any message.
    if (freqJob_ || level_ <= 0) return true;
    if (fs_.approximate) {
      jobPrintf("\n**WARNING**  Hessian on Archive is only approximate\n             Calculated Frequencies likely to be in error\n");
      return true;
    }
    jobPrintf("\n  Frequencies unavailable\n\n  Frequencies must be set in the Setup/Method dialog box\n");
    // The caller gets this status with an otherwise unfilled result, and no records are written.
    res_.status = 1;
    return false;
  }

  // The mass-weighted Hessian without translations and rotations, and its eigenvalues.
  void diagonalise() {
    const std::int64_t n = n_;
    W_.assign(sz(n * n), 0.0);
    for (std::int64_t j = 0; j < n; ++j)
      for (std::int64_t i = 0; i < n; ++i)
        W_[sz(i + n * j)] = H_[sz(i + n * j)] / std::sqrt(in_.masses[atomOf(i)] * in_.masses[atomOf(j)]);
    projectOutRigidMotion(N_, in_.atoms.coords, in_.masses, W_.data(), pl_);
    if (pl_ > 2) {
      jobPrintf(" Mass-Weighted Projected Hessian:\n");
      printSquare(W_.data(), n);
    }
    lambda_.assign(sz(n), 0.0);
    // From here the columns of W_ are the eigenvectors that belong to lambda_.
    qv::numeric::ssqeig_ab(static_cast<int>(n), W_.data(), lambda_.data());
  }

  // Wavenumbers and reduced masses of all modes, printed on request.
  void frequencyTable() {
    const std::int64_t n = n_;
    freq_.assign(sz(n), 0.0);
    res_.reducedMasses.assign(sz(n), 0.0);
    const bool header = pl_ > 2 || level_ >= 4;
    if (header) {
      if (pl_ <= 3) {
        jobPrintf("\n  Vibrational Frequencies:\n\n");
        jobPrintf(" %4s %13s%13s\n", "mode", "(cm-1)   ", "AU     ");
      } else {
        jobPrintf("\n  Vibrational Frequencies and reduced mass:\n\n");
        jobPrintf(" %4s %13s%13s%13s\n", "mode", "(cm-1)   ", "AU     ", "mass    ");
      }
    }
    int printed = 0;
    Vec x(sz(n)), t(sz(n));
    for (std::int64_t k = 0; k < n; ++k) {
      for (std::int64_t j = 0; j < n; ++j) x[sz(j)] = W_[sz(j + n * k)] * std::sqrt(in_.masses[atomOf(j)]);
      double xt = 0, xx = 0;
      for (std::int64_t i = 0; i < n; ++i) {
        double s = 0;
        for (std::int64_t j = 0; j < n; ++j) s += H_[sz(i + n * j)] * x[sz(j)];
        t[sz(i)] = s;
        xt += x[sz(i)] * s;
        xx += x[sz(i)] * x[sz(i)];
      }
      // An all-zero vector gives 0 rather than a division by zero.
      const double Q = xx > 0 ? xt / xx : 0.0;
      const double l = lambda_[sz(k)];
      // An eigenvalue smaller than 1e-16 in size is replaced by 1e-16 here, which keeps the
      // quotient finite for the projected modes.
      res_.reducedMasses[sz(k)] = l * l > 1e-32 ? Q / (2 * l) : Q * 1e16 / 2;
      // A negative eigenvalue, an imaginary frequency, is reported as a negative wavenumber. An
      // eigenvalue of 5.89141e-07 gives 3.94562, and -4 times that gives -7.89124.
      const double nu = (l < 0 ? -1.0 : 1.0) * std::sqrt(std::fabs(l) / 5.89141e-07) * 3.94562;
      // At low print levels modes within 1e-4 of zero are passed over, so the printed number
      // counts rows and is not the mode's index.
      if (header && (nu * nu > 1e-8 || pl_ >= 3)) {
        ++printed;
        if (pl_ > 3) jobPrintf("  %3d %8.2f     %13.5G%13.5G\n", printed, nu, l, res_.reducedMasses[sz(k)]);
        else jobPrintf("  %3d %8.2f     %13.5G\n", printed, nu, l);
      }
      freq_[sz(k)] = nu;
    }
  }

  // Displacements: eigenvectors over the square root of the atom's mass, not renormalised; their
  // symmetry labels where the group is known.
  void labelModes() {
    const std::int64_t n = n_;
    for (std::int64_t k = 0; k < n; ++k)
      for (std::int64_t j = 0; j < n; ++j) W_[sz(j + n * k)] /= std::sqrt(in_.masses[atomOf(j)]);
    // When foreign is 1, labels are made only for C1 and groups without degenerate
    // representations; other foreign cases get blanks.
    if (in_.foreign == 0) labels_ = modesym(N_, g_, freq_.data(), W_.data(), pl_);
    else if (in_.foreign == 1 && (oneD_ || g_.name == "C1 ")) labels_ = modesym(N_, g_, freq_.data(), W_.data(), pl_);
    else labels_.assign(sz(n), "   ");
  }

  // Normal modes: drop the k modes of smallest |nu| (earlier first on ties), keep the order of the rest.
  void keepVibrations() {
    const std::int64_t n = n_;
    // For a nonlinear molecule 3N - 6 modes remain, for a linear one 3N - 5.
    const int remove = removalCount(g_.name, N_, in_.atoms.coords, level_ > 1 || pl_ > 0);
    std::vector<std::int64_t> order(sz(n));
    for (std::int64_t i = 0; i < n; ++i) order[sz(i)] = i;
    // Sorting indices by size, not by signed value, keeps a strongly imaginary mode: with -500,
    // six values near 0 and 1600, the six small ones go and -500 stays.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return std::fabs(freq_[sz(a)]) < std::fabs(freq_[sz(b)]); });
    std::vector<bool> dropped(sz(n), false);
    // The second bound covers a single atom, which has 3 modes but a removal count of 5 or 6.
    for (int i = 0; i < remove && i < n; ++i) dropped[sz(order[sz(i)])] = true;
    for (std::int64_t a = 0; a < n; ++a) {
      if (dropped[sz(a)]) continue;
      res_.frequencies.push_back(freq_[sz(a)]);
      res_.modeLabels.push_back(labels_[sz(a)]);
      // The modes are stored one after another, n values each, in step with frequencies and
      // modeLabels.
      res_.modes.insert(res_.modes.end(), W_.begin() + n * a, W_.begin() + n * (a + 1));
    }
  }

  // The modes with their displacements (PRINTVIBCOOR), or the scaled frequencies.
  void printModes() {
    const std::int64_t n = n_;
    const std::int32_t nv = static_cast<std::int32_t>(res_.frequencies.size());
    const double scale = ts_.scale;
    auto axis = [](int c) { return "XYZ"[c]; };
    if (fs_.printModes) {
      jobPrintf("\n  Normal Modes and Vibrational Frequencies (cm-1)\n");
      // Three modes share a block; e stops the last block at nv when fewer are left.
      for (std::int32_t f = 0; f < nv; f += 3) {
        const std::int32_t e = std::min(nv, f + 3);
        jobPrintf("\n\n");
        jobPrintf("%12s", "");
        for (std::int32_t m = f; m < e; ++m) jobPrintf("%5s%8.2f%10s", "", res_.frequencies[sz(m)], "");
        jobPrintf("\n%11s", "");
        for (std::int32_t m = f; m < e; ++m) jobPrintf("%10s%3s%10s", "", res_.modeLabels[sz(m)].c_str(), "");
        jobPrintf("\n%10s", "");
        for (std::int32_t m = f; m < e; ++m) {
          for (int c = 0; c < 3; ++c) jobPrintf("    %c  ", axis(c));
          jobPrintf("  ");
        }
        jobPrintf("\n");
        for (std::int32_t a = 0; a < N_; ++a) {
          std::string lab = sz(a) < in_.labels.size() ? in_.labels[sz(a)] : "";
          lab.resize(8, ' ');
          jobPrintf(" %s ", lab.c_str());
          for (std::int32_t m = f; m < e; ++m) {
            // Component c of atom a in mode m, with modes lying end to end.
            for (int c = 0; c < 3; ++c) jobPrintf("%7.3f", res_.modes[sz(n * m + 3 * a + c)]);
            jobPrintf("  ");
          }
          jobPrintf("\n");
        }
      }
      jobPrintf("\n\n");
    } else if (scale != 1.0) {
      // Without the displacement table the list appears only for a scale other than 1, and it
      // shows scaled wavenumbers. The table above shows them unscaled, as they are stored.
      jobPrintf("\n  Normal Modes and Vibrational Frequencies (cm-1)\n");
      jobPrintf("  Frequencies scaled by %5.3f\n\n", scale);
      for (std::int32_t m = 0; m < nv; ++m)
        jobPrintf("  %8.2f  %3s\n", scale * res_.frequencies[sz(m)], res_.modeLabels[sz(m)].c_str());
      jobPrintf("\n\n");
    }
  }

  // IR intensities from the dipole derivatives (3 per coordinate).
  void infrared() {
    const std::int64_t n = n_;
    const std::int32_t nv = static_cast<std::int32_t>(res_.frequencies.size());
    if (!dipderiv_) {
      // The single -1 marks missing intensities; thermo checks for it before it prints an IR
      // column.
      res_.intensities = {-1.0};
      return;
    }
    // If no vibration was kept, the loop covers all n modes and takes vectors and wavenumbers from
    // W_ and freq_ instead of the result.
    const std::int32_t m = nv > 0 ? nv : static_cast<std::int32_t>(n);
    res_.intensities.assign(sz(m), 0.0);
    if (pl_ > 1) jobPrintf("  %4s%12s  %10s\n", "Mode", "Freq.", "Intens.");
    for (std::int32_t e = 0; e < m; ++e) {
      const double* d = nv > 0 ? res_.modes.data() + n * e : W_.data() + n * e;
      double mu[3] = {0, 0, 0};
      for (std::int64_t k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) mu[c] += dipderiv_[3 * k + c] * d[k];
      // A dipole change of (0.1, 0, 0.2) has a squared length of 0.05 and gives 48.756.
      res_.intensities[sz(e)] = 975.12 * (mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
      const double f = nv > 0 ? res_.frequencies[sz(e)] : freq_[sz(e)];
      if (pl_ > 1) jobPrintf("  %3d %12.3f  %10.3f\n", e + 1, f, res_.intensities[sz(e)]);
    }
    qv::io::addProperty("IR_INTENS", m, 1, 4, res_.intensities.data(), "X");
  }

  // The ideal-gas table at the requested conditions, and at 298.15 K and 1 atm beside it.
  void thermochemistry() {
    // The single-precision value of 298.15, about 298.149994, is used, so results differ in the
    // last digits from those for a double 298.15.
    const double stpT = static_cast<double>(298.15f);
    double T = stpT, P = 1.0;
    if (ts_.temperatureGiven) T = ts_.temperature;
    if (ts_.pressureGiven) P = ts_.pressure;
    ThermoInput ti;
    ti.atoms = in_.atoms;
    ti.group = g_.name;
    ti.order = g_.order;
    ti.masses = in_.masses;
    ti.frequencies = res_.frequencies;
    ti.labels = res_.modeLabels;
    // A pointer into res_, so intensities must not be resized until both thermo calls are done.
    ti.intensities = res_.intensities.data();
    ti.settings = ts_;
    ti.T = T;
    ti.P = P;
    // The table's detail follows the frequency level, not the general print level.
    ti.printLevel = level_;
    ti.multiplicity = in_.multiplicity;
    res_.thermo = thermo(ti, nullptr);
    // Three settings packed into one number: 298.15 K, 1 atm and level 2 give 21298.15.
    const double info = T + 1000.0 * P + 10000.0 * static_cast<double>(static_cast<float>(level_));
    auto one = [](const char* name, double v) { qv::io::addProperty(name, 1, 1, 1, &v, "X"); };
    one("THERMO_INFO", info);
    one("THERMO_TEMP", T);
    one("THERMO_PRESS", P);
    qv::io::addProperty("THERMO", 10, 1, 4, res_.thermo.data(), "X");
    static const char* const names[] = {"ZEROPOINT", "G_THERMO", "H_TRAN", "H_ROT", "H_VIB", "H_TOT", "S_TRAN",
                                        "S_ROT", "S_VIB", "S_TOT", "C_TRAN", "C_ROT", "C_VIB", "C_TOT"};
    // Positions in the thermo result, counted from 1, for the names above. The totals come last in
    // that array, so H_TOT is 12, S_TOT 13 and C_TOT 14; a change to the return order in thermo
    // must be repeated here.
    static const int fields[] = {1, 2, 3, 4, 5, 12, 6, 7, 8, 13, 9, 10, 11, 14};
    for (int i = 0; i < 14; ++i) one(names[i], res_.thermo[sz(fields[i] - 1)]);
    res_.thermoStp = res_.thermo;
    // With neither value given, the first run was already at standard conditions and its result is
    // reused.
    if (ts_.temperatureGiven || ts_.pressureGiven) {
      ti.T = stpT;
      ti.P = 1.0;
      // Level 0 keeps the second run from printing its table again.
      ti.printLevel = 0;
      res_.thermoStp = thermo(ti, nullptr);
      if (level_ > 1)
        jobPrintf("  Free Energy (H-TS) (STP):%12.3f kcal/mol (T=298.15)\n",
                  res_.thermoStp[11] - stpT * res_.thermoStp[12]);
    }
    if (level_ > 1) jobPrintf("\n");
    // Starts at 1 because the zero-point energy does not depend on temperature or pressure and
    // needs no second record.
    for (int i = 1; i < 14; ++i) {
      const std::string name = std::string(names[i]) + "_0";
      one(name.c_str(), res_.thermoStp[sz(fields[i] - 1)]);
    }
    one("MIN_VIBRATIONS", ts_.dropLow ? ts_.dropBelow : 0.0);
    one("FREQ_SCALE", ts_.scale);
    res_.haveThermo = true;
  }

  // The input and its settings are held by reference, so the VibInput must outlive this object.
  const VibInput& in_;
  const FrequencySettings& fs_;
  const ThermoSettings& ts_;
  const std::int32_t N_;
  const std::int64_t n_;
  const std::int32_t pl_;
  const std::int32_t level_;
  // triv_ has to be declared before g_, which may refer to it, and g_ before oneD_, which reads
  // it: members are initialised in order of declaration.
  const PropPointGroup triv_;
  const PropPointGroup& g_;
  const bool oneD_;
  const bool freqJob_;
  std::vector<double> H_;
  const double* dipderiv_;
  VibResult res_;
  Vec W_;       // the mass-weighted Hessian, then its eigenvectors, then the displacements
  Vec lambda_;  // its eigenvalues
  Vec freq_;    // the wavenumbers of all modes
  std::vector<std::string> labels_;
};

}  // namespace

// The object exists only for this expression, so its references to in stay valid throughout. H is
// taken by value because the analysis may change it.
VibResult vibanal(const VibInput& in, std::vector<double> H, const double* dipderiv) {
  return VibrationalAnalysis(in, std::move(H), dipderiv).run();
}

}  // namespace qv::property
