// CHARMM terms: bond rows read on the first fill after a load, then per molecule the stretch rows
// and the van der Waals classes with their pair tables.
#include "qv/params/charmm_params.h"

#include "fill_stages.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/params/generic_terms.h"
#include "qv/typing/charmm_typer.h"
#include "qv/typing/type_labels.h"
#include "term_rows.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::MmCalcData;
using qv::mm::printLevel;
using qv::mm::RUN_EXTENDTYPES;
using qv::typing::assignCharmmTypes;
using qv::typing::atomLabel;
using qv::typing::CharmmTables;
using qv::typing::convTypeName2Num;
using qv::typing::CP_EPS;
using qv::typing::CP_RMIN;
using qv::typing::SEC_BOND;
using qv::typing::kSectionsPerKind;
using qv::typing::getTypeStr;
using qv::typing::ParamCursor;
using qv::typing::ParamFile;
using qv::typing::readCharmmTypeSections;
using qv::typing::readParamLine;
using qv::typing::sectionStart;

namespace qv::params {

using namespace detail;  // the walks and rows every builder shares

namespace {

// readBondRows divides each file force constant by this once, so CharmmBondRow::k and the stretch
// rows copied from it are already scaled and must not be divided again: a file value of 287.865 is
// stored as 2.0.
constexpr double kStretchUnit = 143.9325;

std::string nameOf(const CharmmParameters& charmm, std::int32_t type) {
  return getTypeStr(type, charmm.types.dict.get());
}

// Drops only the text; the section counts and loadState stay, so callers set loadState themselves.
void closeFile(ParamFile& f) { f.text.reset(); }

// Refills bondRows from the file's BOND sections and returns 0, or 6 on the first row it cannot
// use. Rows read before a failure stay in bondRows until CharmmFill::close clears them.
std::int32_t readBondRows(CharmmParameters& charmm, const std::uint32_t* keyFlags) {
  CharmmTables& C = charmm.types;
  ParamFile& f = C.file;
  std::vector<CharmmBondRow>& bondRows = charmm.bondRows;
  bondRows.clear();
  if (printLevel(*keyFlags) >= 6) jobPrintf("   Reading in %d bond-stretch rules\n", f.lineCount[SEC_BOND]);
  char line[136];
  for (std::int32_t s = 0; s < f.sectionCount[SEC_BOND] && s < kSectionsPerKind; ++s) {
    // Tested inside the loop, so a file that lists no BOND section returns 0 with no rows even
    // when its text is closed.
    if (!f.text) return 6;
    ParamCursor in = sectionStart(f, SEC_BOND, s);
    while (readParamLine(line, 134, in)) {
      const char* p = line;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p == 0 || *p == '\n' || *p == '\r') break;  // a blank line ends the section
      if (*p == '#' || *p == '*' || *p == '!') continue;
      // Directives are looked for in column one, while the blank and comment tests above skip
      // leading spaces and tabs first.
      if (line[0] == '$') {
        // Rows after "$EXTEND" count only with EXTEND, as in the file's first pass.
        if (strncasecmp(line, "$EXTEND", 7) == 0) {
          // This break leaves the current section only; the outer loop still goes on to the next
          // BOND section.
          if (!(*keyFlags & RUN_EXTENDTYPES)) break;
          continue;
        }
        if (strncasecmp(line, "$END", 4) == 0) break;
        continue;
      }
      // 33 bytes hold the 32 characters that %32s may store plus the terminating null; change the
      // sizes and the format together.
      char a[33] = {}, b[33] = {};
      double k = 0, r0 = 0;
      std::int32_t ta = -1, tb = -1;
      // The names are looked up only once all four fields have parsed, and a type number below 1
      // counts as unknown. One such row fails the whole read rather than being skipped.
      if (std::sscanf(line, "%32s %32s %lf %lf", a, b, &k, &r0) != 4 ||
          (ta = convTypeName2Num(a, C.dict.get())) < 1 ||
          (tb = convTypeName2Num(b, C.dict.get())) < 1) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        jobPrintf("Couldn't parse line in BOND section.\n>> %s\n", text.c_str());
        return 6;
      }
      // The smaller type number goes first, the order charmmBondRow searches by: a row for types 7
      // and 3 is stored as (3, 7) and found from either direction.
      bondRows.push_back({std::min(ta, tb), std::max(ta, tb), k / kStretchUnit, r0});
    }
  }
  return 0;
}

}  // namespace

