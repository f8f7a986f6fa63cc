// The declared property words, each with what it does to the stage records: its aliases act
// through its row, and a word without an apply changes nothing (WT and SYMTHRESH write the reader's
// targets).
#include "qv/property/prop_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "prop_apply.h"
#include "qv/common/messages.h"
#include "qv/property/prop_stop.h"

namespace qv::property {

namespace {

using qv::common::jobPrintf;

using propwords::fail;
using propwords::framed;

// Turns property words from a job into settings: a table gives each word its stage, type, default
// text, aliases and an optional handler, and the lookup finds the row for a spelling. A handler
// reads the word's value from PropApply and writes straight into the shared stage records, or, for
// WT and SYMTHRESH, into the reader's targets. Several handlers write the same field, so the order
// in which words are applied decides which value stays. The same table also yields the numeric
// defaults and a printable reference. Comparisons are case-sensitive, and both the table and the
// value words are upper case.
bool begins(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
// Limits how much of the user's text goes into an error message; a string shorter than n comes
// back whole.
std::string cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(s.size(), n)); }

// The step as a whole.
int printWord(const std::string& v) {
  // Prefixes are compared, so NORMAL and NORMA both give 1 and VERBOSE gives 3. Text that matches
  // no word goes to getintpar, and the caller checks the range of the result.
  if (begins(v, "TERSE") || begins(v, "SKIP") || begins(v, "NONE") || begins(v, "OFF")) return 0;
  if (begins(v, "NORMA")) return 1;
  if (begins(v, "VERBO")) return 3;
  return getintpar(v);
}
void onPrintlev(PropApply& c) {
  // The range here is 0 to 8, while PROPPRINT accepts 0 to 5. Both write run.printLevel, so the
  // word applied later decides the level.
  const std::int32_t n = c.integer();
  if (n < 0 || n > 8) fail("Invalid print level specified");
  c.s.run.printLevel = n;
}
void onPropprint(PropApply& c) {
  const int n = printWord(c.v);
  // The range is checked after the words are translated, so it only matters for a level given as a
  // number: 5 is accepted and 6 is refused.
  if (n < 0 || n > 5) fail("Invalid print level specified");
  c.s.run.printLevel = n;
}
// PRINTMO and PRINTVIBCOOR set this same field, so coordinates can be printed without this word
// being given.
void onPrintcoords(PropApply& c) { c.s.run.printCoordinates = 1; }
void onKeepverbose(PropApply& c) {
  c.s.run.keepVerbose = 0;
  // A bare word keeps the 0 set above. The test is on the first two letters, so NO and NONE both
  // give -1; other text is read as a number.
  if (!c.v.empty()) c.s.run.keepVerbose = begins(c.v, "NO") ? -1 : c.integer();
}
// A value starting with N is caught before the number is read, so N, NO and NONE all store 0.
void onPrunearchive(PropApply& c) { c.s.run.pruneArchive = begins(c.v, "N") ? 0 : c.integer3(); }
void onProprerun(PropApply& c) { c.s.run.rerun = true; }
void onTestprops(PropApply& c) {
  c.s.run.referenceCheck = 1;
  // The word alone turns the check on at level 1, and only a larger number replaces that.
  // TESTPROPS=3 stores 3, while TESTPROPS=0 still leaves 1.
  if (const std::int32_t n = c.integer(); n > 1) c.s.run.referenceCheck = n;
}
void onGxthermo(PropApply& c) {
  // T1 must match exactly. It is the one recipe that changes other stages too: it asks for bond
  // orders and cancels an earlier IGNOREWVFN. Any other code sets the recipe number alone.
  if (c.v == "T1") {
    c.s.run.recipe = 411;
    c.s.populations.bondOrders = 2;
    c.s.orbitals.ignoreOrbitals = false;
  } else {
    c.s.run.recipe = c.integer();
  }
}

// Symmetry.
void onNosymtry(PropApply& c) { c.s.symmetry.noSymmetry = true; }
void onNomove(PropApply& c) {
  // Both flags are needed: the first is the one NOSYMTRY sets, and the second records that the
  // frame must stay fixed as well. NOSYMTRY by itself leaves fixedFrame untouched.
  c.s.symmetry.noSymmetry = true;
  c.s.symmetry.fixedFrame = true;
}
void onTidysym(PropApply& c) { c.s.symmetry.tidy = true; }
void onSymthresh(PropApply& c) {
  const double v = c.real();
  if (v < 0.0) fail("  Improper value for symmetry threshold");
  // Zero passes the check above but writes nothing, so the reader's threshold keeps the value it
  // already had.
  if (v > 0.0) c.t.symThreshold = v;
}
void onAbel(PropApply& c) { c.s.symmetry.abelian = true; }

// Orbitals.
void onPrintmo(PropApply& c) {
  // The orbital listing brings the coordinates with it, through the same field that PRINTCOORDS
  // sets.
  c.s.orbitals.printOrbitals = true;
  c.s.run.printCoordinates = 1;
}
void onOrbe(PropApply& c) { c.s.orbitals.energies = 2; }
void onPosthf(PropApply& c) { c.s.orbitals.postHf = 2; }
// Zero is an explicit choice of the SCF density, which differs from giving neither POSTHF nor
// NOPOSTHF.
void onNoposthf(PropApply& c) { c.s.orbitals.postHf = 0; }
void onIgnorewvfn(PropApply& c) { c.s.orbitals.ignoreOrbitals = true; }
void onUsebadwavefn(PropApply& c) {
  // The message must come before the flag is cleared, because it prints the flag's old state: 1 if
  // the orbitals were being ignored, 0 if they were not.
  jobPrintf(" WARNING: attempting to use suspected bad Wavefunction %d\n",
            c.s.orbitals.ignoreOrbitals ? 1 : 0);
  c.s.orbitals.ignoreOrbitals = false;
}
// Mixing shares its field with EXCHANGE, which uses 1 to 3. The two therefore cannot both be in
// force; the one applied later replaces the other.
void onMix(PropApply& c) { c.s.orbitals.exchange = 4; }
void onExchange(PropApply& c) {
  // A and B must match exactly while AB is a prefix test, so the order of the tests does not
  // matter: "AB" is equal to neither single letter and reaches the third branch.
  if (c.v.empty() || c.v == "A")
    c.s.orbitals.exchange = 1;
  else if (c.v == "B")
    c.s.orbitals.exchange = 2;
  else if (begins(c.v, "AB"))
    c.s.orbitals.exchange = 3;
  else
    fail("Invalid EXCHANGE option specified: " + cut(c.v, 5));
}
void onDeorthog(PropApply& c) { c.s.orbitals.deorthog = 1; }

// Geometry and masses.
void onNearest(PropApply& c) {
  // 2 marks bonds taken from distances and outranks the 1 that BTABLE sets, so the result is the
  // same whichever of the two words comes first.
  c.s.geometry.nearest = 2;
  const double v = c.real();
  if (v < 0.0) fail("  Improper value for nearest-neighbor factor");
  // A zero, as from NEAREST=0, becomes the factor 1.2. A factor of 0 would shrink every bonding
  // distance to nothing and leave no bonds.
  c.s.geometry.nearestFactor = v == 0.0 ? 1.2 : v;
}
void onBtable(PropApply& c) {
  // Tables need bonds to run over, so a mode is switched on if there is none. A 2 already set by
  // NEAREST is kept.
  if (c.s.geometry.nearest == 0) c.s.geometry.nearest = 1;
  // One bit for each table: B is 1, A is 2 and D is 4. BTABLE=BD gives 1 + 4 = 5, the letters may
  // come in any order, and repeating one changes nothing.
  int bits = 0;
  if (c.v.empty()) {
    bits = 7;
  } else {
    if (c.v.find('B') != std::string::npos) bits |= 1;
    if (c.v.find('A') != std::string::npos) bits |= 2;
    if (c.v.find('D') != std::string::npos) bits |= 4;
  }
  c.s.geometry.tables = bits;
}
// An isotope the run cannot place stops it: the masses, and so every thermochemical number, would
// silently be those of another molecule.
void onWt(PropApply& c) {
  // The value has the form line~mass. In WT=5~13, the text before the tilde is the atom's input
  // line and the text after it is the mass number.
  const std::size_t tilde = c.v.find('~');
  if (tilde == std::string::npos)
    fail("Invalid atomic number/isotope pair for atom #" + std::string("  -1") + " (-1)");
  // Two whole numbers and nothing else: "1~nan" or "1~2.5" names no mass number.
  const auto whole = [](std::string text, int& out) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // At most eight digits are accepted, so the largest value is 99999999. That fits a 32-bit int,
    // and atoi cannot overflow.
    if (text.empty() || text.size() > 8) return false;
    for (char ch : text)
      if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    // Reached only when every character is a digit, so atoi reads the whole text and out is never
    // written for a refused value.
    out = std::atoi(text.c_str());
    return true;
  };
  int atom = 0, mass = 0;
  // The mass is read only if the atom was read. A side that fails keeps its starting 0, and that 0
  // is what the message below shows.
  const bool read = whole(c.v.substr(0, tilde), atom) && whole(c.v.substr(tilde + 1), mass);
  if (!read || mass <= 0 || atom <= 0) {
    char b[96];
    std::snprintf(b, sizeof b, "Invalid atomic number/isotope pair for atom #%4d (%2d)", atom, mass);
    fail(b);
  }
  // An atom line past the deck, or a dummy, names no atom.
  const std::size_t line = static_cast<std::size_t>(atom);
  // Input lines are counted from 1 and the map from 0. A line beyond the map is given target 0,
  // the same as a line that stands for no atom, so one test below handles both.
  const std::int32_t target = line <= c.t.atomMap.size() ? c.t.atomMap[line - 1] : 0;
  // The target is checked against the isotope list as well, so the write below stays inside it
  // only if fail does not return.
  if (target <= 0 || static_cast<std::size_t>(target) > c.t.isotopes.size()) {
    char b[64];
    std::snprintf(b, sizeof b, "Invalid atom number, %4d", atom);
    fail(b);
  }
  // Targets also count from 1. For WT=5~13 with atomMap[4] equal to 3, isotopes[2] becomes 13. A
  // second WT for the same atom replaces the first.
  c.t.isotopes[static_cast<std::size_t>(target - 1)] = mass;
}
void onAvgmass(PropApply& c) { c.s.geometry.averageMasses = true; }

