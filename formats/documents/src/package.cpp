/*
 * Reads and writes a molecule as a folder with one plain file per section, plus a tag file by
 * which the folder is recognised. Section files hold bodies without marker lines, so markers are
 * stripped on saving and added again on loading. Saving fills a hidden temporary folder and
 * renames it into place, taking the kept results from the molecule file according to the plan of
 * BuildSectionTableFromCmdList. A package is addressed through the path of a file inside it,
 * normally its input, and the sibling files are found from that file's folder.
 */
#include "qv/documents/package.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qv/documents/moldoc.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/formats/structure_text.h"
#include "qv/posix/posix.h"
#include "qv/surfaces/sections.h"
#include "qv/textbuf/stringbuf.h"

using qv::formats::SaveStructure;
using qv::formats::StatusText;
using qv::formats::kErrBadCoordinate;
using qv::formats::kErrBadParam;
using qv::formats::kErrNotFound;
using qv::formats::kErrNotOpen;
using qv::formats::kErrRead;
using qv::formats::kErrWrite;
using qv::formats::kTextBadCoordinate;
using qv::formats::kTextEnded;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::kMolSectionCount;
using qv::molfile::kSecArchive;
using qv::molfile::kSecCells;
using qv::molfile::kSecInput;
using qv::molfile::kSecIsoData;
using qv::molfile::kSecIsoEntity;
using qv::molfile::kSecPropArc;
using qv::molecule::MoleculeRecord;
using qv::textbuf::AddLineToQVString;
using qv::textbuf::BuftoContinuatedQVString;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::GetQVStringLen;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

namespace qv::documents {
namespace {

// Indexed by section number, so the order must follow the section constants.
constexpr const char* kSectionFiles[kMolSectionCount] = {"input", "archive", "proparc", "propin", "molstate", "vibstate",
                                                          "output", "cell", "", "info", "retcode", "voutput"};

// "a/b/input" gives "a/b", "/input" gives "/", and a bare "input" gives ".".
std::string folderOf(const std::string& fileRef) {
  const size_t slash = fileRef.find_last_of('/');
  return slash == std::string::npos ? "." : fileRef.substr(0, slash == 0 ? 1 : slash);
}

int writeWhole(const std::string& path, const std::string& text) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, so a link's
  // target is not overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return kErrNotOpen;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      return kErrWrite;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts too.
  return ::close(fd) == 0 ? 0 : kErrWrite;
}

// A section's content without its begin and end marker lines.
std::string bodyOf(std::string content) {
  // The final newline goes first, so that the next search finds the start of the last line, the
  // end marker. "A", "B", ENDCELLS leaves "A" and "B", each with its newline; a text of one line
  // leaves nothing.
  if (!content.empty() && content.back() == '\n') content.pop_back();
  const size_t nl = content.find_last_of('\n');
  content.resize(nl == std::string::npos ? 0 : nl + 1);
  return content;
}

// Keeps a name to a single path component, so that the new folder lands directly in the chosen
// parent.
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string inputText(MolDoc& doc, int full) {
  QVStringBuf* buf = nullptr;
  if (NewQVString(&buf)) return "";
  BuftoContinuatedQVString(doc.setup.keywords.c_str(), 79, &buf);
  MoleculeRecord* m = doc.molecule();
  AddLineToQVString(&buf, !doc.title.empty() ? doc.title.c_str() : (m->name && *m->name ? m->name : "untitled"));
  AddLineToQVString(&buf, (std::to_string(doc.setup.charge) + " " + std::to_string(doc.setup.multiplicity)).c_str());
  SaveStructure(&buf, m->mainStructure, full);
  std::string t(GetQVStringBuffer(buf), static_cast<size_t>(GetQVStringLen(buf)));
  DisposeQVString(&buf);
  return t;
}

// Writes the package into dir (which exists and is ours).
// The package's "info": the request list of the molecule's surfaces as they are now (requests
// added since it was read included); what was read when none of it could be taken in. A molecule
// file's own data get fresh names, as a job's do.
std::string packageRequestList(MolDoc& doc) {
  const bool numbered = std::memcmp(doc.molecule()->kind, kKindQmol, 4) == 0 && !doc.detachedGraphics;
  std::string list = qv::surfaces::composeRequestList(doc.surfaces, numbered);
  return list.empty() ? doc.packageInfo : list;
}

int writeMolPackage(MolDoc& doc, const std::string& dir) {
  FILE* old = nullptr;
  MoleculeRecord* m = doc.molecule();
  if (!doc.path.empty() && std::memcmp(m->kind, kKindQmol, 4) == 0) {
    old = std::fopen(doc.path.c_str(), "rbe");
    if (!old) return kErrNotOpen;
  }
  // Closes the molecule file on each return below.
  struct Close {
    FILE* f;
    ~Close() {
      if (f) std::fclose(f);
    }
  } close{old};
  SectionPlan plan;
  // This also loads doc.sectionTable from the header of old, which the section reads below depend
  // on.
  if (int r = BuildSectionTableFromCmdList(doc, old, plan)) return r;
  const std::string ref = dir + "/input";
  if (int r = writeWhole(ref, inputText(doc, 0))) return r;
  if (!doc.cells.empty()) WriteQUORVELSectionFile(ref, kSecCells, bodyOf(doc.cells));
  if (const std::string info = packageRequestList(doc); !info.empty())
    if (int r = WriteQUORVELSectionFile(ref, kSecIsoEntity, info)) return r;
  // The plan only selects the sections; the reading goes through doc.sectionTable. Sections that
  // cannot be read are passed over.
  for (int i = 0; i < kMolSectionCount; ++i) {
    if (plan.table[i].length == 0 || !old) continue;
    std::string content;
    if (MakeSectionBufPOSIX(old, doc.sectionTable, i, content) != 0) continue;
    std::string body = bodyOf(content);
    // The end marker is already gone, so the additions can simply be appended.
    if (i == kSecPropArc) body += plan.proparcAdditions;
    if (int r = WriteQUORVELSectionFile(ref, i, body)) return r;
  }
  CreateUnixTagFile(dir, false);
  return 0;
}

// Makes the folder whole under a temporary name beside target, then moves it into place; an
// existing target is never replaced.
template <typename Fill>
int buildFolder(const std::string& parent, const std::string& name, Fill fill) {
  if (!plainName(name)) return kErrBadParam;
  const std::string target = parent + "/" + name;
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) return kErrExists;
  // The temporary folder lies in the same parent, so the rename stays within one file system and
  // the finished folder appears in a single step.
  std::string tmpl = parent + "/." + name + ".XXXXXX";
  if (!::mkdtemp(tmpl.data())) return kErrNotOpen;
  int r = fill(tmpl);
  // RENAME_NOREPLACE also covers a target created after the lstat above, which would otherwise
  // have gone unnoticed.
  if (r == 0 && ::renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    r = errno == EEXIST ? kErrExists : kErrWrite;
  if (r != 0) posix::removeTree(tmpl);
  return r;
}

}  // namespace