// Returns the index of the first matching row, or -1 when there is none. If the file repeats a
// pair, the earlier row wins.
std::int32_t charmmBondRow(const CharmmParameters& charmm, std::int32_t typeA, std::int32_t typeB) {
  const std::vector<CharmmBondRow>& bondRows = charmm.bondRows;
  const std::int32_t a = std::min(typeA, typeB), b = std::max(typeA, typeB);
  for (std::size_t r = 0; r < bondRows.size(); ++r)
    if (bondRows[r].t1 == a && bondRows[r].t2 == b) return static_cast<std::int32_t>(r);
  return -1;
}

// Clearing the rows while loadState is 2 would leave later fills with no bonds, because
// buildCharmmStretches rereads them only at 1 or below. Both callers here therefore set loadState
// to 0 as well.
void freeCharmm2(CharmmParameters& charmm) { charmm.bondRows.clear(); }

void freeCharmms(CharmmParameters& charmm) {
  jobPrintf("DEBUG: charmm parameters not freed!\n");
  freeCharmm2(charmm);
  CharmmTables& C = charmm.types;
  closeFile(C.file);
  C.file.loadState = 0;
}

// Needs calc's nAtoms, atomTypes and bondTable filled in beforehand. Returns 0, 6 for a bond or
// file row it cannot handle, or 12 when memory runs out.
std::int32_t buildCharmmStretches(CharmmParameters& charmm, const std::uint32_t* keyFlags, MmCalcData* calc) {
  const CharmmTables& C = charmm.types;
  const std::vector<CharmmBondRow>& bondRows = charmm.bondRows;
  // CharmmFill::close raises loadState to 2 only after a fill has succeeded, so the rows are read
  // during the first good fill and reused from then on.
  if (C.file.loadState <= 1) {
    const std::int32_t rc = readBondRows(charmm, keyFlags);
    if (rc != 0) return rc;
  }
  const std::int32_t n = calc->nAtoms;
  std::vector<std::int32_t> classType;
  std::vector<std::int32_t> rowOrder;
  try {
    clearStretchRows(calc, n);
    calc->partialCharges.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t i = 0; i < n; ++i) {
      // Atom numbers in the bond table start at 1, those in calc's arrays at 0, hence the + 1 here
      // and the - 1 on the neighbour.
      for (const BondEntry& e : bondEntries(calc->bondTable, i + 1)) {
        const std::int32_t j = e.neighbour - 1;
        // A bond listed at both of its atoms gives one row, from the lower one: for atoms 1 and 2,
        // i = 0 gives j = 1 and is kept, i = 1 gives j = 0 and is skipped.
        if (j <= i || j >= n) continue;
        if (e.order < 0) {
          jobPrintf("WARNING: Ligand Points not implemented in CHARMM\n");
          return 6;
        }
        const std::int32_t ti = calc->atomTypes[static_cast<std::size_t>(i)],
                           tj = calc->atomTypes[static_cast<std::size_t>(j)];
        const std::int32_t r = charmmBondRow(charmm, ti, tj);
        if (r < 0) {
          jobPrintf("WARNING: no parameters for bond '%s'-'%s'\n", nameOf(charmm, std::min(ti, tj)).c_str(),
                    nameOf(charmm, std::max(ti, tj)).c_str());
          return 6;
        }
        addStretchRow(calc, i, j, bondRows[static_cast<std::size_t>(r)].k, bondRows[static_cast<std::size_t>(r)].r0);
        // Pushed together with each stretch row so that index r means the same bond in both; only
        // the listing below reads it.
        rowOrder.push_back(e.order);
      }
    }
    // Classes are numbered from 0 in order of first appearance, and classType maps a class back to
    // its type: atom types 20, 5, 20 give vdwIndex 0, 1, 0 and classType {20, 5}.
    calc->vdwIndex.assign(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t t = calc->atomTypes[static_cast<std::size_t>(i)];
      std::size_t c = 0;
      while (c < classType.size() && classType[c] != t) ++c;
      if (c == classType.size()) classType.push_back(t);
      calc->vdwIndex[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(c);
    }
    sizeVdwTables(calc, classType.size());
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in bond tables\n");
    return 12;
  }
  calc->nStretch = static_cast<std::int32_t>(calc->stretchK.size());
  calc->nStretch2 = 0;
  const std::size_t m = classType.size();
  std::vector<double> radius(m), depth(m);
  for (std::size_t c = 0; c < m; ++c) {
    radius[c] = C.prop(classType[c], CP_RMIN);
    // CHARMM's well depths are negative: the pair's is the root of their product.
    depth[c] = C.prop(classType[c], CP_EPS);
  }
  setCombinedVdwPairs(calc, classType, radius, depth);
  if (printLevel(*keyFlags) >= 3) {
    jobPrintf("\nBond-Stretch Terms Used: (k*dr^2*( 1 + cs*dr +(7/12)*(cs*dr)^2))\n");
    for (std::int32_t r = 0; r < calc->nStretch; ++r)
      jobPrintf("%5d : %4s -%4s (%2d) -> %8.4f * (Rij - %8.4f)^2  \n", r + 1,
                atomLabel(calc, calc->stretchAtoms[2 * r]), atomLabel(calc, calc->stretchAtoms[2 * r + 1]),
                rowOrder[static_cast<std::size_t>(r)], calc->stretchK[r], calc->stretchR0[r]);
    jobPrintf("\nPossible Vdw-Type Pairs:  eps*       Rij*  (Buffered 14-7)\n");
    // Only pairs with b >= a are listed, but the printed number is the slot in the full m by m
    // table plus one, so it has gaps: with three classes it runs 1, 2, 3, 5, 6, 9.
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = a; b < m; ++b)
        jobPrintf("%5d : %3d -%3d => %10.5f , %8.4f A\n", static_cast<int>(a * m + b + 1), classType[a],
                  classType[b], calc->vdwParamB[a * m + b], calc->vdwParamA[a * m + b]);
  }
  return 0;
}

