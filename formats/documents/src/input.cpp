// Input decks and the recognition of a molecule file by its content.
#include <strings.h>

#include <cctype>
#include <cstring>

#include "doc_text.h"
#include "qv/chem/elements.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/package.h"
#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/mdl.h"
#include "qv/formats/stream.h"
#include "qv/formats/structure_text.h"
#include "qv/molecule/keywords.h"

using qv::chem::atomName2Num;
using qv::formats::CStream;
using qv::formats::kErrBadParam;
using qv::formats::kErrEnd;
using qv::formats::kErrNothingRead;
using qv::formats::kErrNotOpen;
using qv::formats::kErrRead;
using qv::formats::kStatusOk;
using qv::formats::kTextBadCoordinate;
using qv::formats::kTextEnded;
using qv::formats::ReadStructure;
using qv::molfile::kSecInput;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::MolSectionRec;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::keywords::IsProp;
using qv::keywords::IsWordGraph;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::documents {
namespace {

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  // A blank string has no first character to start from, and substr at npos would throw.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The whole stream from its start.
bool slurp(FILE* f, std::string& out) {
  out.clear();
  if (!f || std::fseek(f, 0, SEEK_SET) != 0) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // The error flag is taken before clearerr wipes it. The stream is then left at its start, so the
  // next reader of the same file finds it rewound whatever happened here.
  const bool ok = !std::ferror(f);
  std::clearerr(f);
  std::fseek(f, 0, SEEK_SET);
  return ok;
}

// Lines of the text as the scans see them (at most 1023 characters each).
template <typename Test>
bool anyLine(const std::string& text, Test test) {
  const char* c = text.c_str();
  std::string line;
  while (readPieceLine(c, line, 1023))
    if (test(line)) return true;
  return false;
}

// The letter must stand in the first column with white space after it: "C SOPT" continues, while
// "CCSD 6-31G" and a lone "C" do not.
bool isContinuation(const std::string& line) {
  return line.size() >= 2 && (line[0] == 'C' || line[0] == 'c') && std::isspace(static_cast<unsigned char>(line[1]));
}

// Packs the four characters with the first in the highest byte, whatever the machine's byte order:
// "xyz " gives 0x78797A20. The unsigned char casts keep a character above 127 from spreading its
// sign over the other bytes. Exactly four characters are read, so short kinds need their padding
// blank.
std::uint32_t kindCode(const char* k) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(k[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(k[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(k[2])) << 8) | static_cast<unsigned char>(k[3]);
}

void finishMolecule(MoleculeRecord* m) {
  if (!m || !m->mainStructure) return;
  loadVDWRadius(m->mainStructure);
  fillLabels(m->mainStructure);
}

// The atom lines of a deck with their element symbols ("O  0.0 0.0 0.1", as the back ends take
// them) given as atomic numbers, the form the structure reader scans; other lines unchanged.
std::string numberedAtoms(const char* text) {
  // One line goes out for each line that comes in, so a line number counted in the result also
  // holds for the original text.
  std::string out;
  bool atoms = true;
  for (const char* p = text; *p;) {
    const char* end = std::strchr(p, '\n');
    std::string line(p, end ? end : p + std::strlen(p));
    // Without a newline at the end, p lands on the terminating zero and the loop stops after this
    // line.
    p = end ? end + 1 : p + line.size();
    const size_t first = line.find_first_not_of(" \t");
    // The atoms end at ENDCART: nothing after it is touched.
    if (first != std::string::npos && line.compare(first, 7, "ENDCART") == 0) atoms = false;
    if (atoms && first != std::string::npos && std::isalpha(static_cast<unsigned char>(line[first]))) {
      // At most two letters are taken as the symbol. A third letter stops the digit scan at once
      // and fails the blank test below, so longer words pass through unchanged.
      size_t letters = first;
      while (letters < line.size() && letters - first < 2 && std::isalpha(static_cast<unsigned char>(line[letters])))
        ++letters;
      // Digits directly after the symbol are dropped with it: "C12 0.0 1.0 2.0" becomes "6 0.0 1.0
      // 2.0".
      size_t word = letters;
      while (word < line.size() && std::isdigit(static_cast<unsigned char>(line[word]))) ++word;
      double x, y, z;
      const int z0 = atomName2Num(line.substr(first, letters - first).c_str());
      // A line is rewritten only with a known symbol, a clean end to the word and three numbers
      // behind it; a word that merely looks like a symbol lacks the coordinates and stays as it
      // is.
      if (z0 > 0 && (word == line.size() || line[word] == ' ' || line[word] == '\t') &&
          std::sscanf(line.c_str() + word, "%lf %lf %lf", &x, &y, &z) == 3)
        line = line.substr(0, first) + std::to_string(z0) + line.substr(word);
    }
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace

// Reads a deck in its fixed order: keyword lines, a title, charge and multiplicity, then atoms.
// Each part goes into the document as soon as it is read, so a failure further down leaves the
// earlier fields already changed. Text that ends before the atoms is an error.
int readInput(MolDoc& doc, const char* text, int* badLine) {
  MoleculeRecord* m = doc.molecule();
  if (!m) return kErrBadParam;
  if (!text) return kErrNullText;
  const char* c = text;
  std::string line, keywords;
  int consumed = 0;  // the lines before the atoms
  for (;;) {
    if (!readPieceLine(c, line, 1023)) return kTextEnded;
    ++consumed;
    if (isContinuation(line)) {
      const std::string piece = trimmed(line.substr(2));
      if (!piece.empty()) keywords += piece + " ";
      continue;
    }
    // A line such as "CCSD 6-31G" is the last keyword line, as the job-keyword reader takes it.
    keywords += trimmed(line);
    break;
  }
  // Each continuation piece adds a blank behind it; this trim removes the one left over when the
  // last keyword line is blank.
  doc.setup.keywords = trimmed(keywords);
  if (!readPieceLine(c, line, 1023)) return kTextEnded;
  doc.title = trimmed(line);
  if (!readPieceLine(c, line, 1023)) return kTextEnded;
  consumed += 2;
  int charge = 0, mult = 0;
  // Both numbers must be there before either is stored, so a bad line leaves the old charge and
  // multiplicity alone.
  if (std::sscanf(line.c_str(), "%d %d", &charge, &mult) != 2) return kErrNothingRead;
  doc.setup.charge = charge;
  doc.setup.multiplicity = mult;
  int bonds = 0;
  const std::string atoms = numberedAtoms(c);
  int atomLine = 0;
  const int r = ReadStructure(atoms.c_str(), m->mainStructure, &bonds, &atomLine);
  if (r == kTextBadCoordinate && badLine) *badLine = consumed + atomLine;
  // Running out of text among the atoms is accepted here, unlike in the lines above them.
  if (r != 0 && r != kTextEnded) return r;
  StructureRecord* s = m->mainStructure;
  // Links are worked out only when the deck brought none of its own; orientLinks comes last so
  // that it sees the final set.
  if (!bonds && s->centerCount > 0) {
    int n = 0;
    linkSet2(s, &n);
  }
  if (s->display.showHydrogenBonds) AddHydrogenBonds(m);
  orientLinks(s);
  return 0;
}

// Needs a document of the kKindQmol kind whose section table is already filled, since the input
// section is located through it. Continuation lines and the first other line are joined, split
// into words and filtered; "SOPT" is put in front when no optimization word is present.
int GetInputFileKeywords(MolDoc& doc, FILE* file, std::string& keywords) {
  keywords.clear();
  MoleculeRecord* m = doc.molecule();
  if (!m || !file || std::memcmp(m->kind, kKindQmol, 4) != 0) return kErrEmptySection;
  std::string text;
  if (int r = MakeSectionBufPOSIX(file, doc.sectionTable, kSecInput, text)) return r;
  const char* c = text.c_str();
  std::string line, kw;
  while (readPieceLine(c, line, 1023)) {
    if (::strncasecmp(line.c_str(), "C ", 2) == 0) {
      const std::string piece = trimmed(line.substr(2));
      if (!piece.empty()) kw += piece + " ";
      continue;
    }
    kw += line;
    break;
  }
  std::vector<std::string> words;
  // For the last word e is npos: substr takes the rest, and the next search from npos finds
  // nothing and ends the loop.
  for (size_t p = 0; (p = kw.find_first_not_of(" \t", p)) != std::string::npos;) {
    const size_t e = kw.find_first_of(" \t", p);
    words.push_back(kw.substr(p, e - p));
    p = e;
  }
  bool opt = false;
  for (const std::string& w : words) {
    // Only the part before "=" is compared, and as a whole, so "opt=20" counts and "NOPT" does
    // not.
    const std::string key = w.substr(0, w.find('='));
    opt = opt || ::strcasecmp(key.c_str(), "SOPT") == 0 || ::strcasecmp(key.c_str(), "OPT") == 0;
  }
  if (!opt) keywords = "SOPT";
  for (const std::string& w : words)
    if (!IsProp(w.c_str()) && !IsWordGraph(w.c_str())) keywords += " " + w;
  return 0;
}

// Returns 0 both for a deck that was read and for text without ENDCART, so the caller must set
// isInput to 0 beforehand and look at it to tell the two apart. Once ENDCART is seen, it is 1 even
// if the read then fails.
int MightBeQuorvelInput(MolDoc& doc, FILE* file, const char* kind, int* isInput) {
  std::string text;
  if (!slurp(file, text)) return kErrRead;
  if (!anyLine(text, [](const std::string& l) { return l.find("ENDCART") != std::string::npos; })) return 0;
  if (isInput) *isInput = 1;
  MoleculeRecord* m = doc.molecule();
  // A bare deck has no sections, so offsets from an earlier header must not remain.
  for (MolSectionRec& r : doc.sectionTable) r.offset = r.length = 0;
  std::memcpy(m->kind, kind, 4);
  int r = 0;
  if (std::memcmp(kind, kKindPackage, 4) == 0) {
    r = LoadQuorvelPackage(doc);
  } else {
    if (text.empty()) return kErrEmptySection;
    r = readInput(doc, text.c_str());
    if (r == 0) finishMolecule(m);
  }
  return r;
}

// The kind already on the molecule decides first; only when it settles nothing is the content
// tried, from the program's own header down to foreign formats. The order matters, as the first
// match wins. Several branches replace the molecule record, so pointers to it taken before the
// call may no longer hold.
int ProcessDataFile(MolDoc& doc, FILE* file) {
  if (!file) return kErrNotOpen;
  MoleculeRecord* m = doc.molecule();
  if (!m) return kErrBadParam;
  auto is = [&](const char* k) { return std::memcmp(m->kind, k, 4) == 0; };
  if (is(kKindExchange)) return kErrMissing;
  std::string text;
  if (!slurp(file, text)) return kErrRead;
  if (is("Dizo") || is("PCin")) {
    // Without ENDCART the result is ignored and the content tests below get their turn.
    int isInput = 0;
    const int r = MightBeQuorvelInput(doc, file, m->kind, &isInput);
    if (isInput) return r;
  }
  if (is("Smil") || is("sdf ") || is("skc ") || is("tgf ") || is("xyz ")) {
    // All that is needed from the record is copied out before DropLast; the is() test reads
    // through m and cannot be used after it.
    const std::uint32_t kind = kindCode(m->kind);
    const bool mdl = !is("Smil") && !is("xyz ");
    char kindText[4];
    std::memcpy(kindText, m->kind, 4);
    CStream st(text);
    std::string message;
    doc.list.DropLast();  // m is gone from here on
    int r;
    if (!mdl) {
      r = ReadMolecules(st, doc.path, kind, doc.list, message);
      // Every molecule read says where it came from, not the new record's molecule-file kind:
      // what is read back from a molecule file must not be looked for in an XYZ or SMILES file.
      for (int i = 0; i < doc.list.Count(); ++i) std::memcpy(doc.list[i]->kind, kindText, 4);
    } else {
      // The first structure of the file; a drawing comes in with 3D coordinates.
      r = ReadMDL(doc.list, st, kind) ? kStatusOk : kErrNothingRead;
      if (r == kStatusOk) std::memcpy(doc.molecule()->kind, kindText, 4);
    }
    // A failed read may leave the list empty, but the document must still have a current molecule.
    if (doc.list.Count() == 0) doc.list.Add();
    // With no save path the molecule counts as having no file of its own, so the imported file is
    // not taken as the place to save.
    if (r == 0) doc.savePath.clear(), doc.molecule()->changeFlags |= 1;
    return r;
  }
  // By content.
  std::fseek(file, 0, SEEK_SET);
  if (ParseHeaderRecordPOSIX(file, doc.sectionTable) == 0) {
    std::clearerr(file);
    std::memcpy(m->kind, kKindQmol, 4);
    return ReadQmolFile(doc, file);
  }
  std::clearerr(file);
  auto has = [&](const char* piece) {
    return anyLine(text, [piece](const std::string& l) { return l.find(piece) != std::string::npos; });
  };
  if (has("BEGININPUT")) {
    FILE* repaired = nullptr;
    if (int r = RepairMacQuorvelMolecule(doc, file, &repaired)) return r;
    // When no repaired stream is handed back, the original is read. The header is parsed again
    // because the section table must describe the stream actually used, and only the repaired one
    // is closed here; the other stays the caller's.
    FILE* f = repaired ? repaired : file;
    int r = ParseHeaderRecordPOSIX(f, doc.sectionTable);
    std::memcpy(m->kind, kKindQmol, 4);
    if (r == 0) r = ReadQmolFile(doc, f);
    if (repaired) std::fclose(repaired);
    return r;
  }
  if (has("ENDCART")) {
    // Read as text (a package kind is for package folders only); the result says a bare deck
    // was found whatever the read gave, and the read's own status stays with the document.
    int isInput = 0;
    doc.deckStatus = MightBeQuorvelInput(doc, file, "PCin", &isInput);
    return kBareDeck;
  }
  // Swaps the current record for what ReadMolecules finds. Kind, save path and change flag are set
  // even when the read fails, on the blank record if nothing came in. m must not be used
  // afterwards.
  auto foreign = [&](const char* k) {
    CStream st(text);
    std::string message;
    doc.list.DropLast();
    const int r = ReadMolecules(st, doc.path, kindCode(k), doc.list, message);
    if (doc.list.Count() == 0) doc.list.Add();
    std::memcpy(doc.molecule()->kind, k, 4);
    doc.savePath.clear();
    doc.molecule()->changeFlags |= 1;
    return r;
  };
  if (anyLine(text, [](const std::string& l) {
        // The words count only at the very start of a line, and the blank in "ATOM " keeps "ATOMS"
        // from matching.
        for (const char* w : {"HEADER", "CONECT", "SEQRES", "HETATM", "ATOM "})
          if (l.rfind(w, 0) == 0) return true;
        return false;
      }))
    return foreign("pdb ");
  {
    const char* c = text.c_str();
    std::string first;
    readPieceLine(c, first, 1023);
    if (first.find("MOL ") != std::string::npos) {
      long n = 0;
      char word[64];
      // The number has to come first: "12 MOL " gives n = 12 and is read, while "MOL 12" converts
      // nothing and ends below.
      if (std::sscanf(first.c_str(), "%ld %63s", &n, word) >= 1 && n != 0) return foreign("Sybl");
      return kErrEnd;  // "MOL " without a number: nothing this reader knows
    }
  }
  if (has("@<TRIPOS>MOLECULE")) return foreign("Syb2");
  if (anyLine(text, [](const std::string& l) {
        // Upper case is made on a copy, so this word matches in any case, unlike those tested with
        // has().
        std::string u = l;
        for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return u.find("MACROMODEL") != std::string::npos;
      }))
    return foreign("Macr");
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is shown.
  const std::string name = doc.path.empty() ? " this molecule" : doc.path.substr(doc.path.find_last_of('/') + 1);
  doc.list.Alerts().alert(("Quorvel could not recognize the contents of \"" + name + "\".").c_str(), 2, 0);
  return kErrEnd;
}

}  // namespace qv::documents