// Populations.
void onPop(PropApply& c) { c.s.populations.natural = 2; }
// Only the natural populations are cleared. If NBO came earlier, its own nbo setting stays as it
// was.
void onNopop(PropApply& c) { c.s.populations.natural = 0; }
void onNbo(PropApply& c) {
  // The NBO analysis builds on the natural populations, so they are raised to the printing level
  // here, even if NOPOP was applied earlier.
  c.s.populations.natural = 2;
  if (c.v.empty() || begins(c.v, "NORMAL"))
    c.s.populations.nbo = 2;
  else if (begins(c.v, "IONIC"))
    c.s.populations.nbo = 1;
  else if (begins(c.v, "3C"))
    c.s.populations.nbo = 3;
  else
    fail("Invalid NBO option specified: " + cut(c.v, 20));
}
void onPrintnbo(PropApply& c) { c.s.populations.printNbo = true; }
void onMulpop(PropApply& c) { c.s.populations.mulliken = 2; }
void onNomulpop(PropApply& c) { c.s.populations.mulliken = 0; }
void onBondorder(PropApply& c) {
  // Starts at 3 for the bare word. A number above 0 replaces it and a value starting with "0"
  // switches bond orders off; a negative number fits neither case and leaves 3.
  c.s.populations.bondOrders = 3;
  const std::int32_t n = c.integer();
  if (n > 0)
    c.s.populations.bondOrders = n;
  else if (begins(c.v, "0"))
    c.s.populations.bondOrders = 0;
}
void onDipole(PropApply& c) { c.s.populations.dipole = 2; }
void onNodipole(PropApply& c) { c.s.populations.dipole = 0; }
void onMoments(PropApply& c) { c.s.populations.moments = 2; }
void onPrints(PropApply& c) { c.s.populations.printOverlap = 1; }
void onIgnoreWarn(PropApply& c) { c.s.populations.ignoreWarnings = true; }

