// Reading the job's archive: head, energies, Hessian.
#include "qv/property/job_archive.h"
#include "qv/common/logical_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "qv/common/messages.h"
#include "qv/io/archive_file.h"
#include "qv/posix/posix.h"
#include "qv/property/prop_stop.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {

// Turns the text archive of a job into the arrays and flags the properties back end works on.
// readJobArchive loads the whole file as lines and has parseArchiveHead decode the titles, counts
// and atoms. The other readers each search those same lines for their own heading, so they may run
// in any order, but only after the head, whose counts size their arrays. Damage in the head stops
// the run, while missing sections are mainly reported by return value.
bool begins(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Stage names the part of the head: 1 and 2 the titles, 3 the counts, 4 the line after them, 5 the
// atoms. Code -1 means the line is absent, 1 that its content was refused.
[[noreturn]] void badArchive(int stage, int code) {
  jobPrintf("\n   Error reading archive.  loc = %2d %5d\n\n", stage, code);
  propexit(1, "Bad archive");
}

// Reads one fixed-width number. A blank column, trailing text or a line that ends too early fails,
// and v may already be overwritten by then, so callers that tolerate a gap set their own default.
bool field(const std::string& line, std::size_t at, std::size_t width, double& v) {
  if (at >= line.size()) return false;
  std::string f = line.substr(at, width);
  // strtod does not know the Fortran exponent letter, so 1.5D+02 has to become 1.5E+02 first.
  for (char& c : f)
    if (c == 'D' || c == 'd') c = 'E';
  char* end = nullptr;
  v = std::strtod(f.c_str(), &end);
  if (end == f.c_str()) return false;
  while (*end == ' ') ++end;
  if (*end != '\0') return false;
  // strtod accepts the words nan and inf and returns infinity on overflow, so a clean parse is not
  // enough.
  if (!std::isfinite(v)) {
    jobPrintf("\n  The archive holds a value that is not a finite number\n");
    return false;
  }
  return true;
}

}  // namespace

// Values stand four to a line in 19-column fields: six values take two lines, 4 + 2. The index
// moves past every line touched, so a following call starts on a fresh line even when the last one
// was partly filled. A count of 0 consumes nothing.
bool readValueLines(const std::vector<std::string>& lines, std::size_t& at, double* values, std::int64_t count) {
  std::int64_t k = 0;
  while (k < count) {
    if (at >= lines.size()) return false;
    const std::string& l = lines[at++];
    for (int j = 0; j < 4 && k < count; ++j, ++k)
      if (!field(l, static_cast<std::size_t>(19 * j), 19, values[k])) return false;
  }
  return true;
}

