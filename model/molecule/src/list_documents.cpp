// List documents and the list commands, and cloning a molecule into a list.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/molecule/lists.h"

namespace qv::molecule {

namespace {

MoleculeList* listOf(const DocInfo* d) { return d ? static_cast<MoleculeList*>(d->content) : nullptr; }

// A list without a package folder names its molecules' files in a temporary one.
int makeTempListDir(MoleculeList* list) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/qvlist.XXXXXX";
  if (!mkdtemp(pattern.data())) return -36;
  list->tempListDir = strdup(pattern.c_str());
  return list->tempListDir ? 0 : -108;
}

// Removes the files a temporary list folder holds (never following links), then the folder.
void removeTempListDir(char*& dir) {
  if (!dir) return;
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* d = fdopendir(fd)) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlinkat(fd, e->d_name, 0);
      closedir(d);
    } else {
      close(fd);
    }
  }
  rmdir(dir);
  std::free(dir);
  dir = nullptr;
}

// Copies the whole file into the folder under the name, through a temporary that is renamed.
int copyFileInto(const char* from, const char* dir, const std::string& name) {
  const int in = open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return -43;
  const int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) {
    close(in);
    return -37;
  }
  const std::string temp = "." + name.substr(0, 200) + ".part";
  int st = 0;
  const int out = openat(dfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) st = -48;
  char buffer[65536];
  while (st == 0) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) st = -36;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && st == 0;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) st = -34;
      else done += w;
    }
  }
  if (out >= 0 && (fsync(out) != 0 || close(out) != 0) && st == 0) st = -36;
  if (st == 0 && renameat(dfd, temp.c_str(), dfd, name.c_str()) != 0) st = -36;
  if (st && out >= 0) unlinkat(dfd, temp.c_str(), 0);
  close(dfd);
  close(in);
  return st;
}

ViewerGLX* glxForList(const MoleculeList* list, const MoleculeRecord* source) {
  if (list->moleculeCount && moleculeView(list->molecules[0]) && moleculeView(list->molecules[0])->glx)
    return moleculeView(list->molecules[0])->glx;
  if (moleculeView(source) && moleculeView(source)->glx) return moleculeView(source)->glx;
  return GetMainGLX();
}

}  // namespace

// ---- list documents ------------------------------------------------------------------------------

int MoleculeListInitDocument(DocInfo* d) {
  d->Free = MoleculeListFreeDocument;
  return 0;
}

int NewListDocument(DocInfo** out, MolEntityPools* pools) {
  *out = appHost().newDocument("Qlst");
  if (!*out) return -108;
  MoleculeListInitDocument(*out);
  MoleculeList* list = nullptr;
  return addMoleculeList(&list, *out, pools);
}

int IsListAlreadyOpen(const MoleculeList* list, const char* file) {
  MolEntityPools* p = GetMainMEPPtr();
  if (!p || !file) return 0;
  for (int i = 0; i < p->listCount; ++i) {
    const MoleculeList* l = p->lists[i];
    if (l == list || !l->document || !l->document->fileRef) continue;
    const std::uint32_t flags = l->document->readOnlyFlags;
    if (*l->document->fileRef == file && (flags == 0 || flags == kDocRunning))
      return -48;
  }
  return 0;
}

