// The interactive minimiser over the mechanics library's threaded run (mode 2): the worker
// publishes under the mechanics molecule's lock and stops cooperatively when asked; the main
// thread copies under the same lock and draws after releasing it.
#include "qv/builder/minimizer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qv/builder/units.h"
#include "qv/common/clocks.h"
#include "qv/common/messages.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/minimiser/run_modes.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_sanity.h"
#include "qv/posix/posix.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::editsOf;
using qv::molecule::EnergyRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::builder {

namespace {

// The debug file of the run under way: the mechanics library's output sink, a plain function,
// writes to it.
std::FILE* sDebugMinfp = nullptr;

void QVMinDebugOut(const char* text) {
  if (!sDebugMinfp || !text) return;
  std::fputs(text, sDebugMinfp);
  if (std::strlen(text) <= 1 && text[0] != ' ') std::fflush(sDebugMinfp);
}

std::string now() {
  char date[64] = {};
  std::int32_t n = 0;
  qv::common::dateStamp(date, &n, sizeof date);
  return std::string(date, static_cast<size_t>(n > 0 ? n : 0));
}

// Opens the debug file of a run when asked: true when the run's output goes to it.
bool MinDebugKeys(bool debug) {
  qv::common::activeRun().output.sink = nullptr;
  if (!debug) return false;
  const int fd = qv::posix::openNoFollow(minimizerDebugPath(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return false;
  sDebugMinfp = fdopen(fd, "a");
  if (!sDebugMinfp) {
    ::close(fd);
    return false;
  }
  std::fprintf(sDebugMinfp, "-- Interactive minimizer started %s ---\n", now().c_str());
  qv::common::activeRun().output.sink = &QVMinDebugOut;
  return true;
}

void closeDebug(double energy) {
  if (!sDebugMinfp) return;
  qv::common::activeRun().output.sink = nullptr;
  std::fprintf(sDebugMinfp, "Energy returned to FE was %.3g\n", energy);
  std::fprintf(sDebugMinfp, "-- Interactive minimizer terminated %s ---\n", now().c_str());
  std::fclose(sDebugMinfp);
  sDebugMinfp = nullptr;
}

// Copies the published coordinates into the atoms; the caller holds the lock.
void copyCoordinates(MoleculeRecord* m, const qv::mm::MmMolecule* mol) {
  StructureRecord* s = m->mainStructure;
  const size_t n = static_cast<size_t>(s->centerCount);
  if (mol->publishedCoords.size() < 3 * n) return;
  for (size_t i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    a->x = mol->publishedCoords[3 * i], a->y = mol->publishedCoords[3 * i + 1], a->z = mol->publishedCoords[3 * i + 2];
  }
}

// Out of cycles (2) and numerical uncertainty (20) still end at an energy; any other end code is
// a run that never minimised (no parameters, say): nothing of it reaches the molecule.
bool endedWithoutMinimising(int status, int endCode) {
  return status == 3 && endCode != 0 && endCode != 2 && endCode != 14 && endCode != 20;
}

void storeEnergy(MoleculeRecord* m, double kcal) {
  EnergyRecord* e = m->energies ? m->energies : NewEnergy(m);
  if (!e) return;
  e->energy = kcal * kKcalToHartree;
  SetupEnergyUnits("Molecular Mechanics", "MMFF", "", e);
}

// The molecule as the mechanics library takes it: its atoms, bonds, frozen atoms and the
// constraints it is minimised against, with the run's keywords. 0, or why it cannot run.
int mechanicsMoleculeOf(MoleculeRecord* m, const char* keywords, bool debug, qv::mm::MmMoleculePtr& out) {
  StructureRecord* s = m->mainStructure;
  std::int32_t status = 0;
  out.reset(qv::mm::createMmMolecule(s->centerCount, m->constraintCount, debug ? "OPT PRIVATEIO " : "OPT ", &status));
  if (!out) return 1;
  qv::mm::MmMolecule* mol = out.get();
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i + 1;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    const double xyz[3] = {a->x, a->y, a->z};
    qv::mm::setMmAtom(mol, i + 1, a->atomicNumber, "", nullptr, xyz, (a->flags & kCenterFrozen) ? 1 : 0);
  }
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    qv::mm::setMmBond(mol, static_cast<std::int32_t>(l->center1->scratchIndex),
                      static_cast<std::int32_t>(l->center2->scratchIndex), l->type);
  }
  for (int i = 0; i < m->constraintCount; ++i) {
    const ConstraintRecord* k = m->constraints[i];
    if (k->steps != 0) continue;  // profile constraints are not minimised against
    auto serial = [&](int j) { return k->constraintAtoms[j] ? static_cast<std::int32_t>(k->constraintAtoms[j]->scratchIndex) : 0; };
    switch (k->constraintKind & 0xFF) {
      case kConstraintDistance:
        qv::mm::setMmCons(mol, serial(0), serial(1), 0, 0, k->value, qv::mm::CONS_DISTANCE);
        break;
      case kConstraintAngle:
        qv::mm::setMmCons(mol, serial(0), serial(1), serial(2), 0, k->value, qv::mm::CONS_ANGLE);
        break;
      case kConstraintDihedral:
        qv::mm::setMmCons(mol, serial(0), serial(1), serial(2), serial(3), k->value, qv::mm::CONS_DIHEDRAL);
        break;
      default:
        break;
    }
  }
  qv::mm::setMmKeys(mol, keywords ? keywords : kMinimizeKeywords);
  if (debug) qv::mm::setMmKeys(mol, "PRINTLEV=3 PRINTCOORDS");
  if (std::int32_t code = qv::mm::checkMmSanity(mol)) return code;
  // Room for every atom before the thread starts, so the published array never moves.
  mol->publishedCoords.assign(3 * static_cast<size_t>(s->centerCount), 0.0);
  return 0;
}

}  // namespace

struct Minimizer::Run {
  qv::mm::MmMoleculePtr mol;
  MoleculeRecord* molecule = nullptr;
  int debug = 0;
  int lastIteration = -1;
  int atomCount = 0;
};

Minimizer::Minimizer() : field_(std::make_unique<qv::mmdriver::MmffServices>()) {}
// A run still going is stopped and waited for: its worker thread uses the force field.
Minimizer::~Minimizer() { stopRun(); }

std::int32_t Minimizer::minimise(qv::mm::MmMolecule* m) { return qv::mmdriver::doMinimize(*field_, m); }

std::string Minimizer::failureText(int endCode) const {
  const std::string reason = field_->lastFillFailureReason();
  const std::string folder = field_->lastFillFailureFolder();
  std::string text = reason.empty() ? "The minimization failed (code " + std::to_string(endCode) + ")." : reason;
  if (!folder.empty()) text += " " + folder;
  return text;
}

std::string minimizerDebugPath() {
  std::string dir;
  if (qv::posix::runtimeDirectory(dir) != 0) return std::string();
  return dir + "/QuorvelMinimizerOut.txt";
}

void Minimizer::forgetMinimizerParameters() { field_->forgetMmffTables(); }

// One run at a time uses the force field.
void Minimizer::stopRun() {
  if (!run_) return;
  qv::minimiser::interruptMinimizerThread(run_->mol.get());
  qv::minimiser::finishSharedRun(run_->mol.get());
  run_.reset();
  running_ = nullptr;
}

int Minimizer::StartMinimize(MoleculeRecord* m, const char* keywords, bool debug) {
  stopRun();
  std::unique_ptr<Run> run(new (std::nothrow) Run);
  if (!run) return -108;
  run->debug = MinDebugKeys(debug) ? 1 : 0;
  if (int code = mechanicsMoleculeOf(m, keywords, debug, run->mol)) {
    closeDebug(0);
    return code;
  }
  run->atomCount = m->mainStructure->centerCount;
  run->molecule = m;
  if (std::int32_t code = qv::minimiser::startSharedRun(
          2, run->mol.get(), nullptr, [this](qv::mm::MmMolecule* mol) { return minimise(mol); })) {
    closeDebug(0);
    return code;
  }
  editsOf(m).saveUndoGeometry(m);
  run_ = std::move(run);
  running_ = m;
  return 0;
}

int Minimizer::MinimizeNow(MoleculeRecord* m, const char* keywords, std::string* failure) {
  if (!m || !m->mainStructure || m->mainStructure->centerCount == 0) return 1;
  stopRun();
  qv::mm::MmMoleculePtr mol;
  if (int code = mechanicsMoleculeOf(m, keywords, false, mol)) {
    if (failure) *failure = failureText(code);
    return code;
  }
  // The interactive run's own road (the worker thread, joined at once), so a molecule minimised
  // here is the one the application's minimiser makes.
  if (std::int32_t code = qv::minimiser::startSharedRun(
          2, mol.get(), nullptr, [this](qv::mm::MmMolecule* each) { return minimise(each); }))
    return code;
  qv::minimiser::finishSharedRun(mol.get());
  const int endCode = mol->runResult;
  if (endedWithoutMinimising(mol->runStatus, endCode)) {
    if (failure) *failure = failureText(endCode);
    return endCode;
  }
  copyCoordinates(m, mol.get());
  orientLinks(m->mainStructure);
  return 0;
}

int Minimizer::CheckForMinimizeResults(MoleculeRecord* m, MinimizeProgress* progress) {
  if (!m || !run_ || run_->molecule != m) return 0;
  qv::mm::MmMolecule* mol = run_->mol.get();
  qv::minimiser::grabSharedMolecule(mol);
  const int status = mol->runStatus;
  const int iterations = mol->publishedStep;
  if (status <= 1 && (iterations == run_->lastIteration || iterations < 0)) {
    qv::minimiser::releaseSharedMolecule(mol);
    return 0;
  }
  run_->lastIteration = iterations;
  const int endCode = mol->runResult;
  const bool failed = endedWithoutMinimising(status, endCode);
  if (!failed && m->mainStructure->centerCount == run_->atomCount) copyCoordinates(m, mol);
  const double gradient = mol->publishedGradNorm;
  const double energy = mol->publishedEnergy;
  qv::minimiser::releaseSharedMolecule(mol);

  char text[96];
  std::snprintf(text, sizeof text, "Iterations: %3d    Gradient: %.4f", iterations, gradient);
  if (progress) {
    progress->iterations = iterations;
    progress->gradient = gradient;
    progress->stopped = status == 4;
    progress->message = std::string(text) + (status == 4 ? "(stopped)" : "");
  }
  for (int i = 0; i < m->mainStructure->linkCount; ++i) orientLink(m->mainStructure->links[i]);
  if (m->mainStructure->display.showHydrogenBonds) AddHydrogenBonds(m);
  if (status <= 1) return 1;

  // The run has ended.
  running_ = nullptr;
  qv::minimiser::finishSharedRun(mol);
  closeDebug(energy);
  if (failed) {
    if (progress) {
      progress->failed = true;
      progress->message = failureText(endCode);
    }
    run_.reset();
    return 2;
  }
  m->changeFlags |= 0x1;
  editsOf(m).geometryChange(m, "Undo Minimize");
  if (status != 4 && endCode != 14) storeEnergy(m, energy);
  run_.reset();
  return 2;
}

int Minimizer::WaitForMinimizer(MoleculeRecord* m) {
  if (!run_ || run_->molecule != m) return -1;
  running_ = m;
  qv::mm::MmMolecule* mol = run_->mol.get();
  qv::minimiser::finishSharedRun(mol);
  closeDebug(mol->publishedEnergy);
  running_ = nullptr;
  const int endCode = mol->runResult;
  if (!endedWithoutMinimising(mol->runStatus, endCode) && m->mainStructure->centerCount == run_->atomCount)
    copyCoordinates(m, mol);
  orientLinks(m->mainStructure);
  run_.reset();
  return endCode;
}

void Minimizer::cancelMinimizer() {
  if (!running_ || !run_ || !run_->mol) return;
  qv::mm::MmMolecule* mol = run_->mol.get();
  qv::minimiser::interruptMinimizerThread(mol);  // a flag the worker reads at its next publication
}

}  // namespace qv::builder
