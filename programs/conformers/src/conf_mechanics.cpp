/*
 * Runs the conformer search's force-field calculations on one mechanics molecule kept for the job.
 * init builds that molecule from the job's atoms and bonds and has to succeed before any run.
 * minimize is the shared path: coordinates go in, doMinimize runs, and the coordinates and energy
 * come back. minimizeConstrained and frequencies prepare the same molecule and then call minimize,
 * so its capture, solvation and status rules hold for them too.
 */
#include "conf_mechanics.h"

#include <cstring>

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_driver.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/keywords/method_family.h"
#include "qv/text/text_helpers.h"

namespace qv::inline conf {
namespace {
constexpr double kRestraintForce = 100000.0;  // kcal/mol per unit squared: the value is held
bool gCapturing = false;  // process-wide: one job per process
}  // namespace

void beginMechanicsCapture() { gCapturing = true; }
void endMechanicsCapture() { gCapturing = false; }
void stopMechanicsCapture() { gCapturing = false; }
bool mechanicsCaptureActive() { return gCapturing; }

ConfMechanics::ConfMechanics() = default;
ConfMechanics::~ConfMechanics() {
  if (mol_) freeMmMolecule(mol_);
}

std::vector<double> ConfMechanics::partialCharges() const {
  if (!mol_ || !mol_->calcData) return {};
  return mol_->calcData->partialCharges;
}

// Starts from the force-field word and appends the keyword tokens that match the list. With
// methodWord "MMFFAQ" and subJobMode 0, the text "LONGVDW CONFSEED=5" gives "MMFFAQ LONGVDW".
std::string ConfMechanics::mechanicsKeywords(const ConfJob& job) {
  // Only the force fields of this program run here; the pre-optimisation before another
  // method's sub-job uses MMFF94.
  std::string out = job.methodWord.empty() || job.subJobMode != 0 ? "MMFF94" : job.methodWord;
  const char* p = job.keywordText.c_str();
  char token[164], value[164];
  while ((p = nextKeyToken(p, token, value, sizeof token)) != nullptr) {
    if (tokcmp("LONGVDW|SHORTVDW|POSTSOLVENT=*|SOLVENT=*|DIELEC*", token) == 1) {
      out += ' ';
      out += token;
    }
  }
  return out;
}

int ConfMechanics::init(const ConfJob& job) {
  const int n = static_cast<int>(job.atoms.size());
  std::int32_t status = 0;
  const std::string keys = mechanicsKeywords(job) + " OPT" + (job.dyncons.empty() ? "" : " CONSTRAIN");
  beginMechanicsCapture();
  const int cons = static_cast<int>(job.dyncons.size());
  // Room for one constraint per profile coordinate is reserved here. mol_ owns the molecule from
  // this point, so the early returns below need no cleanup: the destructor frees it.
  mol_ = createMmMolecule(n, cons, "", &status);
  if (!mol_ || status != 0 || setMmKeys(mol_, keys.c_str()) != 0) {
    stopMechanicsCapture();
    return kConfFailed;
  }
  for (int i = 0; i < n; ++i) {
    const ConfAtom& a = job.atoms[i];
    const double xyz[3] = {a.x, a.y, a.z};
    // The mechanics molecule numbers atoms from 1 and the job from 0, hence the + 1 here and for
    // the bonds.
    if (setMmAtom(mol_, i + 1, a.element, a.label.c_str(), nullptr, xyz, a.frozen) != 0) {
      stopMechanicsCapture();
      return kConfFailed;
    }
  }
  for (const ConfBond& b : job.bonds)
    if (setMmBond(mol_, b.a + 1, b.b + 1, b.type) != 0) {
      stopMechanicsCapture();
      return kConfFailed;
    }
  stopMechanicsCapture();
  addSolvation_ = (job.optionBits & kBitPostSolvent) != 0 || tokcmp("MMFFAQ", job.methodWord.c_str()) == 1;
  return 1;
}

int ConfMechanics::minimize(std::vector<double>& xyz, double& energy, bool optimise) {
  if (!mol_) return kConfFailed;
  const int n = mol_->atomCount;
  // xyz must hold at least 3 values for each atom of the molecule.
  std::copy(xyz.begin(), xyz.begin() + 3 * n, mol_->coords.begin());
  if (optimise) mol_->runFlags |= RUN_OPTIMIZE;
  else mol_->runFlags &= ~RUN_OPTIMIZE;
  // A failed pass must not leave an earlier run's solvation energy behind.
  mol_->auxResult = 0;
  solvation_ = 0;
  beginMechanicsCapture();
  const std::int32_t w = doMinimize(mol_);
  stopMechanicsCapture();
  // Results 0, 1 and 2 leave usable coordinates. Any other returns before the copy below, so the
  // caller's xyz and energy keep their old values.
  if (w != 0 && w != 1 && w != 2) return kConfFailed;
  std::copy(mol_->coords.begin(), mol_->coords.begin() + 3 * n, xyz.begin());
  // The final pass leaves the total without solvation and the solvation energy beside it.
  if ((mol_->opts.postSolvation & MOD_SOLVMODEL_MASK) != 0) solvation_ = mol_->auxResult;
  energy = mol_->currentEnergy + (addSolvation_ ? solvation_ : 0.0);
  // An energy within 1e-15 of zero becomes a tiny negative number, because analyzePopulation takes
  // nonzero energies and would pass over an exact zero.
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
  // Stricter than minimize: -33 counts as a failure here too.
  if (r != 1) return kConfFailed;
  hessian = mol_->denseHessian;
  return 1;
}

// targets runs parallel to cons and needs at least as many entries.
int ConfMechanics::minimizeConstrained(std::vector<double>& xyz, double& energy,
                                       const std::vector<DynamicConstraint>& cons, const std::vector<double>& targets,
                                       bool optimise) {
  if (!mol_) return kConfFailed;
  resetMmCons(mol_, 0);
  for (std::size_t i = 0; i < cons.size(); ++i) {
    const DynamicConstraint& d = cons[i];
    // Unused atoms are -1 and become 0 after the + 1: a bond between atoms 0 and 1 is passed as 1,
    // 2, 0, 0 with CONS_DISTANCE.
    const int type = d.k < 0 ? CONS_DISTANCE : (d.l < 0 ? CONS_ANGLE : CONS_DIHEDRAL);
    if (setMmCons(mol_, d.i + 1, d.j + 1, d.k + 1, d.l + 1, targets[i], type) != 0) return kConfFailed;
    mol_->constraints[mol_->consCount - 1].value2 = kRestraintForce;
  }
  mol_->rebuildFlag = 1;
  const int r = minimize(xyz, energy, optimise);
  // The restraints go again after the run, and the rebuild flag is set once more, so that a later
  // plain minimize is not held at these targets.
  resetMmCons(mol_, 0);
  mol_->rebuildFlag = 1;
  return r;
}

}  // namespace qv::inline conf
