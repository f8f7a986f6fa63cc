// Verbose-output pruning and the reference check.
#include "qv/property/verbose_refcheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/common/messages.h"
#include "qv/formula/formula.h"
#include "qv/io/prop_dict.h"
#include "qv/posix/posix.h"
#include "qv/property/job_archive.h"
#include "qv/property/prop_stop.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {

bool readLines(const std::string& path, std::vector<std::string>& lines, std::size_t width) {
  return readTextLines(path, lines, width);
}

}  // namespace

// Keeps the first m lines after the banner and the last m - 1, with m = keep / 2 + 1, and replaces
// the file. With keep = 10 that is 6 lines, a notice and 5 lines. The result is false, and the
// file untouched, when it can't be read or has fewer than 2m lines after the banner.
bool pruneverbose(std::int32_t keep, std::int32_t pl, const std::string& given) {
  const double k = keep;
  // Recorded before the file is opened, so the property exists even when nothing is pruned.
  qv::io::addProperty("PRUNE_VERBOSE", 1, 1, 1, &k, "X");
  const std::string path = given.empty() ? logicalPath("VOUT") : given;
  std::vector<std::string> lines;
  if (!readLines(path, lines, 131)) {
    if (pl > 0) jobPrintf("  Unable to open '%s'\n", path.c_str());
    return false;
  }
  const std::size_t m = keep <= 1 ? 1 : static_cast<std::size_t>(keep / 2 + 1);
  std::string out;
  enum { Header, Rule, Gap, Body } state = Header;
  std::size_t body = 0;
  std::vector<std::string> tail(m);
  std::size_t next = 0;
  bool opened = false, wrapped = false;
  for (const std::string& l : lines) {
    switch (state) {
      case Header:
        if (l.find("Copyright") != std::string::npos) state = Rule;
        break;
      case Rule:
        if (l.compare(0, 5, "-----") == 0) state = Gap;
        break;
      case Gap: state = Body; break;
      case Body:
        ++body;
        if (body <= m) {
          out += l + "\n";
          if (body == m) opened = true;
        } else {
          // tail is a ring of m slots, and next is the slot to be overwritten, which holds the
          // oldest line once the ring has wrapped.
          tail[next] = l;
          if (++next == m) {
            next = 0;
            wrapped = true;
          }
        }
        break;
    }
  }
  if (opened) {
    out += "\n ..... verbous output pruned .... \n\n";
    // The latest m - 1 lines, oldest first.
    std::vector<std::size_t> order;
    if (wrapped)
      for (std::size_t s = next + 1; s < m; ++s) order.push_back(s);
    for (std::size_t s = 0; s + 1 <= next && s < next; ++s) order.push_back(s);
    for (std::size_t s : order) out += tail[s] + "\n";
  }
  // Too few lines to be worth cutting: the text gathered in out is discarded.
  if (!wrapped) return false;
  if (pl > 1) {
    if (keep > 0) jobPrintf("\n pruning verbose output file (keeping %d lines)\n", keep);
    else jobPrintf("\n pruning verbose output file\n");
  }
  // The shortened text replaces the file by rename: a crash leaves one of the two whole.
  if (const int err = qv::posix::replaceFile(path, out); err != 0)
    jobPrintf(" Error compressing verbous output '%s' [%s]\n", path.c_str(), std::strerror(err));
  // A failed replacement is reported by the message above and does not change the result.
  return true;
}

