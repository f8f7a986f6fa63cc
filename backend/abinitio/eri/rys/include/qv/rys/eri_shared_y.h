// Kernels of the classes with a D shell for quartets whose four centres share one y (within the
// 1e-5 the batch drivers allow): every centre and product-centre difference then lies in the xz
// plane, so the Rys argument and the recurrences need x and z only, the y factor is a moment of
// the Rys variables, and the integrals odd in y vanish (written as 0.0, never computed).
//
// Argument convention: qv/eri/eri_convention.h, the quartet reversed as for the standard kernels
// of these classes (shell 1 the canonical fourth, a D shell). The kernels read of the screening
// only the pair factors and the multiplier: a primitive pair whose x-z exponent argument exceeds
// the cut (30; 21 for class 18) is dropped, and so is a primitive quartet whose two arguments add
// up to more. The identical-shell flags are taken as the standard kernels take them; they change
// nothing. Not reentrant.
#pragma once

#include <cstdint>

#include "qv/eri/eri_convention.h"

namespace qv::rys {

// Class, shells in the kernel's order, block size.
void eriSSSDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening);  // 7, (D S|S S), 6
void eriSSLDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening);  // 8, (D L|S S), 24
void eriSSDDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
               std::int32_t same12);  // 13, (D D|S S), 36
void eriSDSDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
               std::int32_t samepair);  // 15, (D S|D S), 36
void eriSDLDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening);  // 16, (D L|D S), 144
void eriLLDDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening, std::int32_t same12,
               std::int32_t same34);  // 17, (D D|L L), 576
void eriLDLDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
               std::int32_t samepair);  // 18, (D L|D L), 576
void eriSDDDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
               std::int32_t same12);  // 19, (D D|D S), 216
void eriLDDDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
               std::int32_t same12);  // 20, (D D|D L), 864
void eriDDDDxz(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening, std::int32_t same12,
               std::int32_t same34, std::int32_t samepair);  // 21, (D D|D D), 1296

// Exponent cut of a class's shared-y kernel (classes 7, 8, 13 and 15 to 21).
double sharedYCut(std::int32_t cls);

}  // namespace qv::rys
