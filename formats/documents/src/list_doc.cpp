#include "qv/documents/list_doc.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "qv/composer/chem_name.h"
#include "qv/formats/stream.h"
#include "qv/jobs/list_package.h"
#include "qv/molecule/lists.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"
#include "qv/surfaces/slices.h"

using qv::composer::chemNameCmp;
using qv::formats::CStream;
using qv::formats::SetMoleculeName;
using qv::formats::kErrCancelled;
using qv::formats::kErrNotFound;
using qv::formats::kErrNotOpen;
using qv::formats::kErrWrite;
using qv::jobs::WriteListPackageData;
using qv::jobs::WriteStandardListFilePOSIX;
using qv::molecule::MoleculeRecord;

namespace qv::documents {
namespace {

std::string onOff(bool on) { return on ? "ON" : "OFF"; }
bool isOn(const std::string& line) {
  const size_t eq = line.find('=');
  const char* v = line.c_str() + (eq == std::string::npos ? line.size() : eq + 1);
  return ::strncasecmp(v, "YES", 3) == 0 || ::strncasecmp(v, "ON", 2) == 0;
}
bool starts(const std::string& line, const char* key, size_t n = 0) {
  return ::strncasecmp(line.c_str(), key, n ? n : std::strlen(key)) == 0;
}
// The text between the first two double quotes, when there are two.
bool quoted(const std::string& line, std::string& name) {
  const size_t a = line.find('"');
  const size_t b = a == std::string::npos ? a : line.find('"', a + 1);
  if (b == std::string::npos) return false;
  name = line.substr(a + 1, b - a - 1);
  return true;
}
const char* nameOf(const MolDoc& d) {
  const MoleculeRecord* m = d.molecule();
  return m && m->name ? m->name : "";
}
std::string cellLine(const SheetCell& c) {
  return "\"" + (c.name.empty() ? std::string() : "\"" + c.name + "\"") + c.rule + "\"\n";
}
SheetCell parseCell(const std::string& line) {
  // Outer quotes removed: a quoted or bare name, then the rule from the first "=".
  std::string body = line;
  const size_t a = body.find('"'), b = body.rfind('"');
  if (a != std::string::npos && b > a) body = body.substr(a + 1, b - a - 1);
  SheetCell c;
  size_t rule = std::string::npos;
  if (!body.empty() && body[0] == '"') {
    const size_t end = body.find('"', 1);
    c.name = body.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    rule = end == std::string::npos ? std::string::npos : body.find('=', end);
  } else {
    rule = body.find('=');
    c.name = body.substr(0, rule);
  }
  if (rule != std::string::npos) c.rule = body.substr(rule);
  // A title is text: a NUL byte in it would end it wherever it is shown or exported.
  c.name.erase(std::remove(c.name.begin(), c.name.end(), '\0'), c.name.end());
  return c;
}
std::string numbers(const double* v, int n) {
  std::string s;
  char b[400];  // a double's widest fixed text: a long translation is written whole, not cut
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%s%12.8f", i ? " " : "", v[i]);
    s += b;
  }
  return s + "\n";
}

// A molecule's file name and ".qmol" leave room for the temporary a save writes beside the file
// (the name and ".XXXXXX") within the 255 bytes a file name may have.
constexpr size_t kMaxStemBytes = 255 - 5 - 7;

// What a name can be as a file name before ".qmol": slashes and control characters become "_", a
// leading dot too (a hidden file is never read back as a molecule), blank and dot names
// "untitled".
std::string fileStem(const char* name) {
  std::string s = name;
  for (char& c : s)
    if (c == '/' || static_cast<unsigned char>(c) < 32) c = '_';
  if (s.empty() || s == "." || s == "..") return "untitled";
  if (s[0] == '.') s[0] = '_';
  return s;
}

// Cut to whole characters so that the suffix still fits.
std::string fitStem(const std::string& stem, const std::string& suffix) {
  return stem.substr(0, molecule::utf8Cut(stem.c_str(), kMaxStemBytes - suffix.size())) + suffix;
}

// Names compare without case: a package may be copied to a disk that ignores it.
std::string foldCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string stemOfPath(const std::string& path) {
  std::string n = path.substr(path.find_last_of('/') + 1);
  if (n.size() > 5 && ::strcasecmp(n.c_str() + n.size() - 5, ".qmol") == 0) n.resize(n.size() - 5);
  return n;
}

// A file of its own for every molecule without one. Files already kept by molecules stay theirs;
// then, in list order, a molecule takes its own name when no molecule before it has; the others
// take the name followed by " 2", " 3", ... (the first number free). A name that is changed
// becomes the molecule's name, its title keeps the text it had. True when a name changed.
bool assignFileNames(ListDoc& list) {
  std::set<std::string> taken;
  for (const auto& d : list.molecules)
    if (!d->savePath.empty()) taken.insert(foldCase(stemOfPath(d->savePath)));
  // A file that did not open keeps its name: no molecule is saved over it.
  for (const ListDoc::Unopened& u : list.unopened) taken.insert(foldCase(stemOfPath(list.path + "/" + u.file)));
  std::vector<MolDoc*> later;
  auto give = [&](MolDoc& d, const std::string& stem) {
    taken.insert(foldCase(stem));
    d.savePath = list.path + "/" + stem + ".qmol";
    const std::string old = nameOf(d);
    if (stem == old) return false;
    if (d.title.empty()) d.title = old;
    SetMoleculeName(d.molecule(), stem.c_str());
    return true;
  };
  bool renamed = false;
  for (auto& d : list.molecules) {
    if (!d->savePath.empty()) continue;
    const std::string stem = fitStem(fileStem(nameOf(*d)), "");
    if (taken.count(foldCase(stem)))
      later.push_back(d.get());
    else
      renamed |= give(*d, stem);
  }
  for (MolDoc* d : later) {
    const std::string stem = fileStem(nameOf(*d));
    std::string candidate;
    for (int n = 2; taken.count(foldCase(candidate = fitStem(stem, " " + std::to_string(n)))); ++n) {
    }
    renamed |= give(*d, candidate);
  }
  return renamed;
}

bool isMoleculeFile(const std::string& dir, const std::string& name) {
  if (name.size() > 5 && ::strcasecmp(name.c_str() + name.size() - 5, ".qmol") == 0) return true;
  FILE* f = std::fopen((dir + "/" + name).c_str(), "rbe");
  if (!f) return false;
  char head[7] = {};
  const bool yes = std::fread(head, 1, 6, f) == 6 && std::memcmp(head, "INPUT=", 6) == 0;
  std::fclose(f);
  return yes;
}

}  // namespace

