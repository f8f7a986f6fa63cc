// SYBYL parameters: the file's blocks read once into rows, then the term rows of the molecule.
// Tables grow as rows are found; the last fitting parameter row wins.
#include "qv/params/sybyl_params.h"

#include "fill_stages.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/x_defaults.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/generic_terms.h"
#include "qv/typing/param_file.h"
#include "qv/typing/sybyl_typer.h"
#include "qv/typing/type_labels.h"
#include "qv/typing/type_rules.h"
#include "term_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::common::openCascadingFile;
using qv::mm::genericStretch;
using qv::mm::genericVdw;
using qv::mm::isConnc;
using qv::mm::MmCalcData;
using qv::mm::PairList;
using qv::mm::printLevel;
using qv::mm::RUN_DEFZERO;
using qv::mm::RUN_EXTENDTYPES;
using qv::nonbonded::addPair;
using qv::nonbonded::initPairList;
using qv::typing::atomLabel;
using qv::typing::ParamCursor;
using qv::typing::readParamLine;
using qv::typing::readWholeStream;
using qv::typing::sybylToElement;
using qv::typing::sybylToXType;

namespace qv::params {

using namespace detail;  // the walks and rows every builder shares

namespace {

// Constants are divided by this when a row is stored and multiplied by it when printed, so the
// listing shows the parameter file's numbers. kBendUnit does the same for bends.
constexpr double kStretchUnit = 143.9325;
constexpr double kBendUnit = 0.043844;
constexpr double kRadPerDeg = 0.01745329252;
// A van der Waals class code chosen outside the tabulated types 1 to 32, so it cannot collide with
// a real type. Listings and table lookups turn it back into 13 through shownClass.
constexpr std::int32_t kPolarH = 913;

// Indexed by the SYBYL type number itself, unlike the van der Waals arrays, which start at type 1.
// Both tables end at type 31.
constexpr bool kDonor[32] = {false, false, false, false, false, true,  true,  false, true,  false, false,
                             false, false, false, false, false, true,  false, false, true,  false, false,
                             false, false, false, false, false, false, true,  false, false, true};
constexpr bool kAcceptor[32] = {false, false, false, false, true,  true,  true,  true,  true,  false, true,
                                false, false, false, false, true,  false, false, false, false, false, false,
                                false, false, false, false, false, false, false, false, false, false};

// Answers false for codes outside the table, so negative codes, type 32 and the polar hydrogen
// code can be passed in directly.
bool marked(const bool* table, std::int32_t type) { return type >= 0 && type < 32 && table[type]; }

// Tests only the beginning of the line and is case-sensitive. A search for BEND therefore does not
// stop at ENDBEND.
bool startsWith(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

// Reads on to the line that opens a block; false at the end of the file.
bool findBlock(ParamCursor& at, const char* keyword) {
  // Searches forward from the cursor and leaves it just after the opening line, ready for
  // readBlock. A failed search has used up the rest of the text, so a later search needs the
  // cursor set back.
  char line[134];
  while (readParamLine(line, 132, at))
    if (startsWith(line, keyword)) return true;
  return false;
}

// Data lines of a block up to its closing line; false when one does not give its fields.
template <class F>
bool readBlock(ParamCursor& at, const char* closing, F parse) {
  // The end of the text closes a block as well as its closing word does. Lines starting with # are
  // skipped, but a blank line goes to the parser and fails there for lack of fields.
  char line[134];
  while (readParamLine(line, 132, at)) {
    if (startsWith(line, closing)) return true;
    if (line[0] == '#') continue;
    if (!parse(line)) return false;
  }
  return true;
}

std::int32_t typeOf(const MmCalcData* calc, std::int32_t a) { return calc->atomTypes[static_cast<std::size_t>(a)]; }

bool extend(const std::uint32_t* keys) { return (*keys & RUN_EXTENDTYPES) != 0; }
bool defzero(const std::uint32_t* keys) { return (*keys & RUN_DEFZERO) != 0; }

// Records a block that is missing or wrong: false, so the read stops there.
bool blockFailed(SybylParameters& sybyl, SybylBlock block, std::int32_t code, const char* line = nullptr) {
  // Stores the failure instead of printing it, so that the message appears when the matching
  // builder runs. The text is kept as a pointer, not copied; callers pass string literals, which
  // stay valid. The constant false result lets callers return it directly and ends the chain of
  // block readers.
  sybyl.failedBlock = block;
  sybyl.failure = code;
  sybyl.failureLine = line;
  return false;
}

// The STRETCH block and the 32 rows after the VDW line.
bool readStretchAndVdwBlocks(SybylParameters& sybyl, ParamCursor& at) {
  // The blocks are sought in the order STRETCH, VDW, BEND, OOPLANE with one forward-moving cursor,
  // so a file that has them in another order fails.
  if (!findBlock(at, "STRETCH"))
    return blockFailed(sybyl, SybylBlock::stretch, 6, "No bond-stretch information was found");
  try {
    if (!readBlock(at, "ENDSTRETCH", [&](const char* line) {
          SybylStretchRow p{};
          if (std::sscanf(line, "%d %d %d %lf %lf", &p.ti, &p.tj, &p.order, &p.r0, &p.k) != 5) return false;
          sybyl.stretch.push_back(p);
          return true;
        }))
      return blockFailed(sybyl, SybylBlock::stretch, 6);
  } catch (const std::bad_alloc&) {
    return blockFailed(sybyl, SybylBlock::stretch, 12);
  }
  if (!findBlock(at, "VDW")) return blockFailed(sybyl, SybylBlock::vdw, 6, "No VdW information is present");
  // The 32 rows must follow the VDW line directly and be numbered 1 to 32 in order. There is no
  // closing word and no skipping of comments: a # line among them fails the type check with code
  // 6.
  for (int k = 0; k < 32; ++k) {
    char line[134];
    if (!readParamLine(line, 132, at))
      return blockFailed(sybyl, SybylBlock::vdw, 6, "Insufficient VdW information is present");
    std::int32_t type = 0;
    if (std::sscanf(line, "%d %lf %lf", &type, &sybyl.vdwR[k], &sybyl.vdwEps[k]) != 3 || type != k + 1)
      return blockFailed(sybyl, SybylBlock::vdw, 6);
  }
  return true;
}

// The BEND block after the van der Waals rows and the OOPLANE block after it, if any.
bool readBendBlocks(SybylParameters& sybyl, ParamCursor& at) {
  if (!findBlock(at, "BEND"))
    return blockFailed(sybyl, SybylBlock::bend, 6, "No angle-bending information was found");
  try {
    if (!readBlock(at, "ENDBEND", [&](const char* line) {
          SybylBendRow p{};
          if (std::sscanf(line, "%d %d %d %lf %lf", &p.e1, &p.c, &p.e2, &p.theta0, &p.k) != 5) return false;
          sybyl.bends.push_back(p);
          return true;
        }))
      return blockFailed(sybyl, SybylBlock::bend, 6);
  } catch (const std::bad_alloc&) {
    return blockFailed(sybyl, SybylBlock::bend, 12);
  }
  // A missing OOPLANE block is no error and leaves the rows empty. The search has then run to the
  // end of the text, which is why the torsion reader starts over.
  if (!findBlock(at, "OOPLANE")) return true;
  try {
    if (!readBlock(at, "END-OOPLANE", [&](const char* line) {
          SybylOopRow p{};
          if (std::sscanf(line, "%d %lf", &p.c, &p.k) != 2) return false;
          sybyl.oops.push_back(p);
          return true;
        }))
      return blockFailed(sybyl, SybylBlock::oop, 6);
  } catch (const std::bad_alloc&) {
    return blockFailed(sybyl, SybylBlock::oop, 12);
  }
  return true;
}

// The TORSION block, looked for from the top of the file.
bool readTorsionBlock(SybylParameters& sybyl, ParamCursor& at) {
  // Rewinds, because the search for an optional OOPLANE block may have used up the text. It also
  // allows the torsions to stand anywhere in the file.
  at.at = 0;
  if (!findBlock(at, "TORSION"))
    return blockFailed(sybyl, SybylBlock::torsion, 6, "No torsional information was found");
  try {
    if (!readBlock(at, "ENDTORSION", [&](const char* line) {
          SybylTorsionRow p{};
          if (std::sscanf(line, "%d %d %d %d %d %lf %d", &p.e1, &p.e2, &p.e3, &p.e4, &p.order, &p.v, &p.n) !=
              7)
            return false;
          sybyl.torsions.push_back(p);
          return true;
        }))
      return blockFailed(sybyl, SybylBlock::torsion, 6);
  } catch (const std::bad_alloc&) {
    return blockFailed(sybyl, SybylBlock::torsion, 12);
  }
  return true;
}

// The code of a block the file failed at, said as its builder meets it; 0 otherwise.
std::int32_t blockFailure(const SybylParameters& sybyl, SybylBlock block) {
  // Lets each builder fail only for its own block. A file broken in BEND still gets through fSyb2,
  // and fSyb3 then prints the stored line and returns the code.
  if (sybyl.failedBlock != block) return 0;
  if (sybyl.failureLine) jobPrintf("%s\n", sybyl.failureLine);
  return sybyl.failure;
}

void printStretchParameters(const SybylParameters& sybyl) {
  jobPrintf("Sybyl Stretch Parameters:\n");
  for (const SybylStretchRow& p : sybyl.stretch)
    jobPrintf("%4d %4d %4d %10.4f %10.4f\n", p.ti, p.tj, p.order, p.r0, p.k);
}

void printBendParameters(const SybylParameters& sybyl) {
  jobPrintf("\nSybyl Bend Parameters:\n");
  for (const SybylBendRow& p : sybyl.bends)
    jobPrintf("%4d %4d %4d %10.4f %10.4f\n", p.e1, p.c, p.e2, p.theta0, p.k);
}

void printOopParameters(const SybylParameters& sybyl) {
  jobPrintf("\nSybyl Out-of-Plane Bending Parameters:\n");
  for (const SybylOopRow& p : sybyl.oops) jobPrintf("%4d %10.4f\n", p.c, p.k);
}

void printTorsionParameters(const SybylParameters& sybyl) {
  jobPrintf("\nSybyl Torsion Parameters:\n");
  for (const SybylTorsionRow& p : sybyl.torsions)
    jobPrintf("%4d %4d %4d %4d %4d %10.4f %4d\n", p.e1, p.e2, p.e3, p.e4, p.order, p.v, p.n);
}

// The last stretch row fitting the bond's types and order (a 0 type fits any), or null.
const SybylStretchRow* stretchFit(const SybylParameters& sybyl, std::int32_t order, std::int32_t ti,
                                  std::int32_t tj) {
  // The search runs on after a hit, so the last fitting row wins, even when a wildcard row follows
  // an exact one. A row 0-3 fits a 3-5 bond from either side, since the typed end may match either
  // atom; the order must be equal in each case.
  const SybylStretchRow* fit = nullptr;
  for (const SybylStretchRow& p : sybyl.stretch) {
    if (p.order != order) continue;
    if ((p.ti == ti && p.tj == tj) || (p.ti == tj && p.tj == ti) ||
        (p.ti == 0 && (p.tj == ti || p.tj == tj)) || (p.tj == 0 && (p.ti == ti || p.ti == tj)))
      fit = &p;
  }
  return fit;
}

// The stretch rows of the bonds, each with its mark (x generic, f geometry); a bond without a row
// and neither EXTEND nor DEFZERO gets none. Throws bad_alloc.
void buildStretchRows(const SybylParameters& sybyl, const std::uint32_t* keyFlags, const double* xBondTable,
                      const double* coords, std::int32_t* notice, MmCalcData* calc,
                      std::vector<char>& marks) {
  // Each bond is taken once, from its lower atom, which keeps the rows in ascending order of that
  // atom. The marks vector grows in step with the rows and must be filled nowhere else, because
  // the listing reads it by row number.
  const std::uint32_t level = printLevel(*keyFlags);
  calc->stretchAtoms.clear();
  calc->stretchK.clear();
  calc->stretchR0.clear();
  for (std::int32_t i = 0; i < calc->nAtoms; ++i) {
    for (std::int32_t j : neighbours(calc, i)) {
      if (j <= i) continue;
      const std::int32_t order = isConnc(calc->bondTable, i, j);
      // An order of 0 between two real atoms is no bond for this purpose. With an element-0 atom
      // at one end the pair goes on and may get a row.
      if (order == 0 && zOf(calc, i) != 0 && zOf(calc, j) != 0) continue;
      const std::int32_t ti = typeOf(calc, i), tj = typeOf(calc, j);
      const SybylStretchRow* fit = stretchFit(sybyl, order, ti, tj);
      double r0 = 0, k = 0;
      char mark = 0;
      if (fit) {
        r0 = fit->r0;
        k = fit->k;
      } else {
        *notice = 1;
        if (level >= 2)
          jobPrintf(" Missing SYBYL stretch term. atoms %3d-%3d (%2d %2d)\n", i + 1, j + 1, ti, tj);
        if (extend(keyFlags)) {
          // The generic rule takes one-based atom numbers and X types, not the zero-based indexes
          // and SYBYL types used here. EXTEND is tested first, so it decides when both keys are
          // set.
          const std::int32_t ai = i + 1, aj = j + 1, ci = sybylToXType(ti), cj = sybylToXType(tj);
          genericStretch(&ai, &aj, calc->elements, &ci, &cj, &order, coords, &r0, &k, xBondTable);
          mark = 'x';
        } else if (defzero(keyFlags)) {
          double d2 = 0;
          for (int c = 0; c < 3; ++c)
            d2 += (coords[3 * i + c] - coords[3 * j + c]) * (coords[3 * i + c] - coords[3 * j + c]);
          // With DEFZERO the current distance becomes the rest length, so the term adds no energy
          // at the starting geometry and only resists change, with a fixed constant of 600.
          r0 = std::sqrt(d2);
          k = 600.0;
          mark = 'f';
        } else {
          continue;
        }
      }
      // Stores the constant in internal units: a file value of 600 is kept as 600 / 143.9325,
      // about 4.17.
      addStretchRow(calc, i, j, k / kStretchUnit, r0, false);
      marks.push_back(mark);
    }
  }
}

// A van der Waals class as listed: the polar hydrogens' class is shown as type 13.
std::int32_t shownClass(std::int32_t code) { return code == kPolarH ? 13 : code; }
bool tabulatedClass(std::int32_t code) { return (code >= 1 && code <= 32) || code == kPolarH; }

// Van der Waals classes: the type, 913 for a polar hydrogen, -Z for an untyped atom (vdwIndex per
// atom, the code and element per class). Throws bad_alloc.
void assignVdwClasses(MmCalcData* calc, std::vector<std::int32_t>& classCode,
                      std::vector<std::int32_t>& classZ) {
  // Gives each atom a class number, creating classes as new codes turn up. Class numbers follow
  // the order of first appearance, and classCode and classZ are indexed by them.
  calc->vdwIndex.assign(static_cast<std::size_t>(calc->nAtoms), 0);
  for (std::int32_t i = 0; i < calc->nAtoms; ++i) {
    const std::int32_t t = typeOf(calc, i);
    std::int32_t code = t;
    if (t == 13) {
      const std::vector<std::int32_t> nb = neighbours(calc, i);
      // A type 13 hydrogen counts as polar when it has exactly one neighbour and that neighbour's
      // type is marked as a donor. A hydrogen with two neighbours keeps the ordinary class 13.
      if (nb.size() == 1 && marked(kDonor, typeOf(calc, nb[0]))) code = kPolarH;
    } else if (t <= 0) {
      // The negative element number cannot meet a positive type code, so untyped atoms form
      // classes of their own, one per element.
      code = -zOf(calc, i);
    }
    // Every rule of joining comes down to the same code: the polar hydrogens share one class,
    // an untyped atom joins the untyped atoms of its element, any other atom those of its type.
    std::int32_t found = -1;
    for (std::size_t c = 0; c < classCode.size() && found < 0; ++c)
      if (classCode[c] == code) found = static_cast<std::int32_t>(c);
    if (found < 0) {
      found = static_cast<std::int32_t>(classCode.size());
      classCode.push_back(code);
      classZ.push_back(zOf(calc, i));
    }
    calc->vdwIndex[static_cast<std::size_t>(i)] = found;
  }
  // The pair tables depend on the number of classes, so they can be sized only after the last atom
  // has been placed.
  sizeVdwTables(calc, classCode.size());
}

// R* and eps of every class pair (with its mark) and their switching fits.
void fillVdwPairs(const SybylParameters& sybyl, const std::uint32_t* keyFlags, std::int32_t* notice,
                  MmCalcData* calc, const std::vector<std::int32_t>& classCode,
                  const std::vector<std::int32_t>& classZ, std::vector<char>& pairMarks) {
  // Works through the pairs with b at or above a. Marks for the other half stay 0 and are not
  // read, since the listing walks the same triangle.
  const std::uint32_t level = printLevel(*keyFlags);
  const std::size_t m = classCode.size();
  pairMarks.assign(m * m, 0);
  const VdwTaper taper(calc);
  bool rangeWarning = false;
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t b = a; b < m; ++b) {
      const std::int32_t ca = classCode[a], cb = classCode[b];
      // These values stand when neither key is set: a well depth of 0 means the pair exerts no
      // force, and the radius of 1 is just a filler. The pair is then marked '0'.
      double R = 1.0, eps = 0;
      char mark = 0;
      if (tabulatedClass(ca) && tabulatedClass(cb)) {
        // Tables start at type 1, hence the minus one. A polar hydrogen reads the row of type 13
        // at index 12 and differs from plain hydrogen only through the factor below.
        const std::int32_t ka = shownClass(ca) - 1, kb = shownClass(cb) - 1;
        R = sybyl.vdwR[ka] + sybyl.vdwR[kb];
        eps = std::sqrt(sybyl.vdwEps[ka] * sybyl.vdwEps[kb]);
        // Hydrogen bonds are modelled by a closer contact: a radius sum of 3.0 becomes 2.1 between
        // a polar hydrogen and an acceptor, at the same well depth. Either class of the pair may
        // be the hydrogen.
        if ((ca == kPolarH && marked(kAcceptor, cb)) || (cb == kPolarH && marked(kAcceptor, ca))) R *= 0.7;
      } else {
        *notice = 1;
        if (level >= 2)
          jobPrintf(" Missing SYBYL VdW terms atom types %3d-%3d\n", shownClass(ca), shownClass(cb));
        // Here DEFZERO works like EXTEND: both take the generic values, as there is no
        // geometry-based substitute for a class pair.
        if (extend(keyFlags) || defzero(keyFlags)) {
          // A made X type (past 32) is no SYBYL type: its element is its own, not one read off the
          // type number.
          auto element = [&](std::size_t cls, std::int32_t code) {
            return code > 32 && code != kPolarH ? classZ[cls] : sybylToElement(shownClass(code));
          };
          const std::int32_t za = element(a, ca), zb = element(b, cb);
          // Element 0 is passed to the generic rule with geometry type 7, whatever its class code
          // says.
          const std::int32_t ga = za == 0 ? 7 : shownClass(ca), gb = zb == 0 ? 7 : shownClass(cb);
          genericVdw(&za, &zb, &ga, &gb, &R, &eps);
          mark = 'x';
        } else {
          mark = '0';
        }
      }
      setVdwPair(calc, a, b, m, R, eps);
      pairMarks[a * m + b] = mark;
      if (!taper.on || eps <= 0) continue;
      // The fit stands before the earlier flag in the condition, so it is run for each pair. With
      // the operands swapped, the first warning would short-circuit the remaining fits away.
      rangeWarning =
          fitPairSwitch(calc, a, b, m, R, eps, taper.rOn, taper.rOff, shownClass(ca), shownClass(cb), 2) ||
          rangeWarning;
    }
  }
  // One note covers the whole table instead of one per pair.
  noteSwitchRange(rangeWarning, calc->verbosity, 2);
}

// The stretch rows and class pairs built, with their marks.
void printStretchTerms(const MmCalcData* calc, const std::vector<char>& marks,
                       const std::vector<std::int32_t>& classCode, const std::vector<char>& pairMarks) {
  // Rows are read from 0, which is right because fSyb2 sets nStretch to 0 and places its rows
  // first.
  jobPrintf("\nBond-Stretch Terms Used: (Hookian)\n");
  for (std::int32_t r = 0; r < calc->nStretch2; ++r) {
    jobPrintf("%5d : %4s -%4s -> %8.3f * (Rij - %8.4f)^2 ", r + 1, atomLabel(calc, calc->stretchAtoms[2 * r]),
              atomLabel(calc, calc->stretchAtoms[2 * r + 1]), calc->stretchK[r] * kStretchUnit,
              calc->stretchR0[r]);
    if (marks[static_cast<std::size_t>(r)])
      jobPrintf("   [%c]\n", marks[static_cast<std::size_t>(r)]);
    else
      jobPrintf(" \n");
  }
  const std::size_t m = classCode.size();
  jobPrintf("\nPossible Vdw-Type Pairs:  eps*       Rij* (6-12)\n");
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = a; b < m; ++b) {
      jobPrintf("%5d : %3d -%3d => %10.5f , %8.4f A", static_cast<int>(a * m + b + 1),
                shownClass(classCode[a]), shownClass(classCode[b]), calc->vdwParamB[a * m + b],
                calc->vdwParamA[a * m + b]);
      if (pairMarks[a * m + b])
        jobPrintf("  [%c]\n", pairMarks[a * m + b]);
      else
        jobPrintf("\n");
    }
}

