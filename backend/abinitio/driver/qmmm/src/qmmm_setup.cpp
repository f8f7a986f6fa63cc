// The QM/MM set-up: one pass over the whole-system input file builds the quantum region's deck,
// then the whole-system and the quantum-region mechanics molecules are read from the same file.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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

// One set-up over the open input file: the keyword lines with the QM/MM words taken off, the
// title and charge lines, the quantum region's atoms (and the weight of the whole system), the
// checks of the deck, then the mechanics side: the whole system with the region frozen and the
// region alone.
class QmmmSetup {
 public:
  QmmmSetup(std::FILE* file, std::span<std::string> deck, QmmmState& state)
      : f_(file), deck_(deck), state_(state), scan_{state, 0, false, {}, {}, false, false} {}

  QmmmSetupResult run() {
    keywordLines();
    titleAndCharge();
    atomSection();
    if (!deckChecked()) return out_;
    ucdeck(out_.lineCount, deck_.first(static_cast<std::size_t>(out_.lineCount)));
    mechanicsSide();
    return out_;
  }

 private:
  void pack(const std::string& text) {
    if (fits_) fits_ = packDeckLine(text, deck_, out_.lineCount);
  }

  bool refuse(QmmmSetupError error, std::string reason) {
    out_.error = error;
    out_.code = 1;
    out_.reason = std::move(reason);
    return false;
  }

  void keywordLines() {
    bool keywordLine = true;
    more_ = readLine(f_, line_);
    while (more_ && keywordLine) {
      const bool nextIsKeyword = line_.size() >= 1 && line_[0] == 'C' && (line_.size() == 1 || line_[1] == ' ');
      scanKeywordLine(line_, scan_);
      // The surroundings stay where the file puts them: the quantum region must not be moved
      // into a symmetry frame of its own.
      if (!nextIsKeyword && !scan_.noMove) line_ += " NOMOVE";
      pack(line_);
      keywordLine = nextIsKeyword;
      more_ = readLine(f_, line_);
    }
    if (scan_.prefixRefused)
      jobPrintf("\n  SAVEPREFIX=%s is not a relative name inside the job directory: no configuration is saved\n\n",
                scan_.refusedPrefix.c_str());
  }

  void titleAndCharge() {
    if (more_) {
      pack(line_);
      if ((more_ = readLine(f_, line_))) pack(line_);
    }
    firstAtom_ = std::ftell(f_);
  }

  // The region's atom lines go into the deck; every atom, ligand and constraint line counts
  // towards the mechanics molecules' sizes.
  void atomSection() {
    enum class Part { atoms, ligand, constraint, none } part = Part::atoms;
    while (more_ && (more_ = readLine(f_, line_))) {
      if (startsNoCase(line_, "#ENDMOLE")) break;
      if (startsNoCase(line_, "END")) {
        part = Part::none;
      } else if (startsNoCase(line_, "LIGAND")) {
        part = Part::ligand;
      } else if (startsNoCase(line_, "CONSTRAINT")) {
        part = Part::constraint;
      } else if (part == Part::atoms) {
        if (weight_ < state_.quantumAtoms) pack(line_);
        weight_ += atomWeight(line_);
      } else if (part == Part::ligand) {
        weight_ += 1;
      } else if (part == Part::constraint) {
        ++constraints_;
      }
    }
  }

  bool deckChecked() {
    // Without a quantum region there is nothing for the ab initio side to compute.
    if (state_.quantumAtoms < 1) {
      jobPrintf("\n  A QM/MM job needs QMATOMS=<number of quantum atoms>, a positive count of the atoms that "
                "open the molecule\n\n");
      return refuse(QmmmSetupError::region,
                    "QM/MM job without a quantum region: QMATOMS= must give the number of quantum atoms");
    }
    // The deck ends on a line of its own, whatever the file's last line held.
    pack("ENDCART");
    const std::int32_t capacity = static_cast<std::int32_t>(deck_.size());
    if (!fits_) {
      jobPrintf("\n  The quantum region's deck needs more than the %d lines (of %d columns) a deck holds\n\n",
                capacity, kDeckColumns);
      return refuse(QmmmSetupError::limit, "QM/MM deck longer than " + std::to_string(capacity) + " lines");
    }
    if (scan_.mmTokens.size() > static_cast<std::size_t>(kMmTokenLimit)) {
      jobPrintf("\n  The MM: keywords take %zu characters, more than the %d the mechanics keys hold\n\n",
                scan_.mmTokens.size(), kMmTokenLimit);
      return refuse(QmmmSetupError::limit, "MM: keywords longer than " + std::to_string(kMmTokenLimit) + " characters");
    }
    return true;
  }

