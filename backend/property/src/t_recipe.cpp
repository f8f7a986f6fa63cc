// The T recipe's sum of descriptors and its archive record.
#include "qv/property/t_recipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/formula/formula.h"
#include "qv/io/archive_merge.h"
#include "qv/io/prop_dict.h"
#include "qv/posix/posix.h"
#include "qv/property/prop_stop.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {

// The tagged table of bond types by atom-type pair, under each bond-order prefix.
constexpr const char* kBondTypes = "ZRBONDTYPES";

// One "Param:" line of the parameter file: a descriptor and the factor its value is multiplied by.
struct Term {
  std::string name;
  double coefficient = 0.0;
};

// The flag lets a caller tell a formula that failed from one whose value is really 0; both return
// 0.0.
double evaluate(const std::string& formula, bool* ok) {
  char text[qv::formula::kResultTextSize + 8] = {};
  double value = 0.0;
  *ok = qv::formula::propertyFormulaParse(formula.c_str(), text, &value) == 0;
  return *ok ? value : 0.0;
}

double evaluateOrZero(const std::string& formula) {
  bool ok = false;
  return evaluate(formula, &ok);
}

bool isElement(const std::string& symbol) { return !symbol.empty() && qv::chem::atomName2Num(symbol.c_str()) > 0; }

// A name splits into A (up to the first "_", at most 3 characters), B (the same after one "_") and
// the rest after one more "_".
struct NameParts {
  std::string a, b, suffix;
  bool twoParts = false;  // an "_" follows A
};
// "C3_O2_dist2" gives "C3", "O2" and "dist2". The three-character limit can end A before its
// underscore: "Carb_O" gives "Car", "b" and the suffix "O", with twoParts left false, so it is not
// taken for an element pair.
NameParts splitName(const std::string& name) {
  NameParts p;
  std::size_t i = 0;
  while (i < name.size() && name[i] != '_' && p.a.size() < 3) p.a += name[i++];
  if (i < name.size() && name[i] == '_') {
    p.twoParts = true;
    ++i;
  }
  while (i < name.size() && name[i] != '_' && p.b.size() < 3) p.b += name[i++];
  if (i < name.size() && name[i] == '_') ++i;
  p.suffix = name.substr(i);
  return p;
}

// The code becomes the second index of the @PROP formula; 0 marks an unknown word.
int suffixCode(const std::string& s) {
  static const struct {
    const char* word;
    int code;
  } kCodes[] = {{"dist", 7},  {"dist2", 8},  {"disti", 9},  {"disti2", 16}, {"disti3", 17}, {"disti4", 18},
                {"bord", 10}, {"bord2", 11}, {"bord3", 13}, {"bord4", 14},  {"bord5", 15},  {"bordi", 12}};
  for (const auto& c : kCodes)
    if (s == c.word) return c.code;
  return 0;
}

int kindIndex(char c) { return c == 's' ? 1 : c == 'd' ? 2 : c == 't' ? 3 : c == 'p' ? 4 : 0; }

// "=@PROP(name,i)" or "=@PROP(name,i,j)".
std::string prop(const std::string& name, int i, int j = 0) {
  // A j of 0 means no second index. The name NAT_ATOMCLASS with 6 gives "=@PROP(NAT_ATOMCLASS,6)".
  std::string f = "=@PROP(" + name + "," + std::to_string(i);
  if (j != 0) f += "," + std::to_string(j);
  return f + ")";
}

// Bond typing under user and Mulliken bond orders must give the same tagged table.
void checkBondTypeAgreement() {
  std::int32_t isText = 0, columns = 0, cls = 0;
  const std::string userTable = std::string("USER_") + kBondTypes, mullTable = std::string("MULL_") + kBondTypes;
  const std::int32_t user = qv::io::propGetCount(userTable.c_str(), &isText, &columns, &cls, nullptr);
  const std::int32_t mull = qv::io::propGetCount(mullTable.c_str(), &isText, &columns, &cls, nullptr);
  bool agree = user == mull;
  if (agree) {
    // Equal row counts do not prove equal tables, so each tag of the user table is looked up in
    // both and the values compared as text.
    const qv::io::PropEntry* e = qv::io::findProp(userTable.c_str(), nullptr);
    for (std::int32_t row = 0; e != nullptr && row < user && agree; ++row) {
      // The labels are stored row by row, so the tag of a row is the first of its columns.
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(e->columns);
      if (at >= e->labels.size()) break;
      const std::string tag = e->labels[at];
      std::string u, m;
      qv::io::propDGetTaggedVal(userTable.c_str(), tag.c_str(), 1, nullptr, &u, nullptr);
      qv::io::propDGetTaggedVal(mullTable.c_str(), tag.c_str(), 1, nullptr, &m, nullptr);
      agree = u == m;
    }
  }
  // A difference leaves a marker in the dictionary and does not change the sum or its status.
  // Agreement adds no entry.
  if (!agree) {
    const double one = 1.0;
    qv::io::addProperty("USER_MULL_DIFFS", 1, 1, 1, &one, nullptr);
  }
}

}  // namespace

