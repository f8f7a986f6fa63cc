// The property records of a mechanics run, the dipole, the DUMP_XTRA decks and the regression
// checks against TEST_MM_* entries.
#include "qv/mmdriver/mm_props.h"

#include "qv/clogp/clogp.h"

#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_services.h"
#include "qv/text/text_helpers.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using qv::common::cpuTime;
using qv::common::jobPrintf;
using qv::io::globalProperties;
using qv::io::PropDict;
using qv::io::PropEntry;
using qv::text::strcpysqz;

using qv::clogp::CLogPMolecule;
using qv::clogp::runExtClogP;

namespace qv::mmdriver {

using namespace mm;

namespace {

// Applied once, after the charge-weighted sum: charges of +1 and -1 one Angstrom apart give about
// 4.80 Debye.
constexpr double kDebyePerEAngstrom = 4.80256555632;

// Export files go into the job directory; an existing link there is not followed.
std::FILE* createJobFile(const qv::common::BackendRun& run, const char* name) {
  std::string path = run.paths.jobDirectory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  // A file left by an earlier run is emptied. O_NOFOLLOW makes the open fail if the last path
  // component is a symbolic link, and the caller then gets null; links in the directory part are
  // still followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  // fdopen takes over the descriptor only when it succeeds, so after a failure it has to be closed
  // here.
  if (!f) ::close(fd);
  return f;
}

// Writes four input decks and a type list in one pass over the atoms and two over the bonds. The
// decks share one numbering, so the same atom has the same number in each deck that contains it.
void dumpExtra(const qv::common::BackendRun& run, MmCalcData* d, const double* coords) {
  MmMolecule* mol = d->mol;
  jobPrintf("DEUBG: XTRA_INPUTS NOT fully IMPLEMENTED\n");
  const std::int32_t n = d->nAtoms;
  // New 1-based number of each atom, heavy atoms first and hydrogens after them: C, H, O become 1,
  // 3, 2. Decks without hydrogens therefore have no gaps. Zero marks an atom that is written
  // nowhere, such as a dummy.
  std::vector<std::int32_t> number(static_cast<std::size_t>(n), 0);
  const char* names[5] = {"input.all", "input.noH", "input.sing", "input.nbnd", "types"};
  std::FILE* f[5] = {};
  // All five files or none are filled: when one cannot be opened, those opened before it are
  // closed again, and they stay behind empty.
  for (int k = 0; k < 5; ++k)
    if (!(f[k] = createJobFile(run, names[k]))) {
      for (int j = 0; j < k; ++j) std::fclose(f[j]);
      return;
    }
  // Reaches the four decks but not the type list, which is the fifth file.
  auto decks = [&](const char* text) {
    for (int k = 0; k < 4; ++k) std::fprintf(f[k], "%s\n", text);
  };
  decks("MMFF94 SOPT LONGVDW printcoords nosymtry");
  const char* titles[4] = {"All Atoms", "No Hydrogens", "All bonds single", "No Bonds"};
  for (int k = 0; k < 4; ++k) std::fprintf(f[k], "%s\n", titles[k]);
  decks("0 1");
  // At most 30, which fits the 40-byte label buffer below.
  const int width = std::min(mol->labelWidth, 32) - 2;
  std::int32_t next = 0;
  // Heavy atoms go to all four decks, hydrogens to the first one alone, hence the deck count as an
  // argument.
  auto atomLine = [&](std::int32_t i, int decksTo) {
    char label[40] = {};
    strcpysqz(label, mol->label(i), width);
    for (int k = 0; k < decksTo; ++k)
      std::fprintf(f[k], " %3d   %14.7f %14.7f %14.7f      \"%s\"  \n", d->elements[i], coords[3 * i],
                   coords[3 * i + 1], coords[3 * i + 2], label);
  };
  for (std::int32_t i = 0; i < n; ++i)
    if (d->elements[i] > 1) {
      number[i] = ++next;
      atomLine(i, 4);
      // Names lie in fixed fields of 8 characters per atom. The precision in the print format
      // stops at 8, so a full field needs no terminator.
      const char* type =
          d->typeNames.size() >= static_cast<std::size_t>(8 * (i + 1)) ? &d->typeNames[8 * i] : "";
      std::fprintf(f[4], "%4d %10.8s   %3d\n", number[i], type, d->atomTypes.empty() ? 0 : d->atomTypes[i]);
    }
  for (std::int32_t i = 0; i < n; ++i)
    if (d->elements[i] == 1) {
      number[i] = ++next;
      atomLine(i, 1);
    }
  decks("ENDCART\nBONDS");
  // The heavy pass runs first, then the hydrogen pass, each taking bonds from the atoms of its own
  // kind. The bond table is asked with 1-based atom numbers and answers with them too.
  auto bonds = [&](bool heavy) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (heavy ? d->elements[i] <= 1 : d->elements[i] != 1) continue;
      std::int32_t list[kMaxConnected], count = 0;
      const std::int32_t a = i + 1;
      connectedAtoms(mol->bondTable.get(), &a, &count, list);
      for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t b = list[k];
        const std::int32_t order = bondOrderAt(mol->bondTable.get(), &a, &b);
        // A bond is seen from both ends and written from the end with the higher new number, so it
        // appears once: for C 1 and O 2 the line is "2 1". As hydrogens have the highest numbers,
        // the heavy pass never meets a bond to one.
        if (order <= 0 || number[b - 1] == 0 || number[b - 1] >= number[i]) continue;
        char key[32];
        std::snprintf(key, sizeof key, " %4d %4d   ", number[i], number[b - 1]);
        std::fprintf(f[0], "%s %d\n", key, order);
        // A double bond between atoms 2 and 1 is written with order 2 in the first deck, 0 in the
        // second and 1 in the third. The fourth deck gets no bond lines.
        if (heavy) {
          std::fprintf(f[1], "%s 0\n", key);
          std::fprintf(f[2], "%s 1\n", key);
        }
      }
    }
  };
  bonds(true);
  bonds(false);
  decks("ENDBONDS");
  for (std::FILE* file : f) std::fclose(file);
}

