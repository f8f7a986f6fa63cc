// General basis input: rdbasf reads the `basis` file, genbas parses its element paragraphs and
// gives every atom the shells of its element.
#include "qv/basis/basis_input.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "qv/basis/basis_print.h"
#include "qv/common/backend_run.h"
#include "qv/basis/basis.h"
#include "qv/io/deck_words.h"
#include "qv/chem/elements.h"
#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"

using qv::chem::BasisSet;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::chem::elementSymbols;
using qv::chem::kMaxShellPrimitives;
using qv::chem::kShellD;
using qv::chem::kShellL;
using qv::chem::kShellS;
using qv::chem::shellFunctionCount;
using qv::common::jobStop;
using qv::farray::F1;
using qv::io::nxtword;
using qv::io::wordint;
using qv::io::wordreal;

namespace qv::basis {

namespace {

constexpr int kUnit = 50;
constexpr int kMaxFileElement = 54;  // symbols are read for H to Xe

// The symbol of element z as the basis file writes it: upper case, blank-padded to two columns.
std::string fileSymbol(int z) {
  // A one-letter symbol gets a trailing blank, so "H" becomes "H " and compares equal to the
  // padded two-column word genbas cuts from the line.
  std::string s = elementSymbols[z];
  s.resize(2, ' ');
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Callers rely on this not returning: genbas goes on to use a looked-up element or a parsed value
// right after the check that calls it.
[[noreturn]] void inputError(std::initializer_list<std::string_view> lines) {
  basis::printLine("");
  basis::printLine("  Error in general basis set input");
  for (std::string_view l : lines) basis::printLine(l);
  basis::printLine("");
  jobStop(1);
}

// Comparing from position 0 is valid for a string of any length; one shorter than p, even an empty
// one, simply does not match.
bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// Words of one line through the deck reader's splitter; a word that reaches column 80 is the
// line's last.
class LineWords {
 public:
  // Only a view is kept, so the buffer line must outlive this object. genbas passes lines of buf,
  // which does not change once rdbasf has filled it.
  explicit LineWords(std::string_view line) : line_(line) {}
  bool next(std::string& word) {
    if (done_) return false;
    std::int32_t len = 0, eol = 0;
    nxtword(line_, col_, len, word, eol);
    if (len == 0) {
      done_ = true;
      return false;
    }
    word.resize(static_cast<std::size_t>(len));
    // The current word is still handed out; it is the following call that reports the end.
    if (eol == 1) done_ = true;
    return true;
  }

 private:
  std::string_view line_;
  std::int32_t col_ = 1;
  bool done_ = false;
};
double realOf(const std::string& w) { return wordreal(static_cast<std::int32_t>(w.size()), w); }

// The job's own `basis`, beside its deck: the working directory may belong to anyone. A link is
// not followed there; it reads as no file.
std::string basisFilePath(const qv::common::BackendRun& run) {
  // An empty job directory leaves the bare name "basis", which is then relative to the process's
  // working directory.
  std::string path = run.paths.jobDirectory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "basis";
}

bool isPlainFile(const std::string& path) {
  // lstat describes a link itself and not its target, so a symbolic link fails the regular-file
  // test just as a directory or a missing path does.
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The shells of one element lie next to each other in the shell list, from firstShell to
// firstShell + nshell - 1.
struct Element {
  int z, nshell, firstShell;  // firstShell: 0-based into the shell list
};
struct FileShell {
  int type, reduced, nprim, firstPrim;  // firstPrim: 1-based into the work arrays
};

}  // namespace

bool rdbasf(const common::BackendRun& run, std::vector<std::string>& buffer, std::int32_t first,
            std::int32_t& count) {
  buffer.assign(kBasisFileLines, std::string(80, ' '));
  fortio::OpenSpec spec;
  spec.status = fortio::Status::Old;
  spec.readOnly = true;
  const std::string path = basisFilePath(run);
  // The order matters: the open is tried only for a path that passed the file test. On this return
  // count keeps the caller's value.
  if (!isPlainFile(path) || fortio::open(kUnit, path, spec) != 0) return false;
  count = first;
  std::string rec, last;
  for (;;) {
    const fortio::IoStat st = fortio::readRecord(kUnit, rec);
    if (st == fortio::IoStat::End) break;
    if (st == fortio::IoStat::Error) return false;
    // Short records are padded and long ones cut at column 80, so rec[0] can be read even for an
    // empty record.
    rec.resize(80, ' ');
    if (rec[0] == '#' || rec[0] == '!') continue;
    if (count < kBasisFileLines) buffer[count] = rec;
    ++count;
    // The last kept line is tracked apart from the buffer, so the marker test below still sees it
    // when the buffer is full.
    last = rec;
  }
  // A file without kept lines leaves last empty, so it also gets the marker and count ends at
  // first + 1.
  if (!startsWith(last, "ENDBAS")) {
    if (count < kBasisFileLines) {
      buffer[count] = "ENDBAS";
      buffer[count].resize(80, ' ');
    }
    ++count;
  }
  return true;
}

void genbas(const common::BackendRun& run, std::int32_t natoms, const std::int32_t* atomicNumbers,
            std::int32_t pured, BasisSet& basis, F1<double> workExps, F1<PrimCoefRecord> workCoefs) {
  std::vector<std::string> buf;
  std::int32_t count = 0;
  if (!rdbasf(run, buf, 0, count)) inputError({"  Unable to find ENDBAS marker"});
  // The marker is counted too, so at most 399 lines including ENDBAS are parsed. This check also
  // keeps each buf[line - 1] below inside the buffer.
  if (count >= kBasisFileLines) {
    basis::printLine(" WARNING: Too many lines in basis set definition");
    jobStop(1);
  }
  std::vector<Element> elements;
  std::vector<FileShell> shells;
  int nwork = 0;
  int line = 0;  // last parsed line, 1-based
  std::string w;
  while (line < count - 1) {
    ++line;
    LineWords el(buf[line - 1]);
    if (!el.next(w))
      inputError({basis::formatString("  Unable to find atomic number or symbol on line %2d", line)});
    int z = 0;
    // Digits sort before 'A' in ASCII, so a word such as "6" is read as an atomic number and one
    // such as "C" as a symbol.
    if (static_cast<unsigned char>(w[0]) < 'A') {
      z = wordint(w);
    } else {
      // Only the first two characters are compared. "C" is padded to "C " and so matches carbon
      // but not calcium's "CA".
      std::string sym = w.substr(0, 2);
      sym.resize(2, ' ');
      for (int k = 1; k <= kMaxFileElement; ++k)
        if (sym == fileSymbol(k)) z = k;
      if (z == 0)
        inputError({"  Unable to recognize atomic symbol " + sym + " found",
                    basis::formatString("  on line %2d", line)});
    }
    if (!el.next(w)) inputError({basis::formatString("  Unable to find number of shells on line %2d", line)});
    const int nsh = wordint(w);
    // Recorded before the shells are read, so the present size of the list is the index of this
    // element's first shell.
    elements.push_back({z, nsh, static_cast<int>(shells.size())});
    // The "atom" number in the messages is this position of the paragraph in the file, not an
    // atomic number or an atom of the molecule.
    const int entry = static_cast<int>(elements.size());
    for (int is = 1; is <= nsh; ++is) {
      if (line >= count - 1)
        inputError({basis::formatString(
            "  Unexpected end of input encountered while reading shell %2d for atom %2d", is, entry)});
      ++line;
      LineWords sl(buf[line - 1]);
      if (!sl.next(w)) inputError({basis::formatString("  Unable to find shell type on line %2d", line)});
      FileShell fs{};
      if (w == "S") {
        fs.type = kShellS;
      } else if (w == "SP") {
        fs.type = kShellL;
      } else if (w == "P") {
        fs.type = kShellL;
        // A P shell is an L shell with the reduced flag set, which drops its s part.
        fs.reduced = 1;
      } else if (w == "D") {
        fs.type = kShellD;
        fs.reduced = pured;
      } else {
        inputError({basis::formatString("  Unrecognizable shell type given on line %2d", line)});
      }
      if (!sl.next(w))
        inputError({basis::formatString("  Unable to find number of gaussians on line %2d", line)});
      fs.nprim = wordint(w);
      if (fs.nprim > kMaxShellPrimitives || fs.nprim < 0)
        inputError({basis::formatString("  Shell %2d for atom %2d has %d gaussians; at most %d are supported",
                                        is, entry, fs.nprim, kMaxShellPrimitives)});
      // Taken before the primitives are read: the shell owns work entries firstPrim to firstPrim +
      // nprim - 1.
      fs.firstPrim = nwork + 1;
      for (int k = 0; k < fs.nprim; ++k) {
        if (line >= count)
          inputError({basis::formatString(
              "  Unexpected end of input encountered while reading shell %2d for atom %2d", is, entry)});
        ++line;
        LineWords pl(buf[line - 1]);
        if (!pl.next(w)) inputError({basis::formatString("  Unable to find exponent on line %2d", line)});
        // Tested before nwork is raised, because the arrays are 1-based and the next entry written
        // is nwork + 1.
        if (nwork >= workExps.size() || nwork >= workCoefs.size())
          inputError({basis::formatString("  More gaussians than the work arrays hold (%lld) on line %2d",
                                          static_cast<long long>(workExps.size()), line)});
        ++nwork;
        const double exponent = realOf(w);
        // Integral code indexes its tables by the exponents: only positive finite ones may pass.
        if (!(std::isfinite(exponent) && exponent > 0.0))
          inputError({basis::formatString(
              "  Shell %2d for atom %2d has an exponent that is not a positive number on line %2d", is, entry,
              line)});
        workExps(nwork) = exponent;
        PrimCoefRecord c{0.0, 0.0, 0.0, 0.0};
        double* place[3] = {&c.s, &c.p, &c.d};
        // Coefficients go by position, whatever the shell type: s, then p, then d. Under P the
        // line "0.8 0.0 1.0" gives exponent 0.8, s = 0 and p = 1; a D shell needs its value in the
        // third place. Columns left out stay zero.
        for (int m = 0; m < 3 && pl.next(w); ++m) *place[m] = realOf(w);
        if (!std::isfinite(c.s) || !std::isfinite(c.p) || !std::isfinite(c.d))
          inputError({basis::formatString(
              "  Shell %2d for atom %2d has a coefficient that is not a finite number on line %2d", is, entry,
              line)});
        workCoefs(nwork) = c;
        // This also stops a P line that gives a single coefficient, since that number landed in
        // the s place.
        if (fs.type == kShellL && c.p == 0.0)
          inputError({basis::formatString("  Shell %2d for atom %2d has a zero p coefficient on line %2d", is,
                                          entry, line)});
      }
      shells.push_back(fs);
    }
  }

  // Shells atom by atom, primitives copied in the same order.
  basis.nshell = 0;
  basis.nprim = 0;
  std::int32_t nbf = 0;
  for (std::int32_t ia = 1; ia <= natoms; ++ia) {
    const Element* e = nullptr;
    // The first paragraph for an element wins; a later one for the same element is parsed and
    // checked but not used.
    for (const Element& x : elements)
      if (x.z == atomicNumbers[ia - 1]) {
        e = &x;
        break;
      }
    if (e == nullptr)
      inputError({basis::formatString("  Basis set for atomic number %2d has not been specified",
                                      atomicNumbers[ia - 1])});
    for (int k = 0; k < e->nshell; ++k) {
      const FileShell& fs = shells[e->firstShell + k];
      // The start comes from the running count, which also includes primitives that did not fit,
      // so the totals returned are the sizes really needed.
      const std::int32_t first = basis.nprim + 1;
      if (basis.nshell < basis.maxShells)
        basis.shells(basis.nshell + 1) = ShellRecord{fs.type, fs.nprim, first, ia, fs.reduced};
      for (int m = 0; m < fs.nprim; ++m) {
        if (first + m <= basis.maxPrims) {
          basis.exponents(first + m) = workExps(fs.firstPrim + m);
          basis.coefficients(first + m) = workCoefs(fs.firstPrim + m);
        }
      }
      basis.nshell += 1;
      basis.nprim += fs.nprim;
      nbf += shellFunctionCount(fs.type, fs.reduced);
    }
  }
  basis.nbf = nbf;
  // When something did not fit, the counts point past the stored entries, so normalising would run
  // over the arrays' ends. The record is then left as it is for the caller's limit check.
  if (basis.nshell <= basis.maxShells && basis.nprim <= basis.maxPrims) normalizeBasis(basis, true);
}

}  // namespace qv::basis
