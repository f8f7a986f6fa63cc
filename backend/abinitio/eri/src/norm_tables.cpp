// Normalisation-product tables of the classes 7 to 21.
#include "qv/eri/norm_tables.h"

namespace qv::eri {

// Writes the products class after class with i1 running fastest. normprod needs room for 4518
// values over the fifteen classes. normrange is indexed by class - 1, and its entries for classes
// 1 to 6 are left untouched.
void normtab(double* normprod, NormRange* normrange) {
  constexpr double r3 = 1.73205080756888;
  static const double kFactor[3][6] = {{1}, {1, 1, 1, 1}, {1, 1, 1, r3, r3, r3}};
  static const int kCount[3] = {1, 4, 6};
  // Canonical shell types (h c l k) of classes 7..21.
  static const int kTypes[15][4] = {{0, 0, 0, 2}, {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 1, 2},
                                    {1, 1, 0, 2}, {1, 1, 1, 2}, {0, 0, 2, 2}, {0, 1, 2, 2},
                                    {0, 2, 0, 2}, {0, 2, 1, 2}, {1, 1, 2, 2}, {1, 2, 1, 2},
                                    {0, 2, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}};
  int p = 0;
  for (int c = 7; c <= 21; ++c) {
    const int* t = kTypes[c - 7];
    // The ranges are 1-based and inclusive: class 7 has 6 products and gets 1 to 6, class 8 has 24
    // and gets 7 to 30.
    normrange[c - 1].first = p + 1;
    for (int i4 = 0; i4 < kCount[t[3]]; ++i4)
      for (int i3 = 0; i3 < kCount[t[2]]; ++i3)
        for (int i2 = 0; i2 < kCount[t[1]]; ++i2)
          for (int i1 = 0; i1 < kCount[t[0]]; ++i1)
            normprod[p++] = kFactor[t[0]][i1] *
                            (kFactor[t[1]][i2] * (kFactor[t[2]][i3] * kFactor[t[3]][i4]));
    normrange[c - 1].last = p;
  }
}

}  // namespace qv::eri
