// Option words to job options: defaults, the table lookup, each keyword's effect and the checks
// of its value, then the adjustments that depend on the whole set.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "qv/fortio/fortio.h"
#include "qv/common/job_dir.h"
#include "qv/io/job_options.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"

std::int32_t unitsAU = 0;

namespace {

using namespace opt;

std::string trimmed(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

[[noreturn]] void fail(const char* message) {
  OV_printf("%s", message);
  jobStop(1);
}

[[noreturn]] void failWith(const char* format, const std::string& value) {
  OV_printf(format, value.c_str());
  jobStop(1);
}

void freeLine(const std::string& text) { OV_printf(" %s\n", text.c_str()); }

void setDefaults(std::int32_t& jobType, std::string& basisName, JobOptions& o) {
  o = JobOptions{};
  o.I(scfKind) = 2;
  o.I(GUESS) = 4;
  o.I(scfAlgorithm) = -1;
  o.I(PRINTLEV) = 1;
  o.memoryBytes = 15LL << 20;
  o.I(56) = 1;
  o.I(archiveMode) = 1;
  o.R(JKRATIO) = 1.0;
  jobType = 1;
  basisName = "STO-3G";
  basisName.resize(15, ' ');
  unitsAU = 0;
}

int tableIndex(const std::string& key20) {
  const std::string k12 = trimmed(key20.substr(0, 12));
  for (int i = 0; i < kOptionKeywordCount; ++i)
    if (k12 == optionKeywords[i]) return i;
  return -1;
}

struct Parser {
  std::int32_t& jobType;
  std::string& basisName;
  JobOptions& o;
  std::string key;    // 20 characters
  std::string value;  // 20 characters

  std::string v() const { return trimmed(value); }
  bool vIs(std::string_view p) const { return startsWith(value, p); }
  std::int32_t vint() const { return wordint(value); }
  double vreal() const {
    // The first 15 characters; a symbolic value is looked up by its own length.
    const std::string f = value.substr(0, 15);
    return wordreal(static_cast<std::int32_t>(trimmed(f).size()), f);
  }

  void mp2Window(const char* message, bool setNumGradient) {
    const std::string w = v();
    if (w.empty() || w == "FC") {
      o.I(CORE) = 0;
      if (setNumGradient) o.I(numGradient) = 1;
    } else if (w == "FU") {
      o.I(CORE) = 1;
      if (setNumGradient) o.I(numGradient) = 0;
    } else {
      failWith(message, value);
    }
  }

  void optTolerance(int word) {
    const double x = vreal();
    if (x < 0.0) fail("\n  A negative value for an optimization convergence criterion has been specified\n\n");
    o.I(word) = 1;
    o.R(word) = x;
  }

  void scfCycles() {
    const std::int32_t n = vint();
    if (n < 0) fail("\n  A negative value has been specified for the maximum number of SCF cycles\n\n");
    o.I(MAXCYCLE) = n;
  }

  void optCycles() {
    const std::int32_t n = vint();
    if (n <= 0) fail("\n  A negative or zero number of optimization cycles has been specified\n\n");
    o.I(OPTCYCLE) = n;
  }

  void optimisation() {
    if (o.I(freqMode) == 2) return;  // RESTART before OPT wins
    jobType = 3;
    if (vIs("NUMERICAL")) o.I(numGradient) = 1;
  }

  void apply(const std::string& k) {
    if (k == "HF") {
      o.I(scfKind) = 2;
    } else if (k == "UHF" || k == "UNRESTRICT") {
      o.I(scfKind) = 1;
    } else if (k == "RHF") {
      o.I(scfKind) = 0;
    } else if (k == "MP2") {
      o.I(ABEL) = 1;
      o.I(scfKind) = 2;
      o.I(mp2Level) = 1;
      mp2Window("\n  Invalid MP2 window specified: %-5.5s\n\n", false);
    } else if (k == "RMP2") {
      o.I(ABEL) = 1;
      o.I(scfKind) = 0;
      o.I(mp2Level) = 1;
      mp2Window("\n  Invalid RMP2 window specified: %-5.5s\n\n", true);
    } else if (k == "UMP2") {
      o.I(ABEL) = 1;
      o.I(scfKind) = 1;
      o.I(mp2Level) = 1;
      mp2Window("\n  Invalid UMP2 window specified: %-5.5s\n\n", true);
    } else if (k == "NOSYMTRY") {
      o.I(NOSYMTRY) = 1;
    } else if (k == "MAXCYCLE" || k == "SCFCYCLES" || k == "SCFCYCLE") {
      scfCycles();
    } else if (k == "CONVERGE") {
      const double x = vreal();
      if (x < 0.0) fail("\n  A negative value has been specified for the SCF convergence criterion\n\n");
      if (x == 0.0) {
        if (o.I(MAXCYCLE) == 0) o.I(MAXCYCLE) = -1;
        if (o.I(OPTCYCLE) == 0) o.I(OPTCYCLE) = -1;
        if (o.R(DAMP) == 0.0) o.R(DAMP) = 0.75;
      } else {
        o.I(converge) = 1;
        o.R(converge) = x;
      }
    } else if (k == "ENERGY") {
      const double x = vreal();
      if (x < 0.0) fail("\n  A negative value has been specified for the SCF convergence criterion\n\n");
      o.I(converge) = 2;
      o.R(converge) = x == 0.0 ? 1.0e-8 : x;
    } else if (k == "DAMP") {
      const double x = vreal();
      if (x < 0.0 || x > 1.0) {
        OV_printf("\n  An SCF damping factor of %4.2f is inappropriate\n\n", x);
        jobStop(1);
      }
      o.R(DAMP) = x;
    } else if (k == "NODAMP") {
      o.I(NODAMP) = 1;
    } else if (k == "THAW") {
      o.I(CORE) = 1;
      o.I(numGradient) = 0;
    } else if (k == "UNITS") {
      if (vIs("ANG")) {
        o.I(UNITS) = 0;
        unitsAU = 0;
      } else if (vIs("AU")) {
        o.I(UNITS) = 1;
        unitsAU = 1;
      } else {
        OV_printf("\n  Invalid units:%-8.8s  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable\n\n",
                  value.c_str());
      }
    } else if (k == "XBASIS" || k == "ABASIS") {
      basisName = k;
      basisName.resize(15, ' ');
    } else if (k == "PURED") {
      o.I(PURED) = 1;
    } else if (k == "SONLY") {
      o.I(SONLY) = 1;
    } else if (k == "NODIIS") {
      o.I(NODIIS) = 1;
    } else if (k == "GRADIENT") {
      jobType = 2;
      const std::int32_t n = vint();
      if (n > 0) {
        o.I(scfAlgorithm) = 1;
        o.I(GRADIENT) = n;
      }
    } else if (k == "OPT") {
      optimisation();
    } else if (k == "TSOPT") {
      if (o.I(freqMode) == 2) return;
      optimisation();
      o.I(TSOPT) = 1;
    } else if (k == "FREQ" || k == "VIB") {
      const std::string w = v();
      if (w.empty() || w == "CD") o.I(freqDifference) = 0;
      else if (w == "FD") o.I(freqDifference) = 1;
      else failWith("\n  Invalid FREQ option specified: %-5.5s\n\n", value);
      if (o.I(freqMode) == 0) o.I(freqMode) = 1;
    } else if (k == "PRINTMO") {
      o.I(PRINTMO) = 1;
    } else if (k == "CHECK") {
      o.I(CHECK) = 1;
    } else if (k == "MP2DEN") {
      o.I(mp2Level) = 2;
      o.I(MP2DEN) = 1;
    } else if (k == "OPTCYCLE" || k == "OPTCYCLES" || k == "GEOMETRYCYCL") {
      optCycles();
    } else if (k == "TOLG" || k == "GRADIENTTOLE") {
      optTolerance(TOLG);
    } else if (k == "TOLBOND" || k == "DISTANCETOLE") {
      optTolerance(TOLBOND);
    } else if (k == "TOLANG") {
      optTolerance(TOLANG);
    } else if (k == "TOLDIH") {
      optTolerance(TOLDIH);
    } else if (k == "GUESS") {
      if (vIs("CORE")) o.I(GUESS) = 1;
      else if (vIs("HUCKEL")) o.I(GUESS) = 2;
      else if (vIs("SE") || vIs("AM1") || vIs("PM3") || vIs("MNDO") || v() == "READ") o.I(GUESS) = 4;
      else if (vIs("ALL")) o.I(guessMode) = 2;
      else failWith("\n  Invalid guess option specified: %-20.20s\n\n", value);
    } else if (k == "ABEL") {
      o.I(ABEL) = 1;
    } else if (k == "HESS") {
      // Tried in this order: READCART before the other READ forms.
      if (vIs("PARTIALREAD")) o.I(HESS) = 1;
      else if (vIs("READCART")) o.I(HESS) = 3;
      else if (vIs("READ")) o.I(HESS) = 7;
      else if (vIs("FD")) o.I(HESS) = 4;
      else if (vIs("CD")) o.I(HESS) = -4;
      else if (vIs("UNIT")) o.I(HESS) = 6;
      else if (vIs("ARCH")) o.I(HESS) = 7;
      else {
        o.I(HESS) = 7;
        o.I(preoptimize) = 2;
      }
    } else if (k == "MODE") {
      const std::int32_t n = vint();
      if (n <= 0)
        fail("\n  The number of the mode to be followed in a transition state optimization has been specified as zero or negative\n\n");
      o.I(MODE) = n;
    } else if (k == "MAXSTEP") {
      const double x = vreal();
      if (x <= 0.0) fail("\n  A negative or zero step size for optimization has been specified\n\n");
      o.I(MAXSTEP) = 1;
      o.R(MAXSTEP) = x;
    } else if (k == "GDIIS") {
      if (vIs("ALL")) {
        o.R(GDIIS) = 100000.0;
      } else {
        const double x = vreal();
        if (x < 0.0) fail("\n  A negative GDIIS tolerance factor has been specified\n\n");
        o.R(GDIIS) = x;
      }
      o.I(GDIIS) = 1;
    } else if (k == "NOARC") {
      o.I(archiveMode) = 0;
    } else if (k == "NOMOVE") {
      o.I(NOMOVE) = 1;
      o.I(NOSYMTRY) = 1;
    } else if (k == "LST" || k == "QST") {
      o.I(READGEOM) = 1;
      o.I(interpKind) = k == "LST" ? 1 : 2;
    } else if (k == "SMALLMEM") {
      o.I(SMALLMEM) = 1;
    } else if (k == "PRINTLEV") {
      std::int32_t n = 0;
      if (vIs("NORMAL")) o.I(PRINTLEV) = 1;
      else if (vIs("VERBOSE")) o.I(PRINTLEV) = 2;
      else if (parseWordInt(value, n) && n >= 0 && n <= 4) o.I(PRINTLEV) = n;
      else fail("\n  Invalid print level specified\n\n");
    } else if (k == "DIRECTSCF" || k == "DIRECT") {
      o.I(scfAlgorithm) = 1;
    } else if (k == "INCORE" || k == "INMEMORY") {
      o.I(scfAlgorithm) = 0;
    } else if (k == "HYBRIDSCF") {
      o.I(scfAlgorithm) = 2;
    } else if (k == "TESTMEMORY") {
      o.I(scfAlgorithm) = -2;
    } else if (k == "DIIS") {
      if (vIs("ALL")) {
        o.I(DIIS) = 1;
        o.R(DIIS) = 1000000.0;
      } else {
        const double x = vreal();
        if (x > 0.0) {
          o.I(DIIS) = 1;
          o.R(DIIS) = x;
        }
      }
    } else if (k == "FD") {
      const double x = vreal();
      if (x <= 0.0) fail("\n  Invalid stepsize for finite-differences, terminating\n\n");
      o.R(FD) = x;
    } else if (k == "PARTIAL") {
      o.I(PARTIAL) = 1;
      o.I(NOSYMTRY) = 1;
    } else if (k == "ACCEPT") {
      o.I(ACCEPT) = 1;
    } else if (k == "STEP") {
      if (vIs("REDUCE")) o.I(STEP) = 1;
      else if (vIs("LINE")) o.I(STEP) = 2;
      else failWith("\n  Invalid STEP option specified: %-6.6s\n\n", value);
    } else if (k == "MIX") {
      o.I(EXCHANGE) = 4;
    } else if (k == "EXCHANGE") {
      const std::string w = v();
      if (w.empty() || w == "A") o.I(EXCHANGE) = 1;
      else if (w == "B") o.I(EXCHANGE) = 2;
      else if (w == "AB") o.I(EXCHANGE) = 3;
      else {
        o.I(EXCHANGE) = 1;
        failWith("\n  Invalid EXCHANGE option specified: %-5.5s\n\n", value);
      }
    } else if (k == "SECON") {
      o.I(SECON) += 1;
    } else if (k == "MMOK") {
      o.I(SECON) += 2;
    } else if (k == "EIGMIN") {
      optTolerance(EIGMIN);
    } else if (k == "PREOPT" || k == "FINDBEST") {
      o.I(READGEOM) = 1;
      o.I(HESS) = 7;
    } else if (k == "READGEOM") {
      o.I(READGEOM) = 1;
    } else if (k == "RESTART") {
      o.I(freqMode) = 2;
      jobType = 1;
      o.I(TSOPT) = 0;
      o.I(numGradient) = 0;
    } else if (k == "CONSTRAIN") {
      if (vIs("LAGRANGE")) o.I(CONSTRAIN) = 1;
      else if (vIs("PENALTY")) o.I(CONSTRAIN) = 2;
      else o.I(CONSTRAIN) = 3;
    } else if (k == "MEMORY") {
      const std::int32_t n = vint();
      if (n < 0) fail("\n  A negative value has been specified for the maximum memory use\n\n");
      o.memoryBytes = static_cast<std::int64_t>(n) << 20;
    } else if (k == "PARALLEL") {
      freeLine("PARALLEL not supported on this architecture");
    } else if (k == "EXTRAMEM") {
      const std::int32_t n = vint();
      if (n < 0) fail("\n  Invalid extra memory request\n\n");
      o.I(EXTRAMEM) = n;
    } else if (k == "TIDYSYM") {
      o.I(TIDYSYM) = 1;
    } else if (k == "OPTLOG") {
      o.I(archiveMode) = 2;
    } else if (k == "SYMTHRSH") {
      const double x = vreal();
      if (x <= 0.0 || x > 1.0) {
        freeLine("Illegal value for SYMTHRSH");
        jobStop(1);
      }
      o.R(SYMTHRSH) = x;
    } else if (k == "MEMOVERRIDE") {
      o.I(MEMOVERRIDE) = 1;
    } else if (k == "PRINTCOORDS") {
      o.I(PRINTCOORDS) = 1;
    } else if (k == "SAVEFILES") {
      setSavefileFlag();
    } else if (k == "NOSUFF") {
      o.I(NOSUFF) = 1;
    } else if (k == "KEEPSYM") {
      o.I(KEEPSYM) = 1;
    } else if (k == "JKRATIO") {
      const double x = vreal();
      if (x < 0.0 || x > 1.0) {
        freeLine("Illegal value for JKRATIO");
        jobStop(1);
      }
      o.R(JKRATIO) = x;
    } else if (k == "SCF") {
      if (vIs("UNRESTRICT")) o.I(scfKind) = 1;
      else if (vIs("RESTRICT")) o.I(scfKind) = 0;
      else {
        char line[64];
        std::snprintf(line, sizeof line, "Illegal value for SCF= %-20.20s", value.c_str());
        freeLine(line);
        jobStop(1);
      }
    } else if (k == "CORE") {
      if (vIs("FROZEN")) o.I(CORE) = 0;
      else if (vIs("THAWED")) o.I(CORE) = 1;
      else {
        char line[64];
        std::snprintf(line, sizeof line, "Illegal value for CORE= %-20.20s", value.c_str());
        freeLine(line);
        jobStop(1);
      }
    } else if (k == "SOPT") {
      jobType = 1;
    } else if (k == "AVAILRAM") {
      o.I(AVAILRAM) = vint();
    } else if (k == "QMMM") {
      o.I(QMMM) = vint();
    } else if (k == "MSTATE") {
      if (vIs("DEFAULT")) o.I(MSTATE) = -1;
      else if (vIs("FIRST")) o.I(MSTATE) = -2;
      else {
        freeLine("Bad value for MSTATE keyword");
        o.I(MSTATE) = -12345;
      }
    } else if (k == "IGNORE_WARN") {
      o.I(IGNORE_WARN) = 1;
    } else if (k == "FASTHF") {
      if (v().empty() || vIs("NO") || vIs("INCORE")) o.I(scfAlgorithm) = 0;
    }
    // C, DUMPINPUT, QUORVEL, RERUN, USEINCORE<, SCFTOLERANCE, NO_PROPARC, SKIPPROP,
    // SMALLMOLECUL, SMALLMEMORY, QMATOMS, NMR, EXECUTE and the placeholders: accepted, no effect.
  }

  void basisOrUnknown() {
    const std::string k = trimmed(key);
    if (startsWith(k, "STO-") || startsWith(k, "3-") || startsWith(k, "6-")) {
      basisName = k.substr(0, 15);
      basisName.resize(15, ' ');
      if (startsWith(k, "STO-3G*")) o.I(sto3gStar) = 1;
      if (k.find('+') != std::string::npos) o.I(NOSYMTRY) = 1;
      return;
    }
    if (k.size() == 1) {
      OV_printf(" Ignoring character (%c) in input\n", k[0]);
      return;
    }
    failWith("\n  Unrecognizable keyword: %-20.20s\n\n", key);
  }
};

}  // namespace

void rdkeys(std::int32_t count, const std::vector<OptionWord>& words, std::int32_t& jobType,
            std::string& basisName, JobOptions& options) {
  setDefaults(jobType, basisName, options);
  Parser p{jobType, basisName, options, {}, {}};
  const std::int32_t n = std::min<std::int32_t>(count, static_cast<std::int32_t>(words.size()));
  for (std::int32_t i = 0; i < n; ++i) {
    p.key = words[static_cast<std::size_t>(i)].key;
    p.value = words[static_cast<std::size_t>(i)].value;
    p.key.resize(kOptionWordWidth, ' ');
    p.value.resize(kOptionWordWidth, ' ');
    if (startsWith(p.key, "#") || startsWith(p.key, "RPATH_") || startsWith(p.key, "UVSTAT") ||
        startsWith(p.key, "UVBASI") || startsWith(p.key, "IRC"))
      continue;
    const int t = tableIndex(p.key);
    if (t < 0) p.basisOrUnknown();
    else p.apply(optionKeywords[t]);
  }

  using namespace opt;
  JobOptions& o = options;
  if ((jobType == 2 || jobType == 3) && o.I(mp2Level) > 0) {
    o.I(mp2Level) += 2;
    if (o.I(scfAlgorithm) == 1) o.I(numGradient) = 1;
    if (o.I(scfKind) == 1) o.I(numGradient) = 1;
    else if (o.I(numGradient) == 0) o.I(CORE) = 1;
  }
  if (o.I(preoptimize) != 0 && (o.I(HESS) == 1 || o.I(HESS) == 2 || o.I(HESS) == 3)) {
    OV_printf("\n  Hessian read in, disabling preoptimization\n\n");
    o.I(preoptimize) = 0;
  }
}
