// The driver of the properties back end: input, archive head, point group, masses, the stages
// that have their libraries in this build, and the moments of inertia.
#include "qv/property/prop_driver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/keywords/level.h"
#include "qv/property/descriptors.h"
#include "qv/property/geometry_print.h"
#include "qv/property/logp.h"
#include "qv/property/masses.h"
#include "qv/property/orbital_tables.h"
#include "qv/property/prop_records.h"
#include "qv/property/prop_registry.h"
#include "qv/property/prop_settings.h"
#include "qv/property/recipes.h"
#include "qv/property/thermo.h"
#include "qv/property/verbose_refcheck.h"
#include "qv/property/vibrations.h"
#include "qv/symmetry/symmetry.h"
#include "wavefunction_analyses.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool hasWord(const std::string& line, const char* word) {
  std::istringstream in(upper(line));
  for (std::string w; in >> w;) {
    const std::size_t eq = w.find('=');
    if (w.substr(0, eq) == word) return true;
  }
  return false;
}

// The found group named as the archive names it: the order digit in the second place (C2V for a
// CNV group of order 2), except for the groups whose names say all.
std::string comparableGroup(const PropPointGroup& g, const std::string& archiveLabel) {
  std::string n = g.name.substr(0, 3);
  n.resize(3, ' ');
  if (n[0] == '1') return "C1 ";
  static const char* const whole[] = {"CS ", "CI ", "DIH", "CIV", "OH ", "KH ", "S2N", "TD "};
  bool keep = false;
  for (const char* w : whole) keep = keep || n == w;
  if (!keep && g.order >= 0 && g.order <= 9) n[1] = static_cast<char>('0' + g.order);
  if (n == "S2N" && !archiveLabel.empty() && archiveLabel[0] == 'S' && (archiveLabel.size() < 3 || archiveLabel[2] != 'N') &&
      2 * g.order <= 9)
    n = std::string("S") + static_cast<char>('0' + 2 * g.order) + " ";
  return n;
}

// The job's energy in kcal/mol: the correlated one when there is one; a semi-empirical archive's
// is already a heat of formation.
// Mechanics and semi-empirical archives hold kcal/mol already; the others hartree.
double jobKcal(const RunSettings& run, const ArchiveWave& wf) {
  const double e = wf.energies[1] != 0.0 ? wf.energies[1] : wf.energies[0];
  return run.energyInKcal ? e : e / 0.0015936012188902426;
}

}  // namespace

namespace {
WavefunctionStage gWavefunctionStage = nullptr;  // process-wide: installed once by the program
}  // namespace

void setWavefunctionStage(WavefunctionStage stage) { gWavefunctionStage = stage; }

namespace {

// One properties run over the deck and the archive: the stages in their fixed order, each
// reading what the ones before it settled.
class PropertyRun {
 public:
  PropertyRun(common::BackendRun& run, const PropDeck& deck, JobArchive& archive)
      : run_(run), deck_(deck), a_(archive) {}

  void run() {
    readSettings();
    settleFromArchive();
    checkIsotopes();
    reuseEarlierResults();
    findSymmetry();
    readAtoms();
    readWavefunction();
    countElectrons();
    printGeometry();
    descriptors();
    logp();
    wavefunctionAnalyses();
    vibrations();
    moments();
    recipes();
    // A status an analysis left ends the run after the property archive is written.
    if (status_ != 0) propexit(status_, reason_);
  }

 private:
  // The property section's words over the records' defaults, with the deck keywords that
  // override them.
  void readSettings() {
    if (!deck_.hasPropSection) {
      jobPrintf("\nUnable to find Property keyword section\n");
      propstop(503);
    }
    targets_.natoms = std::max<std::int32_t>(deck_.atoms, a_.counts.natoms);
    targets_.maxAtoms = targets_.natoms + 5;
    targets_.atomMap = deck_.atomMap;
    targets_.symThreshold = propKeywordDefault("SYMTHRESH");
    // The deck keyword FREQ asks for frequencies whatever the property lines say.
    deckFreq_ = hasWord(deck_.keywords, "FREQ");
    list_ = readpropline(deck_.propLines);
    s_ = propkeywords(list_, targets_);
    if (hasWord(deck_.keywords, "NOSYMTRY")) s_.symmetry.noSymmetry = true;
    if (s_.frequencies.level == 0 && deckFreq_) s_.frequencies.level = 1;
  }

