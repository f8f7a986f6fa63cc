// Document kinds of the application, opening, saving and closing lists.
#include <sys/stat.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "qv/calc/setup.h"
#include "qv/appcore/alert_texts.h"
#include "qv/appcore/debug_log.h"
#include "qv/appcore/file_access.h"
#include "qv/namedb/database.h"
#include "qv/namedb/entry.h"
#include "qv/documents/moldoc.h"
#include "qv/molecule/lists.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/list_model.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/molecule/lists.h"
#include "qv/posix/posix.h"
#include "qv/qtgui/alerts.h"
#include "qv/appcore/alert_texts.h"
#include "qv/shell/app.h"
#include "qv/appcore/debug_log.h"
#include "qv/appcore/file_access.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/list_model.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"

using qv::appcore::AlertTexts;
using qv::appcore::CloseQuestion;
using qv::appcore::ComposeDisplayNameFromFSRef;
using qv::appcore::ErrIsPermissionRelated;
using qv::appcore::FriendlyTexts;
using qv::appcore::NewFSRefPtr;
using qv::appcore::OpenDocFile;
using qv::appcore::OpenDocFileReadOnly;
using qv::appcore::PackageKind;
using qv::appcore::ReadOnlyDialogTexts;
using qv::appcore::closeQuitQuestion;
using qv::appcore::examinePackage;
using qv::appcore::friendlyErrorTexts;
using qv::appcore::log_msg;
using qv::appcore::packageStem;
using qv::appcore::pathLastComponent;
using qv::appcore::pathParent;
using qv::molecule::DocInfo;
using qv::molecule::FSRef;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kErrBadFileRef;
using qv::molecule::kErrBadName;
using qv::molecule::kErrCancelled;
using qv::molecule::kErrDuplicate;
using qv::molecule::kErrFileBusy;
using qv::molecule::kErrParam;
using qv::molecule::kErrWritePermission;
using qv::molecule::kReadOnlyChosen;
using qv::molecule::kReadOnlyInUse;
using qv::molecule::statusFromErrno;
using qv::qtgui::NewCenteredAlert;
using qv::qtgui::kNoteAlert;

