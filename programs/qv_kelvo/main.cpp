// qv_kelvo and Quorvel_LDFT: the density-functional and correlated engine over psi4 (library
// qv_kelvo_app); QV_KELVO_PROGRAM says which program this build is.
#include "constraint_hooks.h"
#include "qv/engines/kelvo_job.h"

int main(int argc, char** argv) {
  qv::engines::KelvoHooks hooks;
  hooks.readConstraints = &qv::kelvo::readConstraints;
  hooks.reportConstraints = &qv::kelvo::reportConstraints;
  qv::engines::runKelvoJob(argc, argv, qv::engines::KelvoProgram::QV_KELVO_PROGRAM, hooks);
}
