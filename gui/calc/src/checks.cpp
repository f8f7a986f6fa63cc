/*
 * Checks a molecule's charge, multiplicity and elements against the chosen method, and stores the
 * parsed values in the setup. CheckMoleculeSetup runs the steps in order and stops at the first
 * refusal, whose SetupCheck carries the text to show. The valence electron total is worked out
 * first, because both the charge limit and the parity test depend on it. Element support comes
 * from fixed ranges per basis set, or from parameter files on disk for MNDO, AM1 and PM3.
 */
#include "qv/calc/checks.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "qv/chem/elements.h"

using qv::chem::elementNames;
using qv::chem::elementSymbols;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::calc {
namespace {

// Position (from 1) of a word in a tilde list, compared without case; 0 when absent.
int tildePosition(const char* list, const std::string& word) {
  int pos = 1;
  for (const char* p = list; *p; ++pos) {
    const char* t = std::strchr(p, '~');
    // An entry counts only if a tilde closes it, so text after the last tilde is never matched.
    if (t == nullptr) break;
    // Lengths are compared first, so a prefix is no match: in "a~ab~" the word "ab" skips entry 1
    // and returns 2.
    if (static_cast<size_t>(t - p) == word.size() && strncasecmp(p, word.c_str(), word.size()) == 0) return pos;
    p = t + 1;
  }
  return 0;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Sets ok[z] for each line that starts with the word atnum and a number from 1 to 102. The caller
// must pass at least 103 entries. A file that can't be opened yields no lines and marks nothing.
void markParams(const std::string& file, std::vector<bool>& ok) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string key;
    int z = 0;
    if (f >> key >> z && key == "atnum" && z >= 1 && z <= 102) ok[static_cast<size_t>(z)] = true;
  }
}

}  // namespace

// Returns 0 outside 1 to 86, so such atoms add nothing to the total.
int ValenceElectrons(int z) {
  if (z < 1 || z >= 87) return 0;
  if (z <= 2) return z;
  if (z <= 10) return z - 2;
  if (z <= 18) return z - 10;
  if (z <= 54) {
    // Both rows are counted from the noble gas before them. Iron (26) gives 8, zinc (30) is group
    // 12 and gives 2, and bromine (35) is group 17 and gives 7.
    const int group = z <= 36 ? z - 18 : z - 36;
    if (group <= 11) return group;
    if (group == 12) return 2;
    return group - 10;
  }
  if (z == 55) return 1;
  if (z == 56) return 2;
  if (z == 57 || z == 64 || z == 71) return 3;
  if (z <= 70) return 2;
  // From here the filled 4f shell is left out: 72 gives 4 and 78 gives 10.
  if (z <= 78) return z - 68;
  if (z == 79) return 11;
  if (z == 80) return 2;
  return z - 78;
}

// A null molecule or one without a main structure totals 0, which makes validateCharge refuse any
// positive charge.
int ValenceElectronTotal(const MoleculeRecord* m) {
  int total = 0;
  const StructureRecord* s = m ? m->mainStructure : nullptr;
  for (int i = 0; s && i < s->centerCount; ++i) total += ValenceElectrons(s->centers[i]->atomicNumber);
  return total;
}

SetupCheck validateCharge(const std::string& text, const std::string& name, int valenceTotal, int* charge) {
  const std::string t = trim(text.substr(0, 255));
  int value = 0;
  // A listed word is tried before a number. The third word stands for charge 0, so the first gives
  // -2 and the fourth gives 1. Other text goes through atoi, which yields 0 when no digits lead.
  if (const int pos = tildePosition(sChargeWords, t)) value = pos - 3;
  else value = std::atoi(t.c_str());
  // With 8 valence electrons a charge of 16 passes and 17 is refused. On refusal *charge keeps its
  // old value.
  if (value > 2 * valenceTotal)
    return {false, "\"" + t + "\" is not a valid charge value for \"" + name + "\".", ""};
  if (charge) *charge = value;
  return {};
}

SetupCheck validateMultiplicity(const std::string& text, int* multiplicity) {
  const std::string t = trim(text.substr(0, 255));
  // The position in either list is the multiplicity itself, so the order of the entries matters.
  // Text found in neither list is refused, and that includes numbers the second list lacks.
  int value = tildePosition(sMultWords, t);
  if (value == 0) value = tildePosition(sMultNums, t);
  if (value == 0) return {false, "\"" + t + "\" is not a valid multiplicity value.", ""};
  if (multiplicity) *multiplicity = value;
  return {};
}

