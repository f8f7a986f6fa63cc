// The conformer input file: keyword text (with "C " continuation lines), title, charge line,
// atom lines up to ENDCART, and the sections this program reads (ATOMLABELS, HESSIAN, CONFORMER,
// NOCONFORMER); other sections are passed over line by line.
#include "conf_job.h"
#include "conf_subjob.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qv/common/logical_files.h"
#include "qv/text/text_helpers.h"

using qv::common::logicalFilePath;
using qv::text::gFGETS;

namespace qv::conformers {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool beginsWith(const char* line, const char* word) {
  while (*line == ' ' || *line == '\t') ++line;
  const std::size_t n = std::strlen(word);
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
  return true;
}

// Folds given by a CONFORMER section for the bond between two atoms, if there is one.
void setBondFolds(ConfJob& job, int a, int b, int folds) {
  for (ConfBond& bond : job.bonds)
    if ((bond.a == a && bond.b == b) || (bond.a == b && bond.b == a)) bond.folds = folds;
}

// Substructure names cannot hold blanks in the file: "#" stands for each.
std::string unhashed(std::string name) {
  for (char& c : name)
    if (c == '#') c = ' ';
  return name;
}

// A SUBSTRUCTURE line: two atoms and a name the bond between them (a pair without a bond is
// passed over), one atom and a name that atom. A bond written with an empty name comes back as
// two atoms alone, which name their bond, not the first atom.
void readSubstructureLine(ConfJob& job, const char* text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const int n = static_cast<int>(job.atoms.size());
  int a = 0, b = 0, used = 0;
  char name[1024] = {};
  const int got = std::sscanf(line.c_str(), "%d%d%n%1023s", &a, &b, &used, name);
  bool twoAtoms = got == 3;
  if (got == 2) {
    // Only two numbers: a bond when the rest of the line is empty.
    twoAtoms = line.find_first_not_of(" \t", static_cast<std::size_t>(used)) == std::string::npos;
    name[0] = 0;
  }
  if (twoAtoms) {
    for (std::size_t k = 0; k < job.bonds.size(); ++k) {
      const ConfBond& bond = job.bonds[k];
      if ((bond.a == a - 1 && bond.b == b - 1) || (bond.a == b - 1 && bond.b == a - 1)) {
        job.substructureBonds.push_back({static_cast<int>(k), unhashed(name)});
        return;
      }
    }
    return;
  }
  name[0] = 0;
  if (std::sscanf(line.c_str(), "%d%1023s", &a, name) >= 1 && a >= 1 && a <= n) {
    job.substructureAtoms.push_back({a - 1, unhashed(name)});
  }
}

// A SUBOPT line: MINATOMS is read and kept, MAXATOMS and MAXHITS read only, anything else kept.
void readSuboptLine(ConfJob& job, const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  auto value = [](const char* q) {
    while (*q == ' ' || *q == '\t' || *q == '=') ++q;
    return std::atoi(q);
  };
  if (std::strncmp(p, "MINATOMS", 8) == 0) {
    job.minAtoms = value(p + 8);
    job.suboptLines.emplace_back(text);
  } else if (std::strncmp(p, "MAXATOMS", 8) == 0) {
    job.maxAtoms = value(p + 8);
  } else if (std::strncmp(p, "MAXHITS", 7) == 0) {
    job.maxHits = value(p + 7);
  } else {
    job.suboptLines.emplace_back(text);
  }
}

// The input file, read a line at a time into one buffer.
struct InputLines {
  std::FILE* file;
  char line[256];
  bool next() { return gFGETS(line, sizeof line, file) != nullptr; }
};

// The lines of a section up to its end line; false (with the message) when the file ends first.
template <class Take>
bool sectionLines(InputLines& in, const char* end, Take&& take) {
  while (in.next()) {
    if (beginsWith(in.line, end)) return true;
    take(in.line);
  }
  confError("Unexpected end of file");
  return false;
}

// Keyword text: continuation lines begin "C" and a blank.
bool readKeywordText(InputLines& in, std::string& keywords) {
  for (;;) {
    if (!in.next()) return false;
    char* line = in.line;
    for (char* c = line; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    const char second = line[0] ? line[1] : '\0';
    const bool continuation =
        line[0] == 'C' && (second == ' ' || second == '\t' || second == '\n' || second == '\0');
    if (continuation) {
      keywords += ' ';
      keywords += line + 1;
    } else {
      keywords += line;
    }
    if (keywords.size() > kMaxKeywordText) {
      char msg[120];
      std::snprintf(msg, sizeof msg, "Keyword text longer than %zu characters", kMaxKeywordText);
      confError(msg);
      return false;
    }
    if (!continuation || second == '\t') return true;
  }
}

// Title, charge line and the atoms up to ENDCART.
bool readMolecule(InputLines& in, ConfJob& job) {
  if (!in.next()) {
    confError("EOF reached before any atoms were defined");
    return false;
  }
  job.title = in.line;
  if (!in.next()) {
    confError("EOF reached before any atoms were defined");
    return false;
  }
  job.chargeLine = in.line;
  bool ended = false;
  while (in.next()) {
    if (beginsWith(in.line, "ENDCART")) {
      ended = true;
      break;
    }
    ConfAtom atom;
    // "nan" and "inf" scan as numbers: a search from such a place minimises nothing.
    if (std::sscanf(in.line, "%d%lf%lf%lf", &atom.element, &atom.x, &atom.y, &atom.z) != 4 ||
        !std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z)) {
      confError("Invalid coordinate specification");
      return false;
    }
    job.atoms.push_back(atom);
  }
  if (!ended) {
    confError("Unexpected end of file");
    return false;
  }
  if (job.atoms.empty()) {
    confError("No atoms in input file");
    return false;
  }
  return true;
}

bool readAtomLabels(InputLines& in, ConfJob& job) {
  const int n = static_cast<int>(job.atoms.size());
  if (n == 0) {
    confError("Incorrect file format");
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!in.next()) return false;
    char word[256] = {};
    if (std::sscanf(in.line, "%255s", word) == 1 && std::strlen(word) >= 2)
      job.atoms[i].label.assign(word + 1, std::strlen(word) - 2);
  }
  return true;
}

