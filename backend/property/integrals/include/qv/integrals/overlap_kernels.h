// The closed-form primitive overlap kernels and their table. A kernel fills, for one primitive pair
// (centres A and B), the overlap of every Cartesian component of A's shell class with every one of
// B's, in a 35 x 35 block (slot pair (a, b) at 35 a + b), and leaves every other slot pair alone.
// Slots: 0 s; 1-3 x y z; 4-9 xx yy zz xy xz yz; 10-19 xxx yyy zzz xyy xxy xxz xzz yzz yyz xyz;
// 20-34 g by rising power of z, then falling power of x. Components carry no normalisation.
#pragma once

#include <cstdint>

namespace qv::integrals {

// PA = P - A, PB = P - B (3 each), S = (pi/p)^(3/2) exp(-alpha beta |A-B|^2 / p), b = 1/(2p).
using OvlKernel = void (*)(const double* PA, const double* PB, double S, double b, double* out);

inline constexpr int kOvlSlots = 35;
// Exponents (x, y, z) of every slot.
extern const std::int32_t kSlotPowers[kOvlSlots][3];

// Shell classes 0..6: s, L (s+p), p, L2 (s+p+d), d, f, g.
struct OvlKtabEntry {
  std::int32_t lowA, highA, firstA, lastA;
  std::int32_t lowB, highB, firstB, lastB;
  OvlKernel kernel;
};
extern const OvlKtabEntry ovlktab[28];      // entry k at ovlktab[k - 1]
extern const std::int32_t ovlpairtab[7][7];  // 1-based entry for cA <= cB, else 0
extern const double cartnorm[kOvlSlots];

void ovlk_s_s(const double*, const double*, double, double, double*);
void ovlk_s_L(const double*, const double*, double, double, double*);
void ovlk_s_p(const double*, const double*, double, double, double*);
void ovlk_s_L2(const double*, const double*, double, double, double*);
void ovlk_s_d(const double*, const double*, double, double, double*);
void ovlk_s_f(const double*, const double*, double, double, double*);
void ovlk_s_g(const double*, const double*, double, double, double*);
void ovlk_L_L(const double*, const double*, double, double, double*);
void ovlk_L_p(const double*, const double*, double, double, double*);
void ovlk_L_L2(const double*, const double*, double, double, double*);
void ovlk_L_d(const double*, const double*, double, double, double*);
void ovlk_L_f(const double*, const double*, double, double, double*);
void ovlk_L_g(const double*, const double*, double, double, double*);
void ovlk_p_p(const double*, const double*, double, double, double*);
void ovlk_p_L2(const double*, const double*, double, double, double*);
void ovlk_p_d(const double*, const double*, double, double, double*);
void ovlk_p_f(const double*, const double*, double, double, double*);
void ovlk_p_g(const double*, const double*, double, double, double*);
void ovlk_L2_L2(const double*, const double*, double, double, double*);
void ovlk_L2_d(const double*, const double*, double, double, double*);
void ovlk_L2_f(const double*, const double*, double, double, double*);
void ovlk_L2_g(const double*, const double*, double, double, double*);
void ovlk_d_d(const double*, const double*, double, double, double*);
void ovlk_d_f(const double*, const double*, double, double, double*);
void ovlk_d_g(const double*, const double*, double, double, double*);
void ovlk_f_f(const double*, const double*, double, double, double*);
void ovlk_f_g(const double*, const double*, double, double, double*);
void ovlk_g_g(const double*, const double*, double, double, double*);

}  // namespace qv::integrals