namespace qv::shell {

// The state is built on the first call and lives until the program ends. Open lists, current list,
// main window and document kinds are all reached through this one object, so a change made here is
// seen by every function below.
AppState& app() {
  static AppState s;
  return s;
}

namespace {

// A list joins the main view's collection and becomes current.
ListEntry* addList(DocInfo* doc, std::unique_ptr<ListEntry> e) {
  // The vector owns the entry, while doc->content and app().current are plain pointers to it. They
  // stay valid when the vector grows, because only the unique_ptr moves, not the entry.
  e->doc = doc;
  ListEntry* raw = e.get();
  doc->content = raw;
  app().lists.push_back(std::move(e));
  app().current = raw;
  return raw;
}

// Free handler of the list, molecule and foreign-list kinds, undoing addList. The entry is
// destroyed in the middle, so whoever holds a pointer to it is told first.
int freeList(DocInfo* doc) {
  ForgetListForJobs(entryOf(doc));
  // Another document may come at this one's address: its showing is a switch all the same.
  app().workspace.forgetCurrent();
  // The view lets go of the list's models before the list goes.
  if (app().mainWindow && app().mainWindow->scene()) app().mainWindow->scene()->forget(entryOf(doc));
  auto& lists = app().lists;
  for (auto it = lists.begin(); it != lists.end(); ++it)
    if ((*it)->doc == doc) {
      // The current pointer is cleared before the erase, since erasing destroys the entry it
      // points at.
      if (app().current == it->get()) app().current = nullptr;
      lists.erase(it);
      break;
    }
  // From here entryOf(doc) gives null instead of a pointer to the destroyed entry.
  doc->content = nullptr;
  // If the current list was the one closed, the last in the vector takes over: with A, B and C
  // open and B current, closing B makes C current. Closing a list that is not current leaves the
  // choice alone.
  if (!app().current && !lists.empty()) app().current = lists.back().get();
  if (app().mainWindow && !app().tryingToQuit) app().mainWindow->refresh();
  return 0;
}

// fileRef names the list file inside the package, so its parent is the package directory that gets
// read. The entry joins the open lists only after a successful read; on failure it is freed and
// the current list stays as it was.
int readListKind(DocInfo* doc) {
  if (!doc->fileRef) return kErrBadFileRef;
  auto e = std::make_unique<ListEntry>();
  if (int st = readPackageInto(e->list, pathParent(*doc->fileRef))) return st;
  addList(doc, std::move(e));
  return 0;
}

int readMoleculeKind(DocInfo* doc) {
  if (!doc->fileRef) return kErrBadFileRef;
  auto e = std::make_unique<ListEntry>();
  if (int st = readMoleculeFileInto(e->list, *doc->fileRef)) return st;
  addList(doc, std::move(e));
  return 0;
}

// A compound document or an exchange file: every molecule it holds, as a new list.
int readForeignListKind(DocInfo* doc) {
  if (!doc->fileRef) return kErrBadFileRef;
  auto e = std::make_unique<ListEntry>();
  if (int st = readMoleculeListFileInto(e->list, *doc->fileRef)) return st;
  addList(doc, std::move(e));
  return 0;
}

// Nothing is written to disk here: the target path is only noted in the entry for writeListKind to
// use. The name must be a single path component, because it is joined to the folder as it stands.
int createListObjects(DocInfo* doc, const FSRef& folder, const std::string& name) {
  ListEntry* e = entryOf(doc);
  if (!e) return kErrParam;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return kErrBadName;
  e->pendingTarget = folder + "/" + name;
  return 0;
}

int writeListKind(DocInfo* doc) {
  ListEntry* e = entryOf(doc);
  // An empty target means no createListObjects came before this write, and nothing tells where the
  // package should go.
  if (!e || e->pendingTarget.empty()) return kErrParam;
  const std::string target = e->pendingTarget;
  // The target serves one write. Clearing it before the work means that a failed save cannot leave
  // a path behind for a later write to pick up.
  e->pendingTarget.clear();
  // A new document's molecules, all still under the new-molecule name, take the name the user
  // gave the list: the window shows what was saved.
  std::vector<int> untitled;
  for (int i = 0; i < e->list.count(); ++i)
    if (moleculeName(e->list.molecule(i)) == "Untitled") untitled.push_back(i);
  // The renaming is all or nothing: if one of three molecules already has a name of its own, none
  // is renamed.
  if (static_cast<int>(untitled.size()) != e->list.count()) untitled.clear();
  const std::string stem = packageStem(target);
  for (size_t k = 0; k < untitled.size() && !stem.empty(); ++k) {
    // With the stem "Run", a single molecule becomes "Run", while three become "Run 1", "Run 2"
    // and "Run 3".
    const std::string name = untitled.size() == 1 ? stem : stem + " " + std::to_string(k + 1);
    MoleculeCopyName(e->list.molecule(untitled[k]), name.c_str());
  }
  // The names are changed before the write so that the package contains them. If the write fails
  // they go back to "Untitled", which is exactly what each of these molecules was called.
  if (int st = writeListPackage(e->list, target)) {
    for (int i : untitled) MoleculeCopyName(e->list.molecule(i), "Untitled");
    return st;
  }
  if (!untitled.empty()) e->list.setName(stem);
  // The saved package is the list's file from now on.
  const std::string listFile = listFileOfPackage(target);
  NewFSRefPtr(&listFile, &doc->fileRef);
  NewFSRefPtr(&listFile, &doc->writableFileRef);
  // After Save As from a read-only document, the new package is the document's own, so later saves
  // may go straight to it.
  doc->readOnlyFlags = 0;
  return 0;
}

// These handlers work as a set: CreateFileObjects notes the target that Write then consumes.
// SaveDocument also relies on them when it turns a document of another kind into a list.
int listKindInit(DocInfo* d, const void*) {
  d->Read = readListKind;
  d->CreateFileObjects = createListObjects;
  d->Write = writeListKind;
  d->Free = freeList;
  return 0;
}

int moleculeKindInit(DocInfo* d, const void*) {
  d->Read = readMoleculeKind;
  d->Write = nullptr;  // a molecule document is saved as a list
  d->Free = freeList;
  return 0;
}

int foreignListKindInit(DocInfo* d, const void*) {
  d->Read = readForeignListKind;
  d->Write = nullptr;  // saved as a list
  d->Free = freeList;
  return 0;
}

// These kinds get no handlers; they are registered so that a document of the kind can be
// initialised without error.
int windowKindInit(DocInfo*, const void*) { return 0; }

// Any file of a package held by another process's lock.
bool packageBusy(const std::string& dir) {
  // Each file directly in the directory is probed by opening it exclusively, and a lock gained
  // that way is dropped at once by closing the descriptor. Other open failures do not count as
  // busy. The answer holds only for the moment of the probe.
  QDir d(QString::fromStdString(dir));
  for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
    const posix::ExclusiveOpen eo = posix::openExclusive(f.filePath().toStdString(), O_RDONLY | O_NONBLOCK);
    if (eo.status == posix::OpenStatus::ok) ::close(eo.fd);
    if (eo.status == posix::OpenStatus::locked) return true;
  }
  return false;
}

// Paths are compared as text, so the caller has to pass the same form that fileRef stores: for a
// package that is the list file inside it, not the directory.
ListEntry* alreadyOpen(const std::string& path) {
  for (const auto& e : app().lists)
    if (e->doc && e->doc->fileRef && *e->doc->fileRef == path) return e.get();
  return nullptr;
}

void QVFileBadDocument(const std::string& path) {
  NewCenteredAlert(kNoteAlert, "\"" + pathLastComponent(path) + "\" wasn't in a format recognized by Quorvel KN.",
                   "This document will be skipped.", "", "", "", 6);
}

// The document kind a file opens as: a molecule document for molecule files, input decks and
// every structure format the formats library reads; a list for compound and exchange files.
OSType sniffKind(const std::string& path) {
  // The extension decides before the file is opened, so a .qmol file gets its kind here whatever
  // it contains. A result of 0 covers both a file that cannot be opened and one that is not
  // recognised.
  if (QString::fromStdString(path).endsWith(".qmol", Qt::CaseInsensitive)) return fourCC("Qmol");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  char head[8] = {};
  const size_t n = std::fread(head, 1, 6, f);
  std::fclose(f);
  // The length test comes first, so a file shorter than six bytes cannot match an input deck and
  // goes on to openedFileKind.
  if (n == 6 && std::memcmp(head, "INPUT=", 6) == 0) return fourCC("Qmol");
  switch (openedFileKind(path)) {
    case OpenedFileKind::molecule: return fourCC("Qmol");
    case OpenedFileKind::compound: return fourCC("PCss");
    case OpenedFileKind::exchange: return fourCC("Qani");
    default: return 0;
  }
}

// Returns the name to propose for saving and, if asked, the folder. An empty folder means the
// document has no place of its own yet, which makes SaveWithAutoPrompt show the dialog instead of
// saving in place.
std::string documentName(DocInfo* doc, std::string* folder) {
  ListEntry* e = entryOf(doc);
  // A list opened while a job held it keeps its place: saving there is refused while the job runs.
  if (doc->kind == fourCC("Qlst") && (doc->writableFileRef || (doc->readOnlyFlags & kReadOnlyInUse)) && e &&
      !e->list.packagePath().empty()) {
    if (folder) *folder = pathParent(e->list.packagePath());
    return pathLastComponent(e->list.packagePath());
  }
  // A list read from a molecule or exchange file is proposed beside that file, under its name.
  if (doc->kind != fourCC("Qlst") && doc->fileRef) {
    std::string shown;
    ComposeDisplayNameFromFSRef(doc->fileRef.get(), shown);
    // OpenDocument reads a molecule folder through its file called "input", so that name says
    // nothing about the molecule. Such a document falls through to the list's or the molecule's
    // own name.
    if (!shown.empty() && shown != "input") {
      if (folder) *folder = pathParent(*doc->fileRef);
      return shown + ".qlst";
    }
  }
  if (folder) folder->clear();
  // A new list goes by its own name, else by its one molecule's (a molecule named from the name
  // database, a built one the user named).
  if (e) {
    const std::string list = e->list.name();
    if (!list.empty() && list != "Untitled") return list + ".qlst";
    if (e->list.count() == 1) {
      std::string one = moleculeName(e->list.molecule(0));
      std::replace(one.begin(), one.end(), '/', '-');  // a name, never a path
      if (!one.empty() && one != "Untitled") return one + ".qlst";
    }
  }
  return "Untitled.qlst";
}

// The save dialog: a folder and a name, then the replace decisions.
int DisplayNavPutFile(DocInfo* doc, const std::string& proposed, const std::string& folder, OSType action) {
  // The loop shows the dialog again, with the first proposal, whenever the chosen name is turned
  // down. It ends on cancel, on a plain file in the way, or after a save attempt. saveAction is
  // set for that time and reset to 0 on each way out.
  doc->saveAction = action;
  for (;;) {
    QFileDialog dlg(nullptr, "Save As");
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog's own overwrite question is off because the extension is added only afterwards:
    // for a typed "Run" it would look at "Run", while the save goes to "Run.qlst".
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!folder.empty()) dlg.setDirectory(QString::fromStdString(folder));
    dlg.selectFile(QString::fromStdString(proposed));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
      doc->saveAction = 0;
      return kErrCancelled;
    }
    std::string path = dlg.selectedFiles().first().toStdString();
    if (!QString::fromStdString(path).endsWith(".qlst", Qt::CaseInsensitive)) path += ".qlst";
    struct stat st;
    // lstat looks at the item itself, so a symbolic link counts as present even if its target is
    // gone. A link to a directory is not a directory here and ends in the plain-file refusal
    // below.
    if (::lstat(path.c_str(), &st) == 0) {
      const std::string name = pathLastComponent(path);
      log_msg("QuorvelObjectUnavailableForOverwrite: " + path + " exists\n");
      if (S_ISDIR(st.st_mode)) {
        std::string lf;
        // An ordinary folder may not be replaced, since its contents are not a list. A package
        // found damaged still passes and can be replaced.
        if (examinePackage(path, lf) == PackageKind::notList) {
          NewCenteredAlert(kNoteAlert, "The name \"" + name + "\" is already in use by a folder.", "", "OK", "", "", 8);
          continue;
        }
        // Another open list may live at this path, and replacing its package would pull the files
        // from under it. The document's own package is left out of the check, so saving over
        // itself is allowed.
        bool other = false;
        for (const auto& e : app().lists)
          if (e->doc != doc && e->list.packagePath() == path) other = true;
        if (other) {
          NewCenteredAlert(kNoteAlert, "An item named \"" + name + "\" already exists in this location, and cannot be replaced.",
                           "", "OK", "", "", 8);
          continue;
        }
      }
      const int answer = NewCenteredAlert(
          kNoteAlert, "An item named \"" + name + "\" already exists in this location. Do you want to replace it with the one you are saving?",
          "", "OK", "Cancel", "", 8);
      if (answer != 1) continue;
      if (!S_ISDIR(st.st_mode)) {
        // A plain file in the package's place: the package cannot be exchanged with it.
        FriendlyError(kErrDuplicate, name, "saved");
        doc->saveAction = 0;
        return kErrDuplicate;
      }
    }
    const int status = SaveDocument(doc, pathLastComponent(path), pathParent(path), fourCC("Qlst"));
    if (status) FriendlyError(status, pathLastComponent(path), "saved");
    doc->saveAction = 0;
    return status;
  }
}

}  // namespace

