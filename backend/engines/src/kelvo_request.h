// The option words of a density-functional or correlated step and what psi4 is asked to do.
#pragma once

#include <string>
#include <vector>

#include "qv/io/deck_words.h"

namespace qv::engines {

enum class KelvoTask { Energy, Optimise };

struct KelvoRequest {
  // HF, B3LYP, BLYP, SVWN, BP, EDF1, EDF2, PW91, MP2, RIMP2, MP3, MP4SDQ, MP4, QCISD, QCISD(T), CCSD,
  // CCSD(T)
  std::string family = "HF";
  std::string spin;             // "R", "U", "RO" as written; empty: by the multiplicity
  std::string basis;            // as written (upper case); empty: none given
  bool pureD = false;           // PURED
  KelvoTask task = KelvoTask::Energy;
  bool frequencies = false;
  bool transitionState = false;  // TSOPT
  std::string recipe;           // "G1" or "G2": the composite recipe's steps
  bool irc = false;              // IRC: the reaction path both ways from the archived saddle
  bool constrain = false;        // CONSTRAIN: the deck's constraint section holds in an optimisation
  bool frozenCore = true;       // correlated: CORE=THAWED, THAW or MP2=FU make it false
  bool coreWordGiven = false;   // an explicit CORE=FROZEN
  bool saveFiles = false;
  bool readGeometry = false;
  bool bohr = false;             // UNITS=AU: the deck's coordinates are in bohr
  bool propertyOnly = false;    // DOPROPIN (Quorvel_LDFT's property step)
  int printLevel = 1;
  std::string refusal;          // the one line a refused step ends with
  std::vector<std::string> unused;  // words this program does not act on
  std::vector<std::string> notes;   // said once in the output
  bool mp2() const { return family == "MP2" || family == "RIMP2"; }
  // Beyond MP2: energies only, by psi4's conventional codes.
  bool beyondMp2() const { return family == "MP3" || family == "MP4SDQ" || family == "MP4" || family == "QCISD" ||
                                  family == "QCISD(T)" || family == "CCSD" || family == "CCSD(T)"; }
  bool correlated() const { return mp2() || beyondMp2(); }
  bool functional() const { return !correlated() && family != "HF"; }
};

// Reads the words; ldft: the step is Quorvel_LDFT's (DN words allowed).
KelvoRequest readKelvoRequest(const std::vector<io::OptionWord>& words, int count, bool ldft);

// Why psi4 cannot run the correlated method of the request for this spin or task, or empty.
std::string correlatedProblem(const KelvoRequest& request, int multiplicity);

// The archive's method label, at most 8 columns, read back as a correlated level when it is one.
std::string methodLabel(const KelvoRequest& request, int multiplicity, bool frozenCore);

// The restricted/unrestricted label of the step: "R", "U" or "RO".
std::string spinLabel(const KelvoRequest& request, int multiplicity);

// psi4's reference option ("rhf", "uhf", "rohf", "rks", "uks").
std::string psi4Reference(const KelvoRequest& request, int multiplicity);

// psi4's name of the method.
std::string psi4Method(const KelvoRequest& request);

// The basis the step computes in: the library name (our record), or psi4's own name; the
// numerical DN words become their Gaussian neighbours. Empty basis: the default of the method.
struct BasisChoice {
  std::string name;       // upper case, as our library or psi4 knows it
  bool library = true;    // built by our library (else psi4-data's)
  std::string note;       // one line to say, or empty
  std::string refusal;    // why it cannot be used, or empty
};
BasisChoice chooseBasis(const KelvoRequest& request);

}  // namespace qv::engines
