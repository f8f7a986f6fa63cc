// The conformer input file: keyword text (with "C " continuation lines), title, charge line,
// atom lines up to ENDCART, and the sections this program reads (ATOMLABELS, HESSIAN, CONFORMER,
// NOCONFORMER); other sections are passed over line by line.
#include "conf_job.h"
#include "conf_subjob.h"

#include <cctype>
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
  char line[256];
  std::string keywords;
  // Keyword text: continuation lines begin "C" and a blank.
  for (;;) {
    if (!gFGETS(line, sizeof line, file.get())) return kConfFailed;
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
      return kConfFailed;
    }
    if (!continuation || second == '\t') break;
  }
  if (!gFGETS(line, sizeof line, file.get())) {
    confError("EOF reached before any atoms were defined");
    return kConfFailed;
  }
  job.title = line;
  if (!gFGETS(line, sizeof line, file.get())) {
    confError("EOF reached before any atoms were defined");
    return kConfFailed;
  }
  job.chargeLine = line;
  bool ended = false;
  while (gFGETS(line, sizeof line, file.get())) {
    if (beginsWith(line, "ENDCART")) {
      ended = true;
      break;
    }
    ConfAtom atom;
    if (std::sscanf(line, "%d%lf%lf%lf", &atom.element, &atom.x, &atom.y, &atom.z) != 4) {
      confError("Invalid coordinate specification");
      return kConfFailed;
    }
    job.atoms.push_back(atom);
  }
  if (!ended) {
    confError("Unexpected end of file");
    return kConfFailed;
  }
  if (job.atoms.empty()) {
    confError("No atoms in input file");
    return kConfFailed;
  }
  const int n = static_cast<int>(job.atoms.size());
  bool hessianRead = false, conformerRead = false, labelsRead = false, dynconRead = false,
       constraintsRead = false;
  bool frozenRead = false, namesRead = false, commentsRead = false, propinRead = false, confoptRead = false;
  bool substructureRead = false, suboptRead = false;
  // The lines of a section up to its end line; false (with the message) when the file ends first.
  auto sectionLines = [&](const char* end, auto&& take) {
    while (gFGETS(line, sizeof line, file.get())) {
      if (beginsWith(line, end)) return true;
      take(line);
    }
    confError("Unexpected end of file");
    return false;
  };
  // Option lines of CONFOPT and preference sections: read as keyword text now, so that the
  // keyword text, parsed last, wins where both set one option.
  bool optionsOk = true;
  auto optionLine = [&](const char* text) {
    std::string options = text;
    if (parseConfKeywords(job, options) != 0) optionsOk = false;
  };
  // NAMES and COMMENTS entries: a leading quote dropped, then the line end and a final quote.
  auto entry = [](const char* text) {
    std::string e = text[0] == '"' ? text + 1 : text;
    while (!e.empty() && (e.back() == '\n' || e.back() == '\r')) e.pop_back();
    if (!e.empty() && e.back() == '"') e.pop_back();
    return e;
  };
  while (gFGETS(line, sizeof line, file.get())) {
    if (!labelsRead && beginsWith(line, "ATOMLABELS")) {
      labelsRead = true;
      if (n == 0) {
        confError("Incorrect file format");
        return kConfFailed;
      }
      for (int i = 0; i < n; ++i) {
        if (!gFGETS(line, sizeof line, file.get())) return kConfFailed;
        char word[256] = {};
        if (std::sscanf(line, "%255s", word) == 1 && std::strlen(word) >= 2)
          job.atoms[i].label.assign(word + 1, std::strlen(word) - 2);
      }
    } else if (!hessianRead && beginsWith(line, "HESSIAN")) {
      hessianRead = true;
      int read = 0;
      while (read < n) {
        if (!gFGETS(line, sizeof line, file.get())) {
          confError("Hessian is truncated");
          return kConfFailed;
        }
        const char* p = line;
        int value = 0, used = 0;
        while (read < n && std::sscanf(p, "%d%n", &value, &used) == 1) {
          job.atoms[read++].type = value;
          p += used;
        }
      }
      job.connectivity = true;
      bool closed = false;
      while (gFGETS(line, sizeof line, file.get())) {
        if (beginsWith(line, "ENDHESS")) {
          closed = true;
          break;
        }
        int a = 0, b = 0, t = 0;
        if (std::sscanf(line, "%d %d %d", &a, &b, &t) == 3 && t != 0) {
          if (a < 1 || a > n || b < 1 || b > n || a == b) {
            confError("Invalid bond in HESSIAN section");
            return kConfFailed;
          }
          job.bonds.push_back({a - 1, b - 1, 0, t});
        }
      }
      if (!closed) {
        confError("Unexpected end of file");
        return kConfFailed;
      }
    } else if (!constraintsRead && (beginsWith(line, "CONSTRAINT") || beginsWith(line, "BEGINCONSTRAINTS"))) {
      // Constraints, handed on to the back-end sub-jobs, and the NOE restraints the pruning checks.
      constraintsRead = true;
      bool badConstraint = false;
      bool closed = false;
      while (gFGETS(line, sizeof line, file.get())) {
        if (beginsWith(line, "ENDCON")) {
          closed = true;
          break;
        }
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        int a = 0, b = 0;
        double bound = 0;
        if (std::strncmp(p, "NOE1", 4) == 0 && std::sscanf(p + 4, "%d%d%lf", &a, &b, &bound) == 3) {
          if (a < 1 || a > n || b < 1 || b > n) {
            confError("Invalid atom in NOE restraint");
            return kConfFailed;
          }
          NoeRestraint r;
          r.a = a - 1;
          r.b = b - 1;
          r.lower = r.upper = bound;
          job.noes.push_back(r);
          continue;
        }
        int atom[4] = {0, 0, 0, 0};
        double value = 0, extra = 0;
        if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+') {
          const int got =
              std::sscanf(p, "%d%d%d%d%lf%lf", &atom[0], &atom[1], &atom[2], &atom[3], &value, &extra);
          if (got < 2 || atom[0] == 0) continue;
        } else if (*p != 0 && *p != '\n' && *p != '\r') {
          // A word and its atoms: ANGL three, TORS four, DIST (or any other word) two.
          const int count = std::strncmp(p, "ANGL", 4) == 0 ? 3 : std::strncmp(p, "TORS", 4) == 0 ? 4 : 2;
          while (*p && *p != ' ' && *p != '\t') ++p;
          const int got = count == 2 ? std::sscanf(p, "%d%d%lf", &atom[0], &atom[1], &value)
                          : count == 3
                              ? std::sscanf(p, "%d%d%d%lf", &atom[0], &atom[1], &atom[2], &value)
                              : std::sscanf(p, "%d%d%d%d%lf", &atom[0], &atom[1], &atom[2], &atom[3], &value);
          if (got != count + 1) continue;
        } else {
          continue;
        }
        // Atoms in use come first; a 0 ends them.
        int used = 0;
        while (used < 4 && atom[used] != 0) ++used;
        for (int q = 0; q < 4; ++q)
          if (atom[q] < 0 || atom[q] > n || (q >= used && atom[q] != 0)) badConstraint = true;
        if (used < 2 || badConstraint) {
          badConstraint = true;
          break;
        }
        job.constraints.push_back({atom[0] - 1, atom[1] - 1, atom[2] - 1, atom[3] - 1, value, extra});
      }
      if (badConstraint) {
        confError("Invalid atom in constraint");
        return kConfFailed;
      }
      if (!closed) {
        confError("Unexpected end of file");
        return kConfFailed;
      }
    } else if (!dynconRead && beginsWith(line, "DYNCON")) {
      dynconRead = true;
      bool closed = false;
      while (gFGETS(line, sizeof line, file.get())) {
        if (beginsWith(line, "ENDDYNCON")) {
          closed = true;
          break;
        }
        if (beginsWith(line, "GROUP") || beginsWith(line, "ENDGROUP")) continue;
        int a[4] = {0, 0, 0, 0}, steps = 0;
        double v[3] = {0, 0, 0};
        DynamicConstraint d;
        const int got =
            std::sscanf(line, "%d%d%d%d%lf%lf%lf%d", &a[0], &a[1], &a[2], &a[3], &v[0], &v[1], &v[2], &steps);
        if (got == 8) {
          d.start = v[0];
          d.extra = v[1];
          d.end = v[2];
        } else if (std::sscanf(line, "%d%d%d%d%lf%lf%d", &a[0], &a[1], &a[2], &a[3], &v[0], &v[1], &steps) ==
                   7) {
          d.start = v[0];
          d.end = v[1];
        } else {
          continue;
        }
        int* slot[4] = {&d.i, &d.j, &d.k, &d.l};
        for (int q = 0; q < 4; ++q) {
          if (a[q] < 0 || a[q] > n) {
            confError("Invalid atom in DYNCON section");
            return kConfFailed;
          }
          *slot[q] = a[q] - 1;
        }
        if (d.i < 0 || d.j < 0) {
          confError("Invalid atom in DYNCON section");
          return kConfFailed;
        }
        d.steps = steps > 1 ? steps - 1 : steps;
        job.dyncons.push_back(d);
      }
      if (!closed) {
        confError("Unexpected end of file");
        return kConfFailed;
      }
    } else if (!frozenRead && beginsWith(line, "FROZEN")) {
      frozenRead = true;
      bool bad = false;
      const bool closed = sectionLines("ENDFROZEN", [&](const char* text) {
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
      if (!closed || bad) return kConfFailed;
    } else if (!substructureRead && beginsWith(line, "SUBSTRUCTURE")) {
      substructureRead = true;
      if (!sectionLines("ENDSUBSTRUCTURE", [&](const char* text) { readSubstructureLine(job, text); }))
        return kConfFailed;
    } else if (!suboptRead && beginsWith(line, "SUBOPT")) {
      suboptRead = true;
      if (!sectionLines("ENDSUBOPT", [&](const char* text) { readSuboptLine(job, text); }))
        return kConfFailed;
    } else if (!namesRead && beginsWith(line, "NAMES")) {
      namesRead = true;
      if (!sectionLines("ENDNAMES", [&](const char* text) { job.names.push_back(entry(text)); }))
        return kConfFailed;
    } else if (!commentsRead && beginsWith(line, "COMMENTS")) {
      commentsRead = true;
      if (!sectionLines("ENDCOMMENTS", [&](const char* text) { job.comments.push_back(entry(text)); }))
        return kConfFailed;
    } else if (!propinRead && beginsWith(line, "BEGINPROPIN")) {
      propinRead = true;
      if (!sectionLines("ENDPROPIN", [&](const char* text) { job.propinLines.emplace_back(text); }))
        return kConfFailed;
      parseDefUnits(job, job.propinLines);
    } else if (beginsWith(line, "BEGINCFDTEMPLATE") || beginsWith(line, "BEGINPHARM") ||
               beginsWith(line, "BEGINCFD")) {
      // Each section replaces the centres of its kind.
      std::vector<std::string>& lines = beginsWith(line, "BEGINCFDTEMPLATE") || beginsWith(line, "BEGINPHARM")
                                            ? job.cfdTemplateLines
                                            : job.cfdCentreLines;
      lines.clear();
      bool closed = false;
      while (gFGETS(line, sizeof line, file.get())) {
        if (std::strlen(line) >= 3 && std::toupper(static_cast<unsigned char>(line[0])) == 'E' &&
            std::toupper(static_cast<unsigned char>(line[1])) == 'N' &&
            std::toupper(static_cast<unsigned char>(line[2])) == 'D') {
          closed = true;
          break;
        }
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.find_first_not_of(" \t") != std::string::npos) lines.push_back(text.substr(0, 130));
      }
      if (!closed) {
        confError("Unexpected end of file");
        return kConfFailed;
      }
    } else if (!confoptRead && beginsWith(line, "CONFOPT")) {
      confoptRead = true;
      if (!sectionLines("ENDCONFOPT", optionLine) || !optionsOk) return kConfFailed;
    } else if (beginsWith(line, "BEGINPREFERENCES")) {
      if (!sectionLines("ENDPREFERENCES", optionLine) || !optionsOk) return kConfFailed;
    } else if (!conformerRead && beginsWith(line, "NOCONFORMER")) {
      job.optionBits |= kBitRotorsFromFile;
      for (ConfBond& b : job.bonds) b.folds = 0;
      job.atomFolds.clear();
    } else if (!conformerRead && beginsWith(line, "CONFORMER")) {
      conformerRead = true;
      const char* rest = std::strstr(line, "CONFORMER") + 9;
      if (job.method == 0) {
        if (beginsWith(rest, "SYSTEMATIC")) job.method = 1;
        if (beginsWith(rest, "MONTECARLO")) job.method = 2;
      }
      bool closed = false, any = false;
      while (gFGETS(line, sizeof line, file.get())) {
        if (beginsWith(line, "ENDCONFORMER")) {
          closed = true;
          break;
        }
        int a = 0, b = 0, f = 0;
        const int got = std::sscanf(line, "%d%d%d", &a, &b, &f);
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
        return kConfFailed;
      }
      if (any) job.optionBits |= kBitRotorsFromFile;
    }
  }
  std::string text = keywords;
  if (parseConfKeywords(job, text) != 0) return kConfFailed;
  job.keywordText = text;
  // Frozen atoms count only when the job asks for them.
  if (frozenRead && !(job.optionBits & kBitFrozen))
    for (ConfAtom& a : job.atoms) a.frozen = 0;
  // A re-pruning job takes its options from the molecule's property input as well.
  if ((job.optionBits & kBitReprune) && propinRead)
    for (const std::string& l : job.propinLines) {
      std::string options = l;
      if (parseConfKeywords(job, options) != 0) return kConfFailed;
    }
  // An earlier step of the molecule may have left its geometry and energy in the archive.
  char archive[4096] = {};
  std::int32_t length = 0;
  logicalFilePath("ARCHIVE", archive, &length, 0, 0);
  if (archive[0] && directory != "??") {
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
  return 1;
}

}  // namespace qv::conformers