// Dummy atoms and lone pairs take no wildcard bend or torsion.
bool specialType(std::int32_t t) { return t == -7 || t == -50; }

// The last bend row fitting u-c-w by type (a 0 end fits any, but not a dummy or lone-pair end), or null.
const SybylBendRow* bendFit(const SybylParameters& sybyl, std::int32_t tu, std::int32_t tc, std::int32_t tw) {
  // The centre must match exactly; only ends can be wild, and the wildcard must stand in e1. A row
  // with e1 = 0 fits when e2 is either end's type or also 0. The last fitting row wins, so general
  // rows belong before special ones in the file.
  const SybylBendRow* fit = nullptr;
  for (const SybylBendRow& p : sybyl.bends) {
    if (p.c != tc) continue;
    const bool exact = (p.e1 == tu && p.e2 == tw) || (p.e1 == tw && p.e2 == tu);
    const bool wild = p.e1 == 0 && (p.e2 == tu || p.e2 == tw || p.e2 == 0);
    if (!exact && !wild) continue;
    // Wildcard rows are refused when an end is a dummy or lone pair; such ends need a row that
    // names them.
    if ((p.e1 == 0 || p.e2 == 0) && (specialType(tu) || specialType(tw))) continue;
    fit = &p;
  }
  return fit;
}

