// Irreducible-representation labels of molecular orbitals: how the leading basis function of an
// orbital is carried by each operation gives a row of characters, looked up in the group's table
// (with class averaging for groups that have degenerate representations).
#include "qv/symmetry/orbital_symmetry.h"

#include "character_tables.h"
#include "symmetry_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace qv::symmetry {

using namespace detail;

namespace {

constexpr double kSqrt3 = 1.73205080756888;

// weight2 holds positions in the operation list, so it is tied to the sequence in which eqatm
// appends. For DNH with n = 3, entry 10 is the xy mirror, after the identity, 2 rotations, 3
// twofold axes and 3 vertical mirrors.
struct DegenerateGroup {
  const char* code;
  int norder;
  std::vector<int> weight2;  // operations whose weight is 2
};

// Groups whose degenerate orbitals are labelled through class sums; entry numbers count from 1.
const std::vector<DegenerateGroup>& degenerateGroups() {
  static const std::vector<DegenerateGroup> list = {
      {"CNV", 3, {1}},        {"CNV", 4, {1, 3}},         {"CNV", 5, {1}},      {"CNV", 6, {1, 4}},
      {"DNH", 3, {1, 10}},    {"DNH", 4, {1, 3, 13, 15}}, {"DNH", 5, {1, 16}},  {"DNH", 6, {1, 4, 19, 22}},
      {"DN ", 3, {1}},        {"DN ", 4, {1, 3}},         {"DN ", 5, {1}},      {"DN ", 6, {1, 4}},
      {"CN ", 3, {1}},        {"CN ", 4, {1, 3}},         {"CN ", 5, {1}},      {"CN ", 6, {1, 4}},
      {"DND", 2, {1, 2}},     {"DND", 3, {1, 11}},        {"DND", 4, {1, 3}},   {"DND", 5, {1, 18}},
      {"DND", 6, {1, 4}},     {"CNH", 3, {1, 4}},         {"CNH", 4, {1, 3, 5, 7}}, {"CNH", 5, {1, 6}},
      {"CNH", 6, {1, 4, 7, 10}}, {"TD ", 3, {1, 16, 19, 22}},
  };
  return list;
}

// The position counts from 1 because 0 means that the group and order are not listed.
int degidx(const char* group, int norder) {
  const auto& list = degenerateGroups();
  for (std::size_t k = 0; k < list.size(); ++k)
    if (sameCode(group, list[k].code) && list[k].norder == norder) return int(k) + 1;
  return 0;
}

// Class sums: every member of a class (operations with equal table rows) gets the sum over the
// class, then the weights of the entry multiply.
void clsavg(int k, int nop, double* chi, const CharacterTable& table) {
  const DegenerateGroup& g = degenerateGroups()[k - 1];
  std::vector<int> map(nop + 1);
  for (int j = 1; j <= nop; ++j) {
    // map[j] ends as the first operation with the same table row. That operation maps to itself,
    // so it can collect the sum before the other members copy it.
    map[j] = j;
    for (int i = 1; i < j; ++i)
      if (std::memcmp(table.chi[i - 1], table.chi[j - 1], sizeof(int) * table.nrep) == 0) {
        map[j] = i;
        break;
      }
  }
  for (int j = 1; j <= nop; ++j)
    if (map[j] != j) chi[map[j] - 1] += chi[j - 1];
  for (int j = 1; j <= nop; ++j)
    if (map[j] != j) chi[j - 1] = chi[map[j] - 1];
  // For one function of a degenerate pair, the sum over a class of two operations already equals
  // the character, while a class of one gives half of it and needs the weight 2. For px in C3v the
  // rotations give -0.5 - 0.5 = -1 and the identity 1 x 2 = 2, as in the E row.
  for (int j = 1; j <= nop; ++j) {
    int w = 1;
    for (int op : g.weight2) w = (op == j) ? 2 : w;
    chi[j - 1] *= w;
  }
}

// Nearest integer, halves away from zero.
int roundHalfAway(double x) { return int(x >= 0.0 ? x + 0.5 : x - 0.5); }

void rndchi(int K, int nop, const double* chi, int* imat) {
  for (int j = 1; j <= nop; ++j) imat[(K - 1) * nop + (j - 1)] = roundHalfAway(chi[j - 1]);
}

bool matchirr(int K, int nop, const CharacterTable& table, const int* imat, char* labels) {
  for (int i = 0; i < table.nrep; ++i) {
    bool same = true;
    // Every operation has to agree after rounding. The first fitting representation wins, and its
    // three characters are copied without a terminator.
    for (int j = 1; j <= nop && same; ++j) same = imat[(K - 1) * nop + (j - 1)] == table.chi[j - 1][i];
    if (same) {
      std::memcpy(labels + 3 * (K - 1), table.labels[i], 3);
      return true;
    }
  }
  return false;
}

// Second chance for tetrahedral orbitals: the class sums are scaled as a T and then as an E.
bool tdlabel(int K, int nop, const double* chi, int* imat, const CharacterTable& table, char* labels) {
  // Entry j - 2 belongs to operation j, as the identity is set directly to 3 or 2. A negative
  // entry divides by its size, a positive one multiplies. chi must already hold class sums: the
  // six mirrors of a T2 orbital add up to 2, and the entry -2 at operation 4 turns this into the
  // character 1.
  static const int rowA[23] = {1, 1, -2, -2, -2, 1, 1, -2, -2, 1, 1, -2, 1, 1, -2, -2, -2, -2, -2, -2, -2, -2, -2};
  static const int rowB[23] = {-4, -4, 1, 1, 1, -4, -4, 1, 1, -4, -4, 1, -4, -4, -3, 1, 1, -3, 1, 1, -3, 1, 1};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int* f = attempt == 0 ? rowA : rowB;
    std::vector<double> c(chi, chi + nop);
    c[0] = attempt == 0 ? 3.0 : 2.0;
    for (int j = 2; j <= nop && j <= 24; ++j) {
      const int fj = f[j - 2];
      c[j - 1] = fj < 0 ? c[j - 1] / double(-fj) : fj * c[j - 1];
    }
    rndchi(K, nop, c.data(), imat);
    if (matchirr(K, nop, table, imat, labels)) return true;
  }
  return false;
}