// Prints PASSED or FAILED lines and changes neither status nor records. A reference energy of
// exactly zero counts as no energy test.
void regressionChecks(MmMolecule* mol, const PropEntry* dict, const double* coords) {
  const double eRef = propDGetDouble("TEST_MM_ENERGY", 1, 1, 1, dict);
  if (eRef != 0) {
    double tol = propDGetDouble("TEST_MM_ETOL", 1, 1, 1, dict);
    // Written as a negated comparison so that zero, a negative number and NaN all fall back to the
    // default.
    if (!(tol > 0)) tol = 0.00005;
    jobPrintf("  # TESTING ENERGY  : ");
    jobPrintf(std::fabs(eRef - mol->currentEnergy) < tol ? " PASSED " : " FAILED ");
    jobPrintf("                     E  =%10.4f vs %10.4f\n", mol->currentEnergy, eRef);
  }
  if (!(propDGetDouble("TEST_MM_GEOM", 1, 1, 1, dict) > 0)) return;
  double dTol = propDGetDouble("TEST_MM_DISTOL", 1, 1, 1, dict);
  if (!(dTol > 0)) dTol = 0.00005;
  double aTol = propDGetDouble("TEST_MM_ANGTOL", 1, 1, 1, dict);
  if (!(aTol > 0)) aTol = 0.0005;
  // Each row holds up to four atom numbers and the expected value in column 5. The loop ends at
  // the first row whose first atom is 0, so reading past the last row has to give zero.
  for (std::int32_t row = 1;; ++row) {
    const int a1 = static_cast<int>(propDGetDouble("TEST_MM_GEOM", row, 1, 1, dict));
    if (a1 == 0) break;
    const int a2 = static_cast<int>(propDGetDouble("TEST_MM_GEOM", row, 2, 1, dict));
    const int a3 = static_cast<int>(propDGetDouble("TEST_MM_GEOM", row, 3, 1, dict));
    const int a4 = static_cast<int>(propDGetDouble("TEST_MM_GEOM", row, 4, 1, dict));
    const double v = propDGetDouble("TEST_MM_GEOM", row, 5, 1, dict);
    auto ok = [&](int a) { return a >= 1 && a <= mol->atomCount; };
    // A row naming an atom outside 1 to atomCount is passed over and the next one is tried; this
    // must precede the pointer arithmetic below.
    if (!ok(a1) || !ok(a2)) continue;
    const double* p1 = coords + 3 * (a1 - 1);
    const double* p2 = coords + 3 * (a2 - 1);
    // The row's shape selects the test: no third atom means a distance, a third without a fourth
    // means the angle at the second atom.
    if (a3 <= 0) {
      const double d = std::sqrt((p1[0] - p2[0]) * (p1[0] - p2[0]) + (p1[1] - p2[1]) * (p1[1] - p2[1]) +
                                 (p1[2] - p2[2]) * (p1[2] - p2[2]));
      jobPrintf("  # TESTING DISTANCE: ");
      jobPrintf(std::fabs(d - v) < dTol ? " PASSED " : " FAILED ");
      jobPrintf("%-4s %-4s            r  = %9.4f vs  %9.4f\n", mol->label(a1 - 1), mol->label(a2 - 1), d, v);
    } else if (a4 <= 0 && ok(a3)) {
      const double* p3 = coords + 3 * (a3 - 1);
      double u[3], w[3];
      for (int k = 0; k < 3; ++k) {
        u[k] = p1[k] - p2[k];
        w[k] = p3[k] - p2[k];
      }
      const double c =
          (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) /
          std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
      // Rounding can push the cosine of a straight angle just past 1 or -1, where acos gives NaN.
      // Points (1,0,0), (0,0,0) and (0,1,0) give cosine 0 and 90 degrees.
      const double angle = std::acos(std::clamp(c, -1.0, 1.0)) * 57.29577951;
      jobPrintf("  # TESTING ANGLE   : ");
      jobPrintf(std::fabs(angle - v) < aTol ? " PASSED " : " FAILED ");
      jobPrintf("%-4s %-4s %-4s       a  =%9.3f  vs  %9.3f\n", mol->label(a1 - 1), mol->label(a2 - 1),
                mol->label(a3 - 1), angle, v);
    }
  }
}

