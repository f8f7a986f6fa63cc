// The surfaces of one molecule: entities (what the user sees and manages), the surface, volume
// and slice records behind them, the meshes read into surface records, their property colours,
// bounds, area and volume.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::molecule {
struct LabelPool;
}

namespace qv::surfaces {

// The missing-value marker of grids and surface values (bit pattern 0x7FF00000); any NaN counts,
// and so does an infinity, which no colour scale or range can show.
float noValue();
inline bool isNoValue(float v) { return !std::isfinite(v); }

// A process-wide number, never given twice: what the viewer's picks name a surface or slice by,
// so that a pick outliving its record finds nothing instead of freed memory.
std::uint64_t newRecordHandle();

// Entity kinds.
inline constexpr int kIsovalueSurface = 1, kAdjustableSurface = 2, kSlice = 3;
// Host kinds.
inline constexpr int kHostNone = 0, kHostSurface = 1, kHostVolume = 2, kHostSlice = 3;
// Display modes the entity carries (DMODE=).
inline constexpr int kModeSolid = 3, kModeSliceDefault = 1073741826, kModeSeeThrough = 1073741827;

struct Entity;
struct Volume;

// A mesh vertex: position (Angstrom) and normal; the layout the viewer draws from.
struct Point {
  float x, y, z, nx, ny, nz;
};
static_assert(sizeof(Point) == 6 * sizeof(float));

// One mesh: triangle strips after each other in vertices.
struct Mesh {
  std::vector<int32_t> stripLengths;
  std::vector<Point> vertices;
  // For each vertex the first vertex of the mesh that is the same vertex of its file (itself when
  // it is the first): strips of an indexed file share vertices, which the viewer lights once.
  // Empty for meshes not read from a file.
  std::vector<int32_t> firstSame;
  bool empty() const { return stripLengths.empty(); }
};

struct Surface {
  std::uint64_t handle = newRecordHandle();
  std::string request;   // status word cut
  std::string dataName;  // "gr_request.N", a package file or a compound-document stream
  int status = 0;
  int64_t dataOffset = 0, dataLength = 0;
  Mesh mesh[2];                     // mesh 1: the negative lobe of an orbital
  std::vector<float> values;        // a property value a vertex of mesh 0
  std::vector<int32_t> colourIndex;  // 0..255 along the range, 128 an empty range, 256 no value
  float rangeLow = -100.0f, rangeHigh = 100.0f;
  float radius = 0, centre[3] = {0, 0, 0}, boundRadius = 0;
  float boxMax[3] = {0, 0, 0}, boxMin[3] = {0, 0, 0};
  // What the bounds above were measured for: the centre given and the meshes' arrays.
  struct BoundsKey {
    double centre[3] = {0, 0, 0};
    const Point* vertices[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    bool known = false;
  } boundsKey;
  Volume* surfaceGrid = nullptr;
  Volume* propertyGrid = nullptr;
  float isoValue = noValue();  // a number only for surfaces the application builds itself
  // The colour legend of the property map, drawn while the map is shown (the user may hide it).
  bool legendShown = true;
  Entity* entity = nullptr;
  bool hasMesh() const { return !mesh[0].empty() || !mesh[1].empty(); }
};

struct Volume {
  std::uint64_t handle = newRecordHandle();
  std::string request, dataName;
  int status = 0;
  int64_t dataOffset = 0, dataLength = 0;
  std::string typeName;
  int useCount = 0;  // holders since the grid was loaded; 0 not loaded
  int32_t divisions[3] = {0, 0, 0};
  float origin[3] = {0, 0, 0}, farCorner[3] = {0, 0, 0}, step = 0;
  float minValue = 0, maxValue = 0;
  std::vector<float> values;  // x fastest, then y, then z
};

inline constexpr int kSlicePlane = 1, kSliceSphere = 2, kSliceCylinder = 3;

struct SlicePlacement {
  // Slice coordinates to molecule coordinates, column-major; a new slice is the square
  // -2 <= y, z <= 2 of the plane x = 0: (x, y, z) goes to (2z, 2y, -2x).
  float matrix[16] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1};
  // The radius the view's clipping planes allow for around the slice: its molecule's, or with
  // all molecules the largest of the list's (0 until the slice is shown).
  float size = 0;
};

// The slice's colour legend: shown or not, where (fractions of the view's width and height) and
// how large (a fraction of its height).
struct SliceLegend {
  int shown = 0;
  float x = -0.4f, y = -0.25f, size = 0.4f;
  bool operator==(const SliceLegend&) const = default;
};

struct SliceGrid {
  int32_t columns = 60, rows = 60, layers = 1;
  int32_t shape = kSlicePlane;
  float layerSpacing = 1.0f;  // plane: between layers; cylinder: half its height
  // Where the slice lies: its own placement, or the one it shares with the corresponding slices
  // of other molecules of its list (moving one moves them all; use_count counts the holders).
  std::shared_ptr<SlicePlacement> placement = std::make_shared<SlicePlacement>();
  float rangeLow = 0, rangeHigh = 0;
  int32_t contourLevels = 9;
  SliceLegend legend;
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

// A slice record: its request and status, its grid (built when it is switched on) and the volume
// it samples, which it holds one use of while the grid is built.
struct Slice {
  std::uint64_t handle = newRecordHandle();
  std::string request;
  int status = 0;
  Entity* entity = nullptr;
  int displayMode = kModeSliceDefault;
  Volume* volume = nullptr;
  SliceGrid grid;
};

struct Host {
  std::string request;
  int status = 0;
  int kind = kHostNone;
  Surface* surface = nullptr;
  Volume* volume = nullptr;
  Slice* slice = nullptr;
};

struct Entity {
  std::string description, label;
  int kind = kIsovalueSurface;
  int instance = 0;
  int displayState = 0;  // 1 shown, 0 hidden, -1 not available
  int displayMode = kModeSolid;
  int mapState = -1;     // 1 shown, 0 hidden, -1 none or not available
  std::vector<Host> hosts;
  Surface* firstSurface() const { return hosts.empty() ? nullptr : hosts[0].surface; }
  int status() const { return hosts.empty() ? 0 : hosts[0].status; }
};

// Alerts of the readers: a message and its explanation (an empty sink shows nothing).
using AlertSink = std::function<void(const std::string& message, const std::string& explanation)>;

// A molecule's surfaces. Records have stable addresses; entities are kept in creation order.
struct SurfaceSet {
  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<std::unique_ptr<Surface>> surfaces;
  std::vector<std::unique_ptr<Volume>> volumes;
  std::vector<std::unique_ptr<Slice>> slices;
  molecule::LabelPool* labels = nullptr;  // the molecule's pool; labels are local without one
  bool detached = false;                   // the data live in a file beside the document
  double centre[3] = {0, 0, 0};           // the molecule's centre, for surface radii
  AlertSink alerts;                       // where the readers' failures go; kept by clear()

