// The state of one graphics run: settings from the input deck, the molecule, the object list, the
// request line table and the engine hooks. Lengths in bohr; the solvent radius in Ångström.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qv/graphics/engines.h"
#include "qv/graphics/molecule.h"
#include "qv/graphics/objects.h"
#include "qv/graphics/request.h"

namespace qv::graphics {

// Program-wide values set by graphics keywords of the deck.
struct GraphicsSettings {
  int32_t printLevel = 1;
  float pruneByVdw = 0.0f;  // non-zero: potentials pruned by van der Waals radii
  float solventRadius = 1.0f;
  float isaFactor = 0.0f;
  int32_t newMarchingCubes = 0;
  int32_t dumpVolume = 0;
  int32_t noPostHF = 0;
  int32_t rewriteInfo = 1;
};

// One entry of the request line table: the request text and its result file name.
struct RequestLine {
  std::string requestLine;
  std::string resultName;
  int32_t fromStoredResult = 0;  // taken from a "Graphic..." file of the job directory
  bool unreadable = false;       // the line made no request (it failed when read): "failed" in info
};

// Run-wide state of the request language: the common box of "group" lines, the counters of
// unnamed grid files and of transition densities.
struct LanguageState {
  bool started = false;
  int32_t groupFlag = 0;
  float commonBox[6] = {0, 0, 0, 0, 0, 0};  // xMin, xMax, yMin, yMax, zMin, zMax, bohr
  float commonResolution = 0.5f;
  float commonSize = 3.0f;
  bool commonRangeGiven[3] = {false, false, false};  // axes the group line set by hand
  std::vector<int32_t> groupMembers;                 // request indices that share the box so far
  int32_t gridFileCounter = 1;
  int32_t transitionCounter = 1;
};

struct GraphicsRun {
  GraphicsSettings settings;
  std::vector<std::unique_ptr<GraphMolecule>> molecules;  // always one after loading
  ObjectList objects;
  std::vector<RequestLine> lines;
  std::string unpairedLine;  // a last line of info without its result-name line, written back as read
  Engines engines;
  std::string jobDirectory;                    // result files are written here
  uint64_t maxGridPoints = uint64_t(1) << 28;  // from the job memory limit
  bool numericalSetupDone = false;
  LanguageState language;
  bool mechanicsNoteShown = false;
  bool abbreviatedNoteShown = false;

  GraphMolecule* firstMolecule() const { return molecules.empty() ? nullptr : molecules.front().get(); }
};

}  // namespace qv::graphics