// Six-by-six transformation of d functions under an operation P (P(r, c) = s[3(r-1) + c - 1]).
void dTransform(const double* s, int form, double T[6][6]) {
  auto P = [&](int r, int c) { return s[3 * (r - 1) + (c - 1)]; };
  // Cleared completely because the five-function form fills only the first five rows and columns.
  for (int m = 0; m < 6; ++m)
    for (int k = 0; k < 6; ++k) T[m][k] = 0.0;
  if (form == 0) {
    static const int pa[6] = {1, 2, 3, 1, 1, 2}, pb[6] = {1, 2, 3, 2, 3, 3};  // xx yy zz xy xz yz
    for (int m = 0; m < 6; ++m)
      for (int k = 0; k < 6; ++k) {
        const int a = pa[m], b = pb[m], i = pa[k], j = pb[k];
        double raw = P(i, a) * P(j, b);
        // A mixed function such as xy takes both products. Adding the second one for xx as well
        // would make the identity give 2 instead of 1.
        if (i != j) raw += P(j, a) * P(i, b);
        if (m < 3 && k >= 3) raw /= kSqrt3;
        if (m >= 3 && k < 3) raw *= kSqrt3;
        T[m][k] = raw;
      }
    return;
  }
  // These formulas rely on s being orthogonal, with unit rows perpendicular to each other. For the
  // identity Q = 1 and R = 0, and T becomes the 5 x 5 unit matrix.
  const double Q = P(3, 3) * P(3, 3) - (P(3, 1) * P(3, 1) + P(3, 2) * P(3, 2)) / 2.0;
  const double R = (P(3, 1) * P(3, 1) - P(3, 2) * P(3, 2)) * kSqrt3 / 2.0;
  T[0][0] = Q;
  T[1][0] = R;
  T[2][0] = kSqrt3 * P(3, 1) * P(3, 2);
  T[3][0] = kSqrt3 * P(3, 1) * P(3, 3);
  T[4][0] = kSqrt3 * P(3, 2) * P(3, 3);
  T[0][1] = (Q + 2.0 * P(1, 3) * P(1, 3) - P(1, 1) * P(1, 1) - P(1, 2) * P(1, 2)) / kSqrt3;
  T[1][1] = R / kSqrt3 + P(1, 1) * P(1, 1) - P(1, 2) * P(1, 2);
  T[2][1] = P(3, 1) * P(3, 2) + 2.0 * P(1, 1) * P(1, 2);
  T[3][1] = P(3, 1) * P(3, 3) + 2.0 * P(1, 1) * P(1, 3);
  T[4][1] = P(3, 2) * P(3, 3) + 2.0 * P(1, 2) * P(1, 3);
  const int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 3; ++k) {
    const int y = pairs[k][0], z = pairs[k][1];
    T[0][2 + k] = (2.0 * P(y, 3) * P(z, 3) - P(y, 2) * P(z, 2) - P(y, 1) * P(z, 1)) / kSqrt3;
    T[1][2 + k] = P(y, 1) * P(z, 1) - P(y, 2) * P(z, 2);
    T[2][2 + k] = P(y, 1) * P(z, 2) + P(y, 2) * P(z, 1);
    T[3][2 + k] = P(y, 1) * P(z, 3) + P(z, 1) * P(y, 3);
    T[4][2 + k] = P(y, 2) * P(z, 3) + P(z, 2) * P(y, 3);
  }
}