// Needs a fresh JobArchive: wavefunction, pseudo and mulliken are written only when a rule
// matches, so old values would survive. The order matters, since later rules override what the
// titles or the basis name suggested.
void parseArchiveHead(JobArchive& a) {
  const auto& L = a.lines;
  if (L.size() < 1) badArchive(1, -1);
  a.title1 = L[0].substr(0, 80);
  const std::string& t = a.title1;
  a.dft = t.find("QUORVEL DENSITY FUNCTIONAL") != std::string::npos;
  a.intermediate = t.find("INTERMEDIATE ARCHIVE FILE") != std::string::npos;
  a.foreign = t.find("GAUSSIAN9") != std::string::npos;
  a.psgvb = !a.foreign && t.find("PS-GVB") != std::string::npos;
  if (t.find("Mulliken") != std::string::npos) {
    a.mulliken = true;
    a.foreign = a.psgvb = false;
  }
  if (t.find("QUORVEL MECHANICS") != std::string::npos || t.find("QUORVEL DENSITY") != std::string::npos)
    a.wavefunction = 0;
  if (L.size() < 2) badArchive(2, -1);
  a.title2 = L[1].substr(0, 80);
  if (L.size() < 3) badArchive(3, -1);
  std::string counts = L[2];
  counts.resize(std::max<std::size_t>(counts.size(), 75), ' ');
  if (!qv::io::parseArchiveCounts(counts, a.counts) || a.counts.natoms < 0) badArchive(3, 1);
  if (a.counts.progress != 0) jobPrintf(" Warning: archive flagged as incomplete ( %d )\n", a.counts.progress);
  // The driver counts valence electrons for atoms whose atomic number exceeds pseudo. With 18,
  // chlorine (17) keeps all its electrons and iron (26) does not.
  if (begins(a.counts.method, "MECH")) a.wavefunction = 0;
  else if (begins(a.counts.basisName, "LAV")) a.pseudo = 10;
  else if (begins(a.counts.basisName, "LACV")) a.pseudo = 18;
  const std::string& basis = a.counts.basisName;
  a.semiEmpirical = begins(basis, "MNDO") ? 0 : begins(basis, "PM3") ? 1 : begins(basis, "AM1") || begins(basis, "RM1") ? 2 : -1;
  a.kind = a.counts.frequencyLabel;
  a.kind.resize(4, ' ');
  if (a.kind == "FREQ" && a.intermediate) a.kind = "PART";
  if ((a.kind == "    " || a.kind == "PART") && a.counts.jobLabel.find("TSOPT") != std::string::npos) a.kind = "PART";
  // This fourth line must exist but is not decoded; the atoms start after it.
  if (L.size() < 4) badArchive(4, -1);
  const std::size_t n = static_cast<std::size_t>(a.counts.natoms);
  a.atoms.natoms = a.counts.natoms;
  a.atoms.z.assign(n, 0);
  a.atoms.coords.assign(3 * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (4 + i >= L.size()) badArchive(5, -1);
    const std::string& l = L[4 + i];
    char* end = nullptr;
    // Cut to three columns because the first coordinate starts right at column 3 and may touch the
    // atomic number.
    const std::string zf = l.substr(0, 3);
    const long zv = std::strtol(zf.c_str(), &end, 10);
    if (end == zf.c_str()) badArchive(5, 1);
    a.atoms.z[i] = static_cast<std::int32_t>(zv);
    for (std::size_t c = 0; c < 3; ++c)
      if (!field(l, 3 + 14 * c, 14, a.atoms.coords[3 * i + c]) ||
          !qv::io::usableCoordinate(a.atoms.coords[3 * i + c]))
        badArchive(5, 1);
  }
  // An ab initio archive may name its core potentials in a PSEUDOPT line.
  if (a.semiEmpirical == -1)
    for (std::size_t k = 4 + n; k < L.size(); ++k) {
      if (!begins(L[k], "PSEUDOPT")) continue;
      const std::string rest = L[k].substr(std::min<std::size_t>(8, L[k].size()), 124);
      char* end = nullptr;
      const long v = std::strtol(rest.c_str(), &end, 10);
      if (end == rest.c_str()) continue;  // unreadable: passed over
      // A negative number ends the search and leaves the threshold taken from the basis name in
      // force.
      if (v < 0) break;
      a.pseudo = static_cast<std::int32_t>(v);
      break;
    }
}

// A width of 0 keeps whole lines; otherwise each is cut to width. Existing content of lines is
// replaced once the file is open.
bool readTextLines(const std::string& path, std::vector<std::string>& lines, std::size_t width) {
  const int fd = qv::common::openJobFileForReading(path);
  if (fd < 0) return false;
  // From here the stream owns the descriptor and fclose closes both; only a failed fdopen leaves
  // it to be closed by hand.
  std::FILE* f = ::fdopen(fd, "r");
  if (!f) {
    ::close(fd);
    return false;
  }
  lines.clear();
  std::string cur;
  bool open = false;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    open = true;
    if (c == '\n') {
      lines.push_back(width > 0 ? cur.substr(0, width) : cur);
      cur.clear();
      open = false;
    } else {
      cur += static_cast<char>(c);
    }
  }
  // Keeps a last line that has no newline: "a\nb" gives two lines, "a\n" just one.
  if (open) lines.push_back(width > 0 ? cur.substr(0, width) : cur);
  std::fclose(f);
  return true;
}

bool readJobArchive(const std::string& path, JobArchive& a) {
  if (!readTextLines(path, a.lines)) return false;
  parseArchiveHead(a);
  return true;
}