  // What the archive settles: a transition state, the spin, the energy unit, the correlated
  // density, the core potentials and what DEORTHOG can do.
  void settleFromArchive() {
    if (a_.kind == "PART" && s_.frequencies.level == 0) s_.frequencies.level = -1;
    if (a_.counts.method.rfind("U", 0) == 0) s_.orbitals.unrestricted = true;
    int flags = 0;
    qv::keywords::splitLevel(a_.counts.method.c_str(), a_.counts.basisName.c_str(), nullptr, nullptr, nullptr,
                             &flags, 0, 0, 0, 0, 0);
    // Mechanics and semi-empirical energies are in kcal/mol already.
    if ((flags & qv::keywords::kLevelMechanics) != 0) s_.run.energyInKcal = true;
    // Neither POSTHF nor NOPOSTHF given: a correlated level brings its own density.
    if (s_.orbitals.postHf == -1) s_.orbitals.postHf = (flags & qv::keywords::kLevelCorrelated) != 0 ? 2 : 0;
    if (a_.pseudo >= 0) s_.orbitals.pseudo = a_.pseudo;
    if (s_.orbitals.deorthog != 0 && a_.semiEmpirical == -1) {
      jobPrintf("  Ab Initio Wavefunction - DEORTHOG keyword ignored\n");
      s_.orbitals.deorthog = 0;
    } else if (s_.orbitals.deorthog != 0) {
      a_.semiEmpirical = -2;
    }
    na_ = a_.counts.natoms;
    if (na_ <= 0) {
      jobPrintf("  No atoms in input file.  ?Internal Error?\n");
      propexit(101, "Bad Archive");
    }
  }

  // The isotopes of the atoms; one the tables do not have would silently be the element's
  // average mass, so it stops the run.
  void checkIsotopes() {
    iso_.assign(static_cast<std::size_t>(na_), 0);
    for (std::size_t i = 0; i < iso_.size() && i < targets_.isotopes.size(); ++i) iso_[i] = targets_.isotopes[i];
    for (std::int32_t i = 0; i < na_; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (iso_[k] > 0 && findIsotope(runMassTables(), a_.atoms.z[k], iso_[k]) == nullptr) {
        char why[96];
        std::snprintf(why, sizeof why, "No isotope of mass number %d for atom %d", iso_[k], i + 1);
        jobPrintf("\n  %s\n\n", why);
        propexit(1, why);
      }
    }
  }

  // A previous property archive: what is unchanged is kept and not computed again.
  void reuseEarlierResults() {
    chkproparc(s_, keywordStrings(list_), iso_);
    pl_ = s_.run.printLevel;
    if (s_.run.keepVerbose != 0 && qv::io::propDGetDouble("PRUNE_VERBOSE", 1, 1, 1, nullptr) != 0.0)
      pruneverbose(s_.run.keepVerbose, pl_);
  }

  // Point group of the archive geometry. NOMOVE skips the search; NOSYMTRY analyses without
  // symmetry, but TIDYSYM still cleans the coordinates with the group found.
  void findSymmetry() {
    noSymmetry_ = s_.symmetry.noSymmetry || s_.symmetry.fixedFrame;
    const bool tidy = !noSymmetry_ || (s_.symmetry.tidy && !s_.symmetry.fixedFrame);
    group_ = trivialGroup(na_);
    if (tidy) {
      std::vector<double> tidied(a_.atoms.coords.size());
      group_ = findPointGroup(na_, a_.atoms.z.data(), a_.atoms.coords.data(), targets_.symThreshold, tidied.data());
      // Properties are those of the archived atoms; the group found labels orbitals and modes
      // only. The archived orbitals belong to the archived geometry (moved atoms change the overlap
      // and with it the electron count), so TIDYSYM cleans the coordinates only where no wave
      // function is evaluated.
      const bool orbitalsUsed = a_.wavefunction != 0 && !s_.orbitals.ignoreOrbitals;
      if (s_.symmetry.tidy && !orbitalsUsed) a_.atoms.coords = tidied;
      if (noSymmetry_) group_ = trivialGroup(na_);
    }
    if (!noSymmetry_ && a_.counts.pointGroup.substr(0, 3) != "NO ") {
      const std::string specific = comparableGroup(group_, a_.counts.pointGroup);
      std::string archived = a_.counts.pointGroup.substr(0, 3);
      archived.resize(3, ' ');
      if (specific != archived && pl_ > 1)
        jobPrintf("\n  Molecule (%s) and archive (%s) have different symmetry\n", specific.c_str(), archived.c_str());
    }
    char pretty[8] = {};
    std::memcpy(pretty, group_.name.c_str(), 3);
    pgnamc(pretty, group_.order, 3);
    jobPrintf("\n  Point group: %s\n", pretty);
    qv::io::addProperty("SYM_STRING", 1, 3, 78, nullptr, pretty);
  }

