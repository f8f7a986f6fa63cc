// The application's command-list check: what a job would run for a set-up, written by the
// runners' own composer with the application's header words and its mode 255 for a list that
// only reuses the molecule's results.
#pragma once

#include <optional>
#include <string>

#include "qv/calc/setup.h"
#include "qv/composer/cmd_list.h"
#include "qv/formats/propin.h"
#include "qv/molecule/molecule.h"

namespace qv::calc {

// The size of the dialogs' command-list text.
inline constexpr int kCalcCmdListSize = 16384;
// The mode of a list that only reuses what the molecule holds.
inline constexpr int kModeReuse = 255;
// The program words of the application's version comment.
inline constexpr const char* kCalcVersionWords[3] = {"QUORVEL KESTRIN", "126ab8", " 126ab8x"};

// The molecule's earlier keywords and property keywords, as the document layer has them (from the
// property list's INITIAL_KEYWORDS and PROP_KEYWORDS, or the file's sections); absent when none.
struct CmdListHistory {
  std::optional<std::string> oldKeywords;
  std::optional<std::string> oldPropertyKeywords;
  int readStatus = 0;  // the status of reading them from the file (400: not opened)
};

// The property-input options of a set-up, in the property-input composer's bits.
qv::formats::PropinSetup PropinSetupOf(const NewSetup& setup);

// Writes the command list for a molecule: the molecule mode goes to *mode; 0, or history's read
// status (the list is built all the same). Charge or multiplicity, constraints or frozen atoms
// changed since the archive was made (change bits 1, 2, 4) mean no usable archive.
int RunCmdList(const qv::molecule::MoleculeRecord* molecule, const NewSetup* setup, const CmdListHistory& history, int* mode,
               char* text, int textSize);

// The builder with the application's options. Null texts are absent; elementCounts has the
// counts of atomic numbers 1 to 102 at [0] to [101].
int CmdList5(const char* newKeys, const char* oldKeys, const char* newProp, const char* oldProp, int graphicsCount,
             const char* graphicsInfo, const char* graphicsOptions, const char* hessianWord, const char* orbitalWord,
             const int* elementCounts, int charge, int multiplicity, int archiveState, int oldCharge,
             int oldMultiplicity, char* text, int textSize);

// The task lines of a work line, by the runners' task analysis (graphics steps not wanted).
struct TaskExpansion {
  std::string taskText;   // "<%6s> %s\n" per line
  std::string nameList;   // engine names, each followed by a blank
  std::string summary;
  int entryCount = 0;
  int jobStepCount = 0;
  int stepCount = 0;
  bool saveFiles = false;
  int status = 0;         // 1 when the job has more tasks than there is room for
};
TaskExpansion getTasksU(const std::string& line, const std::string& method, const char* newProp, const char* oldProp,
                        bool keysChanged, bool propsNeeded, bool hessianUsable, bool wavefnUsable, const int* rowCounts,
                        bool openShell, double totalMass);

}  // namespace qv::calc
