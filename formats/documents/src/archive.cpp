// Archive and property-archive readers: results of a job back into the molecule.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "doc_text.h"
#include "qv/documents/moldoc.h"
#include "qv/formats/structure_text.h"
#include "qv/jobs/keywords.h"

using qv::formats::ReadStructure;
using qv::formats::SaveStructure;
using qv::formats::kErrBadParam;
using qv::formats::kErrCancelled;
using qv::formats::kErrNotOpen;
using qv::formats::kTextEnded;
using qv::jobs::IsMethod;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::WriteHeaderRecordPOSIX;
using qv::molfile::kMolSectionAbsent;
using qv::molfile::kSecArchive;
using qv::molfile::kSecPropArc;
using qv::molecule::CenterRecord;
using qv::molecule::EnergyRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::GetQVStringLen;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

namespace qv::documents {
namespace {

constexpr double kBohrPerAngstrom = 1.889726878;
constexpr double kKcalToHartree = 0.0015936001;

// Looks for the letters at any offset and in either case, so "-NaN" and "nan(0x1)" both count. The
// test has to come before the numbers are parsed, because sscanf accepts nan as a valid %lf value.
// Writing i + 3 <= size also keeps lines under three characters out of the loop.
bool hasNan(const std::string& line) {
  for (size_t i = 0; i + 3 <= line.size(); ++i)
    if (::strncasecmp(line.c_str() + i, "nan", 3) == 0) return true;
  return false;
}

bool containsNoCase(const std::string& text, const char* word) {
  const size_t n = std::strlen(word);
  for (size_t i = 0; i + n <= text.size(); ++i)
    if (::strncasecmp(text.c_str() + i, word, n) == 0) return true;
  return false;
}

// The level of theory of the archive's method and basis words: bit 0 quantum method, bit 1 two
// energies, bit 2 semi-empirical.
int parseLevel(const std::string& method, const std::string& basis) {
  // Force-field names are tried first, and in either word, because the archive may give the name
  // as method or as basis. For example, method "PM3" yields 1 | 4 = 5, while a method that
  // IsMethod puts in family 5 yields 1 | 2 = 3, which makes readArchive keep a second energy.
  for (const char* w : {"SYBYL", "MMFF", "MMFFAQ", "MM2", "MM"})
    if (::strcasecmp(basis.c_str(), w) == 0 || ::strcasecmp(method.c_str(), w) == 0) return 0;
  for (const char* w : {"AM1", "PM3", "MNDO"})
    if (::strcasecmp(basis.c_str(), w) == 0 || ::strcasecmp(method.c_str(), w) == 0) return 1 | 4;
  const int family = IsMethod(method.c_str(), nullptr);
  return (family >= 5 && family <= 7) ? 1 | 2 : 1;
}

const char* familyName(int family) {
  switch (family) {
    case 1: return "Molecular Mechanics";
    case 2: return "Semi-Empirical";
    case 3: return "Hartree-Fock";
    case 4: return "Density-Functional";
    case 5: return "Moller Plesset";
    case 6: case 7: return "Advanced Correlated";
    case 8: return "Thermochemical Recipes";
    default: return "";
  }
}

// These centres have no row in the archive, just like centres with atomic number 0. The atom count
// and the geometry loop in readArchive must skip the same centres, or rows would land on the wrong
// atoms.
bool isLigandPoint(const CenterRecord* a) { return a->hybrid == 7; }

// Yields the archive line by line and reports the end both when the text runs out and at a line
// starting with ENDARCHIVE. That line itself is never treated as data.
struct ArchiveLines {
  const char* cursor;
  bool next(std::string& line) {
    if (!readPieceLine(cursor, line, 1023)) return false;
    return line.rfind("ENDARCHIVE", 0) != 0;
  }
};

// A start equal to the length is allowed and gives an empty word. When no blank follows the word,
// the count passed to substr is huge and gets clipped to the end of the string.
std::string firstWord(const std::string& s, size_t from) {
  const size_t b = s.find_first_not_of(" \t", from);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_first_of(" \t", b) - b);
}

}  // namespace

// Reads a fixed-width column counted from 0. The field is copied out first so that strtol cannot
// run on into a neighbouring column: "12345678" with start 0 and width 4 gives 1234. Blank or
// absent fields give 0, which callers cannot tell from a written zero.
int getint(const char* text, int start, int width) {
  if (!text || start < 0 || width <= 0) return 0;
  const size_t len = std::strlen(text);
  if (static_cast<size_t>(start) >= len) return 0;
  const std::string field(text + start, std::min(len - static_cast<size_t>(start), static_cast<size_t>(width)));
  return static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
}