int MoleculeListFreeDocument(DocInfo* d) {
  MoleculeList* list = listOf(d);
  if (!list) return 0;
  MolEntityPools* pools = nullptr;
  bool main = false;
  for (ViewerGLX** g = glxViewTable(); *g && !pools; ++g)
    for (int i = 0; i < (*g)->pools->listCount; ++i)
      if ((*g)->pools->lists[i] == list) pools = (*g)->pools, main = *g == GetMainGLX();
  int result = 0;
  while (list->moleculeCount > 0) {
    MoleculeRecord* m = list->molecules[list->moleculeCount - 1];
    list->molecules[--list->moleculeCount] = nullptr;
    if (DocInfo* md = moleculeDocument(m)) {
      result = md->Free ? 0 : -1;
      appHost().disposeDocument(md);
    }
  }
  // Deleted molecules stay with the list until it goes.
  for (int i = 0; i < list->deletedCount; ++i) appHost().disposeDocument(moleculeDocument(list->deleted[i]));
  std::free(list->listDir);
  removeTempListDir(list->tempListDir);
  std::free(list->name);
  std::free(list->nameString);
  freeFreeLabelList(&list->labels);
  if (ListPlotsDisposer dispose = listPlotsDisposer()) dispose(list);
  std::free(list->molecules);
  std::free(list->deleted);
  DisposeQVString(&list->undoBuffer);
  DisposeQVString(&list->pendingBuffer);
  d->content = nullptr;
  if (pools) {
    removePointer(pools->lists, &pools->listCount, list);
    returnRecord(pools->listPool, list);
  }
  if (main && !GetMainGLX()->currentView) SetToLastView(GetMainGLX());
  appHost().resizeStatus(nullptr);
  return result;
}

int MenuNewListDocument(DocInfo** out, ViewerGLX* glx) {
  *out = nullptr;
  if (!glx) glx = GetMainGLX();
  if (!glx) return 0;
  if (int st = NewListDocument(out, glx->pools)) return st;
  SetListDocDirty(*out);
  MoleculeList* list = listOf(*out);
  static int untitled = 0;  // process-wide: the "untitled %d" counter of the New command
  char name[32];
  std::snprintf(name, sizeof name, "untitled %d", ++untitled);
  MoleculeListCopyName(list, name);
  MoleculeRecord* m = NewListMolecule(list, glx, nullptr);
  if (!m) return 0;
  list->textEncoding = kTextEncodingUTF8;
  list->currentIndex = list->moleculeCount - 1;
  appHost().popupAdd(list, m->nameString);
  refreshListPopup(list);
  setCurrentMoleculeView(moleculeView(m));
  setCurMoleculeControls(m);
  return 0;
}

int MoleculeNewListWithSingleMol(DocInfo* doc, DocInfo** out) {
  if (out) *out = nullptr;
  const FSRef* ref = doc->fileRef ? doc->fileRef.get() : doc->writableFileRef.get();
  const char* file = ref ? ref->c_str() : nullptr;
  if (!file) return -43;
  const std::string path = file;
  ViewerGLX* main = GetMainGLX();
  if (!main) return -1;
  DocInfo* listDoc = appHost().newDocument("Qlst");
  if (!listDoc) return -108;
  MoleculeListInitDocument(listDoc);
  if (out) *out = listDoc;
  SetListDocDirty(listDoc);
  MoleculeList* list = nullptr;
  if (int st = addMoleculeList(&list, listDoc, main->pools)) return st;
  // The display name of the file: its last component without the extension.
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  MoleculeListCopyName(list, name.c_str());
  MoleculeRecord* m = nullptr;
  if (int st = appHost().openMoleculeFileInList(list, path.c_str(), &m)) return st;
  if (!list->moleculeCount) return -39;
  list->currentIndex = list->moleculeCount - 1;
  MoleculeRecord* current = list->molecules[list->currentIndex];
  appHost().popupAdd(list, current->nameString ? current->nameString : "");
  refreshListPopup(list);
  setCurrentMoleculeView(moleculeView(current));
  setCurMoleculeControls(current);
  return 0;
}

MoleculeRecord* MenuAddNewListMolecule(MoleculeList* list) {
  if (CurrentMoleculeIsEmpty()) {
    appHost().beep();  // a list never gets a second empty molecule this way
    return nullptr;
  }
  saveUndoList(list);
  ViewerGLX* glx = glxForList(list, nullptr);
  MoleculeRecord* m = NewListMolecule(list, glx, nullptr);
  if (!m) return nullptr;
  SetListDocDirty(list->document);
  appHost().popupAdd(list, m->nameString);
  refreshListPopup(list);
  setCurrentMoleculeView(moleculeView(m));
  setCurMoleculeControls(m);
  ListChange(list, "Undo Add Molecule");
  return m;
}