// Fills the table that NewDocument and InitDocument are given to look up a kind, so it has to run
// before the first document is made.
void registerAppKinds() {
  molecule::DocumentKinds& kinds = app().workspace.kinds();
  kinds.add(fourCC("Qlst"), listKindInit);
  kinds.add(fourCC("Qmol"), moleculeKindInit);
  kinds.add(fourCC("PCss"), foreignListKindInit);
  kinds.add(fourCC("Qani"), foreignListKindInit);
  for (const char* k : {"GEOM", "mplt", "ABOT", "Pref", "Prgs", "pTab"}) kinds.add(fourCC(k), windowKindInit);
}

// The cast holds for documents whose content was set by addList. It gives null before a read and
// after freeList. Model documents passed to AdoptModelList keep a MoleculeList there instead and
// must not go through this function.
ListEntry* entryOf(DocInfo* doc) { return doc ? static_cast<ListEntry*>(doc->content) : nullptr; }

void FriendlyError(int code, const std::string& fileName, const std::string& verb) {
  const FriendlyTexts t = friendlyErrorTexts(code, fileName, verb);
  if (t.show) NewCenteredAlert(kNoteAlert, t.message, t.explanation, "", "", "", 6);
}

// Settles first which kind of document the path is and which file stands for it (ref), then opens
// that file, reads it and closes it. kErrCancelled is returned both when the user declines and
// when the format was not recognised, in which case the user has already been told.
int OpenDocument(DocInfo** out, const FSRef& path) {
  if (out) *out = nullptr;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return statusFromErrno(errno);
  DocInfo* doc = nullptr;
  std::string ref = path;
  if (S_ISDIR(st.st_mode)) {
    std::string listFile;
    const PackageKind k = examinePackage(path, listFile);
    // A folder holding a single calculation is opened as a molecule document through its "input"
    // file.
    if (k == PackageKind::notList && isMoleculeFolder(path)) {
      NewDocument(app().workspace.kinds(), &doc, fourCC("Qmol"));
      ref = path + "/input";
    } else if (k == PackageKind::notList) {
      QVFileBadDocument(path);
      return kErrCancelled;
    }
    if (k == PackageKind::damaged) {
      NewDocument(app().workspace.kinds(), &doc, fourCC("Qlst"));
      const std::string stem = pathLastComponent(path);
      // The last five characters are dropped: "Run.qlst" gives "Run" inside the package. The
      // reader takes only the parent of this path, so it is the package directory that matters for
      // reading.
      const std::string guess = path + "/" + stem.substr(0, stem.size() - 5);
      NewFSRefPtr(&guess, &doc->fileRef);
      int status = DoReadDocument(doc);
      if (status) {
        DisposeDocument(&doc);
        return status;
      }
      const int answer = NewCenteredAlert(kNoteAlert, "\"" + stem + "\" was found damaged, and will need to be re-saved.",
                                          "", "Re-save now", "Resave Later", "", 6);
      if (answer == 1) {
        // The target is set directly to the same package, standing in for the createListObjects
        // step that the write would otherwise need.
        entryOf(doc)->pendingTarget = path;
        status = DoWriteDocument(doc);
      }
      // The list was read, so it is handed out and stays open even if the re-save failed; the
      // caller then gets both a document and a non-zero status.
      if (out) *out = doc;
      return status;
    }
    if (!doc) NewDocument(app().workspace.kinds(), &doc, fourCC("Qlst"));
    if (!listFile.empty()) ref = listFile;
    if (!listFile.empty() && packageBusy(path)) {
      // A job holds a molecule of the package: treat the list as held.
      const int answer = NewCenteredAlert(kNoteAlert, ReadOnlyDialogTexts(kErrFileBusy, pathLastComponent(path)).message,
                                          ReadOnlyDialogTexts(kErrFileBusy, "").explanation, "Open", "Cancel", "", 0);
      if (answer != 1) {
        DisposeDocument(&doc);
        return kErrCancelled;
      }
      // The flag selects the read-only open below. It also lets documentName go on offering the
      // package's own place, unlike kReadOnlyChosen, which sends a later save to the dialog.
      doc->readOnlyFlags |= kReadOnlyInUse;
    }
  } else {
    const OSType kind = sniffKind(path);
    if (!kind) {
      QVFileBadDocument(path);
      return kErrCancelled;
    }
    NewDocument(app().workspace.kinds(), &doc, kind);
  }
  int changed = 0;
  int status = 0;
  std::string shown;
  ComposeDisplayNameFromFSRef(&path, shown);
  // The test uses ref, not path, because fileRef of an open package is its list file. The fresh
  // document is disposed of before the switch, as the open one takes its place.
  if (ListEntry* open = alreadyOpen(ref)) {
    // A document already open is brought forward, as a desktop program does, not opened twice.
    DisposeDocument(&doc);
    SwitchToList(open);
    if (out) *out = open->doc;
    return 0;
  } else if (doc->readOnlyFlags & kReadOnlyInUse) {
    status = OpenDocFileReadOnly(doc, &ref, &changed);
  } else {
    status = OpenDocFile(doc, &ref, &changed);
    // Missing write permission alone falls back to read-only without a question. Other permission
    // errors, such as a busy file, ask first.
    if (status == kErrWritePermission) {
      doc->readOnlyFlags |= kReadOnlyChosen;
      status = OpenDocFileReadOnly(doc, &ref, &changed);
    } else if (ErrIsPermissionRelated(status)) {
      const AlertTexts t = ReadOnlyDialogTexts(status, shown);
      if (NewCenteredAlert(kNoteAlert, t.message, t.explanation, "Open", "Cancel") != 1) {
        DisposeDocument(&doc);
        return kErrCancelled;
      }
      doc->readOnlyFlags |= status == kErrFileBusy ? kReadOnlyInUse : kReadOnlyChosen;
      status = OpenDocFileReadOnly(doc, &ref, &changed);
    }
  }
  if (status == 0) {
    // The read handlers take their path from fileRef and fail with kErrBadFileRef without it, so
    // it is set before the read.
    NewFSRefPtr(&ref, &doc->fileRef);
    status = DoReadDocument(doc);
  }
  // The file is closed whether or not the read worked, and before a failed document is disposed
  // of.
  CloseDocInfoPtrFile(doc);
  if (status) {
    DisposeDocument(&doc);
    return status;
  }
  if (out) *out = doc;
  return 0;
}

