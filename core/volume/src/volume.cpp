// Driver of the volume computation: working copies of the radii, the radical planes of overlapping
// pairs found through a neighbour grid, the retry of unresolved spheres with enlarged radii.
#include "qv/volume/volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "sphere.h"

namespace qv::volume {
namespace {

constexpr double kFourPi = 4.0 * std::numbers::pi;
constexpr double kFourThirdsPi = 4.0 / 3.0 * std::numbers::pi;
constexpr int kMaxTries = 6;            // calls per atom before it counts as unresolved
constexpr double kRadiusStep = 0.001;   // enlargement of a failed sphere's radius per retry

// The atoms with their current radii, and for each the overlapping partners (sorted by number).
class SphereSet {
 public:
  SphereSet(const double* x, const double* y, const double* z, const double* r, int n)
      : x_(x, x + n), y_(y, y + n), z_(z, z + n), r_(r, r + n), buried_(n, 0) {}

  int size() const { return static_cast<int>(r_.size()); }
  double radius(int i) const { return r_[i]; }
  void enlarge(int i, double dr) { r_[i] += dr; }

  // The atoms within reach of each atom (radii grown by up to `slack`), ascending, found through
  // neighbour cells or by testing every pair; memory linear in the atom count either way.
  void findNeighbours(PlaneSearch search, double slack) {
    const int n = size();
    double rmax = 0;
    for (double r : r_) rmax = std::max(rmax, r);
    cell_ = std::max(2.0 * (rmax + slack), 1e-6);
    std::vector<Key> keys(n), sortedKeys(n);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) {
      keys[i] = {cellOf(x_[i]), cellOf(y_[i]), cellOf(z_[i])};
      order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
    });
    for (int i = 0; i < n; ++i) sortedKeys[i] = keys[order[i]];
    start_.assign(1, 0);
    list_.clear();
    std::vector<int> found;
    for (int i = 0; i < n; ++i) {
      found.clear();
      auto consider = [&](int j) {
        const double reach = r_[i] + r_[j] + 2 * slack;
        if (j != i && dist2(i, j) < reach * reach) found.push_back(j);
      };
      if (search == PlaneSearch::allPairs) {
        for (int j = 0; j < n; ++j) consider(j);
      } else {
        const Key k = keys[i];
        for (long long dx = -1; dx <= 1; ++dx)
          for (long long dy = -1; dy <= 1; ++dy)
            for (long long dz = -1; dz <= 1; ++dz) {
              const Key c = {k[0] + dx, k[1] + dy, k[2] + dz};
              auto range = std::equal_range(sortedKeys.begin(), sortedKeys.end(), c);
              for (auto it = range.first; it != range.second; ++it)
                consider(order[it - sortedKeys.begin()]);
            }
        std::sort(found.begin(), found.end());
      }
      list_.insert(list_.end(), found.begin(), found.end());
      start_.push_back(static_cast<int>(list_.size()));
    }
  }

  // Atoms inside another sphere (internal tangency included) take no part: they add nothing to the
  // union and their planes would cut their hosts wrongly. Of two equal coincident spheres the
  // later one goes.
  void markBuried() {
    for (int i = 0; i < size(); ++i) {
      buried_[i] = 0;
      for (int m = start_[i]; m < start_[i + 1]; ++m) {
        const int j = list_[m];
        const double d2 = dist2(i, j);
        const double delta = r_[j] - r_[i];
        if (d2 - delta * delta < 1e-8 && (delta > 0 || (delta == 0 && j < i))) {
          buried_[i] = 1;
          break;
        }
      }
    }
  }
  bool buried(int i) const { return buried_[i] != 0; }

  // The radical planes of sphere i with its live overlapping partners.
  void planesOf(int i, std::vector<SpherePlane>& planes) const {
    planes.clear();
    for (int m = start_[i]; m < start_[i + 1]; ++m) {
      const int j = list_[m];
      if (buried_[j]) continue;
      const double d2 = dist2(i, j);
      const double rs = r_[i] + r_[j];
      if (d2 - rs * rs >= -1e-8) continue;
      const double d = std::sqrt(d2);
      const double a1 = 0.5 * (d2 - (r_[j] * r_[j] - r_[i] * r_[i]));
      SpherePlane p;
      p.n = {(x_[j] - x_[i]) / d, (y_[j] - y_[i]) / d, (z_[j] - z_[i]) / d};
      p.h = a1 / d;
      p.partner = j;
      planes.push_back(p);
    }
  }

 private:
  using Key = std::array<long long, 3>;
  long long cellOf(double v) const { return static_cast<long long>(std::floor(v / cell_)); }
  double dist2(int i, int j) const {
    const double dx = x_[j] - x_[i], dy = y_[j] - y_[i], dz = z_[j] - z_[i];
    return dx * dx + dy * dy + dz * dz;
  }

