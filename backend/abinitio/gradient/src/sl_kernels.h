// Quartets of s and L shells: the two-particle density block of a quartet in canonical order
// (gam*) and the derivative kernels of its class (der*), which contract the block with the
// derivatives of the quartet's integrals. Canonical order: within each pair the L shell first,
// then the pair with more L shells first; classes 1 SSSS (s s|s s), 2 SSSL (L s|s s), 3 SSLL
// (L L|s s), 4 SLSL (L s|L s), 5 SLLL (L L|L s), 6 LLLL (L L|L L). A p-only shell counts as an L
// shell whose s positions hold 0 in the block.
#pragma once

#include <cstdint>
#include <vector>

#include "gradient_shells.h"
#include "rys_grad.h"

namespace qv::gradient {

// Block element (a, b, c, d) of canonical shells 1..4 at 64a + 16b + 4c + d, a..d the 0-based
// positions s, px, py, pz of the functions (an s shell has position 0 only).
inline constexpr int kGammaBlock = 256;

// Restricted blocks, P the total density (nbf x nbf, column-major), f1..f4 the 0-based first
// functions of canonical shells 1..4 (each an s or a full L shell), w the degeneracy weight.
// Each writes exactly the positions of its class and sets gammaMax to their largest magnitude.
void gamSSSS(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio);
void gamSSSL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio);
void gamSSLL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio);
void gamSLSL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio);
void gamSLLL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio);
void gamLLLL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio);

// Any class: off[q] the 0-based function of position 0 of canonical shell q (for a p-only shell
// one before its first function), cnt[q] its position count (1 or 4), from[q] its first position
// (1 for a p-only shell, whose s positions get 0). Unrestricted with densB; restricted (densA the
// total density) when densB is null.
void gamuhf(const std::int64_t off[4], const int cnt[4], const int from[4], double w, const double* densA,
            const double* densB, double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio);

// A canonical shell pair's primitive pairs: the pairs of shells (first, second) as primitivePairs
// made them, read with the two shells exchanged when swap is set.
struct SlPairs {
  const std::vector<PrimPair>* pairs = nullptr;
  bool swap = false;
};

// What every derivative kernel reads: the canonical shells (centre, exponents, coefficients),
// their primitive pairs and the Boys table. Flags are -1 true, 0 false, bit 0 tested.
struct SlQuartet {
  const GradShell* s[4];
  SlPairs bra, ket;
  const BoysGrdTab* boys;
};

// Each adds to qForce (x_A, x_B, x_C, y_A, y_B, y_C, z_A, z_B, z_C; A, B, C the centres of
// canonical shells 1..3) the derivatives of sum Gamma(abcd) (ab|cd) over the quartet's functions.
// The xz kernels take every y difference of the four centres as 0.
void derSSSS(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair, double* qForce,
             const double* gammaBlk);
void derSSSL(const SlQuartet& q, std::int32_t same34, double* qForce, const double* gammaBlk, double gammaMax);
void derSSSLxz(const SlQuartet& q, std::int32_t same34, double* qForce, const double* gammaBlk, double gammaMax);
void derSSLL(const SlQuartet& q, std::int32_t same12, std::int32_t same34, double* qForce, const double* gammaBlk,
             double gammaMax);
void derSSLLxz(const SlQuartet& q, std::int32_t same12, std::int32_t same34, double* qForce,
               const double* gammaBlk, double gammaMax);
void derSLSL(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair, double* qForce,
             const double* gammaBlk, double gammaMax);
void derSLLL(const SlQuartet& q, std::int32_t same12, double* qForce, const double* gammaBlk, double gammaMax);
void derSLLLxz(const SlQuartet& q, std::int32_t same12, double* qForce, const double* gammaBlk, double gammaMax);
void derLLLL(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair, double* qForce,
             const double* gammaBlk, double gammaMax);
void derLLLLxz(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair,
               double* qForce, const double* gammaBlk, double gammaMax);

// F_0(T) .. F_mmax(T) from the table below T = 15, from the asymptotic form at and above.
void boysFromTable(const BoysGrdTab& tab, double T, int mmax, double* F);

// Shared-y test of the kernel choice: every pair of the four y values within 1e-8 bohr.
bool sharedY(const double y[4]);

// Canonical order of an s/L quartet (i, j | k, l): the four shells' positions in canonical order
// (order[q] = the given position of canonical shell q) and the class 1..6.
int slCanonical(const GradShell* const given[4], int order[4]);

// The derivative kernel of the class (and the shared-y twin when xz), flags by class as the
// kernels take them.
void slDerivative(int cls, bool xz, const SlQuartet& q, std::int32_t same12, std::int32_t same34,
                  std::int32_t samePair, double* qForce, const double* gammaBlk, double gammaMax);

// One s/L quartet of any order with a density gamma over its components (D fastest), as
// quartetDerivative takes it: put in canonical order, derivative kernel of its class, derivatives
// of the given A, B, C (D's by translational invariance) added to dA, dB, dC.
void slQuartetDerivative(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
                         const std::vector<PrimPair>& ab, const std::vector<PrimPair>& cd, const double* gamma,
                         double dA[3], double dB[3], double dC[3]);

// The s/L quartets of one gradient: the Boys table, built once, and the densities. quartet()
// takes shells (i j | k l) of the driver's loop with the degeneracy weight w and the symmetry
// weight K: density block, its screen, the kernel of the class, K times the result added to the
// four atoms (the last one minus the sum of the other three).
class SlQuartets {
 public:
  SlQuartets(const std::vector<GradShell>& shells, std::int32_t nbf, const double* densA, const double* densB,
             double exchRatio);
  void quartet(std::size_t i, std::size_t j, std::size_t k, std::size_t l, double w, double K,
               const std::vector<PrimPair>& ij, const std::vector<PrimPair>& kl, double* grad);

 private:
  const std::vector<GradShell>& shells_;
  std::int32_t nbf_;
  const double* densA_;
  const double* densB_;
  double exchRatio_;
  BoysGrdTab boys_;
  double gammaBlk_[kGammaBlock] = {};
};

}  // namespace qv::gradient
