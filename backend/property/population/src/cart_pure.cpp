// Cartesian d and f sets of the NAO analysis turned into pure functions with their s and p
// companions, and NAO coefficients carried back.
#include <cmath>
#include <vector>

#include "pop_print.h"
#include "qv/common/job_stop.h"
#include "qv/population/natural_orbitals.h"

using qv::common::jobStop;

namespace qv::population {

namespace {

// A kind of set: three Cartesian labels, the 3 x 3 table (column j = new function j over the old
// ones, row-major here as Q[i][j]) and the new labels.
struct SetKind {
  std::int32_t old[3];
  double Q[3][3];
  std::int32_t fresh[3];
};

constexpr SetKind kD = {{201, 204, 206}, {{1, 1, -1}, {1, -1, -1}, {1, 0, 2}}, {51, 254, 255}};
constexpr SetKind kF[3] = {
    {{301, 304, 306}, {{1, 1, -1}, {1, -3, -1}, {1, 0, 4}}, {151, 356, 352}},
    {{302, 307, 309}, {{1, 3, -1}, {1, -1, -1}, {1, 0, 4}}, {152, 357, 353}},
    {{303, 308, 310}, {{1, 1, -3}, {1, -1, -3}, {1, 0, 2}}, {153, 354, 351}},
};

std::vector<std::int32_t> withLabel(std::int32_t n, const std::int32_t* labels, std::int32_t label) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < n; ++i)
    if (labels[i] == label) out.push_back(i);
  return out;
}

[[noreturn]] void unequal(char kind) {
  writeLine(std::string(" UNEQUAL NUMBERS OF ") + kind + " FUNCTION COMPONENTS WERE FOUND IN THE INPUT.");
  writeLine(" THESE CANNOT BE PROPERLY TRANSFORMED--PERHAPS THEY WERE IMPROPERLY LABELLED.");
  jobStop(1);
}

// M = Q^T M Q on the rows and columns listed (n x n, column-major).
void subtrans(double* M, std::int32_t n, const std::int32_t* list, const double (&Q)[3][3]) {
  const std::int64_t m = n;
  for (std::int64_t c = 0; c < m; ++c) {  // rows: M(list, c) := Q^T M(list, c)
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = M[list[i] + c * m];
    for (int j = 0; j < 3; ++j) M[list[j] + c * m] = Q[0][j] * v[0] + Q[1][j] * v[1] + Q[2][j] * v[2];
  }
  for (std::int64_t r = 0; r < m; ++r) {  // columns: M(r, list) := M(r, list) Q
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = M[r + list[i] * m];
    for (int j = 0; j < 3; ++j) M[r + list[j] * m] = Q[0][j] * v[0] + Q[1][j] * v[1] + Q[2][j] * v[2];
  }
}

// The sets of the basis: per kind, the index lists (one per set).
struct Sets {
  std::vector<std::vector<std::int32_t>> d, f[3];
  std::vector<std::int32_t> relabel;  // xy xz yz xyz: index, new label pairs
};