int CorruptedArchiveDialog(MolDoc& doc, const char* reason, const std::string& savedText, FILE* file) {
  MoleculeRecord* m = doc.molecule();
  const std::string message = std::string("The computational archive for \"") + (m && m->name ? m->name : "") +
                              "\" appears to be corrupted.";
  const std::string info = std::string(reason) + "  Do you want to discard the archive?";
  // Any answer but the first button returns before this function has changed the document.
  if (ask(doc.host, message, info, {"Discard Archive", "Cancel"}) != 0) return kErrCancelled;
  doc.setup.methodFamily.clear();
  doc.sectionTable[kSecArchive].offset = 0;
  doc.sectionTable[kSecArchive].length = 0;
  doc.archiveContents = 0;
  // Stores the emptied section entry in the file as well, so the discarded archive is not found
  // again on the next open. A read-only document drops it in memory only.
  if (file && !doc.readOnly) WriteHeaderRecordPOSIX(file, doc.sectionTable);
  // The molecule is rebuilt from the text saved before the archive was applied, since geometry
  // rows may already have overwritten some coordinates. Pointers to its old centres are invalid
  // afterwards.
  freeMoleculeData(m);
  if (int e = initMolecule(m, 0)) return e;
  int bonds = 0;
  const int r = ReadStructure(savedText.c_str(), m->mainStructure, &bonds);
  // Reaching the end of the saved text is the normal outcome here, so it is turned into success.
  return r == kTextEnded ? 0 : r;
}

int readArchive(MolDoc& doc, const char* text, std::string& savedText, int fromDatabase, FILE* file) {
  if (!text) return kErrNullText;
  MoleculeRecord* m = doc.molecule();
  if (!m) return kErrBadParam;
  doc.archiveContents = 0;
  doc.setup.methodFamily.clear();
  {
    // Snapshot of the structure as it was before any archive value is applied, which
    // CorruptedArchiveDialog needs for its restore. The buffer is released before the error is
    // checked, so both outcomes free it.
    QVStringBuf* buf = nullptr;
    if (int e = NewQVString(&buf)) return e;
    const int e = SaveStructure(&buf, m->mainStructure, 1);
    savedText.assign(GetQVStringBuffer(buf), static_cast<size_t>(GetQVStringLen(buf)));
    DisposeQVString(&buf);
    if (e) return e;
  }
  freeEnergy(m);
  ArchiveLines lines{text};
  std::string line, third;
  for (int i = 0; i < 3; ++i)
    if (!lines.next(line)) return kTextEnded;
    else if (i == 2) third = line;
  // The third line has fixed columns: the atom count in columns 0 to 3, the state in 28 to 31, and
  // the method and basis words from 32 on. A count of 0 is accepted as an archive with nothing to
  // read.
  const int atoms = getint(third.c_str(), 0, 4);
  if (atoms == 0) return 0;
  doc.archiveState = fromDatabase ? -88 : getint(third.c_str(), 28, 4);
  std::string method, basis;
  if (third.size() > 32) {
    method = firstWord(third, 32);
    const size_t after = third.find(method, 32) + method.size();
    basis = firstWord(third, after);
    // A method filling its eight columns runs straight into the basis. "ABCDEFGH6-31G*" is
    // therefore split into method "ABCDEFGH" and basis "6-31G*".
    if (method.size() > 8) {
      basis = method.substr(8);
      method.resize(8);
    }
  }
  const int level = parseLevel(method, basis);
  // The family has to be settled before the energy lines are read, because SetupEnergyUnits is
  // given it for every record.
  if (!(level & 1)) doc.setup.methodFamily = "Molecular Mechanics";
  else if (level & 4) doc.setup.methodFamily = "Semi-Empirical";
  else doc.setup.methodFamily = familyName(IsMethod(method.c_str(), nullptr));

  StructureRecord* s = m->mainStructure;
  int count = 0;
  for (int i = 0; s && i < s->centerCount && s->centers[i]; ++i)
    if (s->centers[i]->atomicNumber != 0 && !isLigandPoint(s->centers[i])) ++count;
  // Geometry rows carry no atom index and are matched by order alone, so a differing count rules
  // out any assignment. It also catches a null structure, whose count stays 0 while atoms is not
  // 0.
  if (count != atoms)
    return CorruptedArchiveDialog(doc, "The number of atoms in this molecule does not agree with its computational archive.",
                                  savedText, file);
  bool done = false;
  while (!done && lines.next(line)) {
    if (::strncasecmp(line.c_str(), "GEOMETRY", 8) == 0) {
      doc.archiveContents |= 1;
      for (int i = 0; i < s->centerCount && s->centers[i]; ++i) {
        CenterRecord* a = s->centers[i];
        if (a->atomicNumber == 0 || isLigandPoint(a)) continue;
        if (!lines.next(line)) return kTextEnded;
        if (hasNan(line))
          return CorruptedArchiveDialog(doc, "NANs (Not a Number) were found in this archive.", savedText, file);
        int z = 0;
        double x = 0, y = 0, w = 0;
        // Each row must hold the atomic number and three coordinates. The number guards the order:
        // a row starting with 8 that meets a carbon (6) stops the reading.
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &z, &x, &y, &w) != 4 || z != a->atomicNumber)
          return CorruptedArchiveDialog(doc,
                                        "The atomic numbers don't match their respective atoms between the molecule and "
                                        "the computational archive.",
                                        savedText, file);
        // Archive coordinates are in bohr and the model's are in angstroms, so 1.889726878 becomes
        // 1.0.
        a->x = x / kBohrPerAngstrom;
        a->y = y / kBohrPerAngstrom;
        a->z = w / kBohrPerAngstrom;
      }
    } else if (line[0] == 'W' && line.find("WAVEFUNC") != std::string::npos) {
      doc.archiveContents |= 2;
      doc.setup.wavefunction = firstWord(line, line.find_first_of(" \t") == std::string::npos ? line.size() : line.find_first_of(" \t"));
      // Reading can stop once the wavefunction (2), the Hessian (4) and an energy are all present.
      // The three may come in any order, so each branch tests for the other two.
      if ((doc.archiveContents & 4) && m->energies) break;
    } else if (line[0] == 'H' && line.find("HESSIAN") != std::string::npos) {
      doc.archiveContents |= 4;
      doc.setup.hessian = firstWord(line, line.find_first_of(" \t") == std::string::npos ? line.size() : line.find_first_of(" \t"));
      if ((doc.archiveContents & 2) && m->energies) break;
    } else if (line[0] == 'E' && line.find("ENERGY") != std::string::npos) {
      if (!lines.next(line)) break;
      if (hasNan(line)) return CorruptedArchiveDialog(doc, "NANs (Not a Number) were found in this archive.", savedText, file);
      // Fortran writes double exponents with D, which sscanf does not understand. "-0.1D+03"
      // becomes "-0.1e+03" and reads as -100.
      for (char& c : line)
        if (c == 'D' || c == 'd') c = 'e';
      double e1 = 0, e2 = 0;
      const int got = std::sscanf(line.c_str(), "%lf %lf", &e1, &e2);
      if (got < 1) continue;
      // For these names the archive value is in kcal/mol and is converted to hartrees: 100 becomes
      // 0.15936. Only the first value is converted, as the second is kept only for levels with bit
      // 1, which these methods do not have.
      for (const char* w : {"SYBYL", "MMFF", "MMFFaq", "AM1", "PM3", "MNDO"})
        if (containsNoCase(basis, w)) {
          e1 *= kKcalToHartree;
          break;
        }
      if (EnergyRecord* r = NewEnergy(m)) {
        r->energy = e1;
        SetupEnergyUnits(doc.setup.methodFamily.c_str(), method.c_str(), basis.c_str(), r);
      }
      if ((level & 2) && got == 2)
        if (EnergyRecord* r = NewEnergy(m)) {
          r->energy = e2;
          SetupEnergyUnits(doc.setup.methodFamily.c_str(), method.c_str(), basis.c_str(), r);
        }
      done = (doc.archiveContents & 6) == 6;
    }
  }
  // Runs after the loop because it has to work on the final coordinates.
  if (s) orientLinks(s);
  return 0;
}