// The charge fit.
void elcharge(PropApply& c, bool extras) {
  // Shared by ELCHARGE and CHELPDENSITY. Both set the resolution, and extras decides whether the
  // other fit settings are reset with it.
  const std::int32_t n = c.integer3();
  if (n < -5 || n > 5) {
    framed("ELCHARGE resolution should be an integer between -5 and 5", false);
    propstop(1);
  }
  ChargeFitSettings& fit = c.s.chargeFit;
  // A resolution of 0 is how NOELCHARGE turns the fit off, so a 0 given here is stored as 1.
  // Negative values down to -5 pass through unchanged.
  fit.resolution = n == 0 ? 1 : n;
  // These three writes replace whatever SVD, CHELPXTRA and CHELPPOINTS set before. To override the
  // ELCHARGE choices, those words must be applied after it.
  if (extras) {
    fit.svd = 2;
    fit.extraCentres = 2;
    fit.points = 1;
  }
}
void onElcharge(PropApply& c) { elcharge(c, true); }
void onChelpdensity(PropApply& c) { elcharge(c, false); }
// The other fit settings are kept, so a later ELCHARGE or CHELPDENSITY turns the fit on again
// simply by setting a resolution.
void onNoelcharge(PropApply& c) { c.s.chargeFit.resolution = 0; }
void onChelpxtra(PropApply& c) {
  // The mode for a bare word, set before the value is looked at. CHELPXTRA=0 goes on to store 0,
  // so it is not the same as giving no value.
  c.s.chargeFit.extraCentres = 1;
  if (c.v.empty()) return;
  // The extra-centre models are 0 to 6, and 999 runs them all; another number names none.
  const std::int32_t n = c.integer();
  // 999 lies outside the range and needs its own exception; 7 and -1 are both refused.
  if ((n < 0 || n > 6) && n != 999) {
    framed("CHELPXTRA should be an integer between 0 and 6, or 999 for every model", false);
    propstop(1);
  }
  c.s.chargeFit.extraCentres = n;
}
// 1, replaced by a value above 0; a value beginning with "0" sets 0.
void countOption(PropApply& c, std::int32_t& to) {
  to = 1;
  const std::int32_t n = c.integer();
  if (n > 0)
    to = n;
  else if (begins(c.v, "0"))
    to = 0;
}
void onChelppoints(PropApply& c) { countOption(c, c.s.chargeFit.points); }
void onChelpweights(PropApply& c) { countOption(c, c.s.chargeFit.weights); }
void onChelpprint(PropApply& c) {
  // A reference, so each branch below writes the setting itself.
  std::int32_t& print = c.s.chargeFit.print;
  // This is the result when no branch matches. The number branch takes only values above 1, so
  // printing is switched off by SKIP, NONE or OFF and not by a digit.
  print = 1;
  if (begins(c.v, "TERSE"))
    print = -1;
  else if (begins(c.v, "NORMA"))
    print = 1;
  else if (begins(c.v, "VERBO"))
    print = 3;
  else if (begins(c.v, "SKIP") || begins(c.v, "NONE") || begins(c.v, "OFF"))
    print = 0;
  else if (const std::int32_t n = c.integer(); n > 1)
    print = n;
}
void onSvd(PropApply& c) {
  c.s.chargeFit.svd = 1;
  const std::int32_t n = c.integer();
  // Three outcomes: SVD alone gives 1, SVD=2 gives 2 and SVD=0 gives 0. The test for an empty
  // value below keeps the bare word from being taken as a zero.
  if (n > 1)
    c.s.chargeFit.svd = n;
  else if (n <= 0 && !c.v.empty())
    c.s.chargeFit.svd = 0;
}
void nonNegative(PropApply& c, double& to, const char* message) {
  // Shared by the settings where zero is a legal value. The target is written only after the
  // check, and the caller supplies the message that names its own word.
  const double v = c.real();
  if (v < 0.0) fail(message);
  to = v;
}
void onSvdthresh(PropApply& c) {
  nonNegative(c, c.s.chargeFit.svdThreshold, "  Improper value for CHELP-SVD threshold");
}
void onShell(PropApply& c) { nonNegative(c, c.s.chargeFit.shell, "  Improper value for CHELP shell"); }
void onWithin(PropApply& c) {
  nonNegative(c, c.s.chargeFit.within, "  Improper value for WITHIN-VdW radius");
}
void onUseqcpot(PropApply& c) {
  c.s.chargeFit.externalPotential = 1;
  // Only numbers above 1 replace the 1 set above, so USEQCPOT=0 does not switch the external
  // potential off.
  if (const std::int32_t n = c.integer(); n > 1) c.s.chargeFit.externalPotential = n;
}
void onElp(PropApply& c) { c.s.chargeFit.polarisation = 1; }

