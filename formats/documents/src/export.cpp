/*
 * Turns the molecules of an open list into files, packages, archives or disk images, choosing the
 * writer by a four-character code. One table ties each code to its name pattern; a lookup in it
 * feeds both the name proposal and the export itself, which builds the target path and branches on
 * the code. Single-molecule formats use the current molecule, while the list formats gather the
 * whole list, some by copying each molecule through its structure text. Results are integers with
 * 0 for success, passed up from the writers or from the child program that was run. Exporting can
 * touch the list: SMILES export may rename molecules and mark the list dirty, and collection
 * export empties it for the length of the write.
 */
#include "qv/documents/export.h"

#include <spawn.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "qv/documents/collection.h"
#include "qv/documents/compound_doc.h"
#include "qv/documents/exchange.h"
#include "qv/documents/package.h"
#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/macromodel.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"
#include "qv/formats/structure_text.h"
#include "qv/formats/sybyl.h"
#include "qv/molecule/codes.h"
#include "qv/posix/posix.h"
#include "qv/prefs/prefs.h"

using qv::formats::CheckCoordinates;
using qv::formats::CSmilesWriter;
using qv::formats::CStream;
using qv::formats::FourCC;
using qv::formats::Mol2Charges;
using qv::formats::MolList;
using qv::formats::ReadStructure;
using qv::formats::SaveStructure;
using qv::formats::SetMoleculeName;
using qv::formats::kErrBadParam;
using qv::formats::kErrNoMemory;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::statusFromErrno;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

// Handed to both posix_spawn calls so that the child programs inherit this process's environment.
extern char** environ;

