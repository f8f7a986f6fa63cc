// qv_abinitio_qmmm_fake <job>/input: the ab initio back end with the scripted mechanics stand-in
// of <job>/mm_script installed, for the end-to-end tests of QM/MM jobs. A test program only.
#include <cstdio>
#include <filesystem>
#include <new>

#include "fake_mechanics.h"
#include "qv/common/named_memory.h"
#include "qv/driver/hf_driver.h"

using namespace qv;

int main(int argc, char** argv) {
  qmmm_test::FakeScript script;
  if (argc >= 2) qmmm_test::readFakeScript((std::filesystem::path(argv[1]).parent_path() / "mm_script").string(), script);
  static qmmm_test::FakeMechanics fake(script);
  setQmmmMechanics(&fake);
  try {
    hfmain();
  } catch (const std::bad_alloc&) {
    memoryAllocationFailed();
  }
}
