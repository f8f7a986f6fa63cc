// The option words of a semi-empirical step and the MOPAC keywords they become.
#include "semi_request.h"

#include <cstdlib>

#include "qv/io/deck_settings.h"
#include "qv/semiemp/semi_words.h"

using qv::io::OptionWord;

namespace qv::semiemp {

namespace {

std::string trimmed(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

bool isPassedMethod(const std::string& w) { return w == "AM1" || w == "PM3" || w == "MNDO" || w == "RM1"; }

}  // namespace

std::string spinWord(int multiplicity) {
  static const char* const words[] = {"", "", "DOUBLET", "TRIPLET", "QUARTET", "QUINTET",
                                      "SEXTET", "SEPTET", "OCTET", "NONET"};
  return multiplicity >= 2 && multiplicity <= 9 ? words[multiplicity] : "";
}

SemiRequest readSemiRequest(const std::vector<OptionWord>& words, int count) {
  SemiRequest r;
  bool dFunctions = false;
  std::string hessMethod;
  const int n = std::min<int>(count, static_cast<int>(words.size()));
  for (int i = 0; i < n; ++i) {
    const std::string key = trimmed(words[static_cast<std::size_t>(i)].key);
    const std::string value = trimmed(words[static_cast<std::size_t>(i)].value);
    const std::string written = value.empty() ? key : key + "=" + value;
    if (key.empty()) continue;
    if (isPassedMethod(key) || key == "MNDOD") {
      r.method = key;
    } else if (key == "AM1D" || key == "PM3D") {
      if (r.refusal.empty()) r.refusal = key + " is not available in this installation";
    } else if (key == "DFUNCTION") {
      dFunctions = true;
    } else if (key == "SOPT" || key == "GUESSONLY") {
      r.run = SemiRun::SinglePoint;
      if (key == "GUESSONLY") r.guessOnly = true;
    } else if (key == "OPT") {
      r.run = SemiRun::Optimise;
    } else if (key == "TSOPT") {
      r.run = SemiRun::TransitionState;
    } else if (key == "FREQ") {
      r.frequencies = true;
    } else if (key == "HESS" && isPassedMethod(value)) {
      r.frequencies = true;
      hessMethod = value;
    } else if (key == "ONLYPROPIN") {
      r.onlyPropIn = true;
    } else if (key == "UHF") {
      r.unrestricted = true;
    } else if (key == "RHF") {
    } else if (key == "SAVEFILES") {
      r.saveFiles = true;
    } else if (key == "PRINTLEV" && !value.empty()) {
      r.printLevel = std::atoi(value.c_str());
    } else if (key == "SOLVENT") {
      r.solvent = value.empty() ? "?" : value;
    } else if (key == "CONSTRAIN") {
      if (r.refusal.empty()) r.refusal = "Geometric constraints are not available in this installation";
    } else {
      r.unused.push_back(written);
    }
  }
  if (r.method.empty()) r.method = hessMethod.empty() ? "PM3" : hessMethod;
  r.dFunctions = dFunctions;
  return r;
}

std::string semiWordRefusal(const std::vector<OptionWord>& words) {
  const SemiRequest r = readSemiRequest(words, static_cast<int>(words.size()));
  if (!r.refusal.empty()) return r.refusal;
  // The step lists words it does not use and runs; in a job's own line a word no step knows is a
  // misspelling (a misspelt method would run the default one in its place).
  for (const std::string& w : r.unused) {
    const std::size_t eq = w.find('=');
    const OptionWord word{w.substr(0, eq), eq == std::string::npos ? "" : w.substr(eq + 1)};
    if (const std::string bad = io::unrecognizedOptionWord({word}); !bad.empty()) return "Unrecognizable keyword: " + bad;
  }
  return "";
}

void settleDFunctions(SemiRequest& r, bool mndodRuns) {
  if (!r.dFunctions || r.method == "MNDOD") return;
  if (r.method == "MNDO" && mndodRuns) {
    r.method = "MNDOD";
    r.notes.push_back("DFUNCTION: MNDO with d functions runs as MNDO/d");
    return;
  }
  // The guess expands a wave function of s and p functions just as well.
  r.notes.push_back("DFUNCTION: " + r.method + " has s and p functions only; no d functions are used");
}

namespace {

std::string chargeAndSpin(const SemiRequest& r, int charge, int multiplicity) {
  std::string k;
  if (charge != 0) k += " CHARGE=" + std::to_string(charge);
  if (multiplicity > 1 || r.unrestricted) {
    k += " UHF";
    const std::string spin = spinWord(multiplicity);
    if (!spin.empty()) k += " " + spin;
  }
  // One thread: the shared machine's cores belong to the job runner's other steps.
  // A tight SCF: the next step reads the orbitals, and they must give the density MOPAC reports.
  // MOS=99999: every orbital, where MOPAC would list only the ten on either side of the gap.
  return k + " SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1";
}

}  // namespace

bool needsForceRun(const SemiRequest& r) { return r.frequencies && r.run != SemiRun::SinglePoint; }

std::string mopacKeywords(const SemiRequest& r, int charge, int multiplicity) {
  std::string k = r.method;
  switch (r.run) {
    case SemiRun::SinglePoint: k += r.frequencies ? " FORCE LET" : " 1SCF"; break;
    case SemiRun::Optimise: break;
    case SemiRun::TransitionState: k += " TS"; break;
  }
  return k + chargeAndSpin(r, charge, multiplicity);
}

std::string mopacForceKeywords(const SemiRequest& r, int charge, int multiplicity) {
  // LET: what is left of the gradient after the search must not stop the Hessian.
  return r.method + " FORCE LET" + chargeAndSpin(r, charge, multiplicity);
}

}  // namespace qv::semiemp
