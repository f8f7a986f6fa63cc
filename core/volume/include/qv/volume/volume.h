// Exact volume and surface area of a union of atom spheres, and the share of each atom.
//
// Each atom owns the part of its ball on its own side of every radical plane with an overlapping
// neighbour (the points whose power distance |x - c|^2 - r^2 to it is least), so the per-atom volumes
// and areas add up to the union's. Everything is analytic: the exposed sphere by arcs of circles, the
// faces by discs clipped to polygons. Nothing here prints; callers report the status and the count
// of unresolved atoms in their own words.
#pragma once

#include <cstdint>

namespace qv::volume {

inline constexpr int kVolumeDone = 0;       // volumes and areas computed
inline constexpr int kVolumeNoMemory = 1;   // work tables could not be allocated; totals are 0
inline constexpr int kVolumeBadInput = 2;   // non-positive count, element below 1, non-finite input

// How the pair planes are found: a neighbour grid (linear memory, the default) or every pair, which
// tests use to check the grid.
enum class PlaneSearch { grid, allPairs };

// n atoms; coordinates x y z per atom (3n doubles, the radii's length unit); element numbers from 1;
// radiusTable[element - 1] is the atom's radius (never written). Per-atom areas and volumes (n each)
// are written in atom order and sum exactly to the totals. An atom whose sphere stays unresolved
// after six radius enlargements of 0.001 keeps 0 and is counted in *unresolved when given.
// Returns kVolumeDone, kVolumeNoMemory or kVolumeBadInput.
int molecularVolume(const std::int32_t& n, const double* coordinates, const std::int32_t* elements,
                    const double* radiusTable, double& volume, double& area, double* atomAreas,
                    double* atomVolumes, int* unresolved = nullptr);

// One pass over radii given per atom (n each of x, y, z, radii). mode 1: every atom; otherwise only
// atom `atom` (1-based). failedAtom is set to the 1-based number of an atom whose sphere failed and
// is left at -1 otherwise. Returns kVolumeDone, kVolumeNoMemory or kVolumeBadInput.
int volumePass(double* atomAreas, double* atomVolumes, const double* x, const double* y, const double* z,
               const double* radii, std::int32_t n, int mode, int atom, int& failedAtom,
               PlaneSearch search = PlaneSearch::grid);

// Reserve and release the per-sphere work tables of this thread (they also grow on demand).
// InitRWD returns 0, or 1 when the tables cannot be allocated. Not reentrant on one thread.
int InitRWD(std::int32_t n);
void FreeRWD();

}  // namespace qv::volume
