// Thermodynamic quantities of an ideal gas of harmonic molecules.
#include "qv/property/thermo.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "qv/common/messages.h"
#include "qv/numeric/ssqeig.h"
#include "qv/property/vibrations.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {
// The gas constant appears three times and the values must stay in step: kRcal is 1000 times
// kRkcal, and kR times kJtoCal gives kRcal again. Changing one alone would make the translational,
// rotational and vibrational terms disagree.
constexpr double kB = 1.38066244e-23;
constexpr double kC = 29979245800.0;
constexpr double kH = 6.62617363e-34;
constexpr double kR = 8.3144126;
constexpr double kRkcal = 0.0019871923040152965;
constexpr double kRcal = 1.9871923040152966;
constexpr double kJtoCal = 0.2390057361376673;
constexpr double kHNa = 3.9903117831787177e-10;
constexpr double kAtm = 101317.0;  // the back end's atmosphere, not 101325
constexpr double kTrans = 3.280886065175838e+17;
constexpr double kRot1 = 0.01154524999759187, kRot2 = 3.5710643119105887;
constexpr double kBohr = 0.529177249;

// The symmetry number comes from the first two letters of the group name and the order n of the
// main axis. A second letter that is a digit or N marks a numbered group, so "DNH" with n = 6
// gives 12, while "CIV" falls through to plain n. An empty name is read as blanks and also returns
// n.
int symmetryNumber(const std::string& g, std::int32_t n) {
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(g.empty() ? ' ' : g[0])));
  const char b = g.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(g[1]))) : ' ';
  const bool numbered = std::isdigit(static_cast<unsigned char>(b)) || b == 'N';
  if (a == 'C' && numbered) return n;
  if (a == 'D' && numbered) return 2 * n;
  if (a == 'T') return 4 * n;
  if (a == 'O') return 6 * n;
  if (a == 'I') return 12 * n;
  return n;
}

// A prefix test, not an equality test: a may be longer than b, so "C1" matches "C1 ". Only a is
// converted to upper case, so b must be passed in capitals.
bool sameNoCase(const std::string& a, const char* b) {
  if (a.size() < std::strlen(b)) return false;
  for (std::size_t i = 0; b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}
}  // namespace

void inertia(std::int32_t natoms, const double* bohr, const double* m, double& total, double I[3]) {
  double c[3] = {0, 0, 0};
  total = 0.0;
  for (std::int32_t a = 0; a < natoms; ++a) {
    total += m[a];
    for (int k = 0; k < 3; ++k) c[k] += m[a] * bohr[3 * a + k] * kBohr;
  }
  // With no atoms or zero mass the centre stays at the origin instead of becoming a division by
  // zero.
  for (double& v : c) v = total > 0 ? v / total : 0.0;
  double t[9] = {};
  for (std::int32_t a = 0; a < natoms; ++a) {
    const double x = bohr[3 * a] * kBohr - c[0], y = bohr[3 * a + 1] * kBohr - c[1], z = bohr[3 * a + 2] * kBohr - c[2];
    t[0] += m[a] * (y * y + z * z);
    t[4] += m[a] * (x * x + z * z);
    t[8] += m[a] * (x * x + y * y);
    t[1] -= m[a] * x * y;
    t[2] -= m[a] * x * z;
    t[5] -= m[a] * y * z;
  }
  t[3] = t[1];
  t[6] = t[2];
  t[7] = t[5];
  // The tensor is filled as a full symmetric matrix before the call. The linear branch of
  // thermcalc uses only the moment at index 2, so that slot has to hold one of the two nonzero
  // moments of a linear molecule.
  qv::numeric::ssqeig_ab(3, t, I);
}