// The atom types, twelve a line, then the bonds up to ENDHESS. A type line holding fewer types
// than the atoms left (up to twelve), or more, is a header that does not fit the molecule: read
// on, it would take the bond lines for types.
bool readHessian(InputLines& in, ConfJob& job) {
  const int n = static_cast<int>(job.atoms.size());
  int read = 0;
  while (read < n) {
    if (!in.next()) {
      confError("Hessian is truncated");
      return false;
    }
    const char* p = in.line;
    int value = 0, used = 0, onLine = 0;
    const int expected = std::min(12, n - read);
    while (std::sscanf(p, "%d%n", &value, &used) == 1) {
      if (read + onLine < n) job.atoms[read + onLine].type = value;
      ++onLine;
      p += used;
    }
    if (onLine < expected || read + onLine > n) {
      confError("Hessian is truncated");
      return false;
    }
    read += onLine;
  }
  job.connectivity = true;
  while (in.next()) {
    if (beginsWith(in.line, "ENDHESS")) return true;
    int a = 0, b = 0, t = 0;
    if (std::sscanf(in.line, "%d %d %d", &a, &b, &t) == 3 && t != 0) {
      // Orders above 5 (aromatic) are none; negative ones are the mechanics' point and eta links.
      if (a < 1 || a > n || b < 1 || b > n || a == b || t > 5) {
        confError("Invalid bond in HESSIAN section");
        return false;
      }
      job.bonds.push_back({a - 1, b - 1, 0, t});
    }
  }
  confError("Unexpected end of file");
  return false;
}

enum class ConstraintLine { kPassed, kTaken, kBadNoe, kBadAtom, kBadValue };