Sets findSets(std::int32_t n, const std::int32_t* labels) {
  Sets s;
  std::vector<std::int32_t> dl[6];
  const std::int32_t dlabels[6] = {201, 204, 206, 202, 203, 205};
  for (int k = 0; k < 6; ++k) dl[k] = withLabel(n, labels, dlabels[k]);
  for (int k = 1; k < 6; ++k)
    if (dl[k].size() != dl[0].size()) unequal('D');
  for (std::size_t r = 0; r < dl[0].size(); ++r) s.d.push_back({dl[0][r], dl[1][r], dl[2][r]});
  const std::int32_t pure[3] = {251, 252, 253};
  for (int k = 3; k < 6; ++k)
    for (std::int32_t i : dl[k]) s.relabel.push_back(i), s.relabel.push_back(pure[k - 3]);
  std::vector<std::int32_t> x[3];
  for (int t = 0; t < 3; ++t) x[t] = withLabel(n, labels, kF[0].old[t]);
  if (x[1].size() != x[0].size() || x[2].size() != x[0].size()) unequal('F');
  const std::size_t nf = x[0].size();
  if (nf == 0) return s;
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<std::int32_t> l[3];
    for (int t = 0; t < 3; ++t) l[t] = withLabel(n, labels, kF[kind].old[t]);
    for (int t = 0; t < 3; ++t)
      if (l[t].size() != nf) unequal('F');
    for (std::size_t r = 0; r < nf; ++r) s.f[kind].push_back({l[0][r], l[1][r], l[2][r]});
  }
  const std::vector<std::int32_t> xyz = withLabel(n, labels, 305);
  if (xyz.size() != nf) unequal('F');
  for (std::int32_t i : xyz) s.relabel.push_back(i), s.relabel.push_back(355);
  return s;
}

}  // namespace

std::int32_t cart2pure(std::int32_t mode, std::int32_t n, const std::int32_t* labels, double* D, double* S,
                       std::int32_t* newLabels, double* factors, std::int32_t ncol, double* C) {
  const Sets sets = findSets(n, labels);
  const std::int64_t m = n;
  std::int32_t converted = static_cast<std::int32_t>(sets.d.size() + sets.f[0].size() * 3);
  auto each = [&](auto&& body) {
    for (const auto& list : sets.d) body(kD, list);
    for (int kind = 0; kind < 3; ++kind)
      for (const auto& list : sets.f[kind]) body(kF[kind], list);
  };
  if (mode == 0) {
    for (std::int32_t i = 0; i < n; ++i) newLabels[i] = 0;
    for (std::size_t k = 0; k < sets.relabel.size(); k += 2) newLabels[sets.relabel[k]] = sets.relabel[k + 1];
    each([&](const SetKind& kind, const std::vector<std::int32_t>& list) {
      subtrans(S, n, list.data(), kind.Q);
      subtrans(D, n, list.data(), kind.Q);
      for (int j = 0; j < 3; ++j) newLabels[list[j]] = kind.fresh[j];
    });
    for (std::int64_t i = 0; i < m; ++i) factors[i] = 1.0;
    if (converted > 0) {
      for (std::int64_t i = 0; i < m; ++i) factors[i] = 1.0 / std::sqrt(S[i + i * m]);
      for (std::int64_t j = 0; j < m; ++j)
        for (std::int64_t i = 0; i < m; ++i) {
          const double f = factors[i] * factors[j];
          S[i + j * m] *= f;
          D[i + j * m] *= f;
        }
    }
    for (std::int32_t i = 0; i < n; ++i)
      if (newLabels[i] == 0) newLabels[i] = labels[i] + (labels[i] % 100 <= 50 ? 50 : 0);
    return converted;
  }
  // Backward: c_old = Q diag(f) c_new on every set, with that set's own factors; the other
  // functions only undo their renormalisation.
  std::vector<char> inSet(static_cast<std::size_t>(n), 0);
  each([&](const SetKind& kind, const std::vector<std::int32_t>& list) {
    for (std::int32_t i : list) inSet[static_cast<std::size_t>(i)] = 1;
    for (std::int64_t c = 0; c < ncol; ++c) {
      double v[3];
      for (int j = 0; j < 3; ++j) v[j] = C[list[j] + c * m] * factors[list[j]];
      for (int i = 0; i < 3; ++i) C[list[i] + c * m] = kind.Q[i][0] * v[0] + kind.Q[i][1] * v[1] + kind.Q[i][2] * v[2];
    }
  });
  for (std::int64_t i = 0; i < m; ++i)
    if (inSet[static_cast<std::size_t>(i)] == 0 && factors[i] != 1.0)
      for (std::int64_t c = 0; c < ncol; ++c) C[i + c * m] *= factors[i];
  return converted;
}

}  // namespace qv::population
