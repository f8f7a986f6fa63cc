// List documents and the list commands.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/molecule/codes.h"
#include "qv/molecule/lists.h"

namespace qv::molecule {

namespace {

// The content pointer is untyped, so this must be asked about list documents alone; the kind is
// not checked.
MoleculeList* listOf(const DocInfo* d) { return d ? static_cast<MoleculeList*>(d->content) : nullptr; }

// Removes the files a temporary list folder holds (never following links), then the folder.
void removeTempListDir(char*& dir) {
  if (!dir) return;
  // A link in place of the folder is refused, and the deletions below go through this descriptor,
  // so they stay in the folder that was opened.
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* d = fdopendir(fd)) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlinkat(fd, e->d_name, 0);
      // closedir also closes fd, which fdopendir took over; the explicit close is for the case
      // where that call failed.
      closedir(d);
    } else {
      close(fd);
    }
  }
  // Subfolders are not emptied, and rmdir removes empty folders only, so a folder that holds one
  // stays on disk.
  rmdir(dir);
  std::free(dir);
  dir = nullptr;
}

}  // namespace

// Prefers the viewer of the list's first molecule, then that of source, then the main viewer. The
// result may be null if no viewer is open.
ViewerGLX* glxForList(const MoleculeList* list, const MoleculeRecord* source) {
  if (list->moleculeCount && moleculeView(list->molecules[0]) && moleculeView(list->molecules[0])->glx)
    return moleculeView(list->molecules[0])->glx;
  if (moleculeView(source) && moleculeView(source)->glx) return moleculeView(source)->glx;
  return GetMainGLX();
}

// ---- list documents ------------------------------------------------------------------------------

int MoleculeListInitDocument(DocInfo* d) {
  d->Free = MoleculeListFreeDocument;
  return 0;
}

// Returns 0 on success. *out can hold a document even when an error comes back from
// addMoleculeList.
int NewListDocument(DocInfo** out, MolEntityPools* pools) {
  *out = servicesOf(pools).documents->newDocument("Qlst");
  if (!*out) return kErrMemory;
  MoleculeListInitDocument(*out);
  MoleculeList* list = nullptr;
  return addMoleculeList(&list, *out, pools);
}

// Looks through the main viewer's lists, leaving out the one given. Matches count when the other
// document has no flags or exactly kDocRunning, so a read-only copy does not block opening the
// file.
int IsListAlreadyOpen(const MoleculeList* list, const char* file) {
  MolEntityPools* p = GetMainMEPPtr();
  if (!p || !file) return 0;
  for (int i = 0; i < p->listCount; ++i) {
    const MoleculeList* l = p->lists[i];
    if (l == list || !l->document || !l->document->fileRef) continue;
    const std::uint32_t flags = l->document->readOnlyFlags;
    if (*l->document->fileRef == file && (flags == 0 || flags == kDocRunning))
      return kErrDuplicate;
  }
  return 0;
}

int MoleculeListFreeDocument(DocInfo* d) {
  MoleculeList* list = listOf(d);
  if (!list) return 0;
  MolEntityPools* pools = nullptr;
  bool main = false;
  // The owning collection is found by address before anything is freed, because the record goes
  // back to its pool at the end.
  for (ViewerGLX** g = glxViewTable(); *g && !pools; ++g)
    for (int i = 0; i < (*g)->pools->listCount; ++i)
      if ((*g)->pools->lists[i] == list) pools = (*g)->pools, main = *g == GetMainGLX();
  int result = 0;
  while (list->moleculeCount > 0) {
    // The slot is cleared and the count lowered before the document is disposed, so code run by
    // the disposal does not find the molecule in the list.
    MoleculeRecord* m = list->molecules[list->moleculeCount - 1];
    list->molecules[--list->moleculeCount] = nullptr;
    if (DocInfo* md = moleculeDocument(m)) {
      result = md->Free ? 0 : -1;
      servicesOf(list).documents->disposeDocument(md);
    }
  }
  // Deleted molecules stay with the list until it goes.
  for (int i = 0; i < list->deletedCount; ++i) servicesOf(list).documents->disposeDocument(moleculeDocument(list->deleted[i]));
  std::free(list->listDir);
  removeTempListDir(list->tempListDir);
  std::free(list->name);
  std::free(list->nameString);
  freeFreeLabelList(&list->labels);
  if (list->freePlots) list->freePlots(list);
  std::free(list->molecules);
  std::free(list->deleted);
  DisposeQVString(&list->undoBuffer);
  DisposeQVString(&list->pendingBuffer);
  d->content = nullptr;
  if (pools) {
    removePointer(pools->lists, &pools->listCount, list);
    returnRecord(pools->listPool, list);
  }
  // Freeing the molecules' views may have cleared the current view; the topmost remaining view of
  // the main viewer then takes over.
  if (main && !GetMainGLX()->currentView) SetToLastView(GetMainGLX());
  // The services are reached through pools here because the list record has already been returned.
  servicesOf(pools).windows->resizeStatus(nullptr);
  return result;
}

// Builds a new list around the file of doc and makes its last molecule current. A missing file
// name, failed allocation, failed read and file without molecules give different nonzero codes.
int MoleculeNewListWithSingleMol(DocInfo* doc, DocInfo** out) {
  if (out) *out = nullptr;
  const FSRef* ref = doc->fileRef ? doc->fileRef.get() : doc->writableFileRef.get();
  const char* file = ref ? ref->c_str() : nullptr;
  if (!file) return kErrFileNotFound;
  const std::string path = file;
  ViewerGLX* main = GetMainGLX();
  if (!main) return -1;
  DocInfo* listDoc = servicesOf(main).documents->newDocument("Qlst");
  if (!listDoc) return kErrMemory;
  MoleculeListInitDocument(listDoc);
  // The caller gets the document before the steps that can fail, so it is also set on a later
  // error.
  if (out) *out = listDoc;
  SetListDocDirty(listDoc);
  MoleculeList* list = nullptr;
  if (int st = addMoleculeList(&list, listDoc, main->pools)) return st;
  // The display name of the file: its last component without the extension.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // The name a.b.mol becomes a.b, while .mol stays whole because its dot comes first.
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  MoleculeListCopyName(list, name.c_str());
  MoleculeRecord* m = nullptr;
  if (int st = servicesOf(list).documents->openMoleculeFileInList(list, path.c_str(), &m)) return st;
  if (!list->moleculeCount) return kErrEof;
  list->currentIndex = list->moleculeCount - 1;
  MoleculeRecord* current = list->molecules[list->currentIndex];
  servicesOf(list).windows->popupAdd(list, current->nameString ? current->nameString : "");
  refreshListPopup(list);
  // The view is made current before the controls are updated; ViewGainingFocus also sets the
  // list's current index again from this view.
  setCurrentMoleculeView(moleculeView(current));
  setCurMoleculeControls(current);
  return 0;
}

}  // namespace qv::molecule