// Descriptors.
void onQsar(PropApply& c) {
  // The descriptors are printed together with the dipole and Mulliken populations, so all three
  // are raised to 2. NODIPOLE or NOMULPOP applied afterwards still wins.
  c.s.descriptors.qsar = 2;
  c.s.populations.dipole = 2;
  c.s.populations.mulliken = 2;
}
// Clears the descriptors alone; the dipole and Mulliken levels that QSAR raised stay at 2.
void onNoqsar(PropApply& c) { c.s.descriptors.qsar = 0; }
void onMaxvolsize(PropApply& c) { c.s.descriptors.maxVolumeAtoms = c.integer(); }
void onMaxpropweight(PropApply& c) {
  // NO is stored as -1, which stands for no limit. The prefix is tested first so that the word is
  // never read as a number.
  const double v = begins(c.v, "NO") ? -1.0 : c.real();
  // Zero is refused because it would be neither a usable weight limit nor the negative value used
  // for no limit.
  if (v == 0.0) propexit(1, "Bad argument for MAXPROPWEIGHT keyword");
  c.s.descriptors.maxWeight = v;
}
// Works through the MAXPROPWEIGHT field: a limit of about 0.1 lies below the weight of any atom,
// so every molecule exceeds it. A MAXPROPWEIGHT applied later undoes this.
void onNoareavol(PropApply& c) { c.s.descriptors.maxWeight = static_cast<double>(0.1f); }
void atLeastOne(PropApply& c, std::int32_t& to, const char* message) {
  // Shared by the three counts for points and arcs. Zero is refused along with negatives, and the
  // old count is untouched until the check is over.
  const std::int32_t v = c.integer();
  if (v <= 0) fail(message);
  to = v;
}
void onVpts(PropApply& c) {
  atLeastOne(c, c.s.descriptors.volumePoints, "  Improper value for # points in molecular volume");
}
void onAarcs(PropApply& c) {
  atLeastOne(c, c.s.descriptors.areaArcs, "  Improper value for # arcs in molecular area");
}
void onApts(PropApply& c) {
  atLeastOne(c, c.s.descriptors.areaPoints, "  Improper value for # points in molecular area");
}
void onLogp(PropApply& c) {
  // Bits are added and never removed, so repeated words build up a set: VILLAR followed by DIXON
  // adds 0x11 | 0x22 = 0x33. A bare LOGP or another name changes nothing.
  if (begins(c.v, "VILLAR"))
    c.s.descriptors.logp |= 0x11;
  else if (begins(c.v, "DIXON"))
    c.s.descriptors.logp |= 0x22;
  else if (begins(c.v, "GHOSE"))
    c.s.descriptors.logp |= 0x44;
}