  // The atoms' masses and their labels from the deck.
  void readAtoms() {
    masses_.resize(static_cast<std::size_t>(na_));
    atommasses(runMassTables(), na_, a_.atoms.z.data(), iso_.data(), masses_.data(),
               s_.geometry.averageMasses ? 1 : 0);
    for (std::size_t i = 0; i < deck_.labels.size(); ++i)
      if (deck_.atomMap[i] > 0) labels_.push_back(deck_.labels[i]);
    labels_.resize(static_cast<std::size_t>(na_), "");
  }

  // Basis, energies and orbitals.
  void readWavefunction() {
    wave_ = a_.wavefunction != 0 && !s_.orbitals.ignoreOrbitals ? 1 : 0;
    unrestricted_ = s_.orbitals.unrestricted || a_.counts.multiplicity > 1;
    // A semi-empirical archive holds no basis: its valence functions stand atom by atom.
    const bool valenceOnly = a_.semiEmpirical >= 0 && a_.counts.nshell == 0 && a_.counts.nprim == 0;
    if (wave_ != 0 && !(valenceOnly ? valenceBasis(a_, basis_) : readbasis(a_, basis_))) wave_ = 0;
    if (wave_ != 0) basisSummary(basis_, a_.counts.nbf, pl_);
    readwavefn(a_, unrestricted_, wf_, wave_);
    const double kcal = jobKcal(s_.run, wf_);
    qv::io::addProperty("E_KCAL", 1, 1, 1, &kcal, "X");
    if (pl_ > 0) {
      if (a_.semiEmpirical != -1) {
        jobPrintf("\n  Heat of Formation: %12.3f kcal/mol\n", wf_.energies[0]);
      } else {
        jobPrintf("\n  E(HF)  = %17.9f\n", wf_.energies[0]);
        if (wf_.energies[1] != 0.0) jobPrintf("  E(MP2) = %17.9f\n", wf_.energies[1]);
      }
      jobPrintf(" \n");
    }
  }

  // Electrons per atom: the valence count above a core-potential threshold or for a
  // semi-empirical wave function.
  void countElectrons() {
    coreCharges_ = a_.atoms.z;
    for (std::int32_t& c : coreCharges_)
      if ((a_.pseudo >= 0 && c > a_.pseudo) || a_.semiEmpirical != -1) c = nvalence(a_.counts.basisName, c);
    electrons_ = -a_.counts.charge;
    for (std::int32_t c : coreCharges_) electrons_ += c;
    nalpha_ = electrons_ / 2;
    nbeta_ = electrons_ / 2;
    if (unrestricted_) {
      const std::int32_t m = a_.counts.multiplicity;
      if (m % 2 == 1) {
        nalpha_ = electrons_ / 2 + (m - 1) / 2;
        nbeta_ = electrons_ / 2 - (m - 1) / 2;
      } else {
        nalpha_ = electrons_ / 2 + m / 2;
        nbeta_ = electrons_ / 2 - m / 2 + 1;
      }
    }
  }

