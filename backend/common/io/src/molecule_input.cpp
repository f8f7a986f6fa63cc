// The molecule of the deck (or of the previous archive) and the multiplicity check.
#include "qv/io/molecule_input.h"

#include <algorithm>

#include "qv/io/archive_file.h"
#include "qv/chem/elements.h"
#include "qv/common/electron_counts.h"
#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"

using qv::chem::atomName2Num;
using qv::common::jobPrintf;
using qv::common::jobStop;

namespace qv::io {

namespace fio = qv::fortio;

namespace {

// Symbols H .. Rn name atoms in a deck; atomic numbers may go as far as the element tables.
constexpr std::int32_t kLastSymbol = 86;
// Elements above 86 can therefore be given only by number: atomOfWord takes 92 but refuses any
// symbol that maps beyond 86.
constexpr std::int32_t kLastAtomicNumber = 103;

// Deck lines are counted from 1. A line outside the deck comes back empty, so callers meet a
// missing line as a blank one and need no bounds check of their own.
std::string_view lineOf(DeckLines deck, std::int32_t lineCount, std::int32_t p) {
  if (p < 1 || p > lineCount || static_cast<std::size_t>(p) > deck.size()) return {};
  return deck[static_cast<std::size_t>(p - 1)];
}

std::string firstWord(std::string_view line) {
  std::int32_t c = 1, n = 0, eol = 0;
  std::string w;
  nxtword(line, c, n, w, eol);
  return w;
}

[[noreturn]] void tooManyAtoms(std::int64_t want, std::int64_t room) {
  jobPrintf("\n  Too many atoms for job: %lld (room for %lld)\n\n", static_cast<long long>(want),
            static_cast<long long>(room));
  jobStop(1);
}

// Returns the atomic number, or 0 for a placeholder that rdcarts leaves out of the molecule. The
// first character decides between number and symbol, so w must not be empty; k and realSoFar serve
// only the messages.
std::int32_t atomOfWord(const std::string& w, std::int32_t k, std::int32_t realSoFar) {
  const char c0 = w[0];
  if (c0 == '.' || c0 == '/' || (c0 >= '0' && c0 <= '9')) {
    const std::int32_t z = wordint(w);
    // Zero passes, so an atom written as 0 is a placeholder just like X.
    if (z < 0 || z > kLastAtomicNumber) {
      jobPrintf("\n  Atomic number %d on line %3d is not supported\n\n", z, k);
      jobStop(1);
    }
    return z;
  }
  std::string symbol(1, c0);
  // A second character counts only if it is a capital letter, which drops numbering: C12 gives C
  // and CL3 gives CL.
  if (w.size() > 1 && w[1] >= 'A' && w[1] <= 'Z') symbol.push_back(w[1]);
  if (symbol == "DU") {
    jobPrintf("%s\n", fio::listDirected({"Dummy atom (", realSoFar + 1, ") not supported."}).c_str());
    jobStop(1);
  }
  // Only the bare X is a placeholder; XE has two letters by now and goes on to the element lookup.
  if (symbol == "X" || symbol == "-") return 0;
  const int z = atomName2Num(symbol.c_str());
  if (z < 1 || z > kLastSymbol) {
    jobPrintf("\n  Unable to identify atom type %-2.2s in atomic symbol %-5.5s(%2d)\n", symbol.c_str(),
              w.c_str(), k);
    jobStop(1);
  }
  return z;
}

// The archive unit is closed before the stop, so every failed read in readArchiveGeometry can end
// here.
[[noreturn]] void badArchiveGeometry() {
  jobPrintf("\n  Unable to read the geometry of the previous archive\n\n");
  fio::close(kPrevArcUnit);
  jobStop(1);
}

// Geometry of the previous archive (bohr) into the molecule; its atom count.
std::int32_t readArchiveGeometry(MoleculeArrays& m) {
  std::string rec;
  // Two records are passed over; the third starts with the atom count in four columns, a fourth is
  // passed over below, and then comes one record for each atom.
  for (int i = 0; i < 2; ++i)
    if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok) badArchiveGeometry();
  std::int32_t natoms = 0;
  if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok ||
      fio::readFields(rec, "(I4)", {&natoms}) != fio::IoStat::Ok || natoms < 0)
    badArchiveGeometry();
  // Both arrays are checked before anything is stored. The room reported is the smaller one: 100
  // atomic numbers with 240 coordinates leave room for 80 atoms.
  if (natoms > m.atomicNumbers.size() || 3LL * natoms > m.coords.size()) {
    fio::close(kPrevArcUnit);
    tooManyAtoms(natoms, std::min<std::int64_t>(m.atomicNumbers.size(), m.coords.size() / 3));
  }
  if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok) badArchiveGeometry();
  for (std::int32_t i = 1; i <= natoms; ++i) {
    std::int32_t z = 0;
    double x = 0, y = 0, zc = 0;
    if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok ||
        fio::readFields(rec, "(I3,3F14.7)", {&z, &x, &y, &zc}) != fio::IoStat::Ok)
      badArchiveGeometry();
    if (!usableCoordinate(x) || !usableCoordinate(y) || !usableCoordinate(zc)) {
      jobPrintf("\n  Atom %d of the previous archive has a coordinate that is no number or out of range\n\n",
                i);
      fio::close(kPrevArcUnit);
      jobStop(1);
    }
    m.atomicNumbers(i) = z;
    m.coords(3 * i - 2) = x;
    m.coords(3 * i - 1) = y;
    m.coords(3 * i) = zc;
  }
  fio::close(kPrevArcUnit);
  return natoms;
}

}  // namespace

