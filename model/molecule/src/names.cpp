// Molecule names: validation, unique and derived names, renaming with formula rewriting, and
// the name-database lookup. Lengths are UTF-8 bytes, since the name is also a file name.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/molecule/codes.h"
#include "qv/molecule/lists.h"

namespace qv::molecule {

namespace {

inline constexpr char kQmol[] = ".qmol";
// The length without the terminating zero, 5 bytes.
inline constexpr std::size_t kQmolBytes = sizeof kQmol - 1;

// Takes over the heap text it is given, which must not be the field's present value, since that is
// freed first.
void replaceText(char*& field, char* text) {
  std::free(field);
  field = text;
}

// A molecule without a name matches nothing, not even an empty string.
bool hasName(const MoleculeRecord* m, const char* name, bool caseless) {
  if (!m->name) return false;
  return caseless ? strcasecmp(m->name, name) == 0 : std::strcmp(m->name, name) == 0;
}

// A name can stand as one item of a folder: no slash, not empty, not a dot entry.
bool fileNameOk(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.size() <= kMaxFileNameBytes;
}

// 1 when the folder holds an item of that name (links are not followed), 0 when not, else -errno.
int itemInFolder(const char* dir, const std::string& name, struct stat* st) {
  // A folder that is itself a symbolic link is refused, and any failure to open reports
  // kErrFileNotFound.
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return kErrFileNotFound;
  struct stat local;
  const int r = fstatat(fd, name.c_str(), st ? st : &local, AT_SYMLINK_NOFOLLOW);
  // Saved at once, because close may overwrite errno.
  const int err = errno;
  close(fd);
  if (r == 0) return 1;
  return err == ENOENT ? 0 : kErrIo;
}

// The cast is needed because isalnum is undefined for negative values, which UTF-8 bytes give
// where char is signed.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Returns a length and leaves the text alone. For "aé", 3 bytes long, a limit of 2 would split the
// second character, so the result is 1.
std::size_t utf8Cut(const char* text, std::size_t maxBytes) {
  const std::size_t n = std::strlen(text);
  if (n <= maxBytes) return n;
  std::size_t cut = maxBytes;
  // Step back over continuation bytes so the cut falls before a whole character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// A name already ending in the extension is kept; any other is shortened enough for the extension
// to fit the limit. "water" becomes "water.qmol".
std::string moleculeFileName(const char* name) {
  std::string s(name, utf8Cut(name, kMaxFileNameBytes));
  if (s.size() >= kQmolBytes && s.compare(s.size() - kQmolBytes, kQmolBytes, kQmol) == 0) return s;
  s.resize(utf8Cut(s.c_str(), kMaxFileNameBytes - kQmolBytes));
  return s + kQmol;
}

// The text must not be m->name itself: the first replacement frees that before the second copy is
// made.
void MoleculeCopyName(MoleculeRecord* m, const char* text) {
  replaceText(m->name, text ? strdup(text) : nullptr);
  replaceText(m->nameString, text ? strdup(text) : nullptr);
}

// Unlike MoleculeCopyName, this keeps the given pointer, so it has to be heap memory that the
// caller no longer frees.
void MoleculeSetName(MoleculeRecord* m, char* text) {
  replaceText(m->name, text);
  replaceText(m->nameString, text ? strdup(text) : nullptr);
}

void MoleculeUpdateNameAliases(MoleculeRecord* m) {
  MoleculeList* list = moleculeList(m);
  if (!m || !list || !GetCurrentMoleculeView()) return;
  SetMoleculeWindowName(m);
  // Popup entries sit one past the list index, hence the added 1.
  servicesOf(list).windows->popupSetText(list, GetListIndexForMolecule(list, m) + 1, m->nameString ? m->nameString : "");
  if (CalcMoleculeListMaxLegendWidth(list)) servicesOf(list).windows->resizeStatus(list);
}

int MoleculeValidateNameChange(MoleculeList* list, MoleculeRecord* m, const char* name, int alert,
                               std::string* message) {
  // Returns 1 if the name may be used. The checks run in order and the first reason found stops
  // the rest. A missing list or molecule gives 0 with neither alert nor message.
  if (!list || !m) return 0;
  std::string why;
  auto refuse = [&](const char* format) {
    char text[600];
    std::snprintf(text, sizeof text, format, name);
    why = text;
  };
  const std::size_t bytes = name ? std::strlen(name) : 0;
  if (bytes == 0) {
    why = "Molecule names cannot be blank. Please supply a non-blank name.";
  } else if (bytes + kQmolBytes > kMaxFileNameBytes) {
    why = "This name is too long (Names must be less than 255 characters).";
  } else {
    for (const char* c = name; *c && why.empty(); ++c) {
      if (static_cast<unsigned char>(*c) < 32) why = "Control characters are not allowed in molecule names.";
      else if (*c == '/') why = "Slashes are not allowed in molecule names.";
    }
  }
  if (why.empty())
    for (int i = 0; i < list->moleculeCount && why.empty(); ++i)
      if (list->molecules[i] != m && hasName(list->molecules[i], name, true))
        refuse("The name \"%s\" is already taken. Please use a different name.");
  if (why.empty())
    for (int i = 0; i < list->deletedCount && why.empty(); ++i)
      if (list->deleted[i] != m && hasName(list->deleted[i], name, true))
        refuse("The name \"%s\" is reserved by a deleted molecule. Please use a different name.");
  if (why.empty() && !list->tempListDir && list->document && list->document->writableFileRef &&
      list->listDir) {
    struct stat found;
    // Only a definite hit counts; an error reading the folder does not block the name.
    if (itemInFolder(list->listDir, std::string(name) + kQmol, &found) == 1) {
      const DocInfo* d = moleculeDocument(m);
      struct stat own;
      // Equal device and inode numbers mean the file found is the molecule's own, as can happen
      // when only the case changes on a file system that ignores it.
      const bool same = d && d->fileRef && lstat(d->fileRef->c_str(), &own) == 0 &&
                        own.st_dev == found.st_dev && own.st_ino == found.st_ino;
      if (d && d->fileRef && !same)
        refuse(
            "The name \"%s\" is in use by a file in the molecule list package. Please use a different name.");
    }
  }
  if (why.empty()) return 1;
  if (alert) alertsOf(m).alert(why.c_str(), 1, 0);
  if (message) *message = why;
  return 0;
}

// "X" becomes "X copy", "X copy" becomes "X copy 1" and "X copy 3" becomes "X copy 4". A suffix
// that is not a number stays in the base, so "X copy b" becomes "X copy b copy". At most eight
// digits are accepted, which keeps atoi within range.
int getDerivMolName(MoleculeList* list, std::string& name) {
  std::string base = name;
  int n = 0;
  const std::size_t at = name.find(" copy");
  if (at != std::string::npos) {
    const std::string rest = name.substr(at + 5);
    if (rest.empty()) {
      base = name.substr(0, at), n = 1;
    } else if (rest[0] == ' ' && rest.size() > 1 &&
               rest.find_first_not_of("0123456789", 1) == std::string::npos && rest.size() < 10) {
      base = name.substr(0, at), n = std::atoi(rest.c_str() + 1) + 1;
    }
  }
  auto taken = [&](const std::string& c) {
    for (int i = 0; i < list->moleculeCount; ++i)
      if (hasName(list->molecules[i], c.c_str(), false)) return true;
    return false;
  };
  std::string candidate;
  for (;; ++n) {
    // Past 100 the copy scheme is given up for a numbered "M" label, so "X copy 100" goes there
    // directly.
    if (n > 100) {
      char text[64];
      do {
        if (!nextFreeString(&list->labels, "M", text)) return kErrMemory;
        candidate = text;
      } while (taken(candidate));
      break;
    }
    char text[600];
    if (n == 0) std::snprintf(text, sizeof text, "%s copy", base.c_str());
    else std::snprintf(text, sizeof text, "%s copy %d", base.c_str(), n);
    candidate = text;
    if (!taken(candidate)) break;
  }
  // The name is replaced before the folder is checked, so it has changed even when an error is
  // returned.
  name = candidate;
  const char* dir = list->tempListDir ? list->tempListDir : list->listDir;
  if (!dir) return 0;
  if (!fileNameOk(candidate)) return kErrParam;
  const int found = itemInFolder(dir, candidate, nullptr);
  return found == 0 ? 0 : found == 1 ? kErrDuplicate : found;
}

// Tries the name as given, then a derived one, then a numbered "M" label. The caller must read the
// name back, as it may differ.
int MoleculeGetUniqueSignificantMolName(MoleculeList* list, std::string& name) {
  if (reserveLabel(&list->labels, name.c_str())) return 0;
  if (int st = getDerivMolName(list, name)) return st;
  if (reserveLabel(&list->labels, name.c_str())) return 0;
  char text[64];
  if (!nextFreeString(&list->labels, "M", text)) return kErrMemory;
  name = text;
  return 0;
}

std::string rewriteFormulaName(const std::string& formula, const std::string& from, const std::string& to) {
  // An empty search text would match everywhere without moving forward, and the loop would never
  // end.
  if (from.empty()) return formula;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = formula.find(from, pos);
    if (at == std::string::npos) break;
    // The nearest non-blank characters on each side decide whether this is a whole word.
    std::size_t b = at;
    while (b > 0 && (formula[b - 1] == ' ' || formula[b - 1] == '\t')) --b;
    std::size_t e = at + from.size();
    while (e < formula.size() && (formula[e] == ' ' || formula[e] == '\t')) ++e;
    // Renaming M1 to M2 turns "M1 + M10" into "M2 + M10", because the 0 after the second match is
    // a word character. Blanks are looked through, so in "M1 x" the x also prevents the change.
    const bool whole =
        (b == 0 || !isWordChar(formula[b - 1])) && (e == formula.size() || !isWordChar(formula[e]));
    out.append(formula, pos, at - pos);
    out += whole ? to : from;
    // The search resumes after the match, so the new text is never searched, even if it contains
    // the old name.
    pos = at + from.size();
  }
  out.append(formula, pos, std::string::npos);
  return out;
}

void MoleculeUpdateName(MoleculeRecord* m, const char* name) {
  MoleculeList* list = moleculeList(m);
  if (!list || !list->spreadsheet) return;
  // Copied because MoleculeCopyName frees the old text, which the spreadsheet still needs below.
  // Nothing here validates the new name; callers do that first, as MoleculeReplaceDefaultName
  // does.
  const std::string old = m->name ? m->name : "";
  releaseLabel(&list->labels, old.c_str());
  MoleculeCopyName(m, name);
  MoleculeUpdateNameAliases(m);
  SetMolDocDirty(moleculeDocument(m));
  servicesOf(list).sheet->spreadsheetRename(list, m, old.c_str(), name);
  servicesOf(list).sheet->redrawSpreadsheet(list);
}

void MoleculeReplaceDefaultName(MoleculeRecord* m, MoleculeList* list, const char* stem,
                                const char* replacement) {
  if (!m || !m->name || !list || !stem) return;
  const std::size_t k = std::strlen(stem);
  if (strncasecmp(m->name, stem, k) != 0) return;
  const char* digits = m->name + k;
  // Only the stem followed by a positive number counts as a default name: with stem "M", "M12"
  // qualifies, while "M", "M0" and "M12a" are left alone.
  if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::atol(digits) <= 0) return;
  char* fresh = nullptr;
  // Without a replacement the name is numbered from the list's name and a dot. A given one is used
  // as it stands if it can be reserved, and numbered otherwise.
  if (!replacement || !*replacement) {
    const std::string listStem = std::string(list->name ? list->name : "") + ".";
    fresh = LabelGetNextFreeString(&list->labels, listStem.c_str());
  } else if (reserveLabel(&list->labels, replacement)) {
    fresh = strdup(replacement);
  } else {
    fresh = LabelGetNextFreeString(&list->labels, replacement);
  }
  // A refusal is silent and keeps the old name. The new text is copied on success, so it is freed
  // here either way.
  if (fresh && MoleculeValidateNameChange(list, m, fresh, 0)) MoleculeUpdateName(m, fresh);
  std::free(fresh);
}

void LookupMoleculeInNameDatabase(MoleculeRecord* m) {
  const std::string smiles = servicesOf(m).names->smilesOf(m);
  replaceText(m->smiles, strdup(smiles.c_str()));
  std::string found;
  void* cluster = nullptr;
  // A failed lookup clears both results, so nothing half filled is stored.
  if (!smiles.empty() && !servicesOf(m).names->nameDatabase(smiles.c_str(), found, &cluster))
    found.clear(), cluster = nullptr;
  replaceText(m->databaseName, strdup(found.c_str()));
  m->nameCluster = cluster;
  std::string status = found;
  // In expert mode "ethanol" with SMILES "CCO" reads "ethanol {CCO}"; with no name found, only the
  // braces part remains.
  if (servicesOf(m).names->expertMode()) status += " {" + smiles + "}";
  replaceText(m->statusName, strdup(status.c_str()));
}

}  // namespace qv::molecule