  // Coordinates block (once: an earlier run's mark skips it) and geometry, in Angstrom; then the
  // bond matrix, with the geometry tables on request.
  void printGeometry() {
    std::vector<double> ang(a_.atoms.coords);
    for (double& v : ang) v *= 0.529177249;
    if (s_.run.printCoordinates != 0 || s_.orbitals.printOrbitals || s_.frequencies.printModes) {
      std::int32_t isText = 0;
      const void* mark = qv::io::propDGetValue("PRINT_COORDS", &isText, 1, 1, 1, nullptr);
      const bool printed = mark && isText == 1 && std::strlen(static_cast<const char*>(mark)) > 1;
      if (!printed) {
        if (!noSymmetry_ && group_.nop > 1) jobPrintf("  Use of molecular symmetry enabled\n");
        else if (s_.symmetry.tidy)
          jobPrintf("  Use of molecular symmetry disabled (tidysym performed)\n");
        else jobPrintf("  Use of molecular symmetry disabled\n");
        jobPrintf("  Molecular charge:  %2d\n  Spin multiplicity: %2d\n  Electrons:       %5d\n", a_.counts.charge,
                  a_.counts.multiplicity, electrons_);
        cartprint(0, na_, a_.atoms.z.data(), ang.data(), labels_);
        jobPrintf("\n  Point Group = %-3.3s Order = %2d Nsymop = %2d\n", group_.name.c_str(), group_.order, group_.nop);
        qv::io::addProperty("PRINT_COORDS", 1, 1, 6, nullptr, "PRINTED");
      }
    }
    if (pl_ < 3) closecheck(na_, ang.data());
    else geomprint(na_, ang.data(), labels_);
    bonds_ = geominfo(na_, a_.atoms.z.data(), a_.atoms.coords.data(), deck_.lines, s_.geometry.nearest,
                      s_.geometry.tables, s_.geometry.nearestFactor);
  }

  // Masses and descriptors; a molecule over MAXPROPWEIGHT gets no charge fit.
  void descriptors() {
    double totalMass = 0;
    for (double m : masses_) totalMass += m;
    if (s_.descriptors.maxWeight > 0.0 && s_.descriptors.maxWeight < totalMass) {
      s_.chargeFit.resolution = 0;
      if (s_.descriptors.maxWeight > 0.5)
        jobPrintf("  Expensive property calculations not done,   use MAXPROPWEIGHT=NONE to override\n");
    }
    if (s_.descriptors.qsar <= 0) return;
    qv::io::addProperty("DO_QSAR", 1, 8, 78, nullptr, "STARTED ");
    if (s_.descriptors.qsar > 1) qv::io::addProperty("PRINT_QSAR", 1, 8, 78, nullptr, "STARTED ");
    DescriptorInput d;
    d.atoms.natoms = na_;
    d.multiplicity = a_.counts.multiplicity;
    d.atoms.z = a_.atoms.z.data();
    d.alphaE = wf_.alphaEnergies.data();
    d.betaE = unrestricted_ ? wf_.betaEnergies.data() : wf_.alphaEnergies.data();
    d.norb = std::min<std::int32_t>(a_.counts.nmo, static_cast<std::int32_t>(wf_.alphaEnergies.size()));
    d.orbitals = wave_ != 0;
    d.homoAlpha = nalpha_;
    d.homoBeta = nbeta_;
    d.mass = totalMass;
    d.atoms.coords = a_.atoms.coords.data();
    d.settings = s_.descriptors;
    qsardesc(d);
  }

  // LogP models.
  void logp() {
    const std::int32_t logp = s_.descriptors.logp;
    auto printSwitch = [&](int printBit) {
      const std::int32_t on = s_.descriptors.qsar > 1 || pl_ != 0 || (logp & printBit) != 0 ? 1 : 0;
      return on != 0 && pl_ > 1 ? pl_ : on;
    };
    if ((logp & 0x4) != 0) {
      const std::int32_t ps = printSwitch(0x40);
      double value = 0.0;
      const std::int32_t st = ghosecrippen(na_, a_.atoms.z.data(), bonds_, value, ps, labels_);
      if (st != 0) {
        if (ps > 0) jobPrintf("\nGhose-Crippen LogP calculation failed (%3d)\n", st);
        qv::io::addProperty("LogP_GC", 1, 8, 78, nullptr, "FAILED  ");
      } else {
        if (ps > 0) jobPrintf("\nLogP (Ghose-Crippen):  %7.2f\n", value);
        qv::io::addProperty("LogP_GC", 1, 1, 1, &value, "X");
      }
    }
    // LogP by solvation energies has no implementation here: recorded as failed, never as 0.
    if ((logp & 0x2) != 0) {
      jobPrintf("\n Dixon LogP not available in this installation\n");
      qv::io::addProperty("LogP_DIXON", 1, 8, 78, nullptr, "FAILED  ");
    }
  }

