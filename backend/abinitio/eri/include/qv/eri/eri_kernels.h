// The electron-repulsion kernels of the classes made of S and L shells (1 to 6, local axes,
// interpolated Boys function) and of one D shell among S and L shells (9 to 12, local axes,
// Rys quadrature). Argument convention: qv/eri/eri_convention.h. Each kernel sets every element of
// its block and multiplies every integral by `multiplier` once. Not reentrant (each kernel keeps
// its own static work lists); boysini must have run before the kernels of classes 1 to 6.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"

namespace qv {

// Classes 1 to 6: shells in canonical order; geo from pairgeo of the four centres.
#define QV_ERI_SL_ARGS                                                                        \
  double *block, std::int32_t nprim1, const double *expo1, const PrimCoefRecord *coef1,        \
      std::int32_t nprim2, const double *expo2, const PrimCoefRecord *coef2,                   \
      std::int32_t nprim3, const double *expo3, const PrimCoefRecord *coef3,                   \
      std::int32_t nprim4, const double *expo4, const PrimCoefRecord *coef4,                   \
      const QuartetGeometry &geo, double multiplier, std::int32_t pairld,                      \
      const double *primPairFactor, std::int32_t poff1, std::int32_t poff2, std::int32_t poff3, \
      std::int32_t poff4, double wbra, double wket, double cutpair, double cutquart

void eriSSSS(QV_ERI_SL_ARGS);
void eriSSSL(QV_ERI_SL_ARGS, std::int32_t same12);
void eriSSLL(QV_ERI_SL_ARGS, std::int32_t same12);
void eriSLSL(QV_ERI_SL_ARGS);
void eriSLLL(QV_ERI_SL_ARGS);
void eriLLLL(QV_ERI_SL_ARGS);

// Classes 9 to 12: shells in reversed canonical order (the D shell is shell 1); the kernels
// compute their own frame from the centres.
#define QV_ERI_CENTRE_ARGS                                                                    \
  double *block, std::int32_t nprim1, const double *expo1, const PrimCoefRecord *coef1,        \
      std::int32_t nprim2, const double *expo2, const PrimCoefRecord *coef2,                   \
      std::int32_t nprim3, const double *expo3, const PrimCoefRecord *coef3,                   \
      std::int32_t nprim4, const double *expo4, const PrimCoefRecord *coef4,                   \
      const double *cen1, const double *cen2, const double *cen3, const double *cen4,          \
      double multiplier, std::int32_t pairld, const double *primPairFactor, std::int32_t poff1, \
      std::int32_t poff2, std::int32_t poff3, std::int32_t poff4, double wbra, double wket,     \
      double cutpair, double cutquart

void eriSLSD(QV_ERI_CENTRE_ARGS);
void eriSLLD(QV_ERI_CENTRE_ARGS);
void eriLLSD(QV_ERI_CENTRE_ARGS);
void eriLLLD(QV_ERI_CENTRE_ARGS);

// The 6 x 6 matrix T (column-major) that takes local D components to molecular ones:
// molecular k = sum over local i of T(i, k) * local i; R is pairgeo's rot.
void drot6(const double* R, double* T);

}  // namespace qv
