// The full point-group search: axis search, fall-backs for groups the operation lists cannot
// carry, operation lists and equivalent atoms, removal of operations that fail, and the return
// to the input orientation when the symmetry frame is only a relabelling of it.
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv::symmetry {

using namespace detail;

namespace {

struct Outcome {
  bool replaced = false;   // a fall-back changed the code
  int removed = 0;         // operations removed (or not held)
  char found[4] = "   ";   // the code as the axis search found it
};

// Removes every operation that fails for some atom, rescanning from the first atom after each.
int removeFailedOperations(int natoms, int& nop, int* NEQA, double* ops) {
  int count = 0;
  bool again = true;
  while (again) {
    again = false;
    for (int i = 1; i <= natoms && !again; ++i)
      for (int k = 1; k <= nop && !again; ++k) {
        if (neqa(NEQA, i, k) != 0) continue;
        for (int a = 1; a <= natoms; ++a)
          for (int m = k; m < nop; ++m) neqa(NEQA, a, m) = neqa(NEQA, a, m + 1);
        for (int m = k; m < nop; ++m) std::memcpy(opSlot(ops, m), opSlot(ops, m + 1), 9 * sizeof(double));
        nop = nop - 1;
        ++count;
        again = true;
      }
  }
  return count;
}

Outcome runSearch(int natoms, const int* weights, const double* coordsIn, double* coordsOut, const PointGroupArrays& pg,
                  double& tol, int search, int second, bool messages) {
  char* group = pg.group;
  int &norder = *pg.norder, &nop = *pg.nop;
  int* NEQA = pg.NEQA;
  double *ops = pg.ops, *frame = pg.frame;
  Outcome out;
  symaxs(natoms, weights, coordsIn, coordsOut, frame, group, norder, tol, search != 0 ? -1 : 0, second);
  std::memcpy(out.found, group, 3);
  const char* fallback = nullptr;
  if (norder == 3 && (sameCode(group, "TH ") || sameCode(group, "OH ") || sameCode(group, "IH ")))
    fallback = "S2N";
  else if (sameCode(group, "IH "))
    fallback = "S2N";
  else if (sameCode(group, "KH "))
    setCode(group, "C1 ");
  if (fallback) {
    if (messages) {
      printLine(std::string("  Problems finding ") + std::string(group, 3));
      printLine(std::string("  ...Defaulting to ") + fallback);
    }
    setCode(group, fallback);
    out.replaced = true;
  }
  // Dnh and Dnd above n = 12 have more operations than the tables hold (4n > kMaxOps): the
  // molecule keeps its Dn subgroup (same axes, 2n operations) and is reported as approximate.
  int notHeld = 0;
  if ((sameCode(group, "DNH") || sameCode(group, "DND")) && 4 * norder > kMaxOps) {
    notHeld = 2 * norder;
    setCode(group, "DN ");
  }
  eqatm(group, norder, natoms, weights, coordsOut, frame, nop, NEQA, ops, tol);
  chkaxs(natoms, nop, weights, coordsOut, frame, ops, tol);
  out.removed = removeFailedOperations(natoms, nop, NEQA, ops) + notHeld;
  if (out.removed > 0 && messages) {
    printLine(std::string(" System has approximate symmetry Group: ") +
              std::string(notHeld > 0 ? out.found : group, 3));
    char line[96];
    std::snprintf(line, sizeof line, " Problems determining equivalent atoms.  Removing %d operations.",
                  out.removed);
    printLine(line);
    printLine(" ");
  }
  return out;
}

bool frameIsRelabelling(const char* group, int norder, int nop, const double* f, const double* ops) {
  const double t = 0.009999999776482582;
  auto m = [&](double a, double b) { return match3sym(a, b, t) != 0; };
  for (int k = 1; k <= nop; ++k) {
    const double* s = opSlot(ops, k);
    bool all = true;
    for (int i = 0; i < 9 && all; ++i) all = m(s[i], f[i]);
    if (all) return true;
  }
  if (sameCode(group, "CS ") && m(f[1], 0) && m(f[3], 0) && m(f[5], 0) && m(f[7], 0) &&
      (m(f[4], 1) || m(f[4], -1)))
    return true;
  if (sameCode(group, "CNV") && m(f[0], -1) && m(f[4], -1) && m(f[8], 1) && m(f[3], 0) && m(f[6], 0) &&
      m(f[7], 0))
    return true;
  if (sameCode(group, "S2N") && norder == 2) {
    const double c = std::fmax(-1.0, std::fmin(1.0, (f[0] + f[4] + f[8] - 1.0) / 2.0));
    const double theta = std::acos(c) * 180.0 / M_PI;
    if (m(theta * theta, 8100.0)) return true;
  }
  return false;
}

}  // namespace

void symtry(int natoms, const int* weights, const double* coordsIn, double* coordsOut, const PointGroupArrays& pg,
            double& tol, int search, int second) {
  runSearch(natoms, weights, coordsIn, coordsOut, pg, tol, search, second, true);
  const int nop = *pg.nop;
  double* frame = pg.frame;
  if (nop < 2) return;
  if (match3sym(frame[0], 1.0, tol) && match3sym(frame[4], 1.0, tol) && match3sym(frame[8], 1.0, tol)) return;
  if (!frameIsRelabelling(pg.group, *pg.norder, nop, frame, pg.ops)) return;
  // The symmetry frame only relabels the input axes: keep the input orientation. The input is
  // centred on its centroid, as the operations act about the origin.
  double centroid[3] = {0, 0, 0};
  for (int i = 0; i < 3 * natoms; ++i) coordsOut[i] = coordsIn[i];
  center(natoms, weights, coordsOut, centroid);
  intoFrame(frame, nop - 1, pg.ops + 9, 0, nullptr);  // operations 2 .. nop
  setIdentity(frame);
}

void symtryq(int natoms, const int* weights, const double* coordsIn, double* coordsOut, const PointGroupArrays& pg,
             double& tol, int search, int second, int& problem) {
  const Outcome out = runSearch(natoms, weights, coordsIn, coordsOut, pg, tol, search, second, false);
  if (out.replaced) problem = -1;
  if (out.removed > 0) problem = out.removed;
}

void printableGroupName(char* text, int n) {
  if (text[3] != '\0') text[3] = '\0';
  if (sameCode(text, "S2N")) {
    setCode(text, "SN ");
    n = 2 * n;
  }
  static const char* const withOrder[] = {"CN ", "DN ", "CNV", "DNH", "CNH", "DND", "S2N", "SN "};
  for (const char* code : withOrder) {
    if (!sameCode(text, code)) continue;
    if (n >= 0 && n <= 9) {
      text[1] = char('0' + n);
    } else if (n > 9 && n <= 99) {
      text[1] = char('0' + n / 10);
      text[2] = char('0' + n % 10);
    }
    break;
  }
  static const char* const lowerSecond[] = {"CS ", "CI ", "TD ", "OH ", "KH ", "CIV", "DIH"};
  for (const char* code : lowerSecond)
    if (sameCode(text, code)) {
      text[1] = char(std::tolower(static_cast<unsigned char>(text[1])));
      break;
    }
  text[2] = char(std::tolower(static_cast<unsigned char>(text[2])));
}

void printableGroupNameField(char* text, int n, int length) {
  if (length == 1 || length == 2 || length < 0) return;
  printableGroupName(text, n);
}

}  // namespace qv::symmetry
