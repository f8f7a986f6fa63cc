// The QM/MM set-up: one pass over the whole-system input file builds the quantum region's deck,
// then the whole-system and the quantum-region mechanics molecules are read from the same file.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/io/deck_words.h"
#include "qv/qmmm/qmmm.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::io::kDeckColumns;
using qv::io::ucdeck;
using qv::text::nextKeyToken;
using qv::text::tokcmp;

namespace qv::qmmm {

namespace {

QmmmMechanics* gMechanics = nullptr;  // process-wide: installed once by the program

constexpr char kDefaultMmKeys[] = "MMFFUB FARMPM=1 #FARELECT2=20";

// One line of the file; LF, CR, CR LF and form feed end it. false at end of file with nothing read.
bool readLine(std::FILE* f, std::string& line) {
  line.clear();
  int c = std::fgetc(f);
  if (c == EOF) return false;
  for (; c != EOF; c = std::fgetc(f)) {
    if (c == '\n' || c == '\f') break;
    if (c == '\r') {
      const int next = std::fgetc(f);
      if (next != '\n' && next != EOF) std::ungetc(next, f);
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return true;
}

bool startsNoCase(const std::string& line, const char* head) {
  const std::size_t n = std::strlen(head);
  if (line.size() < n) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (std::toupper(static_cast<unsigned char>(line[k])) != head[k]) return false;
  return true;
}

// Atom lines beginning with an atomic number above 20 stand for five weight units.
std::int32_t atomWeight(const std::string& line) {
  const char* p = line.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 1;
  return std::strtol(p, nullptr, 10) > 20 ? 5 : 1;
}

std::string unquoted(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

struct Scan {
  QmmmState& state;
  std::int32_t printLevel = 0;
  bool printLevelGiven = false;
  std::string mmTokens;
  std::string refusedPrefix;
  bool prefixRefused = false;
  bool noMove = false;
};

// Takes the QM/MM words off one keyword line (blanked in place).
void scanKeywordLine(std::string& line, Scan& s) {
  std::vector<char> token(line.size() + 2), value(line.size() + 2);
  const char* base = line.c_str();
  const char* p = base;
  std::vector<std::pair<std::size_t, std::size_t>> removed;
  while (true) {
    std::size_t start = static_cast<std::size_t>(p - base);
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    const char* next = nextKeyToken(p, token.data(), value.data(), static_cast<int>(token.size()));
    if (next == nullptr) break;
    const std::size_t end = static_cast<std::size_t>(next - base);
    p = next;
    const std::string tok = token.data();
    const std::string val = value.data();
    bool keep = false;
    if (tokcmp("QMATOMS=*", tok.c_str())) {
      s.state.quantumAtoms = std::atoi(val.c_str());
      keep = true;
    } else if (tokcmp("MMPRINTLEV=*", tok.c_str())) {
      s.printLevel = std::atoi(val.c_str());
      s.printLevelGiven = true;
    } else if (tokcmp("MM:PREEQSTEPS=*", tok.c_str())) {
      s.state.preEqSteps = std::atoi(val.c_str());
    } else if (tokcmp("MM:EQSTEPS=*", tok.c_str())) {
      s.state.eqSteps = std::atoi(val.c_str());
    } else if (tokcmp("MM:*", tok.c_str())) {
      // The mechanics keys go on without their prefix, in the case the user wrote them.
      s.mmTokens += line.substr(start + 3, end - start - 3) + " ";
    } else if (tok == "NOQMMMUNC") {
      s.state.uncertainty = false;
    } else if (tok == "QMMMUNC") {
      s.state.uncertainty = true;
    } else if (tokcmp("SAVEPREFIX=*", tok.c_str())) {
      // The prefix names directories: its case is kept.
      const std::string raw = line.substr(start, end - start);
      const std::string prefix = unquoted(raw.substr(raw.find('=') + 1));
      if (qmmmPrefixAllowed(prefix)) {
        s.state.savePrefix = prefix;
        if (s.state.saveCount == 0) s.state.saveCount = 1;
      } else {
        s.prefixRefused = true;
        s.refusedPrefix = prefix;
      }
    } else if (tok == "SAVECONFIG" || tokcmp("SAVECONFIG*", tok.c_str())) {
      s.state.saveCount = val.empty() ? 1 : std::atoi(val.c_str());
    } else if (tok.size() > 1 && tok[0] == '#') {
    } else {
      keep = true;
      if (tok == "NOMOVE") s.noMove = true;
    }
    if (!keep) removed.emplace_back(start, end);
  }
  for (const auto& [a, b] : removed) line.replace(a, b - a, b - a, ' ');
}

// A mechanics step's code; the first one that fails ends the set-up.
struct MechanicsSteps {
  QmmmMechanics& mm;
  std::int32_t error = 0;
  bool run(std::int32_t code) {
    if (error == 0 && code != 0) error = code;
    return error == 0;
  }
};

}  // namespace

void setQmmmMechanics(QmmmMechanics* mechanics) { gMechanics = mechanics; }
QmmmMechanics* qmmmMechanics() { return gMechanics; }

QmmmState::~QmmmState() {
  if (gMechanics == nullptr) return;
  if (whole != nullptr) gMechanics->freeMmMolecule(whole);
  if (quantum != nullptr) gMechanics->freeMmMolecule(quantum);
}

bool qmmmPrefixAllowed(const std::string& prefix) {
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/') return false;
  std::size_t from = 0;
  while (from <= prefix.size()) {
    std::size_t to = prefix.find('/', from);
    if (to == std::string::npos) to = prefix.size();
    const std::string part = prefix.substr(from, to - from);
    if (part.empty() || part == "." || part == "..") return false;
    from = to + 1;
  }
  return prefix.find('\0') == std::string::npos;
}

bool packDeckLine(const std::string& text, std::span<std::string> deck, std::int32_t& lineCount) {
  const std::int32_t capacity = static_cast<std::int32_t>(deck.size());
  if (lineCount >= capacity) return false;
  std::string* line = &deck[lineCount];
  line->assign(2, ' ');
  bool continued = false;
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    std::size_t e = k;
    while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
    if (e == k) break;
    const std::string word = text.substr(k, e - k);
    k = e;
    if (word == "C") {
      (*line)[0] = 'C';
      continued = true;
      continue;
    }
    if (word.size() > static_cast<std::size_t>(kDeckColumns - 2)) return false;
    if (line->size() + word.size() > static_cast<std::size_t>(kDeckColumns)) {
      line->resize(kDeckColumns, ' ');
      if (!continued) (*line)[0] = 'C';
      if (++lineCount >= capacity) return false;
      line = &deck[lineCount];
      line->assign(continued ? "C " : "  ");
    }
    *line += word;
    if (line->size() < static_cast<std::size_t>(kDeckColumns)) *line += ' ';
  }
  line->resize(kDeckColumns, ' ');
  ++lineCount;
  return true;
}

QmmmSetupResult qmmmSetup(const std::string& fileName, std::span<std::string> deck, QmmmState& state) {
  QmmmSetupResult out;
  std::string name = fileName;
  while (name.size() > 4 && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  // A job file is never reached through a link.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (f == nullptr && fd >= 0) ::close(fd);
  if (f == nullptr) {
    jobPrintf(" Unable to (re)open '%s'\n", name.c_str());
    out.error = QmmmSetupError::unreadable;
    out.code = 1;
    out.reason = "Unable to (re)open input file in QMMM section";
    return out;
  }
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  const std::int32_t capacity = static_cast<std::int32_t>(deck.size());
  bool fits = true;
  auto pack = [&](const std::string& text) {
    if (fits) fits = packDeckLine(text, deck, out.lineCount);
  };

  Scan scan{state, 0, false, {}, {}, false, false};
  std::string line;
  bool keywordLine = true;
  bool more = readLine(f, line);
  while (more && keywordLine) {
    const bool nextIsKeyword = line.size() >= 1 && line[0] == 'C' && (line.size() == 1 || line[1] == ' ');
    scanKeywordLine(line, scan);
    // The surroundings stay where the file puts them: the quantum region must not be moved
    // into a symmetry frame of its own.
    if (!nextIsKeyword && !scan.noMove) line += " NOMOVE";
    pack(line);
    keywordLine = nextIsKeyword;
    more = readLine(f, line);
  }
  if (scan.prefixRefused)
    jobPrintf("\n  SAVEPREFIX=%s is not a relative name inside the job directory: no configuration is saved\n\n",
              scan.refusedPrefix.c_str());
  // Title, then the charge and multiplicity line.
  if (more) {
    pack(line);
    if ((more = readLine(f, line))) pack(line);
  }
  const long firstAtom = std::ftell(f);

  enum class Part { atoms, ligand, constraint, none } part = Part::atoms;
  std::int32_t weight = 0, constraints = 0;
  while (more && (more = readLine(f, line))) {
    if (startsNoCase(line, "#ENDMOLE")) break;
    if (startsNoCase(line, "END")) {
      part = Part::none;
    } else if (startsNoCase(line, "LIGAND")) {
      part = Part::ligand;
    } else if (startsNoCase(line, "CONSTRAINT")) {
      part = Part::constraint;
    } else if (part == Part::atoms) {
      if (weight < state.quantumAtoms) pack(line);
      weight += atomWeight(line);
    } else if (part == Part::ligand) {
      weight += 1;
    } else if (part == Part::constraint) {
      ++constraints;
    }
  }
  // Without a quantum region there is nothing for the ab initio side to compute.
  if (state.quantumAtoms < 1) {
    jobPrintf("\n  A QM/MM job needs QMATOMS=<number of quantum atoms>, a positive count of the atoms that "
              "open the molecule\n\n");
    out.error = QmmmSetupError::region;
    out.code = 1;
    out.reason = "QM/MM job without a quantum region: QMATOMS= must give the number of quantum atoms";
    return out;
  }
  // The deck ends on a line of its own, whatever the file's last line held.
  pack("ENDCART");
  if (!fits) {
    jobPrintf("\n  The quantum region's deck needs more than the %d lines (of %d columns) a deck holds\n\n", capacity,
              kDeckColumns);
    out.error = QmmmSetupError::limit;
    out.code = 1;
    out.reason = "QM/MM deck longer than " + std::to_string(capacity) + " lines";
    return out;
  }
  if (scan.mmTokens.size() > static_cast<std::size_t>(kMmTokenLimit)) {
    jobPrintf("\n  The MM: keywords take %zu characters, more than the %d the mechanics keys hold\n\n",
              scan.mmTokens.size(), kMmTokenLimit);
    out.error = QmmmSetupError::limit;
    out.code = 1;
    out.reason = "MM: keywords longer than " + std::to_string(kMmTokenLimit) + " characters";
    return out;
  }
  ucdeck(out.lineCount, deck.first(static_cast<std::size_t>(out.lineCount)));

  QmmmMechanics* mm = gMechanics;
  if (mm == nullptr) {
    out.error = QmmmSetupError::mechanics;
    out.code = 1;
    return out;
  }
  const std::string extra = scan.printLevelGiven ? "DUMPKEYS " : "";
  char keys[4096];
  MechanicsSteps steps{*mm};
  std::snprintf(keys, sizeof keys,
                "DUMPKEYS %s SOPT FMISSING %s FREEZE=%d TRACK_NB_FROZEN_E DEFZERO PRINTLEV=%d addfrozenlp",
                extra.c_str(), kDefaultMmKeys, state.quantumAtoms, scan.printLevel);
  std::int32_t error = 0;
  state.whole = mm->createMmMolecule(15 * weight + 15, constraints, keys, error);
  MmRunData run;
  if (steps.run(error) && (scan.mmTokens.empty() || steps.run(mm->setMmKeys(state.whole, scan.mmTokens.c_str()))) &&
      steps.run(std::fseek(f, firstAtom, SEEK_SET) != 0 ? 1 : 0) &&
      steps.run(mm->readMmInput(f, 15 * weight, state.whole)) && steps.run(mm->setMmKeys(state.whole, "SOPT")) &&
      steps.run(mm->checkMmSanity(state.whole)) && steps.run(mm->startMmMinimize2(state.whole, 8, run)) &&
      steps.run(mm->finishMmMinimize(state.whole))) {
    std::snprintf(keys, sizeof keys, " %s SOPT FMISSING %s USEONLY=%d PRINTLEV=%d", extra.c_str(), kDefaultMmKeys,
                  state.quantumAtoms, scan.printLevel);
    error = 0;
    state.quantum = mm->createMmMolecule(weight + 1, 0, keys, error);
    if (steps.run(error) &&
        (scan.mmTokens.empty() || steps.run(mm->setMmKeys(state.quantum, scan.mmTokens.c_str()))) &&
        steps.run(std::fseek(f, firstAtom, SEEK_SET) != 0 ? 1 : 0) &&
        steps.run(mm->readMmInput(f, weight, state.quantum)) &&
        steps.run(mm->setMmKeys(state.quantum, "SOPT #PRINTLEV=5 DEFZERO"))) {
      mm->checkMmSanity(state.quantum);  // the region alone may miss its partners: not judged
      if (steps.run(mm->startMmMinimize2(state.quantum, 8, run))) steps.run(mm->finishMmMinimize(state.quantum));
    }
  }
  if (steps.error != 0) {
    out.error = QmmmSetupError::mechanics;
    out.code = steps.error;
  }
  return out;
}

}  // namespace qv::qmmm