// The generic bend of u-c-w with EXTEND: the unbonded partners of a dummy centre and unbonded
// dummy ends take fixed forms, the rest the generic rule (a bend it leaves without a constant
// keeps its ends out of the pair terms). 0 or 12.
std::int32_t genericSybylBend(const std::uint32_t* keyFlags, MmCalcData* calc, std::int32_t u, std::int32_t c,
                              std::int32_t w, double angle, double* theta0, double* k) {
  // Bond orders of both arms decide together with the X types, where 7 is the type given the fixed
  // forms. The caller must have opened exclPairsX50, because a bend without a constant is recorded
  // there.
  const std::int32_t gu = sybylToXType(typeOf(calc, u)), gc = sybylToXType(typeOf(calc, c)),
                     gw = sybylToXType(typeOf(calc, w));
  const std::int32_t bu = isConnc(calc->bondTable, u, c), bw = isConnc(calc->bondTable, c, w);
  if (gc == 7) {
    // One bonded and one unbonded arm at a type 7 centre are held at 90 degrees with a weak
    // constant.
    if ((bu == 1 && bw <= 0) || (bw == 1 && bu <= 0)) {
      *theta0 = 90, *k = 0.08;
      return 0;
    }
    // With both arms unbonded the constant is 0, so addBendRow writes no row. The same holds for
    // the 180 degree form below. These returns come before the pair exclusion, so their ends stay
    // in the pair terms.
    if (bu <= 0 && bw <= 0) {
      *theta0 = 60, *k = 0;
      return 0;
    }
  }
  if ((gu == 7 && bu <= 0) || (gw == 7 && bw <= 0)) {
    *theta0 = 180, *k = 0;
    return 0;
  }
  genericBend(&u, &c, &w, &gu, &gc, &gw, &angle, theta0, k, keyFlags);
  // No bend term will hold these ends at their angle, so they are taken out of the pair terms too;
  // otherwise the nonbonded force between them would act unopposed.
  if (*k == 0 && addPair(&calc->exclPairsX50, u, w) != 0) return 12;
  return 0;
}

