// qv_semiemp: the semi-empirical back end (library qv_semiemp_app).
#include "qv/semiemp/semiemp_job.h"

int main(int argc, char** argv) {
  qv::common::BackendRun run;
  qv::semiemp::runSemiempJob(run, argc, argv);
}