namespace qv::documents {
namespace {

// Codes are exactly four characters, padded with a space where needed ("pdb "), because lookup
// compares all four. Rows whose last flag is true are turned away by DoExport with -1; any other
// new row needs its own branch there, or it also ends in -1.
const ExportKind kKinds[] = {
    {"JPEG", "%@.JPG", false, "Export as JPEG", true},
    {"PICT", "%@.PICT", false, "Export as PICT", true},
    {"PNGf", "%@.PNG", false, "Export as PNG", true},
    {"MooV", "%@.mov", true, "Export as QuickTime", true},
    {"Macr", "%@.macromodel", false, "Export as MacroModel", false},
    {"Sybl", "%@.mol", false, "Export as SybylMol", false},
    {"Syb2", "%@.mol2", false, "Export as SybylMol2", false},
    {"pdb ", "%@.pdb", false, "Export as PDB", false},
    {"xyz ", "%@.xyz", false, "Export as XYZ", false},
    {"xyzj", "%@.xyz", true, "Export as JMol XYZ list", false},
    {"sdf ", "%@.sdf", false, "Export as ISIS/Draw SD", false},
    {"skc ", "%@.skc", false, "Export as ISIS/Draw SKC", false},
    {"tgf ", "%@.tgf", false, "Export as ISIS/Draw TGF", false},
    {"Smil", "%@.smiles", false, "Export as Smiles (text file)", false},
    {"QINP", "%@", false, "Export as Quorvel Molecule Directory", false},
    {"QLST", "%@", true, "Export as Quorvel Molecule List Directory", false},
    {"Qani", "%@.qxf", true, "Export as Quorvel Exchange", false},
    {"Qstp", "%@.qcol", true, "Export as Quorvel Collection", false},
    {"PCss", "%@.quorvel", true, "Export as Quorvel for Windows", false},
    {"Stab", "%@.txt", true, "Export Spreadsheet Data", true},
    {"devi", "%@.dmg", true, "Export as Disk Image", false},
    {"tgz ", "%@.tgz", true, "Export as Compressed 'tar' file", false},
};

std::string withoutExtension(const std::string& name) {
  // Only the last dot counts, so "a.b.mol" gives "a.b". A dot in first place is part of the name,
  // so ".mol" stays whole rather than becoming empty.
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Trailing slashes go first, so "/data/set/" gives "set" and not an empty string. The root "/"
// alone gives an empty string.
std::string lastComponent(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

MoleculeRecord* currentMolecule(const ListDoc& list, int current) {
  // The sign is tested before the cast, since a negative index would become a huge size_t.
  if (current < 0 || static_cast<size_t>(current) >= list.molecules.size()) return nullptr;
  return list.molecules[static_cast<size_t>(current)]->molecule();
}

// A copy of the molecule through its structure text, for the writers that take a whole list.
bool copyStructure(MolList& list, MoleculeRecord* m) {
  QVStringBuf* buf = nullptr;
  if (NewQVString(&buf) || SaveStructure(&buf, m->mainStructure, 1)) {
    DisposeQVString(&buf);
    return false;
  }
  // The entry is added before the text is parsed, so a failed parse leaves it in the list. The
  // caller gives up the whole list on false.
  MoleculeRecord* c = list.Add();
  int bonds = 0;
  const bool ok = c && ReadStructure(GetQVStringBuffer(buf), c->mainStructure, &bonds) == 0;
  DisposeQVString(&buf);
  // The name is set separately, once the parse has succeeded.
  if (ok) SetMoleculeName(c, m->name);
  return ok;
}

// The molecule's charges of the kind, one per atom, when every atom has one.
bool chargesOf(const MoleculeRecord* m, int kind, std::vector<double>& out) {
  // On false, out may hold the charges of the atoms before the first one lacking a value, so
  // callers must go by the result and not by the size of out. A molecule without atoms also gives
  // false.
  out.clear();
  if (kind < 0 || kind > 2) return false;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    const auto* p = static_cast<const properties*>(s->centers[i]->charges[kind]);
    if (!p || !p->values || p->rows < 1 || p->columns < 1) return false;
    out.push_back(p->values[0]);
  }
  return !out.empty();
}

// "M" (either case) and a positive number: a name the application gave, not the user.
bool isDefaultName(const char* name) {
  // Requiring a digit right after the letter keeps out what strtol would accept, such as "M 5" or
  // "M+5". "M12" passes; "M0" and "M12a" fail below.
  if (!name || (name[0] != 'M' && name[0] != 'm') || !std::isdigit(static_cast<unsigned char>(name[1]))) return false;
  char* end = nullptr;
  const long n = std::strtol(name + 1, &end, 10);
  return end && *end == '\0' && n > 0;
}

// Case is ignored, so "water" blocks "Water". The molecule itself is left out, so its own present
// name never counts as taken.
bool nameTaken(const ListDoc& list, const MoleculeRecord* self, const std::string& name) {
  for (const auto& d : list.molecules) {
    const MoleculeRecord* m = d->molecule();
    if (m && m != self && m->name && strcasecmp(m->name, name.c_str()) == 0) return true;
  }
  return false;
}

// The stem followed by the smallest number that no other molecule of the list carries.
std::string nextFreeName(const ListDoc& list, const MoleculeRecord* self, const std::string& stem) {
  // With "Set.1" and "set.2" in use, the stem "Set." gives "Set.3". The loop ends because a finite
  // list can block only finitely many numbers.
  for (size_t n = 1;; ++n)
    if (!nameTaken(list, self, stem + std::to_string(n))) return stem + std::to_string(n);
}

// A molecule still under a default name gets its name-database name (numbered when another
// molecule has it), else the list's name, "." and a number.
void replaceDefaultName(ListDoc& list, MoleculeRecord* m) {
  if (!isDefaultName(m->name)) return;
  // For a database name "Water" the result is "Water" when free and "Water1" when another molecule
  // has it. Without one, a list called "Set" gives "Set.1" or the next free number.
  const std::string text = m->databaseName ? m->databaseName : "";
  const std::string fresh = text.empty()                 ? nextFreeName(list, m, list.name + ".")
                            : !nameTaken(list, m, text) ? text
                                                        : nextFreeName(list, m, text);
  SetMoleculeName(m, fresh.c_str());
  list.dirty = true;
}

}  // namespace

int ReadExportChargeType() {
  const std::optional<std::int64_t> v = prefs::getInteger(prefs::kAppDomain, "ExportChargeType");
  // Items past the pop-up's last (natural charges) are no choice the dialog can show.
  if (v && *v >= 0 && *v <= 3) return static_cast<int>(*v);
  // A missing or out-of-range value is replaced in the preferences too, so reading can write.
  StoreExportChargeType(0);
  return 0;
}

void StoreExportChargeType(int choice) {
  // The choice is not range-checked here; a value outside 0 to 3 is reset to 0 by the next read.
  prefs::setValue(prefs::kAppDomain, "ExportChargeType", prefs::Value(std::int32_t{choice}));
  prefs::synchronize(prefs::kAppDomain);
}

const ExportKind* FindExportKind(const char* code) {
  if (!code) return nullptr;
  // At most four characters are compared: a longer code matches on its first four, while "pdb"
  // without its space matches nothing. The pointer returned is into the static table, so the
  // caller never frees it.
  for (const ExportKind& k : kKinds)
    if (std::strncmp(k.code, code, 4) == 0) return &k;
  return nullptr;
}

std::string ExportBaseName(const MoleculeRecord* m) {
  if (!m) return "";
  // Prefers the database name as replaceDefaultName does, but changes nothing and does not look
  // for duplicates.
  if (isDefaultName(m->name) && m->databaseName && *m->databaseName) return m->databaseName;
  return m->name ? m->name : "";
}

std::string ExportProposedName(const ExportKind& kind, const ListDoc& list, int current) {
  std::string base = kind.listBase ? list.name : ExportBaseName(currentMolecule(list, current));
  // These two patterns add no extension of their own, so one already in the name is dropped: a
  // list called "Set.old" is proposed as "Set".
  if (std::strcmp(kind.code, "QINP") == 0 || std::strcmp(kind.code, "QLST") == 0) base = withoutExtension(base);
  std::string out = kind.nameFormat;
  const size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, base);
  return out;
}

int ExportSmilesText(ListDoc& list, const std::string& path) {
  CStream st;
  CSmilesWriter w;
  for (auto& d : list.molecules) {
    MoleculeRecord* m = d->molecule();
    if (!m) continue;
    // The SMILES text is made before any renaming, so a molecule that yields none is skipped and
    // keeps its default name.
    const std::string s = w.PutToSmiles(m);
    if (s.empty()) continue;
    replaceDefaultName(list, m);
    st.WriteString(s + "\t" + (m->name ? m->name : "") + "\n");
  }
  return st.CommitToFile(path);
}

int ExportTarArchive(const std::string& package, const std::string& destination) {
  std::string p = package;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.find_last_of('/');
  // "/data/set" splits into "/data" and "set", "/set" into "/" and "set", and a bare "set" gets
  // ".". Running tar from the parent makes archive entries start at the package's name instead of
  // its full path.
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = lastComponent(p);
  const char* tar = ::access("/usr/bin/tar", X_OK) == 0 ? "/usr/bin/tar" : "/bin/tar";
  // "--" keeps a name beginning with "-" a name.
  std::vector<std::string> args = {"tar", "-C", parent, "-czf", destination, "--", name};
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so args must stay unchanged until the spawn has
  // returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, tar, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A normal exit gives its exit code, so 2 stays 2. A child killed by a signal gives the raw
  // status, for example 9 for SIGKILL, so it is not mistaken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) & 0xFFFF : (status & 0xFFFF ? status & 0xFFFF : -1);
}

// Returns the raw wait status, not the exit code: a program ending with 1 gives 256. The first
// argument becomes the child's argv[0], so callers must supply a program name there.
int RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  if (path.empty()) return 1;
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A program that cannot be started reads as one that ended with 127, as from a shell.
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 127 << 8;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

int ExportDiskImage(const std::string& package, const std::string& listName, const std::string& destination,
                    const std::string& tool) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a package directory is refused.
  if (package.empty() || ::lstat(package.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrNoPath;
  // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0755 and 077 gives 0700; the owner's execute bit is forced on because the folder must be
  // entered to be filled.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = static_cast<mode_t>((~mask & 0777) | 0100);
  // The image's folder is named for the list; a name that is no single file name takes the
  // package's.
  std::string folderName = listName;
  if (folderName.empty() || folderName == "." || folderName == ".." || folderName.find('/') != std::string::npos)
    folderName = withoutExtension(lastComponent(package));
  // The copy is made inside the user's own runtime folder, closed to everyone else.
  std::string runtime;
  if (const int e = posix::runtimeDirectory(runtime)) return statusFromErrno(e);
  // mkdtemp replaces the X's in place, so afterwards t holds the real folder name.
  std::string t = runtime + "/diskimage.XXXXXX";
  if (!::mkdtemp(t.data())) return statusFromErrno(errno);
  int result = 0;
  const std::string source = t + "/" + folderName;
  if (::chmod(t.c_str(), mode) != 0 || ::mkdir(source.c_str(), mode) != 0) {
    result = statusFromErrno(errno);
  } else if (const int e = posix::copyTree(package, source + "/" + lastComponent(package))) {
    result = statusFromErrno(e);
  } else {
    // The mask keeps the status in 16 bits: an exit code of 1 comes back as 256, and a failed
    // wait, -1, as 65535.
    result = RunProgram(tool, {"qv_diskimage", "create", "-srcfolder", source + "/", destination}) & 0xFFFF;
  }
  // Runs after success and failure alike, and does not alter the result.
  posix::removeTree(t);
  return result;
}

int DoExport(const char* code, ListDoc& list, int current, const std::string& folder, const std::string& name,
             const ExportOptions& options) {
  const ExportKind* kind = FindExportKind(code);
  if (!kind || kind->application) return -1;
  // A slash would let the name lead out of the chosen folder.
  if (name.empty() || name.find('/') != std::string::npos) return kErrBadParam;
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
  const std::string k(kind->code, 4);
  const std::uint32_t fourcc = FourCC(kind->code);
  // An index out of range falls back to the first molecule, so doc is null only for an empty list.
  if (current < 0 || static_cast<size_t>(current) >= list.molecules.size()) current = 0;
  MolDoc* doc = list.molecules.empty() ? nullptr : list.molecules[static_cast<size_t>(current)].get();
  std::string message;
  if (k == "Macr") {
    if (!doc || !doc->molecule()) return kErrBadParam;
    // Each atom's charge of the chosen kind, 0 for an atom without one or with no kind chosen.
    const StructureRecord* s = doc->molecule()->mainStructure;
    std::vector<double> charges(static_cast<size_t>(s->centerCount), 0.0);
    for (int i = 0; options.charges >= 0 && options.charges <= 2 && i < s->centerCount; ++i) {
      const auto* p = static_cast<const properties*>(s->centers[i]->charges[options.charges]);
      if (p && p->values && p->rows >= 1 && p->columns >= 1) charges[static_cast<size_t>(i)] = p->values[0];
    }
    CStream st;
    int r = CheckCoordinates(s, 0, 6, nullptr);
    // The steps are chained on r: the first failure skips the rest, and path is not used until the
    // commit.
    if (r == 0) r = WriteMacroModel(st, doc->molecule(), nullptr, &charges);
    if (r == 0) r = st.CommitToFile(path);
    return r;
  }
  if (k == "Sybl" || k == "pdb " || k == "xyz ") {
    if (!doc || !doc->molecule()) return kErrBadParam;
    return WriteMoleculeFile(path, fourcc, doc->list, message);
  }
  if (k == "Syb2") {
    if (!doc || !doc->molecule()) return kErrBadParam;
    std::vector<double> charges;
    const bool have = chargesOf(doc->molecule(), options.charges, charges);
    // The order must match the charge indexes 0 to 2. The array is indexed only when chargesOf
    // succeeded, which guarantees the range.
    const Mol2Charges kinds[] = {Mol2Charges::Electrostatic, Mol2Charges::Mulliken, Mol2Charges::Natural};
    CStream st;
    int r = CheckCoordinates(doc->molecule()->mainStructure, 0, 9, nullptr);
    if (r == 0) r = WriteSybylMol2(st, doc->molecule(), have ? kinds[options.charges] : Mol2Charges::None, have ? &charges : nullptr);
    if (r == 0) r = st.CommitToFile(path);
    return r;
  }
  if (k == "xyzj" || k == "sdf " || k == "skc " || k == "tgf ") {
    MolList all;
    // Molecules without atoms are passed over, but one failed copy ends the whole export before
    // anything is written.
    for (auto& d : list.molecules)
      if (d->molecule() && d->molecule()->mainStructure->centerCount && !copyStructure(all, d->molecule())) return kErrNoMemory;
    if (all.Count() == 0) return kErrBadParam;
    return WriteMoleculeFile(path, fourcc, all, message);
  }
  if (k == "Smil") return ExportSmilesText(list, path);
  if (k == "PCss") return PCQuorvelExport(path, list);
  if (k == "Qani") return SaveExchangeContainer(list, path);
  if (k == "QINP") return doc ? SaveQUORVELMol(*doc, name, folder.empty() ? "." : folder) : kErrBadParam;
  if (k == "QLST") {
    std::vector<MolDoc*> docs;
    // These are borrowed pointers; the list keeps ownership.
    for (auto& d : list.molecules) docs.push_back(d.get());
    return SaveQUORVELList(docs, ComposeSheet(list), name, folder.empty() ? "." : folder);
  }
  if (k == "Qstp") {
    // The collection writer takes lists it owns: the molecules are lent and given back.
    std::vector<CollectionItem> items(1);
    items[0].list = std::make_unique<ListDoc>();
    items[0].list->name = list.name.empty() ? withoutExtension(name) : list.name;
    items[0].list->molecules = std::move(list.molecules);
    // The list has no molecules during this call. The result is held in r so that they return to
    // it on an error code too.
    const int r = SaveCollectionContainer(path, items);
    list.molecules = std::move(items[0].list->molecules);
    return r;
  }
  if (k == "tgz ") {
    struct stat st {};
    // This packs the package on disk at list.path, not the molecules in memory. Unlike the disk
    // image check, stat follows a symbolic link.
    if (list.path.empty() || ::stat(list.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrNoPath;
    return ExportTarArchive(list.path, path);
  }
  if (k == "devi") return ExportDiskImage(list.path, list.name, path, options.diskImageTool);
  return -1;
}

}  // namespace qv::documents