  bool empty() const { return entities.empty() && surfaces.empty() && volumes.empty() && slices.empty(); }
  void clear();
};

// Records. The status word of request is cut and kept as the record's status.
Surface* addSurfaceRecord(SurfaceSet& set, std::string request);
Volume* addVolumeRecord(SurfaceSet& set, std::string request);
Slice* addSliceRecord(SurfaceSet& set, std::string request);
// The record whose request begins with request (compared without case), or none.
Surface* findSurfaceRecord(const SurfaceSet& set, const std::string& request);
// The same, among the records no entity of another kind holds: an adjustable (the application's
// own cut) and an isovalue surface (the back end's) of one request stay two records.
Surface* findSurfaceRecordFor(const SurfaceSet& set, const std::string& request, int entityKind);
Volume* findVolumeRecord(const SurfaceSet& set, const std::string& request);

// A new entity from a description and its hosts' request texts, appended; none for an empty list.
Entity* addEntity(SurfaceSet& set, const std::string& description, const std::vector<std::string>& requests);
// Recomputes displayState, mapState and the combined status; returns the PDISP= value used.
int updateEntityStatus(Entity& entity);
// Sets one description item.
void setEntityItem(Entity& entity, const std::string& key, const std::string& value);
// The entity of set that corresponds to entity (itself, an equal one of the same instance, or the
// first equal one), or none.
Entity* similarEntity(const Entity& entity, const SurfaceSet& set);
// Releases the entity's label and gives it a new one (none for an empty text).
void setEntityLabel(SurfaceSet& set, Entity& entity, const std::string& text, bool fromStem);
// Data no longer match the molecule: hosts pending without data, the entity not available.
void invalidateEntity(Entity& entity);
void invalidateAll(SurfaceSet& set);
// Unlinks and frees the entity; its host records stay.
void removeEntity(SurfaceSet& set, Entity* entity);
// The first entity having the record as a host of that kind, or none.
Entity* ownerOf(const SurfaceSet& set, const void* record, int hostKind);

// Meshes.
void releaseMesh(Surface& surface, bool resetRange);
void releaseVolume(Volume& volume);
// Exchanges the two lobes when both exist; applySwap does it when SWAP= is exactly "1".
void swapLobes(Surface& surface);
void applySwap(Entity& entity);
// radius (from c), centre, boundRadius, box; returns boundRadius.
float computeBounds(Surface& surface, const double c[3]);
// The same, measured again only when the centre or the meshes changed since the last time.
float boundsAbout(Surface& surface, const double c[3]);

// Property colours.
void assignColours(Surface& surface);
void rangeFromValues(Surface& surface);
// Clamps to +-9999.99 (a NaN to 0) and cuts to five significant digits, in place; the texts as written.
void trimRange(float& low, float& high, std::string* lowText, std::string* highText);
// PVAL= from a trimmed range.
void setRangeItem(Entity& entity, float low, float high);
// The range of the entity's PVAL= item, when it has one.
std::optional<std::pair<float, float>> rangeItem(const Entity& entity);
// Area of both meshes and the volume they enclose (absolute signed volume a mesh). A closed mesh
// is wound alike over its shared edges whatever its strips' turn and normals; an open one has each
// triangle turned toward its vertex normals.
void areaAndVolume(const Surface& surface, double& area, double& volume);
// The entity is shown: fixes the colour range and colours the vertices.
void prepareShown(Entity& entity);

}  // namespace qv::surfaces