ThermoCalc thermcalc(const std::string& group, std::int32_t order, const std::vector<double>& nu, const double I[3],
                     double mass, double cutoff, double clamp, double T, double P, double scale,
                     std::int32_t multiplicity) {
  ThermoCalc r;
  const std::size_t nv = nu.size();
  // Row 0 is translation, row 1 rotation, rows 2 to nv + 1 the vibrations, row nv + 2 their sums
  // and row nv + 3 the totals. Columns are zero-point energy, enthalpy (both kcal/mol), entropy,
  // Cv (both cal/mol K) and ground-state fraction. Row 0 is the exception: its first column holds
  // the ideal-gas RT term.
  r.table.assign(nv + 4, {0, 0, 0, 0, 0});
  auto& t = r.table;
  // The translational partition function for the volume kT/P of one molecule; the entropy below is
  // R(ln q + 5/2).
  const double q = std::pow(mass * T * kTrans, 1.5) * kB * T / (P * kAtm);
  t[0] = {kRkcal * T, 1.5 * kRkcal * T, kR * (std::log(q) + 2.5) * kJtoCal, 2.9807884560229447, 0};
  // Without vibrations the rotation row stays zero. A single atom ends here, and its zero moments
  // would otherwise put log(0) into the entropy.
  if (nv > 0) {
    double th[3];
    // Each th is the temperature divided by the rotational temperature of one axis, a pure number.
    for (int k = 0; k < 3; ++k) th[k] = T * kRot1 * I[k] * kRot2;
    const bool dih = sameNoCase(group, "DIH"), civ = sameNoCase(group, "CIV");
    double Er, Cr, Sr;
    // A linear molecule turns about two axes and gets RT and R; other molecules get 1.5 RT and 1.5
    // R.
    if (dih || civ) {
      Er = kRkcal * T;
      Cr = 1000.0 * kRkcal;
    } else {
      Er = 1.5 * kRkcal * T;
      Cr = 1000.0 * 0.0029807884560229445;
    }
    // The linear groups have fixed symmetry numbers, 2 for DIH and 1 for CIV, so order is not used
    // for them.
    if (dih) Sr = kRcal * (std::log(th[2] / 2.0) + 1.0);
    else if (civ) Sr = kRcal * (std::log(th[2]) + 1.0);
    else {
      const double sigma = symmetryNumber(group, order);
      Sr = kRcal * (std::log(std::sqrt(M_PI * th[0] * th[1] * th[2]) / sigma) + 1.5);
    }
    t[1] = {0, Er, Sr, Cr, 0};
  }
  // Upper limits for the contribution of one mode. With clamp = 0.5 at 298.15 K the enthalpy limit
  // is about 0.296 kcal/mol and the entropy and Cv limits about 1.987 cal/mol K. A clamp of zero
  // or less switches the limits off.
  const double Hc = clamp * kRkcal * T, Sc = 2 * clamp * kRcal, Cc = 2 * clamp * kRcal;
  double sums[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < nv; ++i) {
    std::array<double, 5>& row = t[2 + i];
    const double v = nu[i];
    // The reduced energy hcv/kT. For 1000 cm-1, scale 1 and 298.15 K, x is about 4.83, the
    // zero-point energy about 1.43 kcal/mol and the thermal enthalpy about 0.023.
    const double x = kH * kC * scale * v / (kB * T);
    const double ex = std::exp(x);
    // The cutoff is compared with the unscaled wavenumber. Even a cutoff of 0 sends zero and
    // negative (imaginary) modes to the other branch, where the divisions by ex - 1 are not
    // reached.
    if (v > cutoff) {
      const double e = kHNa * kC * scale * v / 4184.0;
      row[0] = e / 2.0;
      row[1] = e / (ex - 1.0);
      row[2] = kRcal * (x / (ex - 1.0) - std::log(1.0 - std::exp(-x)));
      row[3] = kRcal * x * x * ex / ((ex - 1.0) * (ex - 1.0));
      row[4] = ex <= 1.0 ? 0.0 : 1.0 - std::exp(-x);
      bool changed = false;
      const double caps[3] = {Hc, Sc, Cc};
      for (int k = 0; k < 3; ++k)
        if (caps[k] > 0 && row[1 + k] > caps[k]) {
          row[1 + k] = caps[k];
          changed = true;
        }
      // A mode counts once, however many of its three columns were limited. The zero-point energy
      // is not limited.
      if (changed) ++r.modified;
    } else {
      // A mode at or below the cutoff loses its zero-point energy but still contributes the full
      // limits when clamp is positive.
      ++r.modified;
      row[0] = 0.0;
      row[1] = Hc > 0 ? Hc : 0.0;
      row[2] = Sc > 0 ? Sc : 0.0;
      row[3] = Cc > 0 ? Cc : 0.0;
      row[4] = v > 0 && ex > 1.0 ? 1.0 - std::exp(-x) : 0.0;
    }
    for (int k = 0; k < 4; ++k) sums[k] += row[k];
  }
  t[nv + 2] = {sums[0], sums[1], sums[2], sums[3], 0};
  // A degenerate ground state (2S+1 spin states) adds R ln(2S+1); its energy term is 0.
  r.sElectronic = multiplicity > 1 ? kRcal * std::log(static_cast<double>(multiplicity)) : 0.0;
  r.sTot = t[0][2] + t[1][2] + sums[2] + r.sElectronic;
  // The total enthalpy includes the RT term and the zero-point energy.
  r.hTot = t[0][1] + t[1][1] + sums[1] + t[0][0] + sums[0];
  r.cvTot = t[0][3] + t[1][3] + sums[3];
  // Entropy is in cal and enthalpy in kcal, hence the division by 1000.
  r.g = r.hTot - T * r.sTot / 1000.0;
  t[nv + 3] = {0, r.hTot, r.sTot, r.cvTot, 0};
  return r;
}

