// Linked into every unit and end-to-end test program: ctest runs many of them at once, so each
// runs its Fock builds (and the jobs it starts) on one thread unless the environment or the test
// itself asks for more.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kOneThreadByDefault = [] { return setenv("OMP_NUM_THREADS", "1", 0) == 0; }();

}  // namespace