// The first ENERGY heading decides; if the number below it is unreadable, no later heading is
// tried. The two blanks in the pattern keep out longer words that start the same way.
bool readArchiveEnergies(const JobArchive& a, double e[2]) {
  for (std::size_t i = 0; i < a.lines.size(); ++i)
    if (begins(a.lines[i], "ENERGY  ") || a.lines[i] == "ENERGY") {
      std::size_t at = i + 1;
      if (at < a.lines.size() && field(a.lines[at], 0, 19, e[0])) {
        // Zero stands for no second energy, and the driver then falls back on the first.
        if (!field(a.lines[at], 19, 19, e[1])) e[1] = 0.0;
        return true;
      }
      break;
    }
  jobPrintf("\n  ***ERROR***  Energy not found in Archive\n\n");
  return false;
}

// Returns 0 on success, 1 without a Hessian, 2 for a wrong dimension, 3 for an unfinished job and
// 4 for unreadable rows. H is untouched for codes 1 to 3 and partly filled for 4.
int readArchiveHessian(const JobArchive& a, std::int32_t n, std::vector<double>& H) {
  std::size_t at = 0;
  while (at < a.lines.size() && !begins(a.lines[at], "HESSIAN")) ++at;
  if (at == a.lines.size()) {
    jobPrintf("\n  No Hessian information found in Archive\n\n");
    return 1;
  }
  ++at;
  const std::int32_t dim = at < a.lines.size() ? std::atoi(a.lines[at].substr(0, 4).c_str()) : -1;
  if (dim != n) {
    jobPrintf("\n  Hessian in Archive incompatible with current system\n\n");
    return 2;
  }
  // An unfinished job leaves full rows; they are no lower triangle.
  if (a.counts.progress > 0) {
    jobPrintf("\n  Hessian in Archive incomplete\n\n");
    return 3;
  }
  ++at;
  const std::size_t N = static_cast<std::size_t>(n);
  H.assign(N * N, 0.0);
  std::vector<double> row(N);
  for (std::size_t i = 0; i < N; ++i) {
    // Row i holds i + 1 values and starts on a new line, so the fifth row takes two lines.
    if (!readValueLines(a.lines, at, row.data(), static_cast<std::int64_t>(i + 1))) {
      jobPrintf("\n  Hessian in Archive incompatible with current system\n\n");
      return 4;
    }
    for (std::size_t j = 0; j <= i; ++j) H[i + N * j] = H[j + N * i] = row[j];
  }
  return 0;
}

// Reads a triangle of nbf(nbf+1)/2 values, 10 for nbf = 4, on three lines. For an unrestricted job
// the BETA heading must follow directly; otherwise beta is left alone.
int readpostdens(const JobArchive& a, bool unrestricted, std::vector<double>& alpha, std::vector<double>& beta) {
  const std::int64_t nbf = std::max(a.counts.nbf, 0);
  const std::int64_t length = nbf * (nbf + 1) / 2;
  std::size_t at = 0;
  while (at < a.lines.size() && !begins(a.lines[at], "MP2DENS") && !begins(a.lines[at], "POSTHFDE")) ++at;
  if (at == a.lines.size()) return 1;
  ++at;
  alpha.assign(static_cast<std::size_t>(length), 0.0);
  if (!readValueLines(a.lines, at, alpha.data(), length)) return 1;
  if (!unrestricted) return 0;
  if (at >= a.lines.size() || !begins(a.lines[at], "BETA")) return 1;
  ++at;
  beta.assign(static_cast<std::size_t>(length), 0.0);
  return readValueLines(a.lines, at, beta.data(), length) ? 0 : 1;
}