// Prints according to printLevel and returns fourteen values whose order thermochemistry in the
// vibrational analysis relies on. The unit setting changes only the printed table; the results
// stay in kcal and cal.
ThermoResult thermo(const ThermoInput& in, qv::io::PropDict* dict) {
  const ThermoSettings& o = in.settings;
  const std::int32_t L = in.printLevel;
  if (L >= 2) jobPrintf("\n  Standard Thermodynamic quantities at %8.2f K and %8.2f atm\n\n", in.T, in.P);
  else if (L == 1) jobPrintf("\n  Temperature Corrections for %8.2f K \n\n", in.T);
  const char* unit = "J";
  double f = 4.184;
  if (o.energyUnits == 1) {
    unit = "cal";
    f = 1.0;
  } else if (o.energyUnits == 2) {
    unit = "au";
    f = 0.0015936012188902426;
  }
  char eunit[8];
  std::snprintf(eunit, sizeof eunit, "k%s", unit);
  double M = 0, I[3];
  inertia(in.atoms.natoms, in.atoms.coords, in.masses, M, I);
  std::string g = in.group.substr(0, 3);
  // A linear molecule passed as C1 must take the linear rotation formulas, because its vanishing
  // moment would make the product of the three th values zero.
  if (sameNoCase(g, "C1") && islinear(in.atoms.natoms, in.atoms.coords)) g = "CIV";
  const bool labelColumn = in.group.rfind("C1", 0) != 0;
  // A first intensity below zero means that none were computed. This must be tested before the
  // loop reads intensities[i], since that array may then hold a single entry.
  const bool ir = L > 2 && in.intensities && !in.frequencies.empty() && in.intensities[0] >= 0.0;
  const bool drop = o.dropLow;
  const double cutoff = drop ? o.dropBelow : 0.0;
  if (L >= 2 && drop) jobPrintf("  Ignoring Vibrations less than%8.2f cm-1\n", cutoff);
  const double s = o.scale;
  if (L >= 2 && s != 1.0) jobPrintf("  Scaling frequencies by %8.2f\n", s);
  const ThermoCalc c =
      thermcalc(g, in.order, in.frequencies, I, M, cutoff, o.clamp, in.T, in.P, s, in.multiplicity);
  const auto& t = c.table;
  const std::size_t nv = in.frequencies.size();
  if (L >= 2) {
    if (c.modified > 0) jobPrintf("  Modifying values for %d low frequency terms\n\n", c.modified);
    jobPrintf("  %4s  %11s %9s %9s %9s %9s  %6s\n", "", "Term  ", "ZPE   ", "Enthalpy", "Entropy", "Cv   ", "% in ");
    jobPrintf("  %4s  %11s %5s/mol %5s/mol %3s/mol.K %3s/mol.K  %6s %6s\n", "", L > 2 ? "cm-1" : " ", eunit, eunit,
              unit, unit, "Ground", ir ? "IR Int." : " ");
    auto dashes = [] { jobPrintf("  %4s  %11s %9s %9s %9s %9.4s\n", "--", "----------", "-------", "-------", "-------", "-------"); };
    dashes();
    if (L >= 3) {
      for (std::size_t i = 0; i < nv; ++i) {
        const auto& r = t[2 + i];
        // The star goes to the first c.modified rows, which presumes wavenumbers in ascending
        // order, so that the modified modes come first.
        const char mark = static_cast<std::int32_t>(i) < c.modified ? '*' : ' ';
        const std::string lab = i < in.labels.size() ? in.labels[i].substr(0, 3) : "   ";
        if (labelColumn)
          jobPrintf("%3d%c %3s%11.3f %9.4f %9.4f %9.4f %9.4f  %6.2f", static_cast<int>(i + 1), mark, lab.c_str(),
                    in.frequencies[i], r[0] * f, r[1] * f, r[2] * f, r[3] * f, 100.0 * r[4]);
        else
          jobPrintf("  %4d%c %11.3f %9.4f %9.4f %9.4f %9.4f  %6.2f", static_cast<int>(i + 1), mark, in.frequencies[i],
                    r[0] * f, r[1] * f, r[2] * f, r[3] * f, 100.0 * r[4]);
        if (ir) jobPrintf(" %6.2f", in.intensities[i]);
        jobPrintf("\n");
      }
      dashes();
    }
    const auto& sum = t[nv + 2];
    jobPrintf("  %17s %9.4f %9.4f %9.4f %9.4f\n", "Total Vibrations", sum[0] * f, sum[1] * f, sum[2] * f, sum[3] * f);
    if (L >= 3) jobPrintf("\n");
    jobPrintf("  %4s  %11s %9s %9.4f %9s %9s\n", "", "Ideal Gas", "", t[0][0] * f, "", "");
    jobPrintf("  %4s  %11s %9s %9.4f %9.4f %9.4f\n", "", "Translation", "", t[0][1] * f, t[0][2] * f, t[0][3] * f);
    jobPrintf("  %4s  %11s %9s %9.4f %9.4f %9.4f\n", "", "Rotation", "", t[1][1] * f, t[1][2] * f, t[1][3] * f);
    if (c.sElectronic > 0.0)
      jobPrintf("  %4s  %11s %9s %9.4f %9.4f %9.4f\n", "", "Electronic", "", 0.0, c.sElectronic * f, 0.0);
    jobPrintf("  %4s  %11s %9s %9s %9s %9s\n", "", "----------", "", "-------", "-------", "-------");
    jobPrintf("  %4s  %11s %9s %9.4f %9.4f %9.4f\n", "", "Totals", "", c.hTot * f, c.sTot * f, c.cvTot * f);
    jobPrintf("\n Vibrational(v) Corrections:\n");
    jobPrintf("  %18s %8s %9.4f  \n", "Temp. Correction", "Hv   ", c.hTot * f);
    jobPrintf("  %18s %8s %9.4f  \n", "Entropy Correction", "(Hv-TSv)", c.g * f);
  }
  const qv::io::PropEntry* first = dict ? dict->get() : nullptr;
  std::int32_t isText = 0;
  // The heat-of-formation block depends on this property alone; it prints at any print level.
  if (qv::io::propDGetValue("MM4_HOFTERM1", &isText, 1, 1, 1, first)) {
    auto get = [&](const char* name, std::int32_t k) { return qv::io::propDGetDouble(name, k, 1, 1, first); };
    const double strain = get("MM_ENERGY", 1), dipdip = get("MM_ENERGY", 21);
    const double vescf = get("MM4_HOFCORR", 3) + get("MM4_HOFCORR", 4) - get("MM4_HOFCORR", 2);
    const double bond = get("MM4_HOFCORR", 7) - get("MM4_HOFCORR", 10);
    const double anh = get("MM4_HOFCORR", 9);
    isText = 0;
    const bool havePart = qv::io::propDGetValue("PARTITION_ENERGY_INCREMENT", &isText, 1, 1, 1, first) != nullptr;
    const double part = havePart ? get("PARTITION_ENERGY_INCREMENT", 1) : 0.0;
    const auto& sum = t[nv + 2];
    // The same five terms as c.hTot, in kcal/mol.
    const double thermoE = sum[0] + sum[1] + t[0][0] + t[0][1] + t[1][1];
    const double enthalpy = get("MM4_HOFTERM1", 1) + thermoE;
    const double hof = enthalpy + part + anh;
    jobPrintf("\n   Enthalpy of formation terms:\n");
    jobPrintf("    Strain Energy  %12.4f\n    Dipole-Dipole  %12.4f\n    VESCF Energy   %12.4f\n", strain, dipdip, vescf);
    jobPrintf("    Bond/Atomic E  %12.4f\n    Thermo Energy  %12.4f\n    Anharmonic E   %12.4f (TOR)\n", bond, thermoE, anh);
    if (havePart) jobPrintf("    Partition Fn.  %12.4f\n", part);
    jobPrintf("    -------------    ----------\n");
    if (havePart) jobPrintf("    HOF(mm4)     = %12.4f\n", hof);
    else jobPrintf("    Enthalpy(mm4)= %12.4f\n", hof);
    jobPrintf("\n");
    // The stored enthalpy leaves out the partition and anharmonic terms; MM4_HOF includes both and
    // is written only when a partition increment exists.
    qv::io::addPropertyTo("MM4_ENTH", 1, 1, 1, &enthalpy, "X", dict);
    if (havePart) qv::io::addPropertyTo("MM4_HOF", 1, 1, 1, &hof, "X", dict);
  }
  const auto& sum = t[nv + 2];
  // Entropies are divided by 1000 to kcal/mol K so that a caller can form H - TS directly; heat
  // capacities stay in cal/mol K.
  return {sum[0], c.g, t[0][1], t[1][1], sum[1], t[0][2] / 1000.0, t[1][2] / 1000.0, sum[2] / 1000.0,
          t[0][3], t[1][3], sum[3], c.hTot, c.sTot / 1000.0, c.cvTot};
}

}  // namespace qv::property
