// The cLogP interface. Every call into the module is followed by draining its error texts, so a
// stale error never lands on the next operation.
#include "qv/clogp/clogp.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"

using qv::common::jobPrintf;
using qv::common::logicalFilePath;

namespace qv::clogp {
namespace {

// Lies above the 1e99 limit that the header sets for a computed value, so a result the module
// leaves untouched reads as not computed.
constexpr double kNotComputed = 9e99;

// Module table and model state live together in one process-wide instance reached through face().
// The separate flag tells a module with absent entries from no module at all.
struct Interface {
  CLogPSlots slots;
  bool attached = false;
  CLogPState state;
};
Interface& face() {
  static Interface f;
  return f;
}

// Prints the header and every error when the module has any; true when it had.
bool drainErrors(const char* header, const char* prefix, bool print = true) {
  const CLogPSlots& s = face().slots;
  // Without this entry a module cannot report errors, and callers have only the returned handles
  // to go by.
  if (s.getNextError_p == nullptr) return false;
  bool any = false;
  // Reads until the module returns null, even when printing is off, because unread texts would be
  // blamed on the next operation. The header is printed once, before the first error.
  while (const char* err = s.getNextError_p()) {
    if (print && !any && header != nullptr) jobPrintf("%s", header);
    any = true;
    if (print) jobPrintf("%s%s\n", prefix, err);
  }
  return any;
}

// Covers only the entry that loads models. Operations built on other entries test those
// themselves.
bool haveModule() { return face().attached && face().slots.initITMdl_p != nullptr; }

// The path starts out empty, so a lookup that writes nothing leaves an empty string and not
// uninitialised bytes.
void parameterPath(const char* logical, char* path) {
  path[0] = '\0';
  std::int32_t length = 0;
  logicalFilePath(logical, path, &length, -1, -1);
}

std::int32_t loadModelFile(const char* text, std::int32_t modelNumber) {
  Interface& f = face();
  if (!haveModule()) {
    jobPrintf("%s", kNoCLogPModule);
    return 1;
  }
  // At most one user model is held, so the old one is released first. Its errors are drained
  // separately and do not count as a failure of the load that follows.
  if (f.state.localITModel != 0 && f.slots.freeITMol_p != nullptr) {
    f.slots.freeITMol_p(f.state.localITModel);
    drainErrors(" Error releasing cLogP model\n", "   > ");
  }
  f.state.localITModel = f.slots.initITMdl_p(text);
  if (drainErrors(" Error initializing cLogP model\n", "   > ")) return 3;
  if (f.state.localITModel == 0) return 4;
  // The selection moves to the new model only after the load reported no errors and gave a nonzero
  // handle.
  f.state.currentITModel = f.state.localITModel;
  f.state.logPmodelNum = modelNumber;
  return 0;
}

// The user's model when one is open (model 1), else the default one (model 0).
void useUserModelIfOpen(CLogPState& state) {
  if (state.localITModel != 0) {
    state.currentITModel = state.localITModel;
    state.logPmodelNum = 1;
  } else {
    state.currentITModel = state.defaultITModel;
    state.logPmodelNum = 0;
  }
}

}  // namespace

// Only the table and the flag change. Model handles in the state stay as they are until
// resetCLogPInterface replaces everything.
void attachCLogPModule(const CLogPSlots* slots) {
  Interface& f = face();
  f.slots = slots != nullptr ? *slots : CLogPSlots{};
  f.attached = slots != nullptr;
}

const CLogPState& cLogPState() { return face().state; }

// Puts a fresh instance in place without calling the module, so no model is released here.
void resetCLogPInterface() { face() = Interface{}; }

std::int32_t setCLogPModel(const char* text, std::int32_t modelNumber) {
  Interface& f = face();
  if (text == nullptr || text[0] == '\0') return 1;
  // Only a text of exactly one character can be a selector. Another single character, such as "m",
  // drops out of the switch and is loaded as a file name.
  if (text[1] == '\0') {
    switch (text[0]) {
      case '*':
        f.state.currentITModel = f.state.defaultITModel;
        f.state.logPmodelNum = 0;
        return 0;
      case '-':
        useUserModelIfOpen(f.state);
        return 0;
      // Selects the model made by startBuildingCLogPModel, which does not become current by
      // itself.
      case '#':
        if (f.state.tempITModel == 0) {
          jobPrintf("Not reparametering the LogD model\n");
          return 2;
        }
        f.state.currentITModel = f.state.tempITModel;
        f.state.logPmodelNum = 1;
        return 0;
      case '?': {
        if (!haveModule()) {
          jobPrintf("%s", kNoCLogPModule);
          return 1;
        }
        char path[2048];
        parameterPath("LOGP0", path);
        f.state.defaultITModel = f.slots.initITMdl_p(path);
        char header[2100];
        // The buffer has room for the fixed text plus the longest path that fits in 2048 bytes.
        std::snprintf(header, sizeof header, " Error initializing cLogP model '%s'\n", path);
        if (drainErrors(header, "   > ")) return 3;
        parameterPath("LOGPU", path);
        f.state.localITModel = f.slots.getITMdl_p != nullptr ? f.slots.getITMdl_p(path) : 0;
        // The user database is optional: its errors are always drained but printed only if a model
        // was opened all the same. Without one, the default model loaded above is selected and the
        // code is still 0.
        drainErrors(" Error opening user LogP database:\n", " > ", f.state.localITModel != 0);
        useUserModelIfOpen(f.state);
        return 0;
      }
      default:
        break;
    }
  }
  return loadModelFile(text, modelNumber);
}

// First step of start, finish, write. The new model begins from the same LOGP0 parameters as the
// default one but gets its own handle in tempITModel, leaving the current selection alone.
std::int32_t startBuildingCLogPModel() {
  Interface& f = face();
  // Set before any check, so it is 1 after a failed start too. While it is 1, writeCLogPmodel does
  // not save.
  f.state.buildingNewModel = 1;
  if (!haveModule()) {
    jobPrintf("%s", kNoCLogPModule);
    return 1;
  }
  char path[2048];
  parameterPath("LOGP0", path);
  f.state.tempITModel = f.slots.initITMdl_p(path);
  if (drainErrors(" Error initializing cLogP model\n", "   > ")) return 2;
  return f.state.tempITModel == 0 ? 3 : 0;
}

std::int32_t finishBuildingCLogPModel() {
  Interface& f = face();
  if (f.state.tempITModel == 0 || !f.attached || f.slots.calcITModel_p == nullptr) return 1;
  f.slots.calcITModel_p(f.state.tempITModel);
  // Errors are printed without affecting the code: the build counts as finished and the flag is
  // cleared either way.
  drainErrors(" Error generating new logP model\n", "   > ");
  f.state.buildingNewModel = 0;
  return 0;
}

std::int32_t writeCLogPmodel(const char* path) {
  Interface& f = face();
  if (path == nullptr || path[0] == '\0') {
    jobPrintf("Bad/empty path to writeCLogPmodel\n");
    return 1;
  }
  if (!f.attached || f.slots.saveITModel_p == nullptr) {
    jobPrintf("%s", kNoCLogPModule);
    return 1;
  }
  // A model can be saved only between a completed finish and the next start.
  if (f.state.tempITModel == 0 || f.state.buildingNewModel != 0) {
    jobPrintf(" now temporary model to save %d\n", f.state.buildingNewModel);
    return 2;
  }
  f.slots.saveITModel_p(f.state.tempITModel, path);
  drainErrors(" Error generating new logP model\n", "   > ");
  return 0;
}

void setCLogPGoal(double goal) { face().state.newGoal = static_cast<float>(goal); }

// The text and the number are not used: the model is whichever setCLogPModel made current. The
// molecule is handed over atom by atom and bond by bond, computed, then released.
std::int32_t runExtClogP(const CLogPMolecule* molecule, const char*, std::int32_t, std::int32_t printLevel,
                         double* results) {
  // Done before any check, so that each failing return leaves four values marked as not computed.
  // The caller must provide room for four.
  for (int i = 0; i < 4; ++i) results[i] = kNotComputed;
  if (molecule == nullptr || !molecule->mmffTypes) {
    jobPrintf("ClogP can only be calculated with MMFF94 atom types\n");
    return 1;
  }
  const Interface& f = face();
  const CLogPSlots& s = f.slots;
  // All five molecule entries are required up front, so a half-equipped module is never started on
  // a molecule. The release entry is optional.
  if (!f.attached || s.initITMol_p == nullptr || s.addITMolecule_p == nullptr ||
      s.defineITAtom_p == nullptr || s.defineITBond_p == nullptr || s.calcITValues_p == nullptr) {
    jobPrintf("%s", kNoCLogPModule);
    return 1;
  }
  const std::int32_t handle = s.initITMol_p(f.state.currentITModel);
  // The drain stands first so that it runs even when the handle is 0.
  if (drainErrors(" Error computing cLogP\n", "   > ") || handle == 0) return 1;
  // A missing element or coordinate array counts as no atoms, which keeps the loop from reading
  // through null.
  const std::int32_t n = molecule->elements != nullptr && molecule->coordinates != nullptr ? molecule->atomCount : 0;
  s.addITMolecule_p(handle, n);
  for (std::int32_t a = 0; a < n; ++a) {
    const std::size_t i = static_cast<std::size_t>(a);
    // The module counts atoms from 1 while the arrays start at 0: the second atom goes over as 2,
    // with its coordinates starting at index 3. Bond atoms are already counted from 1 and pass
    // unchanged.
    s.defineITAtom_p(handle, a + 1, molecule->elements[i], molecule->types != nullptr ? molecule->types[i] : 0,
                     molecule->coordinates + 3 * i);
  }
  const std::int32_t bonds = molecule->bondAtoms != nullptr && molecule->bondOrders != nullptr ? molecule->bondCount : 0;
  for (std::int32_t k = 0; k < bonds; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    s.defineITBond_p(handle, molecule->bondAtoms[2 * i], molecule->bondAtoms[2 * i + 1], molecule->bondOrders[i]);
  }
  // A local buffer keeps partial output away from the caller until the calculation is accepted.
  double computed[4] = {kNotComputed, kNotComputed, kNotComputed, kNotComputed};
  s.calcITValues_p(handle, computed);
  // Remembered before the release, whose own errors are printed but do not spoil a good result.
  const bool failed = drainErrors(" Error computing cLogP\n", "   > ");
  if (s.freeITMol_p != nullptr) {
    s.freeITMol_p(handle);
    drainErrors(" Error releasing cLogP model\n", "   > ");
  }
  // Written as a negated "less than" so that NaN is refused too. Only the first value decides; the
  // other three may still be 9e99 when copied.
  if (failed || !(computed[0] < 1e99)) return 1;
  for (int i = 0; i < 4; ++i) results[i] = computed[i];
  if (printLevel != 0) {
    jobPrintf("  cLogP results:\n");
    jobPrintf("    from module:  %12.4f +- %12.4f\n", results[0], results[1]);
    jobPrintf("\n");
  }
  return 0;
}

// Walks the path one component at a time, looking at the text only. "a/../b" fails at its second
// component, while "..a" passes because only an exact ".." is refused.
bool isJobRelativePath(const char* path) {
  if (path == nullptr || path[0] == '\0' || path[0] == '/') return false;
  const char* p = path;
  while (*p != '\0') {
    const char* end = std::strchr(p, '/');
    const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (n == 0) return false;                                // "a//b"
    if (n == 2 && p[0] == '.' && p[1] == '.') return false;  // leaves the directory
    if (end == nullptr) break;
    if (end[1] == '\0') return false;                        // a directory, not a file
    p = end + 1;
  }
  return true;
}

// Tries the fixed words first, then the two prefixes, and a number last, so a value is read as a
// goal only when nothing else matched.
std::int32_t applyCLogPKeyword(const char* value, bool logD) {
  if (value == nullptr) value = "";
  if (strcasecmp(value, "STARTMODEL") == 0) return startBuildingCLogPModel();
  if (strcasecmp(value, "BUILDMODEL") == 0) return finishBuildingCLogPModel();
  auto after = [&](const char* word) -> const char* {
    const std::size_t n = std::strlen(word);
    // The order of tests keeps the reads inside the string: a matching prefix guarantees that
    // value[n] exists, and value[n + 1] is read only after a separator was found. "WRITE:" with
    // nothing behind it does not match and ends as -1.
    if (strncasecmp(value, word, n) != 0 || (value[n] != ':' && value[n] != '=') || value[n + 1] == '\0')
      return nullptr;
    return value + n + 1;
  };
  auto refused = [](const char* path) {
    jobPrintf(" cLogP path must be a relative name inside the job directory: '%s'\n", path);
    return 5;
  };
  if (const char* text = after("SETMODEL")) {
    // The text is never empty here, which matters because strchr would also find the terminating
    // NUL.
    const bool selector = text[1] == '\0' && std::strchr("*-#?", text[0]) != nullptr;
    if (!selector && !isJobRelativePath(text)) return refused(text);
    // The model number counts only when a file is loaded; the selectors set their own.
    return setCLogPModel(text, logD ? 1 : 0);
  }
  if (const char* path = after("WRITE")) {
    if (!isJobRelativePath(path)) return refused(path);
    return writeCLogPmodel(path);
  }
  // The goal is read in the C locale, like every number of a job deck.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  const double goal = strtod_l(value, &end, cLocale);
  // When no number could be read, end still equals value, so "abc" or an empty value falls through
  // to -1.
  if (end != value) {
    setCLogPGoal(goal);
    return 0;
  }
  return -1;
}

}  // namespace qv::clogp