// One line of a constraint section: an NOE restraint, a constraint, or a line passed over.
ConstraintLine readConstraintLine(ConfJob& job, const char* line) {
  const int n = static_cast<int>(job.atoms.size());
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  int a = 0, b = 0;
  double bound = 0;
  if (std::strncmp(p, "NOE1", 4) == 0 && std::sscanf(p + 4, "%d%d%lf", &a, &b, &bound) == 3) {
    if (a < 1 || a > n || b < 1 || b > n) return ConstraintLine::kBadNoe;
    if (!std::isfinite(bound)) return ConstraintLine::kBadValue;
    NoeRestraint r;
    r.a = a - 1;
    r.b = b - 1;
    r.lower = r.upper = bound;
    job.noes.push_back(r);
    return ConstraintLine::kTaken;
  }
  int atom[4] = {0, 0, 0, 0};
  double value = 0, extra = 0;
  if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+') {
    const int got = std::sscanf(p, "%d%d%d%d%lf%lf", &atom[0], &atom[1], &atom[2], &atom[3], &value, &extra);
    if (got < 2 || atom[0] == 0) return ConstraintLine::kPassed;
  } else if (*p != 0 && *p != '\n' && *p != '\r') {
    // A word and its atoms: ANGL three, TORS four, DIST (or any other word) two.
    const int count = std::strncmp(p, "ANGL", 4) == 0 ? 3 : std::strncmp(p, "TORS", 4) == 0 ? 4 : 2;
    while (*p && *p != ' ' && *p != '\t') ++p;
    const int got = count == 2 ? std::sscanf(p, "%d%d%lf", &atom[0], &atom[1], &value)
                    : count == 3
                        ? std::sscanf(p, "%d%d%d%lf", &atom[0], &atom[1], &atom[2], &value)
                        : std::sscanf(p, "%d%d%d%d%lf", &atom[0], &atom[1], &atom[2], &atom[3], &value);
    if (got != count + 1) return ConstraintLine::kPassed;
  } else {
    return ConstraintLine::kPassed;
  }
  // Atoms in use come first; a 0 ends them.
  int used = 0;
  while (used < 4 && atom[used] != 0) ++used;
  for (int q = 0; q < 4; ++q)
    if (atom[q] < 0 || atom[q] > n || (q >= used && atom[q] != 0)) return ConstraintLine::kBadAtom;
  if (used < 2) return ConstraintLine::kBadAtom;
  // "nan" and "inf" scan as numbers; no geometry meets them.
  if (!std::isfinite(value) || !std::isfinite(extra)) return ConstraintLine::kBadValue;
  job.constraints.push_back({atom[0] - 1, atom[1] - 1, atom[2] - 1, atom[3] - 1, value, extra});
  return ConstraintLine::kTaken;
}

// Constraints, handed on to the back-end sub-jobs, and the NOE restraints the pruning checks.
bool readConstraints(InputLines& in, ConfJob& job) {
  while (in.next()) {
    if (beginsWith(in.line, "ENDCON")) return true;
    const ConstraintLine read = readConstraintLine(job, in.line);
    if (read == ConstraintLine::kBadNoe) {
      confError("Invalid atom in NOE restraint");
      return false;
    }
    if (read == ConstraintLine::kBadAtom) {
      confError("Invalid atom in constraint");
      return false;
    }
    if (read == ConstraintLine::kBadValue) {
      confError("Invalid value in constraint");
      return false;
    }
  }
  confError("Unexpected end of file");
  return false;
}

// One coordinate of an energy profile: four atoms (0 for those not used), start, an optional
// middle value, end and the number of points. False after the message for an atom outside the
// molecule; other lines are passed over.
bool readDynconLine(ConfJob& job, const char* line) {
  const int n = static_cast<int>(job.atoms.size());
  int a[4] = {0, 0, 0, 0}, steps = 0;
  double v[3] = {0, 0, 0};
  DynamicConstraint d;
  const int got =
      std::sscanf(line, "%d%d%d%d%lf%lf%lf%d", &a[0], &a[1], &a[2], &a[3], &v[0], &v[1], &v[2], &steps);
  if (got == 8) {
    d.start = v[0];
    d.extra = v[1];
    d.end = v[2];
  } else if (std::sscanf(line, "%d%d%d%d%lf%lf%d", &a[0], &a[1], &a[2], &a[3], &v[0], &v[1], &steps) == 7) {
    d.start = v[0];
    d.end = v[1];
  } else {
    return true;
  }
  int* slot[4] = {&d.i, &d.j, &d.k, &d.l};
  for (int q = 0; q < 4; ++q) {
    if (a[q] < 0 || a[q] > n) {
      confError("Invalid atom in DYNCON section");
      return false;
    }
    *slot[q] = a[q] - 1;
  }
  if (d.i < 0 || d.j < 0) {
    confError("Invalid atom in DYNCON section");
    return false;
  }
  if (!std::isfinite(d.start) || !std::isfinite(d.extra) || !std::isfinite(d.end)) {
    confError("Invalid value in DYNCON section");
    return false;
  }
  d.steps = steps > 1 ? steps - 1 : steps;
  job.dyncons.push_back(d);
  return true;
}

bool readDyncons(InputLines& in, ConfJob& job) {
  while (in.next()) {
    if (beginsWith(in.line, "ENDDYNCON")) return true;
    if (beginsWith(in.line, "GROUP") || beginsWith(in.line, "ENDGROUP")) continue;
    if (!readDynconLine(job, in.line)) return false;
  }
  confError("Unexpected end of file");
  return false;
}

