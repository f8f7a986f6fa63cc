// qv_kelvo and Quorvel_LDFT: the density-functional and correlated engine over psi4 (library
// qv_kelvo_app); QV_KELVO_PROGRAM says which program this build is.
#include "qv/engines/kelvo_job.h"

int main(int argc, char** argv) { qv::engines::runKelvoJob(argc, argv, qv::engines::KelvoProgram::QV_KELVO_PROGRAM); }
