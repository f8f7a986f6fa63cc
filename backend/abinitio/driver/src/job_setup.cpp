// Job set-up: the molecule and options from the deck, dummy atoms out, the point group and the
// symmetry frame, the basis set and its limits, the job arrays; then the dispatcher, and the
// property dictionary to the property archive.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "job_record.h"
#include "qv/basis/basis.h"
#include "qv/basis/basis_input.h"
#include "qv/io/archive_file.h"
#include "qv/io/geometry.h"
#include "qv/driver/hf_driver.h"
#include "qv/exits/hf_exit.h"
#include "qv/common/job_dir.h"
#include "qv/common/memest.h"
#include "qv/common/messages.h"
#include "qv/io/molecule_input.h"
#include "qv/io/prop_archive.h"
#include "qv/numeric/ssqeig.h"
#include "qv/symmetry/symmetry.h"

using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::common::intsPerWord;
using qv::common::jobPrintf;
using qv::exits::hfexits;
using qv::exits::hfstopSaid;
using qv::io::DeckHeader;
using qv::io::DeckLines;
using qv::io::finishPropertyArchive;
using qv::io::DeckSettings;
using qv::io::loadPropertyArchive;
using qv::io::MoleculeArrays;
using qv::io::rdarcbas;
using qv::io::rdfrozen;
using qv::io::rdlabels;
using qv::io::rmdummy;
using qv::io::rotgeom;