MolDoc* ListDoc::Add() {
  molecules.push_back(std::make_unique<MolDoc>());
  molecules.back()->host = host;
  molecules.back()->list.SetAlerts(alerts);
  return molecules.back().get();
}

std::string ComposeSheet(const ListDoc& list) {
  const SheetState& s = list.sheet;
  std::string t = "MULTIPLE=" + onOff(s.multiple) + "\nANIMATE=" + onOff(s.animate) + "\nGLOBALCALC=" + onOff(s.globals & 1) +
                  "\nGLOBALSURF=" + onOff(s.globals & 2) + "\nGLOBALMODEL=" + onOff(s.globals & 4) + "\n";
  t += "BEGINSHEETSTATE\n";
  t += "STRUCTREC " + std::to_string(s.rect[0]) + " " + std::to_string(s.rect[1]) + " " + std::to_string(s.rect[2]) + " " +
       std::to_string(s.rect[3]) + "\n";
  if (!s.rowHeights.empty() || !s.columnWidths.empty()) {
    t += "ROWHEIGHTS " + std::to_string(s.rowHeights.size()) + " ";
    for (int h : s.rowHeights) t += std::to_string(h) + " ";
    t += "\nCOLWIDTHS " + std::to_string(s.columnWidths.size()) + " ";
    for (int w : s.columnWidths) t += std::to_string(w) + " ";
    t += "\n";
  }
  t += std::string("VISIBLE=") + (s.visible ? "YES" : "NO") + "\nENDSHEETSTATE\n";
  t += std::string("DECOUPLE=") + (s.coupled ? "NO" : "YES") + "\nSELECTED\n";
  for (const std::string& n : s.shown) t += "\"" + n + "\"\n";
  char enc[32];
  std::snprintf(enc, sizeof enc, "%x", s.encoding);
  t += std::string("ENDSELECTED\nENCODING=") + enc + "\nBEGIN_COLUMN_TITLES\n";
  for (const SheetCell& c : s.columnTitles) t += cellLine(c);
  t += "END_COLUMN_TITLES\nBEGIN_CALC_LABELS\n";
  for (const SheetCell& c : s.calcLabels) t += cellLine(c);
  // Each custom row's own rules: "ROW k" (1 for the first custom row), then its cell lines.
  // Readers that know no such lines skip the whole section.
  t += "END_CALC_LABELS\nBEGIN_CALC_RULES\n";
  for (size_t k = 0; k < s.calcLabelCells.size() && k < s.calcLabels.size(); ++k) {
    if (s.calcLabelCells[k].empty()) continue;
    t += "ROW " + std::to_string(k + 1) + "\n";
    for (const SheetCell& c : s.calcLabelCells[k]) t += cellLine(c);
  }
  t += "END_CALC_RULES\n";
  for (const std::string& p : s.plots) t += p;
  t += "BEGIN_MOLECULE_ORDERING\n";
  for (const auto& d : list.molecules) t += "\"" + std::string(nameOf(*d)) + "\"\n";
  t += "END_MOLECULE_ORDERING\nBEGIN_MOL_POSITIONS\n";
  for (const auto& d : list.molecules) {
    MolPosition p;
    for (const MolPosition& q : s.positions)
      if (q.name == nameOf(*d)) p = q;
    t += "\"" + std::string(nameOf(*d)) + "\"\n" + numbers(p.translation.data(), 3);
    double r[16];
    for (int i = 0; i < 16; ++i) r[i] = p.rotation[static_cast<size_t>(i)];
    t += numbers(r, 16);
  }
  return t + "END_MOL_POSITIONS\n";
}