// Three steps that need this order: make the document a list, note the target, write. Errors come
// back as a status and no alert is shown here, so callers report them.
int SaveDocument(DocInfo* doc, const std::string& name, const FSRef& folder, OSType kind) {
  if (!doc) return kErrParam;
  // Molecule and foreign-list documents have no Write handler. Initialising them again under the
  // new kind brings in the list handlers, while the entry already read stays as the content to be
  // saved.
  if (doc->kind != kind) {
    doc->kind = kind;
    if (int st = InitDocument(app().workspace.kinds(), doc)) return st;
  }
  if (int st = DoCreateFileObjectsForDocument(doc, folder, name)) return st;
  const int st = DoWriteDocument(doc);
  // Saving the document whose state the Undo item would restore ends that undo.
  if (st == 0) ForgetBuilderUndo(entryOf(doc));
  return st;
}

int CloseQuitWarningID(DocInfo* doc, const std::string& name, const std::string& verb) {
  const CloseQuestion q = closeQuitQuestion(doc && doc->writableFileRef, name, verb, false, false, false);
  const int a = NewCenteredAlert(kNoteAlert, q.message, q.explanation, "Save", "Cancel", "Don't Save", 0);
  // The buttons map to 1 for Save and 3 for Don't Save; any other answer counts as a cancel.
  return a == 1 ? 1 : a == 3 ? 3 : kErrCancelled;
}