  std::vector<double> x_, y_, z_, r_;
  std::vector<char> buried_;
  double cell_ = 1;
  std::vector<int> start_, list_;  // neighbours of atom i: list_[start_[i] .. start_[i + 1])
};

// Areas and volumes of atoms first..last (0-based); returns the 0-based atom that failed, or -1.
int all_spheres_(const SphereSet& set, int first, int last, double* areas, double* volumes) {
  std::vector<SpherePlane> planes;
  for (int i = first; i <= last; ++i) {
    const double r = set.radius(i);
    if (set.buried(i)) {
      areas[i] = 0;
      volumes[i] = 0;
      continue;
    }
    set.planesOf(i, planes);
    const SphereResult s = sphereShares(r, planes);
    if (s.failed) return i;
    areas[i] = s.areaFraction * kFourPi * r * r;
    volumes[i] = s.volumeFraction * kFourThirdsPi * r * r * r;
  }
  return -1;
}

bool finiteInput(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

int InitRWD(std::int32_t n) {
  try {
    SphereScratch& w = sphereScratch();
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0)) + 2;
    w.intervals.reserve(4 * m);
    w.allowed.reserve(4 * m);
    w.polygon.reserve(2 * m + 8);
    w.clipped.reserve(2 * m + 8);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

void FreeRWD() {
  SphereScratch& w = sphereScratch();
  w = SphereScratch{};
}

int volumePass(double* atomAreas, double* atomVolumes, const double* x, const double* y, const double* z,
               const double* radii, std::int32_t n, int mode, int atom, int& failedAtom, PlaneSearch search) {
  if (n <= 0 || (mode != 1 && (atom < 1 || atom > n))) return kVolumeBadInput;
  if (!finiteInput(x, n) || !finiteInput(y, n) || !finiteInput(z, n) || !finiteInput(radii, n))
    return kVolumeBadInput;
  try {
    SphereSet set(x, y, z, radii, n);
    set.findNeighbours(search, 0);
    set.markBuried();
    const int first = mode == 1 ? 0 : atom - 1;
    const int last = mode == 1 ? n - 1 : atom - 1;
    const int failed = all_spheres_(set, first, last, atomAreas, atomVolumes);
    if (failed >= 0) failedAtom = failed + 1;
  } catch (const std::bad_alloc&) {
    return kVolumeNoMemory;
  }
  return kVolumeDone;
}

int molecularVolume(const std::int32_t& n, const double* coordinates, const std::int32_t* elements,
                    const double* radiusTable, double& volume, double& area, double* atomAreas,
                    double* atomVolumes, int* unresolved) {
  volume = 0;
  area = 0;
  if (unresolved) *unresolved = 0;
  if (n <= 0) return kVolumeBadInput;
  if (!finiteInput(coordinates, 3 * n)) return kVolumeBadInput;
  for (int i = 0; i < n; ++i)
    if (elements[i] < 1 || !std::isfinite(radiusTable[elements[i] - 1]) ||
        radiusTable[elements[i] - 1] < 0)
      return kVolumeBadInput;
  if (InitRWD(n) != 0) {
    FreeRWD();
    return kVolumeNoMemory;
  }
  int lost = 0;
  try {
    std::vector<double> x(n), y(n), z(n), r(n), areas(n, 0.0), volumes(n, 0.0);
    for (int i = 0; i < n; ++i) {
      x[i] = coordinates[3 * i];
      y[i] = coordinates[3 * i + 1];
      z[i] = coordinates[3 * i + 2];
      r[i] = radiusTable[elements[i] - 1];
    }
    SphereSet set(x.data(), y.data(), z.data(), r.data(), n);
    set.findNeighbours(PlaneSearch::grid, kMaxTries * kRadiusStep);
    set.markBuried();
    for (int j = 0; j < n; ++j) {
      int tries = 0;
      for (;;) {
        const int failed = all_spheres_(set, j, j, areas.data(), volumes.data());
        if (failed < 0) break;
        if (++tries == kMaxTries) {
          areas[j] = 0;
          volumes[j] = 0;
          ++lost;
          break;
        }
        // A larger radius moves the degenerate contact; it stays for the atoms after this one.
        set.enlarge(failed, kRadiusStep);
        set.markBuried();
      }
    }
    for (int i = 0; i < n; ++i) {
      atomAreas[i] = areas[i];
      atomVolumes[i] = volumes[i];
      volume += volumes[i];
      area += areas[i];
    }
  } catch (const std::bad_alloc&) {
    FreeRWD();
    volume = 0;
    area = 0;
    return kVolumeNoMemory;
  }
  FreeRWD();
  if (unresolved) *unresolved = lost;
  return kVolumeDone;
}

}  // namespace qv::volume