const char* PackageSectionName(int index) {
  return index >= 0 && index < kMolSectionCount ? kSectionFiles[index] : nullptr;
}

int MakeQUORVELSectionFilename(const std::string& fileRef, int index, std::string& path) {
  if (fileRef.empty() || index < 0 || index >= kMolSectionCount) return kErrNoPath;
  path = folderOf(fileRef) + "/" + kSectionFiles[index];
  return 0;
}

// Returns 0 only with a non-empty buffer; an empty file gives kErrEmptySection, so callers can
// tell it from a missing one. Surface data are refused, as they are found by name through
// FindQUORVELSurfaceData.
int MakeQUORVELSectionBuffer(const std::string& fileRef, int index, std::string& buffer) {
  buffer.clear();
  if (fileRef.empty() || index < 0 || index >= kMolSectionCount || index == kSecIsoData) return kErrBadParam;
  std::string path;
  MakeQUORVELSectionFilename(fileRef, index, path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return kErrNotFound;
  char b[65536];
  ssize_t n;
  while ((n = ::read(fd, b, sizeof b)) > 0) buffer.append(b, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return kErrRead;
  return buffer.empty() ? kErrEmptySection : 0;
}

int WriteQUORVELSectionFile(const std::string& fileRef, int index, const std::string& text, const std::string& prefix) {
  if (text.empty()) return 0;
  std::string path;
  if (int r = MakeQUORVELSectionFilename(fileRef, index, path)) return r;
  const int r = writeWhole(path, prefix + text);
  // A section file that cannot be opened is skipped and counts as success; a failed write is
  // passed on.
  return r == kErrNotOpen ? 0 : r;
}

std::string TagFileText(bool isList) {
  const std::string stars(73, '*');
  const std::string bang = "*                                !!!!!                                  *";
  std::string t = stars + "\n" + bang + "\n" + "*   This file must be present for quorvel to recognize this directory   *\n";
  t += isList ? "*   as the parent directory of multiple sub-molecules.                  *\n"
              : "*   as containing valid quorvel input and output data.                  *\n";
  return t + bang + "\n" + stars + "\n";
}

void CreateUnixTagFile(const std::string& dir, bool isList) {
  (void)writeWhole(dir + (isList ? "/_quorveldir" : "/_quorvel"), TagFileText(isList));
}

// Returns 0 or the errno of opendir; the answers come through the pointers, either of which may be
// null. A list tag sets both, so test isList to tell a list from a single package.
int DirIsQUORVELMolOrList(const std::string& dir, int* isPackage, int* isList) {
  if (isPackage) *isPackage = 0;
  if (isList) *isList = 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errno;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, "_quorvel") == 0) {
      if (isPackage) *isPackage = 1;
    } else if (::strcasecmp(e->d_name, "_quorveldir") == 0) {
      if (isPackage) *isPackage = 1;
      if (isList) *isList = 1;
    }
  }
  ::closedir(d);
  return 0;
}