// A result of 0 means the caller may go on: the list was saved, had nothing to save, or the user
// chose Don't Save. Anything else must stop a close or quit, or changes would be lost.
int SaveWithAutoPrompt(DocInfo* doc, OSType action) {
  ListEntry* e = entryOf(doc);
  if (!doc || !e) return 0;
  // A list without atoms is never asked about, even if it is marked changed, so a fresh untitled
  // list closes silently.
  if (!e->list.hasAtoms()) return 0;
  // Save on a file that is no list yet asks where its list goes, changed or not.
  const bool asList = action == fourCC("save") && doc->kind != fourCC("Qlst");
  // Save As goes on even without changes. So does Save on a molecule or exchange file, which has
  // no list package yet.
  if (action != fourCC("svas") && !asList && !e->list.anyChanged()) {
    CloseDocInfoPtrFile(doc);
    return 0;
  }
  std::string folder;
  std::string name = documentName(doc, &folder);
  std::string shown = name;
  ComposeDisplayNameFromFSRef(&name, shown);
  if (action == fourCC("clos") || action == fourCC("cLst") || action == fourCC("quit")) {
    const int answer = CloseQuitWarningID(doc, shown, action == fourCC("quit") ? "quitting" : "closing");
    if (answer == 3) return 0;
    if (answer != 1) return kErrCancelled;
  }
  // Saving without the dialog needs a list that came from a file, a known folder and a document
  // not opened read-only by choice. A package held by a job still qualifies here.
  const bool inPlace = action != fourCC("svas") && doc->kind == fourCC("Qlst") && doc->fileRef &&
                       !(doc->readOnlyFlags & kReadOnlyChosen) && !folder.empty();
  if (inPlace) {
    const int st = SaveDocument(doc, name, folder, fourCC("Qlst"));
    if (st) FriendlyError(st, shown, "saved");
    return st;
  }
  return DisplayNavPutFile(doc, name, folder, action);
}

