// The property input of a molecule's file: applied to the set-up on reading, and its keywords
// looked up for the job composer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc_text.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/package.h"
#include "qv/formats/propin.h"
#include "qv/molecule/keywords.h"

using qv::formats::kErrNotFound;
using qv::formats::kErrNotOpen;
using qv::molfile::GetSectionKeyword;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::kMolEndOrEmpty;
using qv::molfile::kMolLineSize;
using qv::molfile::kMolNoBeginMarker;
using qv::molfile::kSecInput;
using qv::molfile::kSecPropIn;
using qv::molecule::MoleculeRecord;
using qv::keywords::IsProp;

namespace qv::documents {
namespace {

// The kind is four bare characters compared with memcmp, not a terminated string. A document
// without a molecule counts as not being of this kind.
bool isQmol(const MolDoc& doc) {
  const MoleculeRecord* m = doc.molecule();
  return m && std::memcmp(m->kind, kKindQmol, 4) == 0;
}

// Runs of blanks give no empty words, and only the blank character separates, so a tab stays
// inside its word. For the last word e is npos: substr then runs to the end of the text, and the
// next search from npos ends the loop.
std::vector<std::string> blankWords(const std::string& text) {
  std::vector<std::string> words;
  for (size_t p = 0; (p = text.find_first_not_of(' ', p)) != std::string::npos;) {
    const size_t e = text.find(' ', p);
    words.push_back(text.substr(p, e - p));
    p = e;
  }
  return words;
}

// The position just after the first line that begins with the marker, or npos.
size_t lineStarting(const std::string& text, const char* marker) {
  const size_t n = std::strlen(marker);
  for (size_t p = 0; p < text.size();) {
    const size_t e = text.find('\n', p);
    // The match is a prefix match at the start of a line, so text after the marker on the same
    // line is skipped with it. A marker on the last, unterminated line gives text.size(), which
    // callers can still pass to substr.
    if (text.compare(p, n, marker) == 0) return e == std::string::npos ? text.size() : e + 1;
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return std::string::npos;
}

}  // namespace

int loadPropin(MolDoc& doc, FILE* file) {
  MoleculeRecord* m = doc.molecule();
  if (!m || !file) return kErrNotOpen;
  std::string text;
  const int r = MakeSectionBufPOSIX(file, doc.sectionTable, kSecPropIn, text);
  // A molecule without property input is normal: it succeeds and leaves the set-up as it was.
  if (r == kErrEmptySection) return 0;
  if (r != 0) return r;
  return readFEPropin(m, doc.setup.propin, text.c_str());
}

int loadQUORVELPropin(MolDoc& doc) {
  MoleculeRecord* m = doc.molecule();
  if (!m) return kErrMissing;
  std::string text;
  // The section is found through the document's path instead of an open file, so a section file
  // that does not exist is also taken as no property input.
  const int r = MakeQUORVELSectionBuffer(doc.path, kSecPropIn, text);
  if (r == kErrNotFound || r == kErrEmptySection) return 0;
  if (r != 0) return r;
  return readFEPropin(m, doc.setup.propin, text.c_str());
}

// The keywords stand on the first line, continued over any number of lines that begin with "C ".
// Lines "C AA" and "BB CC" are joined to "AA BB CC", and reading stops at the first line without
// the prefix. Each accepted word is put out with a blank before it, so a result that is not empty
// begins with a blank.
int GetPropinFileKeywords(MolDoc& doc, FILE* file, std::string& out) {
  out.clear();
  if (!isQmol(doc) || !file) return kErrEmptySection;
  std::string text;
  int r = MakeSectionBufPOSIX(file, doc.sectionTable, kSecPropIn, text);
  if (r == kErrEmptySection) {
    // Files written here carry the property input as the block inside the input section.
    std::string input;
    if (int e = MakeSectionBufPOSIX(file, doc.sectionTable, kSecInput, input)) return e;
    // The flag picks the marker: true gives the line that opens the block, false the one that
    // closes it.
    const size_t at = lineStarting(input, GetSectionKeyword(kSecPropIn, true));
    if (at == std::string::npos) return kErrEmptySection;
    text = input.substr(at);
    r = 0;
  }
  if (r != 0) return r;
  const char* end = GetSectionKeyword(kSecPropIn, false);
  const char* c = text.c_str();
  std::string line, collected;
  bool first = true;
  while (readPieceLine(c, line, kMolLineSize)) {
    // The closing marker is an error only as the very first line. After continuation lines it just
    // ends the collecting, and the words found so far are used.
    if (line.rfind(end, 0) == 0) {
      if (first) return kMolEndOrEmpty;
      break;
    }
    first = false;
    if (line.rfind("C ", 0) == 0) {
      collected += line.substr(2);
      if (!collected.empty()) collected += ' ';
      continue;
    }
    collected += line;
    break;
  }
  std::vector<std::string> words = blankWords(collected);
  // Population analysis is written as two words; it is reported once, as the pair.
  bool pop = false;
  std::vector<std::string> kept;
  for (const std::string& w : words) {
    if (w == "POP" || w == "MULPOP") pop = true;
    else kept.push_back(w);
  }
  // Either word alone brings in both, and they move to the end: "MULPOP AA" becomes "AA POP
  // MULPOP". The pair still has to pass IsProp like the other words.
  if (pop) kept.insert(kept.end(), {"POP", "MULPOP"});
  for (const std::string& w : kept)
    if (IsProp(w.c_str())) out += " " + w;
  return 0;
}

int FindKeywordInSection(MolDoc& doc, int section, const char* text) {
  if (!isQmol(doc) || doc.path.empty()) return kErrEmptySection;
  FILE* f = std::fopen(doc.path.c_str(), "rbe");
  if (!f) return kErrNotOpen;
  std::string body;
  const int r = MakeSectionBufPOSIX(f, doc.sectionTable, section, body);
  std::fclose(f);
  if (r != 0) return r;
  // This is a plain substring search, so "POP" is also found inside "MULPOP". A null text is
  // reported like one that was not found, but only after the section itself could be read.
  return text && body.find(text) != std::string::npos ? 0 : kMolNoBeginMarker;
}

}  // namespace qv::documents
