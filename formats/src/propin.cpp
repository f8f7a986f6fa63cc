/*
 * Turns a job's option flags, extra option words and isotope masses into propin keyword text, and
 * reads such text back into them. Composing appends to text the caller already has; reading first
 * clears the flags and masses that the text controls, then sets them word by word. Both directions
 * remove a keyword before adding it again, so a repeat replaces the earlier one. The installed
 * hooks look up the setup for a molecule and run these two passes on it.
 */
#include "qv/formats/propin.h"

#include <strings.h>

#include <cctype>

#include "qv/formats/structure_text.h"
#include "qv/formats/text.h"
#include "qv/molecule/keywords.h"

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultMassNumber;
using qv::keywords::IsProp;

namespace qv::formats {

// Removes each occurrence of a whole word, together with any "=value" and the blank after it.
// Removing POP leaves MULPOP alone because its match does not start a word. The search resumes at
// the same place after an erase, where the next word now begins.
void RemoveOptionKeyword(std::string& text, const std::string& word) {
  if (word.empty()) return;
  size_t at = 0;
  while ((at = text.find(word, at)) != std::string::npos) {
    const size_t end = at + word.size();
    const bool starts = at == 0 || text[at - 1] == ' ';
    const bool ends = end == text.size() || text[end] == ' ' || text[end] == '=';
    if (!starts || !ends) {
      ++at;
      continue;
    }
    const size_t blank = text.find(' ', end);
    text.erase(at, blank == std::string::npos ? std::string::npos : blank + 1 - at);
  }
}

int composePropin(const MoleculeRecord* m, const PropinSetup& setup, std::string& text) {
  std::string flags;
  if (setup.options[0] & kPropElCharge) flags += "ELCHARGE ";
  if (setup.options[0] & kPropSolvent) flags += "SOLVENT=SM54 ";
  if (setup.options[2] & kPropPrintMO) flags += "PRINTMO ";
  if (setup.options[2] & kPropThermo) flags += "THERMO ";
  if (setup.options[2] & kPropPrintFreq) flags += "PRINTFREQ ";
  if (setup.options[2] & kPropPopulation) flags += "POP MULPOP ";
  if (setup.options[1] & kPropLogP) flags += "LOGP ";
  text += flags;
  // Each flag ends in a blank, which would otherwise double up with the one put before the next
  // word.
  text.assign(TrimRight(text, " \t\r\n"));
  for (auto w : SpanExcluding(setup.optionText, " ")) {
    const std::string word(w);
    if (!IsProp(word.c_str())) continue;
    RemoveOptionKeyword(text, word);
    text += " " + word;
  }
  const StructureRecord* s = m ? m->mainStructure : nullptr;
  bool first = true;
  for (int i = 0; s && i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    // Writes only masses that differ from the element's default. Atom numbers count from 1, so a
    // carbon-13 in third place gives " WT=3~13".
    if (a->atomicNumber <= 0 || a->massNumber == defaultMassNumber(a->atomicNumber)) continue;
    if (first && !text.empty()) text += "\n";
    first = false;
    text += " WT=" + std::to_string(i + 1) + "~" + std::to_string(a->massNumber);
  }
  return 0;
}

// Null text returns 415 and changes nothing. Option words already in the setup are kept and added
// to, and of options[1] only the LogP bit is reset.
int readFEPropin(MoleculeRecord* m, PropinSetup& setup, const char* text) {
  if (!text) return 415;
  StructureRecord* s = m ? m->mainStructure : nullptr;
  for (int i = 0; s && i < s->centerCount; ++i) s->centers[i]->massNumber = defaultMassNumber(s->centers[i]->atomicNumber);
  setup.options[0] = setup.options[2] = 0;
  setup.options[1] &= ~kPropLogP;
  for (auto w : SpanExcluding(text, " \r\n")) {
    const std::string word(w);
    const std::string u = Upper(word);
    if (u == "ENDPROPIN") break;
    if (u == "C") continue;
    if (u == "ELCHARGE") setup.options[0] |= kPropElCharge;
    else if (u.rfind("SOLVENT", 0) == 0) setup.options[0] |= kPropSolvent;
    else if (u == "POP" || u == "MULPOP") setup.options[2] |= kPropPopulation;
    else if (u == "PRINTFREQ") setup.options[2] |= kPropPrintFreq;
    else if (u == "PRINTMO") setup.options[2] |= kPropPrintMO;
    else if (u == "THERMO") setup.options[2] |= kPropThermo;
    else if (u == "LOGP") setup.options[1] |= kPropLogP;
    else if (u.rfind("NOSYMTRY", 0) == 0 || u.rfind("PRINTLEV", 0) == 0 || u.rfind("NOMOVE", 0) == 0) continue;
    else if (u.rfind("WT=", 0) == 0) {
      // A WT word that is malformed or names an atom outside 1 to centerCount is dropped, not
      // stored as an option.
      const size_t tilde = word.find('~');
      int at, mass;
      if (tilde != std::string::npos && ReadInt(std::string_view(word).substr(3), &at) &&
          ReadInt(std::string_view(word).substr(tilde + 1), &mass) && s && at >= 1 && at <= s->centerCount)
        s->centers[at - 1]->massNumber = mass;
    } else if (setup.optionText.size() + word.size() + 1 < 256) {
      // A repeated word moves to the end. Words that would bring the text to 256 characters are
      // left out.
      RemoveOptionKeyword(setup.optionText, word);
      setup.optionText.assign(TrimRight(setup.optionText, " "));
      if (!setup.optionText.empty()) setup.optionText += ' ';
      setup.optionText += word;
    }
  }
  return 0;
}

// Puts the block ahead of what out already holds; the count written must equal the number of
// quoted lines. Without keywords, out is unchanged.
void MakeProparcInitKeywordsBuffer(std::string& out, const std::string& keywords) {
  const auto words = SpanExcluding(keywords, " ");
  if (words.empty()) return;
  std::string body;
  for (auto w : words) body += "     \"" + std::string(w) + "\"\n";
  body += "END\nPROP STRING MAC_PRO_MARKER = \"YES\"\n";
  out.insert(0, "PROP STRING INITIAL_KEYWORDS " + std::to_string(words.size()) + " BEGIN\n" + body);
}

// Each hook keeps its own copy of setupOf, and a molecule without a setup is passed over.
void InstallPropinHooks(std::function<PropinSetup*(MoleculeRecord*)> setupOf) {
  StructureTextHooks& h = structureTextHooks();
  h.composePropin = [setupOf](MoleculeRecord* m, std::string& out) {
    if (PropinSetup* s = setupOf(m)) return composePropin(m, *s, out);
    return 0;
  };
  h.readPropin = [setupOf](MoleculeRecord* m, const std::string& lines) {
    if (PropinSetup* s = setupOf(m)) readFEPropin(m, *s, lines.c_str());
  };
}

}  // namespace qv::formats