// The bend row u-c-w over stretch rows r (u-c) and s (c-w), with its mark (the number of 0 ends
// of its row, x generic, f geometry, d default); a bend without a constant or angle gets none.
// 0 or 12; throws bad_alloc.
std::int32_t addBendRow(const SybylParameters& sybyl, const std::uint32_t* keyFlags, const double* coords,
                        std::int32_t* notice, MmCalcData* calc, std::int32_t r, std::int32_t s,
                        std::int32_t u, std::int32_t c, std::int32_t w, std::vector<char>& marks) {
  const SybylBendRow* fit = bendFit(sybyl, typeOf(calc, u), typeOf(calc, c), typeOf(calc, w));
  double theta0 = 0, k = 0;
  char mark = 0;
  if (fit) {
    theta0 = fit->theta0;
    k = fit->k;
    // Marks a wildcard row by its number of 0 ends as a digit: a 0-3-8 row gives '1', a 0-3-0 row
    // gives '2', and an exact row gives no mark.
    const int zeros = (fit->e1 == 0) + (fit->e2 == 0);
    mark = zeros == 0 ? 0 : static_cast<char>('0' + zeros);
  } else {
    *notice = 1;
    if (printLevel(*keyFlags) >= 3)
      jobPrintf(" Missing SYBYL Angle term, atoms %3d-%3d-%3d\n", u + 1, c + 1, w + 1);
    // Angle in the current geometry. It goes to the generic rule and serves as the rest angle of
    // both fallbacks below, which therefore start unstrained.
    const double angle = angleDegrees(coords, u, c, w);
    if (extend(keyFlags)) {
      mark = 'x';
      if (genericSybylBend(keyFlags, calc, u, c, w, angle, &theta0, &k) != 0) return 12;
    } else if (defzero(keyFlags)) {
      theta0 = angle, k = 0.5, mark = 'f';
    } else {
      // Unlike a stretch, a bend without parameters is still given a weak term when neither key is
      // set, with 0.02 against the 0.5 of DEFZERO.
      theta0 = angle, k = 0.02, mark = 'd';
    }
  }
  // A zero angle or constant means no term. The mark is pushed inside this test as well, so marks
  // and rows stay aligned.
  if (theta0 != 0 && k != 0) {
    // Five words per row: the two stretch rows, then the atoms with the centre in the middle. Two
    // parameters go with them: the angle in radians, then the constant in internal units.
    for (std::int32_t word : {r, s, u, c, w}) calc->harmBendAtoms.push_back(word);
    calc->harmBendParams.push_back(theta0 * kRadPerDeg);
    calc->harmBendParams.push_back(k / kBendUnit);
    marks.push_back(mark);
  }
  return 0;
}