// The forms are tried in a fixed order, and a name that fits an earlier one does not reach the
// later ones. A descriptor that cannot be evaluated counts as 0, so a molecule without that
// feature simply gets no contribution.
double tRecipeDescriptor(const std::string& name, const std::string& prefix) {
  // n followed by an element symbol: an atom count.
  if (name.size() <= 3 && name.size() >= 2 && name[0] == 'n' && isElement(name.substr(1))) {
    // "nC" becomes atomic number 6 and reads "=@PROP(NAT_ATOMCLASS,6)" under the default prefix.
    const int z = qv::chem::atomName2Num(name.substr(1).c_str());
    return evaluateOrZero(prop(prefix + "ATOMCLASS", z));
  }
  const char last = name.empty() ? '\0' : name.back();
  // CCs, COd: the stem's bond class by kind.
  if (!name.empty() && name.size() <= 5 && std::isupper(static_cast<unsigned char>(name[0])) && kindIndex(last) != 0) {
    // "CCs" reads index 1 of NAT_BONDCLASS_CC. The unprefixed BONDC_CC is tried only when that
    // formula fails; a valid 0 is returned as it is.
    const std::string stem = name.substr(0, name.size() - 1);
    const int k = kindIndex(last);
    bool ok = false;
    const double v = evaluate(prop(prefix + "BONDCLASS_" + stem, k), &ok);
    if (ok) return v;
    return evaluateOrZero(prop("BONDC_" + stem, k));
  }
  const NameParts parts = splitName(name);
  if (parts.twoParts && isElement(parts.a) && isElement(parts.b)) {
    const std::string pair = prefix + "BONDCLASS_" + parts.a + "_" + parts.b;
    if (parts.suffix.empty()) return evaluateOrZero(prop(pair, 1));
    // "C_O" alone reads index 1 of the pair's entry, and "C_O_dist2" adds the second index 8. An
    // unknown suffix gives 0 without trying the bond-type table.
    const int code = suffixCode(parts.suffix);
    if (code == 0) return 0.0;
    return evaluateOrZero(prop(pair, 1, code));
  }
  // Atom-type pairs: a row of the tagged bond-type table the bond classification wrote, either way
  // round. It marks delocalised bonds "a", so "p" (and "a") look that row up.
  if (last == 's' || last == 'd' || last == 't' || last == 'p' || last == 'a') {
    const char c = last == 'p' ? 'a' : last;
    const std::string table = prefix + kBondTypes;
    double value = 0.0;
    // The table holds a pair in one order only as far as this lookup knows, so a name ending in
    // "_p" such as "C3_O2_p" is sought as "C3_O2_a" and then as "O2_C3_a".
    const std::string ab = parts.a + "_" + parts.b + "_" + c, ba = parts.b + "_" + parts.a + "_" + c;
    if (qv::io::propDGetTaggedVal(table.c_str(), ab.c_str(), 1, &value, nullptr, nullptr) != 0) return value;
    if (qv::io::propDGetTaggedVal(table.c_str(), ba.c_str(), 1, &value, nullptr, nullptr) != 0) return value;
  }
  // Whatever is left is evaluated as a formula in its own right.
  return evaluateOrZero(name);
}

int tRecipeSum(std::int32_t level, double* sum, std::FILE* verbose) {
  std::string folder = logicalPath("PARAM");
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  char file[64];
  std::snprintf(file, sizeof file, "/Tscale%d.qvp", level);
  return tRecipeSum(folder + file, sum, verbose);
}

