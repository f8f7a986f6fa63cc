// The request language's pieces shared inside the library (tests reach them through this header).
#pragma once

#include <string>
#include <vector>

#include "qv/graphics/density.h"
#include "qv/graphics/run.h"

namespace qv::graphics {

// Keyword codes of request words; 999 for the "#rename=" marks.
enum KeywordCode {
  kwLabel = 1, kwValue, kwResolution, kwSize, kwCutoff, kwX, kwY, kwZ, kwPostHF, kwDenmat, kwExact, kwDual,
  kwEadd, kwEdel, kwWriteVolume, kwGroup, kwSurface, kwVolume, kwProperty, kwPending, kwCompleted, kwFailed,
  kwReadVolume, kwReadSurface, kwWriteSurface, kwIsurface, kwDependent, kwRenameMark = 999
};

int keywordCode(const std::string& word, int& code);  // 0 or 17 (unknown or ambiguous)
std::string lowerTrim(const std::string& text);
int readValue(const std::string& word, float& value);  // 0 or -1
int readRange(const std::string& word, float& low, float& high);  // 0 or -1
int splitOperands(const std::string& word, std::vector<std::string>& pieces);  // 0 or 17
int operatorCode(const std::string& text);  // 1..6, 17 for no operator

// Splits an operand reference; with a molecule slot the bracket may name a molecule. run may be
// null (no molecules: transition brackets fail).
int parseObjectRef(GraphicsRun* run, const std::string& text, ObjectRef& ref, bool moleculeSlot);

struct OrbitalRef {
  int number = 0;
  int spin = 1;
  int gradient = 0;
};
// 0 an orbital name, -1 not one, 3 a beta orbital of a restricted molecule or a beta SOMO.
int parseMOName(const std::string& name, OrbitalRef& out, const GraphMolecule& m);
// Builds the transition density of a bracket ("eadd=lumo,edel=homo") and names it "DMAT#nn".
int makeTransitionDensity(GraphicsRun& run, const std::string& text, std::string& name, GraphMolecule& m);

// Turns request line `index` of run.lines into requests[index] (or a definition, or nothing).
int createRequest(GraphicsRun& run, int index, std::vector<std::unique_ptr<GraphRequest>>& requests);

// Longest request line accepted after macros, renames and appended keywords.
constexpr size_t kMaxRequestLine = 1024;

}  // namespace qv::graphics
