// qvchelp: radii, centres, points, the potential (internal or external), the fit passes and the
// properties of CHELP charges.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "esp_print.h"
#include "esp_words.h"
#include "qv/chem/elements.h"
#include "qv/common/job_stop.h"
#include "qv/eri/shell_tables.h"
#include "qv/esp/chelp.h"
#include "qv/esp/chelp_fit.h"
#include "qv/esp/chelp_points.h"
#include "qv/esp/chelp_potential.h"
#include "qv/io/prop_dict.h"

using qv::chem::getVdwRadii;
using qv::chem::kShellF;
using qv::chem::ShellRecord;
using qv::common::jobStop;
using qv::eri::cartesianShellCounts;
using qv::eri::shellOffsets;
using qv::eri::trindx;
using qv::io::addProperty;

namespace qv::esp {

namespace {

constexpr double kBohrPerAngstrom = 1.889726878;

std::int64_t blockLimit = 0;  // process-wide: set by the caller before a run

// A block that may fail: false when it cannot be had (or, for the optional ones, when it exceeds
// the caller's limit).
bool tryBlock(std::vector<double>& v, std::int64_t words, bool optional = false) {
  if (optional && blockLimit > 0 && words > blockLimit) return false;
  try {
    v.assign(static_cast<std::size_t>(words), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void store(const char* name, std::int32_t rows, std::int32_t columns, std::int32_t cls, const double* values) {
  addProperty(name, rows, columns, cls, values, "X");
}

double chelpInfo(const ChelpSettings& s, std::int32_t pl) {
  const float whole = static_cast<float>(1000 * s.resolution + 100 * s.polarisation + 10 * s.fitMode);
  const float last = 0.0001f * static_cast<float>(std::max(pl, 0));
  return static_cast<double>(whole) + s.shellRadius + 100.0 * s.svdThreshold + static_cast<double>(last);
}

std::int32_t statsLevel(const ChelpSettings& s) {
  if (s.print > 0) return s.print + 1;
  if (s.print < 0) return s.print;
  if (s.printLevel > 1) return s.printLevel - 1;
  return s.naturalPopulations >= 2 || s.mullikenPopulations >= 2 ? 1 : 0;
}

// The total density over Cartesian shells (expanded when the basis has reduced shells), with the
// tables the potential code reads. density: nbf(nbf+1)/2 words that receive the summed density.
struct PreparedDensity {
  std::vector<std::int32_t> first, firstCart;
  std::vector<std::int64_t> pack, packCart;
  std::vector<double> densityCart;
  EspBasis basis;
  const double* density = nullptr;
  bool reduced = false;
};

PreparedDensity prepareDensity(const ChelpJob& job, double* density, std::int64_t need) {
  PreparedDensity d;
  const std::int64_t nbf = job.nbf;
  d.first.resize(static_cast<std::size_t>(job.nshell));
  std::vector<std::int32_t> count(static_cast<std::size_t>(job.nshell));
  std::int32_t maxType = 0;
  shellOffsets(job.nshell, job.shells, maxType, d.first.data(), count.data());
  d.pack.resize(static_cast<std::size_t>(nbf * nbf));
  trindx(job.nbf, d.pack.data());
  const std::int64_t ntri = nbf * (nbf + 1) / 2;
  for (std::int64_t k = 0; k < ntri; ++k)
    density[k] = (job.openShell & 1) != 0 ? job.density[k] + job.betaDensity[k] : job.density[k];
  d.basis = EspBasis{job.nshell, job.shells, job.exps, job.coefs, d.first.data(), job.nbf, d.pack.data()};
  d.density = density;
  for (std::int32_t s = 0; s < job.nshell; ++s) d.reduced = d.reduced || job.shells[s].reduced != 0;
  if (!d.reduced) return d;
  std::int32_t nbfCart = 0;
  d.firstCart.resize(static_cast<std::size_t>(job.nshell));
  cartesianShellCounts(job.nshell, job.shells, nbfCart, d.firstCart.data());
  const std::int64_t nc = nbfCart;
  checkWords(need + job.nshell / 2 + 1 + nc * nc / 2 + 1 + nc * (nc + 1) / 2, job.workSize);
  d.packCart.resize(static_cast<std::size_t>(nc * nc));
  trindx(nbfCart, d.packCart.data());
  d.densityCart.assign(static_cast<std::size_t>(nc * (nc + 1) / 2), 0.0);
  const EspBasis cart{job.nshell, job.shells, job.exps, job.coefs, d.firstCart.data(), nbfCart, d.packCart.data()};
  chelpcart(d.basis, density, cart, d.densityCart.data());
  d.basis = cart;
  d.density = d.densityCart.data();
  return d;
}

}  // namespace

void chelppotential(const ChelpJob& job, std::int64_t npts, const double* x, const double* y, const double* z,
                    double* pot) {
  const std::int64_t nbf = job.nbf;
  std::vector<double> density(static_cast<std::size_t>(nbf * (nbf + 1) / 2));
  const PreparedDensity prepared = prepareDensity(job, density.data(), 0);
  chelpboys();
  chelpelpot(job.molecule.coords, prepared.basis, prepared.density, job.potentialFactor, npts, x, y, z, pot,
             job.pairSelection);
  chelpnucpot(job.molecule, job.potentialFactor, npts, x, y, z, pot);
}

void setChelpBlockLimit(std::int64_t words) { blockLimit = words; }

std::int64_t chelpChargesOffset(std::int32_t nshell, std::int32_t nbf, std::int32_t ncap) {
  const std::int64_t n = nbf, c = ncap;
  return (nshell / 2 + 1) + (n * n / 2 + 1) + n * (n + 1) / 2 + (c + 1) * (c + 1) + (c + 1);
}

std::int64_t chelpWorkWords(std::int32_t nshell, const ShellRecord* shells, std::int32_t nbf, std::int32_t ncap) {
  const std::int64_t n = nbf, c1 = static_cast<std::int64_t>(ncap) + 1;
  const std::int64_t need = nshell / 2 + n * n / 2 + n * (n + 1) / 2 + c1 * c1 + 2 * static_cast<std::int64_t>(ncap) + 5;
  bool reduced = false;
  for (std::int32_t s = 0; s < nshell; ++s) reduced = reduced || shells[s].reduced != 0;
  if (!reduced) return std::max(need, chelpChargesOffset(nshell, nbf, ncap) + c1 + n * n);
  std::int32_t nbfCart = 0;
  std::vector<std::int32_t> firstCart(static_cast<std::size_t>(nshell));
  cartesianShellCounts(nshell, shells, nbfCart, firstCart.data());
  const std::int64_t nc = nbfCart;
  return std::max(need + nshell / 2 + 1 + nc * nc / 2 + 1 + nc * (nc + 1) / 2,
                  chelpChargesOffset(nshell, nbf, ncap) + c1 + n * n);
}

std::int32_t chelpCapacity(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* coords,
                           const std::int32_t* bonds, std::int32_t mode) {
  std::int64_t bound = 0;
  for (std::int32_t i = 0; i < natoms; ++i) {
    std::int64_t nb = 0;
    for (std::int32_t l = 0; l < natoms && bonds != nullptr; ++l)
      if (l != i && bonds[l + static_cast<std::int64_t>(natoms) * i] > 0) ++nb;
    bound += std::max<std::int64_t>(14, nb + 2);
  }
  std::vector<double> xyz(static_cast<std::size_t>(3 * bound));
  std::vector<std::int32_t> kinds(static_cast<std::size_t>(bound));
  std::int32_t most = natoms;
  const std::int32_t from = mode == 999 ? 1 : mode, to = mode == 999 ? 6 : mode;
  for (std::int32_t m = from; m <= to && m > 0; ++m)
    most = std::max(most, chelpcen(natoms, atomicNumbers, coords, static_cast<std::int32_t>(bound), xyz.data(),
                                   kinds.data(), m, bonds));
  return most;
}

ChelpOutcome qvchelp(const ChelpJob& job, const ChelpSettings& settings) {
  // The fit mode, the polarisation and the pass's point model change on the way; the outcome keeps
  // them.
  ChelpSettings s = settings;
  ChelpOutcome outcome;
  std::int32_t& status = outcome.status;
  auto finish = [&]() {
    outcome.fitMode = s.fitMode;
    outcome.polarisation = s.polarisation;
    outcome.extraCentres = s.extraCentres;
    return outcome;
  };
  const std::int32_t natoms = job.molecule.natoms;
  const std::int32_t* atomicNumbers = job.molecule.z;
  const double* coords = job.molecule.coords;
  const chem::MoleculeSymmetry* group = job.molecule.symmetry;
  if (s.print > 0) {
    writeLine("");
    writeLine("  Atomic Charges from Electrostatic Potential");
    writeLine("");
    if (s.resolution < 0)
      writeLine("  Resolution: 1 /" + fortio::fmtI(-s.resolution, 2) + "  points per atomic unit");
    else
      writeLine("  Resolution: " + fortio::fmtI(s.resolution, 3) + "  points per atomic unit");
  }
  const std::int32_t pl = statsLevel(s);
  status = 0;
  const double info = chelpInfo(s, pl);
  store("CHELP_INFO", 1, 1, 1, &info);

  // Radii.
  double table[87] = {};
  const std::int32_t asked = 86;
  getVdwRadii(table, &asked);
  table[86] = 2.3;
  for (std::int32_t i = 0; i < natoms; ++i) {
    const std::int32_t Z = atomicNumbers[i];
    const double r = Z >= 0 && Z <= 86 ? table[Z] : 0.0;
    if (r == 0.0) {
      writeLine("  Error, no VdW radius available for atomic number" + fortio::fmtI(Z, 3) + " in QVCHELP");
      status = -1;
      return finish();
    }
    job.radii[i] = r * kBohrPerAngstrom;
  }

  // Centres: the capacity of the passes the options ask for.
  const std::int32_t ncap =
      s.extraCentres > 0 ? chelpCapacity(natoms, atomicNumbers, coords, job.bonds, s.extraCentres) : natoms;
  std::vector<double> centres(static_cast<std::size_t>(3) * ncap);
  std::vector<std::int32_t> kinds(static_cast<std::size_t>(ncap));
  std::vector<double> atomicMM(static_cast<std::size_t>(10) * natoms);

  // Box and point blocks.
  const ChelpBox box = chelpbox(natoms, coords, job.radii, s.resolution, s.shellRadius);
  const std::int64_t npmax = box.npmax();
  std::vector<double> px, py, pz, pot, weights;
  if (!tryBlock(px, npmax) || !tryBlock(py, npmax) || !tryBlock(pz, npmax) || !tryBlock(pot, npmax + 1))
    jobStop(8, "No Memory while calculating ESP charges");
  if (s.weights > 0 && !tryBlock(weights, npmax + 1)) jobStop(8, "No Memory while calculating ESP charges");

  // Work array: shell table, packed-index table, density, fit matrix, right-hand side, charges.
  const std::int64_t nbf = job.nbf, c1 = ncap + 1;
  const std::int64_t need = job.nshell / 2 + nbf * nbf / 2 + nbf * (nbf + 1) / 2 + c1 * c1 + 2 * static_cast<std::int64_t>(ncap) + 5;
  checkWords(need, job.workSize);
  std::fill(job.work, job.work + need, 0.0);
  double* charges = job.work + chelpChargesOffset(job.nshell, job.nbf, ncap);

  std::vector<std::int32_t> first(static_cast<std::size_t>(job.nshell)), count(static_cast<std::size_t>(job.nshell));
  std::int32_t maxType = 0;
  shellOffsets(job.nshell, job.shells, maxType, first.data(), count.data());
  if (maxType >= kShellF) {
    writeLine(freeForm({"Electrostatic charges not implemented for F orbitals"}));
    if (s.print > 1) status = -2;
    return finish();
  }
  double* density = job.work + (job.nshell / 2 + 1) + (nbf * nbf / 2 + 1);
  const PreparedDensity prepared = prepareDensity(job, density, need);
  const bool reduced = prepared.reduced;
  chelpboys();

  // Points.
  std::int64_t npts = 0;
  if (s.pointShells < 1) {
    npts =
        chelpgrid(natoms, coords, job.radii, s.within, s.shellRadius, box, px.data(), py.data(), pz.data());
    if (s.weights > 0) std::fill(weights.begin(), weights.end(), 1.0);
  } else {
    npts = chelpshell(natoms, coords, job.radii, s.within, s.shellRadius, box.dz, npmax, px.data(), py.data(),
                      pz.data(), s.weights > 0 ? weights.data() : nullptr, s.weights, s.pointShells);
  }
  if (job.countPrint > 1) writeLine("  Using " + fortio::fmtI(npts, 7) + " Points");
  if (job.countPrint > 2) writeLine("    from a total possible of " + fortio::fmtI(npmax, 8));

  // Potential.
  bool failed = false;  // the external route failed and the fit runs on a zero potential
  auto internalPotential = [&](double* v) {
    chelpelpot(coords, prepared.basis, prepared.density, job.potentialFactor, npts, px.data(), py.data(),
               pz.data(), v, job.pairSelection);
  };
  if (s.externalPotential < 1) {
    if (s.polarisation == 1) {
      writeLine(freeForm({"UNIMPLEMENTED: polarization function not implemented"}));
      if (job.nbf > 800) {
        writeLine(freeForm({"      for systems with more than 800 basis functions"}));
        s.polarisation = 0;
      }
    }
    internalPotential(pot.data());
    if (s.polarisation == 1) writeLine(freeForm({"UNIMPLEMENTED: polarization function not implemented"}));
    chelpnucpot(job.molecule, job.potentialFactor, npts, px.data(), py.data(), pz.data(), pot.data());
  } else {
    espexchange(npts, px.data(), py.data(), pz.data(), pot.data(), status);
    if (status != 0) {
      if (s.externalPotential < 2) return finish();
      writeLine(freeForm({"DEBUG: charge calc failure, stumble on"}));
      std::fill(pot.begin(), pot.end(), 0.0);
      failed = true;
    }
    if (s.externalPotential > 1) {
      writeLine(freeForm({"DEBUG: elpot...", reduced ? "T" : "F"}));
      std::vector<double> vint(static_cast<std::size_t>(npmax));
      internalPotential(vint.data());
      if (s.externalPotential > 2) {
        writeLine(freeForm({"DEBUG: before nucpot"}));
        chelpcmp(npts, px.data(), py.data(), pz.data(), pot.data(), vint.data(), natoms, coords);
      }
      chelpnucpot(job.molecule, job.potentialFactor, npts, px.data(), py.data(), pz.data(), vint.data());
      if (s.externalPotential > 2) {
        writeLine(freeForm({"DEBUG: final ESP field"}));
        chelpcmp(npts, px.data(), py.data(), pz.data(), pot.data(), vint.data(), natoms, coords);
      }
    }
  }

  // Fit arrays: the design matrix and its left singular vectors in the fast modes.
  std::vector<double> design, left;
  if (s.fitMode == 2 || s.fitMode == 3) {
    const std::int64_t words = (npts + 1) * c1;
    if (!tryBlock(design, words, true) || !tryBlock(left, words, true)) {
      writeLine(freeForm({"Not enough memory for SVD-fast method"}));
      writeLine(freeForm({"..attempting small(er) memory method."}));
      s.fitMode = 1;
      design.clear();
      design.shrink_to_fit();
      left.clear();
      left.shrink_to_fit();
    }
  }
  std::vector<double> fitCharges(static_cast<std::size_t>(c1));
  std::vector<std::int32_t> mapping(static_cast<std::size_t>(c1));

  // Passes.
  const bool cycling = s.extraCentres == 999;
  if (cycling) s.extraCentres = 6;
  double rms = 0.0, prms = 0.0;
  std::int32_t ncentres = 0;
  for (;;) {
    ncentres = chelpcen(natoms, atomicNumbers, coords, ncap, centres.data(), kinds.data(), s.extraCentres,
                        job.bonds);
    if (s.print != 0 || s.naturalPopulations > 1 || s.mullikenPopulations > 1) {
      writeLine(freeForm({" "}));
      if (s.extraCentres != 0)
        writeLine("   Electrostatic Charges From Point Model " + fortio::fmtI(s.extraCentres, 2));
      else
        writeLine(freeForm({" Atomic Electrostatic Charges (ESP)"}));
      writeLine(freeForm({" "}));
    }
    std::int32_t sym = job.symFlag;
    if (group == nullptr || group->nops <= 1) sym = 0;
    // Equivalent atoms get equal charges in the plain and the SVD fits; the reduced fit (mode 1)
    // may drop one of a set, which an average would undo.
    if ((sym & 1) != 0 && s.fitMode == 1) sym = 0;
    if (s.extraCentres != 0) sym = 0;  // the equivalence table pairs atoms, not extra centres
    ChelpFitInput in;
    in.charge = job.charge;
    in.n = ncentres;
    in.kinds = kinds.data();
    in.symFlag = sym;
    in.nops = group != nullptr ? group->nops : 1;
    in.equiv = group != nullptr ? group->atomMaps : nullptr;
    in.settings = s;
    in.centres = centres.data();
    in.npts = static_cast<std::int32_t>(npts);
    in.x = px.data();
    in.y = py.data();
    in.z = pz.data();
    in.pot = pot.data();
    in.weights = s.weights > 0 ? weights.data() : nullptr;
    in.labels = job.labels;
    in.design = design.empty() ? nullptr : design.data();
    in.left = left.empty() ? nullptr : left.data();
    ChelpFitOutput out;
    out.charges = fitCharges.data();
    out.mapping = mapping.data();
    out.atomicMM = atomicMM.data();
    out.natoms = natoms;
    chelpfit(in, out);
    if (out.status != 0) {
      status = out.status;
      s.extraCentres = 0;
      return finish();
    }
    chelpstat(ncentres, centres.data(), in.npts, pot.data(), px.data(), py.data(), pz.data(), fitCharges.data(), rms,
              prms, pl);
    if (s.extraCentres == 0) break;
    if (!failed) {
      const double points = ncentres;
      store("Q1_POINTS", 1, 1, 1, &points);
      store("Q1_COORDS", ncentres, 3, 4, centres.data());
      store("Q1_CHARGES", ncentres, 1, 4, fitCharges.data());
      store("Q1_RMS", 1, 1, 1, &rms);
      store("Q1_PRMS", 1, 1, 1, &prms);
      store("Q1_ATOMIC_MM", natoms, 10, 2, atomicMM.data());
    }
    s.extraCentres = cycling ? s.extraCentres - 1 : 0;
  }
  std::copy(fitCharges.begin(), fitCharges.begin() + natoms, charges);
  if (!failed) {
    store("CHELP", natoms, 1, 20, charges);
    store("ESPCHARGES", natoms, 1, 2, charges);
    store("CHELP_RMS", 1, 1, 1, &rms);
    store("CHELP_PRMS", 1, 1, 1, &prms);
  }
  if (s.qsar == 1) {
    double qminus = 0.0, qplus = 0.0;
    chelpqext(natoms, atomicNumbers, charges, qminus, qplus);
    if (s.print > 0) {
      writeLine("");
      writeLine("  Q-minus(elesta) = " + fortio::fmtF(qminus, 8, 4));
      if (qplus != -100.0) writeLine("  Q-plus(elesta)  = " + fortio::fmtF(qplus, 8, 4));
      writeLine(freeForm({" "}));
    }
  }
  return finish();
}

}  // namespace qv::esp