// ---- cloning --------------------------------------------------------------------------------------

int cloneMolecule(MoleculeRecord* source, MoleculeList* list, MoleculeRecord** out, int defaultName) {
  *out = nullptr;
  if (!source || !list) return -50;
  if (!list->listDir && !list->tempListDir)
    if (int st = makeTempListDir(list)) return st;
  std::string name;
  if (defaultName) {
    char text[64];
    if (!nextFreeString(&list->labels, "M", text)) return -108;
    name = text;
  } else {
    name = source->name ? source->name : "M";
    if (int st = MoleculeGetUniqueSignificantMolName(list, name)) return st;
  }
  MoleculeRecord* made = nullptr;
  const DocInfo* sourceDoc = moleculeDocument(source);
  // Only a file that holds what the molecule shows is copied: an unsaved or changed molecule is
  // cloned from its structure.
  if (sourceDoc && sourceDoc->fileRef && !sourceDoc->fileRef->empty() && !sourceDoc->dirty &&
      std::memcmp(source->kind, "Qmol", 4) == 0) {
    const char* dir = list->tempListDir ? list->tempListDir : list->listDir;
    const std::string file = moleculeFileName(name.c_str());
    if (file.find('/') != std::string::npos) return -50;
    if (int st = copyFileInto(sourceDoc->fileRef->c_str(), dir, file)) return st;
    const std::string path = std::string(dir) + "/" + file;
    if (int st = appHost().openMoleculeFileInList(list, path.c_str(), &made)) return st;
    if (!made) return 1;
  } else {
    made = CreateMoleculeForList(list, glxForList(list, source));
    if (!made) return 1;
    std::memcpy(made->kind, source->kind, 4);
    MoleculeCopyName(made, name.c_str());
  }
  appHost().popupAdd(list, made->nameString ? made->nameString : "");
  refreshListPopup(list);
  *out = made;
  if (source->computedInvalid) {
    char kind[4];
    std::memcpy(kind, made->kind, 4);
    freeMoleculeData(made);
    if (int st = initMolecule(made, 0)) return st;
    std::memcpy(made->kind, kind, 4);
  }
  if (made->mainStructure && made->mainStructure->centerCount == 0) {
    StructureTextIO* io = structureTextIO();
    if (!io) return -1;
    std::string text;
    if (int st = io->save(source->mainStructure, text)) return st;
    if (int st = io->read(text, made->mainStructure)) return st;
    SetMainMoleculeProperties(made);
  }
  if (source->computedInvalid) {
    appHost().copyCalcSetup(source, made);
    freeEnergy(made);
  }
  if (source->computedInvalid || (source->changeFlags & 0x40)) appHost().copyIsoEntities(source, made);
  MoleculeViewRecord* from = moleculeView(source);
  MoleculeViewRecord* to = moleculeView(made);
  if (from && to && from->glxView && to->glxView) {
    to->glxView->extent = from->glxView->extent;
    to->glxView->scale = from->glxView->scale;
    std::memcpy(to->glxView->rotation, from->glxView->rotation, sizeof to->glxView->rotation);
    const MoleculeViewRecord* t = from;
    if (list->coupled && list->currentIndex < list->moleculeCount)
      if (const MoleculeViewRecord* cv = moleculeView(list->molecules[list->currentIndex]); cv && cv->glxView)
        t = cv;
    std::memcpy(to->glxView->translation, t->glxView->translation, sizeof to->glxView->translation);
  }
  if (sourceDoc && moleculeDocument(made)) moleculeDocument(made)->flags = sourceDoc->flags;
  return 0;
}

}  // namespace qv::molecule
