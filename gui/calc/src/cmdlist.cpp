/*
 * Gathers the keywords, property input, atom counts and archive history of a calculation and
 * passes them to the composer, which writes the command list into the caller's buffer. RunCmdList
 * is the entry point that starts from a molecule and its setup; it builds the texts, decides how
 * much of the history still holds, and calls CmdList5. CmdList5 turns plain pointers into the
 * composer's parameter structures and runs it under the C locale. getTasksU is a separate adapter
 * that expands one keyword line into tasks.
 */
#include "qv/calc/cmdlist.h"

#include <clocale>
#include <cstring>

#include <locale.h>

#include "qv/composer/task_analysis.h"

using qv::composer::CmdList2;
using qv::composer::CmdListOptions;
using qv::composer::CmdListParams;
using qv::composer::JobTasks;
using qv::composer::JobTasksRequest;
using qv::composer::kArchiveNone;
using qv::composer::kModeError;
using qv::formats::PropinSetup;
using qv::formats::kPropElCharge;
using qv::formats::kPropLogP;
using qv::formats::kPropPopulation;
using qv::formats::kPropPrintFreq;
using qv::formats::kPropPrintMO;
using qv::formats::kPropSolvent;
using qv::formats::kPropThermo;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

namespace qv::calc {

// Each option word has its own source: word 0 takes the propin flags, word 1 the job flags and
// word 2 the print flags. The bits are translated one by one because the two sides use separate
// constants.
PropinSetup PropinSetupOf(const NewSetup& s) {
  PropinSetup p;
  if (s.propinFlags & kPropinElCharge) p.options[0] |= kPropElCharge;
  if (s.propinFlags & kPropinSolvent) p.options[0] |= kPropSolvent;
  if (s.jobFlags & kJobLogP) p.options[1] |= kPropLogP;
  if (s.printFlags & kPrintMO) p.options[2] |= kPropPrintMO;
  if (s.printFlags & kPrintThermo) p.options[2] |= kPropThermo;
  if (s.printFlags & kPrintFreq) p.options[2] |= kPropPrintFreq;
  if (s.printFlags & kPrintPop) p.options[2] |= kPropPopulation;
  p.optionText = s.optionLine;
  return p;
}

// Null texts are allowed: they become empty strings or leave the parameter at its default. The
// return value is the composer's mode, or kModeError when there is no buffer to write to.
int CmdList5(const char* newKeys, const char* oldKeys, const char* newProp, const char* oldProp, int graphicsCount,
             const char* graphicsInfo, const char* graphicsOptions, const char* hessianWord, const char* orbitalWord,
             const int* elementCounts, int charge, int multiplicity, int archiveState, int oldCharge,
             int oldMultiplicity, char* text, int textSize) {
  CmdListParams p;
  p.currentKeywords = newKeys ? newKeys : "";
  if (oldKeys) p.oldKeywords = oldKeys;
  if (newProp) p.currentPropertyInput = newProp;
  if (oldProp) p.oldPropertyKeywords = oldProp;
  p.graphicsCount = graphicsCount;
  if (graphicsInfo) p.graphicsInfo = graphicsInfo;
  p.hessianEntry = hessianWord ? hessianWord : "";
  p.wavefunctionEntry = orbitalWord ? orbitalWord : "";
  // The caller's array starts with hydrogen at index 0, while atomCounts is indexed by atomic
  // number. An array passed here must therefore hold 102 entries.
  for (int z = 1; elementCounts && z <= 102; ++z) p.atomCounts[static_cast<size_t>(z)] = elementCounts[z - 1];
  p.charge = charge;
  p.multiplicity = multiplicity;
  p.archiveStatus = archiveState;
  p.archivedCharge = oldCharge;
  p.archivedMultiplicity = oldMultiplicity;
  CmdListOptions o;
  if (graphicsOptions) o.graphicsOptions = graphicsOptions;
  o.versionWords = {kCalcVersionWords[0], kCalcVersionWords[1], kCalcVersionWords[2]};
  o.reuseMode = kModeReuse;
  if (text == nullptr || textSize <= 0) return kModeError;
  // The buffer holds an empty string even if the composer writes nothing.
  text[0] = '\0';
  // The list's numbers are read by the runners: decimal points whatever the user's locale.
  const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // uselocale changes the calling thread only, so other threads keep their number format. If
  // newlocale failed, the list is composed under the current locale.
  const locale_t previous = cLocale ? ::uselocale(cLocale) : static_cast<locale_t>(0);
  const int mode = CmdList2(p, o, text, textSize);
  // The old locale must be back in place before the C one is freed, since a locale still in use
  // may not be freed.
  if (previous) ::uselocale(previous);
  if (cLocale) ::freelocale(cLocale);
  return mode;
}

// Copies arguments into a request and the answer into a TaskExpansion, field by field. The names
// differ between the two sides: keysChanged becomes recompute, jobStepCount comes from mainChain
// and stepCount from chained.
TaskExpansion getTasksU(const std::string& line, const std::string& method, const char* newProp, const char* oldProp,
                        bool keysChanged, bool propsNeeded, bool hessianUsable, bool wavefnUsable, const int* rowCounts,
                        bool openShell, double totalMass) {
  JobTasksRequest rq;
  rq.keywords = line;
  rq.method = method;
  rq.propertyInput = newProp;
  rq.oldPropertyKeywords = oldProp;
  rq.recompute = keysChanged;
  rq.propertyDue = propsNeeded;
  rq.hessianUsable = hessianUsable;
  rq.wavefunctionUsable = wavefnUsable;
  rq.atomGroups = rowCounts;
  rq.molecularWeight = totalMass;
  rq.openShell = openShell;
  const JobTasks jt = GetJobTasks(rq);
  TaskExpansion t;
  t.taskText = jt.taskLines;
  t.nameList = jt.tagList;
  t.summary = jt.summary;
  t.entryCount = jt.lines;
  t.jobStepCount = jt.mainChain;
  t.stepCount = jt.chained;
  t.saveFiles = jt.saveFiles;
  t.status = jt.status;
  return t;
}

// Two results come back: *mode receives what CmdList5 returned, and the return value is the
// history's read status or an earlier error. On an early error neither *mode nor text is written.
int RunCmdList(const MoleculeRecord* m, const NewSetup* setup, const CmdListHistory& history, int* mode, char* text,
               int textSize) {
  if (setup == nullptr) return -50;
  QVStringBuf* keys = nullptr;
  if (const int e = ComposeQUORVELKeywordsLine(setup, &keys)) {
    // The buffer is disposed of on this path too, as it may have been allocated before the error.
    DisposeQVString(&keys);
    return e;
  }
  // The text is copied into a string first, because the buffer is gone after the next line.
  const std::string newKeys = GetQVStringBuffer(keys);
  DisposeQVString(&keys);
  std::string propin;
  if (const int e = composePropin(m, PropinSetupOf(*setup), propin)) return e;
  const int graphicsCount = 0;  // no surfaces yet

  int counts[102] = {};
  const StructureRecord* s = m ? m->mainStructure : nullptr;
  for (int i = 0; s && i < s->centerCount; ++i) {
    // Water gives counts[0] = 2 and counts[7] = 1. Atoms with numbers outside 1 to 102 are left
    // out, which keeps the index in range.
    const int z = s->centers[i]->atomicNumber;
    if (z >= 1 && z <= 102) ++counts[z - 1];
  }
  int state = setup->archiveState;
  std::string hessian = setup->archiveHessianWord, orbital = setup->archiveOrbitalWord;
  std::optional<std::string> oldKeys = history.oldKeywords, oldProp = history.oldPropertyKeywords;
  const int result = history.readStatus;
  // State -1 is kept only if the history was read without error; otherwise it becomes 0.
  if (result != 0 && state == -1) state = 0;
  // Any one of these three change bits makes the earlier results unusable. Old keywords, property
  // keywords and both archive words are dropped together, so the composer is not handed a partial
  // history.
  if (m && (m->changeFlags & (0x1 | 0x2 | 0x4))) {
    oldKeys.reset();
    oldProp.reset();
    hessian.clear();
    orbital.clear();
    state = kArchiveNone;
  }
  // An absent history text goes in as null, which CmdList5 treats differently from an empty
  // string: it leaves the parameter at its default.
  const int mo = CmdList5(newKeys.c_str(), oldKeys ? oldKeys->c_str() : nullptr, propin.c_str(),
                          oldProp ? oldProp->c_str() : nullptr, graphicsCount, nullptr, nullptr, hessian.c_str(),
                          orbital.c_str(), counts, setup->charge, setup->multiplicity, state, setup->charge,
                          setup->multiplicity, text, textSize);
  if (mode) *mode = mo;
  return result;
}

}  // namespace qv::calc
