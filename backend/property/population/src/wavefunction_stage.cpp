// The wave-function stage in the order the properties driver runs it.
#include "qv/population/wavefunction_stage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pop_print.h"
#include "qv/integrals/dipole_moment.h"
#include "qv/io/prop_dict.h"
#include "qv/population/population.h"

using qv::chem::ShellRecord;
using qv::io::addAtomPairProperty;
using qv::io::addProperty;

namespace qv::population {

namespace {

// Label codes put the angular family in the hundreds and the component below it: 102 gives "PY",
// 204 the Cartesian "DYY" and 253 the pure "DYZ". Codes outside the S, P and D ranges keep their
// number after the letter, so 305 becomes "F5" and 402 "G2". The S, P and D ranges must be tested
// first, because the last branch names everything it gets F or G.
std::string functionType(std::int32_t label) {
  static const char* p[3] = {"X", "Y", "Z"};
  if (label == 1) return "S";
  if (label > 100 && label < 104) return std::string("P") + p[label - 101];
  static const char* d[6] = {"XX", "XY", "XZ", "YY", "YZ", "ZZ"};
  if (label > 200 && label < 207) return std::string("D") + d[label - 201];
  static const char* pd[5] = {"XY", "XZ", "YZ", "X2-Y2", "Z2"};
  if (label > 250 && label < 256) return std::string("D") + pd[label - 251];
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%d", label / 100 == 3 ? 'F' : 'G', label % 100);
  return buf;
}

// S D S of a packed density with the square overlap.
std::vector<double> sds(std::int32_t n, const std::vector<double>& S, const double* packed) {
  // P S is formed first and then multiplied from the left by S. Each product has its own buffer
  // because squareProduct may not write into storage it reads from.
  const std::vector<double> P = packedToSquare(n, packed);
  std::vector<double> PS(S.size()), out(S.size());
  squareProduct(n, PS.data(), P.data(), S.data());
  squareProduct(n, out.data(), S.data(), PS.data());
  return out;
}

// The NBO bond orders as the Mulliken and Lowdin ones are kept: a symmetric atom matrix whose
// pairs above the threshold go to the archive. Each spin set's run fills only (atom 2, atom 1) of
// its own bonds with half their occupancy, so an open shell's two runs are added: one electron of
// each spin in a bond then gives order 1, as a closed shell's pair does.
void storeNboBondOrders(const WavefunctionInput& in, WavefunctionResult& out) {
  // Widened to 64 bits so that na * na and the matrix offsets below don't overflow a 32-bit
  // integer.
  const std::int64_t na = in.atoms.natoms;
  std::vector<double>& B = out.nboBondOrders;
  B.assign(static_cast<std::size_t>(na * na), 0.0);
  for (const NboResult* r : {&out.nboAlpha, &out.nboBeta}) {
    // A spin set without a full atom matrix, such as beta in a closed shell that was never run,
    // adds nothing and is not indexed.
    if (r->bondOrders.size() != B.size()) continue;
    // Adding the transposed element makes B symmetric whichever half was filled. A closed-shell
    // bond of occupancy 1.96 is held as 0.98 in one half, so both B(i,j) and B(j,i) become 0.98.
    // The diagonal stays zero.
    for (std::int64_t i = 0; i < na; ++i)
      for (std::int64_t j = 0; j < na; ++j)
        if (i != j) B[i + j * na] += r->bondOrders[i + j * na] + r->bondOrders[j + i * na];
  }
  // The threshold applies to the archived pairs only; out.nboBondOrders keeps the smaller values
  // too.
  const double threshold = 0.025;
  const std::int32_t format = 1;
  addAtomPairProperty("NBO_BONDORDER", B.data(), &in.atoms.natoms, &threshold, &format, 0);
}

// Needs out.S and the packed densities already built. It gives up early for g shells or when
// naodrv reports failure, and then the natural charges and NBO results are not set here; the
// caller is not told, so the rest of the stage goes on.
void naturalStage(const WavefunctionInput& in, const WavefunctionOptions& o, const std::vector<std::int32_t>& labels,
                  const std::vector<std::int32_t>& atoms, WavefunctionResult& out) {
  for (const ShellRecord& s : in.shells)
    if (s.type >= 4) {
      writeLine("  Natural atomic and bond orbitals are not available for g functions");
      return;
    }
  const std::vector<double> S = packedToSquare(in.nbf, out.S.data());
  // The same S P S matrices serve twice, for naodrv here and for the NBO density further down. Pb
  // stays empty for a closed shell, and naodrv is then handed a null pointer for beta.
  const std::vector<double> Pa = sds(in.nbf, S, out.densityAlpha.data());
  const std::vector<double> Pb = in.openShell != 0 ? sds(in.nbf, S, out.densityBeta.data()) : std::vector<double>();
  NaoOptions no;
  no.printLevel = o.printLevel;
  no.pseudopotential = o.pseudopotential;
  no.methodCode = in.methodCode;
  no.basisName = o.basisName;
  if (naodrv(Pa.data(), in.openShell != 0 ? Pb.data() : nullptr, S.data(), in.nbf, atoms.data(),
             labels.data(), in.atoms.natoms, in.atoms.coreCharges.data(), in.openShell, in.atoms.z.data(), no,
             out.nao) != 0)
    return;
  // This needs the orbitals naodrv has just put in out.nao, which the NBO runs below read again.
  // The result holds one value per atom and is archived twice, under NPA and NATCHARGES.
  out.natural = naopop(in.openShell, in.atoms.natoms, in.atoms.coreCharges.data(), out.nao, {o.pop, o.qsar},
                       in.atomLabels, in.atoms.coords.data());
  addProperty("NPA", in.atoms.natoms, 1, 20, out.natural.data(), "X");
  addProperty("NATCHARGES", in.atoms.natoms, 1, 2, out.natural.data(), "X");
  if (o.pop > 1) addProperty("PRINT_NAT", 1, 1, 6, nullptr, "PRINTED");
  // Asking for NBO printing is not enough: the caller must also have supplied printMatrix,
  // otherwise calling it would fail. The flag guards both transformation matrices.
  const bool printNbo = o.printNbo == 1 && o.printMatrix;
  if (printNbo) {
    writeLine("");
    writeLine("  NAO Transformation Matrix");
    writeLine("");
    o.printMatrix(out.nao.T.data(), in.nbf);
  }
  // With nbo below 1 the stage ends after the populations, leaving the NBO status, coefficients
  // and bond orders as they were.
  if (o.nbo < 1) return;
  // NBOs of each spin set in the NAO basis: D = T^T (S P S) T.
  const std::int64_t n = in.nbf;
  auto naoDensity = [&](const std::vector<double>& SPS) {
    std::vector<double> ST(static_cast<std::size_t>(n * n)), Tt(static_cast<std::size_t>(n * n)), D(static_cast<std::size_t>(n * n));
    squareProduct(in.nbf, ST.data(), SPS.data(), out.nao.T.data());
    // T is transposed by hand because the helpers can transpose only the right-hand factor, while
    // T^T stands on the left here.
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = 0; j < n; ++j) Tt[i + j * n] = out.nao.T[j + i * n];
    squareProduct(in.nbf, D.data(), Tt.data(), ST.data());
    return D;
  };
  // One NBO search for one spin set, giving the result r and the orbital coefficients coef. It is
  // called once for a closed shell and up to twice for an open one, and returns the status of
  // nbodrv.
  auto run = [&](const std::vector<double>& SPS, NboResult& r, std::vector<double>& coef) {
    const std::vector<double> D = naoDensity(SPS);
    NboInput b;
    b.natoms = in.atoms.natoms;
    b.n = in.nbf;
    // The input holds bare pointers into this local D and into out.nao, so both must outlive the
    // nbodrv call.
    b.D = D.data();
    b.naoAtoms = out.nao.atom.data();
    b.naoLabels = out.nao.label.data();
    b.rydberg = out.nao.rydberg.data();
    b.atomLabels = &in.atomLabels;
    b.spinSet = in.openShell;
    // Level 1 sets only the one-centre switch and level 3 only the three-centre switch; with level
    // 2 both are off.
    b.threeCentre = o.nbo == 3 ? 1 : 0;
    b.oneCentre = o.nbo == 1 ? 1 : 0;
    b.printLevel = o.printLevel;
    b.ignoreWarnings = o.ignoreWarnings;
    r = nbodrv(b);
    if (printNbo && !r.U.empty()) {
      writeLine("");
      writeLine("  NAO-to-NBO Transformation Matrix");
      writeLine("");
      o.printMatrix(r.U.data(), in.nbf);
    }
    // U takes NAOs to NBOs and T takes basis functions to NAOs, so T U expresses the NBOs in the
    // original basis. When the search returns no U, coef is still n x n but all zero, so its size
    // can't be used as a sign of success.
    coef.assign(static_cast<std::size_t>(n * n), 0.0);
    if (!r.U.empty()) squareProduct(in.nbf, coef.data(), out.nao.T.data(), r.U.data());
    return r.status;
  };
  out.nboStatus = run(Pa, out.nboAlpha, out.nboCoefAlpha);
  out.nboMessage = out.nboAlpha.message;
  // Alpha status 99 stops the beta run; other nonzero values do not. A beta failure replaces the
  // alpha status and message, while a successful beta run leaves an alpha failure in place.
  if (in.openShell != 0 && out.nboStatus != 99) {
    const std::int32_t beta = run(Pb, out.nboBeta, out.nboCoefBeta);
    if (beta != 0) out.nboStatus = beta, out.nboMessage = out.nboBeta.message;
  }
  // Bond orders are built only when every spin set that was run succeeded, since a sum with one
  // half missing would be too low.
  if (out.nboStatus == 0) storeNboBondOrders(in, out);
}

// Every population analysis of the wave function in its fixed order: NBO_INFO, Mulliken, natural
// atomic orbitals and populations, natural bond orbitals.
void popdrv(WavefunctionInput& in, const WavefunctionOptions& o, const std::vector<std::int32_t>& labels,
            const std::vector<std::int32_t>& atoms, WavefunctionResult& out) {
  const std::int64_t n = in.nbf;
  if (o.nbo != 0) {
    // The property call takes a pointer to double, so the integer level is copied into a double
    // first.
    const double level = o.nbo;
    addProperty("NBO_INFO", 1, 1, 1, &level, "X");
  }
  if (o.mullikenPopulations >= 1) {
    // n is 64-bit and natoms is widened before squaring, so the sum can't wrap. For 7 functions
    // and 3 atoms it is 147 + 14 + 3 + 9 = 173.
    checkWork(
        3 * n * n + 2 * n + in.atoms.natoms + static_cast<std::int64_t>(in.atoms.natoms) * in.atoms.natoms,
        in.workLimit);
    if (o.mullikenPopulations > 1) addProperty("PRINT_MUL", 1, 1, 6, nullptr, "PRINTED");
    const std::vector<double> S = packedToSquare(in.nbf, out.S.data());
    std::vector<double> qa(static_cast<std::size_t>(n)), qb(static_cast<std::size_t>(n));
    out.mulliken.assign(static_cast<std::size_t>(in.atoms.natoms), 0.0);
    mullikenPopulations(
        in.openShell, in.atoms.natoms, in.nbf, in.atoms.coreCharges.data(), atoms.data(),
        out.densityAlpha.data(), in.openShell != 0 ? out.densityBeta.data() : nullptr, S.data(), qa.data(),
        qb.data(), out.mulliken.data(), in.exposedAreas.empty() ? nullptr : in.exposedAreas.data(),
        {o.mullikenPopulations, o.qsar}, in.atomLabels, in.functionNames, in.atoms.coords.data());
    // The hook needs the dipole moment, which wavefunctionStage puts into out before it calls
    // popdrv, and the Mulliken charges computed just above.
    if (o.villar != 0) {
      if (o.dipole < 1 || o.mullikenPopulations < 1) {
        writeLine("");
        writeLine("  The Villar method of LogP requires that both ");
        writeLine("   dipole moment and mulliken charges are calculated");
      } else if (o.villarHook) {
        o.villarHook(in, out);
      }
    }
    addProperty("MULLIKEN", in.atoms.natoms, 1, 20, out.mulliken.data(), "X");
    addProperty("MULCHARGES", in.atoms.natoms, 1, 2, out.mulliken.data(), "X");
  }
  // Natural analysis, and with it the NBO search, runs when pop asks for it or when no Mulliken
  // analysis was done. With pop 0 and Mulliken at 1 or more it is skipped, whatever nbo says.
  if (o.pop != 0 || o.mullikenPopulations < 1) naturalStage(in, o, labels, atoms, out);
}

}  // namespace

