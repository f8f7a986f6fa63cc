// The rows of one block: every basis function's values (and derivatives) at the block's points,
// row j at rows + (j-1) * kBlockPoints. Atoms in order, each atom's shells in table order; a shell
// without primitives takes no row. The caller clears the rows.
#pragma once

#include <cstdint>

#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate::detail {

// Per-thread geometry of the atom being processed and the exponentials of one primitive.
struct BlockGeometry {
  alignas(32) float dx[kBlockPoints];
  alignas(32) float dy[kBlockPoints];
  alignas(32) float dz[kBlockPoints];
  alignas(32) float dx2[kBlockPoints];
  alignas(32) float dy2[kBlockPoints];
  alignas(32) float dz2[kBlockPoints];
  alignas(32) float dxy[kBlockPoints];
  alignas(32) float dxz[kBlockPoints];
  alignas(32) float dyz[kBlockPoints];
  alignas(32) float r2[kBlockPoints];
  alignas(32) float e[kBlockPoints];
  alignas(32) float f[kBlockPoints];
};

void fillGeometry(BlockGeometry& g, const float* atom, const PointList& points, std::int32_t start, std::int32_t n);

// Adds the contracted functions of one shell into rows (values only).
void addShellValues(const GaussianBasis& b, const std::int32_t* shell, BlockGeometry& g, std::int32_t n,
                    float* rows);
// Adds the x, y, z derivatives (and the values when `values` is not null) of one shell.
void addShellDerivatives(const GaussianBasis& b, const std::int32_t* shell, BlockGeometry& g, std::int32_t n,
                         float* values, float* rx, float* ry, float* rz);

// Value rows of the whole basis for points start .. start+n-1. With core atomic numbers and a mask,
// marks the points inside a core radius of any atom (mask entry 1.0).
void buildValueRows(const GaussianBasis& b, const PointList& points, std::int32_t start, std::int32_t n,
                    BlockGeometry& g, float* rows, const std::int32_t* coreZ = nullptr, float* coreMask = nullptr);
void buildDerivativeRows(const GaussianBasis& b, const PointList& points, std::int32_t start, std::int32_t n,
                         BlockGeometry& g, float* values, float* rx, float* ry, float* rz);

// values = |g|, g = g / |g|, with 0 and the zero vector where the gradient vanishes.
void unitGradients(std::int32_t count, float* gx, float* gy, float* gz, float* values);

}  // namespace qv::graphics::evaluate::detail