int ReadMoleculeListFileData(ListDoc& list, const std::string& text, int* sectionsRead) {
  SheetState& s = list.sheet;
  if (sectionsRead) *sectionsRead = 0;
  std::vector<std::string> lines;
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find_first_of("\r\n", p);
    if (e == std::string::npos) e = text.size();
    // Whole lines, however long: the writer puts a rule of any length on one line, and a
    // line cut into pieces would come back as several cells.
    lines.push_back(text.substr(p, e - p));
    p = e + (text.compare(e, 2, "\r\n") == 0 ? 2 : 1);
  }
  auto find = [&](const std::string& n) -> int {
    for (size_t i = 0; i < list.molecules.size(); ++i)
      if (n == nameOf(*list.molecules[i])) return static_cast<int>(i);
    return -1;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    auto until = [&](const char* end, size_t n) {
      std::vector<std::string> body;
      while (++i < lines.size() && !starts(lines[i], end, n)) body.push_back(lines[i]);
      return body;
    };
    if (starts(l, "MULTIPLE=", 9)) s.multiple = isOn(l);
    else if (starts(l, "ANIMATE=", 8)) s.animate = isOn(l) && !s.multiple;
    else if (starts(l, "GLOBALCALC=", 11)) s.globals = isOn(l) ? s.globals | 1 : s.globals & ~1u;
    else if (starts(l, "GLOBALSURF=", 11)) s.globals = isOn(l) ? s.globals | 2 : s.globals & ~2u;
    else if (starts(l, "GLOBALMODEL=", 12)) s.globals = isOn(l) ? s.globals | 4 : s.globals & ~4u;
    else if (starts(l, "BEGINSHEETSTATE", 15)) {
      s.rect = {0, 0, 0, 0};
      s.rowHeights.clear();
      s.columnWidths.clear();
      for (const std::string& b : until("ENDSHEETSTATE", 13)) {
        if (starts(b, "STRUCTREC", 9)) {
          char w[16];
          int r[4];
          if (std::sscanf(b.c_str(), "%15s %d %d %d %d", w, r, r + 1, r + 2, r + 3) == 5) s.rect = {r[0], r[1], r[2], r[3]};
        } else if (starts(b, "VISIBLE", 7)) {
          if (isOn(b)) s.visible = true;
        } else if (starts(b, "COLWIDTHS", 9) || starts(b, "ROWHEIGHTS", 10)) {
          std::vector<int>& v = starts(b, "COLWIDTHS", 9) ? s.columnWidths : s.rowHeights;
          const size_t blank = b.find_first_of(" \t");
          const char* c = b.c_str() + (blank == std::string::npos ? b.size() : blank);
          char* end = nullptr;
          const long n = std::strtol(c, &end, 10);
          // Bounded by what the line could hold.
          v.assign(static_cast<size_t>(std::clamp<long>(n, 0, static_cast<long>(b.size()))), 0);
          c = end;
          for (int& x : v) {
            const long val = std::strtol(c, &end, 10);
            if (end == c) break;
            x = static_cast<int>(val);
            c = end;
          }
        }
      }
    } else if (starts(l, "DECOUPLE=", 9)) s.coupled = !isOn(l);
    else if (starts(l, "SELECTED", 8)) {
      s.shown.clear();
      for (const std::string& b : until("ENDSELECTED", 11)) {
        std::string n;
        if (!quoted(b, n) || find(n) < 0) continue;
        if (std::find(s.shown.begin(), s.shown.end(), n) != s.shown.end()) continue;
        s.shown.push_back(n);
        list.current = find(n);
        if (s.shown.size() > 1 && !s.multiple) s.multiple = true, s.animate = false;
      }
    } else if (starts(l, "ENCODING=", 9)) s.encoding = static_cast<unsigned>(std::strtoul(l.c_str() + 9, nullptr, 16));
    else if (starts(l, "BEGIN_COLUMN_TITLES", 19)) {
      s.columnTitles.clear();
      for (const std::string& b : until("END_COLUMN_TITLES", 17)) s.columnTitles.push_back(parseCell(b));
    } else if (starts(l, "BEGIN_CALC_LABELS", 17)) {
      s.calcLabels.clear();
      s.calcLabelCells.clear();
      for (const std::string& b : until("END_CALC_LABELS", 15)) s.calcLabels.push_back(parseCell(b));
    } else if (starts(l, "BEGIN_CALC_RULES", 16)) {
      s.calcLabelCells.clear();
      // Rows are numbered among the custom rows already read; a row that names none, and cell
      // lines before any row, are skipped.
      long row = 0;
      for (const std::string& b : until("END_CALC_RULES", 14)) {
        const size_t lead = b.find_first_not_of(" \t");
        if (lead == std::string::npos) continue;
        if (starts(b.substr(lead), "ROW ", 4)) {
          char* end = nullptr;
          row = std::strtol(b.c_str() + lead + 4, &end, 10);
          if (row < 1 || static_cast<size_t>(row) > s.calcLabels.size()) row = 0;
          continue;
        }
        if (row == 0 || b[lead] != '"' || b.find_last_not_of(" \t") == lead ||
            b[b.find_last_not_of(" \t")] != '"')
          continue;
        if (s.calcLabelCells.size() < static_cast<size_t>(row))
          s.calcLabelCells.resize(static_cast<size_t>(row));
        s.calcLabelCells[static_cast<size_t>(row) - 1].push_back(parseCell(b));
      }
    } else if (starts(l, "BEGIN_PLOT_DEFINITION", 21) || starts(l, "BEGIN_REGRESSION", 16)) {
      // Kept verbatim until the spreadsheet reads them.
      const bool plot = starts(l, "BEGIN_PLOT_DEFINITION", 21);
      std::string section = l + "\n";
      for (const std::string& b : until(plot ? "END_PLOT_DEFINITION" : "END_REGRESSION", plot ? 19 : 14)) section += b + "\n";
      section += (plot ? "END_PLOT_DEFINITION\n" : "END_REGRESSION\n");
      s.plots.push_back(section);
    } else if (starts(l, "BEGIN_MOLECULE_ORDERING", 23)) {
      std::vector<std::unique_ptr<MolDoc>> ordered;
      MolDoc* cur = list.current >= 0 && static_cast<size_t>(list.current) < list.molecules.size()
                        ? list.molecules[static_cast<size_t>(list.current)].get()
                        : nullptr;
      for (const std::string& b : until("END_MOLECULE_ORDERING", 21)) {
        std::string n;
        if (!quoted(b, n)) continue;
        const int at = find(n);
        if (at >= 0) ordered.push_back(std::move(list.molecules[static_cast<size_t>(at)])), list.molecules.erase(list.molecules.begin() + at);
      }
      for (auto& m : list.molecules) ordered.push_back(std::move(m));
      list.molecules = std::move(ordered);
      for (size_t k = 0; k < list.molecules.size(); ++k)
        if (list.molecules[k].get() == cur) list.current = static_cast<int>(k);
      if (sectionsRead) *sectionsRead |= 1;
    } else if (starts(l, "BEGIN_MOL_POSITIONS", 19)) {
      s.positions.clear();
      std::vector<std::string> body = until("END_MOL_POSITIONS", 11);
      for (size_t k = 0; k < body.size(); ++k) {
        std::string n;
        if (!quoted(body[k], n) || find(n) < 0) continue;
        if (k + 2 >= body.size()) break;
        MolPosition p;
        p.name = n;
        std::sscanf(body[k + 1].c_str(), "%lf %lf %lf", &p.translation[0], &p.translation[1], &p.translation[2]);
        float* r = p.rotation.data();
        std::sscanf(body[k + 2].c_str(), "%f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f", r, r + 1, r + 2, r + 3, r + 4, r + 5,
                    r + 6, r + 7, r + 8, r + 9, r + 10, r + 11, r + 12, r + 13, r + 14, r + 15);
        s.positions.push_back(p);
        k += 2;
      }
      if (sectionsRead) *sectionsRead |= 2;
    }
  }
  return 0;
}