// Returns 0 on success, 1 when the file cannot be opened and 2 when its numbering is wrong. On
// failure *sum is left untouched.
int tRecipeSum(const std::string& parameterPath, double* sum, std::FILE* verbose) {
  std::FILE* in = std::fopen(parameterPath.c_str(), "r");
  if (in == nullptr) {
    jobPrintf("  Unable to open Thermodynamic parameter file '%s'\n", parameterPath.c_str());
    return 1;
  }
  std::string prefix = "NAT_";
  std::vector<Term> terms;
  char line[2050];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    // As large as the line buffer, and the field widths of 2049 leave room for the terminator, so
    // a long word cannot overrun them.
    char word[2050] = {}, descriptor[2050] = {};
    int number = 0;
    double coefficient = 0.0;
    const int fields = std::sscanf(line, "%2049s %d %2049s %lf", word, &number, descriptor, &coefficient);
    if (fields == 4 && std::strcmp(word, "Param:") == 0) {
      // The terms must be numbered 1, 2, 3 without a gap. A "Param:" line with too few fields is
      // skipped, and the numbering then stops the run at the next complete one instead of summing
      // without that term.
      if (number != static_cast<int>(terms.size()) + 1) {
        jobPrintf(" Bad count value (!=%d) on line >'%s'\n", static_cast<int>(terms.size()) + 1, line);
        std::fclose(in);
        return 2;
      }
      terms.push_back({descriptor, coefficient});
    } else if (fields >= 1 && std::strcmp(word, "Bonds:") == 0) {
      char second[2050] = {};
      // "Bonds: MULL" makes the prefix "MULL_". A word longer than 14 characters leaves the prefix
      // as it was. The terms are evaluated after the file is read, so the last accepted line
      // applies to all of them, wherever it stands.
      if (std::sscanf(line, "%2049s %2049s", word, second) == 2 && std::strlen(second) <= 14)
        prefix = std::string(second) + "_";
    }
  }
  std::fclose(in);
  if (verbose != nullptr) std::fprintf(verbose, "\n\n  Calculating energy correction:\n\n");
  double total = 0.0;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const double v = tRecipeDescriptor(terms[i].name, prefix);
    const double product = v * terms[i].coefficient;
    total += product;
    // Terms with a zero descriptor are left out of the listing, but the number printed is still
    // the position in the file.
    if (v != 0.0 && verbose != nullptr)
      std::fprintf(verbose, "  %2d ) %12.8g * %12.8g = %12.8g -> %12.8g '%s'\n", static_cast<int>(i + 1), v,
                   terms[i].coefficient, product, total, terms[i].name.c_str());
  }
  if (verbose != nullptr) std::fprintf(verbose, " Corrected Energy : %32s %12.8g \n", "", total);
  checkBondTypeAgreement();
  *sum = total;
  return 0;
}

// Writes the energy as a small archive, merges it with the job's archive into a second temporary
// file, and renames that over the original. Returns 0 or an errno value; on failure before the
// rename the original archive is unchanged.
int archiveTRecipeEnergy(double value, double value2, std::int32_t atomCount, const char* tag) {
  const std::string archive = logicalPath("ARCHIVE"), merged = logicalPath("TMPARC"),
                    record = logicalPath("TMPARC2");
  auto fail = [](const std::string& path) {
    // errno is saved before printing, which may change it. EIO stands in for 0, so a failure
    // cannot be returned as success.
    const int e = errno != 0 ? errno : EIO;
    jobPrintf("Error with '%s' %d '%s'\n", path.c_str(), e, std::strerror(e));
    return e;
  };
  auto openFile = [](const std::string& path, int flags, const char* mode) -> std::FILE* {
    const int fd = qv::posix::openNoFollow(path, flags, 0644);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) ::close(fd);
    return f;
  };
  errno = 0;
  std::FILE* r = openFile(record, O_WRONLY | O_CREAT | O_TRUNC, "w");
  if (r == nullptr) return fail(record);
  std::fprintf(r, " Dummy, temporary archive\n ..\n");
  std::fprintf(r, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s %8s %4s %3s\n", atomCount, 0, 0, 0, 0, 1, 0, 0, tag,
               "G3MP2Large", "", "", "");
  std::fprintf(r, "ENERGY   %s\n%19.10f %19.10f\n", tag, value, value2);
  // Buffered data may reach the disk only at the close, so a full disk can first show up here.
  if (std::fclose(r) != 0) {
    const int e = fail(record);
    ::unlink(record.c_str());
    return e;
  }
  // The previous archive is read where it is; the merge goes beside it and replaces it whole.
  std::FILE* current = openFile(record, O_RDONLY, "r");
  std::FILE* previous = openFile(archive, O_RDONLY, "r");
  std::FILE* out = openFile(merged, O_WRONLY | O_CREAT | O_TRUNC, "w");
  int status = 0;
  if (current == nullptr) status = fail(record);
  else if (previous == nullptr) status = fail(archive);
  else if (out == nullptr) status = fail(merged);
  if (status == 0 && qv::io::MergeArchiveStreams(current, previous, out) != 0) {
    // Sets a definite error for fail(), which would otherwise report whatever errno an earlier
    // call had left.
    errno = EINVAL;
    status = fail(archive);
  }
  // The merged data must be on disk before the rename; otherwise a crash could leave an incomplete
  // file under the archive's name.
  if (out != nullptr && (std::fflush(out) != 0 || ::fsync(fileno(out)) != 0) && status == 0) status = fail(merged);
  // All streams are closed whatever the status, and the first error is the one kept.
  for (std::FILE* f : {current, previous, out})
    if (f != nullptr && std::fclose(f) != 0 && status == 0) status = fail(merged);
  if (status == 0 && ::rename(merged.c_str(), archive.c_str()) != 0) status = fail(archive);
  // After a failure the partial merge is removed, and the temporary record goes in either case.
  if (status != 0) ::unlink(merged.c_str());
  ::unlink(record.c_str());
  return status;
}

}  // namespace qv::property
