// The electron-repulsion kernels of the classes made of S and L shells (1 to 6, local axes,
// interpolated Boys function) and of one D shell among S and L shells (9 to 12, local axes,
// Rys quadrature). Argument convention: qv/eri/eri_convention.h. Each kernel sets every element
// of its block and multiplies every integral by the screening's multiplier once. Not reentrant
// (each kernel keeps its own static work lists); buildBoysTables must have run before the kernels of
// classes 1 to 6.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"

namespace qv::eri {

// Classes 1 to 6: shells in canonical order; the local axes from quartet.geo, or from pairGeometry of
// the centres when it is null.
void eriSSSS(double* block, const ShellQuartet& quartet, const Screening& screening);
void eriSSSL(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12);
void eriSSLL(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12);
void eriSLSL(double* block, const ShellQuartet& quartet, const Screening& screening);
void eriSLLL(double* block, const ShellQuartet& quartet, const Screening& screening);
void eriLLLL(double* block, const ShellQuartet& quartet, const Screening& screening);

// Classes 9 to 12: shells in reversed canonical order (the D shell is shell 1); the kernels
// compute their own frame from the centres (quartet.geo is not read).
void eriSLSD(double* block, const ShellQuartet& quartet, const Screening& screening);
void eriSLLD(double* block, const ShellQuartet& quartet, const Screening& screening);
void eriLLSD(double* block, const ShellQuartet& quartet, const Screening& screening);
void eriLLLD(double* block, const ShellQuartet& quartet, const Screening& screening);

// The 6 x 6 matrix T (column-major) that takes local D components to molecular ones:
// molecular k = sum over local i of T(i, k) * local i; R is pairGeometry's rot.
void drot6(const double* R, double* T);

}  // namespace qv::eri