namespace qv::driver {

// Process-wide job dimensions (hf_driver.h).
std::int32_t basisDimensions[6] = {0, 0, 0, 0, 0, 0};

namespace {

[[noreturn]] void stopWith(std::int32_t status) { hfstopSaid(status); }

// Names are compared on three characters, blanks included, so a short name has to carry its blank:
// "C1 " matches itself, "C1" does not match it.
bool sameGroup(const std::string& a, const char* b) { return a.compare(0, 3, b, 3) == 0; }

std::string group3(const char* g) { return std::string(g, 3); }

void printRunType(const JobRecord& job) {
  const RunSettings& r = job.settings.run;
  if (r.printLevel <= 0) return;
  switch (job.jobType) {
    case 1: jobPrintf("\n  Run type: Single point energy\n"); break;
    case 2:
      jobPrintf(r.gradientFiles >= 1 ? "\n  Run type: Molecular gradient (no SCF)\n"
                                     : "\n  Run type: Molecular gradient\n");
      break;
    case 3:
      jobPrintf(r.transitionState ? "\n  Run type: Transition state optimization\n"
                                  : "\n  Run type: Geometry optimization\n");
      break;
    default: break;
  }
  if (r.frequencies) jobPrintf("            Numerical Frequency\n");
  // The R prefix needs both a restricted SCF and multiplicity 1: a restricted run at multiplicity
  // 3 with MP2 and no all-electron word prints UMP2(FC).
  const bool closed = r.restricted && job.multiplicity == 1;
  const char* model = r.mp2Level == 0 ? "HF" : !r.allElectrons ? "MP2(FC)" : "MP2(FU)";
  jobPrintf("  Model: %s%s/%-15.15s\n", closed ? "R" : "U", model, job.basisName.c_str());
}

// The reason of a job that stops because the equivalent atoms make no sets (the output has the detail).
const char kSymmetrySetsFailed[] = "***ERROR*** The symmetry-equivalent atoms could not be sorted into sets";

// Point group of the real atoms and the symmetry frame of the working geometry (workingXyz, CZ5).
void findPointGroup(JobRecord& job, const std::string& previousGroup, bool fromArchive, std::int32_t& jobStatus) {
  MoleculeBlocks& m = *job.mol;
  RunSettings& r = job.settings.run;
  const std::int32_t n = job.n;
  char group[4] = "C1 ";
  // With a fixed frame no symmetry search is made: the coordinates are copied unturned, the
  // orientation is the unit matrix and the identity is the one operation.
  if (r.fixedFrame) {
    std::copy(m.CZ1, m.CZ1 + 3 * n, m.CZ5);
    std::copy(m.CZ2, m.CZ2 + 3 * n, m.workingXyz);
    const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(unit, unit + 9, job.orientation);
    std::copy(unit, unit + 9, m.PTRN);
    // NEQA holds kMaxOps slots per atom and numbers atoms from 1. Under the identity an atom maps
    // to itself, so atom 3 puts a 3 at index 2 * kMaxOps.
    for (std::int32_t i = 1; i <= n; ++i) m.NEQA[(i - 1) * qv::symmetry::kMaxOps] = i;
    job.order = 1;
    job.nop = 1;
    // The degree-of-freedom count is still reported for the fixed frame.
    qv::symmetry::mmnumdof(n, 1, group, 1, job.ndof, job.nunique, m.uniq, m.NEQA, m.uniq2, jobStatus);
    if (jobStatus != 0) hfexits(&jobStatus, kSymmetrySetsFailed, -1);
    job.group = group3(group);
    return;
  }
  qv::symmetry::symtry(n, m.elementNumbers, m.CZ2, m.workingXyz,
                       {group, &job.order, &job.nop, m.PTRN, m.NEQA, job.orientation}, job.tolerance,
                       job.useSymmetry ? 1 : 0, r.tidySymmetry ? 1 : 0);
  qv::symmetry::mmnumdof(n, job.nop, group, job.order, job.ndof, job.nunique, m.uniq, m.NEQA, m.uniq2, jobStatus);
  if (jobStatus != 0) hfexits(&jobStatus, kSymmetrySetsFailed, -1);
  job.group = group3(group);

  if (fromArchive && previousGroup != "NO " && previousGroup != "C1 ") {
    // For a group outside the kept list the second character becomes the order, so a name CNV with
    // order 3 reads C3V; the kept names pass unchanged.
    auto withOrder = [&](std::string g, std::int32_t order) {
      static const char* const kept[] = {"CS ", "CI ", "DIH", "CIV", "OH ", "KH ", "S2N", "TD "};
      bool keep = false;
      for (const char* k : kept) keep = keep || sameGroup(g, k);
      if (!keep) g[1] = static_cast<char>('0' + order);
      return g;
    };
    // S2N gets twice the order as its digit: order 2 gives S4. The archive's name goes through
    // this step alone, and with this job's order.
    auto s2n = [&](std::string g) {
      if (sameGroup(g, "S2N")) g = std::string("S") + static_cast<char>('0' + 2 * job.order) + " ";
      return g;
    };
    const std::string mine = s2n(withOrder(job.group, job.order));
    const std::string theirs = s2n(previousGroup);
    // A difference is only reported and the job goes on; nothing is printed when the basis name
    // contains a plus sign.
    if (mine != theirs && job.basisName.find('+') == std::string::npos)
      jobPrintf("\n  Molecule (%3s) and archive (%3s) have different symmetry\n  Calculation proceeding\n\n",
                mine.c_str(), theirs.c_str());
  }

  // A C1 molecule goes back to its unturned coordinates: CZ3 is the copy setUpJob took of CZ2 just
  // before the call.
  if (sameGroup(job.group, "C1 ")) {
    std::copy(m.CZ3, m.CZ3 + 3 * n, m.workingXyz);
    std::copy(m.CZ1, m.CZ1 + 3 * n, m.CZ5);
    // The job runs in the input frame: the search's axis relabelling must not turn its gradient.
    const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(unit, unit + 9, job.orientation);
    // These flags change the job's own run record; runOptimisation later reads fixedFrame and then
    // asks for no symmetry search in each cycle.
    r.noSymmetry = true;
    r.fixedFrame = true;
  } else if (job.useSymmetry || r.tidySymmetry) {
    std::vector<int> work(static_cast<std::size_t>(qv::symmetry::kMaxOps + 3 * n));
    qv::symmetry::tidysym(n, job.nunique, m.uniq, job.nop, m.NEQA, m.PTRN, work.data(), m.workingXyz, job.tolerance);
    rotgeom(n, m.elementNumbers, job.orientation, m.CZ1, m.CZ5);
    // Tidying without symmetry keeps the tidied coordinates but runs the job as C1 with one
    // operation.
    if (!job.useSymmetry) {
      job.group = "C1 ";
      job.order = 1;
      job.nop = 1;
    }
  } else {
    job.group = "C1 ";
    job.order = 1;
    job.nop = 1;
  }
  // One operation leaves no symmetry to use, so it is switched off; CIV is the exception and keeps
  // it.
  if (!sameGroup(job.group, "CIV") && job.nop == 1) job.useSymmetry = false;
}

// Shell, primitive and basis-function estimates of the molecule's atoms.
void estimateDimensions(const JobRecord& job, std::int32_t& S, std::int32_t& P, std::int32_t& B) {
  struct Row {
    std::int32_t zmax, shells, prims, functions;
  };
  // An atom takes the first row whose zmax reaches its atomic number, so the rows must stay in
  // rising order; the last one catches all heavier elements.
  static const Row kRows[] = {{2, 5, 16, 7},    {10, 6, 24, 29},  {18, 8, 32, 33}, {36, 12, 40, 52},
                              {54, 18, 48, 62}, {86, 32, 56, 72}, {1 << 30, 40, 64, 82}};
  // The sums start from a small reserve. Water, with one atom from the second row and two from the
  // first, gives 1 + 6 + 5 + 5 = 17 shells, 81 primitives and 53 functions.
  std::int32_t shells = 1, prims = 25, functions = 10;
  for (std::int32_t i = 0; i < job.n; ++i) {
    const std::int32_t z = job.mol->elementNumbers[i];
    for (const Row& r : kRows)
      if (z <= r.zmax) {
        shells += r.shells;
        prims += r.prims;
        functions += r.functions;
        break;
      }
  }
  // The factors apply to the sums with their reserve: water goes to 34 shells, 243 primitives and
  // 106 functions.
  if (job.settings.run.roomForMore) {
    shells *= 2;
    prims *= 3;
    functions *= 2;
  }
  // The shared dimensions hold estimates only until setUpJob has the real basis. The limits handed
  // back are wider: for water without the extra room, S is 17 + 30 + 50 = 97, P is 581 and B is
  // 53.
  basisDimensions[0] = shells + 10 * job.n;
  basisDimensions[1] = prims;
  basisDimensions[2] = functions;
  S = shells + 10 * job.n + 50;
  P = prims + 500;
  B = functions;
}

// Grabs room for S shells and P primitives, then lets the start of the basis name choose who fills
// it: ABASIS goes to rdarcbas, XBASIS to genbas, any other name to buildStandardBasis. The three
// basis blocks stay with the job until releaseJobArrays.
void buildBasis(JobRecord& job, std::int32_t S, std::int32_t P) {
  MoleculeBlocks& m = *job.mol;
  qv::chem::BasisSet& b = job.basis;
  // Room is counted in words, five per shell record here and four per coefficient record below, so
  // a record that grows needs a larger factor.
  b.shells = qv::farray::F1<qv::chem::ShellRecord>(reinterpret_cast<qv::chem::ShellRecord*>(grabWords(5LL * S, "QV2 INFO")), S);
  b.exponents = qv::farray::F1<double>(grabWords(P, "QV2 EXX"), P);
  b.coefficients = qv::farray::F1<qv::chem::PrimCoefRecord>(reinterpret_cast<qv::chem::PrimCoefRecord*>(grabWords(4LL * P, "QV2 CXX")), P);
  b.maxShells = S;
  b.maxPrims = P;
  b.nshell = b.nprim = b.nbf = 0;
  const RunSettings& r = job.settings.run;
  if (job.basisName.starts_with("ABASIS")) {
    rdarcbas(job.basisName, b);
  } else if (!job.basisName.starts_with("XBASIS")) {
    const std::int32_t switches[2] = {r.pureD ? 1 : 0, r.sOnly ? 1 : 0};
    basis::buildStandardBasis(job.basisName, switches, job.n, m.elementNumbers, b);
  } else {
    double* exps = grabWords(P, "QV2 tEXX");
    double* coefs = grabWords(4LL * P, "QV2 tEXX");
    basis::genbas(
        *job.run, job.n, m.elementNumbers, r.pureD ? 1 : 0, b, qv::farray::F1<double>(exps, P),
        qv::farray::F1<qv::chem::PrimCoefRecord>(reinterpret_cast<qv::chem::PrimCoefRecord*>(coefs), P));
    freeWords(coefs);
    freeWords(exps);
  }
  // The name is brought back to fifteen characters, the width it had before the build, whatever
  // length it has now.
  job.basisName.resize(15, ' ');
}

// Compares the finished basis with the estimates and with the caller's limit; a count equal to its
// maximum passes. One-sided frequencies skip the three estimate checks but still have to meet the
// caller's limit.
void checkBasisLimits(const JobRecord& job, std::int32_t S, std::int32_t P, std::int32_t B, std::int32_t limit) {
  const qv::chem::BasisSet& b = job.basis;
  const bool forwardFrequencies = job.settings.run.frequencies && job.settings.frequencies.oneSided;
  if (!forwardFrequencies) {
    if (b.nshell > S) {
      jobPrintf("\n  ***ERROR*** Number of basis functions (%4d) exceeds maximum allowed (%4d).\n\n", b.nshell, S);
      stopWith(1);
    }
    if (b.nprim > P) {
      jobPrintf("\n  ***ERROR*** Number of Gaussians %4d Exceeds maximum allowed %4d\n\n", b.nprim, P);
      stopWith(1);
    }
    if (b.nbf > B) {
      jobPrintf("\n  ***ERROR*** Number of basis functions %4d Exceeds maximum allowed %4d\n\n", b.nbf, B);
      stopWith(1);
    }
  }
  if (b.nbf > limit) {
    jobPrintf("\n  ***ERROR*** Number of basis functions (%4d) exceeds maximum allowed (%4d).\n\n", b.nbf, limit);
    stopWith(1);
  }
}

void allocJobArrays(JobRecord& job) {
  const std::int32_t w = intsPerWord();
  const std::int64_t n = job.n, natmax = job.natmax, nbf = job.basis.nbf;
  // Words that hold n + 6 integers, with the added 1 covering a part-filled word: for n = 3 and
  // two integers per word, 9 / 2 + 1 = 5.5 is cut to 5 words, room for ten.
  const std::int64_t isz2 = static_cast<std::int64_t>((n + 6) / static_cast<double>(w) + 1.0);
  job.ICTYP = grabInts(isz2, "QV2 ICTYP");
  job.RCON = grabWords(n + 6, "QV2 RCON");
  job.SIGMA = grabWords(n + 6, "QV2 SIGMA");
  job.IC1 = grabInts(isz2, "QV2 IC1");
  job.IC2 = grabInts(isz2, "QV2 IC2");
  job.IC3 = grabInts(isz2, "QV2 IC3");
  job.IC4 = grabInts(isz2, "QV2 IC4");
  job.WORKA = grabWords(natmax, "QV2 WORKA");
  // Each block has the size of a packed triangle, 28 words for 7 functions, and is grabbed only
  // when an MP2 step follows.
  if (job.settings.run.mp2Level != 0) {
    job.P2A = grabWords(nbf * (nbf + 1) / 2, "QV2 P2A");
    job.P2B = grabWords(nbf * (nbf + 1) / 2, "QV2 P2B");
  }
  job.IC = grabWords(3 * natmax, "QV2 IC");
  job.IZ = grabWords(3 * natmax, "QV2 IZ");
  job.IG = grabWords(3 * natmax, "QV2 IG");
  job.GEO = grabWords(3 * natmax, "QV2 GEO");
  job.CGRD = grabWords(3 * natmax, "QV2 CGRD");
  for (double*& t : job.bfTables) t = grabWords(nbf, "QV2 IC");
  job.DXYZ = grabWords(18 * natmax + 18, "QV2 DXYZ");
}

// The owner's release of the job arrays and the basis, once the job has run.
void releaseJobArrays(JobRecord& job) {
  // The pointer passed in is cleared after its block goes back, so the job record keeps no address
  // of freed memory.
  auto release = [](auto*& p) {
    double* block = reinterpret_cast<double*>(p);
    freeWords(block);
    p = nullptr;
  };
  for (double*& t : job.bfTables) release(t);
  release(job.DXYZ);
  release(job.CGRD);
  release(job.GEO);
  release(job.IG);
  release(job.IZ);
  release(job.IC);
  release(job.P2B);
  release(job.P2A);
  release(job.WORKA);
  release(job.IC4);
  release(job.IC3);
  release(job.IC2);
  release(job.IC1);
  release(job.SIGMA);
  release(job.RCON);
  release(job.ICTYP);
  // The addresses are taken out before the basis is reset. release clears only these local
  // pointers, so the assignment at the end is what drops the views on the freed blocks.
  qv::chem::ShellRecord* shells = job.basis.shells.data();
  double* exponents = job.basis.exponents.data();
  qv::chem::PrimCoefRecord* coefficients = job.basis.coefficients.data();
  release(coefficients);
  release(exponents);
  release(shells);
  job.basis = qv::chem::BasisSet{};
}

}  // namespace

// The order of the steps matters: the dummy atoms go before the real atoms are counted, the
// multiplicity check comes before the settings, the settings before the symmetry frame, and the
// basis before the arrays, whose sizes use nbf. The job record lives only in this call and borrows
// mol, backendRun and qmmm, so nothing may keep a pointer to it after the return.
void setUpJob(qv::common::BackendRun& backendRun, std::int32_t natmax, const std::string& idLine, std::int32_t atomLimit, std::int32_t basisLimit,
              std::span<std::string> deck, std::int32_t lineCount, std::int32_t capacity, MoleculeBlocks& mol,
              std::int32_t& jobStatus, qmmm::QmmmState* qmmm) {
  JobRecord job;
  job.run = &backendRun;
  job.natmax = natmax;
  job.qmmm = qmmm;
  job.mol = &mol;
  job.idLine = idLine;
  DeckSettings& o = job.options;

  // The molecule and the options.
  mol.IANZ[0] = -1;
  // The reader writes straight into the molecule's blocks through these views, so there is nothing
  // to copy back.
  MoleculeArrays arrays{qv::farray::F1<std::int32_t>(mol.IANZ, mol.intSlots), qv::farray::F1<double>(mol.CZ1, 3LL * natmax),
                        qv::farray::F1<std::int32_t>(mol.MAPA, mol.intSlots)};
  std::int32_t line = 1;
  DeckHeader head;
  // The view of the deck spans at most capacity lines, even when lineCount is larger.
  rdmolin(DeckLines(deck.data(), static_cast<std::size_t>(std::min(lineCount, capacity))), lineCount, line, o,
          arrays, head);
  job.title = head.title;
  job.jobType = head.jobType;
  job.previousSearch = head.previousSearch;
  job.charge = head.charge;
  job.multiplicity = head.multiplicity;
  job.basisName = head.basisName;
  job.inputAtoms = head.inputAtoms;
  std::int32_t natoms = head.natoms;
  const std::int32_t fromArchive = head.fromArchive;
  const std::string previousGroup = head.previousGroup;
  job.title.resize(80, ' ');
  job.basisName.resize(15, ' ');
  job.labels.assign(static_cast<std::size_t>(std::max(natoms, job.inputAtoms)), std::string(8, ' '));
  rdlabels(natoms, job.labels);

  // The molecule reader keeps real atoms only; the copy keeps its map.
  rmdummy(natoms, mol.IANZ, mol.CZ1, job.n, mol.elementNumbers, mol.CZ2, mol.MAPA);
  if (job.n > atomLimit) {
    jobPrintf("\n  Number of atoms %4d exceeds maximum allowed %4d\n\n", job.n, atomLimit);
    const std::int32_t status = 1;
    hfexits(&status, "Too many atoms", -1);
  }

  std::int32_t propCount = 0;
  loadPropertyArchive(&propCount);
  // All slots start at 1 before rdfrozen runs; the optimiser later receives this array as its free
  // flags.
  for (std::int32_t i = 0; i < mol.intSlots; ++i) mol.FRZA[i] = 1;
  rdfrozen(job.n, qv::farray::F1<std::int32_t>(mol.FRZA, mol.intSlots), qv::farray::F1<const std::int32_t>(mol.MAPA, mol.intSlots),
           job.inputAtoms);
  // The kind settled here must be among the facts before jobSettings reads them, or the records
  // would keep the deck's choice.
  head.facts.scfKind =
      chkmult(head.request, job.charge, job.multiplicity, job.n, mol.elementNumbers, job.basisName);

  job.settings = jobSettings(o, *job.run, head.facts);
  const RunSettings& run = job.settings.run;
  job.checkOnly = run.checkOnly;
  printRunType(job);

  // A threshold of zero or less counts as not given and becomes 1.0e-5.
  job.tolerance = run.symmetryTolerance > 0.0 ? run.symmetryTolerance : 1.0e-5;
  job.useSymmetry = !run.noSymmetry;
  job.openShell = job.multiplicity > 1 || run.unrestricted;
  // Set aside before the symmetry search, because findPointGroup takes a C1 molecule back to this
  // copy.
  std::copy(mol.CZ2, mol.CZ2 + 3 * job.n, mol.CZ3);
  findPointGroup(job, previousGroup, fromArchive != 0, jobStatus);

  std::int32_t S = 0, P = 0, B = 0;
  estimateDimensions(job, S, P, B);
  buildBasis(job, S, P);
  checkBasisLimits(job, S, P, B, basisLimit);

  // Real counts now replace the estimates, except for the functions, which still build on B. With
  // 12 shells and 3 atoms N is 15, so the last three entries are 225, 3375 and 8.
  const std::int32_t N = job.basis.nshell + job.n;
  basisDimensions[0] = N;
  basisDimensions[1] = job.basis.nprim + job.n + 20;
  basisDimensions[2] = B + job.n + 10;
  basisDimensions[3] = N * N;
  basisDimensions[4] = N * N * N;
  basisDimensions[5] = (N + 1) / 2;

  allocJobArrays(job);
  qv::numeric::ssqeig_ab0(std::max(job.basis.nbf, job.basis.nprim) + 10);

  // The archive and the property archive hold one job's results: a property archive that cannot
  // be written puts the archive the job started with back.
  qv::exits::previousArchive().keepUntilEnd();
  dispatchJob(job, jobStatus);
  if (!qv::exits::previousPropertyArchiveKept()) finishPropertyArchive(&propCount);
  // The old property archive is still there, without this job's results: no success then.
  if (propCount == -2) {
    qv::exits::previousArchive().restore();
    // A job that has already failed keeps its own status; only one that would end as a success is
    // turned into a failure.
    if (abinitioExitStatus(jobStatus, false) == 0) {
      const std::int32_t status = 1;
      hfexits(&status, qv::common::unwrittenFileReason("property archive").c_str(), -1);
    }
  }
  releaseJobArrays(job);
}

}  // namespace qv::driver