// Frequencies and thermochemistry.
void onApproxfreq(PropApply& c) {
  c.s.frequencies.approximate = true;
  // Taking the maximum lets this word raise the level without lowering it: after THERMO the level
  // stays 2, and after PRINTFREQ it stays 3.
  c.s.frequencies.level = std::max(c.s.frequencies.level, 1);
}
void onThermo(PropApply& c) { c.s.frequencies.level = std::max(c.s.frequencies.level, 2); }
void onPrintfreq(PropApply& c) { c.s.frequencies.level = 3; }
// Sets the level outright instead of taking a maximum, so it cancels the frequency words before
// it; a THERMO applied later raises the level to 2 again.
void onNofreq(PropApply& c) { c.s.frequencies.level = 0; }
void onPrintvibcoor(PropApply& c) {
  c.s.frequencies.printModes = true;
  c.s.run.printCoordinates = 1;
}
void onParcformat(PropApply& c) {
  c.s.frequencies.recordFormat = 1;
  if (const std::int32_t n = c.integer(); n > 0) c.s.frequencies.recordFormat = n;
}
void onTemperature(PropApply& c) {
  ThermoSettings& th = c.s.frequencies.thermo;
  // Records that the user chose the temperature, which the value alone could not show if it
  // happened to equal the default.
  th.temperatureGiven = true;
  const double v = c.real();
  if (v <= 0.0) fail("An invalid temperature for thermodynamic properties has been specified");
  th.temperature = v;
}
void onPressure(PropApply& c) {
  ThermoSettings& th = c.s.frequencies.thermo;
  th.pressureGiven = true;
  const double v = c.real();
  // Zero is refused as well as negatives, since the thermochemistry takes the logarithm of the
  // pressure.
  if (v <= 0.0) fail("An invalid pressure for thermodynamic properties has been specified");
  th.pressure = v;
}
void onFscale(PropApply& c) {
  const double v = c.real();
  // Zero fails too, as it would wipe out every frequency.
  if (v <= 0.0) fail("  Frequencies cannot be scaled by a negative number");
  c.s.frequencies.thermo.scale = v;
}
void onDropvibs(PropApply& c) {
  ThermoSettings& th = c.s.frequencies.thermo;
  const double v = c.real();
  // A value of 0 or less turns the cutoff off but leaves the old dropBelow in place, so readers
  // must look at dropLow first.
  th.dropLow = v > 0.0;
  if (v > 0.0) th.dropBelow = v;
}
void onClampthermo(PropApply& c) {
  ThermoSettings& th = c.s.frequencies.thermo;
  // Clamping replaces dropping, so both DROPVIBS fields are reset here. DROPVIBS does not clear
  // the clamp in return, so the order of the two words matters.
  th.dropLow = false;
  th.dropBelow = 0.0;
  th.clamp = c.v.empty() ? 0.5 : c.real();
}
void onDefunits(PropApply& c) {
  std::int32_t& units = c.s.frequencies.thermo.energyUnits;
  // Stays 0 when the value is neither a known unit nor a number above 0. The numbers match the
  // words: DEFUNITS=2 selects the same unit as HART or AU.
  units = 0;
  if (begins(c.v, "KCAL"))
    units = 1;
  else if (begins(c.v, "HART") || begins(c.v, "AU"))
    units = 2;
  else if (begins(c.v, "KJ"))
    units = 3;
  else if (const std::int32_t n = c.integer(); n > 0)
    units = n;
}

// Solvation.
void onSolvent(PropApply& c) {
  const std::string& v = c.v;
  // -1 means that no name matched. It has to differ from 0, because 0 is a valid result that adds
  // no bit. SM54/P is tested before the bare SM54 prefix, which would otherwise take it.
  int bit = -1;
  if (begins(v, "SM2"))
    bit = 4;
  else if (begins(v, "SM3"))
    bit = 8;
  else if (begins(v, "AM1AQ") || v.empty())
    bit = 0x10;
  else if (begins(v, "PM3AQ"))
    bit = 0x20;
  else if (begins(v, "AM1HD"))
    bit = 0x80;
  else if (begins(v, "PM3HD"))
    bit = 0x100;
  else if (begins(v, "AM1OCT"))
    bit = 0x400;
  else if (begins(v, "SM54/P") || v == "SM54P")
    bit = 0x2000;
  else if (begins(v, "SM54/A") || begins(v, "SM54A") || begins(v, "SM54"))
    bit = 0x1000;
  else if (begins(v, "SM50R"))
    bit = 0;
  // An unknown name is reported and adds nothing, so models chosen by earlier SOLVENT words are
  // kept.
  if (bit < 0)
    framed("Invalid Solvent model specified: " + cut(v, 20), false);
  else
    c.s.solvation.model |= bit;
  // The model is never left at 0 once this word is applied: an empty set becomes 0x10, the bit of
  // AM1AQ and of the bare word.
  if (c.s.solvation.model == 0) c.s.solvation.model = 0x10;
}
void onSolvrad(PropApply& c) {
  const double v = c.real();
  if (v <= 0.0) fail("  Invalid solvent radius specified");
  c.s.solvation.radius = v;
}

using enum PropStage;
using enum io::KeywordType;