  void mechanicsSide() {
    if (gMechanics == nullptr) {
      out_.error = QmmmSetupError::mechanics;
      out_.code = 1;
      return;
    }
    MechanicsSteps steps{*gMechanics};
    if (wholeSystem(steps)) quantumRegion(steps);
    if (steps.error != 0) {
      out_.error = QmmmSetupError::mechanics;
      out_.code = steps.error;
    }
  }

  // The keys both molecules start with; the MM: keys follow them.
  std::string extraKeys() const { return scan_.printLevelGiven ? "DUMPKEYS " : ""; }
  bool userKeys(MechanicsSteps& steps, MmHandle mol) {
    return scan_.mmTokens.empty() || steps.run(steps.mm.setMmKeys(mol, scan_.mmTokens.c_str()));
  }

  bool wholeSystem(MechanicsSteps& steps) {
    QmmmMechanics& mm = steps.mm;
    char keys[4096];
    std::snprintf(keys, sizeof keys,
                  "DUMPKEYS %s SOPT FMISSING %s FREEZE=%d TRACK_NB_FROZEN_E DEFZERO PRINTLEV=%d addfrozenlp",
                  extraKeys().c_str(), kDefaultMmKeys, state_.quantumAtoms, scan_.printLevel);
    std::int32_t error = 0;
    state_.whole = mm.createMmMolecule(15 * weight_ + 15, constraints_, keys, error);
    MmRunData run;
    return steps.run(error) && userKeys(steps, state_.whole) &&
           steps.run(std::fseek(f_, firstAtom_, SEEK_SET) != 0 ? 1 : 0) &&
           steps.run(mm.readMmInput(f_, 15 * weight_, state_.whole)) && steps.run(mm.setMmKeys(state_.whole, "SOPT")) &&
           steps.run(mm.checkMmSanity(state_.whole)) && steps.run(mm.startMmMinimize2(state_.whole, 8, run)) &&
           steps.run(mm.finishMmMinimize(state_.whole));
  }

  void quantumRegion(MechanicsSteps& steps) {
    QmmmMechanics& mm = steps.mm;
    char keys[4096];
    std::snprintf(keys, sizeof keys, " %s SOPT FMISSING %s USEONLY=%d PRINTLEV=%d", extraKeys().c_str(),
                  kDefaultMmKeys, state_.quantumAtoms, scan_.printLevel);
    std::int32_t error = 0;
    state_.quantum = mm.createMmMolecule(weight_ + 1, 0, keys, error);
    if (!(steps.run(error) && userKeys(steps, state_.quantum) &&
          steps.run(std::fseek(f_, firstAtom_, SEEK_SET) != 0 ? 1 : 0) &&
          steps.run(mm.readMmInput(f_, weight_, state_.quantum)) &&
          steps.run(mm.setMmKeys(state_.quantum, "SOPT #PRINTLEV=5 DEFZERO"))))
      return;
    mm.checkMmSanity(state_.quantum);  // the region alone may miss its partners: not judged
    MmRunData run;
    if (steps.run(mm.startMmMinimize2(state_.quantum, 8, run))) steps.run(mm.finishMmMinimize(state_.quantum));
  }

  std::FILE* f_;
  std::span<std::string> deck_;
  QmmmState& state_;
  Scan scan_;
  QmmmSetupResult out_;
  bool fits_ = true;
  std::string line_;
  bool more_ = false;
  long firstAtom_ = 0;
  std::int32_t weight_ = 0, constraints_ = 0;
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
  std::string name = fileName;
  while (name.size() > 4 && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  // A job file is never reached through a link.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (f == nullptr && fd >= 0) ::close(fd);
  if (f == nullptr) {
    jobPrintf(" Unable to (re)open '%s'\n", name.c_str());
    QmmmSetupResult out;
    out.error = QmmmSetupError::unreadable;
    out.code = 1;
    out.reason = "Unable to (re)open input file in QMMM section";
    return out;
  }
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  return QmmmSetup(f, deck, state).run();
}

}  // namespace qv::qmmm
