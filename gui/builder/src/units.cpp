// The unit tables (written by data/builder/make_units.py).
#include "qv/builder/units.h"

#include "qv/molecule/lists.h"

using qv::molecule::FragmentAtom;
using qv::molecule::GetMainGLX;
using qv::molecule::servicesOf;

namespace qv::builder {

#include "unit_tables.inc"

namespace {

const char* const kMnemonics[kSybylUnits + 1] = {
    "",   "C.3",  "C.2", "C.ar", "C.1", "N.3", "N.2",   "N.1", "O.3", "O.2",  "S.3", "N.ar",
    "P.3", "H",   "Br",  "Cl",   "F",   "I",   "S.2",   "N.pl3", "LP", "Na",  "K",   "Ca",
    "Li", "Al",   "Du",  "Si",   "N.am", "S.O", "S.O2", "N.4", "",   ""};

}  // namespace

const char* sybylUnitMnemonic(int unit) { return unit >= 0 && unit <= kSybylUnits ? kMnemonics[unit] : ""; }

// The bell of the main view's owner.
void QVringbell() { servicesOf(GetMainGLX()).status->beep(); }

}  // namespace qv::builder