// The out-of-plane row of centre c, met through its bend u-c-w over stretch rows r and s: once
// per centre, for a centre with exactly three real, bonded neighbours. Throws bad_alloc.
void addOopRow(const SybylParameters& sybyl, const std::uint32_t* keyFlags, MmCalcData* calc,
               const std::vector<std::int32_t>& around, std::vector<char>& hasOop, std::int32_t r,
               std::int32_t s, std::int32_t u, std::int32_t c, std::int32_t w, std::vector<char>& marks) {
  // Several bends share a centre, and this is called for each of them. The flag lets the first one
  // that finds all three neighbours settle the matter.
  if (zOf(calc, u) <= 0 || zOf(calc, c) <= 0 || zOf(calc, w) <= 0 || hasOop[static_cast<std::size_t>(c)])
    return;
  std::int32_t real = 0, third = -1;
  for (std::int32_t x : around) {
    if (zOf(calc, x) <= 0 || isConnc(calc->bondTable, c, x) <= 0) continue;
    ++real;
    // Remembers the neighbour that is not part of the bend. With exactly three real neighbours
    // there is one such atom.
    if (third < 0 && x != u && x != w) third = x;
  }
  if (real != 3 || third < 0) return;
  const std::int32_t t = stretchRow(calc, c, third);
  if (t < 0) {
    jobPrintf("Unable to find bond connecting '%s' and '%s' in OOP\n", atomLabel(calc, c),
              atomLabel(calc, third));
    return;
  }
  // Set before the constant is known, so a centre without a constant is not searched again through
  // its other bends.
  hasOop[static_cast<std::size_t>(c)] = 1;
  std::int32_t outer[3] = {u, w, third};
  // Sorting makes the stored atom order depend on the numbering and not on which bend reached the
  // centre first.
  std::sort(outer, outer + 3);
  const std::int32_t tc = typeOf(calc, c);
  double koop = 0;
  char mark = 0;
  bool have = false;
  for (const SybylOopRow& p : sybyl.oops)
    if (p.c == tc) koop = p.k, have = true;
  // Only EXTEND supplies a missing constant, and only for centres that map to X type 3. Other
  // centres without a row get no term.
  if (!have && extend(keyFlags) && sybylToXType(tc) == 3) {
    const std::int32_t z0 = zOf(calc, outer[0]), zc = zOf(calc, c), z1 = zOf(calc, outer[1]),
                       z2 = zOf(calc, outer[2]), gc = 3;
    genericOutOfPlane(&z0, &zc, &z1, &z2, &gc, &koop);
    mark = 'x';
  }
  if (koop == 0) return;
  // Eight words per row: the lowest outer atom, the centre, the two other outer atoms, three
  // stretch rows and a 0 as filler. The first two stretch rows belong to the ends of the bend in
  // the bend's order, so they need not line up with the sorted atoms.
  for (std::int32_t word : {outer[0], c, outer[1], outer[2], r, s, t, 0}) calc->oopAtoms.push_back(word);
  // Half the file's constant is stored, and printSybylBends doubles it again for the listing.
  calc->oopK.push_back(0.5 * koop);
  // Keeps oopParams at four numbers per row; SYBYL uses none of them.
  for (int q = 0; q < 4; ++q) calc->oopParams.push_back(0.0);
  marks.push_back(mark);
}

