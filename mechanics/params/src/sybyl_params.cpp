// SYBYL parameters: the file's blocks read into columns per call, then the term rows of the
// molecule. Tables grow as rows are found; the last fitting parameter row wins.
#include "qv/params/sybyl_params.h"

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/x_defaults.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/generic_terms.h"
#include "qv/typing/param_file.h"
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

constexpr double kStretchUnit = 143.9325;
constexpr double kBendUnit = 0.043844;
constexpr double kRadPerDeg = 0.01745329252;
constexpr std::int32_t kPolarH = 913;

constexpr bool kDonor[32] = {false, false, false, false, false, true,  true,  false, true,  false, false,
                             false, false, false, false, false, true,  false, false, true,  false, false,
                             false, false, false, false, false, false, true,  false, false, true};
constexpr bool kAcceptor[32] = {false, false, false, false, true,  true,  true,  true,  true,  false, true,
                                false, false, false, false, true,  false, false, false, false, false, false,
                                false, false, false, false, false, false, false, false, false, false};

bool marked(const bool* table, std::int32_t type) { return type >= 0 && type < 32 && table[type]; }

bool startsWith(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

// Reads on to the line that opens a block; false at the end of the file.
bool findBlock(SybylFile& file, const char* keyword) {
  char line[134];
  while (readParamLine(line, 132, file.at))
    if (startsWith(line, keyword)) return true;
  return false;
}

// Data lines of a block up to its closing line; false when one does not give its fields.
template <class F>
bool readBlock(SybylFile& file, const char* closing, F parse) {
  char line[134];
  while (readParamLine(line, 132, file.at)) {
    if (startsWith(line, closing)) return true;
    if (line[0] == '#') continue;
    if (!parse(line)) return false;
  }
  return true;
}

std::int32_t typeOf(const MmCalcData* calc, std::int32_t a) { return calc->atomTypes[static_cast<std::size_t>(a)]; }

bool extend(const std::uint32_t* keys) { return (*keys & RUN_EXTENDTYPES) != 0; }
bool defzero(const std::uint32_t* keys) { return (*keys & RUN_DEFZERO) != 0; }

struct BendParam {
  std::int32_t e1, c, e2;
  double theta0, k;
};
struct OopParam {
  std::int32_t c;
  double k;
};

// The rows of the BEND block and of the OOPLANE block after it (listed at print level 6): 0, 6
// (no BEND block or a bad row), 12.
std::int32_t readBendBlocks(SybylFile& file, std::uint32_t level, std::vector<BendParam>& bends,
                            std::vector<OopParam>& oops) {
  if (!file.text) return 6;
  if (!findBlock(file, "BEND")) {
    jobPrintf("No angle-bending information was found\n");
    return 6;
  }
  try {
    if (!readBlock(file, "ENDBEND", [&](const char* line) {
          BendParam p{};
          if (std::sscanf(line, "%d %d %d %lf %lf", &p.e1, &p.c, &p.e2, &p.theta0, &p.k) != 5) return false;
          bends.push_back(p);
          return true;
        }))
      return 6;
    if (level >= 6) {
      jobPrintf("\nSybyl Bend Parameters:\n");
      for (const BendParam& p : bends)
        jobPrintf("%4d %4d %4d %10.4f %10.4f\n", p.e1, p.c, p.e2, p.theta0, p.k);
    }
    if (findBlock(file, "OOPLANE")) {
      if (!readBlock(file, "END-OOPLANE", [&](const char* line) {
            OopParam p{};
            if (std::sscanf(line, "%d %lf", &p.c, &p.k) != 2) return false;
            oops.push_back(p);
            return true;
          }))
        return 6;
      if (level >= 6 && !oops.empty()) {
        jobPrintf("\nSybyl Out-of-Plane Bending Parameters:\n");
        for (const OopParam& p : oops) jobPrintf("%4d %10.4f\n", p.c, p.k);
      }
    }
  } catch (const std::bad_alloc&) {
    return 12;
  }
  return 0;
}

struct TorsionParam {
  std::int32_t e1, e2, e3, e4, order, n;
  double v;
};

// The rows of the file's TORSION block (read from the top): 0, 6 (no block or a bad row), 12.
std::int32_t readTorsionBlock(SybylFile& file, std::vector<TorsionParam>& torsions) {
  if (!file.text) return 6;
  file.at.at = 0;
  if (!findBlock(file, "TORSION")) {
    jobPrintf("No torsional information was found\n");
    return 6;
  }
  try {
    if (!readBlock(file, "ENDTORSION", [&](const char* line) {
          TorsionParam p{};
          if (std::sscanf(line, "%d %d %d %d %d %lf %d", &p.e1, &p.e2, &p.e3, &p.e4, &p.order, &p.v, &p.n) !=
              7)
            return false;
          torsions.push_back(p);
          return true;
        }))
      return 6;
  } catch (const std::bad_alloc&) {
    return 12;
  }
  return 0;
}

// The bend and out-of-plane rows built, with their marks.
void printSybylBends(const MmCalcData* calc, const std::vector<char>& bendMarks,
                     const std::vector<char>& oopMarks) {
  jobPrintf("\nAngle Terms Used: ");
  jobPrintf("%24s  F2      Angle\n", "k*(theta - theta0)^2");
  for (std::int32_t r = 0; r < calc->nHarmBend; ++r) {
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
  jobPrintf("\n1-4 Charge Interactions:\n");
  for (std::int64_t q = 0; q < pairs.count; ++q) {
    jobPrintf("%5d: %5s - %5s     ", static_cast<int>(q + 1),
              atomLabel(calc, static_cast<std::int32_t>(pairs.keys[q] / pairs.stride)),
              atomLabel(calc, static_cast<std::int32_t>(pairs.keys[q] % pairs.stride)));
    if (q % 3 == 2) jobPrintf("\n");
  }
  jobPrintf("\n");
}

}  // namespace

void closeSybylFile(SybylFile& file) { file = SybylFile{}; }

std::int32_t fSyb2(SybylFile& file, const std::uint32_t* keyFlags, const double* xBondTable,
                   const double* coords, std::int32_t* notice, MmCalcData* calc) {
  struct StretchParam {
    std::int32_t ti, tj, order;
    double r0, k;
  };
  std::vector<StretchParam> stretch;
  double vdwR[32] = {}, vdwEps[32] = {};
  const std::uint32_t level = printLevel(*keyFlags);
  closeSybylFile(file);
  std::FILE* in = openCascadingFile("SYBYL");
  if (!in) {
    jobPrintf("Can't find sybyl parameter file\n");
    return 6;
  }
  file.text = readWholeStream(in);
  std::fclose(in);
  file.at = ParamCursor{file.text.get(), 0};
  if (!findBlock(file, "STRETCH")) {
    jobPrintf("No bond-stretch information was found\n");
    return 6;
  }
  try {
    if (!readBlock(file, "ENDSTRETCH", [&](const char* line) {
          StretchParam p{};
          if (std::sscanf(line, "%d %d %d %lf %lf", &p.ti, &p.tj, &p.order, &p.r0, &p.k) != 5) return false;
          stretch.push_back(p);
          return true;
        }))
      return 6;
  } catch (const std::bad_alloc&) {
    return 12;
  }
  if (level >= 6) {
    jobPrintf("Sybyl Stretch Parameters:\n");
    for (const StretchParam& p : stretch) jobPrintf("%4d %4d %4d %10.4f %10.4f\n", p.ti, p.tj, p.order, p.r0, p.k);
  }
  if (!findBlock(file, "VDW")) {
    jobPrintf("No VdW information is present\n");
    return 6;
  }
  for (int k = 0; k < 32; ++k) {
    char line[134];
    if (!readParamLine(line, 132, file.at)) {
      jobPrintf("Insufficient VdW information is present\n");
      return 6;
    }
    std::int32_t type = 0;
    if (std::sscanf(line, "%d %lf %lf", &type, &vdwR[k], &vdwEps[k]) != 3 || type != k + 1) return 6;
  }

  // Stretch rows.
  *notice = 0;
  const std::int32_t n = calc->nAtoms;
  std::vector<char> marks;
  try {
    calc->stretchAtoms.clear();
    calc->stretchK.clear();
    calc->stretchR0.clear();
    for (std::int32_t i = 0; i < n; ++i) {
      for (std::int32_t j : neighbours(calc, i)) {
        if (j <= i) continue;
        const std::int32_t order = isConnc(calc->bondTable, i, j);
        if (order == 0 && zOf(calc, i) != 0 && zOf(calc, j) != 0) continue;
        const std::int32_t ti = typeOf(calc, i), tj = typeOf(calc, j);
        const StretchParam* fit = nullptr;
        for (const StretchParam& p : stretch) {
          if (p.order != order) continue;
          if ((p.ti == ti && p.tj == tj) || (p.ti == tj && p.tj == ti) || (p.ti == 0 && (p.tj == ti || p.tj == tj)) ||
              (p.tj == 0 && (p.ti == ti || p.ti == tj)))
            fit = &p;
        }
        double r0 = 0, k = 0;
        char mark = 0;
        if (fit) {
          r0 = fit->r0;
          k = fit->k;
        } else {
          *notice = 1;
          if (level >= 2) jobPrintf(" Missing SYBYL stretch term. atoms %3d-%3d (%2d %2d)\n", i + 1, j + 1, ti, tj);
          if (extend(keyFlags)) {
            const std::int32_t ai = i + 1, aj = j + 1, ci = sybylToXType(ti), cj = sybylToXType(tj);
            genericStretch(&ai, &aj, calc->elements, &ci, &cj, &order, coords, &r0, &k, xBondTable);
            mark = 'x';
          } else if (defzero(keyFlags)) {
            double d2 = 0;
            for (int c = 0; c < 3; ++c) d2 += (coords[3 * i + c] - coords[3 * j + c]) * (coords[3 * i + c] - coords[3 * j + c]);
            r0 = std::sqrt(d2);
            k = 600.0;
            mark = 'f';
          } else {
            continue;
          }
        }
        addStretchRow(calc, i, j, k / kStretchUnit, r0, false);
        marks.push_back(mark);
      }
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in bond tables\n");
    return 12;
  }
  calc->nStretch = 0;
  calc->nStretch2 = static_cast<std::int32_t>(calc->stretchK.size());

  // Van der Waals classes: the type, 913 for a polar hydrogen, -Z for an untyped atom.
  std::vector<std::int32_t> classCode, classZ;  // per class: its code and element
  try {
    calc->vdwIndex.assign(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t t = typeOf(calc, i);
      std::int32_t code = t;
      if (t == 13) {
        const std::vector<std::int32_t> nb = neighbours(calc, i);
        if (nb.size() == 1 && marked(kDonor, typeOf(calc, nb[0]))) code = kPolarH;
      } else if (t <= 0) {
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
    sizeVdwTables(calc, classCode.size());
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space for VDW tables\n");
    return 12;
  }
  const std::size_t m = classCode.size();
  calc->vdwTypeCount = static_cast<std::int32_t>(m);
  std::vector<char> pairMarks(m * m, 0);
  const VdwTaper taper(calc);
  bool rangeWarning = false;
  auto shown = [](std::int32_t code) { return code == kPolarH ? 13 : code; };
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t b = a; b < m; ++b) {
      const std::int32_t ca = classCode[a], cb = classCode[b];
      auto tabulated = [](std::int32_t c) { return (c >= 1 && c <= 32) || c == kPolarH; };
      double R = 1.0, eps = 0;
      char mark = 0;
      if (tabulated(ca) && tabulated(cb)) {
        const std::int32_t ka = shown(ca) - 1, kb = shown(cb) - 1;
        R = vdwR[ka] + vdwR[kb];
        eps = std::sqrt(vdwEps[ka] * vdwEps[kb]);
        if ((ca == kPolarH && marked(kAcceptor, cb)) || (cb == kPolarH && marked(kAcceptor, ca))) R *= 0.7;
      } else {
        *notice = 1;
        if (level >= 2) jobPrintf(" Missing SYBYL VdW terms atom types %3d-%3d\n", shown(ca), shown(cb));
        if (extend(keyFlags) || defzero(keyFlags)) {
          // A made X type (past 32) is no SYBYL type: its element is its own, not one read off the
          // type number.
          auto element = [&](std::size_t cls, std::int32_t code) {
            return code > 32 && code != kPolarH ? classZ[cls] : sybylToElement(shown(code));
          };
          const std::int32_t za = element(a, ca), zb = element(b, cb);
          const std::int32_t ga = za == 0 ? 7 : shown(ca), gb = zb == 0 ? 7 : shown(cb);
          genericVdw(&za, &zb, &ga, &gb, &R, &eps);
          mark = 'x';
        } else {
          mark = '0';
        }
      }
      setVdwPair(calc, a, b, m, R, eps);
      pairMarks[a * m + b] = mark;
      if (!taper.on || eps <= 0) continue;
      rangeWarning = fitPairSwitch(calc, a, b, m, R, eps, taper.rOn, taper.rOff, shown(ca), shown(cb), 2) || rangeWarning;
    }
  }
  noteSwitchRange(rangeWarning, calc->verbosity, 2);
  if (level >= 2) {
    jobPrintf("\nBond-Stretch Terms Used: (Hookian)\n");
    for (std::int32_t r = 0; r < calc->nStretch2; ++r) {
      jobPrintf("%5d : %4s -%4s -> %8.3f * (Rij - %8.4f)^2 ", r + 1, atomLabel(calc, calc->stretchAtoms[2 * r]),
                atomLabel(calc, calc->stretchAtoms[2 * r + 1]), calc->stretchK[r] * kStretchUnit, calc->stretchR0[r]);
      if (marks[static_cast<std::size_t>(r)]) jobPrintf("   [%c]\n", marks[static_cast<std::size_t>(r)]);
      else jobPrintf(" \n");
    }
    jobPrintf("\nPossible Vdw-Type Pairs:  eps*       Rij* (6-12)\n");
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = a; b < m; ++b) {
        jobPrintf("%5d : %3d -%3d => %10.5f , %8.4f A", static_cast<int>(a * m + b + 1), shown(classCode[a]),
                  shown(classCode[b]), calc->vdwParamB[a * m + b], calc->vdwParamA[a * m + b]);
        if (pairMarks[a * m + b]) jobPrintf("  [%c]\n", pairMarks[a * m + b]);
        else jobPrintf("\n");
      }
  }
  return 0;
}

std::int32_t fSyb3(SybylFile& file, const std::uint32_t* keyFlags, const double* coords, std::int32_t* notice,
                   MmCalcData* calc) {
  std::vector<BendParam> bends;
  std::vector<OopParam> oops;
  const std::uint32_t level = printLevel(*keyFlags);
  if (std::int32_t rc = readBendBlocks(file, level, bends, oops)) return rc;
  const std::int32_t n = calc->nAtoms;
  std::vector<char> bendMarks, oopMarks;
  try {
    const std::vector<std::vector<std::int32_t>> nbr = neighbourLists(calc);
    clearBendRows(calc);
    if (!calc->exclPairsX50.stride && !initPairList(&calc->exclPairsX50, n, 4)) return 12;
    std::vector<char> hasOop(static_cast<std::size_t>(n), 0);
    auto special = [](std::int32_t t) { return t == -7 || t == -50; };
    for (std::int32_t r = calc->nStretch; r < calc->nStretch + calc->nStretch2; ++r) {
      const std::int32_t a = calc->stretchAtoms[2 * static_cast<std::size_t>(r)],
                         b = calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1];
      const std::int32_t passes[2][2] = {{b, a}, {a, b}};  // centre, first end
      for (const auto& pass : passes) {
        const std::int32_t c = pass[0], u = pass[1];
        for (std::int32_t w : nbr[static_cast<std::size_t>(c)]) {
          if (w <= u) continue;
          const std::int32_t s = stretchRow(calc, c, w);
          if (s < 0) continue;
          const std::int32_t tu = typeOf(calc, u), tc = typeOf(calc, c), tw = typeOf(calc, w);
          const BendParam* fit = nullptr;
          for (const BendParam& p : bends) {
            if (p.c != tc) continue;
            const bool exact = (p.e1 == tu && p.e2 == tw) || (p.e1 == tw && p.e2 == tu);
            const bool wild = p.e1 == 0 && (p.e2 == tu || p.e2 == tw || p.e2 == 0);
            if (!exact && !wild) continue;
            if ((p.e1 == 0 || p.e2 == 0) && (special(tu) || special(tw))) continue;
            fit = &p;
          }
          double theta0 = 0, k = 0;
          char mark = 0;
          if (fit) {
            theta0 = fit->theta0;
            k = fit->k;
            const int zeros = (fit->e1 == 0) + (fit->e2 == 0);
            mark = zeros == 0 ? 0 : static_cast<char>('0' + zeros);
          } else {
            *notice = 1;
            if (level >= 3) jobPrintf(" Missing SYBYL Angle term, atoms %3d-%3d-%3d\n", u + 1, c + 1, w + 1);
            const double angle = angleDegrees(coords, u, c, w);
            if (extend(keyFlags)) {
              mark = 'x';
              const std::int32_t gu = sybylToXType(tu), gc = sybylToXType(tc), gw = sybylToXType(tw);
              const std::int32_t bu = isConnc(calc->bondTable, u, c), bw = isConnc(calc->bondTable, c, w);
              bool decided = false;
              if (gc == 7) {
                if ((bu == 1 && bw <= 0) || (bw == 1 && bu <= 0)) {
                  theta0 = 90, k = 0.08, decided = true;
                } else if (bu <= 0 && bw <= 0) {
                  theta0 = 60, k = 0, decided = true;
                }
              }
              if (!decided && ((gu == 7 && bu <= 0) || (gw == 7 && bw <= 0))) {
                theta0 = 180, k = 0, decided = true;
              }
              if (!decided) {
                genericBend(&u, &c, &w, &gu, &gc, &gw, &angle, &theta0, &k, keyFlags);
                if (k == 0 && addPair(&calc->exclPairsX50, u, w) != 0) return 12;
              }
            } else if (defzero(keyFlags)) {
              theta0 = angle, k = 0.5, mark = 'f';
            } else {
              theta0 = angle, k = 0.02, mark = 'd';
            }
          }
          if (theta0 != 0 && k != 0) {
            for (std::int32_t word : {r, s, u, c, w}) calc->harmBendAtoms.push_back(word);
            calc->harmBendParams.push_back(theta0 * kRadPerDeg);
            calc->harmBendParams.push_back(k / kBendUnit);
            bendMarks.push_back(mark);
          }
          // Out of plane: a centre with exactly three real, bonded neighbours, once.
          if (zOf(calc, u) <= 0 || zOf(calc, c) <= 0 || zOf(calc, w) <= 0 || hasOop[static_cast<std::size_t>(c)]) continue;
          std::int32_t real = 0, third = -1;
          for (std::int32_t x : nbr[static_cast<std::size_t>(c)]) {
            if (zOf(calc, x) <= 0 || isConnc(calc->bondTable, c, x) <= 0) continue;
            ++real;
            if (third < 0 && x != u && x != w) third = x;
          }
          if (real != 3 || third < 0) continue;
          const std::int32_t t = stretchRow(calc, c, third);
          if (t < 0) {
            jobPrintf("Unable to find bond connecting '%s' and '%s' in OOP\n", atomLabel(calc, c), atomLabel(calc, third));
            continue;
          }
          hasOop[static_cast<std::size_t>(c)] = 1;
          std::int32_t outer[3] = {u, w, third};
          std::sort(outer, outer + 3);
          double koop = 0;
          char omark = 0;
          bool have = false;
          for (const OopParam& p : oops)
            if (p.c == tc) koop = p.k, have = true;
          if (!have && extend(keyFlags) && sybylToXType(tc) == 3) {
            const std::int32_t z0 = zOf(calc, outer[0]), zc = zOf(calc, c), z1 = zOf(calc, outer[1]),
                               z2 = zOf(calc, outer[2]), gc = 3;
            genericOutOfPlane(&z0, &zc, &z1, &z2, &gc, &koop);
            omark = 'x';
          }
          if (koop == 0) continue;
          for (std::int32_t word : {outer[0], c, outer[1], outer[2], r, s, t, 0}) calc->oopAtoms.push_back(word);
          calc->oopK.push_back(0.5 * koop);
          for (int q = 0; q < 4; ++q) calc->oopParams.push_back(0.0);
          oopMarks.push_back(omark);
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

std::int32_t fSyb4(SybylFile& file, const std::uint32_t* keyFlags, std::int32_t* notice, MmCalcData* calc) {
  std::vector<TorsionParam> torsions;
  const std::uint32_t level = printLevel(*keyFlags);
  PairList* const oneFour = openOneFourPairs(calc);
  if (!oneFour) return 12;
  PairList& pairs = *oneFour;
  if (std::int32_t rc = readTorsionBlock(file, torsions)) return rc;
  if (level >= 6) {
    jobPrintf("\nSybyl Torsion Parameters:\n");
    for (const TorsionParam& p : torsions)
      jobPrintf("%4d %4d %4d %4d %4d %10.4f %4d\n", p.e1, p.e2, p.e3, p.e4, p.order, p.v, p.n);
  }
  std::vector<char> marks;
  double constantSum = 0;
  auto special = [](std::int32_t t) { return t == -7 || t == -50; };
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
        if (isConnc(calc->bondTable, i, j) == 0 && zOf(calc, i) > 0 && zOf(calc, j) > 0) continue;
        const std::int32_t p = stretchRow(calc, i, j);  // -1 without one: row 0 is real
        for (std::int32_t l : neighbours(calc, k)) {
          if (l == j || l == i) continue;
          if (isConnc(calc->bondTable, k, l) == 0 && zOf(calc, k) > 0 && zOf(calc, l) > 0) continue;
          if (addPair(&pairs, i, l) != 0) {
            jobPrintf("Could not allocate memory for list of 14 interactions\n");
            return 12;
          }
          const std::int32_t q = stretchRow(calc, k, l);
          const std::int32_t ti = typeOf(calc, i), tj = typeOf(calc, j), tk = typeOf(calc, k), tl = typeOf(calc, l);
          if (special(ti) || special(tj) || special(tk) || special(tl)) continue;
          const TorsionParam* fit = nullptr;
          for (const TorsionParam& t : torsions) {
            if (t.order != order) continue;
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
              v[period - 1] = flip ? -fit->v : fit->v;
              if (flip) constant = 2 * fit->v;
            } else {
              jobPrintf("WARNING: Unexpectd order for sybyl torsion. (%d)\n", fit->n);
            }
          } else {
            *notice = 1;
            if (level >= 3) jobPrintf("Missing Torsional Parameter: atoms (%d) %2d %2d (%d)\n", i + 1, j + 1, k + 1, l + 1);
            if (extend(keyFlags)) {
              const double aj = detail::bendReference(calc, i, j, k, 120),
                           ak = detail::bendReference(calc, j, k, l, 120);
              const std::int32_t gi = sybylToXType(ti), gj = sybylToXType(tj), gk = sybylToXType(tk),
                                 gl = sybylToXType(tl);
              std::int32_t period = 0;
              double barrier = 0;
              genericTorsion(&gi, &gj, &gk, &gl, &aj, &ak, &order, &period, &barrier);
              if (barrier == 0) continue;
              v[(period >= 1 && period <= 4 ? period : 3) - 1] = barrier;
              mark = 'x';
            } else if (defzero(keyFlags)) {
              continue;
            } else {
              if (level >= 3) jobPrintf("Using default forces of 0.2\n");
              v[2] = 0.2;
              mark = 'd';
            }
          }
          for (std::int32_t word : {i, j, k, l, p, r, q, 0}) calc->torsionAtoms.push_back(word);
          calc->torsionParams.insert(calc->torsionParams.end(), v, v + 4);
          calc->torsionExtra.push_back(constant);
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
  dropJoinedPairs(calc, &pairs);
  if (level >= 3) printSybylTorsions(calc, marks, pairs);
  return 0;
}

}  // namespace qv::params