// Columns are name, stage, value type, handler, default text, aliases and description. A null
// handler marks a word that is recognised but changes nothing. Names and aliases must differ
// within their first 12 characters, because the lookup compares no more than that and the earlier
// row wins. The default is only text: changing it here does not change the stage records.
const PropWord kWords[] = {
    // The step as a whole
    {"PRINTLEV", run, integer, onPrintlev, "0", {}, "print level, 0 to 8"},
    {"PROPPRINT",
     run,
     choice,
     onPropprint,
     "0",
     {"PROPPRINTLEV"},
     "print level, 0 to 5: TERSE, SKIP, NONE or OFF 0, NORMAL 1, VERBOSE 3, or the number"},
    {"PRINTCOORDS",
     run,
     flag,
     onPrintcoords,
     "",
     {},
     "print the charge, multiplicity, coordinates and point group (once per property archive)"},
    {"KEEPVERBOSE",
     run,
     choice,
     onKeepverbose,
     "-1",
     {},
     "what stays of the engine's verbose output: no value 0, NO -1, or the number"},
    {"PRUNEARCHIVE", run, integer, onPrunearchive, "", {}, "accepted (N: 0); no stage reads it"},
    {"PROPRERUN",
     run,
     flag,
     onProprerun,
     "",
     {},
     "compute everything again: the results of a previous property archive are dropped"},
    {"TESTPROPS",
     run,
     integer,
     onTestprops,
     "",
     {},
     "check the cell file's reference energy and PROP_ formulas against this run (1, or a level above 1)"},
    {"GXTHERMO",
     run,
     choice,
     onGxthermo,
     "",
     {},
     "composite energy recipe by its code (G1, G2, G3, G3(MP2)); T1: code 411 with bond orders 2 and the "
     "orbitals used"},
    {"DUMPINPUT", run, flag, nullptr, "", {}, "accepted; no effect"},
    {"C", run, flag, nullptr, "", {}, "accepted; no effect"},
    {"ACCEPT", run, flag, nullptr, "", {}, "accepted; no effect"},
    {"REPRUNECONFS", run, flag, nullptr, "", {}, "accepted; no effect (a conformer-search word)"},
    // Symmetry
    {"NOSYMTRY", symmetry, flag, onNosymtry, "", {}, "analyse without symmetry (also as a deck keyword)"},
    {"NOMOVE",
     symmetry,
     flag,
     onNomove,
     "",
     {},
     "no symmetry search and no symmetry (sets NOSYMTRY); the coordinates stay as archived"},
    {"TIDYSYM",
     symmetry,
     flag,
     onTidysym,
     "",
     {},
     "clean the coordinates with the group found, even under NOSYMTRY (not where orbitals are analysed)"},
    {"SYMTHRESH",
     symmetry,
     real,
     onSymthresh,
     "1.0E-04",
     {},
     "tolerance of the symmetry search; 0 keeps the default, below 0 stops the run"},
    {"ABEL", symmetry, flag, onAbel, "", {}, "accepted; no stage reads it"},
    // Orbitals
    {"PRINTMO",
     orbitals,
     flag,
     onPrintmo,
     "",
     {},
     "print the orbital coefficients with their energies and symmetry labels (and the coordinates)"},
    {"ORBE",
     orbitals,
     flag,
     onOrbe,
     "1",
     {},
     "the orbital energy table (2); by default the energies and labels are stored only"},
    {"POSTHF",
     orbitals,
     flag,
     onPosthf,
     "",
     {},
     "analyse the correlated density of the archive; without POSTHF or NOPOSTHF a correlated level's own"},
    {"NOPOSTHF", orbitals, flag, onNoposthf, "", {}, "analyse the SCF density of a correlated archive"},
    {"IGNOREWVFN", orbitals, flag, onIgnorewvfn, "", {}, "leave the archive's orbitals unused"},
    {"USEBADWAVEFN",
     orbitals,
     flag,
     onUsebadwavefn,
     "",
     {},
     "use the archive's orbitals even when marked suspect (says so)"},
    {"MIX", orbitals, flag, onMix, "", {}, "mix the frontier orbitals before the analyses"},
    {"EXCHANGE",
     orbitals,
     choice,
     onExchange,
     "",
     {},
     "swap the frontier orbitals of spin A (no value), B or AB before the analyses"},
    {"DEORTHOG",
     orbitals,
     flag,
     onDeorthog,
     "",
     {},
     "de-orthogonalise a semi-empirical wave function (ignored, with a line, for an ab initio one)"},
    {"PRINTEIG", orbitals, flag, nullptr, "", {}, "accepted; no effect"},
    {"PRINTXCSF", orbitals, flag, nullptr, "", {}, "accepted; no effect"},
    // Geometry
    {"NEAREST",
     geometry,
     real,
     onNearest,
     "1.2",
     {},
     "bonds from the distances, within this factor of the summed radii (0 gives 1.2), with the geometry "
     "tables"},
    {"BTABLE",
     geometry,
     choice,
     onBtable,
     "",
     {},
     "print the geometry tables over the bonds: B lengths, A angles, D dihedrals (no value: all three)"},
    // Masses
    {"WT",
     masses,
     choice,
     onWt,
     "",
     {},
     "isotope of an atom: WT=line~mass number (line: the atom's input line)"},
    {"AVGMASS", masses, flag, onAvgmass, "", {}, "average atomic masses instead of the main isotopes'"},
    // Wave-function analyses: populations, bond orders, dipole
    {"POP", populations, flag, onPop, "1", {}, "print the natural populations (2)"},
    {"NOPOP", populations, flag, onNopop, "", {}, "no natural populations"},
    {"NBO",
     populations,
     choice,
     onNbo,
     "",
     {},
     "natural bond orbitals (sets POP): NORMAL (no value), IONIC or 3C (three-centre bonds)"},
    {"PRINTNBO", populations, flag, onPrintnbo, "", {}, "print the NBO coefficient tables"},
    {"MULPOP", populations, flag, onMulpop, "1", {}, "print the Mulliken populations (2)"},
    {"NOMULPOP",
     populations,
     flag,
     onNomulpop,
     "",
     {"NOMULCHARGE", "NONATCHARGE"},
     "no Mulliken populations"},
    {"BONDORDER",
     populations,
     integer,
     onBondorder,
     "",
     {},
     "bond orders: 3 without a value, the number above 0, or 0; above 3 over the bond matrix's types"},
    {"DIPOLE", populations, flag, onDipole, "1", {}, "print the dipole moment (2)"},
    {"NODIPOLE", populations, flag, onNodipole, "", {}, "no dipole moment"},
    {"MOMENTS",
     populations,
     flag,
     onMoments,
     "1",
     {},
     "print the multipole moments and the principal moments of inertia (2); by default stored only"},
    {"PRINTS", populations, flag, onPrints, "", {"PRINTOVERLAP"}, "print the overlap matrix"},
    {"IGNORE_WARN",
     populations,
     flag,
     onIgnoreWarn,
     "",
     {},
     "go on with the best Lewis structure after an NBO warning"},
    // Charges fitted to the electrostatic potential
    {"ELCHARGE",
     chargeFit,
     integer,
     onElcharge,
     "1",
     {},
     "fit charges to the potential at this grid resolution, -5 to 5 (0 gives 1), with SVD 2, CHELPXTRA 2 and "
     "CHELPPOINTS 1; by default none above 100 atoms"},
    {"CHELPDENSITY",
     chargeFit,
     integer,
     onChelpdensity,
     "",
     {},
     "as ELCHARGE, leaving SVD, CHELPXTRA and CHELPPOINTS"},
    {"NOELCHARGE", chargeFit, flag, onNoelcharge, "", {}, "no charge fit"},
    {"CHELPXTRA",
     chargeFit,
     integer,
     onChelpxtra,
     "2",
     {"CHELPEXTRA"},
     "extra-centre mode of the fit, 0 to 6 (1 without a value; 999 runs 6 down to 1; other values stop the "
     "job)"},
    {"CHELPPOINTS",
     chargeFit,
     integer,
     onChelppoints,
     "1",
     {},
     "points of the fit: 0 a cubic grid, above 0 shells round the atoms"},
    {"CHELPWEIGHTS", chargeFit, integer, onChelpweights, "", {}, "weighted fit points (1, or the number)"},
    {"CHELPPRINT",
     chargeFit,
     choice,
     onChelpprint,
     "",
     {},
     "print of the fit: TERSE -1, SKIP, NONE or OFF 0, NORMAL 1 (no value), VERBOSE 3, or a number above 1"},
    {"SVD",
     chargeFit,
     integer,
     onSvd,
     "2",
     {},
     "singular-value solution of the fit: 1 without a value, the number above 1, 0 or less none"},
    {"SVDTHRESH",
     chargeFit,
     real,
     onSvdthresh,
     "1.0E-05",
     {},
     "singular values below this fraction of the largest are dropped"},
    {"SHELL", chargeFit, real, onShell, "5.5", {}, "how far beyond the atoms the fit points reach"},
    {"WITHIN",
     chargeFit,
     real,
     onWithin,
     "0.0",
     {},
     "the fit points' WITHIN distance from the van der Waals spheres"},
    {"USEQCPOT",
     chargeFit,
     integer,
     onUseqcpot,
     "-1",
     {},
     "the potential program's potential (1, or above 1 also compared with the fit's own)"},
    {"ELP",
     chargeFit,
     flag,
     onElp,
     "",
     {},
     "polarisation terms in the fit: not implemented, says so (not with POSTHF; up to 200 atoms)"},
    {"CHELPGRID", chargeFit, flag, nullptr, "", {}, "accepted; no effect"},
    {"CHELPXTND", chargeFit, flag, nullptr, "", {}, "accepted; no effect"},
    // Descriptors and LogP
    {"QSAR",
     descriptors,
     flag,
     onQsar,
     "1",
     {},
     "print the descriptors (2), with the dipole and the Mulliken populations"},
    {"NOQSAR", descriptors, flag, onNoqsar, "", {}, "no descriptors"},
    {"MAXVOLSIZE",
     descriptors,
     integer,
     onMaxvolsize,
     "0",
     {},
     "no volume and area from this many atoms on (0: no limit)"},
    {"MAXPROPWEIGHT",
     descriptors,
     real,
     onMaxpropweight,
     "600.0",
     {},
     "no volume, area or charge fit above this molecular weight; NO: no limit, 0 stops the run"},
    {"NOAREAVOL", descriptors, flag, onNoareavol, "", {}, "MAXPROPWEIGHT 0.1: no volume, area or charge fit"},
    {"VPTS", descriptors, integer, onVpts, "", {}, "accepted (above 0); no stage reads it"},
    {"AARCS", descriptors, integer, onAarcs, "", {}, "accepted (above 0); no stage reads it"},
    {"APTS", descriptors, integer, onApts, "", {}, "accepted (above 0); no stage reads it"},
    {"LOGP",
     descriptors,
     choice,
     onLogp,
     "GHOSE",
     {},
     "LogP models, added to the Ghose-Crippen one: VILLAR, DIXON (not in this installation), GHOSE "
     "(printed)"},
    // Frequencies
    {"APPROXFREQ",
     frequencies,
     flag,
     onApproxfreq,
     "",
     {},
     "frequencies from an approximate Hessian, with a warning (frequency level at least 1)"},
    {"THERMO",
     frequencies,
     flag,
     onThermo,
     "",
     {},
     "frequencies and the thermochemistry table (level at least 2)"},
    {"PRINTFREQ",
     frequencies,
     flag,
     onPrintfreq,
     "",
     {"PRINTMODE", "PRINTIR"},
     "frequencies with the full thermochemistry table (level 3)"},
    {"NOFREQ",
     frequencies,
     flag,
     onNofreq,
     "",
     {},
     "no frequencies (the deck keyword FREQ still asks for them)"},
    {"PRINTVIBCOOR",
     frequencies,
     flag,
     onPrintvibcoor,
     "",
     {},
     "print the normal modes (and the coordinates)"},
    {"PARCFORMAT",
     frequencies,
     integer,
     onParcformat,
     "0",
     {},
     "how the modes are stored: 0 VIBFREQ, 1 (no value) VIBFREQ and FREQ_MODES, 2 FREQ_MODES"},
    // Thermochemistry
    {"TEMPERATURE",
     thermo,
     real,
     onTemperature,
     "298.15",
     {},
     "temperature of the thermochemistry, K (above 0); the standard state is stored beside it"},
    {"PRESSURE", thermo, real, onPressure, "1.0", {}, "pressure of the thermochemistry, atm (above 0)"},
    {"FSCALE",
     thermo,
     real,
     onFscale,
     "1.0",
     {"FREQSCALE"},
     "scale factor of the frequencies (above 0), printed and used by the thermochemistry"},
    {"DROPVIBS",
     thermo,
     real,
     onDropvibs,
     "",
     {},
     "vibrations below this wavenumber count no zero-point energy (0 or less: all count)"},
    {"CLAMPTHERMO",
     thermo,
     real,
     onClampthermo,
     "",
     {},
     "low-frequency terms clamped at this value (0.5 without a value); clears DROPVIBS"},
    {"DEFUNITS",
     thermo,
     choice,
     onDefunits,
     "KJ",
     {},
     "energy unit of the thermochemistry table: KCAL, HART or AU, KJ, or the number"},
    // Solvation
    {"SOLVENT",
     solvation,
     choice,
     onSolvent,
     "",
     {},
     "solvation model (SM2, SM3, AM1AQ, PM3AQ, AM1HD, PM3HD, AM1OCT, SM54/P, SM54/A, SM50R); no stage reads "
     "it"},
    {"SOLVRAD", solvation, real, onSolvrad, "", {}, "solvent radius (above 0); no stage reads it"},
    {"NOSOLVENT", solvation, flag, nullptr, "", {}, "accepted; no effect"},
    {"NOCTSOLVENT", solvation, flag, nullptr, "", {}, "accepted; no effect"},
};

