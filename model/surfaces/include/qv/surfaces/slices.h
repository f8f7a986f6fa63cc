// Slices: a sheet of grid points (a plane of layers, a sphere or a cylinder in slice coordinates)
// placed in the molecule by a 4 x 4 matrix, sampled from a volume and coloured along a range;
// the value at a picked point; turning, moving and scaling a slice as the viewer sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/surfaces/entities.h"

namespace qv::surfaces {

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

// Switches a slice entity on (its first host the slice, its second the loaded volume): the grid of
// the slice's shape, the colour range from PVAL= or else the volume's extremes, sampled and
// coloured; the entity's map and display become 1. False, and nothing changes, without a slice or
// without a loaded volume.
bool showSlice(Entity& entity);
// Frees the slice's grid and frame arrays and releases its volume (the grid goes with its last
// holder); the placement stays, so a slice shown again is where it was left.
void releaseSlice(Slice& slice);
// After the placement moved: samples the volume again and recolours.
void resampleSlice(Slice& slice);
// Slice shares leader's placement from now on (the corresponding slice of another molecule of the
// list, when changes apply to all molecules); ownPlacement gives it its own copy of where it is
// now, so it stays there and moves alone from then on.
void sharePlacement(Slice& slice, const Slice& leader);
void ownPlacement(Slice& slice);
bool placementShared(const Slice& slice);
// The slice entity of set whose slice record is slice, or none.
Entity* sliceOwner(const SurfaceSet& set, const Slice* slice);
// The text the surface pane shows for an evaluated value: "%.4f", or a blank for no value.
std::string evaluationText(float value);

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
