// The charge table of a fit and the reduction of each atom's group of centres to atomic
// multipoles (charge, dipole, quadrupole), which the driver stores for the extra-centre pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "esp_print.h"
#include "qv/esp/chelp_fit.h"

namespace qv::esp {

namespace {

// In modes 2 and 3 a group starts with its +x centre and the table is read at s. In mode 1 it
// starts with the atom's own centre, so the table is read at s - 1.
constexpr const char* kAxisLabels[14] = {"+x", "-x", "+y", "-y", "+z", "-z", "A ", "B ",
                                         "C ", "D ", "E ", "F ", "G ", "H "};
// The order must match the array w in the axis branch of chelptable, since value s is printed
// beside label s.
constexpr const char* kAxisValues[14] = {"Q0 ", "Qx ", "Qy ", "Qz ", "Qxx", "Qyy", "Qzz",
                                         "Qxy", "Qxz", "Qyz", "Qx3", "Qy3", "Qz3", "xyz"};
constexpr const char* kBondLabels[8] = {"c ", "b1", "b2", "b3", "b4", "b5", "b6", "b7"};
constexpr const char* kBondValues[8] = {"Q0 ", "Dip", "Qqt", "Qqo", "---", "---", "---", "---"};

// Filled at the first centre of a group and read by tail for the centres after it, so it has to
// survive between loop passes.
thread_local double groupValues[14];  // scratch of the table; not reentrant

// Labels are packed eight characters per atom and atoms count from 1, so atom 3 starts at offset
// 16. NUL bytes become blanks to keep the columns aligned.
std::string label8(const char* labels, std::int32_t atom) {
  if (labels == nullptr) return std::string(8, ' ');
  std::string s(labels + 8 * (atom - 1), 8);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

// The centre line, with `values` of the trailing fields present: 0 ends after the charge's flag
// field (a blank and the flag), otherwise the label, flag, value label and value.
void centreLine(std::int32_t k, const std::string& text, double q, const char* centreLabel, char flag,
                const char* valueLabel, double value, bool withValue) {
  std::string line = "  " + fortio::fmtI(k, 3) + " " + fortio::fmtA(text, 8) + " " + fortio::fmtF(q, 10, 6) + " ";
  if (!withValue) {
    line += std::string(" ") + flag;
  } else {
    line += fortio::fmtA(centreLabel, 2) + " " + flag + ",   " + fortio::fmtA(valueLabel, 3) + ": " +
            fortio::fmtF(value, 10, 6);
  }
  writeLine(line);
}

void summaryLine(std::int32_t a, const std::string& text, double q0, double mu) {
  writeLine("  " + fortio::fmtI(a, 3) + " " + fortio::fmtA(text, 8) + " " + fortio::fmtF(q0, 10, 6) + "      " +
            fortio::fmtF(mu, 10, 6));
}

void shortLine(const char* valueLabel, double value) {
  writeLine("      ... " + fortio::fmtA(valueLabel, 3) + ": " + fortio::fmtF(value, 10, 6));
}

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

// Walks the centres once, with a counting atoms and s the position inside the current group. The
// multipoles go to atomicMM whatever the print settings are, so a silent run fills them too.
void chelptable(const ChelpFitInput& in, const ChelpFitOutput& out) {
  const ChelpSettings& settings = in.settings;
  const std::int32_t mode = settings.extraCentres;
  const std::int32_t pf = std::max(settings.print, settings.printLevel);
  const bool detailed = settings.printLevel >= 2 || settings.print >= 1 || settings.naturalPopulations >= 2 ||
                        settings.mullikenPopulations >= 2;
  // The one-line-per-atom summary needs print = -1 and gives way to the detailed table when
  // printLevel or a population setting asks for it.
  const bool summary = !detailed && settings.print == -1;
  const char* h1 = "(/,1X,'   Atom          Charge',/,1X,'  ------      -------------',/)";
  const char* h2 =
      "(/,1X,'   Atom          Charge          |Dipole|',/,1X,'  ------      -------------    -------------',/)";
  if (detailed) writeFormat(h1, {});
  else if (summary && mode == 0) writeFormat(h1, {});
  else if (summary && mode > 0) writeFormat(h2, {});
  const std::int32_t n = in.n;
  if (n < 1) return;
  const double* q = out.charges;
  const double* c = in.centres;
  auto flagOf = [&](std::int32_t k) { return out.mapping != nullptr && out.mapping[k - 1] == 0 ? 'X' : ' '; };
  // Returns null when no storage is given or the atom lies outside 1..natoms, so callers test the
  // pointer before writing the ten values.
  auto record = [&](std::int32_t a) -> double* {
    if (out.atomicMM == nullptr || a < 1 || a > out.natoms) return nullptr;
    return out.atomicMM + 10 * (a - 1);
  };
  const bool axisModes = mode == 2 || mode == 3;
  const char* const* centreLabels = axisModes || mode == 1 ? kAxisLabels : kBondLabels;
  const char* const* valueLabels = axisModes || mode == 1 ? kAxisValues : kBondValues;
  const std::int32_t groupMax = axisModes || mode == 1 ? 14 : 8;
  std::int32_t a = 0, s = 0;
  double e = 0.0;
  auto tail = [&](std::int32_t k) {
    // Centres beyond the label table print nothing, which keeps the lookups below inside their
    // arrays.
    if (s >= groupMax) return;
    const std::string text = s == 0 ? label8(in.labels, a) : std::string("   ...  ");
    if (pf > 2) {
      if (detailed)
        centreLine(k, text, q[k - 1], centreLabels[s], flagOf(k), valueLabels[s], groupValues[s], true);
    } else if (detailed) {
      shortLine(valueLabels[s], groupValues[s]);
    }
  };
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t kind = in.kinds[k - 1];
    // Such a centre stands alone for its atom, so its record is the charge followed by nine zeros.
    const bool plain = mode == 0 || (mode >= 1 && mode <= 5 && kind == 1);
    if (plain) {
      ++a;
      if (double* r = record(a)) {
        std::fill(r, r + 10, 0.0);
        r[0] = q[k - 1];
      }
      if (detailed || summary) centreLine(k, label8(in.labels, a), q[k - 1], "", flagOf(k), "", 0.0, false);
      continue;
    }
    if (mode == 1) {
      if (kind > 1) {
        ++a;
        s = 0;
        // The offset is read from the x coordinates, so the +x centre must directly follow the
        // atom's own. As k counts from 1, c[3 * k] already belongs to the next centre.
        e = k < n ? c[3 * k] - c[3 * (k - 1)] : 0.0;
        double q0 = 0.0;
        for (std::int32_t j = k; j <= std::min(n, k + 6); ++j) q0 += q[j - 1];
        if (double* r = record(a)) {
          std::fill(r, r + 10, 0.0);
          r[0] = q0;
        }
        if (summary) {
          auto at = [&](std::int32_t j) { return j <= n ? q[j - 1] : 0.0; };
          const double mu = e * std::sqrt(std::pow(at(k + 1) - at(k + 2), 2) + std::pow(at(k + 3) - at(k + 4), 2) +
                                          std::pow(at(k + 5) - at(k + 6), 2));
          summaryLine(a, label8(in.labels, a), q0, mu);
        }
        if (detailed) centreLine(k, label8(in.labels, a), q[k - 1], "  ", flagOf(k), "Q0 ", q0, true);
      } else {
        ++s;
        // p is the group's first centre. With e = 0.5 and charges 0.3 and 0.1 on the +x and -x
        // centres, s = 1 gives 0.5 * 0.2 = 0.1, a value of the group rather than of the centre on
        // whose line it appears.
        const std::int32_t p = k - s;
        auto at = [&](std::int32_t j) { return j <= n ? q[j - 1] : 0.0; };
        double v = 0.0;
        switch (s) {
          case 1: v = e * (at(p + 1) - at(p + 2)); break;
          case 2: v = e * (at(p + 3) - at(p + 4)); break;
          case 3: v = e * (at(p + 5) - at(p + 6)); break;
          case 4: v = 2 * e * e * (at(p + 1) + at(p + 2)); break;
          case 5: v = 2 * e * e * (at(p + 3) + at(p + 4)); break;
          case 6: v = 2 * e * e * (at(p + 5) + at(p + 6)); break;
          default: break;
        }
        if (detailed && s <= 6)
          centreLine(k, label8(in.labels, a), q[k - 1], kAxisLabels[s - 1], flagOf(k), kAxisValues[s], v, true);
      }
      continue;
    }
    if (axisModes) {
      if (kind >= 2) {
        ++a;
        s = 0;
        // A group has ten centres in mode 2 and fourteen in mode 3, cut at the end of the list so
        // that pqmoments does not read past centre n.
        const std::int32_t m = std::min<std::int32_t>(mode == 2 ? 10 : 14, n - k + 1);
        // The first two centres are the +x and -x points, so their midpoint gives the group's
        // middle in x: 1.5 and 0.5 yield 1.0.
        const double origin[3] = {m > 1 ? (c[3 * (k - 1)] + c[3 * k]) / 2 : c[3 * (k - 1)], c[3 * (k - 1) + 1],
                                  c[3 * (k - 1) + 2]};
        const PointMoments pm = pqmoments(m, c + 3 * (k - 1), q + (k - 1), origin);
        const double w[14] = {pm.charge, pm.dipole[0], pm.dipole[1], pm.dipole[2], pm.second[1],
                              pm.second[2], pm.second[5], pm.second[3], pm.second[6], pm.second[7],
                              octupoleAt(pm, 1, 1, 1), octupoleAt(pm, 2, 2, 2), octupoleAt(pm, 3, 3, 3),
                              octupoleAt(pm, 1, 2, 3)};
        std::copy(w, w + 14, groupValues);
        // The record takes the first ten values, charge to Qyz; the octupoles are available for
        // printing but not stored.
        if (double* r = record(a)) std::copy(w, w + 10, r);
        // Below pf = 3 tail prints short lines without the atom's label, so the label gets a line
        // of its own first.
        if (detailed && pf < 3) writeLine("  " + fortio::fmtI(k, 3) + " " + fortio::fmtA(label8(in.labels, a), 8));
        if (summary) summaryLine(a, label8(in.labels, a), pm.charge, norm3(pm.dipole));
      } else {
        ++s;
      }
      tail(k);
      continue;
    }
    // Bond modes: the atom's own centre and the kind-0 centres after it.
    if (kind >= 1) {
      ++a;
      s = 0;
      // g includes the atom's own centre: kinds 2, 0, 0, 2 give g = 3. The range test comes first
      // so that kinds is not read past n.
      std::int32_t g = 1;
      while (k + g <= n && in.kinds[k + g - 1] == 0) ++g;
      // The reference point is the unweighted mean of the group's positions, not the atom's own
      // centre.
      double origin[3] = {0, 0, 0};
      for (std::int32_t j = 0; j < g; ++j)
        for (int d = 0; d < 3; ++d) origin[d] += c[3 * (k - 1 + j) + d] / g;
      const PointMoments pm = pqmoments(g, c + 3 * (k - 1), q + (k - 1), origin);
      // Norm of the plain xx, yy and zz moments in slots 0, 4 and 8; qqo does the same for the
      // three mixed ones.
      const double qqt = std::sqrt(pm.second[0] * pm.second[0] + pm.second[4] * pm.second[4] + pm.second[8] * pm.second[8]);
      const double qqo = std::sqrt(pm.second[3] * pm.second[3] + pm.second[6] * pm.second[6] + pm.second[7] * pm.second[7]);
      const double w[8] = {pm.charge, norm3(pm.dipole), qqt, qqo, -1, -1, -1, -1};
      // Entries 8 to 13 keep older contents, which tail does not reach because groupMax is 8 in
      // these modes.
      std::copy(w, w + 8, groupValues);
      if (double* r = record(a)) {
        // Uses the same ten-value layout as the axis modes, so atomicMM can be read without
        // knowing the mode.
        const double v[10] = {pm.charge, pm.dipole[0], pm.dipole[1], pm.dipole[2], pm.second[1],
                              pm.second[2], pm.second[5], pm.second[3], pm.second[6], pm.second[7]};
        std::copy(v, v + 10, r);
      }
      if (detailed && pf < 3) writeLine("  " + fortio::fmtI(k, 3) + " " + fortio::fmtA(label8(in.labels, a), 8));
      if (summary) summaryLine(a, label8(in.labels, a), pm.charge, norm3(pm.dipole));
    } else {
      ++s;
    }
    tail(k);
  }
}

}  // namespace qv::esp
