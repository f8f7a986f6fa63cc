// MMFF94 van der Waals pair tables and the per-atom solvation parameters.
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/type_rules.h"
#include "term_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::nonbonded::addPair;
using qv::nonbonded::EGnb2;
using qv::nonbonded::EGnb6_12_es;
using qv::nonbonded::fitSmooth;
using qv::nonbonded::freePairList;
using qv::nonbonded::initPairList;
using qv::typing::atomLabel;
using qv::typing::ParamCursor;
using qv::typing::ParamFile;
using qv::typing::readParamLine;
using qv::typing::SEC_SOLVENT;
using qv::typing::sectionStart;
using qv::typing::TypeProps;

namespace qv::params {

using detail::setVdwPair;
using detail::sizeVdwTables;

namespace {

// Gives an out-of-range type a shared empty record. It is a single object, so two unknown types
// also have the same address, which the pair rule below uses to recognise like pairs.
const TypeProps& P(const std::vector<TypeProps>& props, std::int32_t t) {
  static const TypeProps none{};
  return t >= 0 && t < static_cast<std::int32_t>(props.size()) ? props[static_cast<std::size_t>(t)] : none;
}

// The low three bits of modelFlags take precedence, and the molecule's post-solvation option
// counts only when they are zero. A result of 0 means no solvation model.
std::int32_t solventMethod(const MmCalcData* calc) {
  std::int32_t m = static_cast<std::int32_t>(calc->modelFlags & 7u);
  if (m == 0 && calc->mol) m = calc->mol->opts.postSolvation;
  return m;
}

}  // namespace

// Combines two types into a minimum-energy distance and a well depth. Like pairs are recognised by
// address and not by value, so a caller must pass the same record twice for them.
VdwPair mmffVdwPair(const TypeProps& a, const TypeProps& b) {
  const double ra = a.A * std::pow(a.alpha, 0.25), rb = b.A * std::pow(b.alpha, 0.25);
  double R;
  bool donorAcceptor = false;
  if (&a == &b) {
    R = ra;
  } else {
    const double S = ra + rb, g = (ra - rb) / S;
    // A donor on either side takes the plain mean of the radii, and a donor facing an acceptor is
    // also remembered for the scaling below. Other pairs are stretched with their mismatch: radii
    // of 4 and 3 give g = 1/7 and R = 3.5 * 1.0434 = 3.652.
    if (a.donorAcceptor == 'D') {
      R = S / 2;
      donorAcceptor = b.donorAcceptor == 'A';
    } else if (b.donorAcceptor == 'D') {
      R = S / 2;
      donorAcceptor = a.donorAcceptor == 'A';
    } else {
      R = S / 2 * (1 + 0.2 * (1 - std::exp(-12 * g * g)));
    }
  }
  // The depth must be worked out from the unscaled R. With the donor-acceptor factor of 0.8
  // applied first, the sixth power would make it about 3.8 times larger.
  double eps = 181.16 * a.G * b.G * a.alpha * b.alpha / (std::sqrt(a.alpha / a.N) + std::sqrt(b.alpha / b.N)) / std::pow(R, 6);
  if (donorAcceptor) {
    R *= 0.8;
    eps *= 0.5;
  }
  // Two dummy atoms replace both numbers outright, so whatever the quotient above gave for them is
  // discarded. A single dummy shrinks the distance to a twentieth and halves the depth.
  if (a.atomicNumber == 0 && b.atomicNumber == 0) {
    R = 0.001;
    eps = 1e-5;
  } else if (a.atomicNumber == 0 || b.atomicNumber == 0) {
    R *= 0.05;
    eps *= 0.5;
  }
  return {R, eps};
}

namespace {

// The two-atom record and pair list the taper fits evaluate their pairs on, made once per table:
// the kernels only read them.
struct TaperProbe {
  // Only the cutoffs are copied from the real record. The molecule is not, so the choice of kernel
  // has to be made from the caller's calc.
  MmCalcData calc;
  PairList list;
  bool ready = false;
  explicit TaperProbe(const MmCalcData& from) {
    calc.nAtoms = 2;
    calc.vdwTypeCount = 1;
    calc.cutoffs = from.cutoffs;
    // The fit distance lies below cutVdwOff, so twice that value puts the start of the taper well
    // beyond the probe pair.
    calc.cutoffs.cutVdwOn = 2 * from.cutoffs.cutVdwOff;
    // A constructor has no return code, so failure is kept in ready and reported by fitPairTaper,
    // and only when a taper is wanted.
    ready = initPairList(&list, 2, 1) != 0 && addPair(&list, 0, 1) == 0;
  }
  // The probe owns its pair list, which is why copying is disabled: two copies would free the same
  // list.
  ~TaperProbe() { freePairList(&list); }
  TaperProbe(const TaperProbe&) = delete;
  TaperProbe& operator=(const TaperProbe&) = delete;
};

// Taper coefficients of one pair: the force field's own kernel evaluates the pair switchOn apart
// with the taper pushed out of the way, and the fit joins value, slope and curvature there.
// Returns 12 when the probe's pair list cannot be made.
std::int32_t fitPairTaper(double R, double eps, const MmCalcData& calc, TaperProbe& probe, double* coef) {
  const double rt = calc.cutoffs.cutVdwOn, rv = calc.cutoffs.cutVdwOff;
  // Zeroed before any exit, so a pair without a taper region still leaves defined coefficients in
  // the table.
  coef[0] = coef[1] = coef[2] = 0;
  if (!(rt > 0 && rt < rv)) return 0;  // no taper region: the kernels never read the coefficients
  if (!probe.ready) {
    jobPrintf("Unable to allocate space for VDW tables\n");
    return 12;
  }
  // The atoms lie on the x axis at the distance where the taper starts, with zero charges so that
  // electrostatics add nothing to the gradient and curvature.
  const double x[6] = {0, 0, 0, rt, 0, 0}, q[2] = {0, 0};
  const std::int32_t types[2] = {0, 0};
  double eElec = 0, eVdw = 0, grad[6] = {}, diag[12] = {};
  if (calc.mol && qv::mm::traitsOf(calc.mol->opts.forceField).sixTwelve)
    EGnb6_12_es(&probe.list, x, 1.0, 1.0, {q, types, &R, &eps}, {1, 1, 0},
                {&eElec, &eVdw, grad, nullptr, diag}, &probe.calc);
  else
    EGnb2(&probe.list, x, 1.0, {q, types, &R, &eps, coef}, {1, 1, 0}, {},
          {&eElec, &eVdw, grad, nullptr, diag}, &probe.calc);
  // Atom 0 sits at the origin, atom 1 on +x: dE/dr is minus atom 0's x gradient, d2E/dr2 its xx block.
  fitSmooth(rt, rv, eVdw, -grad[0], diag[0], coef, calc.verbosity);
  return 0;
}

}  // namespace

// Numbers the atom types in use and fills an m by m table over them, so its size follows the
// distinct types and not the atoms. Returns 0, or 12 when memory runs out.
std::int32_t buildVdwTables(const std::vector<TypeProps>& props, MmCalcData* calc) {
  const std::int32_t n = calc->nAtoms;
  const std::int32_t* type = calc->atomTypes.data();
  std::vector<std::int32_t> distinct;
  calc->vdwIndex.assign(static_cast<std::size_t>(n), 0);
  // Indices follow first appearance: types 1, 5, 5, 6 give 0, 1, 1, 2. The index that the search
  // stops at is also the position of a newly added type.
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t k = 0;
    while (k < static_cast<std::int32_t>(distinct.size()) && distinct[static_cast<std::size_t>(k)] != type[i]) ++k;
    if (k == static_cast<std::int32_t>(distinct.size())) distinct.push_back(type[i]);
    calc->vdwIndex[static_cast<std::size_t>(i)] = k;
  }
  const std::size_t m = distinct.size();
  try {
    sizeVdwTables(calc, m);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space for VDW tables\n");
    return 12;
  }
  calc->vdwTypeCount = static_cast<std::int32_t>(m);
  const bool report = calc->verbosity >= 3;
  if (report) jobPrintf("\nPossible Vdw-Type Pairs:  eps*       Rij*  (Buffered 14-7)\n");
  TaperProbe probe(*calc);
  for (std::size_t a = 0; a < m; ++a) {
    // Only the upper triangle is computed, since the pair rule is symmetric. The taper
    // coefficients are then copied to the mirrored cell so that lookups work in either order.
    for (std::size_t b = a; b < m; ++b) {
      const VdwPair p = mmffVdwPair(P(props, distinct[a]), a == b ? P(props, distinct[a]) : P(props, distinct[b]));
      setVdwPair(calc, a, b, m, p.R, p.eps);
      double* c = &calc->vdwParamC[3 * (a * m + b)];
      if (std::int32_t rc = fitPairTaper(p.R, p.eps, *calc, probe, c)) return rc;
      std::copy(c, c + 3, &calc->vdwParamC[3 * (b * m + a)]);
      if (report)
        jobPrintf("%5d : %3d -%3d => %10.5f , %8.4f A\n", static_cast<int>(a * m + b + 1), distinct[a], distinct[b], p.eps, p.R);
    }
  }
  return 0;
}