bool readFrozen(InputLines& in, ConfJob& job) {
  const int n = static_cast<int>(job.atoms.size());
  bool bad = false;
  const bool closed = sectionLines(in, "ENDFROZEN", [&](const char* text) {
    const char* p = text;
    int value = 0, used = 0;
    while (!bad && std::sscanf(p, "%d%n", &value, &used) == 1) {
      if (value < 1 || value > n) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Invalid frozen atom %d", value);
        confError(msg);
        bad = true;
      } else {
        job.atoms[value - 1].frozen = 1;
      }
      p += used;
    }
  });
  return closed && !bad;
}

// Pharmacophore centres or their template, up to a line beginning "END": each section replaces
// the lines of its kind.
bool readCfdSection(InputLines& in, std::vector<std::string>& lines) {
  lines.clear();
  while (in.next()) {
    const char* line = in.line;
    if (std::strlen(line) >= 3 && std::toupper(static_cast<unsigned char>(line[0])) == 'E' &&
        std::toupper(static_cast<unsigned char>(line[1])) == 'N' &&
        std::toupper(static_cast<unsigned char>(line[2])) == 'D')
      return true;
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.find_first_not_of(" \t") != std::string::npos) lines.push_back(text.substr(0, 130));
  }
  confError("Unexpected end of file");
  return false;
}

// The search method named on the section line, then the folds of bonds and ring flips the user
// chose.
bool readConformerSection(InputLines& in, ConfJob& job) {
  const char* rest = in.line;
  while (*rest == ' ' || *rest == '\t') ++rest;
  rest += 9;  // past the section word, in whatever case it is written
  if (job.method == 0) {
    if (beginsWith(rest, "SYSTEMATIC")) job.method = 1;
    if (beginsWith(rest, "MONTECARLO")) job.method = 2;
  }
  bool closed = false, any = false;
  while (in.next()) {
    if (beginsWith(in.line, "ENDCONFORMER")) {
      closed = true;
      break;
    }
    int a = 0, b = 0, f = 0;
    const int got = std::sscanf(in.line, "%d%d%d", &a, &b, &f);
    if (got == 3) {
      setBondFolds(job, a - 1, b - 1, f);
      any = true;
    } else if (got == 2) {  // an atom and the fold of its ring flip
      if (a >= 1 && a <= static_cast<int>(job.atoms.size())) {
        job.atomFolds.resize(job.atoms.size(), 0);
        job.atomFolds[a - 1] = b;
      }
      any = true;
    }
  }
  if (!closed) {
    confError("Unexpected end of file");
    return false;
  }
  if (any) job.optionBits |= kBitRotorsFromFile;
  return true;
}

// Which sections have been read: most are read once, later copies passed over line by line.
struct SectionsSeen {
  bool hessian = false, conformer = false, labels = false, dyncon = false, constraints = false;
  bool frozen = false, names = false, comments = false, propin = false, confopt = false;
  bool substructure = false, subopt = false;
};

// NAMES and COMMENTS entries: a leading quote dropped, then the line end and a final quote.
std::string entry(const char* text) {
  std::string e = text[0] == '"' ? text + 1 : text;
  while (!e.empty() && (e.back() == '\n' || e.back() == '\r')) e.pop_back();
  if (!e.empty() && e.back() == '"') e.pop_back();
  return e;
}

// Option lines of CONFOPT and preference sections: read as keyword text now, so that the
// keyword text, parsed last, wins where both set one option.
bool readOptionSection(InputLines& in, ConfJob& job, const char* end) {
  bool optionsOk = true;
  const bool closed = sectionLines(in, end, [&](const char* text) {
    std::string options = text;
    if (parseConfKeywords(job, options) != 0) optionsOk = false;
  });
  return closed && optionsOk;
}

