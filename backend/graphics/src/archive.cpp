/*
 * Reads a molecule archive from text into a GraphMolecule, together with an optional input deck
 * and stored atomic charges. A cursor walks the lines in file order, and the counts line read
 * first fixes how many atoms, shells, primitives and orbital values must follow. Counts are
 * compared with the lines left before the arrays are sized. Damaged geometry stops the run, while
 * damaged basis or orbital numbers are noted as a refusal that later requests can consult. The
 * last step derives the electron counts and has the density matrices built, so it needs the
 * orbitals and core charges in place.
 */
#include "qv/graphics/archive.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "qv/chem/elements.h"
#include "qv/common/job_dir.h"
#include "qv/graphics/density.h"
#include "qv/graphics/files.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/keywords/level.h"
#include "semiemp_basis.h"
#include "text_util.h"

namespace qv::graphics {

// Reads one four-character field. Fixed columns matter because full fields touch: in "12001300"
// column 0 gives 1200 and column 4 gives 1300. A blank field, or one past the end of the line,
// gives 0.
int32_t readFixedInt(const std::string& line, size_t column) {
  if (column >= line.size()) return 0;
  const std::string field = line.substr(column, 4);
  return std::atoi(field.c_str());
}

// strtod does not take the Fortran exponent letter, so "1.5D-03" has to become "1.5e-03" first.
// Every d in the line changes, so this suits lines of numbers and not lines of words.
void fixExponentLetters(std::string& line) {
  for (char& c : line)
    if (c == 'D' || c == 'd') c = 'e';
}

namespace {

// Reads up to `want` numbers from a line; the count read.
int scanFloats(const std::string& line, float* out, int want) {
  const char* p = line.c_str();
  int got = 0;
  while (got < want) {
    char* end = nullptr;
    // strtod skips leading blanks and leaves end at p when no number follows, which ends the scan.
    // It also accepts "nan" and "inf", so a successful read does not yet mean a usable value.
    const double v = std::strtod(p, &end);
    if (end == p) break;
    out[got++] = float(v);
    p = end;
  }
  return got;
}

// A cursor over the lines. As next is the 0-based index of the coming line, it is also the 1-based
// number of the one just read. At the end, get returns false and leaves the caller's string as it
// was.
struct Reader {
  std::vector<std::string> lines;
  size_t next = 0;
  bool get(std::string& out) {
    if (next >= lines.size()) return false;
    out = lines[next++];
    return true;
  }
  int number() const { return int(next); }  // 1-based number of the last line read
  size_t left() const { return lines.size() - next; }
};

// n values four to a line with a remainder line; orbital-energy messages when `messages`.
int readBlock(Reader& r, int n, float* out, bool messages, int orbitals, int basis, bool orbitalBlock,
              int orbital, int orbitalLines) {
  // Seven values make one full line and a rest of 3. Too few numbers on a line is an error, extra
  // ones are ignored, and n = 0 reads nothing.
  const int full = n / 4, rest = n % 4;
  std::string line;
  for (int l = 0; l < full; ++l) {
    if (!r.get(line)) return 1;
    fixExponentLetters(line);
    if (scanFloats(line, out + 4 * l, 4) != 4) {
      if (messages && !orbitalBlock) {
        jobPrintf("Error reading in wavefunction line %d\n", r.number());
        jobPrintf("...[%d %d %d]\n", orbitals, basis, 4 * l + 1);
        jobPrintf("...> %s\n", line.c_str());
      } else if (messages) {
        genericStdout("Error reading in orbitals of wavefunction\n");
        jobPrintf("--> line %d orb %d/%d, %d/%d\n", r.number(), orbital, orbitals + 1, l + 1,
                  orbitalLines + 2);
        jobPrintf("==> %s\n", line.c_str());
      }
      return 1;
    }
  }
  if (rest) {
    if (!r.get(line)) return 1;
    fixExponentLetters(line);
    if (scanFloats(line, out + 4 * full, rest) != rest) {
      if (messages && !orbitalBlock) jobPrintf("Error reading in wavefunction (%d)\n", rest);
      return 1;
    }
  }
  return 0;
}

// Rounds up to whole lines of four: 7 and 8 values both take 2 lines, 0 takes none.
int linesFor(int64_t n) { return int((n + 3) / 4); }

// Reads k orbital energies, then k orbitals of n coefficients, each orbital beginning on a new
// line. For k = 5 and n = 7 that takes 2 + 5 * 2 = 12 lines. Orbital o, counted from 0, ends up at
// orbitals[o * n].
int readOrbitalSet(Reader& r, GraphMolecule& m, std::vector<float>& energies, std::vector<float>& orbitals,
                   bool messages) {
  const int n = m.basisCount, k = m.orbitalCount;
  // Every value needs its line: refuse counts the file cannot hold before allocating.
  if (int64_t(linesFor(k)) + int64_t(k) * linesFor(n) > int64_t(r.left())) return 1;
  // Sized for the larger count while reading, then brought to n entries. Energies past the k that
  // were read are 0, so the array can be indexed by basis count.
  energies.assign(size_t(std::max(n, k)), 0.0f);
  if (int s = readBlock(r, k, energies.data(), messages, k, n, false, 0, 0)) return s;
  energies.resize(size_t(n));
  for (int i = k; i < n; ++i) energies[size_t(i)] = 0.0f;
  orbitals.assign(size_t(k) * size_t(n), 0.0f);
  for (int o = 0; o < k; ++o)
    if (int s = readBlock(r, n, orbitals.data() + size_t(o) * size_t(n), messages, k, n, true, o + 1, n / 4))
      return s;
  return 0;
}

std::string firstWord(const std::string& line) {
  const auto w = splitBlanks(line);
  return w.empty() ? std::string() : w[0];
}

// Compares exact upper case, so callers convert the word first.
bool isSemiEmpiricalWord(const std::string& w) {
  return w == "MNDO" || w == "MNDOD" || w == "AM1" || w == "PM3" || w == "PM3D" || w == "RM1";
}

bool isNumericalBasisWord(const std::string& basis) {
  const std::string b = toUpper(trim(basis));
  return b == "DN" || b == "DN*" || b == "DN**" || b == "DNP+";
}

// Bounds of the numbers a wave function may hold. Real archives stay far inside them; beyond
// them (or not finite) a number is damage, and grids from it would be garbage or not finite.
constexpr float kMaxCoordinate = 1.0e5f;    // bohr
constexpr float kMaxExponent = 1.0e10f;     // bohr^-2
constexpr float kMaxContraction = 1.0e12f;  // normalised coefficients of tight d and f shells stay below
constexpr float kMaxOrbitalValue = 1.0e6f;  // orbital and post-HF density coefficients, orbital energies

// The 0-based index of the first value that is not finite or not within [low, high], or -1.
long firstOutside(const std::vector<float>& values, float low, float high) {
  // The range test is negated because a NaN fails both comparisons; writing it as two "outside"
  // tests would let a NaN through.
  for (size_t i = 0; i < values.size(); ++i)
    if (!(values[i] >= low && values[i] <= high)) return long(i);
  return -1;
}

std::string numberText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

// The atom whose coordinates are damaged, as a message, or empty.
std::string coordinateRefusal(const GraphMolecule& m, const char* source) {
  const long bad = firstOutside(m.atoms.coords, -kMaxCoordinate, kMaxCoordinate);
  if (bad < 0) return {};
  // Three values per atom: index 7 gives 7 / 3 + 1, the third atom.
  return std::string("Atom ") + std::to_string(bad / 3 + 1) + " of the " + source + " has the coordinate " +
         numberText(m.atoms.coords[size_t(bad)]) + ", not a number of at most 1e5 bohr";
}

// Why the archive's basis and orbitals cannot be evaluated, or empty.
std::string waveFunctionNumberRefusal(const GraphMolecule& m) {
  // One row per array, tested in the order listed, and the first bad value ends the search. Arrays
  // that were never filled pass. The lower bound for exponents is the smallest normal positive
  // float, which refuses zero and negative values; the message shows that bound as 0.
  struct Check {
    const std::vector<float>* values;
    float low, high;
    const char* what;
    int perItem;  // values of one item (primitive, orbital), for the message
  } checks[] = {
      {&m.exponents, std::numeric_limits<float>::min(), kMaxExponent, "basis exponent of primitive", 1},
      {&m.contractions, -kMaxContraction, kMaxContraction, "contraction coefficient of primitive", 4},
      {&m.alphaEnergies, -kMaxOrbitalValue, kMaxOrbitalValue, "energy of alpha orbital", 1},
      {&m.alphaOrbitals, -kMaxOrbitalValue, kMaxOrbitalValue, "coefficient of alpha orbital",
       std::max(m.basisCount, 1)},
      {&m.betaEnergies, -kMaxOrbitalValue, kMaxOrbitalValue, "energy of beta orbital", 1},
      {&m.betaOrbitals, -kMaxOrbitalValue, kMaxOrbitalValue, "coefficient of beta orbital",
       std::max(m.basisCount, 1)},
      {&m.postHFAlpha, -kMaxOrbitalValue, kMaxOrbitalValue, "element of the alpha post-HF density, number", 1},
      {&m.postHFBeta, -kMaxOrbitalValue, kMaxOrbitalValue, "element of the beta post-HF density, number", 1},
  };
  for (const auto& c : checks) {
    const long bad = firstOutside(*c.values, c.low, c.high);
    if (bad < 0) continue;
    // perItem turns a value's index into the number of its item. Contractions come four to a
    // primitive, so index 9 is reported as primitive 9 / 4 + 1 = 3.
    return std::string("The archive's ") + c.what + " " + std::to_string(bad / c.perItem + 1) + " is " +
           numberText((*c.values)[size_t(bad)]) + ", outside " + numberText(c.low > 0 ? 0.0f : c.low) + " to " +
           numberText(c.high) + (c.low > 0 ? " (it must be positive)" : "");
  }
  // Energies must be finite but have no size limit, since a total energy grows with the molecule.
  if (!std::isfinite(m.energy) || !std::isfinite(m.energy2))
    return "The archive's energy is " + numberText(m.energy) + ", not a number";
  return {};
}

// Fills the charge and radius arrays that the property archive has. An absent property leaves its
// array empty and is no error, so the result is 0 in each case.
int loadCharges(GraphMolecule& m) {
  int32_t count = 0;
  qv::io::loadPropertyArchive(&count);
  if (count <= 0) return 0;
  // Each array has up to two names for its property, tried from left to right.
  const struct {
    std::vector<float>* field;
    const char* names[2];
  } pairs[] = {{&m.espCharges, {"CHELP", "ESPCHARGES"}},
               {&m.mullikenCharges, {"MULLIKEN", "MULCHARGES"}},
               {&m.naturalCharges, {"NPA", "NATCHARGES"}},
               {&m.mmCharges, {"MM_CHARGE", nullptr}},
               {&m.mmVdwRadii, {"MM_VDWRAD", nullptr}}};
  for (const auto& p : pairs)
    for (const char* name : p.names) {
      if (!name) continue;
      int32_t isText = 0;
      if (!qv::io::propDGetValue(name, &isText, 1, 1, 0, nullptr)) continue;
      p.field->resize(size_t(m.atoms.natoms));
      // The archive counts atoms from 1, the array from 0.
      for (int i = 0; i < m.atoms.natoms; ++i)
        (*p.field)[size_t(i)] = float(qv::io::propDGetDouble(name, i + 1, 1, 0, nullptr));
      // A charge or radius that is no number would spread through every potential built on it.
      if (const long bad = firstOutside(*p.field, -kMaxOrbitalValue, kMaxOrbitalValue); bad >= 0) {
        jobPrintf(" The property archive's %s of atom %ld is %s; those values are not used\n", name, bad + 1,
                  numberText((*p.field)[size_t(bad)]).c_str());
        p.field->clear();
      }
      // The first name found settles the matter: even when its values were just dropped as
      // damaged, the second name is not tried.
      break;
    }
  return 0;
}

// Takes the print level and the keep-files request from the deck, and for an abbreviated archive
// the atoms too. Returns 0, 1 for a deck that cannot be read or does not fit, or 4 for an element
// beyond 86.
int readDeck(GraphicsRun& run, GraphMolecule& m, const std::string& path) {
  std::string text;
  if (!readWholeFile(path, text, uint64_t(1) << 26)) {
    jobPrintf("Unable to fine input file '%s'\n", path.c_str());
    return 1;
  }
  Reader r;
  r.lines = splitLinesKeep(text);
  std::string line;
  while (r.get(line)) {
    const size_t at = line.find("PRINTLEV=");
    if (at != std::string::npos) {
      // The 9 skips the length of "PRINTLEV=". Text that is no number reads as 0, which leaves the
      // present level alone.
      const int n = std::atoi(line.c_str() + at + 9);
      if (n > 0) {
        m.deckPrintLevel = n;
        run.settings.printLevel = n;
      }
    }
    if (line.find("SAVEFILES") != std::string::npos) qv::common::setKeepFilesFlag();
    // A comment is a lone C or a C followed by a blank, so a keyword beginning with C is not
    // mistaken for one. The loop reads the leading comments and the first line after them, and
    // keywords count in both.
    const bool comment = !line.empty() && line[0] == 'C' && (line.size() == 1 || line[1] == ' ');
    if (!comment) break;
  }
  r.get(line);  // title
  r.get(line);  // charge and multiplicity
  // Other archives brought their own geometry, so the deck's atoms are left unread.
  if (m.kind != kAbbreviated) return 0;
  // Each atom needs a line of its own, so this stops a damaged count before it sizes the arrays.
  if (size_t(m.atoms.natoms) > r.left()) {
    jobPrintf("Bad read of coordiantes in input file \n > %s\n", "");
    return 1;
  }
  m.atoms.z.assign(size_t(m.atoms.natoms), 0);
  m.atoms.coreCharges.assign(size_t(m.atoms.natoms), 0);
  m.atoms.coords.assign(size_t(m.atoms.natoms) * 3, 0.0f);
  int stored = 0;
  // Counts stored atoms, not lines read: a line that is skipped below does not use up one of the
  // natoms places.
  while (stored < m.atoms.natoms) {
    if (!r.get(line)) {
      jobPrintf("Bad read of coordiantes in input file \n > %s\n", "");
      return 1;
    }
    int z = 0;
    float xyz[3];
    char* end = nullptr;
    long zl = std::strtol(line.c_str(), &end, 10);
    // No leading number means that the line may start with an element symbol instead.
    if (end == line.c_str()) {
      // Decks written by the application name the elements by their symbols.
      const auto words = splitBlanks(line);
      const std::string symbol = words.empty() ? std::string() : words[0];
      const int fromSymbol =
          symbol.empty() || symbol.size() > 3 ? -1 : qv::chem::atomName2Num(symbol.c_str());
      const bool dummy = equalsIgnoreCase(symbol, "X") || equalsIgnoreCase(symbol, "Du");
      if ((fromSymbol > 0 || dummy) && std::isalpha(static_cast<unsigned char>(symbol[0]))) {
        zl = fromSymbol;
        // Moves the scan position past the symbol, so that the coordinates are read from the same
        // place as after a number.
        end = const_cast<char*>(line.c_str()) + line.find(symbol) + symbol.size();
      }
    }
    if (end == line.c_str() || scanFloats(end, xyz, 3) != 3) {
      jobPrintf("Bad read of coordiantes in input file \n > %s\n", line.c_str());
      return 1;
    }
    z = int(zl);
    // Such a line still needs three readable coordinates, but it adds no atom.
    if (z < 1) continue;
    if (z > 86) return 4;
    m.atoms.z[size_t(stored)] = z;
    m.atoms.coreCharges[size_t(stored)] = z;
    // Deck coordinates are in angstrom and become bohr here, so 0.5 is stored as about 0.945.
    // Archive coordinates are stored without scaling.
    for (int c = 0; c < 3; ++c)
      m.atoms.coords[size_t(stored) * 3 + size_t(c)] = static_cast<float>(xyz[c] * 1.889726878);
    ++stored;
  }
  // END must follow the last expected atom. A deck with more atoms than the archive announces is
  // caught here instead of being cut short.
  if (!r.get(line) || line.compare(0, 3, "END") != 0) {
    jobPrintf("Bad atom count in input file at line %d iline\n > %s\n", r.number(), line.c_str());
    return 1;
  }
  // Runs after the conversion because the limit is in bohr.
  if (const std::string why = coordinateRefusal(m, "input file"); !why.empty()) {
    jobPrintf("%s\n", why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Returns 0 on success. The codes set here are 1 for a missing or malformed archive, 3 for
// impossible counts, 4 for an element out of range, 7 when a density matrix fails and 101 for a
// missing energy section; codes of the deck reader and the semi-empirical basis pass through. out
// is assigned on success alone, but the deck may already have changed the run's settings by the
// time of a failure.
int readGraphicsArchive(GraphicsRun& run, const ArchivePaths& paths, std::unique_ptr<GraphMolecule>& out) {
  std::string text;
  if (!readWholeFile(paths.archive, text, uint64_t(1) << 31)) {
    genericStdout("  Unable to find archive file\n");
    return 1;
  }
  Reader r;
  r.lines = splitLinesKeep(text);
  std::string line;
  // The counts are on the third line; the two before it are passed over.
  if (!r.get(line) || !r.get(line) || !r.get(line)) return 1;
  // Kept as a copy because line is reused for everything that follows.
  const std::string counts = line;
  auto m = std::make_unique<GraphMolecule>();
  m->atoms.natoms = readFixedInt(counts, 0);
  m->basisCount = readFixedInt(counts, 4);
  m->shellCount = readFixedInt(counts, 8);
  m->primitiveCount = readFixedInt(counts, 12);
  m->charge = readFixedInt(counts, 16);
  m->multiplicity = readFixedInt(counts, 20);
  m->orbitalCount = readFixedInt(counts, 24);
  // 0 marks a complete archive. -88 allows the geometry to be absent; other values are refused
  // once the geometry has been read.
  const int flag = readFixedInt(counts, 28);
  std::vector<std::string> words =
      counts.size() > 32 ? splitBlanks(counts.substr(32)) : std::vector<std::string>{};
  std::string method = words.size() > 0 ? words[0] : "";
  std::string basis = words.size() > 1 ? words[1] : "";
  // A method that fills its eight characters touches the basis name, and the split at blanks then
  // yields one word. A word of 13 characters is divided into 8 for the method and 5 for the basis.
  if (method.size() > 8) {
    basis = method.substr(8);
    method = method.substr(0, 8);
  }
  m->method = method;
  m->basisName = basis.substr(0, 31);
  if (m->atoms.natoms < 0 || m->basisCount < 0 || m->shellCount < 0 || m->primitiveCount < 0 ||
      m->orbitalCount < 0)
    return 3;
  // Energies are later kept with one entry per basis function, which leaves no room for more
  // orbitals than that.
  if (m->orbitalCount > m->basisCount) {
    jobPrintf("Archive lists %d orbitals over %d basis functions\n", m->orbitalCount, m->basisCount);
    return 3;
  }
  int levelFlags = 0;
  char ref[16], me[64], ex[64];
  keywords::splitLevel(method.c_str(), basis.c_str(), ref, me, ex, &levelFlags, 0, 0, 0, 0, 0);
  const bool semi = isSemiEmpiricalWord(toUpper(basis));
  if ((levelFlags & keywords::kLevelNumericalBasis) || isNumericalBasisWord(basis)) m->numericalBasis = true;
  m->kind = ((levelFlags & 1) || semi) ? kWaveFunction : kNoWaveFunction;

  // At the end of the file line would still hold the counts, so it is cleared before the
  // comparison.
  if (!r.get(line)) line.clear();
  if (line.compare(0, 6, "GEOMET") != 0) {
    if (flag != -88) {
      jobPrintf("Missing 'GEOMETRY' section in archive at line %d\n", 4);
      return 1;
    }
    // An abbreviated archive has no basis or orbitals here; its atoms are taken from the deck
    // further down.
    m->kind = kAbbreviated;
    m->basisCount = 0;
    m->orbitalCount = 0;
  } else {
    if (size_t(m->atoms.natoms) > r.left()) return 1;
    m->atoms.z.assign(size_t(m->atoms.natoms), 0);
    m->atoms.coreCharges.assign(size_t(m->atoms.natoms), 0);
    m->atoms.coords.assign(size_t(m->atoms.natoms) * 3, 0.0f);
    for (int a = 0; a < m->atoms.natoms; ++a) {
      if (!r.get(line)) return 1;
      char* end = nullptr;
      const long z = std::strtol(line.c_str(), &end, 10);
      float xyz[3];
      if (end == line.c_str() || scanFloats(end, xyz, 3) != 3) return 1;
      // Atomic number 0 is accepted and keeps its place in the list, unlike in the deck, where
      // such a line is skipped.
      if (z > 86 || z < 0) return 4;
      m->atoms.z[size_t(a)] = int(z);
      m->atoms.coreCharges[size_t(a)] = int(z);
      for (int c = 0; c < 3; ++c) m->atoms.coords[size_t(a) * 3 + size_t(c)] = xyz[c];
    }
    // Every request needs the atoms where they are: a damaged geometry stops the run.
    if (const std::string why = coordinateRefusal(*m, "archive"); !why.empty()) {
      jobPrintf("%s\n", why.c_str());
      return 1;
    }
    if (flag != 0 && flag != -88) {
      jobPrintf(" Archive not complete!  ErrFlag=%d\n", flag);
      return 1;
    }
    // A semi-empirical archive has no shell section at this point; its basis is built after the
    // energies are read.
    if (m->kind == kWaveFunction && !semi) {
      if (!r.get(line)) return 1;  // the basis keyword line
      // One line per shell and two per primitive. Dividing the lines left, rather than doubling
      // the count, avoids overflow.
      if (size_t(m->shellCount) > r.left() || size_t(m->primitiveCount) > r.left() / 2) return 1;
      m->shells.resize(size_t(m->shellCount));
      for (auto& s : m->shells) {
        if (!r.get(line)) return 1;
        int v[5];
        // Free format is tried first. Where fields touch, as in "   01001 100   1   3", it finds
        // four numbers instead of five, and the fixed columns then give 0, 1001, 100, 1 and 3.
        if (std::sscanf(line.c_str(), "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
          for (int f = 0; f < 5; ++f) v[f] = readFixedInt(line, size_t(4 * f));
        s = ShellRecord{v[0], v[1], v[2], v[3], v[4]};
      }
      // The shells must describe exactly the basis the counts line announces.
      int32_t functions = 0;
      bool fShells = false;
      for (const auto& s : m->shells) {
        // Primitives and atoms count from 1. A shell that starts at primitive 5 and has 3 of them
        // ends at 5 + 3 - 1 = 7, which must not exceed the primitive count. The sum is made in 64
        // bits so that a damaged number cannot wrap round.
        if (s.shellType < 0 || s.shellType > 3 || s.primitiveNumber < 1 || s.firstPrimitive < 1 ||
            int64_t(s.firstPrimitive) + s.primitiveNumber - 1 > m->primitiveCount || s.shellAtom < 1 ||
            s.shellAtom > m->atoms.natoms) {
          genericStdout("Archive basis shell out of range\n");
          return 1;
        }
        if (s.shellType == 3) fShells = true;
        functions += shellFunctionCount(s);
      }
      if (functions != m->basisCount) {
        jobPrintf("Archive shells give %d basis functions, the counts line %d\n", functions, m->basisCount);
        return 1;
      }
      // Recorded instead of returned, so reading goes on. This reason also takes precedence, as
      // the later check of the numbers runs only while the text is empty.
      if (fShells) m->waveFunctionRefusal = "Wave-function graphics of f shells are not supported";
      // Two numbers per atom: its first shell, counted from 1, and its number of shells less one.
      // Shells 4, 5 and 6 give 4 and 2, so the last shell is the sum of the two. An atom without
      // shells gets 0 and -1, which makes an empty range.
      m->atomShells.assign(size_t(m->atoms.natoms) * 2, 0);
      for (int a = 0; a < m->atoms.natoms; ++a) {
        int first = 0, cnt = 0;
        for (int s = 0; s < m->shellCount; ++s)
          if (m->shells[size_t(s)].shellAtom == a + 1) {
            if (!first) first = s + 1;
            ++cnt;
          }
        m->atomShells[size_t(a) * 2] = first;
        m->atomShells[size_t(a) * 2 + 1] = cnt - 1;
      }
      m->exponents.resize(size_t(m->primitiveCount));
      m->contractions.resize(size_t(m->primitiveCount) * 4);
      // The exponent stands on one line and its four coefficients on the next.
      for (int p = 0; p < m->primitiveCount; ++p) {
        if (!r.get(line)) return 1;
        fixExponentLetters(line);
        if (scanFloats(line, &m->exponents[size_t(p)], 1) != 1) return 1;
        if (!r.get(line)) return 1;
        fixExponentLetters(line);
        if (scanFloats(line, &m->contractions[size_t(p) * 4], 4) != 4) return 1;
      }
    }
    if (m->kind == kWaveFunction) {
      if (!r.get(line) || line.compare(0, 4, "ENER") != 0) return 101;
      if (!r.get(line)) return 1;
      fixExponentLetters(line);
      float e[2];
      if (scanFloats(line, e, 2) != 2) return 1;
      m->energy = e[0];
      m->energy2 = e[1];
      // Comes before the orbitals because readOrbitalSet takes its sizes from the molecule.
      if (semi) {
        if (int s = buildSemiEmpiricalBasis(*m, toUpper(basis))) return s;
      }
      if (!r.get(line)) return 1;  // the wave-function keyword line
      if (int s = readOrbitalSet(r, *m, m->alphaEnergies, m->alphaOrbitals, true)) return s;
      // What follows the alpha orbitals is optional. A BETA section lets the loop go on, a post-HF
      // density or an unknown word ends it, and a blank line is an error.
      while (r.get(line)) {
        const std::string w = firstWord(line);
        if (w.empty()) return 1;
        if (w == "BETA") {
          // The presence of this section, not the multiplicity, makes the molecule unrestricted.
          m->unrestricted = 1;
          if (readOrbitalSet(r, *m, m->betaEnergies, m->betaOrbitals, false)) return 1;
          continue;
        }
        if (w == "MP2DENS" || w == "POSTHFDENS") {
          // Packed lower triangle: 7 basis functions give 7 * 8 / 2 = 28 values.
          const int64_t size = int64_t(m->basisCount) * (m->basisCount + 1) / 2;
          if (linesFor(size) > int64_t(r.left())) return 1;
          m->postHFAlpha.assign(size_t(size), 0.0f);
          if (readBlock(r, int(size), m->postHFAlpha.data(), false, 0, 0, false, 0, 0)) return 1;
          // Looks at the next line without consuming it, since the beta part may be absent.
          if (r.left() && firstWord(r.lines[r.next]) == "BETA") {
            r.get(line);
            if (linesFor(size) > int64_t(r.left())) return 1;
            m->postHFBeta.assign(size_t(size), 0.0f);
            if (readBlock(r, int(size), m->postHFBeta.data(), false, 0, 0, false, 0, 0)) return 1;
          }
        }
        break;
      }
    }
  }
  // Damaged numbers of the basis or the orbitals refuse the requests that evaluate them; the
  // others (van der Waals surfaces, charge-model potentials, stored grids) still run.
  if (m->kind == kWaveFunction && m->waveFunctionRefusal.empty())
    m->waveFunctionRefusal = waveFunctionNumberRefusal(*m);
  // The deck comes after the archive because its reader needs the atom count and the kind found
  // above.
  if (!paths.deck.empty()) {
    if (int s = readDeck(run, *m, paths.deck)) return s;
  }
  // Needs the final atom count, which sizes the charge arrays.
  if (paths.readCharges) loadCharges(*m);

  if (m->kind != kWaveFunction) {
    m->basisCount = m->kind == kAbbreviated ? 0 : m->basisCount;
    m->alphaCount = m->betaCount = 0;
    // Without orbitals the "total" matrix is zero.
    const int savedBasis = m->basisCount;
    // A basis count of 0 makes makeDensityMatrix store a single zero and touch no orbitals. The
    // real count is put back afterwards.
    m->basisCount = 0;
    if (makeDensityMatrix("total", nullptr, *m, false, nullptr) != 0) return 7;
    m->basisCount = savedBasis;
    out = std::move(m);
    return 0;
  }
  const std::string bw = toUpper(basis);
  m->semiEmpiricalSet = (bw == "MNDO" || bw == "MNDOD") ? 0
                        : (bw == "AM1" || bw == "RM1")  ? 1
                        : (bw == "PM3" || bw == "PM3D") ? 2
                                                        : -1;
  int electrons = 0;
  for (int a = 0; a < m->atoms.natoms; ++a) {
    const int z = m->atoms.z[size_t(a)];
    // RM1 uses the core charges of AM1. Where the core charge differs from the atomic number, some
    // electrons are left out of the calculation, so the electron sum uses core charges; maxCoreZ
    // keeps the heaviest such atom.
    const int c = coreCharge(bw == "RM1" ? "AM1" : bw, z);
    m->atoms.coreCharges[size_t(a)] = c;
    if (c != z) m->maxCoreZ = std::max(m->maxCoreZ, z);
    electrons += c;
  }
  const int N = electrons - m->charge;
  const int X = N / 2;
  const int M = m->multiplicity;
  // A closed shell puts N / 2 pairs into the alpha orbitals and leaves the beta count alone. For
  // 10 electrons alphaCount is 5.
  if (!m->unrestricted) {
    m->alphaCount = X;
  } else if (M % 2 == 1) {
    // An odd multiplicity goes with an even number of electrons: 8 electrons as a triplet give X =
    // 4, so 5 alpha and 3 beta.
    m->alphaCount = X + (M - 1) / 2;
    m->betaCount = X - (M - 1) / 2;
  } else {
    // An even multiplicity goes with an odd number, which the halving rounds down: 9 electrons as
    // a quartet give X = 4, so 4 + 2 = 6 alpha and 4 + 1 - 2 = 3 beta.
    m->alphaCount = X + M / 2;
    m->betaCount = X + 1 - M / 2;
  }
  // The plain matrices are stored before the post-HF ones, which get names of their own. An
  // unrestricted molecule needs both post-HF parts, since total and spin combine the two.
  if (!m->unrestricted) {
    if (makeDensityMatrix("total", nullptr, *m, false, nullptr)) return 7;
    if (!m->postHFAlpha.empty() && makeDensityMatrix("total", nullptr, *m, true, nullptr)) return 7;
  } else {
    for (const char* n : {"alpha", "beta", "total", "spin"})
      if (makeDensityMatrix(n, nullptr, *m, false, nullptr)) return 7;
    if (!m->postHFAlpha.empty() && !m->postHFBeta.empty())
      for (const char* n : {"alpha", "beta", "total", "spin"})
        if (makeDensityMatrix(n, nullptr, *m, true, nullptr)) return 7;
  }
  out = std::move(m);
  return 0;
}

}  // namespace qv::graphics