int functionsOfShell(int type, int form) {
  if (type == 0) return 1;
  // Form 0 is a combined shell, one s function followed by three p functions; pgsetup therefore
  // treats its component 0 like an s function.
  if (type == 1) return form == 0 ? 4 : 3;
  if (type == 2) return form == 0 ? 6 : 5;
  return 0;
}

}  // namespace

void pgsetup(int nbf, int nshell, const int* shells, int nop, const char* group, int norder, const int* NEQA,
             const double* ops, int* firstFunction, int* imat, const double* coeffs, char* labels) {
  if (sameCode(group, "C1 ")) {
    for (int K = 0; K < nbf; ++K) std::memcpy(labels + 3 * K, " A ", 3);
    return;
  }
  for (int K = 0; K < nbf; ++K) std::memcpy(labels + 3 * K, "???", 3);
  const CharacterTable table = characterTable(group, norder);
  // A table stands for exactly its operations; another count (operations removed as approximate)
  // cannot be looked up.
  if (!table.present || table.nop != nop) return;
  auto shell = [&](int s, int field) { return shells[5 * (s - 1) + (field - 1)]; };
  // Highest atom number that carries a shell; image atoms are checked against it below.
  int natoms = 0;
  for (int s = 1; s <= nshell; ++s) natoms = std::max(natoms, shell(s, 4));
  {
    // Relies on the shells of an atom standing together, since a change of atom number starts a
    // new block. If atom 1 has a single combined shell of 4 functions, atom 2 starts at function
    // 5.
    int next = 1, atom = 0;
    for (int s = 1; s <= nshell; ++s) {
      if (shell(s, 4) != atom) {
        atom = shell(s, 4);
        firstFunction[atom - 1] = next;
      }
      next += functionsOfShell(shell(s, 1), shell(s, 5));
    }
  }
  auto C = [&](int fn, int K) { return coeffs[(fn - 1) + std::size_t(K - 1) * nbf]; };
  std::vector<std::array<std::array<double, 6>, 6>> dmat;
  bool haveD = false;
  std::vector<double> chi(nop);

  for (int K = 1; K <= nbf; ++K) {
    std::fill(chi.begin(), chi.end(), 0.0);
    // Leading function: the first with a coefficient of magnitude 0.1 or more.
    int lead = 0, leadShell = 0, leadComp = 0, leadPos = 0, shellPos = 0;
    {
      // The threshold keeps c0, the later divisor, away from zero. Positions are kept relative to
      // the first function of the atom so that the same function can be found on an image atom.
      int fn = 1, atom = 0, pos = 0;
      for (int s = 1; s <= nshell && lead == 0; ++s) {
        if (shell(s, 4) != atom) {
          atom = shell(s, 4);
          pos = 0;
        }
        const int nf = functionsOfShell(shell(s, 1), shell(s, 5));
        for (int c = 0; c < nf && lead == 0; ++c)
          if (std::fabs(C(fn + c, K)) >= 0.1) {
            lead = fn + c;
            leadShell = s;
            leadComp = c;
            leadPos = pos + c + 1;
            shellPos = pos + 1;
          }
        fn += nf;
        pos += nf;
      }
    }
    if (lead == 0) continue;
    const int a = shell(leadShell, 4), type = shell(leadShell, 1), form = shell(leadShell, 5);
    const double c0 = C(lead, K);
    // Built once, when a d function first leads an orbital, and reused for later orbitals; the d
    // shells therefore have to share one form.
    if (type == 2 && !haveD) {
      dmat.resize(nop);
      for (int j = 1; j <= nop; ++j) {
        double T[6][6];
        dTransform(opSlot(ops, j), form, T);
        for (int m = 0; m < 6; ++m)
          for (int k = 0; k < 6; ++k) dmat[j - 1][m][k] = T[m][k];
      }
      haveD = true;
    }
    bool invalid = false;
    for (int j = 1; j <= nop; ++j) {
      const int ap = neqa(NEQA, a, j);
      if (ap < 1 || ap > natoms) {
        invalid = true;
        break;
      }
      // Only the offset within the atom is carried over, so equivalent atoms must list the same
      // shells in the same sequence.
      const int base = firstFunction[ap - 1] + shellPos - 1;  // the same shell on atom a'
      double v = 0.0;
      const bool sLike = type == 0 || (type == 1 && form == 0 && leadComp == 0);
      if (sLike) {
        v = C(firstFunction[ap - 1] + leadPos - 1, K);
      } else if (type == 1) {
        // off skips the s function of a combined shell, so m runs from 1 to 3 for x, y, z:
        // component 2 of such a shell gives m = 2.
        const int off = form == 0 ? 1 : 0, m = leadComp - off + 1;
        const double* s = opSlot(ops, j);
        for (int k = 1; k <= 3; ++k) v += s[3 * (k - 1) + (m - 1)] * C(base + off + k - 1, K);
      } else {
        const int nd = form == 0 ? 6 : 5;
        for (int k = 0; k < nd; ++k) v += dmat[j - 1][leadComp][k] * C(base + k, K);
      }
      // An orbital left unchanged gives 1 and one that changes sign gives -1; a negligible v
      // becomes exactly 0.
      chi[j - 1] = std::fabs(v) > 1.0e-6 ? v / c0 : 0.0;
    }
    if (invalid) continue;

    // A one-dimensional representation with real characters gives only 1 and -1, so any other
    // rounded value points to a degenerate orbital.
    bool looksDegenerate = false;
    for (int j = 0; j < nop; ++j) looksDegenerate = looksDegenerate || std::abs(roundHalfAway(chi[j])) != 1;
    const int k = degidx(group, norder);
    bool averaged = false;
    const std::vector<double> raw = chi;
    if (k > 0 && looksDegenerate) {
      clsavg(k, nop, chi.data(), table);
      averaged = true;
    }
    rndchi(K, nop, chi.data(), imat);
    if (matchirr(K, nop, table, imat, labels)) continue;
    // chi already holds class sums here, which is what tdlabel scales.
    if (sameCode(group, "TD ") && averaged) {
      tdlabel(K, nop, chi.data(), imat, table, labels);
      continue;
    }
    // Going on from here means that the row held only 1 and -1 yet matched nothing. Class sums
    // then get a try, provided the group is listed.
    if (averaged || k == 0) continue;
    chi = raw;
    clsavg(k, nop, chi.data(), table);
    rndchi(K, nop, chi.data(), imat);
    if (matchirr(K, nop, table, imat, labels)) continue;
    if (sameCode(group, "TD ")) tdlabel(K, nop, chi.data(), imat, table, labels);
  }
}

void chartab(const char* group, int norder, int nop, int& flag, int& nrep, char* labels, int* table) {
  const CharacterTable t = characterTable(group, norder);
  flag = t.present ? 1 : 0;
  // Without a table only flag is written; nrep, labels and table keep their old contents.
  if (!t.present) return;
  nrep = t.nrep;
  for (int i = 0; i < t.nrep; ++i) std::memcpy(labels + 3 * i, t.labels[i], 3);
  // The stride is kMaxOps whatever the group, so the second representation starts at index 48.
  // Positions beyond the smaller of the two operation counts are not written.
  for (int j = 1; j <= nop && j <= t.nop; ++j)
    for (int i = 1; i <= t.nrep; ++i) table[(j - 1) + (i - 1) * kMaxOps] = t.chi[j - 1][i - 1];
}

}  // namespace qv::symmetry