// The sections after the atoms; false after the message of the first that fails.
bool readSections(InputLines& in, ConfJob& job, SectionsSeen& seen) {
  const char* line = in.line;
  while (in.next()) {
    bool ok = true;
    if (!seen.labels && beginsWith(line, "ATOMLABELS")) {
      seen.labels = true;
      ok = readAtomLabels(in, job);
    } else if (!seen.hessian && beginsWith(line, "HESSIAN")) {
      seen.hessian = true;
      ok = readHessian(in, job);
    } else if (!seen.constraints &&
               (beginsWith(line, "CONSTRAINT") || beginsWith(line, "BEGINCONSTRAINTS"))) {
      seen.constraints = true;
      ok = readConstraints(in, job);
    } else if (!seen.dyncon && beginsWith(line, "DYNCON")) {
      seen.dyncon = true;
      ok = readDyncons(in, job);
    } else if (!seen.frozen && beginsWith(line, "FROZEN")) {
      seen.frozen = true;
      ok = readFrozen(in, job);
    } else if (!seen.substructure && beginsWith(line, "SUBSTRUCTURE")) {
      seen.substructure = true;
      ok = sectionLines(in, "ENDSUBSTRUCTURE", [&](const char* text) { readSubstructureLine(job, text); });
    } else if (!seen.subopt && beginsWith(line, "SUBOPT")) {
      seen.subopt = true;
      ok = sectionLines(in, "ENDSUBOPT", [&](const char* text) { readSuboptLine(job, text); });
    } else if (!seen.names && beginsWith(line, "NAMES")) {
      seen.names = true;
      ok = sectionLines(in, "ENDNAMES", [&](const char* text) { job.names.push_back(entry(text)); });
    } else if (!seen.comments && beginsWith(line, "COMMENTS")) {
      seen.comments = true;
      ok = sectionLines(in, "ENDCOMMENTS", [&](const char* text) { job.comments.push_back(entry(text)); });
    } else if (!seen.propin && beginsWith(line, "BEGINPROPIN")) {
      seen.propin = true;
      ok = sectionLines(in, "ENDPROPIN", [&](const char* text) { job.propinLines.emplace_back(text); });
      if (ok) parseDefUnits(job, job.propinLines);
    } else if (beginsWith(line, "BEGINCFDTEMPLATE") || beginsWith(line, "BEGINPHARM")) {
      ok = readCfdSection(in, job.cfdTemplateLines);
    } else if (beginsWith(line, "BEGINCFD")) {
      ok = readCfdSection(in, job.cfdCentreLines);
    } else if (!seen.confopt && beginsWith(line, "CONFOPT")) {
      seen.confopt = true;
      ok = readOptionSection(in, job, "ENDCONFOPT");
    } else if (beginsWith(line, "BEGINPREFERENCES")) {
      ok = readOptionSection(in, job, "ENDPREFERENCES");
    } else if (!seen.conformer && beginsWith(line, "NOCONFORMER")) {
      job.optionBits |= kBitRotorsFromFile;
      for (ConfBond& b : job.bonds) b.folds = 0;
      job.atomFolds.clear();
    } else if (!seen.conformer && beginsWith(line, "CONFORMER")) {
      seen.conformer = true;
      ok = readConformerSection(in, job);
    }
    if (!ok) return false;
  }
  return true;
}

// The keyword text is parsed last: it wins over the option sections.
bool applyKeywordText(ConfJob& job, const std::string& keywords, const SectionsSeen& seen) {
  std::string text = keywords;
  if (parseConfKeywords(job, text) != 0) return false;
  job.keywordText = text;
  // Frozen atoms count only when the job asks for them.
  if (seen.frozen && !(job.optionBits & kBitFrozen))
    for (ConfAtom& a : job.atoms) a.frozen = 0;
  // A re-pruning job takes its options from the molecule's property input as well.
  if ((job.optionBits & kBitReprune) && seen.propin)
    for (const std::string& l : job.propinLines) {
      std::string options = l;
      if (parseConfKeywords(job, options) != 0) return false;
    }
  return true;
}

// An earlier step of the molecule may have left its geometry and energy in the archive.
void readEarlierArchive(ConfJob& job, const std::string& directory) {
  char archive[4096] = {};
  std::int32_t length = 0;
  logicalFilePath("ARCHIVE", archive, &length, 0, 0);
  if (!archive[0] || directory == "??") return;
  std::vector<double> xyz;
  double energy = kNoEnergy;
  readArchiveFile(job, archive, xyz, energy);
  for (std::size_t i = 0; i < job.atoms.size() && xyz.size() == 3 * job.atoms.size(); ++i) {
    job.atoms[i].x = xyz[3 * i];
    job.atoms[i].y = xyz[3 * i + 1];
    job.atoms[i].z = xyz[3 * i + 2];
  }
  job.energy = energy;
}

}  // namespace

int readConfInput(ConfJob& job, const std::string& directory) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(job.inputPath.c_str(), "r"));
  if (!file) {
    char msg[2300];
    std::snprintf(msg, sizeof msg, "Input molecule '%s' does not exist (%s)", directory.c_str(),
                  job.inputPath.c_str());
    confError(msg);
    return kConfFailed;
  }
  InputLines in{file.get(), {}};
  std::string keywords;
  SectionsSeen seen;
  if (!readKeywordText(in, keywords) || !readMolecule(in, job) || !readSections(in, job, seen) ||
      !applyKeywordText(job, keywords, seen))
    return kConfFailed;
  readEarlierArchive(job, directory);
  return 1;
}

}  // namespace qv::conformers
