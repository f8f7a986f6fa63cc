// Quartet classes, canonical order and the unordered-quartet key.
#include "qv/eri/quartet_class.h"

#include <algorithm>
#include <array>
#include <utility>

using qv::chem::ShellRecord;

namespace qv::eri {

namespace {
// The four types are read as base-3 digits: (0 1 0 2) gives 9 + 2 = 11, which holds class 9. The
// 60 combinations that are not in canonical order stay 0.
constexpr std::array<std::int32_t, 81> makeClassTable() {
  std::array<std::int32_t, 81> t{};
  // (t1 t2 t3 t4) of classes 1..21 in canonical order.
  constexpr int kinds[21][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1},
                                {0, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 2}, {0, 0, 1, 2},
                                {0, 1, 0, 2}, {0, 1, 1, 2}, {1, 1, 0, 2}, {1, 1, 1, 2},
                                {0, 0, 2, 2}, {0, 1, 2, 2}, {0, 2, 0, 2}, {0, 2, 1, 2},
                                {1, 1, 2, 2}, {1, 2, 1, 2}, {0, 2, 2, 2}, {1, 2, 2, 2},
                                {2, 2, 2, 2}};
  for (int c = 0; c < 21; ++c)
    t[kinds[c][0] * 27 + kinds[c][1] * 9 + kinds[c][2] * 3 + kinds[c][3]] = c + 1;
  return t;
}
constexpr std::array<std::int32_t, 81> kClassTable = makeClassTable();
}  // namespace

const std::int32_t eriClassTable[81] = {
#define R(i) kClassTable[i]
    R(0),  R(1),  R(2),  R(3),  R(4),  R(5),  R(6),  R(7),  R(8),  R(9),  R(10), R(11),
    R(12), R(13), R(14), R(15), R(16), R(17), R(18), R(19), R(20), R(21), R(22), R(23),
    R(24), R(25), R(26), R(27), R(28), R(29), R(30), R(31), R(32), R(33), R(34), R(35),
    R(36), R(37), R(38), R(39), R(40), R(41), R(42), R(43), R(44), R(45), R(46), R(47),
    R(48), R(49), R(50), R(51), R(52), R(53), R(54), R(55), R(56), R(57), R(58), R(59),
    R(60), R(61), R(62), R(63), R(64), R(65), R(66), R(67), R(68), R(69), R(70), R(71),
    R(72), R(73), R(74), R(75), R(76), R(77), R(78), R(79), R(80)
#undef R
};

// code is 1 plus 1 for a swapped bra, 2 for a swapped ket and 4 for exchanged pairs, so it runs
// from 1 to 8. Types (2 0 1 0) become (0 2 | 0 1), then (0 1 | 0 2): code 8, class 9. To undo it,
// exchange the pairs first, since the inner swaps refer to the original pairs. Equal types are
// never swapped. Types must lie in 0 to 2, or the table index is wrong.
void qclass(std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t l,
            const ShellRecord* shells, std::int32_t* ordered, std::int32_t& cls,
            std::int32_t& code) {
  auto type = [&](std::int32_t s) { return shells[s - 1].type; };
  code = 1;
  if (type(j) < type(i)) { std::swap(i, j); code += 1; }
  if (type(l) < type(k)) { std::swap(k, l); code += 2; }
  // Pairs compared by their higher type, then their lower; the larger becomes the ket.
  const bool braLarger = type(j) > type(l) || (type(j) == type(l) && type(i) > type(k));
  if (braLarger) {
    std::swap(i, k);
    std::swap(j, l);
    code += 4;
  }
  ordered[0] = i;
  ordered[1] = j;
  ordered[2] = k;
  ordered[3] = l;
  cls = eriClassTable[type(i) * 27 + type(j) * 9 + type(k) * 3 + type(l)];
}

// The eight equivalent orders of a quartet give one key, because each pair is sorted and then the
// two pairs are. The indices run from 1 to M and act as base-M digits. Subtracting m0 from the
// leading one centres the keys around zero, which about halves their magnitude. With M = 10, (3 5
// | 2 7) gives 3 + 50 + 200 + 2000 = 2253.
std::int64_t pairidx(std::int32_t p1, std::int32_t p2, std::int32_t q1, std::int32_t q2,
                     std::int32_t M) {
  std::pair<std::int64_t, std::int64_t> p{std::max(p1, p2), std::min(p1, p2)};
  std::pair<std::int64_t, std::int64_t> q{std::max(q1, q2), std::min(q1, q2)};
  const auto& U = p >= q ? p : q;
  const auto& V = p >= q ? q : p;
  const std::int64_t m = M, m0 = (M + 1) / 2;
  return V.second + V.first * m + U.second * m * m + (U.first - m0) * m * m * m;
}

}  // namespace qv::eri
