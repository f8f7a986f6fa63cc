// ANG, STBN, DFSB, OOP and TOR sections: read once per load into the caller's tables, sorted by
// central type, indexed.
#include "qv/common/messages.h"
#include "qv/params/mmff_params.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

using qv::common::jobPrintf;
using qv::typing::kTypeIndexSpan;
using qv::typing::ParamCursor;
using qv::typing::ParamFile;
using qv::typing::readParamLine;
using qv::typing::scanNumbers;
using qv::typing::SEC_ANG;
using qv::typing::SEC_DFSB;
using qv::typing::SEC_OOP;
using qv::typing::SEC_STBN;
using qv::typing::SEC_TOR;
using qv::typing::sectionStart;

namespace qv::params {

namespace {

// The word after a row's numbers, as "%Ns" reads it into size characters; false when none.
bool nextWord(const char* p, char* out, std::size_t size) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  std::size_t n = 0;
  // Stopping at size - 1 characters leaves room for the terminator, so a longer word is cut short,
  // not refused.
  while (*p && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') && n + 1 < size)
    out[n++] = *p++;
  out[n] = 0;
  return n > 0;
}

// Index slot for rows with centre j and first end i. Centres 1 to 3 have seven slots each (0 to
// 20), ends of 6 and up sharing the seventh: j = 2 with i = 3 gives 10, with i = 9 gives 13. From
// j = 4 (slot 21) a centre has one slot whatever i is, and centres past the span share the last
// one, kTypeIndexSpan + 19. The index vectors are sized to hold exactly that.
std::int32_t angleSlot(std::int32_t j, std::int32_t i) {
  // Ends below 1 count as 0, in step with the sort key in readTriple.
  if (i < 1) i = 0;
  if (j >= 1 && j <= 3) return (j - 1) * 7 + (i < 6 ? i : 6);
  if (j < kTypeIndexSpan) return j + 17;
  return kTypeIndexSpan + 19;
}

// Index slot for a central pair with j <= k, the direction torMatch puts it in. j = 1 uses slots 0
// to 3, j = 2 uses 4 to 6 and j = 3 uses 7 and 8, with k of 4 and up sharing the last of each
// group; from j = 4 (slot 9) a centre has a single slot. The largest result, kTypeIndexSpan + 10,
// fits the index. A k below 1 with j = 1 gives a negative slot, so callers test for that.
std::int32_t torsionSlot(std::int32_t j, std::int32_t k) {
  if (j == 1) return (k < 4 ? k : 4) - 1;
  if (j == 2) return (k < 4 ? k : 4) + 2;
  if (j == 3) return k < 4 ? 7 : 8;
  return j + 5 < kTypeIndexSpan ? j + 5 : kTypeIndexSpan + 10;
}

// Most rows start with a digit: the comparison is made for the "$" lines only.
bool endLine(const char* line) { return line[0] == '$' && strncasecmp(line, "$END", 4) == 0; }

// Appends the rows of one section to t and gives that section its own index. Returns 0, or 6 after
// a message; rows appended before the failure stay in t, but the caller then leaves angleLoaded
// false.
std::int32_t readTriple(ParamCursor in, TripleTable& t, const char* name) {
  std::vector<std::int32_t> index(static_cast<std::size_t>(kTypeIndexSpan) + 20, -1);
  char line[134];
  double last = 0;
  const double m = kTypeIndexSpan;
  while (readParamLine(line, 132, in)) {
    if (endLine(line)) break;
    if (line[0] == '#' || line[0] == '*' || line[0] == '$') continue;
    std::int32_t n[4] = {};
    double v[2] = {};
    const int got = scanNumbers(line, n, 4, v, 2);
    const int a = n[0], i = n[1], j = n[2], k = n[3];
    const double x = v[0], y = v[1];
    if (got <= 0 && std::strcmp(name, "ANG") == 0) continue;  // a text line
    if (got < 6) {
      jobPrintf("Couldn't parse line in %s section.\n>> %s\n", name, line);
      return 6;
    }
    // Orders by centre, then by first end; the kind and the third type take no part, so rows that
    // differ in those alone have equal keys and pass. Working in double keeps the products clear
    // of 32-bit overflow.
    const double key = j * m * m + (i < 1 ? 0 : i) * m;
    if (key < last) {
      jobPrintf("Angle types must be in ascending order.\n>> %s\n", line);
      return 6;
    }
    // Updated before the drop below, so a row that is not kept still counts in the order test.
    last = key;
    if (j < 1) continue;  // a centre below 1 has no slot: such rows are not kept
    const std::int32_t slot = angleSlot(j, i);
    // The first row of a slot is the one entered; tripleMatch walks on from it. Row numbers run on
    // across sections because t is shared by them.
    if (slot < static_cast<std::int32_t>(index.size()) && index[static_cast<std::size_t>(slot)] < 0)
      index[static_cast<std::size_t>(slot)] = t.rows();
    t.kind.push_back(a);
    t.ijk.insert(t.ijk.end(), {i, j, k});
    t.v.insert(t.v.end(), {x, y});
  }
  // A section without rows still adds an index, all -1, which tripleMatch passes over.
  t.index.push_back(std::move(index));
  return 0;
}

// Row with exactly this kind, centre and pair of ends, or -1. The ends are put in ascending order
// first, as the rows are expected to hold them. Sections are searched in file order and the first
// fit wins. The early exits depend on rows ascending by centre, first end and then third type.
std::int32_t tripleMatch(const TripleTable& t, std::int32_t kind, std::int32_t a, std::int32_t j, std::int32_t c) {
  if (a > c) std::swap(a, c);
  if (j < 1) return -1;
  const std::int32_t slot = angleSlot(j, a);
  for (const auto& index : t.index) {
    if (slot >= static_cast<std::int32_t>(index.size())) continue;
    const std::int32_t e = index[static_cast<std::size_t>(slot)];
    if (e < 0) continue;
    for (std::int32_t r = e; r < t.rows() && j >= t.ijk[3 * static_cast<std::size_t>(r) + 1]; ++r) {
      const std::int32_t ri = t.ijk[3 * static_cast<std::size_t>(r)], rk = t.ijk[3 * static_cast<std::size_t>(r) + 2];
      if (ri > a) break;
      if (ri == a && rk > c) break;
      // A differing kind does not end the walk: rows with the same three types and another kind
      // may follow.
      if (ri == a && rk == c && t.kind[static_cast<std::size_t>(r)] == kind && t.ijk[3 * static_cast<std::size_t>(r) + 1] == j) return r;
    }
  }
  return -1;
}

}  // namespace

// Fills the ANG, STBN, DFSB and OOP tables from the built-in terms if the file has them, else from
// its text. Returns 0, or 6 when there is no text or a row is refused.
std::int32_t loadAngleTables(AngleTorsionTables& T, ParamFile* file, std::uint32_t keyFlags,
                             std::uint32_t optFlags) {
  if ((keyFlags & 7u) >= 6) {
    jobPrintf("   Reading in %d angle rules\n", file->lineCount[SEC_ANG]);
    jobPrintf("   Reading in %d stretch-bend rules\n", file->lineCount[SEC_STBN]);
    jobPrintf("   Reading in %d out-of-plane rules\n", file->lineCount[SEC_OOP]);
  }
  // Cleared first because the readers below append; angleLoaded also drops here and is set again
  // only on success, so a failed load does not pass for a complete one.
  freeMmffAngleSections(T);
  if (file->builtTerms) {
    file->builtTerms->angles(T, optFlags & 0x4000u);
    T.angleLoaded = true;
    return 0;
  }
  if (!file->text) return 6;
  // Room for every row the type pass counted: no reallocation while the rows are read.
  auto reserve = [](TripleTable& t, std::int32_t rows) {
    // A negative count cast straight to size_t would ask for an enormous reservation.
    const std::size_t n = rows > 0 ? static_cast<std::size_t>(rows) : 0;
    t.kind.reserve(n), t.ijk.reserve(3 * n), t.v.reserve(2 * n);
  };
  reserve(T.ang, file->lineCount[SEC_ANG]);
  reserve(T.stbn, file->lineCount[SEC_STBN]);
  for (std::int32_t s = 0; s < file->sectionCount[SEC_ANG]; ++s)
    if (std::int32_t rc = readTriple(sectionStart(*file, SEC_ANG, s), T.ang, "ANG")) return rc;
  for (std::int32_t s = 0; s < file->sectionCount[SEC_STBN]; ++s)
    if (std::int32_t rc = readTriple(sectionStart(*file, SEC_STBN, s), T.stbn, "STBN")) return rc;
  char line[134];
  for (std::int32_t s = 0; s < file->sectionCount[SEC_DFSB]; ++s) {
    ParamCursor in = sectionStart(*file, SEC_DFSB, s);
    while (readParamLine(line, 132, in)) {
      if (endLine(line)) break;
      if (line[0] == '#' || line[0] == '*' || line[0] == '$') continue;
      std::int32_t n[3] = {};
      double v[2] = {};
      // Three integers and at least the first of the two values are required.
      if (scanNumbers(line, n, 3, v, 2) < 4) {
        jobPrintf("Couldn't parse line in DFSB section.\n>> %s\n", line);
        return 6;
      }
      // No order test is made here, since dfsbMatch scans the rows from the start.
      T.dfsbRows.insert(T.dfsbRows.end(), {n[0], n[1], n[2]});
      T.dfsb.insert(T.dfsb.end(), {v[0], v[1]});
    }
  }
  for (std::int32_t s = 0; s < file->sectionCount[SEC_OOP]; ++s) {
    ParamCursor in = sectionStart(*file, SEC_OOP, s);
    std::vector<std::int32_t> index(static_cast<std::size_t>(kTypeIndexSpan) + 20, -1);
    std::int32_t lastCentre = 0;
    while (readParamLine(line, 132, in)) {
      if (endLine(line)) break;
      if (line[0] == '#' || line[0] == '*' || line[0] == '$') continue;
      std::int32_t f[4] = {};
      double koop = 0;
      char tag[16] = {};
      const char* rest = line;
      int got = scanNumbers(line, f, 4, &koop, 1, &rest);
      // The tag is an optional sixth item, looked for only when all five numbers were read.
      if (got == 5 && nextWord(rest, tag, sizeof tag)) ++got;
      const int i = f[0], j = f[1], k = f[2], l = f[3];
      if (got < 5) {
        jobPrintf("Couldn't parse line in OOP section.\n>> %s\n", line);
        return 6;
      }
      if (j < lastCentre) {
        jobPrintf("OOP types must be in ascending order.\n>> %s\n", line);
        return 6;
      }
      lastCentre = j;
      const std::size_t n = T.oopK.size();
      // Only the row stored last is compared, so a duplicate is noticed when it directly follows
      // its original.
      if (n > 0 && T.oopTypes[4 * n - 4] == i && T.oopTypes[4 * n - 3] == j && T.oopTypes[4 * n - 2] == k &&
          T.oopTypes[4 * n - 1] == l) {
        if (std::strcmp(tag, "C94S") != 0) {
          jobPrintf("Duplicate Entry In MMFF94 Out-of-plane Section.\n>> %s\n", line);
          return 6;
        }
        // A C94S duplicate replaces the stored constant when bit 0x4000 is set and is otherwise
        // ignored. With 0.010 stored and 0.015 in the duplicate, the table ends up with 0.015 or
        // 0.010.
        if (optFlags & 0x4000u) T.oopK[n - 1] = koop;
        continue;
      }
      // Overwritten by each row of the centre, so it ends at the last one; oopHasCentre needs no
      // more than a value that is not negative.
      if (j >= 0 && j < static_cast<std::int32_t>(index.size())) index[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(n);
      T.oopTypes.insert(T.oopTypes.end(), {i, j, k, l});
      T.oopK.push_back(koop);
    }
    T.oopIndex.push_back(std::move(index));
  }
  T.angleLoaded = true;
  return 0;
}

// Torsion counterpart of loadAngleTables, with the same return codes and its own loaded flag, so
// the two groups can be loaded and dropped separately.
std::int32_t loadTorsionTables(AngleTorsionTables& T, ParamFile* file, std::uint32_t keyFlags,
                               std::uint32_t optFlags) {
  freeMmffTorsionSections(T);
  if ((keyFlags & 7u) >= 6) jobPrintf("   Reading in %d torsion rules\n", file->lineCount[SEC_TOR]);
  if (file->builtTerms) {
    file->builtTerms->torsions(T, optFlags & 0x4000u);
    T.torsionLoaded = true;
    return 0;
  }
  if (!file->text) return 6;
  const std::size_t rows =
      file->lineCount[SEC_TOR] > 0 ? static_cast<std::size_t>(file->lineCount[SEC_TOR]) : 0;
  T.torKind.reserve(rows), T.torTypes.reserve(4 * rows), T.torV.reserve(3 * rows);
  const double m = kTypeIndexSpan;
  char line[134];
  for (std::int32_t s = 0; s < file->sectionCount[SEC_TOR]; ++s) {
    ParamCursor in = sectionStart(*file, SEC_TOR, s);
    std::vector<std::int32_t> index(static_cast<std::size_t>(kTypeIndexSpan) + 12, -1);
    double last = 0;
    while (readParamLine(line, 132, in)) {
      if (endLine(line)) break;
      if (line[0] == '#' || line[0] == '*' || line[0] == '$' || line[0] == '\n') continue;
      std::int32_t n[5] = {};
      double v[3] = {};
      char tag[33] = {};
      const char* rest = line;
      int got = scanNumbers(line, n, 5, v, 3, &rest);
      if (got == 8 && nextWord(rest, tag, sizeof tag)) ++got;
      const int t = n[0], i = n[1], j = n[2], k = n[3], l = n[4];
      const double v1 = v[0], v2 = v[1], v3 = v[2];
      if (got < 8) {
        jobPrintf("Couldn't parse line in TOR section.\n>> %s\n", line);
        return 6;
      }
      // Packs centre j, then k, i, l and finally t into one ascending number. Neighbouring l
      // values lie 8 apart, which leaves room for kinds 0 to 7 beneath them.
      const double key = 8 * (j * m * m * m + k * m * m + i * m + l) + t;
      if (key < last || k == 0) {
        jobPrintf("Torsions must be in ascending order.\n>> %s\n", line);
        return 6;
      }
      // last starts at 0, so equality alone does not prove that a row was stored; the size test
      // keeps the size() - 1 below from wrapping round.
      if (key == last && !T.torKind.empty()) {
        if (std::strcmp(tag, "C94S") != 0) {
          jobPrintf("Duplicate Entry In MMFF94 Torsion Section.\n>> %s\n", line);
          return 6;
        }
        if (optFlags & 0x4000u) {
          const std::size_t n = T.torKind.size() - 1;
          T.torV[3 * n] = v1;
          T.torV[3 * n + 1] = v2;
          T.torV[3 * n + 2] = v3;
        }
        continue;
      }
      last = key;
      if (j < 1) continue;
      const std::int32_t slot = torsionSlot(j, k);
      // As in readTriple, the slot keeps its first row and torMatch scans forward from it.
      if (slot >= 0 && slot < static_cast<std::int32_t>(index.size()) && index[static_cast<std::size_t>(slot)] < 0)
        index[static_cast<std::size_t>(slot)] = static_cast<std::int32_t>(T.torKind.size());
      T.torKind.push_back(t);
      T.torTypes.insert(T.torTypes.end(), {i, j, k, l});
      T.torV.insert(T.torV.end(), {v1, v2, v3});
    }
    T.torIndex.push_back(std::move(index));
  }
  T.torsionLoaded = true;
  return 0;
}

// Empties the angle group and lowers its flag together, which makes readMmffAngleSections load
// again before the next use.
void freeMmffAngleSections(AngleTorsionTables& T) {
  T.ang.clear();
  T.stbn.clear();
  T.dfsbRows.clear();
  T.dfsb.clear();
  T.oopTypes.clear();
  T.oopK.clear();
  T.oopIndex.clear();
  T.angleLoaded = false;
}

void freeMmffTorsionSections(AngleTorsionTables& T) {
  T.torKind.clear();
  T.torTypes.clear();
  T.torV.clear();
  T.torIndex.clear();
  T.torsionLoaded = false;
}

std::int32_t angMatch(const AngleTorsionTables& T, std::int32_t t, std::int32_t a, std::int32_t j,
                      std::int32_t c) {
  return tripleMatch(T.ang, t, a, j, c);
}

// Stretch-bend kinds depend on direction: turning the angle round exchanges 1 with 2, 6 with 7 and
// 9 with 10. Kind 2 with ends 6 and 1 is thus looked up as kind 1 with ends 1 and 6.
std::int32_t sAngMatch(const AngleTorsionTables& T, std::int32_t t, std::int32_t a, std::int32_t j,
                       std::int32_t c) {
  if (c < a) {
    std::swap(a, c);
    switch (t) {
      case 1: t = 2; break;
      case 2: t = 1; break;
      case 6: t = 7; break;
      case 7: t = 6; break;
      case 9: t = 10; break;
      case 10: t = 9; break;
      default: break;
    }
  }
  // With equal ends, kinds 1 and 2 are mirror images, so both are looked up under 1; stretchBend
  // puts the two constants back in the right order.
  if (a == c && t == 2) t = 1;
  return tripleMatch(T.stbn, t, a, j, c);
}

// Takes periodic rows, not atom types. The outer two are ordered low to high, so the caller has to
// assign the two constants to its own ends.
std::int32_t dfsbMatch(const AngleTorsionTables& T, std::int32_t ri, std::int32_t rj, std::int32_t rk) {
  const std::int32_t lo = ri < rk ? ri : rk, hi = ri < rk ? rk : ri;
  for (std::size_t r = 0; 3 * r < T.dfsbRows.size(); ++r)
    if (T.dfsbRows[3 * r] == lo && T.dfsbRows[3 * r + 1] == rj && T.dfsbRows[3 * r + 2] == hi) return static_cast<std::int32_t>(r);
  return -1;
}

std::int32_t torMatch(const AngleTorsionTables& T, std::int32_t t, std::int32_t ti, std::int32_t tj,
                      std::int32_t tk, std::int32_t tl) {
  std::int32_t a = ti, j = tj, k = tk, d = tl;
  // Turns the torsion round so that j <= k and, for j = k, the first end is not above the last.
  // Types 5-3-2-1 are looked up as 1-2-3-5.
  if (tk < tj || (tj == tk && tl < ti)) {
    a = tl, j = tk, k = tj, d = ti;
  }
  if (j < 1) return -1;
  const std::int32_t slot = torsionSlot(j, k);
  const std::int32_t rows = static_cast<std::int32_t>(T.torKind.size());
  for (const auto& index : T.torIndex) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(index.size())) continue;
    const std::int32_t e = index[static_cast<std::size_t>(slot)];
    if (e < 0) continue;
    for (std::int32_t r = e; r < rows; ++r) {
      const std::int32_t* w = &T.torTypes[4 * static_cast<std::size_t>(r)];
      if (w[1] > j) break;
      // A slot may cover several k values, so rows with a smaller k are stepped over, while a
      // larger k means the place has been passed.
      if (w[2] < k) continue;
      if (w[2] > k) break;
      if (w[0] > a) break;
      if (w[0] == a && w[3] > d) break;
      if (w[0] == a && w[1] == j && w[2] == k && w[3] == d && T.torKind[static_cast<std::size_t>(r)] == t) return r;
    }
  }
  return -1;
}