// Each shell line holds five integers in 4-column fields. Each primitive then takes two lines, its
// exponent alone and its four coefficients, which land at 4p to 4p + 3.
bool readbasis(const JobArchive& a, ArchiveBasis& b) {
  auto missing = [] {
    jobPrintf("\n  ***ERROR***  Basis set not found on Archive\n\n");
    return false;
  };
  std::size_t at = 0;
  while (at < a.lines.size() && a.lines[at].rfind("BASIS", 0) != 0) ++at;
  if (at == a.lines.size()) return missing();
  ++at;
  b.nshell = a.counts.nshell;
  b.nprim = a.counts.nprim;
  b.shells.assign(5 * static_cast<std::size_t>(std::max(b.nshell, 0)), 0);
  for (std::int32_t s = 0; s < b.nshell; ++s, ++at) {
    if (at >= a.lines.size()) return missing();
    for (int k = 0; k < 5; ++k) {
      // The start is clamped because substr throws beyond the end; the empty field of a short line
      // then fails the number check.
      const std::string f = a.lines[at].substr(std::min(a.lines[at].size(), static_cast<std::size_t>(4 * k)), 4);
      char* end = nullptr;
      const long v = std::strtol(f.c_str(), &end, 10);
      if (end == f.c_str()) return missing();
      b.shells[static_cast<std::size_t>(5 * s + k)] = static_cast<std::int32_t>(v);
    }
  }
  b.exponents.assign(static_cast<std::size_t>(std::max(b.nprim, 0)), 0.0);
  b.coefficients.assign(4 * b.exponents.size(), 0.0);
  for (std::int32_t p = 0; p < b.nprim; ++p) {
    if (!readValueLines(a.lines, at, &b.exponents[static_cast<std::size_t>(p)], 1) ||
        !readValueLines(a.lines, at, &b.coefficients[4 * static_cast<std::size_t>(p)], 4))
      return missing();
  }
  return true;
}

// The energies are mandatory and their absence ends the run. Orbitals are read only when flag is 1
// on entry, and flag drops to 0 when they are missing or unreadable, so test it before using them.
void readwavefn(const JobArchive& a, bool unrestricted, ArchiveWave& w, std::int32_t& flag) {
  std::size_t at = 0;
  while (at < a.lines.size() && !(begins(a.lines[at], "ENERGY  ") || a.lines[at] == "ENERGY")) ++at;
  if (at == a.lines.size()) {
    jobPrintf("\n  ***ERROR***  Energy not found in Archive\n\n");
    propexit(1, "***ERROR***  Energy not found in Archive");
  }
  ++at;
  if (at >= a.lines.size() || !field(a.lines[at], 0, 19, w.energies[0])) propexit(1, "Bad archive");
  if (!field(a.lines[at], 19, 19, w.energies[1])) w.energies[1] = 0.0;
  ++at;
  if (flag != 1) return;
  const std::size_t nbf = static_cast<std::size_t>(std::max(a.counts.nbf, 0));
  // Capped at nbf because the coefficient array has room for nbf columns.
  const std::size_t nmo = std::min(static_cast<std::size_t>(std::max(a.counts.nmo, 0)), nbf);
  auto noWave = [&] {
    jobPrintf("\n   Wavefunction not found in Archive\n\n");
    flag = 0;
  };
  if (at < a.lines.size() && begins(a.lines[at], "GEOMETRY"))
    while (at < a.lines.size() && !begins(a.lines[at], "WAVEFUNC")) ++at;
  if (at >= a.lines.size() || !begins(a.lines[at], "WAVEFUNC")) return noWave();
  ++at;
  // The writer puts nbf orbital energies before the nmo coefficient columns.
  auto set = [&](std::vector<double>& e, std::vector<double>& c) {
    e.assign(nbf, 0.0);
    c.assign(nbf * nbf, 0.0);
    if (!readValueLines(a.lines, at, e.data(), static_cast<std::int64_t>(nbf))) return false;
    // Orbitals beyond nmo have no coefficient column, so their energies are cleared to match the
    // zero columns.
    for (std::size_t m = nmo; m < nbf; ++m) e[m] = 0.0;
    for (std::size_t m = 0; m < nmo; ++m)
      if (!readValueLines(a.lines, at, c.data() + m * nbf, static_cast<std::int64_t>(nbf))) return false;
    return true;
  };
  if (!set(w.alphaEnergies, w.alphaCoefs)) return noWave();
  if (!unrestricted) return;
  if (at >= a.lines.size() || !begins(a.lines[at], "BETA")) {
    jobPrintf("\n  ***ERROR***  No Beta MOs found in Archive\n\n");
    propexit(1, "***ERROR***  No Beta MOs found in Archive");
  }
  ++at;
  if (!set(w.betaEnergies, w.betaCoefs)) noWave();
}

}  // namespace qv::property
