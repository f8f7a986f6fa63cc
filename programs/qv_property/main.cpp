// qv_property: the properties back end (library qv_property_core).
#include "qv/property/property_job.h"

int main(int argc, char** argv) {
  qv::common::BackendRun run;
  qv::property::runPropertyJob(run, argc, argv);
}