// The bend and out-of-plane rows built, with their marks.
void printSybylBends(const MmCalcData* calc, const std::vector<char>& bendMarks,
                     const std::vector<char>& oopMarks) {
  jobPrintf("\nAngle Terms Used: ");
  jobPrintf("%24s  F2      Angle\n", "k*(theta - theta0)^2");
  for (std::int32_t r = 0; r < calc->nHarmBend; ++r) {
    // Matches the layout written by addBendRow: words 0 and 1 are stretch rows, shown one-based,
    // and words 2 to 4 are the atoms.
    const std::int32_t* w = &calc->harmBendAtoms[5 * static_cast<std::size_t>(r)];
    jobPrintf("%5d : %4s -%4s -%4s (%3d -%3d ) =>", r + 1, atomLabel(calc, w[2]), atomLabel(calc, w[3]),
              atomLabel(calc, w[4]), w[0] + 1, w[1] + 1);
    jobPrintf(" %8.4f , %7.3f", calc->harmBendParams[2 * r + 1] * kBendUnit,
              calc->harmBendParams[2 * r] * kDegPerRad);
    if (bendMarks[static_cast<std::size_t>(r)])
      jobPrintf("   [%c]\n", bendMarks[static_cast<std::size_t>(r)]);
    else
      jobPrintf("\n");
  }
  jobPrintf("\nOOP Terms Used:  k*dist(j, plane(i,k,l))^2\n");
  for (std::int32_t r = 0; r < calc->nOop; ++r) {
    const std::int32_t* w = &calc->oopAtoms[8 * static_cast<std::size_t>(r)];
    jobPrintf("%5d : %4s -%4s -%4s;%4s => %8.4f *dist(j-plane(i,k,l))^2", r + 1, atomLabel(calc, w[0]),
              atomLabel(calc, w[1]), atomLabel(calc, w[2]), atomLabel(calc, w[3]), 2 * calc->oopK[r]);
    if (oopMarks[static_cast<std::size_t>(r)])
      jobPrintf("   [%c]\n", oopMarks[static_cast<std::size_t>(r)]);
    else
      jobPrintf("\n");
  }
}

// The torsion rows built, with their marks, and the 1-4 pairs.
void printSybylTorsions(const MmCalcData* calc, const std::vector<char>& marks, const PairList& pairs) {
  jobPrintf("\nTorsion Terms Used:\n");
  for (std::int32_t r = 0; r < calc->nTorsion; ++r) {
    const std::int32_t* w = &calc->torsionAtoms[8 * static_cast<std::size_t>(r)];
    const double* v = &calc->torsionParams[4 * static_cast<std::size_t>(r)];
    // A row built by fSyb4 has at most one nonzero amplitude, so the first one found describes it,
    // and slot + 1 is its period. A row whose amplitudes are all 0 prints as 0.0 with period 0.
    int slot = -1;
    for (int s = 0; s < 4 && slot < 0; ++s)
      if (v[s] != 0) slot = s;
    jobPrintf("%5d: %4s -%4s -%4s -%4s (%3d- %3d- %3d) ==> %9.4f (%d)", r + 1, atomLabel(calc, w[0]),
              atomLabel(calc, w[1]), atomLabel(calc, w[2]), atomLabel(calc, w[3]), w[4] + 1, w[5] + 1,
              w[6] + 1, slot < 0 ? 0.0 : v[slot], slot + 1);
    const double c = calc->torsionExtra[static_cast<std::size_t>(r)];
    if (c != 0)
      jobPrintf(" + %8.4f", c);
    else
      jobPrintf("           ");
    if (marks[static_cast<std::size_t>(r)])
      jobPrintf("  [%c]\n", marks[static_cast<std::size_t>(r)]);
    else
      jobPrintf("\n");
  }
  printOneFourPairs(calc, pairs);
  // SYBYL's listing always ends with an empty line.
  if (pairs.count % 3 == 0) jobPrintf("\n");
}

}  // namespace

// Reads the file unless an earlier call has already succeeded. After a failed read loaded stays
// false, so the next call starts from an empty record and tries again, without leftovers from the
// first attempt.
void readSybylParameters(SybylParameters& sybyl) {
  if (sybyl.loaded) return;
  sybyl = SybylParameters{};
  std::FILE* in = openCascadingFile("SYBYL");
  if (!in) {
    blockFailed(sybyl, SybylBlock::stretch, 6, "Can't find sybyl parameter file");
    return;
  }
  // The cursor holds a bare pointer into this text, so the shared pointer must live until the last
  // block has been read.
  const std::shared_ptr<const std::string> text = readWholeStream(in);
  std::fclose(in);
  ParamCursor at{text.get(), 0};
  // The chain stops at the first block that fails, so at most one failure is recorded, and rows of
  // the blocks before it remain usable by their builders.
  sybyl.loaded =
      readStretchAndVdwBlocks(sybyl, at) && readBendBlocks(sybyl, at) && readTorsionBlock(sybyl, at);
}

// Builds the stretch rows and the van der Waals class tables. Returns 0, 6 for a bad STRETCH or
// VDW block, or 12 for lack of memory. It also resets notice, which the later builders only raise,
// so it has to run before them.
std::int32_t fSyb2(const SybylParameters& sybyl, const std::uint32_t* keyFlags, const double* xBondTable,
                   const double* coords, std::int32_t* notice, MmCalcData* calc) {
  const std::uint32_t level = printLevel(*keyFlags);
  if (std::int32_t rc = blockFailure(sybyl, SybylBlock::stretch)) return rc;
  if (level >= 6) printStretchParameters(sybyl);
  if (std::int32_t rc = blockFailure(sybyl, SybylBlock::vdw)) return rc;
  *notice = 0;
  std::vector<char> marks;
  try {
    buildStretchRows(sybyl, keyFlags, xBondTable, coords, notice, calc, marks);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in bond tables\n");
    return 12;
  }
  // SYBYL stretches are all harmonic and are counted in nStretch2; the first group stays empty.
  // fSyb3 and fSyb4 walk the range from nStretch to nStretch + nStretch2, so both counts must be
  // set before they run.
  calc->nStretch = 0;
  calc->nStretch2 = static_cast<std::int32_t>(calc->stretchK.size());
  std::vector<std::int32_t> classCode, classZ;  // per class: its code and element
  try {
    assignVdwClasses(calc, classCode, classZ);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space for VDW tables\n");
    return 12;
  }
  calc->vdwTypeCount = static_cast<std::int32_t>(classCode.size());
  std::vector<char> pairMarks;
  fillVdwPairs(sybyl, keyFlags, notice, calc, classCode, classZ, pairMarks);
  if (level >= 2) printStretchTerms(calc, marks, classCode, pairMarks);
  return 0;
}