std::int32_t wavefunctionStage(WavefunctionInput& in, const WavefunctionOptions& o, WavefunctionResult& out) {
  const std::int64_t n = in.nbf, ntri = n * (n + 1) / 2;
  bool hasFG = false;
  for (const ShellRecord& s : in.shells) hasFG = hasFG || s.type >= 3;
  out.S.assign(static_cast<std::size_t>(ntri), 0.0);
  // Symmetry is switched off on request and also as soon as one shell has type 3 or higher.
  const std::int32_t symmetry = o.noSymmetry == 1 || hasFG ? 0 : in.symmetry;
  if (integrals::ovlmat(
          in.atoms.natoms, in.atoms.coords.data(), in.nbf, static_cast<std::int32_t>(in.shells.size()),
          in.shells.data(), static_cast<std::int32_t>(in.exponents.size()), in.exponents.data(),
          in.coefficients.data(), symmetry, in.pointGroup, in.workLimit, in.basisKind, out.S.data()) != 0)
    return 1;
  if (o.afterOverlap) o.afterOverlap(out.S);
  // This has to follow the overlap, which it uses, and precede altmos and the densities, which
  // read the orbitals it changes.
  if (o.deorthog == 1)
    deorthogonaliseOrbitals(in.openShell, in.nbf, in.nmo, out.S.data(), in.alphaMOs.data(),
                            in.betaMOs.data());
  const bool analyses = o.pop != 0 || o.bondorder != 0 || o.dipole != 0 || o.moments != 0 ||
                        o.mullikenPopulations != 0 || std::abs(o.elcharge) != 0;
  if (!analyses) return 0;
  // Orbitals are altered before the densities are formed; done later, the change would not reach
  // any population or dipole below.
  if (o.exchange > 0)
    altmos(in.openShell, o.exchange, in.nAlpha, in.nBeta, in.nbf, in.nmo, o.printLevel, in.alphaMOs.data(),
           in.betaMOs.data());
  if (o.beforeDensities) o.beforeDensities(in, out.S);
  out.densityAlpha.assign(static_cast<std::size_t>(ntri), 0.0);
  // Each spin orbital holds one electron, so an open shell gets two densities with occupation 1. A
  // closed shell puts both electrons into densityAlpha with occupation 2, which makes that array
  // the total density.
  if (in.openShell != 0) {
    out.densityBeta.assign(static_cast<std::size_t>(ntri), 0.0);
    packedDensity(in.nAlpha, in.nbf, 1.0, out.densityAlpha.data(), in.alphaMOs.data());
    packedDensity(in.nBeta, in.nbf, 1.0, out.densityBeta.data(), in.betaMOs.data());
  } else {
    packedDensity(in.nAlpha, in.nbf, 2.0, out.densityAlpha.data(), in.alphaMOs.data());
  }
  // The correction goes into the densities before anything reads them, so dipole, populations and
  // bond orders all see the corrected values.
  if (o.posthf == 2)
    adddens2(in.openShell, ntri, in.postAlpha.data(), in.postBeta.data(), out.densityAlpha.data(),
             out.densityBeta.data());
  // A dipole supplied by the caller takes precedence and is archived without integrals. Otherwise
  // it is computed from the density, provided there are primitives to integrate over.
  if (o.dipole != 0 && in.givenDipole) {
    for (int k = 0; k < 3; ++k) out.dipole[k] = in.givenDipole[k];
    const double mag = std::sqrt(out.dipole[0] * out.dipole[0] + out.dipole[1] * out.dipole[1] + out.dipole[2] * out.dipole[2]);
    addProperty("DIPOLE", 3, 1, 20, out.dipole, "X");
    addProperty("DIPOLE_VEC", 3, 1, 4, out.dipole, "X");
    addProperty("DIPOLE_MAG", 1, 1, 1, &mag, "X");
    out.dipoleComputed = 1;
  } else if (o.dipole != 0 && !in.exponents.empty()) {
    integrals::DipoleInput d;
    d.openShell = in.openShell;
    d.atoms = in.atoms.view();
    d.shells = in.shells.data();
    d.exponents = in.exponents.data();
    d.coefficients = in.coefficients.data();
    d.nprim = static_cast<std::int32_t>(in.exponents.size());
    d.nshell = static_cast<std::int32_t>(in.shells.size());
    d.nbf = in.nbf;
    d.density = out.densityAlpha.data();
    d.betaDensity = in.openShell != 0 ? out.densityBeta.data() : nullptr;
    d.basisKind = in.basisKind;
    out.dipoleComputed = integrals::dipole(d, in.workLimit, out.dipole, o.printLevel) == 0 ? 1 : 0;
  }
  std::vector<std::int32_t> labels(static_cast<std::size_t>(n)), atoms(static_cast<std::size_t>(n));
  aolist(static_cast<std::int32_t>(in.shells.size()), in.shells.data(), in.nbf, labels.data(), atoms.data());
  // Names already supplied are kept. aolist numbers atoms from 1, hence the subtraction. A PY
  // function on atom "O1" is named with "O1" padded to six characters, a blank, then "PY".
  if (in.functionNames.empty())
    for (std::int64_t mu = 0; mu < n; ++mu)
      in.functionNames.push_back(fixedLabel(in.atomLabels[static_cast<std::size_t>(atoms[mu] - 1)], 6) + " " +
                                 functionType(labels[mu]));
  if (o.pop != 0 || o.mullikenPopulations != 0) {
    popdrv(in, o, labels, atoms, out);
    if (o.afterPopulations) o.afterPopulations(in, out);
  }
  if (o.bondorder > 0) {
    // Bond orders use the packed overlap and the densities directly, so they don't depend on
    // popdrv having run.
    BondOrderInput b;
    b.methodCode = in.methodCode;
    b.openShell = in.openShell;
    b.atoms = in.atoms.view();
    b.nbf = in.nbf;
    b.nshell = static_cast<std::int32_t>(in.shells.size());
    b.shells = in.shells.data();
    b.Spacked = out.S.data();
    b.Palpha = out.densityAlpha.data();
    b.Pbeta = in.openShell != 0 ? out.densityBeta.data() : nullptr;
    b.labels = &in.atomLabels;
    b.bondorder = o.bondorder;
    BondOrderResult r = bndord(b, in.workLimit);
    out.mullikenBondOrders = std::move(r.mulliken);
    out.lowdinBondOrders = std::move(r.lowdin);
    out.valence = std::move(r.valence);
    out.freeValence = std::move(r.freeValence);
    // User bond types are handled from level 4 on, and userbonds gets the level less 2, so level 4
    // is passed as 2.
    if (o.bondorder > 3 && !in.bondTypes.empty())
      userbonds(in.atoms.natoms, in.atoms.z.data(), in.bondTypes.data(), in.atoms.coords.data(),
                o.bondorder - 2, in.atomLabels);
  }
  return 0;
}

}  // namespace qv::population
