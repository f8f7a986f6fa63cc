// Graphical objects: a regular grid over a box (x fastest, then y, then z) or a free point set
// (surface vertices with normals and mesh, or a point list), one value per point. Lengths in bohr.
// Every object belongs to the run's object list and is found there by its label.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::graphics {

struct GraphRequest;
struct GraphMolecule;

enum ObjectForm : int32_t { kRegularGrid = 1, kPointSet = 2 };
enum ValueType : int32_t { kIntValues = 1, kFloatValues = 2 };

struct GraphObject {
  int32_t objectTag = 0;
  int32_t form = 0;       // ObjectForm
  int32_t valueType = 0;  // ValueType
  std::string label;      // empty: unlabelled
  int32_t madeCount = 0;
  int32_t pointCount = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
  float xStep = 0, yStep = 0, zStep = 0;
  int32_t nx = 0, ny = 0, nz = 0;
  std::vector<float> x, y, z;
  std::vector<float> normalX, normalY, normalZ;  // grids: gradient of the property; surfaces: normals
  std::vector<int32_t> intValues;
  std::vector<float> values;
  // Mesh of a surface: triangle-strip lengths, each followed by its vertex numbers (0-based).
  std::vector<int32_t> indices;

  int32_t indexCount() const { return static_cast<int32_t>(indices.size()); }
  bool hasLabel() const { return !label.empty(); }
  bool hasNormals() const { return !normalX.empty(); }
};

// The run's objects in creation order; the list owns them.
class ObjectList {
 public:
  GraphObject* create();                              // a new empty object at the end
  int remove(const GraphObject* object);              // 0, or 2 when it is not in the list
  GraphObject* find(const std::string& label) const;  // case-insensitive; unlabelled never match
  bool contains(const GraphObject* object) const;
  int size() const { return static_cast<int>(objects_.size()); }
  GraphObject* at(int i) const { return objects_[static_cast<size_t>(i)].get(); }

 private:
  std::vector<std::unique_ptr<GraphObject>> objects_;
};

// Combination operators, as request terms carry them.
enum Operator : int32_t {
  kNoOperator = 0,
  kAdd = 1,
  kSubtract = 2,
  kMultiply = 3,
  kDivide = 4,
  kCorrelation = 5,
  kPetke = 6
};

// Unlabelled deep copy appended to the list; 2 when the source is null.
int copyGraphObject(ObjectList& list, GraphObject*& copy, const GraphObject* source);
// target.values = target op other point by point; 3 when the two cannot be combined.
int combineGraphObjects(GraphObject* target, const GraphObject* other, int op);
// Builds a grid's points by repeated single-precision addition of the steps; with vectors also
// zeroed normal arrays. 2 when the point count is out of range.
int makeGridPoints(GraphObject& object, bool withVectors);
// Sets a grid from a box and the request's steps: 5 empty box, 3 wrong value type, 2 too many
// points (more than `maxPoints`, with the too-many-points message).
int sizeGridFromBox(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                    const GraphRequest& request, GraphObject& object, uint64_t maxPoints);
// Widens a box to every atom with factor times its radius (Ångström table, bohr result).
void moleculeBox(const GraphMolecule& m, float factor, float& xMin, float& xMax, float& yMin, float& yMax,
                 float& zMin, float& zMax, bool reset);
float boxRadius(int atomicNumber);  // Ångström
// Widens a box (bohr) to every atom's van der Waals radius plus level (Ångström, the reach of the
// van der Waals and probe functions' surface at that level) and one step more on each side, so the
// grid's outermost points lie outside that surface.
void surfaceReachBox(const GraphMolecule& m, float level, const float step[3], float box[6]);
void flipNormals(GraphObject& object);

// An operand reference split into its names: "word", "word_matrix", "word(matrix)",
// "word[molecule]", "word[molecule,matrix]".
struct ObjectRef {
  int kind = 0;  // 0, 1 (first only) or 2 (both)
  std::string first, second;
  GraphMolecule* molecule = nullptr;
};

}  // namespace qv::graphics
