// The cLogP interface: loading, selecting, building and saving cLogP models, and a molecule's
// cLogP, through an outside module reached by a table of entry slots. No module comes with the
// system: without one every operation that needs it says so and reports failure, and no cLogP
// value is ever made up.
#pragma once

#include <cstdint>

namespace qv::clogp {

// The module's entries. Handles are opaque; 0 is no model. getNextError gives the next error
// text of the last call, null when all were given. Slots left null are absent entries.
struct CLogPSlots {
  std::int32_t (*initITMdl_p)(const char* path) = nullptr;
  std::int32_t (*getITMdl_p)(const char* path) = nullptr;
  const char* (*getNextError_p)() = nullptr;
  void (*freeITMol_p)(std::int32_t model) = nullptr;
  void (*calcITModel_p)(std::int32_t model) = nullptr;
  void (*saveITModel_p)(std::int32_t model, const char* path) = nullptr;
  // Molecule entries: a molecule handle from a model, its atoms (1-based, element, MMFF94 type,
  // angstrom) and bonds, then the four results (value, uncertainty, extended value, uncertainty;
  // 1e99 or more: not computed).
  std::int32_t (*initITMol_p)(std::int32_t model) = nullptr;
  void (*addITMolecule_p)(std::int32_t molecule, std::int32_t atomCount) = nullptr;
  void (*defineITAtom_p)(std::int32_t molecule, std::int32_t atom, std::int32_t element,
                         std::int32_t type, const double* xyz) = nullptr;
  void (*defineITBond_p)(std::int32_t molecule, std::int32_t a, std::int32_t b, std::int32_t order) = nullptr;
  void (*calcITValues_p)(std::int32_t molecule, double* results) = nullptr;
};

// Attaches a module (the table is copied) or, with null, detaches it.
void attachCLogPModule(const CLogPSlots* slots);

// Process-wide model state, all 0 at start.
struct CLogPState {
  std::int32_t defaultITModel = 0;
  std::int32_t localITModel = 0;
  std::int32_t tempITModel = 0;
  std::int32_t currentITModel = 0;
  std::int32_t logPmodelNum = 0;
  std::int32_t buildingNewModel = 0;
  float newGoal = 0.0f;
};
const CLogPState& cLogPState();
// Back to the start state with no module (tests, and a back end that starts over).
void resetCLogPInterface();

// The line every operation prints when it needs a module that is not there.
inline constexpr const char* kNoCLogPModule = " cLogP module not available in this installation\n";

// Loads or selects a model: "*" default, "-" user (else default), "#" the built model, "?" the
// standard models, anything else a model file. Codes: 0 done, 1 no text or no module, 2 no built
// model, 3 the module reported errors, 4 the file gave no model.
std::int32_t setCLogPModel(const char* text, std::int32_t modelNumber);
// Codes: 0, 1 no module, 2 the module reported errors, 3 no model made.
std::int32_t startBuildingCLogPModel();
// Codes: 0, 1 nothing being built or no module.
std::int32_t finishBuildingCLogPModel();
// Codes: 0 (also when the module reported errors, which are printed), 1 no path or no module,
// 2 nothing to save.
std::int32_t writeCLogPmodel(const char* path);
void setCLogPGoal(double goal);

// The molecule as the module sees it.
struct CLogPMolecule {
  bool mmffTypes = false;  // typed with MMFF94 types
  std::int32_t atomCount = 0;
  const std::int32_t* elements = nullptr;
  const std::int32_t* types = nullptr;    // MMFF94 types, or null
  const double* coordinates = nullptr;    // angstrom, 3 per atom
  std::int32_t bondCount = 0;
  const std::int32_t* bondAtoms = nullptr;  // 2 per bond, 1-based
  const std::int32_t* bondOrders = nullptr;
};

// results: four values, each 9e99 unless computed. Code 0 when the module computed them, 1 for
// molecules without MMFF94 types or without a module.
std::int32_t runExtClogP(const CLogPMolecule* molecule, const char* text, std::int32_t number,
                         std::int32_t printLevel, double* results);

// The keyword values of MMFF94_LOGP / MMFF94_LOGD (logD selects model number 1): STARTMODEL,
// BUILDMODEL, SETMODEL:<text>, WRITE:<path>, or a goal number. A path must be a relative name
// inside the job directory (no leading "/", no ".." component): otherwise code 5 and nothing is
// read or written. A value that is none of these gives -1 (the reader's " Invalid option" case);
// other codes are those of the operation.
std::int32_t applyCLogPKeyword(const char* value, bool logD);

// True for a relative path with no "..", no empty name and no NUL-free oddities; job input paths
// must pass this before they are opened.
bool isJobRelativePath(const char* path);

}  // namespace qv::clogp
