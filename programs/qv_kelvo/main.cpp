// qv_kelvo and Quorvel_LDFT: the density-functional and correlated engine over psi4 (library
// qv_kelvo_app); QV_KELVO_PROGRAM says which program this build is.
#include "constraint_hooks.h"
#include "qv/engines/kelvo_job.h"
#include "qv/property/masses.h"

namespace {

// The properties step's mass of the element (its table and the job's MASS file).
double propertiesMass(int z) {
  const auto& masses = qv::property::runMassTables().defaults;
  return z > 0 && static_cast<std::size_t>(z) < masses.size() ? masses[static_cast<std::size_t>(z)] : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  qv::engines::KelvoHooks hooks;
  hooks.readConstraints = &qv::kelvo::readConstraints;
  hooks.reportConstraints = &qv::kelvo::reportConstraints;
  hooks.mass = &propertiesMass;
  qv::common::BackendRun run;
  qv::engines::runKelvoJob(run, argc, argv, qv::engines::KelvoProgram::QV_KELVO_PROGRAM, hooks);
}
