// Graphics requests: one request line turned into its flags, box (bohr), steps (bohr), iso value,
// cut-off, margin factor, result names and operand terms, with the property codes the executor and
// the evaluators switch on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::graphics {

struct GraphMolecule;
struct DensityMatrix;
struct GraphObject;

enum RequestFlag : int32_t {
  REQ_POINT_LIST = 0x001,
  REQ_GRID = 0x002,
  REQ_SURFACE = 0x004,
  REQ_PROPERTY = 0x008,
  REQ_DUAL = 0x010,
  REQ_VOLUME = 0x020,
  REQ_WRITE_GRID = 0x040,
  REQ_ESTIMATE_NORMALS = 0x080,
  REQ_ASCII = 0x100,
  REQ_WRITE_SURFACE = 0x200,
};

// Property codes (bits).
enum PropertyCode : int32_t {
  kPropDensity = 0x1,
  kPropOrbital = 0x2,
  kPropPotential = 0x4,
  kPropObject = 0x8,
  kPropLocalIonization = 0x10,
  kPropLipophilic = 0x20,
  kPropFDensity = 0x40,
  kPropGradient = 0x200,
  kPropExtrema1 = 0x4000,
  kPropExtrema2 = 0x8000,
  kPropVdw = 0x100000,
};

enum TermKind : int32_t { kGridTerm = 1, kPropertyTerm = 2, kPointListTerm = 4 };

// Potential sources (variant of potential terms).
enum PotentialVariant : int32_t {
  kPotentialDensity = 3,
  kPotentialPolarisation = 5,
  kPotentialPlusPolarisation = 6,
  kPotentialChargeModel = 7,
  kPotentialPrunedOffset = 200,     // added on grid operands when pruneByVdw is set
  kPotentialTruncatedOffset = 300,  // added on grid operands for "pottrun..."
};

// Charge models of charge-model potentials (modelOrIndex).
enum ChargeModel : int32_t { kMulliken = 2, kNatural = 3, kEspCharges = 4, kMechanics = 5, kFitted = 6,
                             kFitted2 = 7 };

struct RequestTerm {
  int32_t termKind = 0;
  int32_t propertyCode = 0;
  int32_t component = 0;     // orbital number (1-based); 4 total or 8 spin density
  int32_t variant = 0;       // orbital spin 1 alpha 2 beta; potential source
  int32_t modelOrIndex = 0;  // charge model; ionization N; vdw 0 / sas 1; orbitals: 1 squares values
  int32_t nextOperator = 0;  // Operator to the next term of the same word
  GraphMolecule* molecule = nullptr;
  const DensityMatrix* densityMatrix = nullptr;
  std::string objectLabel;  // code 8: label of another object
  GraphObject* pointList = nullptr;
};

struct GraphRequest {
  int32_t flags = 0;
  int32_t failed = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;  // 0,0 on an axis: from the molecule
  float xStep = 0, yStep = 0, zStep = 0;
  float value = 0;
  float cutoff = 0;
  float size = 0;
  std::string label;
  std::string resultName;
  std::string gridFileName;
  std::string surfaceFileName;
  std::vector<RequestTerm> terms;
  GraphObject* result = nullptr;
  int32_t number = 0;  // 1-based position in the request table

  int32_t termCount() const { return static_cast<int32_t>(terms.size()); }
  bool has(int32_t flag) const { return (flags & flag) != 0; }
};

}  // namespace qv::graphics