// Finds the bends by walking the stretch rows, so it depends on fSyb2 having run for the same
// molecule. The out-of-plane rows are built on the way, from the first suitable bend at each
// centre.
std::int32_t fSyb3(const SybylParameters& sybyl, const std::uint32_t* keyFlags, const double* coords,
                   std::int32_t* notice, MmCalcData* calc) {
  const std::uint32_t level = printLevel(*keyFlags);
  if (std::int32_t rc = blockFailure(sybyl, SybylBlock::bend)) return rc;
  if (level >= 6) printBendParameters(sybyl);
  if (std::int32_t rc = blockFailure(sybyl, SybylBlock::oop)) return rc;
  if (level >= 6 && !sybyl.oops.empty()) printOopParameters(sybyl);
  const std::int32_t n = calc->nAtoms;
  std::vector<char> bendMarks, oopMarks;
  try {
    const std::vector<std::vector<std::int32_t>> nbr = neighbourLists(calc);
    clearBendRows(calc);
    // A nonzero stride means the list is already open, and its entries are then kept.
    if (!calc->exclPairsX50.stride && !initPairList(&calc->exclPairsX50, n, 4)) return 12;
    std::vector<char> hasOop(static_cast<std::size_t>(n), 0);
    for (std::int32_t r = calc->nStretch; r < calc->nStretch + calc->nStretch2; ++r) {
      const std::int32_t a = calc->stretchAtoms[2 * static_cast<std::size_t>(r)],
                         b = calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1];
      // Each bond is used twice, with either end as the centre of the bend.
      const std::int32_t passes[2][2] = {{b, a}, {a, b}};  // centre, first end
      for (const auto& pass : passes) {
        const std::int32_t c = pass[0], u = pass[1];
        const std::vector<std::int32_t>& around = nbr[static_cast<std::size_t>(c)];
        for (std::int32_t w : around) {
          // Takes an angle from the bond that holds its lower end, so it appears once: for ends 3
          // and 7 it is built with u = 3 and skipped with u = 7.
          if (w <= u) continue;
          const std::int32_t s = stretchRow(calc, c, w);
          // A bend refers to two stretch rows. An arm that was left without one, such as a bond
          // with no parameters and no key set, therefore gets no bend either.
          if (s < 0) continue;
          if (addBendRow(sybyl, keyFlags, coords, notice, calc, r, s, u, c, w, bendMarks) != 0) return 12;
          addOopRow(sybyl, keyFlags, calc, around, hasOop, r, s, u, c, w, oopMarks);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in Angle/Oop tables\n");
    return 12;
  }
  calc->nHarmBend = static_cast<std::int32_t>(calc->harmBendParams.size() / 2);
  calc->nOop = static_cast<std::int32_t>(calc->oopK.size());
  calc->oopCap = calc->nOop;
  if (level >= 3) printSybylBends(calc, bendMarks, oopMarks);
  return 0;
}

// Builds the torsions around each stretch row as central bond, and the list of 1-4 pairs
// alongside. The pair list is opened before the block check, so a bad TORSION block is reported
// after that step.
std::int32_t fSyb4(const SybylParameters& sybyl, const std::uint32_t* keyFlags, std::int32_t* notice,
                   MmCalcData* calc) {
  const std::uint32_t level = printLevel(*keyFlags);
  PairList* const oneFour = openOneFourPairs(calc);
  if (!oneFour) return 12;
  PairList& pairs = *oneFour;
  if (std::int32_t rc = blockFailure(sybyl, SybylBlock::torsion)) return rc;
  if (level >= 6) printTorsionParameters(sybyl);
  std::vector<char> marks;
  double constantSum = 0;
  try {
    calc->torsionAtoms.clear();
    calc->torsionParams.clear();
    calc->torsionExtra.clear();
    for (std::int32_t r = calc->nStretch; r < calc->nStretch + calc->nStretch2; ++r) {
      const std::int32_t j = calc->stretchAtoms[2 * static_cast<std::size_t>(r)],
                         k = calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1];
      const std::int32_t order = isConnc(calc->bondTable, j, k);
      for (std::int32_t i : neighbours(calc, j)) {
        if (i == k) continue;
        // The outer bonds follow the rule of the stretch builder: an order of 0 between two real
        // atoms does not connect them.
        if (isConnc(calc->bondTable, i, j) == 0 && zOf(calc, i) > 0 && zOf(calc, j) > 0) continue;
        const std::int32_t p = stretchRow(calc, i, j);  // -1 without one: row 0 is real
        for (std::int32_t l : neighbours(calc, k)) {
          // The second test excludes three-membered rings, where the path would return to its
          // first atom.
          if (l == j || l == i) continue;
          if (isConnc(calc->bondTable, k, l) == 0 && zOf(calc, k) > 0 && zOf(calc, l) > 0) continue;
          // Recorded before parameters are looked up, so the pair counts as 1-4 even when its
          // torsion is skipped below for a special type, a zero barrier or DEFZERO.
          if (addPair(&pairs, i, l) != 0) {
            jobPrintf("Could not allocate memory for list of 14 interactions\n");
            return 12;
          }
          const std::int32_t q = stretchRow(calc, k, l);
          const std::int32_t ti = typeOf(calc, i), tj = typeOf(calc, j), tk = typeOf(calc, k), tl = typeOf(calc, l);
          if (specialType(ti) || specialType(tj) || specialType(tk) || specialType(tl)) continue;
          const SybylTorsionRow* fit = nullptr;
          for (const SybylTorsionRow& t : sybyl.torsions) {
            if (t.order != order) continue;
            // The two middle types must match exactly, forward or reversed; only the outer ones
            // may be 0. As with the other terms, the last fitting row wins.
            const bool forward = t.e2 == tj && t.e3 == tk && (t.e1 == ti || t.e1 == 0) && (t.e4 == tl || t.e4 == 0);
            const bool reverse = t.e2 == tk && t.e3 == tj && (t.e1 == tl || t.e1 == 0) && (t.e4 == ti || t.e4 == 0);
            if (forward || reverse) fit = &t;
          }
          double v[4] = {0, 0, 0, 0}, constant = 0;
          char mark = 0;
          if (fit) {
            const int zeros = (fit->e1 == 0) + (fit->e4 == 0);
            mark = zeros == 0 ? 0 : static_cast<char>('0' + zeros);
            // V/2 (1 - cos |n| phi) is V minus the cosine-plus form: the amplitude flips sign and
            // the row keeps the constant (the torsion energy adds half the constants).
            const std::int32_t period = fit->n < 0 ? -fit->n : fit->n;
            const bool minusForm = fit->n < 0;
            if (period >= 1 && period <= 4 && fit->n != 0) {
              // Slot 2 holds the 1 - cos 2phi form already: its signs are the other way round.
              const bool flip = period == 2 ? !minusForm : minusForm;
              // For period 2 the roles swap: n = 2 is stored with a negative amplitude and a
              // constant, n = -2 goes in unchanged.
              v[period - 1] = flip ? -fit->v : fit->v;
              if (flip) constant = 2 * fit->v;
            } else {
              // A period of 0 or above 4 has no slot. The row is still added, with all amplitudes
              // 0.
              jobPrintf("WARNING: Unexpectd order for sybyl torsion. (%d)\n", fit->n);
            }
          } else {
            *notice = 1;
            if (level >= 3) jobPrintf("Missing Torsional Parameter: atoms (%d) %2d %2d (%d)\n", i + 1, j + 1, k + 1, l + 1);
            if (extend(keyFlags)) {
              // Reference angles at the two middle atoms for the generic rule, so the bend rows
              // have to be built before the torsions.
              const double aj = detail::bendReference(calc, i, j, k, 120),
                           ak = detail::bendReference(calc, j, k, l, 120);
              const std::int32_t gi = sybylToXType(ti), gj = sybylToXType(tj), gk = sybylToXType(tk),
                                 gl = sybylToXType(tl);
              std::int32_t period = 0;
              double barrier = 0;
              genericTorsion(&gi, &gj, &gk, &gl, &aj, &ak, &order, &period, &barrier);
              // A zero barrier adds no row, but the 1-4 pair entered above stays.
              if (barrier == 0) continue;
              // A period outside 1 to 4 is placed in the threefold slot, which keeps the index
              // inside v.
              v[(period >= 1 && period <= 4 ? period : 3) - 1] = barrier;
              mark = 'x';
            } else if (defzero(keyFlags)) {
              // DEFZERO leaves a missing torsion out entirely, while running without either key
              // gives it a small threefold term of 0.2.
              continue;
            } else {
              if (level >= 3) jobPrintf("Using default forces of 0.2\n");
              v[2] = 0.2;
              mark = 'd';
            }
          }
          // Eight words per row: four atoms, the stretch rows of the first, middle and last bond,
          // and a 0 as filler. An outer bond without a stretch row leaves -1 in its place.
          for (std::int32_t word : {i, j, k, l, p, r, q, 0}) calc->torsionAtoms.push_back(word);
          calc->torsionParams.insert(calc->torsionParams.end(), v, v + 4);
          calc->torsionExtra.push_back(constant);
          // The sum goes into ffConstant, so the constant part of the field is known without
          // another walk over the rows.
          constantSum += constant;
          marks.push_back(mark);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in Torsion tables\n");
    return 12;
  }
  calc->nTorsion = static_cast<std::int32_t>(calc->torsionExtra.size());
  calc->ffConstant = constantSum;
  // Done after the last pair has been added and before printing, so the listing shows the list as
  // the energy terms will see it.
  dropJoinedPairs(calc, &pairs);
  if (level >= 3) printSybylTorsions(calc, marks, pairs);
  return 0;
}

namespace {

// SYBYL's stages: the SYBYL typer, the stretch (with van der Waals, after reading the file into
// the tables when they do not hold it), bend and torsion builders. The field has no charges and its 1-4
// factors default to 1.
class SybylFill final : public detail::FieldFill {
 public:
  // Keeps references and pointers to the caller's objects and owns none of them, so it must not
  // outlive the call that made it. fillSybyl creates it on the stack for a single run.
  SybylFill(typing::MmffTypeTable& mmff, SybylParameters& sybyl, const double* xBondTable,
            std::uint32_t* keyFlags, const double* coords, std::int32_t* notice, MmCalcData* calc,
            std::string* reason)
      : FieldFill(calc, calc->nAtoms, notice, {true, 1.0, 1.0, true, nullptr, 12}),
        mmff_(mmff),
        sybyl_(sybyl),
        xBondTable_(xBondTable),
        keyFlags_(keyFlags),
        coords_(coords),
        reason_(reason) {}

  // An atom the typer leaves untyped still reaches the builders; only they can fail the fill.
  std::int32_t typeAtoms() override {
    assignSybylTypes(mmff_, &nAtoms_, calc_->elements, calc_->bondTable, keyFlags_, calc_->atomTypes.data(),
                     calc_->typeNames.data(), calc_);
    return 0;
  }

  // The file is looked for after the typer, where the lookup's notice has always been said.
  std::int32_t buildStretches() override {
    // Does nothing when the tables are already loaded, so a caller that keeps the same
    // SybylParameters reads the file once for many molecules. A failed read is not reported here
    // but by fSyb2, through the stored failure.
    readSybylParameters(sybyl_);
    const std::int32_t rc = fSyb2(sybyl_, keyFlags_, xBondTable_, coords_, notice_, calc_);
    // Lack of memory is passed on without a reason text; the texts below speak of the parameter
    // file and would mislead.
    if (rc == 12) return 12;
    if (rc != 0) {
      jobPrintf("Error in Determining Sybyl Bond terms\n");
      *reason_ = detail::parameterFileReadable("SYBYL") ? "Bad SYBYL parameter file."
                                                        : "Unable to find SYBYL parameter file.";
      return 6;
    }
    calc_->nStretch = 0;
    return 0;
  }

  std::int32_t buildBends() override {
    const std::int32_t rc = fSyb3(sybyl_, keyFlags_, coords_, notice_, calc_);
    // This field has harmonic bends only, so the counts of the other bend kinds are set to 0 and
    // cannot carry over values from an earlier fill of the same molecule data.
    calc_->nBend = calc_->nLinear = calc_->bendSlots = 0;
    return failed(rc);
  }

  std::int32_t buildTorsions() override { return failed(fSyb4(sybyl_, keyFlags_, notice_, calc_)); }

 private:
  // Shared ending of the bend and torsion stages: success and lack of memory pass through, and any
  // other code becomes 6 with the message and the reason set.
  std::int32_t failed(std::int32_t rc) {
    if (rc == 0 || rc == 12) return rc;
    jobPrintf("Error finding parameters\n");
    *reason_ = "Bad SYBYL parameter file.";
    return 6;
  }

  typing::MmffTypeTable& mmff_;
  SybylParameters& sybyl_;
  const double* xBondTable_;
  std::uint32_t* keyFlags_;
  const double* coords_;
  std::string* reason_;
};

}  // namespace

// Runs the SYBYL stages through the common driver and returns its code. On a parameter failure
// reason holds the text for the user. The sybyl tables belong to the caller and stay filled for
// the next call.
std::int32_t fillSybyl(typing::MmffTypeTable& mmff, SybylParameters& sybyl, const double* xBondTable,
                       std::uint32_t* keyFlags, const double* coords, std::int32_t* notice, MmCalcData* calc,
                       std::string* reason) {
  SybylFill fill(mmff, sybyl, xBondTable, keyFlags, coords, notice, calc, reason);
  return detail::runFill(fill);
}

}  // namespace qv::params