// Replaces the stored rows with those of every solvent section. Values are scaled during reading
// for the given method, so the rows held afterwards belong to that method. Returns 0, or 6 on a
// line that cannot be parsed.
std::int32_t readSolventSections(SolventTables& solvent, ParamFile* file, std::int32_t method) {
  std::vector<SolventRecord>& solventRecords = solvent.rows;
  solventRecords.clear();
  // Set before looking for sections, so a file without solvent data also counts as read and yields
  // an empty list.
  solvent.loaded = true;
  if (!file->text || file->sectionCount[SEC_SOLVENT] == 0) return 0;
  char line[134];
  for (std::int32_t s = 0; s < file->sectionCount[SEC_SOLVENT]; ++s) {
    ParamCursor in = sectionStart(*file, SEC_SOLVENT, s);
    while (readParamLine(line, 132, in)) {
      if (strncasecmp(line, "$END", 4) == 0) break;
      if (line[0] == '#' || line[0] == '*') continue;
      SolventRecord r;
      char name[40] = {};
      double* v = r.v;
      // Width-limited: a name word longer than the record keeps its first 39 characters.
      const int got = std::sscanf(line, "%d %39s %lf %lf %lf %lf %lf %lf %lf %lf %lf", &r.key, name, &v[0], &v[1], &v[2],
                                  &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
      // Five fields are the minimum: key, name and three values. Later columns may be missing and
      // keep the record's initial values.
      if (got < 5) {
        jobPrintf("Couldn't parse line in SOLVENT section.\n>> %s\n", line);
        return 6;
      }
      // Copies no more than the field holds and adds no terminator, so a name that fills it has
      // none. Readers of r.name must bound the length, as the matching below does.
      std::memcpy(r.name, name, strnlen(name, sizeof r.name));
      if (method == 1) v[2] *= 0.002390057361376673;  // cal to kcal per square Angstrom
      if (method == 2 || method == 3) v[2] *= 0.001, v[3] *= 0.001;
      solventRecords.push_back(r);
    }
  }
  return 0;
}

// Clearing loaded as well makes the next assignment read the sections again instead of trusting an
// empty list.
void freeSolventRecords(SolventTables& solvent) {
  solvent.rows.clear();
  solvent.loaded = false;
}

// Fills one block of kSolvParams values per atom and decides what happens when some atoms have no
// data. Returns 0 also when solvation is switched off on the way, so a caller must look at the
// options afterwards and not only at the code. Other results are 12 for memory, 1 for missing
// parameters that may not be ignored, or the reader's code.
std::int32_t assignSolvation(ParamFile* file, const std::vector<TypeProps>& props, SolventTables& solvent,
                             std::uint32_t keyFlags, MmCalcData* calc) {
  const std::int32_t method = solventMethod(calc);
  if (method == 0) return 0;
  if (file->loadState < 2 || !solvent.loaded) {
    if (std::int32_t rc = readSolventSections(solvent, file, method)) return rc;
  }
  const std::vector<SolventRecord>& solventRecords = solvent.rows;
  // The post-solvation term comes with every run by default; with no solvent data installed at all
  // there is nothing wrong to report, and the term is not computed.
  if (solventRecords.empty() && (calc->modelFlags & 7u) == 0 && calc->mol != nullptr) {
    calc->mol->opts.postSolvation = 0;
    calc->solvParams.clear();
    return 0;
  }
  const std::int32_t n = calc->nAtoms;
  const std::uint32_t level = keyFlags & 7u;
  try {
    calc->solvParams.assign(static_cast<std::size_t>(n) * kSolvParams, 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space for SOLVENT tables\n");
    return 12;
  }
  if (level >= 3) jobPrintf("\nSolvation Terms    Ri    pi     sigma\n");
  std::int32_t missing = 0, used = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    double* v = &calc->solvParams[static_cast<std::size_t>(i) * kSolvParams];
    // The negative radius is a sentinel for a value not yet supplied. Atoms with a negative type
    // keep it, because they are skipped without being counted as missing.
    v[0] = -1.0;
    v[1] = 1.0;
    const std::int32_t t = calc->atomTypes[static_cast<std::size_t>(i)];
    if (t < 0) continue;
    const char* label = calc->typeNames.empty() ? "" : &calc->typeNames[8 * static_cast<std::size_t>(i)];
    // Labels sit in fixed fields of 8 characters that may have no terminator, so the length is
    // bounded.
    const std::size_t labelLen = strnlen(label, 8);
    int mark = 0;
    bool matched = false;
    // There is no break, so the last matching row wins and a later row can refine an earlier one.
    for (const SolventRecord& r : solventRecords) {
      // A negative key addresses an element: -6 matches every carbon. A positive key needs the
      // same numeric type and either a name starting with '*' or exactly the atom's label.
      const bool element = r.key < 0 && -r.key == calc->elements[i];
      const bool typed = r.key == t && (r.name[0] == '*' || (strnlen(r.name, 8) == labelLen && std::strncmp(r.name, label, labelLen) == 0));
      if (!element && !typed) continue;
      std::memcpy(v, r.v, sizeof r.v);
      mark = element ? -1 : 0;
      matched = true;
    }
    if (!matched) missing += 1;
    // Reached when no row matched or the row itself has a negative radius. The substitute is half
    // the like-pair distance that mmffVdwPair gives for this type.
    if (v[0] < 0) {
      const TypeProps& p = P(props, t);
      v[0] = 0.5 * p.A * std::pow(p.alpha, 0.25);
      missing += 1;
      mark = 1;
    }
    if (v[0] > 0) used += 1;
    if (level >= 3) {
      jobPrintf("   %4s (%-5.8s )  %5.3f %5.3f %8.4f %7.4f", atomLabel(calc, i), label, v[0], v[1], v[2], v[3]);
      for (int k = 4; k < kSolvParams; ++k) {
        if (v[k] != 0) jobPrintf(" %5.3f", v[k]);
        else jobPrintf(" %5s", ".");
      }
      jobPrintf("%s", mark == -1 ? "  [a]\n" : mark == -2 ? "  [c]\n" : mark == 0 ? "\n" : "  [x]\n");
    }
  }
  if (level >= 3) jobPrintf("   %d of %d atoms used. (%%%5.1f)\n", used, n, n > 0 ? 100.0 * used / n : 0.0);
  // The count is used only as a test against zero. An atom without any row adds to it twice, once
  // for the row and once for the radius.
  if (missing == 0) return 0;
  jobPrintf("\n");
  jobPrintf("  Unparameterized atoms in solvation model.\n");
  if (level < 3) jobPrintf("  [Use PRINTLEV=3 to see]\n");
  if (calc->modelFlags & 0x80u) {
    jobPrintf("  ...Will continue setting missing terms to zero.\n");
    return 0;
  }
  MmMolecule* mol = calc->mol;
  // Without an active post-solvation option there is no optional term to drop, so missing
  // parameters become an error.
  if (!mol || mol->opts.postSolvation == 0) {
    jobPrintf("  [Use the IGNORE_WARN keyword to override]\n");
    return 1;
  }
  jobPrintf("  ...Solvation calculation ignored.\n");
  // The option, the method bits and the parameters are cleared together, so solventMethod returns
  // 0 from here on.
  mol->opts.postSolvation = 0;
  calc->modelFlags &= ~7u;
  calc->solvParams.clear();
  return 0;
}

}  // namespace qv::params