// Shorter spellings are returned whole, so a short word still has to match completely and
// abbreviations are not accepted.
std::string_view first12(std::string_view s) { return s.substr(0, std::min<std::size_t>(s.size(), 12)); }

}  // namespace

// The span refers to the static table, so it stays valid for the whole run and callers need not
// copy the rows.
std::span<const PropWord> propRegistry() { return kWords; }

// Returns the row for a name or alias, or null if there is none; the pointer is into the static
// table. Both sides are cut to 12 characters, so MAXPROPWEIGHTS still finds MAXPROPWEIGHT, and
// FREQSCALE finds the FSCALE row.
const PropWord* findPropWord(std::string_view spelling) {
  // Without this, an empty spelling would run through the whole table for nothing; no row has an
  // empty name, and empty alias slots are skipped below.
  if (spelling.empty()) return nullptr;
  const std::string_view key = first12(spelling);
  for (const PropWord& w : kWords) {
    if (first12(w.name) == key) return &w;
    for (std::string_view a : w.aliases)
      if (!a.empty() && first12(a) == key) return &w;
  }
  return nullptr;
}

double propKeywordDefault(std::string_view name) {
  for (const PropWord& w : kWords) {
    if (w.name != name) continue;
    // strtod needs text that ends in a null character, which a string_view does not promise, hence
    // the copy.
    const std::string text(w.defaultValue);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be a number. "1.0E-04" gives 0.0001, while "GHOSE" stops at its first
    // letter and gives 0.0, as does an empty default.
    return text.empty() || *end != '\0' ? 0.0 : v;
  }
  return 0.0;
}

