// What a semi-empirical step asks for, read from the option words of its keyword lines: the
// method, the kind of run, the extra sections of the archive, the words this program does not use,
// and the requests it must refuse in this installation.
#pragma once

#include <string>
#include <vector>

#include "qv/io/deck_words.h"

namespace qv::semiemp {

enum class SemiRun { SinglePoint, Optimise, TransitionState };

struct SemiRequest {
  std::string method;  // AM1, PM3, MNDO, RM1 or MNDOD; PM3 when the words name none
  SemiRun run = SemiRun::SinglePoint;
  bool guessOnly = false;   // only the archive, at the geometry as it stands
  bool onlyPropIn = false;  // the property step: no archive written
  bool frequencies = false;  // a Hessian into the archive
  bool unrestricted = false;  // UHF asked for by word (open shells are UHF in any case)
  bool saveFiles = false;
  bool dFunctions = false;  // DFUNCTION: d functions asked for
  int printLevel = 1;
  std::string solvent;              // SOLVENT= of the keyword lines
  std::vector<std::string> notes;   // said once in the output
  std::vector<std::string> unused;  // words this program does not act on, as written
  std::string refusal;              // not empty: the step cannot run here, and this says why
};

// The request of the option words. A later method word replaces an earlier one; HESS=<method>
// asks for a Hessian and names the method when no method word does.
SemiRequest readSemiRequest(const std::vector<io::OptionWord>& words, int count);

// What DFUNCTION makes of the method: MNDO with d functions is MNDO/d where that runs; any other
// method keeps its s and p functions, which is said once in the notes.
void settleDFunctions(SemiRequest& request, bool mndodRuns);

// The keywords MOPAC gets for the request, the molecule's charge and multiplicity. MOPAC computes
// a Hessian only at the geometry it is given, so a search with frequencies is two runs: the search,
// then the Hessian at its geometry.
std::string mopacKeywords(const SemiRequest& request, int charge, int multiplicity);
bool needsForceRun(const SemiRequest& request);
std::string mopacForceKeywords(const SemiRequest& request, int charge, int multiplicity);

// The spin word of a multiplicity (DOUBLET .. NONET), empty for a singlet or one without a word.
std::string spinWord(int multiplicity);

}  // namespace qv::semiemp