// Closes from the last list backwards. The loop advances because disposing of a document runs
// freeList, which removes its entry. A cancel stops it at that list, and those closed before stay
// closed.
int CloseAllDocuments() {
  while (!app().lists.empty()) {
    DocInfo* doc = app().lists.back()->doc;
    if (int st = SaveWithAutoPrompt(doc, fourCC("quit"))) return st;
    DisposeDocument(&doc);
  }
  return 0;
}

int NewListDocument() {
  DocInfo* doc = nullptr;
  if (int st = NewDocument(app().workspace.kinds(), &doc, fourCC("Qlst"))) {
    DisposeDocument(&doc);
    return st;
  }
  auto e = std::make_unique<ListEntry>();
  if (int st = e->list.addEmpty("Untitled", calc::kNewMoleculeKeywords)) {
    DisposeDocument(&doc);
    return st;
  }
  // The new molecule exists in no file, so both it and the list are marked changed; once it has
  // atoms, closing will offer to save.
  e->list.markChanged(0);
  e->list.markListChanged();
  addList(doc, std::move(e));
  return 0;
}

// Returns null if no document could be made. The entry belongs to app().lists, so the caller must
// not delete it.
ListEntry* NewEmptyList(const std::string& name) {
  DocInfo* doc = nullptr;
  if (NewDocument(app().workspace.kinds(), &doc, fourCC("Qlst"))) {
    DisposeDocument(&doc);
    return nullptr;
  }
  auto e = std::make_unique<ListEntry>();
  e->list.setName(name.empty() ? documents::MakeListName("") : name);
  e->list.markListChanged();
  ListEntry* made = addList(doc, std::move(e));
  if (app().mainWindow) app().mainWindow->refresh();
  return made;
}

