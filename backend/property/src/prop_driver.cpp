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

void propdriver(const PropDeck& deck, JobArchive& a) {
  if (!deck.hasPropSection) {
    jobPrintf("\nUnable to find Property keyword section\n");
    propstop(503);
  }
  PropKeywordTargets targets;
  targets.natoms = std::max<std::int32_t>(deck.atoms, a.counts.natoms);
  targets.maxAtoms = targets.natoms + 5;
  targets.atomMap = deck.atomMap;
  targets.symThreshold = propKeywordDefault("SYMTHRESH");
  // The deck keyword FREQ asks for frequencies whatever the property lines say.
  const bool deckFreq = hasWord(deck.keywords, "FREQ");
  const std::vector<PropKeyword> list = readpropline(deck.propLines);
  PropSettings s = propkeywords(list, targets);
  if (hasWord(deck.keywords, "NOSYMTRY")) s.symmetry.noSymmetry = true;
  if (s.frequencies.level == 0 && deckFreq) s.frequencies.level = 1;
  if (a.kind == "PART" && s.frequencies.level == 0) s.frequencies.level = -1;
  if (a.counts.method.rfind("U", 0) == 0) s.orbitals.unrestricted = true;
  {
    int flags = 0;
    qv::keywords::splitLevel(a.counts.method.c_str(), a.counts.basisName.c_str(), nullptr, nullptr, nullptr,
                             &flags, 0, 0, 0, 0, 0);
    // Mechanics and semi-empirical energies are in kcal/mol already.
    if ((flags & qv::keywords::kLevelMechanics) != 0) s.run.energyInKcal = true;
    // Neither POSTHF nor NOPOSTHF given: a correlated level brings its own density.
    if (s.orbitals.postHf == -1) s.orbitals.postHf = (flags & qv::keywords::kLevelCorrelated) != 0 ? 2 : 0;
  }
  if (a.pseudo >= 0) s.orbitals.pseudo = a.pseudo;
  if (s.orbitals.deorthog != 0 && a.semiEmpirical == -1) {
    jobPrintf("  Ab Initio Wavefunction - DEORTHOG keyword ignored\n");
    s.orbitals.deorthog = 0;
  } else if (s.orbitals.deorthog != 0) {
    a.semiEmpirical = -2;
  }
  const std::int32_t na = a.counts.natoms;
  if (na <= 0) {
    jobPrintf("  No atoms in input file.  ?Internal Error?\n");
    propexit(101, "Bad Archive");
  }
  // The isotopes of the atoms; one the tables do not have would silently be the element's average
  // mass, so it stops the run.
  std::vector<std::int32_t> iso(static_cast<std::size_t>(na), 0);
  for (std::size_t i = 0; i < iso.size() && i < targets.isotopes.size(); ++i) iso[i] = targets.isotopes[i];
  for (std::int32_t i = 0; i < na; ++i)
    if (iso[static_cast<std::size_t>(i)] > 0 &&
        findIsotope(runMassTables(), a.atoms.z[static_cast<std::size_t>(i)], iso[static_cast<std::size_t>(i)]) == nullptr) {
      char why[96];
      std::snprintf(why, sizeof why, "No isotope of mass number %d for atom %d", iso[static_cast<std::size_t>(i)], i + 1);
      jobPrintf("\n  %s\n\n", why);
      propexit(1, why);
    }
  // A previous property archive: what is unchanged is kept and not computed again.
  chkproparc(s, keywordStrings(list), iso);
  const std::int32_t pl = s.run.printLevel;
  if (s.run.keepVerbose != 0 && qv::io::propDGetDouble("PRUNE_VERBOSE", 1, 1, 1, nullptr) != 0.0)
    pruneverbose(s.run.keepVerbose, pl);

  // Point group of the archive geometry.
  // NOMOVE skips the search; NOSYMTRY analyses without symmetry, but TIDYSYM still cleans the
  // coordinates with the group found.
  const bool noSymmetry = s.symmetry.noSymmetry || s.symmetry.fixedFrame;
  const bool tidy = !noSymmetry || (s.symmetry.tidy && !s.symmetry.fixedFrame);
  PropPointGroup group = trivialGroup(na);
  if (tidy) {
    std::vector<double> tidied(a.atoms.coords.size());
    group = findPointGroup(na, a.atoms.z.data(), a.atoms.coords.data(), targets.symThreshold, tidied.data());
    // Properties are those of the archived atoms; the group found labels orbitals and modes
    // only. The archived orbitals belong to the archived geometry (moved atoms change the overlap
    // and with it the electron count), so TIDYSYM cleans the coordinates only where no wave
    // function is evaluated.
    const bool orbitalsUsed = a.wavefunction != 0 && !s.orbitals.ignoreOrbitals;
    if (s.symmetry.tidy && !orbitalsUsed) a.atoms.coords = tidied;
    if (noSymmetry) group = trivialGroup(na);
  }
  if (!noSymmetry && a.counts.pointGroup.substr(0, 3) != "NO ") {
    const std::string specific = comparableGroup(group, a.counts.pointGroup);
    std::string archived = a.counts.pointGroup.substr(0, 3);
    archived.resize(3, ' ');
    if (specific != archived && pl > 1)
      jobPrintf("\n  Molecule (%s) and archive (%s) have different symmetry\n", specific.c_str(), archived.c_str());
  }
  {
    char pretty[8] = {};
    std::memcpy(pretty, group.name.c_str(), 3);
    pgnamc(pretty, group.order, 3);
    jobPrintf("\n  Point group: %s\n", pretty);
    qv::io::addProperty("SYM_STRING", 1, 3, 78, nullptr, pretty);
  }
  std::vector<double> masses(static_cast<std::size_t>(na));
  {
    atommasses(runMassTables(), na, a.atoms.z.data(), iso.data(), masses.data(),
               s.geometry.averageMasses ? 1 : 0);
  }
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < deck.labels.size(); ++i)
    if (deck.atomMap[i] > 0) labels.push_back(deck.labels[i]);
  labels.resize(static_cast<std::size_t>(na), "");


  // Basis, energies and orbitals.
  std::int32_t wave = a.wavefunction != 0 && !s.orbitals.ignoreOrbitals ? 1 : 0;
  const bool unrestricted = s.orbitals.unrestricted || a.counts.multiplicity > 1;
  ArchiveBasis basis;
  // A semi-empirical archive holds no basis: its valence functions stand atom by atom.
  const bool valenceOnly = a.semiEmpirical >= 0 && a.counts.nshell == 0 && a.counts.nprim == 0;
  if (wave != 0 && !(valenceOnly ? valenceBasis(a, basis) : readbasis(a, basis))) wave = 0;
  if (wave != 0) basisSummary(basis, a.counts.nbf, pl);
  ArchiveWave wf;
  readwavefn(a, unrestricted, wf, wave);
  {
    const double kcal = jobKcal(s.run, wf);
    qv::io::addProperty("E_KCAL", 1, 1, 1, &kcal, "X");
    if (pl > 0) {
      if (a.semiEmpirical != -1) {
        jobPrintf("\n  Heat of Formation: %12.3f kcal/mol\n", wf.energies[0]);
      } else {
        jobPrintf("\n  E(HF)  = %17.9f\n", wf.energies[0]);
        if (wf.energies[1] != 0.0) jobPrintf("  E(MP2) = %17.9f\n", wf.energies[1]);
      }
      jobPrintf(" \n");
    }
  }
  // Electrons per atom: the valence count above a core-potential threshold or for a
  // semi-empirical wave function.
  std::vector<std::int32_t> coreCharges(a.atoms.z);
  for (std::int32_t& c : coreCharges)
    if ((a.pseudo >= 0 && c > a.pseudo) || a.semiEmpirical != -1) c = nvalence(a.counts.basisName, c);
  std::int32_t electrons = -a.counts.charge;
  for (std::int32_t c : coreCharges) electrons += c;
  std::int32_t nalpha = electrons / 2, nbeta = electrons / 2;
  if (unrestricted) {
    const std::int32_t m = a.counts.multiplicity;
    if (m % 2 == 1) {
      nalpha = electrons / 2 + (m - 1) / 2;
      nbeta = electrons / 2 - (m - 1) / 2;
    } else {
      nalpha = electrons / 2 + m / 2;
      nbeta = electrons / 2 - m / 2 + 1;
    }
  }

  // Coordinates block (once: an earlier run's mark skips it) and geometry, in Angstrom.
  {
    std::vector<double> ang(a.atoms.coords);
    for (double& v : ang) v *= 0.529177249;
    if (s.run.printCoordinates != 0 || s.orbitals.printOrbitals || s.frequencies.printModes) {
      std::int32_t isText = 0;
      const void* mark = qv::io::propDGetValue("PRINT_COORDS", &isText, 1, 1, 1, nullptr);
      const bool printed = mark && isText == 1 && std::strlen(static_cast<const char*>(mark)) > 1;
      if (!printed) {
        if (!noSymmetry && group.nop > 1) jobPrintf("  Use of molecular symmetry enabled\n");
        else if (s.symmetry.tidy)
          jobPrintf("  Use of molecular symmetry disabled (tidysym performed)\n");
        else jobPrintf("  Use of molecular symmetry disabled\n");
        jobPrintf("  Molecular charge:  %2d\n  Spin multiplicity: %2d\n  Electrons:       %5d\n", a.counts.charge,
                  a.counts.multiplicity, electrons);
        cartprint(0, na, a.atoms.z.data(), ang.data(), labels);
        jobPrintf("\n  Point Group = %-3.3s Order = %2d Nsymop = %2d\n", group.name.c_str(), group.order, group.nop);
        qv::io::addProperty("PRINT_COORDS", 1, 1, 6, nullptr, "PRINTED");
      }
    }
    if (pl < 3) closecheck(na, ang.data());
    else geomprint(na, ang.data(), labels);
  }

  // Bond matrix, with the geometry tables on request.
  const BondMatrix bonds = geominfo(na, a.atoms.z.data(), a.atoms.coords.data(), deck.lines,
                                    s.geometry.nearest, s.geometry.tables, s.geometry.nearestFactor);

  // Masses and descriptors.
  double totalMass = 0;
  for (double m : masses) totalMass += m;
  if (s.descriptors.maxWeight > 0.0 && s.descriptors.maxWeight < totalMass) {
    s.chargeFit.resolution = 0;
    if (s.descriptors.maxWeight > 0.5)
      jobPrintf("  Expensive property calculations not done,   use MAXPROPWEIGHT=NONE to override\n");
  }
  if (s.descriptors.qsar > 0) {
    qv::io::addProperty("DO_QSAR", 1, 8, 78, nullptr, "STARTED ");
    if (s.descriptors.qsar > 1) qv::io::addProperty("PRINT_QSAR", 1, 8, 78, nullptr, "STARTED ");
    DescriptorInput d;
    d.atoms.natoms = na;
    d.multiplicity = a.counts.multiplicity;
    d.atoms.z = a.atoms.z.data();
    d.alphaE = wf.alphaEnergies.data();
    d.betaE = unrestricted ? wf.betaEnergies.data() : wf.alphaEnergies.data();
    d.norb = std::min<std::int32_t>(a.counts.nmo, static_cast<std::int32_t>(wf.alphaEnergies.size()));
    d.orbitals = wave != 0;
    d.homoAlpha = nalpha;
    d.homoBeta = nbeta;
    d.mass = totalMass;
    d.atoms.coords = a.atoms.coords.data();
    d.settings = s.descriptors;
    qsardesc(d);
  }

  // LogP models.
  const std::int32_t logp = s.descriptors.logp;
  auto printSwitch = [&](int printBit) {
    const std::int32_t on = s.descriptors.qsar > 1 || pl != 0 || (logp & printBit) != 0 ? 1 : 0;
    return on != 0 && pl > 1 ? pl : on;
  };
  if ((logp & 0x4) != 0) {
    const std::int32_t ps = printSwitch(0x40);
    double value = 0.0;
    const std::int32_t st = ghosecrippen(na, a.atoms.z.data(), bonds, value, ps, labels);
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

  // Wave-function analyses, on the correlated density when one is asked for.
  std::vector<double> postAlpha, postBeta;
  if (wave != 0 && s.orbitals.postHf == 2 && !postHfDensity(a, unrestricted, postAlpha, postBeta)) wave = 0;
  std::int32_t status = 0;
  std::string reason;  // the message of that status: later steps print after it
  if (wave == 0) mmcharges2esp(na);
  if (wave != 0) {
    const std::int32_t nbf = a.counts.nbf;
    if (s.orbitals.printOrbitals || s.orbitals.energies > 0) {
      const std::vector<std::string> ao = aolabels(basis, labels);
      auto one = [&](const char* heading, const std::vector<double>& e, const std::vector<double>& c, const char* name,
                     std::vector<std::string>& sym) {
        sym = mosymlab(basis, nbf, group, c);
        if (s.orbitals.printOrbitals) {
          jobPrintf("\n  %s\n", heading);
          moprint(nbf, e.data(), c.data(), ao, sym, -1, 1, nbf);
        }
        qv::io::addProperty(name, nbf, 1, 4, e.data(), "X");
        std::string block;
        for (const std::string& l : sym) block += l;
        qv::io::addProperty((std::string(name) + "_SYM").c_str(), nbf, 3, 78, nullptr, block.c_str());
      };
      std::vector<std::string> la, lb;
      if (unrestricted) {
        one("Alpha Spin Molecular Orbital Coefficients", wf.alphaEnergies, wf.alphaCoefs, "MO_ENERGY", la);
        one("Beta Spin Molecular Orbital Coefficients", wf.betaEnergies, wf.betaCoefs, "MO_ENERGY_BETA", lb);
      } else {
        one("Closed-Shell Molecular Orbital Coefficients", wf.alphaEnergies, wf.alphaCoefs, "MO_ENERGY", la);
      }
      if (!s.orbitals.printOrbitals && s.orbitals.energies > 1)
        orbtable(unrestricted, nalpha, nbeta, std::min(nbf, a.counts.nmo), 5, wf.alphaEnergies.data(),
                 unrestricted ? wf.betaEnergies.data() : wf.alphaEnergies.data(), la, lb, 1);
    }
    WavefunctionContext ctx{a,
                            basis,
                            wf,
                            s,
                            group,
                            labels,
                            coreCharges,
                            nalpha,
                            nbeta,
                            unrestricted,
                            bonds,
                            std::move(postAlpha),
                            std::move(postBeta),
                            0};
    if (gWavefunctionStage) {
      gWavefunctionStage(ctx);
    } else {
      ctx.status = 1;
      ctx.reason = "No wave-function analyses in this program";
    }
    status = ctx.status;
    reason = ctx.reason;
  }

  // Vibrational analysis and thermochemistry.
  // Thermochemistry or modes asked for by a job that ran no frequencies (no FREQ on its line, no
  // frequency archive, no APPROXFREQ for an update Hessian): the note says where to ask, and the
  // job's own results stand, whether or not its archive happens to hold a Hessian.
  const bool frequencyArchive = deckFreq || a.kind == "FREQ" || s.frequencies.approximate;
  if (s.frequencies.level > 0 && !frequencyArchive) {
    jobPrintf("\n  Frequencies unavailable\n\n  Frequencies must be set in the Setup/Method dialog box\n");
  } else if (s.frequencies.level != 0) {
    std::vector<double> H;
    const std::int32_t n = 3 * na;
    if (readArchiveHessian(a, n, H) == 0) {
      VibInput in;
      in.atoms = a.atoms.view();
      in.masses = masses.data();
      in.labels = labels;
      in.group = &group;
      in.useSymmetry = s.symmetry.noSymmetry ? 0 : 1;
      in.foreign = a.foreign ? 1 : 0;
      in.jobKind = a.kind;
      in.settings = s.frequencies;
      in.printLevel = pl;
      in.multiplicity = a.counts.multiplicity;
      std::int32_t isText = 0, cols = 0, cls = 0;
      const std::int32_t count = qv::io::propGetCount("DIPDERIV", &isText, &cols, &cls, nullptr);
      const qv::io::PropEntry* dd = qv::io::findProp("DIPDERIV", nullptr);
      const double* dip = dd && isText == 0 && count * cols == 3 * n && dd->values.size() == static_cast<std::size_t>(3 * n)
                              ? dd->values.data()
                              : nullptr;
      vibanal(in, std::move(H), dip);
    } else if (status == 0) {
      status = 1;  // frequencies were asked for and none came: no success
      reason = qv::common::lastMessageBlock();
    }
  }

  // Moments of inertia.
  if (s.populations.moments > 0) {
    double mass = 0, I[3];
    inertia(na, a.atoms.coords.data(), masses.data(), mass, I);
    double cm[3], au[3];
    for (int k = 0; k < 3; ++k) {
      cm[k] = I[k] == 0.0 ? 0.0 : 16.8576522 / I[k];
      au[k] = I[k] * 1.8897259885789233 * 1.8897259885789233;
    }
    if (s.populations.moments >= 2 || pl > 1) {
      jobPrintf("\n  Principle moments of inertia in atomic units\n\n  A =%14.6f  B =%14.6f  C =%14.6f\n", au[0], au[1], au[2]);
      jobPrintf("\n  Principle moments of inertia in amu*A^2\n\n  A =%14.6f  B =%14.6f  C =%14.6f\n", I[0], I[1], I[2]);
      jobPrintf("\n  Principle moments of inertia in CM**(-1)\n\n  A = %10.6f  B = %10.6f  C = %10.6f\n", cm[0], cm[1], cm[2]);
    }
    qv::io::addProperty("MOMENT_I_cm", 3, 1, 4, cm, "X");
    qv::io::addProperty("MOMENT_I", 3, 1, 4, I, "X");
    qv::io::addProperty("TOTAL_MASS", 1, 1, 1, &mass, "X");
  }
  // Composite recipes: the code of the keyword, settled against the steps already completed.
  {
    std::int32_t isText = 0;
    const void* done = qv::io::propDGetValue("GX_STEPS_COMPLETED", &isText, 1, 1, 1, nullptr);
    const std::int32_t steps = done && isText == 0 ? static_cast<std::int32_t>(*static_cast<const double*>(done)) : 0;
    std::int32_t code = s.run.recipe;
    const bool rerun = s.run.rerun;
    if (steps < 0 && code == 0) code = steps;
    if (code > 0 && code == steps && !rerun) code = 0;
    if (rerun && code == 0 && steps > 0) code = steps;
    if (code == -1 && steps > 0) code = steps;
    if (code <= 0) code = -code;
    if (code > 0) {
      const RecipeResult r = gxthermo(code, na, a.atoms.z.data(), a.counts.charge, a.counts.multiplicity);
      if (r.status != 0) propstop(1);
      const double c = code;
      qv::io::addProperty("GX_STEPS_COMPLETED", 1, 1, 1, &c, "X");
    }
  }
  if (s.run.referenceCheck > 0) {
    refcheck(s.run.referenceCheck, jobKcal(s.run, wf), {}, {a.atoms.view(), labels});
  }
  // A status an analysis left ends the run after the property archive is written.
  if (status != 0) propexit(status, reason);
}

}  // namespace qv::property
