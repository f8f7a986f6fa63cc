#include "conf_mechanics.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "qv/common/messages.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/keywords/method_family.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/mm_sanity.h"
#include "qv/mm/read_keys.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::mmdriver::doMinimize;
using qv::mmdriver::readCentreLine;
using qv::mm::checkMmSanity;
using qv::mm::CONS_ANGLE;
using qv::mm::CONS_DIHEDRAL;
using qv::mm::CONS_DISTANCE;
using qv::mm::createMmMolecule;
using qv::mm::MOD_SOLVMODEL_MASK;
using qv::mm::resetMmCons;
using qv::mm::RUN_OPTIMIZE;
using qv::mm::setMmAtom;
using qv::mm::setMmCons;
using qv::mm::setMmKeys;
using qv::mm::setMMpropDict;
using qv::text::nextKeyToken;
using qv::text::tokcmp;

namespace qv::conformers {
namespace {
constexpr double kRestraintForce = 100000.0;  // kcal/mol per unit squared: the value is held
// Process-wide: one job per process.
bool gCapturing = false;
std::string gCaptured;
int gRuns = 0;
}  // namespace

void beginMechanicsCapture() {
  // Each run's text starts with its number, so a failure shows which run it came from.
  ++gRuns;
  char head[64];
  std::snprintf(head, sizeof head, "------- internal mechanics run %d -----\n", gRuns);
  gCaptured = head;
  gCapturing = true;
}
void endMechanicsCapture() {
  gCapturing = false;
  printCapturedMechanicsText();
}
void stopMechanicsCapture() { gCapturing = false; }
bool mechanicsCaptureActive() { return gCapturing; }
void captureMechanicsText(const char* text) {
  if (gCapturing && text) gCaptured += text;
}
void printCapturedMechanicsText() {
  if (!gCaptured.empty()) jobPrintf("%s", gCaptured.c_str());
}

std::string mechanicsKeywordRefusal(const std::string& keywords) {
  // A check, not a run: the runs keep their numbers.
  gCaptured.clear();
  gCapturing = true;
  const bool taken = mm::isMMkeyword(keywords.c_str()) == 1;
  gCapturing = false;
  const std::string said = std::move(gCaptured);
  gCaptured.clear();
  if (taken) return {};
  jobPrintf("%s", said.c_str());
  // The first line the mechanics code said is its reason.
  const std::size_t begin = said.find_first_not_of(" \n\r\t");
  if (begin == std::string::npos) return "Invalid mechanics keywords";
  const std::size_t end = said.find('\n', begin);
  std::string reason = said.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r')) reason.pop_back();
  return reason;
}

ConfMechanics::ConfMechanics() : field_(std::make_unique<mmdriver::MmffServices>()) {}
ConfMechanics::~ConfMechanics() {
  if (mol_) freeMmMolecule(mol_);
}

std::vector<double> ConfMechanics::partialCharges() const {
  if (!mol_ || !mol_->calcData) return {};
  return mol_->calcData->partialCharges;
}

std::string ConfMechanics::mechanicsKeywords(const ConfJob& job) {
  // Only the force fields of this program run here; the pre-optimisation before another
  // method's sub-job uses MMFF94.
  std::string out = job.methodWord.empty() || job.subJobMode != 0 ? "MMFF94" : job.methodWord;
  const char* p = job.keywordText.c_str();
  char token[164], value[164];
  while ((p = nextKeyToken(p, token, value, sizeof token)) != nullptr) {
    // PARTIAL and USEFROZ* keep the FROZEN section's atoms where they are.
    if (tokcmp("LONGVDW|SHORTVDW|POSTSOLVENT=*|SOLVENT=*|DIELEC*|PARTIAL|USEFROZ*", token) == 1) {
      out += ' ';
      out += token;
    }
  }
  return out;
}

int ConfMechanics::init(const ConfJob& job) {
  const int n = static_cast<int>(job.atoms.size());
  std::int32_t status = 0;
  printLevel_ = job.printLevel;
  const std::string keys = "PRINTLEV=1 " + mechanicsKeywords(job) + " OPT" +
                           (job.dyncons.empty() ? "" : " CONSTRAIN") + " " + unitsKeyword(job.energyUnits);
  beginMechanicsCapture();
  const int cons = static_cast<int>(job.dyncons.size());
  // Room for a trial's held torsions: one per rotor, two per ring flip.
  const int room =
      cons + static_cast<int>(job.constraints.size() + job.bonds.size() + 2 * job.atoms.size()) + 10;
  fileConstraints_ = job.constraints;
  looseTrials_ = (job.optionBits & kBitNewSys) && job.pruneMethod > 10 && job.equilibrium == 1;
  mol_ = createMmMolecule(n, room, "", &status);
  if (!mol_ || status != 0 || setMmKeys(mol_, keys.c_str()) != 0) {
    stopMechanicsCapture();
    printCapturedMechanicsText();
    return kConfFailed;
  }
  for (int i = 0; i < n; ++i) {
    const ConfAtom& a = job.atoms[i];
    const double xyz[3] = {a.x, a.y, a.z};
    if (setMmAtom(mol_, i + 1, a.element, a.label.c_str(), nullptr, xyz, a.frozen) != 0) {
      stopMechanicsCapture();
      printCapturedMechanicsText();
      return kConfFailed;
    }
  }
  for (const ConfBond& b : job.bonds)
    if (setMmBond(mol_, b.a + 1, b.b + 1, b.type) != 0) {
      stopMechanicsCapture();
      printCapturedMechanicsText();
      return kConfFailed;
    }
  // Under USEPHAR every trial is laid onto the template; one not matching it is no conformer.
  if ((job.optionBits & kBitUsePharm) && job.pharmacophore == 1) {
    if (job.cfdTemplateLines.empty()) {
      jobPrintf(" ERROR: No phamacaphore template read in\n");
      stopMechanicsCapture();
      printCapturedMechanicsText();
      return kConfFailed;
    }
    for (const std::string& line : job.cfdTemplateLines)
      if (readCentreLine(mol_, true, line.c_str()) != 0) {
        stopMechanicsCapture();
        printCapturedMechanicsText();
        return kConfFailed;
      }
    alignTrials_ = true;
  }
  stopMechanicsCapture();
  addSolvation_ = (job.optionBits & kBitPostSolvent) != 0 || tokcmp("MMFFAQ", job.methodWord.c_str()) == 1;
  return 1;
}

bool ConfMechanics::setConstraints(const std::vector<HeldTorsion>& holds) {
  resetMmCons(mol_, 0);
  // The file's constraints first: under THAW=n only the last n (the holds) are released.
  for (const ConfConstraint& c : fileConstraints_)
    if (setMmCons(mol_, c.i + 1, c.j + 1, c.k + 1, c.l + 1, c.target, 0) != 0) return false;
  for (const HeldTorsion& h : holds)
    if (setMmCons(mol_, h.a + 1, h.b + 1, h.c + 1, h.d + 1, h.degrees, 0) != 0) return false;
  return true;
}

const char* ConfMechanics::unitsKeyword(int energyUnits) {
  return energyUnits == 0 ? "DEFUNITS=KCAL" : energyUnits == 2 ? "DEFUNITS=AU" : "DEFUNITS=KJ";
}

int ConfMechanics::run(bool optimise, const std::string& keys, const std::vector<HeldTorsion>* holds) {
  mm::MmMolecule& m = *mol_;
  const mm::MmOptions opts = m.opts;
  const std::uint32_t runFlags = m.runFlags, modelFlags = m.modelFlags;
  const std::int32_t cycles = m.maxCycles, cons = m.consCount;
  if (optimise)
    m.runFlags |= RUN_OPTIMIZE;
  else
    m.runFlags &= ~RUN_OPTIMIZE;
  // A failed pass must not leave an earlier run's solvation energy behind.
  m.auxResult = 0;
  solvation_ = 0;
  const bool show = printLevel_ > 2;
  if (show)
    jobPrintf("\n------ Begin Mechanics Run -----\n");
  else
    beginMechanicsCapture();
  std::int32_t w = 0;
  const char* refused = nullptr;
  // Constraints before the keywords: clearing them clears a THAW=n count as well.
  if (holds && !setConstraints(*holds)) {
    refused = " Problem with mechanics keywords\n";
  } else if (!keys.empty() && setMmKeys(mol_, keys.c_str()) != 0) {
    refused = "!!! Error inside mechanics run reading kewords:\n";
  }
  // The keyword check settles the tolerances and cycle limit the driver's convergence tests use.
  if (!refused && checkMmSanity(mol_) != 0) refused = " Problem with mechanics keywords\n";
  if (!refused) w = doMinimize(*field_, mol_);
  if (!show) stopMechanicsCapture();
  if (refused) {
    w = -1;
    jobPrintf("%s", refused);
    if (!show) printCapturedMechanicsText();
  }
  if (show) jobPrintf("------ End Mechanics Run -----\n");
  // Without solvation parameters the mechanics drops the post-solvation term; put back, it would
  // run the next trial's final single point with a solvation model that has nothing to compute.
  const bool dropped =
      (opts.postSolvation & MOD_SOLVMODEL_MASK) != 0 && (m.opts.postSolvation & MOD_SOLVMODEL_MASK) == 0;
  m.opts = opts;
  if (dropped && !solvationDropped_) {
    solvationDropped_ = true;
    addSolvation_ = false;
    jobPrintf(" No solvation parameters for this molecule: energies are without the post-solvation term\n");
  }
  if (solvationDropped_) m.opts.postSolvation = 0;
  m.runFlags = runFlags;
  m.modelFlags = modelFlags;
  m.maxCycles = cycles;
  if (holds)
    resetMmCons(mol_, 0);
  else
    m.consCount = cons;
  return w;
}

int ConfMechanics::minimize(std::vector<double>& xyz, double& energy, bool optimise,
                            const TrialHolds* trial) {
  if (!mol_) return kConfFailed;
  const int n = mol_->atomCount;
  std::copy(xyz.begin(), xyz.begin() + 3 * n, mol_->coords.begin());
  std::string keys;
  if (optimise && trial) {
    // Held torsions are thawed once the rest has relaxed, or held to the end.
    // The file's constraints stay to the end: only the holds after them are thawed.
    char how[32] = "CONSTRAIN";
    if (trial->thaw && fileConstraints_.empty())
      std::snprintf(how, sizeof how, "THAW");
    else if (trial->thaw && !trial->torsions.empty())
      std::snprintf(how, sizeof how, "THAW=%zu", trial->torsions.size());
    // A large library search keeps the cycle limit of the mechanics code and loosens the
    // distance test instead.
    char limit[32];
    if (looseTrials_)
      std::snprintf(limit, sizeof limit, "TOLB=.005");
    else
      std::snprintf(limit, sizeof limit, "OPTCYCLE=%d", trialCycles(n));
    char text[160];
    std::snprintf(text, sizeof text, "%s %s INITIALE=%.10g%s", limit, how, trial->initialEnergy,
                  alignTrials_ ? " TESTALIGN=2" : "");
    keys = text;
  }
  return takeResult(run(optimise, keys, optimise && trial ? &trial->torsions : nullptr), xyz, energy);
}

int ConfMechanics::minimizeHolding(std::vector<double>& xyz, double& energy, const std::vector<char>& held) {
  if (!mol_) return kConfFailed;
  const int n = mol_->atomCount;
  const std::vector<std::int32_t> movable = mol_->movable;
  // A pass that starts far from the minimum (atoms just put back) can stop short of it: passes
  // are repeated while they still lower the energy.
  int result = kConfFailed;
  double last = 0;
  for (int pass = 0; pass < 4; ++pass) {
    std::copy(xyz.begin(), xyz.begin() + 3 * n, mol_->coords.begin());
    for (int i = 0; i < n; ++i) mol_->movable[i] = held[i] ? 0 : 1;
    // The minimiser's variables follow the frozen atoms: they are set up again for this run and the next.
    mol_->rebuildFlag = 1;
    const std::int32_t w = run(true, "PARTIAL", nullptr);
    mol_->movable = movable;
    mol_->rebuildFlag = 1;
    result = takeResult(w, xyz, energy);
    if (result != 1 && result != -33) return result;
    // The held run leaves out the pairs of held atoms: the energy is the whole molecule's.
    const int r = minimize(xyz, energy, false);
    if (r != 1) return r;
    if (pass > 0 && last - energy < 1e-6) break;
    last = energy;
  }
  return result;
}

int ConfMechanics::takeResult(std::int32_t w, std::vector<double>& xyz, double& energy) {
  const int n = mol_->atomCount;
  // A trial that does not fit the template is no conformer, whatever the run's code.
  if (alignTrials_ && mol_->templateUnmatched) return kConfNoTemplateMatch;
  // 2 out of cycles, 13 stopped early above the energy limit, 20 numerically uncertain.
  if (w != 0 && w != 2 && w != 13 && w != 20) return kConfFailed;
  std::copy(mol_->coords.begin(), mol_->coords.begin() + 3 * n, xyz.begin());
  // The final pass leaves the total without solvation and the solvation energy beside it.
  if ((mol_->opts.postSolvation & MOD_SOLVMODEL_MASK) != 0) solvation_ = mol_->auxResult;
  energy = mol_->currentEnergy + (addSolvation_ ? solvation_ : 0.0);
  if (energy * energy <= 1e-30) energy = -1e-24;
  return w == 0 ? 1 : -33;
}

int ConfMechanics::frequencies(std::vector<double>& xyz, double& energy, std::vector<double>& hessian,
                               std::unique_ptr<io::PropEntry>* dict) {
  if (!mol_) return kConfFailed;
  beginMechanicsCapture();
  const bool keys = setMmKeys(mol_, "FREQ DO_PROPARC") == 0;
  stopMechanicsCapture();
  if (!keys) return kConfFailed;
  setMMpropDict(mol_, dict);
  mol_->rebuildFlag = 1;
  const int r = minimize(xyz, energy, false);
  if (r != 1) return kConfFailed;
  hessian = mol_->denseHessian;
  return 1;
}

int ConfMechanics::minimizeConstrained(std::vector<double>& xyz, double& energy,
                                       const std::vector<DynamicConstraint>& cons,
                                       const std::vector<double>& targets, bool optimise) {
  if (!mol_) return kConfFailed;
  resetMmCons(mol_, 0);
  // The file's constraints hold at every point as well.
  for (const ConfConstraint& c : fileConstraints_)
    if (setMmCons(mol_, c.i + 1, c.j + 1, c.k + 1, c.l + 1, c.target, 0) != 0) return kConfFailed;
  for (std::size_t i = 0; i < cons.size(); ++i) {
    const DynamicConstraint& d = cons[i];
    const int type = d.k < 0 ? CONS_DISTANCE : (d.l < 0 ? CONS_ANGLE : CONS_DIHEDRAL);
    if (setMmCons(mol_, d.i + 1, d.j + 1, d.k + 1, d.l + 1, targets[i], type) != 0) return kConfFailed;
    mol_->constraints[mol_->consCount - 1].value2 = kRestraintForce;
  }
  mol_->rebuildFlag = 1;
  const int r = minimize(xyz, energy, optimise);
  resetMmCons(mol_, 0);
  mol_->rebuildFlag = 1;
  return r;
}

}  // namespace qv::conformers