// The row must come from a successful angMatch: a -1 is not caught here.
AngleRow angleRowValues(const AngleTorsionTables& T, std::int32_t row) {
  return {T.ang.v[2 * static_cast<std::size_t>(row)], T.ang.v[2 * static_cast<std::size_t>(row) + 1]};
}

// The first value belongs to the end with the smaller type, as the rows are ordered.
void stretchBendRowValues(const AngleTorsionTables& T, std::int32_t row, double* a, double* b) {
  *a = T.stbn.v[2 * static_cast<std::size_t>(row)];
  *b = T.stbn.v[2 * static_cast<std::size_t>(row) + 1];
}

void dfsbRowValues(const AngleTorsionTables& T, std::int32_t row, double* a, double* b) {
  *a = T.dfsb[2 * static_cast<std::size_t>(row)];
  *b = T.dfsb[2 * static_cast<std::size_t>(row) + 1];
}

void torsionRowValues(const AngleTorsionTables& T, std::int32_t row, double* v) {
  for (int c = 0; c < 3; ++c) v[c] = T.torV[3 * static_cast<std::size_t>(row) + c];
}

std::int32_t oopRowCount(const AngleTorsionTables& T) { return static_cast<std::int32_t>(T.oopK.size()); }

void oopRowValues(const AngleTorsionTables& T, std::int32_t row, std::int32_t* types, double* koop) {
  for (int c = 0; c < 4; ++c) types[c] = T.oopTypes[4 * static_cast<std::size_t>(row) + c];
  *koop = T.oopK[static_cast<std::size_t>(row)];
}

// Lets outOfPlane skip its scan of all rows for a centre type that has none.
bool oopHasCentre(const AngleTorsionTables& T, std::int32_t c) {
  for (const auto& index : T.oopIndex)
    if (c >= 0 && c < static_cast<std::int32_t>(index.size()) && index[static_cast<std::size_t>(c)] >= 0) return true;
  return false;
}

}  // namespace qv::params
