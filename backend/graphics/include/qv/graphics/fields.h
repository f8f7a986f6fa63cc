// Grid data carried to other points: normals estimated from a grid's finite-difference gradient,
// values interpolated from a labelled grid, and the local correlation and Petke similarity of two
// grids. Coordinates in bohr; values keep the grid's units.
#pragma once

#include <cstdint>

#include "qv/graphics/run.h"

namespace qv::graphics {

// The no-value marker (bit pattern 7FF00000).
float noValue();
bool isNonFinite(float v);

// Unit normals of the surface's vertices from request.result (towards larger magnitudes than the
// iso value). 0, 2 when a work array cannot be made, 3 when there is no grid.
int estimateNormals(const GraphRequest& request, GraphObject& surface);
// The term's labelled grid interpolated onto the object's points: 0; 17 unknown label; 6 a point
// outside the source box; 3 a source that is not a regular grid.
int gridFromObject(GraphicsRun& run, const GraphRequest& request, int term, GraphObject& object);
float interpolateInCell(float x, float y, float z, const float* values, const float* ax, const float* ay,
                        const float* az, int nx, int ny, int nz);

int localCorrelation(GraphObject* first, const GraphObject* second);
int petkeSimilarity(GraphObject* first, const GraphObject* second);
void localCorrelationKernel(int nx, int ny, int nz, const float* a, const float* b, float* result);
void petkeKernel(int count, const float* a, const float* b, float* result);

}  // namespace qv::graphics