int SaveListContainer(ListDoc& list) {
  if (list.path.empty()) return kErrNoPath;
  struct stat st;
  if (::stat(list.path.c_str(), &st) != 0) {
    if (::mkdir(list.path.c_str(), 0755) != 0) return kErrNotOpen;
    for (auto& d : list.molecules) d->savePath.clear(), d->path.clear();
  }
  const std::string listFile = list.path + "/listoutput";
  if (::stat(listFile.c_str(), &st) != 0) {
    FILE* f = posix::fopenExclusive(listFile, "w");
    if (!f) return kErrNotOpen;
    WriteStandardListFilePOSIX(f);
    std::fclose(f);
  }
  // Empty molecules go first; only a file this run made is deleted with them.
  for (size_t i = 0; i < list.molecules.size();) {
    MolDoc& d = *list.molecules[i];
    if (d.molecule() && d.molecule()->mainStructure && d.molecule()->mainStructure->centerCount > 0) {
      ++i;
      continue;
    }
    if (d.createdThisRun && !d.path.empty()) ::unlink(d.path.c_str());
    list.molecules.erase(list.molecules.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (assignFileNames(list)) list.dirty = true;
  // Never over a file a runner holds: every target is checked before anything is written.
  for (auto& d : list.molecules)
    if (!posix::flockHolders(d->savePath).empty()) return kErrLocked;
  for (auto& d : list.molecules) {
    struct stat s2;
    const bool existed = ::stat(d->savePath.c_str(), &s2) == 0;
    if (d->readOnly) continue;
    if (int r = SaveMacQuorvelFile(*d)) return r;
    if (!existed) d->createdThisRun = true;
  }
  if (list.dirty || ::stat((list.path + "/sheet").c_str(), &st) != 0) {
    if (posix::replaceFile(list.path + "/sheet", ComposeSheet(list)) != 0) return kErrWrite;
    list.dirty = false;
  }
  if (int e = WriteListPackageData(list.path.c_str())) return e;
  return 0;
}

namespace {
// With surface changes applying to all molecules, the slices that lay in the current molecule's
// corresponding slice's placement when the list was saved share it again, and move together.
void tieSavedSlices(ListDoc& list) {
  if (!(list.sheet.globals & 2) || list.current < 0 || size_t(list.current) >= list.molecules.size()) return;
  const MolDoc& current = *list.molecules[size_t(list.current)];
  auto sliceOf = [](const surfaces::Entity* e) {
    return e && e->kind == surfaces::kSlice && !e->hosts.empty() ? e->hosts[0].slice : nullptr;
  };
  for (auto& d : list.molecules) {
    if (d.get() == &current) continue;
    for (auto& e : d->surfaces.entities) {
      surfaces::Slice* slice = sliceOf(e.get());
      const surfaces::Slice* leader =
          slice ? sliceOf(surfaces::similarEntity(*e, current.surfaces)) : nullptr;
      if (!leader || !std::equal(std::begin(leader->grid.placement->matrix),
                                 std::end(leader->grid.placement->matrix), slice->grid.placement->matrix))
        continue;
      surfaces::sharePlacement(*slice, *leader);
    }
  }
}
}  // namespace

int OpenListContainer(ListDoc& list, const std::string& folder) {
  list.path = folder;
  list.name = MakeListName(folder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return kErrNotFound;
  std::vector<std::pair<std::string, std::string>> entries;  // name shown, file name
  while (dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n == "." || n == ".." || n == "listoutput" || n == "sheet" || n[0] == '.') continue;
    struct stat st;
    if (::stat((folder + "/" + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !isMoleculeFile(folder, n)) continue;
    std::string shown = n;
    if (n.size() > 5 && ::strcasecmp(n.c_str() + n.size() - 5, ".qmol") == 0) shown.resize(n.size() - 5);
    entries.emplace_back(shown, n);
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return chemNameCmp(a.first.c_str(), b.first.c_str()) < 0; });
  std::vector<std::string> names;
  for (const auto& [shown, file] : entries) {
    if (std::find(names.begin(), names.end(), shown) != names.end()) return kErrExists;
    names.push_back(shown);
    MolDoc* d = list.Add();
    const int r = OpenMolDoc(*d, folder + "/" + file);
    if (r != 0) {
      list.molecules.pop_back();
      // One damaged member does not close the list on the others (nor one not repaired).
      list.unopened.push_back({file, r});
      continue;
    }
    SetMoleculeName(d->molecule(), shown.c_str());
  }
  if (list.molecules.empty()) return list.unopened.empty() ? kErrCancelled : list.unopened.front().status;
  list.current = -1;
  CStream st;
  if (st.OpenFile(folder + "/sheet") == 0) ReadMoleculeListFileData(list, st.Text());
  else list.dirty = true;
  if (list.current < 0) list.current = 0;
  tieSavedSlices(list);
  return 0;
}

std::string UnopenedMessage(const ListDoc& list) {
  std::string text;
  for (const ListDoc::Unopened& u : list.unopened)
    text += "The molecule file \"" + u.file + "\" of the list \"" + list.name + "\" could not be opened: " +
            (u.status == kErrCancelled ? std::string("it needs repairs, and was not repaired")
                                       : DocumentStatusText(u.status)) +
            ".\n";
  if (!text.empty())
    text += "The other molecules of the list were opened; the file is kept as it is. Repair it or move it out of "
            "the list's folder \"" + list.path + "\" to work with the list without it.\n";
  return text;
}

}  // namespace qv::documents