// Works in two passes: it looks for ENDCART first and only then reads the atoms before it. Without
// ENDCART it returns with natoms 0 and line unchanged, and the caller decides what that means.
// natoms counts real atoms, inputAtoms also the placeholders.
void rdcarts(DeckLines deck, std::int32_t lineCount, std::int32_t& line, std::int32_t& natoms,
             MoleculeArrays& m, std::int32_t readCoords, std::int32_t* inputAtoms) {
  natoms = 0;
  if (inputAtoms != nullptr) *inputAtoms = 0;
  std::int32_t e = 0;
  for (std::int32_t p = std::max<std::int32_t>(line, 1); p <= lineCount; ++p) {
    if (firstWord(lineOf(deck, lineCount, p)) == "ENDCART") {
      e = p;
      break;
    }
  }
  if (e == 0) return;
  const std::int32_t first = std::max<std::int32_t>(line, 1);
  // Checked once for all input lines, placeholders included, so that every atomMap(k) below is
  // within range.
  if (e - first > m.atomMap.size()) tooManyAtoms(e - first, m.atomMap.size());

  std::int32_t r = 0;
  std::string w;
  for (std::int32_t p = first; p < e; ++p) {
    const std::int32_t k = p - first + 1;
    const std::string_view text = lineOf(deck, lineCount, p);
    std::int32_t c = 1, n = 0, eol = 0;
    nxtword(text, c, n, w, eol);
    if (n == 0) {
      jobPrintf("\n  Unable to find atomic number on line %3d\n\n", k);
      jobStop(1);
    }
    const std::int32_t z = atomOfWord(w, k, r);
    if (z == 0) {
      // The map leads from input line to atom, with -1 for a placeholder: C, X, H gives 1, -1, 2.
      // The rest of a placeholder's line is not read.
      m.atomMap(k) = -1;
      continue;
    }
    ++r;
    if (r > m.atomicNumbers.size() || (readCoords != 0 && 3LL * r > m.coords.size()))
      tooManyAtoms(r, std::min<std::int64_t>(m.atomicNumbers.size(), m.coords.size() / 3));
    m.atomMap(k) = r;
    m.atomicNumbers(r) = z;
    // In this mode only atomic numbers and the map come from the deck, and coordinates already in
    // m stay as they are.
    if (readCoords == 0) continue;
    for (std::int32_t xyz = 1; xyz <= 3; ++xyz) {
      // Once the line's end has been reported there is no further word to fetch; n = 0 sends this
      // case to the same message as an empty result.
      if (eol == 1) n = 0;
      else nxtword(text, c, n, w, eol);
      if (n == 0) {
        jobPrintf("\n  Unable to find coordinate number %3d on line %3d\n\n", xyz, k);
        jobStop(1);
      }
      const double x = wordreal(n, w);
      if (!usableCoordinate(x)) {
        jobPrintf("\n  Coordinate number %3d on line %3d is no number or out of range\n\n", xyz, k);
        jobStop(1);
      }
      m.coords(3 * (r - 1) + xyz) = x;
    }
  }
  natoms = r;
  if (inputAtoms != nullptr) *inputAtoms = e - first;
  line = e + 1;
}

