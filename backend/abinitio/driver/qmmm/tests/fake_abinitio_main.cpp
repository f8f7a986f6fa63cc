// qv_abinitio_qmmm_fake <job>/input: the ab initio back end with the scripted mechanics stand-in
// of <job>/mm_script installed (none without that file), for the end-to-end tests of QM/MM
// jobs. A test program only.
#include <cstdio>
#include <filesystem>
#include <new>

#include "fake_mechanics.h"
#include "qv/common/named_memory.h"
#include "qv/driver/hf_driver.h"

using qv::common::memoryAllocationFailed;
using qv::driver::runAbinitioJob;

using namespace qv;

int main(int argc, char** argv) {
  // A job directory without a script runs as a back end that has no mechanics side at all.
  qmmm_test::FakeScript script;
  const bool scripted =
      argc >= 2 &&
      qmmm_test::readFakeScript((std::filesystem::path(argv[1]).parent_path() / "mm_script").string(), script);
  static qmmm_test::FakeMechanics fake(script);
  if (scripted) setQmmmMechanics(&fake);
  qv::common::BackendRun run;
  try {
    runAbinitioJob(run, argc, argv);
  } catch (const std::bad_alloc&) {
    memoryAllocationFailed();
  }
}
