// Composer inputs from the sections of a molecule file.
#include "qv/composer/cmdlist_params.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/composer/composer_utils.h"
#include "qv/io/deck_words.h"
#include "qv/molfile/molfile.h"

using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::kMolEndOrEmpty;
using qv::molfile::kSecArchive;
using qv::molfile::kSecInput;
using qv::molfile::kSecIsoData;
using qv::molfile::kSecPropArc;
using qv::molfile::kSecPropIn;
using qv::molfile::sKeywordArray;

namespace qv::composer {

namespace {

// One line with its closing null: a longer line comes back in pieces of 1023 characters, the rest
// being read as the next line.
constexpr int kLine = 1024;

// False means that the text is used up. An empty line still returns true, so loops over readLine
// run on past blank lines.
bool readLine(const char*& cursor, std::string& line) {
  if (*cursor == '\0') return false;
  char buffer[kLine];
  Msgets(cursor, buffer, sizeof buffer);
  line = buffer;
  return true;
}

void trimRight(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

std::vector<std::string> words(const std::string& line, size_t max) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size() && out.size() < max) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Columns count from 1 and both ends belong to the field: 29 to 32 reads substr(28, 4). A line
// that stops short of the field, or a field without a number, gives the fallback and not 0.
int columnInt(const std::string& line, size_t from, size_t to, int fallback) {
  if (line.size() < from) return fallback;
  const std::string field = line.substr(from - 1, to - from + 1);
  char* end = nullptr;
  const long v = std::strtol(field.c_str(), &end, 10);
  return end == field.c_str() ? fallback : static_cast<int>(v);
}

}  // namespace

// CR, LF and CR LF each count as one line end, which is consumed but not stored. The return is 0
// at the end of the text too, so callers test the cursor first, as readLine does.
int Msgets(const char*& cursor, char* line, int size) {
  if (size <= 0) return 411;
  int n = 0;
  while (*cursor && *cursor != '\r' && *cursor != '\n' && n < size - 1) line[n++] = *cursor++;
  line[n] = '\0';
  if (*cursor == '\r') {
    ++cursor;
    if (*cursor == '\n') ++cursor;
  } else if (*cursor == '\n') {
    ++cursor;
  }
  return 0;
}

int ParseInputForCmdList(const std::string& text, CmdListParams& p, bool countAtoms) {
  const char* c = text.c_str();
  std::string line;
  if (!readLine(c, line)) return kMolEndOrEmpty;
  // Keywords from column 2; a line beginning with "C" continues on the next one.
  std::string keywords;
  // The next line is read inside the break test, so the cursor ends just behind the last keyword
  // line. "C OPT" followed by " FREQ" gives "OPT FREQ".
  for (;;) {
    std::string piece = line.size() > 1 ? line.substr(1) : "";
    size_t s = piece.find_first_not_of(' ');
    piece = s == std::string::npos ? "" : piece.substr(s);
    trimRight(piece);
    if (!piece.empty()) keywords += (keywords.empty() ? "" : " ") + piece;
    if (line.empty() || line[0] != 'C' || !readLine(c, line)) break;
  }
  p.currentKeywords = keywords;
  std::string title, chargeLine;
  if (!readLine(c, title) || !readLine(c, chargeLine)) return 0;
  int charge = p.charge, multiplicity = p.multiplicity;
  // A line with just a charge keeps the multiplicity already in p; an unreadable line changes
  // neither.
  const int got = std::sscanf(chargeLine.c_str(), "%d %d", &charge, &multiplicity);
  if (got >= 1) p.charge = charge;
  if (got >= 2) p.multiplicity = multiplicity;
  if (countAtoms) {
    // Counts are added to those already in p, so a true total needs a fresh CmdListParams. Without
    // countAtoms, the search for BEGINPROPIN below passes over the atom lines itself.
    while (readLine(c, line) && line.find("ENDCART") == std::string::npos)
      if (const int z = qv::io::deckLineAtomicNumber(line); z >= 1 && z <= 102)
        ++p.atomCounts[static_cast<size_t>(z)];
  }
  bool found = false;
  while (readLine(c, line))
    if (strncasecmp(line.c_str(), "BEGINPROPIN", 11) == 0) {
      found = true;
      break;
    }
  if (!found) return 0;
  std::string prop = p.currentPropertyInput.value_or("");
  // New lines go behind property input that p already holds. This flag tells "present but empty"
  // from "absent", so no line break is put before the very first line.
  bool created = p.currentPropertyInput.has_value();
  while (readLine(c, line)) {
    if (strncasecmp(line.c_str(), "ENDPROPIN", 9) == 0) {
      p.currentPropertyInput = prop;
      return 0;
    }
    if (created) prop += "\n";
    prop += line;
    created = true;
  }
  p.currentPropertyInput = prop;
  return kMolEndOrEmpty;
}

int ParseArchiveForCmdList(const std::string& text, CmdListParams& p) {
  const char* c = text.c_str();
  std::string l1, l2, l3;
  if (!readLine(c, l1) || !readLine(c, l2) || !readLine(c, l3)) return kMolEndOrEmpty;
  p.archiveStatus = columnInt(l3, 29, 32, kArchiveNone);
  // Blank columns fall back to the values in p and so count as equal, while an archive for another
  // charge or multiplicity becomes kArchiveNone. The input section must therefore be parsed into p
  // before this runs.
  const int charge = columnInt(l3, 17, 20, p.charge);
  const int multiplicity = columnInt(l3, 21, 24, p.multiplicity);
  if (charge != p.charge || multiplicity != p.multiplicity) p.archiveStatus = kArchiveNone;
  std::string line;
  int found = 0;
  while (found < 2 && readLine(c, line)) {
    const bool hess = line.find("HESSIAN") != std::string::npos;
    const bool wave = line.find("WAVEFUNC") != std::string::npos;
    if (!hess && !wave) continue;
    const std::vector<std::string> w = words(line, 2);
    const std::string second = w.size() > 1 ? w[1] : "";
    (hess ? p.hessianEntry : p.wavefunctionEntry) = second;
    ++found;
  }
  return 0;
}

int ParseProparcForCmdList(const std::string& text, std::string& oldKeywords,
                           std::string& oldProp, bool& any, bool& initialFound, bool& marker) {
  // The flags are reset here, but the two strings are only appended to, so callers pass them in
  // empty.
  any = initialFound = marker = false;
  const char* c = text.c_str();
  std::string line;
  while (readLine(c, line)) {
    if (line.rfind("ENDPROPARC", 0) == 0) break;
    any = true;
    const std::vector<std::string> w = words(line, 6);
    if (w.size() < 3 || w[0] != "PROP" || w[1] != "STRING") continue;
    std::string* target = nullptr;
    if (w[2] == "MAC_PRO_MARKER") {
      marker = true;
      continue;
    }
    if (w[2] == "INITIAL_KEYWORDS") {
      initialFound = true;
      target = &oldKeywords;
    } else if (w[2] == "PROP_KEYWORDS") {
      target = &oldProp;
    } else {
      continue;
    }
    const long count = w.size() > 3 ? std::strtol(w[3].c_str(), nullptr, 10) : 0;
    if (w.size() == 5 && w[4] == "BEGIN") {
      for (long k = 0; k < count && readLine(c, line); ++k) {
        // In this form each line holds one word. The cut may take the closing quote; parseString
        // then returns 5 but has already gathered the word, so "OPT without its end quote still
        // yields OPT.
        if (!line.empty()) line.pop_back();
        size_t s = line.find_first_not_of(' ');
        std::string word;
        if (s != std::string::npos) NDParseString(line.c_str() + s, word);
        *target += word + " ";
      }
    } else {
      // In the other form BEGIN stands on the next line. If it does not, the record is passed
      // over, and a withdrawn initialFound makes GetCmdListParams fall back to the current
      // keywords.
      if (!readLine(c, line)) break;
      if (line.find("BEGIN") == std::string::npos) {
        if (target == &oldKeywords) initialFound = false;
        continue;
      }
      // Here the count is of words, not lines. BIGMOLECULE words use it up without being kept, and
      // text that parseString cannot read ends its line.
      long taken = 0;
      while (taken < count && readLine(c, line)) {
        const char* q = line.c_str();
        for (;;) {
          while (*q == ' ' || *q == '\t') ++q;
          if (*q == '\0') break;
          std::string word;
          const int r = parseString(q, word);
          if (r == 5) break;
          ++taken;
          if (word.rfind("BIGMOLECULE", 0) != 0) *target += word + " ";
          if (taken >= count) break;
        }
      }
    }
    trimRight(*target);
  }
  trimRight(oldKeywords);
  trimRight(oldProp);
  return 0;
}

int GetCmdListParams(std::FILE* file, CmdListParams& p) {
  sKeywordArray table;
  if (int st = ParseHeaderRecordPOSIX(file, table)) return st;
  // The reset waits for a readable header, so a failed header leaves the caller's values as they
  // were.
  p = CmdListParams{};
  std::string text;
  if (MakeSectionBufPOSIX(file, table, kSecInput, text) == 0) ParseInputForCmdList(text, p, true);
  if (MakeSectionBufPOSIX(file, table, kSecArchive, text) == 0) ParseArchiveForCmdList(text, p);
  std::string oldKeys, oldProp;
  bool any = false, initial = false, marker = false;
  if (MakeSectionBufPOSIX(file, table, kSecPropArc, text) == 0)
    ParseProparcForCmdList(text, oldKeys, oldProp, any, initial, marker);
  if (any) {
    // Results without a record of their keywords count as made with the current ones.
    if (!initial) oldKeys += (oldKeys.empty() ? "" : " ") + p.currentKeywords;
    if ((marker || !initial) && p.archiveStatus == -1) p.archiveStatus = 0;
  }
  if (!oldKeys.empty()) p.oldKeywords = oldKeys;
  p.oldPropertyKeywords = oldProp;
  if (table[kSecPropIn].offset > 0 && MakeSectionBufPOSIX(file, table, kSecPropIn, text) == 0) {
    // Drops the section's last line. The search starts before the final line break: "A\nB\nEND\n"
    // has 8 characters, is searched back from 6, and leaves "A\nB\n". A single line leaves an
    // empty string.
    const size_t last = text.find_last_of('\n', text.size() >= 2 ? text.size() - 2 : 0);
    p.currentPropertyInput = last == std::string::npos ? "" : text.substr(0, last + 1);
  }
  if (MakeSectionBufPOSIX(file, table, kSecIsoData, text) == 0) {
    std::string info;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t eol = text.find('\n', pos);
      if (eol == std::string::npos) eol = text.size();
      std::string line = text.substr(pos, eol - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pos = eol + 1;
      if (line.rfind("ENDISODATA", 0) == 0) break;
      const size_t tilde = line.size() > 1 ? line.rfind('~') : std::string::npos;
      if (tilde == std::string::npos || tilde < 1) continue;
      info += line.substr(0, tilde) + "\n";
      ++p.graphicsCount;
      // The number behind the last tilde is the size of the data after this line, which is jumped
      // over so that it is never read as lines: "iso1~120" adds "iso1" to the list and skips 120
      // characters.
      const long skip = std::strtol(line.c_str() + tilde + 1, nullptr, 10);
      if (skip > 0) pos += static_cast<size_t>(skip);
    }
    if (p.graphicsCount > 0) p.graphicsInfo = info;
  }
  return 0;
}

}  // namespace qv::composer
