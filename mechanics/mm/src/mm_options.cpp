// Option defaults and the per-atom force-field type hints.
#include "qv/mm/mm_molecule.h"

#include <cstdlib>
#include <cstring>

namespace qv::mm {

namespace {

// Holds the force-field trait table, the option defaults and the code that records atom type
// hints. init_FF resets a molecule and has to run before keywords are read, since it overwrites
// the options and flags; it ends its option part by copying the cut-offs through deriveCutoffs.
// Atom type hints are stored as negative words in the per-atom array, either holding a number
// directly or pointing to a row of a text list.
struct TraitsRow {
  std::int32_t first, last;
  ForceFieldTraits traits;
};
// mmff, sybylPairs, harmonicBends, amber, sixTwelve, polarisable, mm4, mm4Restricted
constexpr TraitsRow kTraits[] = {
    {0, 0, {true, false, false, false, false, false, false, false}},      // none
    {1, 1, {false, true, false, false, false, false, false, false}},      // XONLY
    {10, 10, {true, false, false, false, false, false, false, false}},    // MMFF94
    {11, 11, {true, false, false, false, true, false, false, false}},     // MMFFUB
    {20, 20, {false, true, true, false, false, false, false, false}},     // SYBYL
    {40, 40, {false, false, true, false, true, false, false, false}},     // CHARMM
    {50, 50, {false, false, true, true, true, false, false, false}},      // AMBER
    {51, 55, {false, false, true, true, true, true, false, false}},       // AMBER, polarisable
    {56, 59, {false, false, false, false, false, true, false, false}},    // polarisable only
    {128, 129, {false, false, false, false, false, false, true, true}},   // MM4 external, internal 1
    {130, 138, {false, false, false, false, false, false, true, false}},  // the other MM4 modes
};
// The answer for codes in no row, with every trait false.
constexpr ForceFieldTraits kNoTraits{};

}  // namespace

const ForceFieldTraits& traitsOf(ForceField f) {
  const std::int32_t code = codeOf(f);
  // Both ends of a row are included: code 53 falls in the row 51 to 55, while 12 matches none. The
  // reference points to static data and stays valid.
  for (const TraitsRow& row : kTraits)
    if (code >= row.first && code <= row.last) return row.traits;
  return kNoTraits;
}

void deriveCutoffs(const MmOptions& o, MmCutoffs& c) {
  c.cutTouch = o.touchVdw;
  c.cutNear = o.nearCut;
  c.cutFar = o.farCut;
  // The option is a percentage and the cut-off a fraction: the default 10 becomes 0.1.
  c.cutBuffer = o.bufferPct / 100.0;
  c.cutVdwOn = o.vdwOn;
  c.cutVdwOff = o.vdwOff;
  c.cutElecOn = o.elecOn;
  c.cutElecOff = o.elecOff;
  c.cutGridStep = o.gridStep;
  c.cutGridAlpha = o.gridAlpha;
}

void init_FF(MmMolecule* mol) {
  MmOptions& o = mol->opts;
  // Fields not named below get the initial values of MmOptions, so nothing from an earlier setup
  // remains.
  o = MmOptions{};
  o.distTol = 0.0005;
  o.symTol = 0.008;
  o.maxOptCycles = 25;
  o.minModeA = 7;
  o.minModeB = 6;
  // Above this many atoms the sanity check turns symmetry off, and an optimisation with scheme 0
  // gets scheme 4.
  o.maxSymAtoms = 75;
  o.touchVdw = 1.2;
  o.nearCut = 8.5;
  o.farCut = 12.0;
  o.bufferPct = 10.0;
  o.vdwOn = 7.0;
  o.vdwOff = 9.5;
  // Far above the 2e16 that the sanity checks compare with, so by default charges count as having
  // no cut-off and the box-width test is skipped.
  o.elecOn = 2e32;
  o.elecOff = 4e32;
  o.optSpareD1 = -1.0;
  o.optSpareD2 = -1.0;
  o.gridStep = 4.0;
  o.gridAlpha = 0.5;
  o.aromOopSum = 5.0;
  o.printEvery = 10;
  o.refreshTime = 0.25;
  o.dynStep = 0.001;
  o.dynTemp = 300.0;
  o.hEnsemble = -1;
  o.dynParamA = 0.005;
  o.dynParamB = 100.0;
  o.wallSigma = 0.1;
  o.wallEps = 0.0001;
  o.tsFraction = 0.5;
  // The cut-offs are a separate copy, so this has to follow the option values above; a later
  // change to the options does not reach them by itself.
  deriveCutoffs(o, mol->cutoffs);

  mol->runFlags = 0;
  mol->modelFlags = 0;
  mol->rebuildFlag = 1;
  mol->boxSize[0] = mol->boxSize[1] = mol->boxSize[2] = 0;
  mol->checkpointEvery = 0;
  mol->maxCheckpoints = 0;
  mol->solventBoxPath[0] = 0;
  mol->multiStep[0] = mol->multiStep[1] = 0;
  mol->shakeTol = 1e-8;
  mol->thermostatQ = -1.0;
  mol->barostatW = -1.0;
  mol->flagCollisions = 0;
  mol->flagHBonds = 0;
  mol->randomSeed = -1;
  mol->dynStateI0 = -1;
  mol->dynStateI1 = 0;
  mol->dynStateKinetic = 0;
  mol->dynStateFactor = 2.0;
  mol->dynStateI2 = 0;
  std::memset(mol->dynStateD, 0, sizeof mol->dynStateD);
  mol->dynStateBig = 247846.6;
  for (double& d : mol->dynStateMid) d = 2478.466;
  std::memset(mol->dynStateD2, 0, sizeof mol->dynStateD2);
  std::memset(mol->dynStateBytes, 0, sizeof mol->dynStateBytes);
  mol->thermoState[0] = mol->thermoState[1] = 0;
  mol->thermoBig = 247846.6;
  std::memset(mol->baroState, 0, sizeof mol->baroState);
  mol->baroI = 0;
  std::memset(mol->baroTensor, 0, sizeof mol->baroTensor);
  std::memset(mol->baroMore, 0, sizeof mol->baroMore);
  mol->referenceTemp = 298.15;
  mol->dynScale = 1.0;
  mol->nbTrackI = 0;
  mol->nbTrackD = 0;
  mol->nbTrackEvery = 10;
  mol->groupStateD = 0;
  mol->groupStateI = -1;
  mol->hbondCut = 7.0;
  // Assigning fresh lists drops any pairs kept from an earlier use of the molecule.
  mol->pairListA = PairList{};
  mol->pairListB = PairList{};
  mol->orientationState = 0;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(mol->orientation, identity, sizeof identity);
  mol->charge = 0;
  mol->multiplicity = 1;
}

void addAtomTypeHint(std::int32_t atomIndex, const char* text, std::vector<char>* hintList, std::int32_t* hintCount,
                     std::int32_t* hintCapacity, std::int32_t* typeWords) {
  if (!text) return;
  // The opening quote is skipped here, so a quoted number is still read as a number below.
  const bool quoted = text[0] == '"';
  if (quoted) ++text;
  // A number needs an atom to belong to; with a negative index the text goes to the list only.
  if (atomIndex >= 0 && typeWords && text[0] >= '0' && text[0] <= '9') {
    const long n = std::strtol(text, nullptr, 10);
    if (n > 0 && n < 1000000) {
      // Type 5 is stored as -1005. Values outside 1 to 999999 fall through and are kept as text.
      typeWords[atomIndex] = -(1000 + static_cast<std::int32_t>(n));
      return;
    }
  }
  if (!hintList || !hintCount || !hintCapacity) return;
  *hintCount += 1;
  // The capacity grows 0, 10, 30, 70, so repeated hints seldom resize the list.
  if (*hintCount > *hintCapacity) {
    *hintCapacity = 2 * *hintCapacity + 10;
    hintList->resize(static_cast<std::size_t>(*hintCapacity) * kHintWidth, 0);
  }
  // Taken after the resize, which may move the storage and leave an earlier pointer dangling.
  char* slot = hintList->data() + static_cast<std::size_t>(*hintCount - 1) * kHintWidth;
  std::memset(slot, 0, kHintWidth);
  // The cleared row and the one byte held back keep the text terminated when it is cut to fit.
  std::strncpy(slot, text, kHintWidth - 1);
  const std::size_t len = std::strlen(slot);
  if (quoted && len > 0 && slot[len - 1] == '"') slot[len - 1] = 0;
  // The count is one-based here, so the third text hint gives -2003 and its row is 2.
  if (atomIndex >= 0 && typeWords) typeWords[atomIndex] = -(2000 + *hintCount);
}

}  // namespace qv::mm