// cLogP through the outside module: only computed values become records (without a module the
// call says so and nothing is stored, a placeholder would be read as data).
void addCLogPRecords(const MmCalcData* data, PropDict* dict, const double* coords) {
  const MmMolecule* mol = data->mol;
  const std::int32_t n = data->nAtoms;
  // Sized for every atom and zero-filled, so atoms beyond the end of the stored types are passed
  // as type 0.
  std::vector<std::int32_t> types(static_cast<std::size_t>(n), 0), bondAtoms, bondOrders;
  for (std::int32_t i = 0; i < n && static_cast<std::size_t>(i) < data->atomTypes.size(); ++i)
    types[static_cast<std::size_t>(i)] = data->atomTypes[static_cast<std::size_t>(i)];
  for (const MmBondRecord& b : mol->bonds) {
    if (b.atomA < 0 || b.atomB < 0 || b.atomA >= n || b.atomB >= n) continue;
    // Bond records count atoms from 0, the cLogP interface from 1: a bond between 0 and 4 is
    // passed as 1 and 5.
    bondAtoms.insert(bondAtoms.end(), {b.atomA + 1, b.atomB + 1});
    bondOrders.push_back(b.order);
  }
  // Holds bare pointers into the vectors above, so these must stay unchanged until the call
  // returns.
  CLogPMolecule cm;
  cm.mmffTypes = traitsOf(mol->opts.forceField).mmff;
  cm.atomCount = n;
  cm.elements = data->elements;
  cm.types = types.data();
  cm.coordinates = coords;
  cm.bondCount = static_cast<std::int32_t>(bondOrders.size());
  cm.bondAtoms = bondAtoms.data();
  cm.bondOrders = bondOrders.data();
  double logp[4];
  runExtClogP(&cm, "clogp", 0, static_cast<std::int32_t>(printLevel(data->runFlags)), logp);
  // Two pairs of numbers come back, the plain one at 0 and the extended one at 2. A first number
  // of 1e99 or more means that pair was not computed.
  const bool plain = logp[0] < 1e99, extended = logp[2] < 1e99;
  if (plain) addToPropArc(dict, "LOGP_MMFF94", 2, 1, 4, logp, nullptr);
  if (extended) addToPropArc(dict, "LOGP_MMFF94_EXT", 2, 1, 4, logp + 2, nullptr);
  // The prediction prefers the extended value, but is stored only when the plain one exists as
  // well.
  if (plain) addToPropArc(dict, "LOGP_MMFF94_PRED", 1, 1, 1, extended ? logp + 2 : logp, nullptr);
}

}  // namespace

// Null charges or an empty molecule give a zero vector and zero net charge, so the outputs are
// always set. With a nonzero net charge the vector depends on where the coordinate origin lies.
void getDipole(std::int32_t n, const double* coords, const double* charges, double* netCharge,
               double* dipole) {
  double q = 0, d[3] = {0, 0, 0};
  if (charges && n >= 1) {
    for (std::int32_t i = 0; i < n; ++i) {
      q += charges[i];
      for (int k = 0; k < 3; ++k) d[k] += charges[i] * coords[3 * i + k];
    }
    for (double& c : d) c *= kDebyePerEAngstrom;
  }
  std::copy(d, d + 3, dipole);
  if (netCharge) *netCharge = q;
}

