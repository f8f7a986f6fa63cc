// Van der Waals radii: the user's value from the preferences, else the built-in one.
#include <cstdint>
#include <variant>

#include "qv/chem/elements.h"
#include "qv/prefs/prefs.h"

namespace qv::chem {

namespace {
// Built-in radii in Angstrom, Z = 0 .. 103, the values the program has always used.
const double kBuiltinVdwRadii[104] = {
    0.5, 1.2, 1.17, 1.1025, 1.2348, 2.0, 1.92, 1.55, 1.52, 1.5138,
    1.4598, 1.3428, 1.359, 2.025, 2.1, 1.8657, 1.8153, 1.782, 1.7406, 1.7154,
    1.5291, 1.4832, 1.4283, 1.4148, 1.3608, 1.332, 1.3104, 1.2924, 1.2753, 1.5723,
    1.2438, 1.9719, 1.926, 1.9035, 1.8918, 1.8855, 1.863, 1.8513, 1.5291, 1.6389,
    1.5057, 1.4058, 1.4238, 1.3734, 1.3491, 1.3338, 1.3041, 1.4166, 1.2816, 2.0079,
    1.9764, 1.989, 2.0115, 2.025, 1.9818, 2.0331, 1.6668, 1.5849, 1.6002, 1.6227,
    1.6092, 1.5957, 1.584, 1.5723, 1.5156, 1.5525, 1.5426, 1.5336, 1.5264, 1.5183,
    1.5102, 1.638, 1.4139, 1.4265, 1.3815, 1.3293, 1.404, 1.278, 1.2393, 1.4814,
    1.2168, 1.9566, 1.9332, 1.9665, 2.1195, 2.1375, 2.1438, 2.205, 1.6551, 1.5651,
    1.5282, 1.5408, 1.5273, 1.5408, 1.5408, 1.5219, 1.4967, 1.5021, 1.4904, 1.485,
    1.4787, 1.4733, 1.4616, 1.4562,
};
}  // namespace

// Out of range gives 0.0, which no table entry equals (the smallest is 0.5), so a caller can test
// for it.
double builtinVdwRadius(int Z) { return Z >= 0 && Z <= 103 ? kBuiltinVdwRadii[Z] : 0.0; }

// Returns 0 when the radius came from the preferences, 1 when it is the built-in one, and -1 for Z
// outside 0 to 103, leaving *radius untouched.
int getVdwRadius(int Z, double* radius) {
  // Must come first, since Z indexes both elementNames and the table below.
  if (Z < 0 || Z > 103) return -1;
  auto v = qv::prefs::copyValue(qv::prefs::kVdwRadiiDomain, elementNames[Z]);
  if (v) {
    // Only a stored double counts; a value of another type, such as a text, falls through to the
    // built-in radius.
    if (const double* d = std::get_if<double>(&v->v)) {
      *radius = *d;
      return 0;
    }
  }
  *radius = kBuiltinVdwRadii[Z];
  return 1;
}

// Fills radii[0] up to the smaller of *n and 104: with *n = 110, entries 104 to 109 keep their old
// contents, and zero or a negative count writes nothing.
void getVdwRadii(double* radii, const std::int32_t* n) {
  const int count = *n < 104 ? *n : 104;
  for (int z = 0; z < count; ++z) getVdwRadius(z, &radii[z]);
}

}  // namespace qv::chem