  // The orbital energies and their symmetry labels, printed with the coefficients on request.
  void orbitalTables() {
    const std::int32_t nbf = a_.counts.nbf;
    const std::vector<std::string> ao = aolabels(basis_, labels_);
    auto one = [&](const char* heading, const std::vector<double>& e, const std::vector<double>& c, const char* name,
                   std::vector<std::string>& sym) {
      sym = mosymlab(basis_, nbf, group_, c);
      if (s_.orbitals.printOrbitals) {
        jobPrintf("\n  %s\n", heading);
        moprint(nbf, e.data(), c.data(), ao, sym, -1, 1, nbf);
      }
      qv::io::addProperty(name, nbf, 1, 4, e.data(), "X");
      std::string block;
      for (const std::string& l : sym) block += l;
      qv::io::addProperty((std::string(name) + "_SYM").c_str(), nbf, 3, 78, nullptr, block.c_str());
    };
    std::vector<std::string> la, lb;
    if (unrestricted_) {
      one("Alpha Spin Molecular Orbital Coefficients", wf_.alphaEnergies, wf_.alphaCoefs, "MO_ENERGY", la);
      one("Beta Spin Molecular Orbital Coefficients", wf_.betaEnergies, wf_.betaCoefs, "MO_ENERGY_BETA", lb);
    } else {
      one("Closed-Shell Molecular Orbital Coefficients", wf_.alphaEnergies, wf_.alphaCoefs, "MO_ENERGY", la);
    }
    if (!s_.orbitals.printOrbitals && s_.orbitals.energies > 1)
      orbtable(unrestricted_, nalpha_, nbeta_, std::min(nbf, a_.counts.nmo), 5, wf_.alphaEnergies.data(),
               unrestricted_ ? wf_.betaEnergies.data() : wf_.alphaEnergies.data(), la, lb, 1);
  }

  // Wave-function analyses, on the correlated density when one is asked for.
  void wavefunctionAnalyses() {
    std::vector<double> postAlpha, postBeta;
    if (wave_ != 0 && s_.orbitals.postHf == 2 && !postHfDensity(a_, unrestricted_, postAlpha, postBeta)) wave_ = 0;
    if (wave_ == 0) {
      mmcharges2esp(na_);
      return;
    }
    if (s_.orbitals.printOrbitals || s_.orbitals.energies > 0) orbitalTables();
    WavefunctionContext ctx{a_,
                            basis_,
                            wf_,
                            s_,
                            group_,
                            labels_,
                            coreCharges_,
                            nalpha_,
                            nbeta_,
                            unrestricted_,
                            bonds_,
                            std::move(postAlpha),
                            std::move(postBeta),
                            0};
    if (gWavefunctionStage) {
      gWavefunctionStage(ctx);
    } else {
      ctx.status = 1;
      ctx.reason = "No wave-function analyses in this program";
    }
    status_ = ctx.status;
    reason_ = ctx.reason;
  }

  // Vibrational analysis and thermochemistry.
  // Thermochemistry or modes asked for by a job that ran no frequencies (no FREQ on its line, no
  // frequency archive, no APPROXFREQ for an update Hessian): the note says where to ask, and the
  // job's own results stand, whether or not its archive happens to hold a Hessian.
  void vibrations() {
    const bool frequencyArchive = deckFreq_ || a_.kind == "FREQ" || s_.frequencies.approximate;
    if (s_.frequencies.level > 0 && !frequencyArchive) {
      jobPrintf("\n  Frequencies unavailable\n\n  Frequencies must be set in the Setup/Method dialog box\n");
      return;
    }
    if (s_.frequencies.level == 0) return;
    std::vector<double> H;
    const std::int32_t n = 3 * na_;
    if (readArchiveHessian(a_, n, H) != 0) {
      if (status_ == 0) {
        status_ = 1;  // frequencies were asked for and none came: no success
        reason_ = qv::common::lastMessageBlock();
      }
      return;
    }
    VibInput in;
    in.atoms = a_.atoms.view();
    in.masses = masses_.data();
    in.labels = labels_;
    in.group = &group_;
    in.useSymmetry = s_.symmetry.noSymmetry ? 0 : 1;
    in.foreign = a_.foreign ? 1 : 0;
    in.jobKind = a_.kind;
    in.settings = s_.frequencies;
    in.printLevel = pl_;
    in.multiplicity = a_.counts.multiplicity;
    std::int32_t isText = 0, cols = 0, cls = 0;
    const std::int32_t count = qv::io::propGetCount("DIPDERIV", &isText, &cols, &cls, nullptr);
    const qv::io::PropEntry* dd = qv::io::findProp("DIPDERIV", nullptr);
    const double* dip = dd && isText == 0 && count * cols == 3 * n && dd->values.size() == static_cast<std::size_t>(3 * n)
                            ? dd->values.data()
                            : nullptr;
    vibanal(in, std::move(H), dip);
  }