SetupCheck CheckElectChargeMult(int valenceTotal, const std::string& name, int charge, int multiplicity) {
  const int n = valenceTotal - charge;
  // C++ keeps the dividend's sign, so a negative odd count never matches.
  if (n % 2 == multiplicity % 2)
    return {false,
            "The multiplicity value [" + std::to_string(multiplicity) + "] is not valid for \"" + name +
                "\" with a charge value of [" + std::to_string(charge) + "].",
            "Either the charge or multiplicity value needs to be modified."};
  return {};
}

// The result is indexed by atomic number, with entry 0 left false. The method name is tested
// before the basis, so a basis name has no effect for MNDO, AM1 or PM3.
std::vector<bool> SupportedElements(const NewSetup& s, const std::string& paramsDir) {
  std::vector<bool> ok(103, false);
  const std::string method = s.methodName, basis = s.basisName;
  auto range = [&](int from, int to) {
    for (int z = from; z <= to; ++z) ok[static_cast<size_t>(z)] = true;
  };
  auto without = [&](std::initializer_list<int> zs) {
    for (int z : zs) ok[static_cast<size_t>(z)] = false;
  };
  if (method == "MNDO" || method == "AM1" || method == "PM3") {
    markParams(paramsDir + "/params." + method, ok);
    // Marks add up, so an element listed in either of the two files is supported.
    markParams(paramsDir + "/params." + method + "D", ok);
  } else if (basis == "STO-3G") {
    range(1, 54);
    without({39, 40, 54});  // Y, Zr, Xe: not in our STO-3G
  } else if (basis == "3-21G") {
    range(1, 54);
    without({2, 10});  // He, Ne: not in our 3-21G
  } else if (basis == "6-31G*" || basis == "6-31G**" || basis == "6-31+G*") {
    range(1, 36);
    without({19, 20});  // K, Ca: not in our 6-31G
  } else if (basis == "6-311G*" || basis == "6-311+G**") {
    range(1, 18);
    range(31, 36);
  } else {
    // Any basis not named above is taken to cover all 102 elements.
    range(1, 102);
  }
  return ok;
}

SetupCheck CheckElements(const MoleculeRecord* m, const std::string& name, const NewSetup& s, const std::string& paramsDir) {
  if (s.wantStdEcp == 1) return {};
  const std::vector<bool> ok = SupportedElements(s, paramsDir);
  std::vector<bool> missing(103, false);
  int kinds = 0, only = 0;
  const StructureRecord* st = m ? m->mainStructure : nullptr;
  for (int i = 0; st && i < st->centerCount; ++i) {
    const int z = st->centers[i]->atomicNumber;
    if (z <= 0) continue;
    // The upper bound is tested first so that the index stays inside the 103 entries.
    if (z > 102 || !ok[static_cast<size_t>(z)]) {
      // Each element counts once however many atoms it has. The variable only is read just when
      // kinds is 1, where it holds that single element.
      if (z <= 102 && !missing[static_cast<size_t>(z)]) ++kinds, only = z, missing[static_cast<size_t>(z)] = true;
    }
  }
  if (kinds == 0) return {};
  const std::string what = s.basisName[0] ? s.basisName : s.methodName;
  if (kinds == 1)
    return {false, "The " + what + " method does not support " + std::string(elementNames[only]) + " in molecule \"" +
                       name + "\":", ""};
  std::string symbols;
  for (int z = 1; z <= 102; ++z)
    if (missing[static_cast<size_t>(z)]) symbols += std::string(elementSymbols[z]) + " ";
  return {false, "The " + what + " method does not support the following elements found in molecule \"" + name + "\":",
          symbols};
}

SetupCheck CheckMoleculeSetup(const MoleculeRecord* m, const std::string& name, NewSetup& s, const std::string& chargeText,
                              const std::string& multText, bool optionHeld, const std::string& paramsDir) {
  const int valence = ValenceElectronTotal(m);
  int charge = s.charge, mult = s.multiplicity;
  if (SetupCheck c = validateCharge(chargeText, name, valence, &charge); !c.accepted) return c;
  // Stored before the multiplicity is checked, so a refused multiplicity still leaves the new
  // charge in the setup.
  s.charge = charge;
  if (SetupCheck c = validateMultiplicity(multText, &mult); !c.accepted) return c;
  s.multiplicity = mult;
  // Molecular mechanics skips the parity test, though its charge and multiplicity texts must still
  // parse.
  if (std::strcmp(s.methodFamily, "Molecular Mechanics") != 0)
    if (SetupCheck c = CheckElectChargeMult(valence, name, charge, mult); !c.accepted) return c;
  if (!optionHeld)
    if (SetupCheck c = CheckElements(m, name, s, paramsDir); !c.accepted) return c;
  return {};
}

}  // namespace qv::calc
