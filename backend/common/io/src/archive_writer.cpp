// The archive writer. The new archive is written beside the old one and renamed over it only once
// it is complete, so a full disk or a killed job leaves the previous archive whole.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/farray/farray.h"
#include "qv/fortio/fortio.h"
#include "qv/io/archive_file.h"
#include "qv/io/keyword_registry.h"
#include "qv/posix/posix.h"

using qv::common::jobPrintf;
using qv::common::deferSigterm;
using qv::common::restoreSigterm;

namespace qv::io {

namespace fio = qv::fortio;

namespace {

// Writes a complete archive to a temporary file and puts it in place of the old one only after
// every record and the close have succeeded. wrtarc runs the steps: SIGTERM is deferred, the
// temporary opened, head, orbitals and extras written through Out, and the result committed or
// abandoned. Out gathers write errors and non-finite values, so the section writers need no checks
// of their own. PreviousArchive can keep a second name for the old file, taken just before the
// commit, from which a later restore brings it back.
std::string fixed(std::string_view s, std::size_t width) {
  std::string t(s.substr(0, std::min(s.size(), width)));
  t.resize(width, ' ');
  return t;
}

// The width matches the readers' E19.10 fields. Even a negative value with a three-digit exponent
// takes 18 characters, so neighbouring values stay apart.
std::string e19(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%19.10E", v);
  return b;
}

// Writes records of unit 12 and remembers the first failure.
struct Out {
  int err = 0;
  bool nonFinite = false;  // a value that no reader would take back: the archive is not kept
  // After the first failure nothing more is written, and err keeps the code of that failure.
  void line(const std::string& s) {
    if (err == 0) err = fio::writeRecord(kArchiveUnit, s);
  }
  // Hands the value back unchanged so that it can sit inside a formatting expression; wrtarc acts
  // on the flag once all is written.
  double checked(double v) {
    if (!std::isfinite(v)) nonFinite = true;
    return v;
  }
  // Values four to a line, starting on a new line.
  void values(const double* v, std::int64_t n) {
    std::string s;
    for (std::int64_t i = 0; i < n; ++i) {
      s += e19(checked(v[i]));
      // With n = 6 a line goes out after the fourth and the sixth value; with n = 0 none does.
      if (i % 4 == 3 || i + 1 == n) {
        line(s);
        s.clear();
      }
    }
  }
};

// Works in the caller's array. A NaN fails the comparison and stays, so the later finiteness check
// still sees it.
void dropTiny(double* c, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (std::fabs(c[i]) < 1.0e-8) c[i] = 0.0;
}

std::string archiveGroup(std::string g, std::int32_t order) {
  g.resize(3, ' ');
  static const char* const kept[] = {"CS ", "CI ", "DIH", "CIV", "OH ", "KH ", "TD ", "   "};
  bool keep = false;
  for (const char* k : kept) keep = keep || g == k;
  // Puts the order of the principal axis in the second place: "CNV" with order 2 becomes "C2V".
  // The names in the list stay as they are, an order outside 0 to 9 changes nothing, and a 1 in
  // either of the first two places ends as "C1 ".
  if (!keep && order >= 0 && order <= 9) g[1] = static_cast<char>('0' + order);
  if (g[0] == '1' || g[1] == '1') g = "C1 ";
  return g;
}

}  // namespace

ArchiveRun archiveRun(const DeckSettings& o) {
  ArchiveRun r;
  r.restricted = o.scfKind == 0;
  r.mp2 = o.mp2Level != 0;
  r.allElectrons = o.allElectrons;
  r.transitionState = o.transitionState;
  r.constrained = o.constrain != 0;
  r.directScf = o.scfAlgorithm == 1;
  r.frequencies = o.freqMode > 0;
  r.printLevel = o.printLevel;
  return r;
}

// The labels come padded to their fields in the counts line. A constrained transition-state search
// of job type 3 gives "XTSOPT  "; the other job types give "NOOPT   ", which the merge of archives
// looks for.
void arclabels(std::int32_t jobType, const ArchiveRun& r, std::string& method, std::string& job,
               std::string& frequency) {
  const char* window = r.allElectrons ? "(FU)" : "(FC)";
  if (r.restricted)
    method = r.mp2 ? std::string("RMP2") + window : "RHF     ";
  else
    method = r.mp2 ? std::string("UMP2") + window : "UHF     ";
  if (jobType == 3) {
    if (r.constrained)
      job = r.transitionState ? "XTSOPT  " : "XOPT    ";
    else
      job = r.transitionState ? "TSOPT   " : "OPT     ";
  } else {
    job = "NOOPT   ";
  }
  const bool directMp2 = r.directScf && r.mp2;
  frequency = r.frequencies && !directMp2 ? "FREQ" : "    ";
}

namespace {

// The counts line and the geometry and basis sections.
void writeHead(Out& out, const ArchiveJob& job, const qv::chem::MoleculeView& mol,
               const qv::chem::BasisSet& basis, const ArchiveRun& run, std::int32_t nmo,
               const std::string& pointGroup, std::string_view methodLabel) {
  out.line(fixed(job.title1, 79));
  out.line(fixed(job.title2, 79));
  std::string method, jobLabel, freq;
  arclabels(job.jobType, run, method, jobLabel, freq);
  // A label from the caller replaces the method alone; job and frequency labels still follow the
  // run.
  if (!methodLabel.empty()) method = std::string(methodLabel);
  {
    std::string c;
    // Eight counts of four columns, then the texts with a blank before each. parseArchiveCounts
    // and the merge rely on these positions, so a changed width must be changed there too.
    for (std::int32_t v : {mol.natoms, basis.nbf, basis.nshell, basis.nprim, job.charge, job.multiplicity, nmo,
                           job.progress})
      c += fio::fmtI(v, 4);
    c += " " + fixed(method, 8) + " " + fixed(job.basisName, 15) + " " + fixed(jobLabel, 8) + " " + fixed(freq, 4) +
         " " + pointGroup;
    out.line(c);
  }
  out.line("GEOMETRY");
  for (std::int32_t i = 0; i < mol.natoms; ++i)
    out.line(fio::fmtI(mol.z[i], 3) + fio::fmtF(out.checked(mol.coords[3 * i]), 14, 7) +
             fio::fmtF(out.checked(mol.coords[3 * i + 1]), 14, 7) +
             fio::fmtF(out.checked(mol.coords[3 * i + 2]), 14, 7));

  // A semi-empirical wave function has no basis of shells: no BASIS section.
  if (basis.nshell == 0 && basis.nprim == 0) return;
  out.line("BASIS   ");
  for (std::int32_t s = 1; s <= basis.nshell; ++s) {
    const qv::chem::ShellRecord& r = basis.shells(s);
    out.line(fio::fmtI(r.type, 4) + fio::fmtI(r.nprim, 4) + fio::fmtI(r.firstPrim, 4) + fio::fmtI(r.atom, 4) +
             fio::fmtI(r.reduced, 4));
  }
  for (std::int32_t k = 1; k <= basis.nprim; ++k) {
    out.line(e19(basis.exponents(k)));
    const qv::chem::PrimCoefRecord& c = basis.coefficients(k);
    double w[4] = {c.s, c.p, c.d, c.fourth};
    // The tests are on squares: magnitudes below 1e-6 or above 1e6 are written as 0. Only the copy
    // in w changes, not the basis.
    for (double& x : w)
      if (x * x < 1.0e-12 || x * x > 1.0e12) x = 0.0;
    out.values(w, 4);
  }
}

// The energies and the wave function (tiny coefficients dropped in place).
void writeOrbitals(Out& out, const ArchiveOrbitals& orb, std::int32_t nbf, bool open, std::string_view basisName) {
  out.line("ENERGY  ");
  out.line(e19(out.checked(orb.energies[0])) + e19(out.checked(orb.energies[1])));
  const std::int32_t nmo = orb.nmo;
  // Widened to 64 bits before multiplying, and a negative nmo counts as 0.
  const std::int64_t coefCount = static_cast<std::int64_t>(nbf) * std::max<std::int32_t>(nmo, 0);
  auto orbitals = [&](const double* e, double* c) {
    out.values(e, nbf);
    dropTiny(c, coefCount);
    // Each orbital starts a new line: with nbf 6 it takes two lines, of four and two coefficients.
    for (std::int32_t m = 0; m < nmo; ++m) out.values(c + static_cast<std::int64_t>(m) * nbf, nbf);
  };
  out.line(fixed("WAVEFUNC", 8) + "    " + fixed(basisName, 15));
  orbitals(orb.alphaEnergies, orb.alphaCoefs);
  if (open) {
    // The same keyword also follows MP2DENS, so only its place after WAVEFUNC marks these as
    // orbitals.
    out.line("BETA    ");
    orbitals(orb.betaEnergies, orb.betaCoefs);
  }
}

// MP2 density, Hessian (the lower triangle unless the run failed) and the last cycle.
void writeExtras(Out& out, const ArchiveExtras& x, bool open, std::int32_t progress, std::string_view basisName) {
  if ((x.mp2Density & 1) != 0) {
    out.line("MP2DENS ");
    out.values(x.alphaDensity, x.densityLength);
    if (open) {
      out.line("BETA    ");
      out.values(x.betaDensity, x.densityLength);
    }
  }
  const std::int32_t nh = x.nh;
  if (nh > 0) {
    // A view with indices from 1 over the caller's Hessian, so the zeroing below changes that
    // array as well.
    qv::farray::F2<double> H(x.hessian, nh, nh);
    out.line(fixed("HESSIAN", 8) + "  " + fixed(basisName, 15));
    out.line(fio::fmtI(nh, 4));
    std::vector<double> row(static_cast<std::size_t>(nh));
    for (std::int32_t i = 1; i <= nh; ++i) {
      // A progress above 0 writes whole rows. Otherwise row i stops at the diagonal: row 5 holds
      // five values on two lines.
      const std::int32_t last = progress > 0 ? nh : i;
      for (std::int32_t j = 1; j <= last; ++j) {
        if (progress <= 0 && std::fabs(H(i, j)) < 1.0e-8) {
          H(i, j) = 0.0;
          H(j, i) = 0.0;  // the Hessian stays symmetric
        }
        row[static_cast<std::size_t>(j - 1)] = H(i, j);
      }
      out.values(row.data(), last);
    }
  }
  if (x.cycle > 0) {
    out.line("OPTCYC  ");
    out.line(" " + fio::fmtI(x.cycle, 5) + fio::fmtF(x.cycleValue1, 10, 6) + fio::fmtF(x.cycleValue2, 10, 6));
  }
}

// The common end of wrtarc's failures: it undoes the deferral of SIGTERM, sets the job status to 1
// and returns false for the caller to pass on. A new failure path must come through here or
// restore the signal itself.
bool unableToWrite(std::int32_t& jobStatus) {
  jobPrintf(" ** Unable to write Archive **\n");
  restoreSigterm();
  jobStatus = 1;
  return false;
}

}  // namespace

bool wrtarc(const ArchiveJob& job, const qv::chem::MoleculeView& molecule, const qv::chem::BasisSet& basis,
            const ArchiveRun& run, const ArchiveOrbitals& orbitals, const ArchiveExtras& extras,
            std::string& pointGroup, std::int32_t principalOrder, std::int32_t& jobStatus,
            std::string_view methodLabel, ArchiveWriteContext* context) {
  const std::string path = archivePath("ARCHIVE");
  if (context != nullptr) context->error = 0;
  deferSigterm();
  // The temporary keeps the old archive's permissions; a link where the archive belongs is refused.
  qv::posix::FileReplacement replacement;
  const int began = path.empty() || path == "-" ? ENOENT : qv::posix::beginReplace(path, replacement);
  if (began == 0) {
    ::close(replacement.fd);
    // The unit opens the temporary by name, so the descriptor is closed and marked as gone.
    replacement.fd = -1;
  }
  fio::OpenSpec spec;
  spec.status = fio::Status::Replace;
  spec.noFollow = true;
  const std::string& tmp = replacement.temporary;
  if (began != 0 || fio::open(kArchiveUnit, tmp, spec) != 0) {
    qv::posix::abandonReplace(replacement);
    if (began == ELOOP) jobPrintf(" Archive %s is a symbolic link, which is not followed\n", path.c_str());
    return unableToWrite(jobStatus);
  }

  const bool open = (job.unrestricted & 1) != 0;
  Out out;
  // The caller's string is changed too and keeps the name as archived.
  pointGroup = archiveGroup(pointGroup, principalOrder);
  writeHead(out, job, molecule, basis, run, orbitals.nmo, pointGroup, methodLabel);
  writeOrbitals(out, orbitals, basis.nbf, open, job.basisName);
  writeExtras(out, extras, open, job.progress, job.basisName);

  int err = out.err;
  // Buffered records may fail only when they are flushed, so the close counts as part of the
  // write; an earlier write error takes precedence.
  const int closeErr = fio::close(kArchiveUnit);
  if (err == 0) err = closeErr;
  if (out.nonFinite) {
    qv::posix::abandonReplace(replacement);
    jobPrintf("    Archive not written: a result is not a finite number\n");
    return unableToWrite(jobStatus);
  }
  if (err != 0) qv::posix::abandonReplace(replacement);
  else {
    // Must come before the commit: afterwards the path names the new archive and the old one could
    // no longer be linked.
    if (context != nullptr && context->previous != nullptr) context->previous->take(path);
    err = qv::posix::commitReplace(replacement);
  }
  if (err != 0) {
    // Set only when writing, closing or committing failed; it stays 0 when the temporary could not
    // be opened or a value was not finite.
    if (context != nullptr) context->error = err;
    jobPrintf("    Error completing Archive (disk full?)\n");
    return unableToWrite(jobStatus);
  }
  if (run.printLevel > 1) jobPrintf("\n    ** Archive file written **\n\n");
  restoreSigterm();
  return true;
}

// Acts once, on the first call while wanted. The old archive gets a second hard link, so its
// contents outlive the rename without being copied. existed_ stays false when the path holds no
// regular file.
void PreviousArchive::take(const std::string& path) {
  if (!wanted_ || taken_) return;
  taken_ = true;
  path_ = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  existed_ = true;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned seed = static_cast<unsigned>(::getpid());
  for (int attempt = 0; attempt < 64; ++attempt, seed = seed * 1103515245u + 12345u) {
    std::string name = path + ".";
    unsigned v = seed;
    // Six base-36 digits, lowest first: a seed of 100 gives 28 and then 2, so the name ends in
    // ".s20000". Only a name already in use leads to another attempt.
    for (int k = 0; k < 6; ++k, v /= 36) name += kDigits[v % 36];
    if (::link(path.c_str(), name.c_str()) == 0) {
      copy_ = name;
      return;
    }
    if (errno != EEXIST) break;
  }
  jobPrintf(" The archive of the previous run cannot be kept aside: %s\n", std::strerror(errno));
}

// Clearing wanted_ makes any later restore or drop do nothing. Without a take there is nothing to
// undo.
void PreviousArchive::restore() {
  if (!wanted_) return;
  wanted_ = false;
  if (!taken_) return;
  const char* path = path_.c_str();
  int rc = 0;
  if (!copy_.empty()) rc = ::rename(copy_.c_str(), path);
  else if (!existed_) rc = ::unlink(path) != 0 && errno != ENOENT ? -1 : 0;
  else rc = -1;  // no second name: the new archive stays, and the output says so
  if (rc != 0) jobPrintf(" The archive of the previous run could not be put back\n");
  else jobPrintf(" The archive of the previous run is put back\n");
}

// Removes just the second name; the archive at the path stays.
void PreviousArchive::drop() {
  if (!wanted_) return;
  wanted_ = false;
  if (!copy_.empty()) ::unlink(copy_.c_str());
}

}  // namespace qv::io
