// qv_abinitio: the ab initio back end.
#include <new>

#include "qv/common/named_memory.h"
#include "qv/driver/hf_driver.h"
#include "qv/qmmm_mm/qmmm_mm_library.h"

using qv::common::memoryAllocationFailed;
using qv::driver::runAbinitioJob;
using qv::qmmm_mm::installQmmmMechanicsLibrary;

int main(int argc, char** argv) {
  // QM/MM jobs run their surroundings on the mechanics library.
  installQmmmMechanicsLibrary();
  // The core reports a work array it cannot have by throwing; here it becomes the job's
  // memory-failure exit.
  qv::common::BackendRun run;
  try {
    runAbinitioJob(run, argc, argv);
  } catch (const std::bad_alloc&) {
    memoryAllocationFailed();
  }
}
