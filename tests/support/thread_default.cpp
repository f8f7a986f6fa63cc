// Linked into every unit and end-to-end test program: ctest runs many of them at once, so each
// runs its Fock builds (and the jobs it starts) on one thread unless the environment or the test
// itself asks for more.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kOneThreadByDefault = [] { return setenv("OMP_NUM_THREADS", "1", 0) == 0; }();

}  // namespace

#if defined(__SANITIZE_THREAD__)
// libgomp is not built for the thread sanitizer: the frame a parallel region hands to its threads
// is written and read on either side of a fork it cannot see. Only that top-frame access of the
// region bodies is passed over; the code they call is checked.
extern "C" const char* __tsan_default_suppressions() { return "race_top:._omp_fn.\n"; }
#endif