std::string_view propStageName(PropStage stage) {
  // There is no default branch, so a compiler that warns about unhandled enumerators can point out
  // a new stage that lacks a name here.
  switch (stage) {
    case PropStage::run: return "run";
    case PropStage::symmetry: return "symmetry";
    case PropStage::orbitals: return "orbitals";
    case PropStage::geometry: return "geometry";
    case PropStage::masses: return "masses";
    case PropStage::populations: return "populations";
    case PropStage::chargeFit: return "charge fit";
    case PropStage::descriptors: return "descriptors";
    case PropStage::frequencies: return "frequencies";
    case PropStage::thermo: return "thermochemistry";
    case PropStage::solvation: return "solvation";
  }
  // Reached only by a value outside the listed stages, and it keeps the function from ending
  // without a result.
  return "";
}

// Builds a Markdown table with one row for each word, in table order. Cell text is not escaped, so
// a description containing a vertical bar would split its row.
std::string propKeywordReference() {
  std::string out = "| word | stage | type | default | aliases | what it does |\n|---|---|---|---|---|---|\n";
  for (const PropWord& w : kWords) {
    // Aliases are joined with commas and empty slots are left out, so PRINTFREQ shows "PRINTMODE,
    // PRINTIR" and a word without aliases gets an empty cell.
    std::string aliases;
    for (std::string_view a : w.aliases)
      if (!a.empty()) aliases += (aliases.empty() ? "" : ", ") + std::string(a);
    out += "| " + std::string(w.name) + " | " + std::string(propStageName(w.stage)) + " | " +
           std::string(io::typeName(w.type)) + " | " + std::string(w.defaultValue) + " | " + aliases + " | " +
           std::string(w.doc) + " |\n";
  }
  return out;
}

}  // namespace qv::property