int SaveQUORVELMol(MolDoc& doc, const std::string& name, const std::string& parent) {
  if (!doc.molecule()) return kErrMissing;
  return buildFolder(parent, name, [&](const std::string& dir) { return writeMolPackage(doc, dir); });
}

int SaveQUORVELList(const std::vector<MolDoc*>& molecules, const std::string& sheet, const std::string& name,
                    const std::string& parent) {
  // One failing molecule gives up the whole list, because buildFolder removes the temporary folder
  // on any error.
  return buildFolder(parent, name, [&](const std::string& dir) {
    if (!sheet.empty())
      if (int r = writeWhole(dir + "/sheet", sheet); r == kErrWrite) return r;
    for (size_t i = 0; i < molecules.size(); ++i) {
      MolDoc& d = *molecules[i];
      MoleculeRecord* m = d.molecule();
      std::string mname = !d.title.empty() ? d.title : (m && m->name && *m->name ? m->name : "untitled");
      // A slash would split the name into two path components, so "a/b" becomes "a_b".
      for (char& c : mname)
        if (c == '/') c = '_';
      if (mname == "." || mname == "..") mname = "untitled";
      const std::string sub = dir + "/" + mname;
      // Two molecules that end up with the same folder name stop the save with kErrExists; "a/b"
      // and "a_b" clash in this way.
      if (::mkdir(sub.c_str(), 0755) != 0) return errno == EEXIST ? kErrExists : kErrNotOpen;
      if (int r = writeMolPackage(d, sub)) return r;
    }
    CreateUnixTagFile(dir, true);
    return 0;
  });
}

// The name is first confined to the package's folder, and only then looked at. Empty, unreadable
// and non-regular files count as not found, and path and size are set only on success.
int FindQUORVELSurfaceData(const MolDoc& doc, const std::string& fileName, std::string& path, long long& size) {
  const std::string folder = folderOf(doc.path);
  std::string resolved;
  if (posix::confinePath(folder, fileName, resolved) != 0) return kErrOutsideFolder;
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || ::access(resolved.c_str(), R_OK) != 0)
    return kErrNotFound;
  path = resolved;
  size = st.st_size;
  return 0;
}

// doc.path must name a file inside the package. The input file has to exist, though it may be
// empty or end early; the other sections are optional, and a missing one is passed over.
int LoadQuorvelPackage(MolDoc& doc) {
  MoleculeRecord* m = doc.molecule();
  std::memcpy(m->kind, kKindPackage, 4);
  std::string text;
  int r = MakeQUORVELSectionBuffer(doc.path, kSecInput, text);
  if (r == 0) {
    int badLine = 0;
    r = readInput(doc, text.c_str(), &badLine);
    if (r == kTextBadCoordinate)
      alert(doc.host,
            "\"" + doc.path + "\": line " + std::to_string(badLine) + ": " + StatusText(kErrBadCoordinate) +
                ".",
            "", 2);
    loadVDWRadius(m->mainStructure);
    fillLabels(m->mainStructure);
  }
  // A bad coordinate has already been shown to the user and ends the load here, as does a missing
  // input file.
  if (r != 0 && r != kErrEmptySection && r != kTextEnded) return r;
  r = MakeQUORVELSectionBuffer(doc.path, kSecArchive, text);
  if (r == 0) {
    std::string saved;
    r = readArchive(doc, text.c_str(), saved, 0);
    if (r != 0 && r != kTextEnded) return r;
  }
  (void)loadQUORVELPropin(doc);
  if (MakeQUORVELSectionBuffer(doc.path, kSecIsoEntity, text) == 0) {
    // The surface data stay in files of their own, and the request text is kept so that a later
    // save can fall back on it.
    doc.detachedGraphics = 1;
    doc.packageInfo = text;
    ReadPackageSurfaces(doc, text);
  }
  // Properties left by the earlier steps are dropped before the property archive is loaded.
  propDeleteAll(molProps(m));
  if (MakeQUORVELSectionBuffer(doc.path, kSecPropArc, text) == 0) {
    // The file has no end marker, so one is supplied on a line of its own.
    if (int e = loadProparcText(doc, text + "\nENDPROPARC\n")) return e;
  }
  if (MakeQUORVELSectionBuffer(doc.path, kSecCells, text) == 0) {
    // The text cannot be empty after a return of 0, so back() is valid. The end marker restores
    // the molecule-file form that bodyOf strips again on saving.
    if (text.back() != '\n') text += '\n';
    doc.cells = text + "ENDCELLS\n";
  }
  return 0;
}

}  // namespace qv::documents