  // Moments of inertia.
  void moments() {
    if (s_.populations.moments <= 0) return;
    double mass = 0, I[3];
    inertia(na_, a_.atoms.coords.data(), masses_.data(), mass, I);
    double cm[3], au[3];
    for (int k = 0; k < 3; ++k) {
      cm[k] = I[k] == 0.0 ? 0.0 : 16.8576522 / I[k];
      au[k] = I[k] * 1.8897259885789233 * 1.8897259885789233;
    }
    if (s_.populations.moments >= 2 || pl_ > 1) {
      jobPrintf("\n  Principle moments of inertia in atomic units\n\n  A =%14.6f  B =%14.6f  C =%14.6f\n", au[0], au[1], au[2]);
      jobPrintf("\n  Principle moments of inertia in amu*A^2\n\n  A =%14.6f  B =%14.6f  C =%14.6f\n", I[0], I[1], I[2]);
      jobPrintf("\n  Principle moments of inertia in CM**(-1)\n\n  A = %10.6f  B = %10.6f  C = %10.6f\n", cm[0], cm[1], cm[2]);
    }
    qv::io::addProperty("MOMENT_I_cm", 3, 1, 4, cm, "X");
    qv::io::addProperty("MOMENT_I", 3, 1, 4, I, "X");
    qv::io::addProperty("TOTAL_MASS", 1, 1, 1, &mass, "X");
  }

  // Composite recipes: the code of the keyword, settled against the steps already completed;
  // then the reference check of a cell file.
  void recipes() {
    std::int32_t isText = 0;
    const void* done = qv::io::propDGetValue("GX_STEPS_COMPLETED", &isText, 1, 1, 1, nullptr);
    const std::int32_t steps = done && isText == 0 ? static_cast<std::int32_t>(*static_cast<const double*>(done)) : 0;
    std::int32_t code = s_.run.recipe;
    const bool rerun = s_.run.rerun;
    if (steps < 0 && code == 0) code = steps;
    if (code > 0 && code == steps && !rerun) code = 0;
    if (rerun && code == 0 && steps > 0) code = steps;
    if (code == -1 && steps > 0) code = steps;
    if (code <= 0) code = -code;
    if (code > 0) {
      const RecipeResult r = gxthermo(code, na_, a_.atoms.z.data(), a_.counts.charge, a_.counts.multiplicity);
      if (r.status != 0) propstop(1);
      const double c = code;
      qv::io::addProperty("GX_STEPS_COMPLETED", 1, 1, 1, &c, "X");
    }
    if (s_.run.referenceCheck > 0) refcheck(s_.run.referenceCheck, jobKcal(s_.run, wf_), {}, {a_.atoms.view(), labels_});
  }

  [[maybe_unused]] common::BackendRun& run_;
  const PropDeck& deck_;
  JobArchive& a_;
  PropKeywordTargets targets_;
  std::vector<PropKeyword> list_;
  PropSettings s_;
  bool deckFreq_ = false;
  std::int32_t na_ = 0;
  std::int32_t pl_ = 0;  // the print level, once an earlier property archive has had its say
  std::vector<std::int32_t> iso_;
  bool noSymmetry_ = false;
  PropPointGroup group_;
  std::vector<double> masses_;
  std::vector<std::string> labels_;
  std::int32_t wave_ = 0;  // the orbitals are read and analysed
  bool unrestricted_ = false;
  ArchiveBasis basis_;
  ArchiveWave wf_;
  std::vector<std::int32_t> coreCharges_;
  std::int32_t electrons_ = 0, nalpha_ = 0, nbeta_ = 0;
  BondMatrix bonds_;
  std::int32_t status_ = 0;
  std::string reason_;  // the message of that status: later steps print after it
};

}  // namespace

void propdriver(common::BackendRun& run, const PropDeck& deck, JobArchive& archive) {
  PropertyRun(run, deck, archive).run();
}

}  // namespace qv::property