// Only addresses are compared and e is not dereferenced, so a pointer kept from before a list was
// closed can be tested here.
bool ListIsOpen(const ListEntry* e) {
  for (const auto& l : app().lists)
    if (l.get() == e) return true;
  return false;
}

// A stored calculation of the name database as a new molecule document named after its compound,
// with its settings and whatever texts it kept (output, archive, property archive); null when
// memory runs out.
static std::unique_ptr<documents::MolDoc> documentFromEntry(const namedb::NameDatabase& db, const namedb::NameEntry& entry) {
  auto md = std::make_unique<documents::MolDoc>();
  MoleculeRecord* m = md->molecule();
  if (!m) return nullptr;
  namedb::EntryContents contents;
  namedb::QVEntryToQmol(db, entry, m, &contents);
  const std::string name = entry.compoundName().substr(0, molecule::utf8Cut(entry.compoundName().c_str(), 1023));
  MoleculeCopyName(m, name.c_str());
  // A damaged archive or property text keeps the geometry; the settings are set either way.
  namedb::ApplyEntryToDocument(*md, contents);
  md->createdThisRun = true;
  molecule::SetMainMoleculeProperties(m);
  return md;
}

int AddEntryMolecule(ListEntry* e, const namedb::NameDatabase& db, const namedb::NameEntry& entry, bool makeCurrent) {
  // The list may have been closed since the caller obtained the pointer, so it is checked before
  // anything in it is touched.
  if (!e || !ListIsOpen(e)) return -43;
  std::unique_ptr<documents::MolDoc> md = documentFromEntry(db, entry);
  if (!md) return -108;
  if (int st = e->list.add(std::move(md))) return st;
  e->list.markChanged(e->list.count() - 1);
  e->list.markListChanged();
  // setCurrentMolecule refreshes the window itself; the other branch has to do it separately.
  if (makeCurrent) setCurrentMolecule(e, e->list.count() - 1);
  else if (app().mainWindow) app().mainWindow->refresh();
  return 0;
}

// The entry joins the open lists only once the molecule has been built and added. Until then each
// failure disposes of the empty document, and the current list is left alone.
int RetrieveEntryToNewList(const namedb::NameDatabase& db, const namedb::NameEntry& entry) {
  DocInfo* doc = nullptr;
  if (int st = NewDocument(app().workspace.kinds(), &doc, fourCC("Qlst"))) {
    DisposeDocument(&doc);
    return st;
  }
  auto e = std::make_unique<ListEntry>();
  std::unique_ptr<documents::MolDoc> md = documentFromEntry(db, entry);
  if (!md) {
    DisposeDocument(&doc);
    return -108;
  }
  const std::string name = entry.compoundName().substr(0, molecule::utf8Cut(entry.compoundName().c_str(), 1023));
  if (int st = e->list.add(std::move(md))) {
    DisposeDocument(&doc);
    return st;
  }
  e->list.setName(name);
  e->list.markChanged(0);
  e->list.markListChanged();
  setCurrentMolecule(addList(doc, std::move(e)), 0);
  if (app().mainWindow) app().mainWindow->refresh();
  return 0;
}