// Splits a line at its equals sign and returns 0, or 2 when there is none where expected; name may
// be filled even then. It accepts NAME=value, "NAME=value", "NAME"=value and ""NAME"=value", the
// last being the form refcheck prints.
int parsecellline(const std::string& line, std::string& name, std::string& value) {
  name.clear();
  value.clear();
  std::size_t a = 0, b = line.size();
  while (a < b && std::isspace(static_cast<unsigned char>(line[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(line[b - 1]))) --b;
  std::string t = line.substr(a, b - a);
  // The outer quotes go first, so that in ""NAME"=value" the inner pair still marks the name. The
  // size test keeps a lone quote from counting as both ends.
  if (t.size() > 1 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  std::size_t i = 0;
  if (!t.empty() && t[0] == '"') {
    const std::size_t q = t.find('"', 1);
    name = t.substr(1, q == std::string::npos ? std::string::npos : q - 1);
    // Without a closing quote the name takes the rest of the line, and the call returns 2.
    i = q == std::string::npos ? t.size() : q + 1;
  } else {
    while (i < t.size() && t[i] != '=' && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    name = t.substr(0, i);
  }
  while (i < t.size() && t[i] != '=' && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  // Only blanks may stand between the name and the equals sign, so "A B=1" is refused.
  if (i >= t.size() || t[i] != '=') return 2;
  // Blanks directly after the equals sign stay in the value.
  value = t.substr(i + 1);
  return 0;
}

// Compares the energy and each PROP_ formula of the cell file with its reference value and records
// the counts. The units digit of code decides whether failures end the job (2 or more), and a tens
// digit of 1 prints fresh reference lines: code 12 does both.
void refcheck(std::int32_t code, double energy, const std::string& given, const RefCheckMolecule& molecule) {
  {
    std::string labels;
    const chem::MoleculeView& atoms = molecule.atoms;
    for (std::int32_t i = 0; i < atoms.natoms; ++i) {
      std::string l = static_cast<std::size_t>(i) < molecule.labels.size() ? molecule.labels[static_cast<std::size_t>(i)] : "";
      // Labels are joined without separators, so each must be exactly 8 characters for the label
      // of atom i to start at 8i.
      l.resize(8, ' ');
      labels += l;
    }
    // The atoms and energy have to be set before propertyFormulaParse evaluates the formulas
    // below. Null coordinates are passed on as zero atoms.
    qv::formula::setPropertyFormulaAtoms(atoms.coords ? atoms.natoms : 0, atoms.coords, labels.c_str(),
                                         energy);
  }
  const std::string path = given.empty() ? logicalPath("CELL") : given;
  bool haveRef = false;
  double ref = 0.0, tol = 0.0;
  struct Named {
    std::string name, text;
  };
  std::vector<Named> formulas, targets, precisions;
  constexpr std::size_t kListSize = 32, kNameSize = 48;
  std::vector<std::string> lines;
  if (!path.empty() && readLines(path, lines, 1024) && !lines.empty()) {
    const std::string& first = lines[0];
    if (first.rfind("BEGIN_CELL", 0) != 0 && first.rfind("BEGINCELL", 0) != 0) {
      jobPrintf("  Warning: Cell file not formatted correctly (1st Line)\n");
    } else {
      for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].rfind("END_CE", 0) == 0 || lines[i].rfind("ENDCE", 0) == 0) break;
        std::string name, value;
        if (parsecellline(lines[i], name, value) != 0 || name.empty() || value.empty()) continue;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto add = [&](std::vector<Named>& list, std::size_t prefix, std::size_t width) {
          // Removing the prefix leaves the same key for PROP_X, REF_PROP_X and REF_PREC_X, which
          // is how the three lists are joined later.
          list.push_back({name.substr(prefix, kNameSize), value.substr(0, width)});
          return list.size() < kListSize;
        };
        bool room = true;
        if (name == "REFERENCE_E" || name == "E_TRUE") {
          ref = std::atof(value.c_str());
          haveRef = true;
          // The E_TRUE default does not replace a tolerance read earlier, and a later REF_PREC_E
          // replaces it.
          if (name == "E_TRUE" && tol == 0.0) tol = 1e-05;
        } else if (name == "REF_PREC_E") {
          // Tested before the general REF_PREC_ prefix, which would otherwise take this line as
          // the precision of a formula named E.
          tol = std::atof(value.c_str());
        } else if (name.rfind("REF_PROP_", 0) == 0) {
          room = add(targets, 9, 1024);
        } else if (name.rfind("REF_PREC_", 0) == 0) {
          room = add(precisions, 9, 1024);
        } else if (name.rfind("PROP_", 0) == 0) {
          room = add(formulas, 5, 512);
        }
        if (!room) break;  // a full list ends the reading
      }
    }
  }
  int checks = 0, failures = 0;
  if (haveRef || !formulas.empty() || !targets.empty()) {
    jobPrintf("\n  Reference Checking\n\n");
    jobPrintf(" %25s %12s %12s\n", "  Description  ", "Calculated", "Target");
  }
  // Finishes the output line its caller began. The difference is relative when the target exceeds
  // 1 in size, else absolute: 200.01 against 200 gives 5e-5 and passes at 1e-4, while 0.5002
  // against 0.5 gives 2e-4 and fails.
  auto compare = [&](double calculated, double target, double tolerance) {
    double d = calculated - target;
    if (target * target > 1.0) d /= target;
    if (std::fabs(d) > tolerance) {
      jobPrintf("   *ERROR* [%8.1e > %8.1e]", std::fabs(d), tolerance);
      ++failures;
    }
    jobPrintf("\n");
    ++checks;
  };
  if (haveRef) {
    char calc[32], target[32];
    std::snprintf(calc, sizeof calc, "%12.9g", energy);
    std::snprintf(target, sizeof target, "%12.9g", ref);
    jobPrintf(" %25s %12s %12s", " Energy (kcal/mol)", calc, target);
    compare(energy, ref, tol > 0.0 ? tol : 5e-8);
  }
  // The first entry wins when a name occurs twice.
  auto find = [](const std::vector<Named>& list, const std::string& name) -> const Named* {
    for (const Named& n : list)
      if (n.name == name) return &n;
    return nullptr;
  };
  for (const Named& f : formulas) {
    const Named* t = find(targets, f.name);
    // A formula without a target is compared with 0.
    const double target = t ? std::atof(t->text.c_str()) : 0.0;
    char targetText[32], calc[64];
    if (t) std::snprintf(targetText, sizeof targetText, "%12.9g", target);
    else std::snprintf(targetText, sizeof targetText, "%s", "*not-found*");
    char result[qv::formula::kResultTextSize + 8] = {};
    double value = 0.0;
    // When parsing fails, the text left in result takes the place of the number in the Calculated
    // column.
    if (qv::formula::propertyFormulaParse(f.text.c_str(), result, &value) == 0) std::snprintf(calc, sizeof calc, "%12.9g", value);
    else std::snprintf(calc, sizeof calc, "%s", result);
    jobPrintf(" %25s %12s %12s", f.text.c_str(), calc, targetText);
    const Named* p = find(precisions, f.name);
    compare(value, target, p ? std::atof(p->text.c_str()) : 1e-4);
    if ((code / 10) % 10 == 1) {
      jobPrintf("\"\"PROP_%s\"=%s\"\n", f.name.c_str(), f.text.c_str());
      jobPrintf("\"\"REF_PROP_%s\"=%s\"\n", f.name.c_str(), calc);
    }
  }
  jobPrintf("\n");
  const double pass = checks - failures, fail = failures;
  qv::io::addProperty("TEST_PROPS_PASS", 1, 1, 1, &pass, "X");
  qv::io::addProperty("TEST_PROPS_FAIL", 1, 1, 1, &fail, "X");
  // The counts are stored before this call, so they are recorded for a failing job too.
  if (code % 10 >= 2 && failures > 0) propexit(77, "QA: Error when comparing references");
}

}  // namespace qv::property