// Turns the finished calculation into property records, then runs the optional cLogP, deck dump
// and regression steps. Without a molecule or the RUN_PROPARC flag in the calculation data it does
// nothing.
void doProps(const qv::common::BackendRun& run, MmForceFieldServices& field, MmCalcData* data,
             const double* coords, const std::int32_t* fingerprint, double cpuOrigin) {
  if (!data || !data->mol || !(data->runFlags & RUN_PROPARC)) return;
  MmMolecule* mol = data->mol;
  PropDict* dict = mol->propDict ? mol->propDict : &globalProperties.entries;
  const std::int32_t n = data->nAtoms;
  const ForceField ff = mol->opts.forceField;
  std::vector<double> scratch(3 * static_cast<std::size_t>(std::max(n, 1)));
  // Indices of atoms with a positive atomic number. Per-atom records made from this list are
  // packed: elements 6, 0, 1 give indices 0 and 2, so row 2 describes the third atom.
  std::vector<std::int32_t> real;
  for (std::int32_t i = 0; i < n; ++i)
    if (data->elements && data->elements[i] > 0) real.push_back(i);
  const auto k = static_cast<std::int32_t>(real.size());
  // Reuses scratch, so the gradient gathered there has to be recorded before the first call of
  // this helper.
  auto perReal = [&](const char* name, auto value) {
    for (std::int32_t r = 0; r < k; ++r) scratch[r] = value(real[r]);
    addToPropArc(dict, name, k, 1, 2, scratch.data(), nullptr);
  };

  addToPropArc(dict, "MM_ENERGY", 20, 1, 4, data->energy, nullptr);

  const std::uint32_t s = solvModel(mol->modelFlags);
  const std::int32_t p = mol->opts.postSolvation & 7;
  if (s != 0 || p != 0) {
    double v = 0;
    if (s != 0) v = data->energy[18];
    // The post-solvation term takes the place of the model's own term when both are set.
    if (p != 0) v = data->energy[31];
    const std::int32_t m = s != 0 ? static_cast<std::int32_t>(s) : p;
    // Codes 1 to 3 get a record under their model's name as well; other codes store just the two
    // general ones.
    const char* name = m == 2 ? "SOLV_SM50R" : m == 3 ? "SOLV_SM50Rc" : m == 1 ? "SOLV_FG" : nullptr;
    if (name) addToPropArc(dict, name, 1, 1, 1, &v, nullptr);
    addToPropArc(dict, "MM_SOLVATION", 1, 1, 1, &v, nullptr);
    addToPropArc(dict, "SOLV_CORRECTION", 1, 1, 1, &v, nullptr);
  }

  double S = 0, M = 0, cmax = 0;
  std::int32_t maxAtom = 0;
  // Without a full saved gradient the components count as zero, and so do the norms derived from
  // them.
  const bool haveGradient = data->savedGradient.size() >= 3 * static_cast<std::size_t>(n);
  // S sums the squares of all components, M keeps the largest squared length of one atom's
  // gradient, and cmax the largest component with its sign. Gradients (3,0,0) and (0,-4,0) give S
  // = 25, M = 16, cmax = -4, and GRAD_INFO starts 5, 4, 3.54, -4, 2.04, 2. That last number counts
  // real atoms, not all atoms.
  for (std::int32_t r = 0; r < k; ++r) {
    double g2 = 0;
    for (int x = 0; x < 3; ++x) {
      const double g = haveGradient ? data->savedGradient[3 * real[r] + x] : 0.0;
      scratch[3 * r + x] = g;
      S += g * g;
      g2 += g * g;
      if (g * g > cmax * cmax) cmax = g;
    }
    if (g2 > M) {
      M = g2;
      maxAtom = r;
    }
  }
  // RUN_ONLYPROPIN leaves out the gradient and its statistics; the norm is still recorded below.
  if (!(mol->runFlags & RUN_ONLYPROPIN)) {
    addToPropArc(dict, "GRADIENT", k, 3, 2, scratch.data(), nullptr);
    // With no real atoms the averages are reported as zeros.
    const double info[10] = {std::sqrt(S),
                             std::sqrt(M),
                             k ? std::sqrt(S / k) : 0.0,
                             cmax,
                             k ? std::sqrt(S / (3.0 * k)) : 0.0,
                             k ? maxAtom + 1.0 : 0.0,
                             static_cast<double>(data->nEnergyEvals),
                             static_cast<double>(data->nGradEvals),
                             static_cast<double>(data->nHessEvals),
                             0.0};
    addToPropArc(dict, "GRAD_INFO", 10, 1, 4, info, nullptr);
  }
  const double gnorm = std::sqrt(S);
  addToPropArc(dict, "GNORM", 1, 1, 1, &gnorm, nullptr);

  if (ff != ForceField::sybyl && field.hasTypeProperties() && !data->atomTypes.empty())
    perReal("MM_VDWRAD", [&](std::int32_t i) { return field.typeVdwRadius(data->atomTypes[i]); });
  if (!data->atomTypes.empty()) {
    std::int32_t T = 0;
    for (std::int32_t i : real) T = std::max(T, data->atomTypes[i]);
    perReal("MM_ATOM_TYPES", [&](std::int32_t i) { return static_cast<double>(data->atomTypes[i]); });
    if (traitsOf(ff).mmff) {
      const std::int32_t last = field.lastMerckTypeInFile();
      // The highest type present decides for the whole molecule: one atom above 99 is enough to
      // leave BASE, and one above the file's last type gives XTYPES.
      const char* cls = T <= 99 ? "BASE" : (T <= last ? "EXTENDED" : "XTYPES");
      addToPropArc(dict, "MMFF94_CLASS", 1, 1, 6, nullptr, cls);
    }
  }
  if (!data->typeNames.empty() && data->typeNames[0] != 0 &&
      data->typeNames.size() >= 8 * static_cast<std::size_t>(k))
    addToPropArc(dict, "MM_ATOM_TDESC", k, 8, 77, nullptr, data->typeNames.data());
  if (!data->formalCharges.empty())
    perReal("MM_FORMAL_CHARGE", [&](std::int32_t i) { return data->formalCharges[i]; });
  if (!data->partialCharges.empty()) {
    perReal("MM_CHARGE", [&](std::int32_t i) { return data->partialCharges[i]; });
    double q = 0, D[3];
    // Summed over all n atoms, not just the real ones, so a charge on a dummy site counts.
    getDipole(n, coords, data->partialCharges.data(), &q, D);
    const double mag = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    // The first three numbers also serve as DIPOLE_VEC, so their order matters.
    const double dip[4] = {D[0], D[1], D[2], mag};
    addToPropArc(dict, "MM_DIPOLE", 4, 1, 4, dip, nullptr);
    addToPropArc(dict, "DIPOLE_VEC", 3, 1, 4, dip, nullptr);
    addToPropArc(dict, "DIPOLE_MAG", 1, 1, 1, &mag, nullptr);
    if (printLevel(data->runFlags) != 0) {
      jobPrintf("          Net Charge : %8.3f\n", q);
      jobPrintf("       Dipole Moment : %8.3f Debye\n", mag);
      jobPrintf("          components : %9.4f %9.4f %9.4f\n", D[0], D[1], D[2]);
    }
  }
  if (traitsOf(ff).mmff && field.hasTypeProperties())
    perReal("MM_LP_COUNT",
            [&](std::int32_t i) { return static_cast<double>(field.atomLonePairs(*data, i)); });
  if (fingerprint) {
    // One value per atom including dummies, unlike the packed records above; converted because
    // numeric records are passed as doubles.
    std::vector<double> fp(fingerprint, fingerprint + n);
    addToPropArc(dict, "MM_CHIRAL_FINGERPRINT", n, 1, 4, fp.data(), nullptr);
  }
  const double minutes = (cpuTime() - cpuOrigin) / 60.0;
  // The first run fills MECH_CPUTIME_1; each later one on the same dictionary goes to
  // MECH_CPUTIME_2. Times are minutes since cpuOrigin, which is in seconds.
  addToPropArc(dict, findProp("MECH_CPUTIME_1", dict->get()) ? "MECH_CPUTIME_2" : "MECH_CPUTIME_1", 1, 1, 1,
               &minutes, nullptr);
  if (data->modelFlags & MOD_LOGP) addCLogPRecords(data, dict, coords);
  if (data->modelFlags & MOD_DUMPEXTRA) dumpExtra(run, data, coords);
  // The reference values come from the same dictionary the records went into.
  if (mol->verbosity > 1 && *dict) regressionChecks(mol, dict->get(), coords);
}

}  // namespace qv::mmdriver