// Takes over the model document: it is disposed of on success and on failure alike, so the caller
// must not use it afterwards. Its content is a bare MoleculeList, hence the cast instead of
// entryOf.
int AdoptModelList(molecule::DocInfo* made, MoleculeRecord* source) {
  auto* record = made ? static_cast<MoleculeList*>(made->content) : nullptr;
  DocInfo* doc = nullptr;
  int st = record ? NewDocument(app().workspace.kinds(), &doc, fourCC("Qlst")) : kErrParam;
  auto e = std::make_unique<ListEntry>();
  if (!st) st = copyModelList(e->list, record, source);
  // The index is read before the model list is disposed of, because record goes with it.
  const int current = modelListCurrent(record);
  // The model's molecules leave before the new list is shown, or when they could not be copied.
  DisposeModelList(made);
  if (st) {
    if (doc) DisposeDocument(&doc);
    return st;
  }
  setCurrentMolecule(addList(doc, std::move(e)), current);
  if (app().mainWindow) app().mainWindow->refresh();
  return 0;
}

int CloseCurrentList(OSType action) {
  ListEntry* e = app().current;
  if (!e) return 0;
  DocInfo* doc = e->doc;
  const int st = SaveWithAutoPrompt(doc, action);
  // A cancel or a failed save leaves the list open and current.
  if (st) return st;
  DisposeDocument(&doc);
  switchMainMode(fourCC("View"));
  return 0;
}

// Takes the first name that exists: the package, the file it was read from, the list's own name,
// then "Untitled". Unlike documentName, it adds no extension to the file's or the list's name.
std::string DocumentTitle(const ListEntry* e) {
  if (!e) return {};
  if (!e->list.packagePath().empty()) return pathLastComponent(e->list.packagePath());
  if (e->doc && e->doc->fileRef && e->doc->kind != fourCC("Qlst")) {
    std::string shown;
    ComposeDisplayNameFromFSRef(e->doc->fileRef.get(), shown);
    if (!shown.empty() && shown != "input") return shown;
  }
  return e->list.name().empty() ? "Untitled" : e->list.name();
}

// A pointer that is not among the open lists is ignored. The mode is switched back to View while
// the old list is still current.
void SwitchToList(ListEntry* e) {
  for (const auto& l : app().lists)
    if (l.get() == e) {
      if (app().current == e) return;
      switchMainMode(fourCC("View"));
      app().current = e;
      // The list's own index is passed back in, so it shows the molecule it was last on and does
      // not count as a move.
      setCurrentMolecule(e, e->list.current());
      if (app().mainWindow) app().mainWindow->refresh();
      return;
    }
}

MoleculeRecord* currentMolecule() {
  ListEntry* e = app().current;
  return e ? e->list.molecule(e->list.current()) : nullptr;
}

documents::MolDoc* currentMolDoc() {
  ListEntry* e = app().current;
  return e ? e->list.document(e->list.current()) : nullptr;
}

void setCurrentMolecule(ListEntry* e, int index) {
  if (!e || e->list.empty()) return;
  const int n = e->list.count();
  // Out-of-range indexes are pulled to the nearest end: with three molecules, -1 becomes 0 and 7
  // becomes 2. The empty list is excluded above, as the upper bound would then be -1.
  index = std::clamp(index, 0, n - 1);
  // Direction is 0 for a step forward or none and 1 for a step back: from 2 to 0 gives 1. Both
  // this and moved compare with the old index, so they must come before setCurrent.
  e->list.direction = index >= e->list.current() ? 0 : 1;
  const bool moved = index != e->list.current();
  e->list.setCurrent(index);
  if (!app().mainWindow) return;
  app().mainWindow->refresh();
  // A measurement belongs to the molecule it was made on: another one starts the mode afresh.
  const OSType mode = app().mode;
  if (moved && (mode == fourCC("Dist") || mode == fourCC("Angl") || mode == fourCC("Dihd"))) InitCurrentInfoMessage();
}

}  // namespace qv::shell