// Returns -1 when no archive opens, which differs from an archive with 0 atoms. Damaged contents
// stop the job.
std::int32_t rdprevgeom(MoleculeArrays& m) {
  if (!openPreviousArchive()) return -1;
  return readArchiveGeometry(m);
}

// Gives the group from columns 73 to 75 of the third record, always three characters wide. "NO "
// means no readable archive, while a blank field is an archive without symmetry, "C1 ". rdmolin
// compares with "NO " including its blank.
void peekpg(std::string& group) {
  group = "NO ";
  if (!openPreviousArchive()) return;
  std::string rec, g;
  if (fio::readRecord(kPrevArcUnit, rec) == fio::IoStat::Ok &&
      fio::readRecord(kPrevArcUnit, rec) == fio::IoStat::Ok &&
      fio::readRecord(kPrevArcUnit, rec) == fio::IoStat::Ok &&
      fio::readFields(rec, "(T73,A3)", {&g}) == fio::IoStat::Ok) {
    g.resize(3, ' ');
    group = g == "   " ? "C1 " : g;
  }
  fio::close(kPrevArcUnit);
}

// Takes columns 59 to 66 of the third record and trims the blanks. A missing archive or a failed
// read gives an empty string and never stops the job.
std::string peekSearch() {
  if (!openPreviousArchive()) return {};
  std::string rec, label;
  if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok || fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok ||
      fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok || fio::readFields(rec, "(T59,A8)", {&label}) != fio::IoStat::Ok)
    label.clear();
  fio::close(kPrevArcUnit);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  while (!label.empty() && label.front() == ' ') label.erase(0, 1);
  return label;
}

// Reads the deck in its fixed order: keywords, title, charge and multiplicity, atoms. line moves
// along with it, and the keywords must come first because they decide whether the archive is used.
void rdmolin(DeckLines deck, std::int32_t lineCount, std::int32_t& line, DeckSettings& o, MoleculeArrays& m,
             DeckHeader& h) {
  std::string &title = h.title, &basisName = h.basisName, &previousGroup = h.previousGroup;
  std::int32_t &jobType = h.jobType, &charge = h.charge, &multiplicity = h.multiplicity, &natoms = h.natoms,
               &fromArchive = h.fromArchive;
  std::int32_t* inputAtoms = &h.inputAtoms;
  lineCount = std::min<std::int32_t>(lineCount, static_cast<std::int32_t>(deck.size()));
  previousGroup = "NO ";
  h.previousSearch.clear();
  fromArchive = 0;
  natoms = 0;
  h.facts = DeckFacts{};
  std::int32_t count = 0;
  std::vector<OptionWord> words;
  rdopts(deck, lineCount, line, kOptionWordCapacity, count, words);
  rdkeys(count, words, jobType, basisName, o);
  // asked refers to the copy in the header, so later findings do not alter the request; they go to
  // h.facts.
  const DeckRequest& asked = h.request = deckRequest(o);

  // The orbitals of the previous archive start the SCF unless the deck asks for the core or Huckel guess.
  if (asked.readGeometry || asked.guessFromArchive || asked.hessianFromArchive) {
    fromArchive = 1;
    peekpg(previousGroup);
  }
  // An OPT without a HESS word or transition-state search uses a previous archive if one can be
  // read, and "NO " is the sign that none can.
  if (jobType == 3 && !asked.hessianGiven && !asked.transitionState) {
    peekpg(previousGroup);
    if (previousGroup != "NO ") {
      // The archive's Hessian if it has one: an energy job's archive has none, and an OPT after it
      // starts from the guess (HESS=READ, 7, would stop on the missing section).
      h.facts.archiveHessian = true;
      fromArchive = 1;
    }
  }

  title = std::string(lineOf(deck, lineCount, line));
  title.resize(kDeckColumns, ' ');
  jobPrintf("\n  %-75.75s\n", title.c_str());
  ++line;

  {
    const std::string_view text = lineOf(deck, lineCount, line);
    std::int32_t c = 1, n = 0, eol = 0;
    std::string w;
    auto missing = [] {
      jobPrintf("\n  Charge and spin multiplicity are not on the line following the title\n\n");
      jobStop(1);
    };
    nxtword(text, c, n, w, eol);
    if (n == 0) missing();
    charge = wordint(w);
    if (eol == 1) n = 0;
    else nxtword(text, c, n, w, eol);
    if (n == 0) missing();
    multiplicity = wordint(w);
    // Recorded as a fact and not in the settings, since it follows from the multiplicity and not
    // from a keyword.
    if (asked.mp2 && multiplicity > 1) h.facts.numericalGradient = true;
  }

  if (asked.readGeometry) h.previousSearch = peekSearch();
  // The archive is read first; the deck's atoms then go over the same arrays with readCoords 0, so
  // the archive's coordinates survive. If the archive does not open, the deck's own coordinates
  // are read below.
  if (fromArchive == 1 && openPreviousArchive()) {
    const std::int32_t archived = readArchiveGeometry(m);
    h.facts.coordinatesInBohr = true;
    ++line;
    rdcarts(deck, lineCount, line, natoms, m, 0, inputAtoms);
    // Placeholders are not in natoms, so they don't disturb the comparison with the archive.
    if (natoms == 0 || natoms != archived) {
      jobPrintf("%s\n", fio::listDirected({"input and prev. archive are inconsistent", archived, natoms}).c_str());
      jobStop(1, "input and prev. archive are inconsistent");
    }
    return;
  }
  ++line;
  rdcarts(deck, lineCount, line, natoms, m, 1, inputAtoms);
  if (natoms == 0) {
    jobPrintf("\n  Unable to find Z-matrix or Cartesian input\n\n");
    jobStop(1);
  }
}