int loadArchive(MolDoc& doc, FILE* file) {
  if (!file) return kErrNotOpen;
  std::string text;
  const int r = MakeSectionBufPOSIX(file, doc.sectionTable, kSecArchive, text);
  if (r == kMolSectionAbsent || text.empty()) return 0;
  if (r) return r;
  std::string saved;
  return readArchive(doc, text.c_str(), saved, 0, file);
}

// The older form is read first and its error ends the work. The fallback dipole is looked for only
// after the property records are in the chain, and the charge information is refreshed last, when
// both readers have delivered their charges.
int loadProparcText(MolDoc& doc, const std::string& text) {
  MoleculeRecord* m = doc.molecule();
  const int r = readOldProparcData(m, doc.results, text.c_str());
  if (r == 0) {
    parseProperty(m, text.c_str());
    if (!doc.results.dipole.present) CheckForMMDipoleProperty(m, doc.results);
    resetChargeInfo(m->mainStructure);
  }
  return r;
}

int loadProparc(MolDoc& doc, FILE* file) {
  MoleculeRecord* m = doc.molecule();
  // The chain is emptied even when there is no file, so results of an earlier load do not linger.
  propDeleteAll(molProps(m));
  if (!file) return 0;
  std::string text;
  const int r = MakeSectionBufPOSIX(file, doc.sectionTable, kSecPropArc, text);
  if (r == kMolSectionAbsent || text.empty()) return 0;
  if (r) return r;
  const int e = loadProparcText(doc, text);
  doc.results.uvvis = propertyExists(*molProps(m), "UVVIS_WAVELENGTH");
  if (propertyExists(*molProps(m), "NMR_SHIFTS_6") || propertyExists(*molProps(m), "NMR_SHIFTS_1")) doc.results.nmr = true;
  return e;
}

}  // namespace qv::documents