namespace {

// CHARMM's stages: the file's type sections, the typer and the stretch builder; the field has
// stretch and nonbonded terms only.
class CharmmFill final : public detail::TypedFill<CharmmParameters> {
 public:
  using TypedFill::TypedFill;

  std::int32_t loadTables() override {
    CharmmTables& C = tables_.types;
    // The assignment replaces the whole CharmmTables, its file state included, so it has to come
    // before loadState is examined or set.
    if (C.generalRules.empty()) C = typing::builtInCharmmTables();
    ParamFile& file = C.file;
    // After a successful fill loadState is 2 but close has dropped the text, so the type sections
    // are read again and the state stays 2.
    if (file.loadState != 0 && file.text) return 0;
    if (file.loadState == 0) file.loadState = 1;
    const std::int32_t rc = readCharmmTypeSections(C, *atoms_.keyFlags);
    if (rc == 0) return 0;
    jobPrintf("Error finding charmm parameters\n");
    *notice_ = 1;
    // Every failure but 12 becomes 6, the one code on which FallbackChain::run considers another
    // field; it hands 12 straight back to its caller.
    return rc == 12 ? 12 : 6;
  }

  std::int32_t typeAtoms() override { return typeWith(assignCharmmTypes, true); }

  std::int32_t buildStretches() override {
    const std::int32_t rc = buildCharmmStretches(tables_, atoms_.keyFlags, calc_);
    if (rc == 6) jobPrintf("Error finding parameters\n");
    return rc;
  }

  // No rows of the other term tables, no charges.
  std::int32_t finish() override {
    calc_->nBend = calc_->nLinear = calc_->bendSlots = 0;
    calc_->nHarmBend = calc_->nCosAngle = 0;
    calc_->nOop = calc_->oopCap = 0;
    calc_->nTorsion = calc_->nRepTorsion = 0;
    calc_->ffConstant = 0;
    return 0;
  }

  // A failed fill returns to load state 0: the next fill reads the file again.
  std::int32_t close(std::int32_t rc) override {
    ParamFile& file = tables_.types.file;
    // The text is released on success and failure alike, which is why the bond rows must have been
    // copied out by now.
    closeFile(file);
    if (rc != 0) {
      file.loadState = 0;
      freeCharmm2(tables_);
    } else if (file.loadState == 1) {
      // Only state 1 moves on, marking bondRows as complete for later fills.
      file.loadState = 2;
    }
    return rc;
  }
};

}  // namespace

// FallbackChain::fill calls this for the CHARMM field. A result of 6 sends the chain on to SYBYL
// if EXTEND was set and the parameter folder exists.
std::int32_t fillCharmm(typing::MmffTypeTable& mmff, CharmmParameters& charmm, const std::int32_t* nAtoms,
                        const std::int32_t* atomNumber, std::int32_t* atomType, const double* coords,
                        std::uint32_t* keyFlags, std::int32_t* notice, MmCalcData* calc) {
  return detail::runTypedFill<CharmmFill>({true, 1.0, 1.0, false, "Unable to create memory for Merck Charges", 12},
                                          mmff, charmm, nAtoms, atomNumber, atomType, coords, keyFlags, notice,
                                          calc);
}

}  // namespace qv::params