// Checks charge and multiplicity against the electron count and returns the SCF kind, 0 restricted
// or 1 unrestricted. multiplicity may be replaced when MSTATE was given.
std::int32_t chkmult(const DeckRequest& asked, std::int32_t charge, std::int32_t& multiplicity,
                     std::int32_t natoms, const std::int32_t* Z, const std::string&) {
  const common::ElectronCounts counts = common::electronCounts(natoms, Z, charge, 1, 0);
  const std::int64_t nel = counts.electrons;
  if (nel < 0) {
    jobPrintf("\n  %s\n\n", common::electronCountProblem(counts, 1).c_str());
    jobStop(1);
  }
  const bool even = nel % 2 == 0;
  std::int32_t kind = asked.scfKind;
  if (even) {
    // The undecided kind 2 becomes restricted for an even count, while an explicit 1 stays. An odd
    // count can't be restricted: kind 0 stops, and the rest become 1.
    if (kind == 2) kind = 0;
  } else if (kind == 0) {
    jobPrintf("\n  Number of electrons incompatible with RHF procedure\n\n");
    jobStop(1);
  } else {
    kind = 1;
  }
  if (asked.mstate != 0) {
    // With mstate -1 this gives 1 for an even count and 2 for an odd one; -2 gives -1 or 0, which
    // the test below refuses. The sum is done in 64 bits so that a large negative code can't
    // overflow.
    const std::int64_t m = 2LL * asked.mstate + 2 + (even ? 1 : 2);
    multiplicity = static_cast<std::int32_t>(std::max<std::int64_t>(m, INT32_MIN));
  }
  // More unpaired electrons than electrons leaves a negative beta count.
  if (multiplicity < 1 || (multiplicity % 2 == 0) == even ||
      common::electronCounts(natoms, Z, charge, multiplicity, 1).nbeta < 0) {
    // An even electron count needs an odd multiplicity and the reverse: 10 electrons allow 1 or 3
    // but not 2. Two electrons with multiplicity 5 pass the parity test but would need four
    // unpaired ones.
    jobPrintf("\n  Specified multiplicity is impossible in this molecule\n\n");
    jobStop(1);
  }
  // Unpaired electrons force the unrestricted kind even when restricted was asked for: RHF with 10
  // electrons and multiplicity 3 returns 1.
  if (multiplicity > 1) kind = 1;
  return kind;
}

}  // namespace qv::io
