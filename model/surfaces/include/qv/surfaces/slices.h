// Slices: a sheet of grid points (a plane of layers, a sphere or a cylinder in slice coordinates)
// placed in the molecule by a 4 x 4 matrix, sampled from a volume and coloured along a range;
// the value at a picked point; turning, moving and scaling a slice as the viewer sees it.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/surfaces/entities.h"

namespace qv::surfaces {

inline constexpr int kSlicePlane = 1, kSliceSphere = 2, kSliceCylinder = 3;

struct SliceGrid {
  int32_t columns = 60, rows = 60, layers = 1;
  int32_t shape = kSlicePlane;
  float layerSpacing = 1.0f;  // plane: between layers; cylinder: half its height
  // Slice coordinates to molecule coordinates, column-major; a new slice is the square
  // -2 <= y, z <= 2 of the plane x = 0: (x, y, z) goes to (2z, 2y, -2x).
  float placement[16] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1};
  float rangeLow = 0, rangeHigh = 0;
  int32_t contourLevels = 9;
  // One float triple a grid point (columns fastest, then rows, then layers).
  std::vector<float> points, lowerPoints, upperPoints, normals;
  std::vector<float> values;         // a value a grid point, or the missing-value marker
  std::vector<int32_t> colourIndex;  // 0..255 along the range, 256 no value, 128 a flat range
  std::vector<float> frameVertices, frameNormals;
  std::vector<int32_t> frameStrips;  // vertex count of each frame strip, ended by 0
  int64_t pointCount() const { return int64_t(columns) * rows * layers; }
  // The arrays exist for every point: only then is the slice drawn or sampled.
  bool complete() const;
};

// Builds the grid, the three sheets, the normals and the frame of the slice's shape (any other
// shape is a plane); every colour index 256, values missing.
void buildSliceGrid(SliceGrid& slice);
void buildPlaneGrid(SliceGrid& slice);
void buildSphereGrid(SliceGrid& slice);
void buildCylinderGrid(SliceGrid& slice);

// Samples volume at every placed grid point and recolours; nothing for a slice without complete
// arrays or a volume without values.
void sampleSlice(SliceGrid& slice, const Volume* volume);
void colourSlice(SliceGrid& slice);

// The value at p of the triangle (a, b, c) from its corner values, clamped to them; the mean for
// a degenerate triangle.
float triangleValue(const float p[3], const float a[3], const float b[3], const float c[3], float va, float vb,
                    float vc);

// A picked triangle of the slice (element e: the viewer's name of one of a grid cell's two
// triangles) met by the ray from near to far (slice coordinates): the point, a point one unit
// along the normal toward near, and the value there. False for an element outside the grid.
bool evaluatePickedSlice(const SliceGrid& slice, int64_t element, const float nearPoint[3], const float farPoint[3],
                         float point[3], float normalPoint[3], float& value);

// The molecule's viewing transformation: translate(translation) scale(scale) rotation
// translate(-centre), column-major like OpenGL.
struct SliceView {
  float translation[3] = {0, 0, 0};
  float scale = 1;
  float rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double centre[3] = {0, 0, 0};
};

// Turns the placement by a view-space rotation about the slice's own centre, keeping its size.
void sliceRotate(const float rotation[16], float placement[16], const SliceView& view);
// Axis 'x' or 'y': moves the slice along the screen's axis by amount (view units); 'z' scales it
// by amount about its centre.
void sliceTrans(char axis, float amount, float placement[16], const SliceView& view);

}  // namespace qv::surfaces
