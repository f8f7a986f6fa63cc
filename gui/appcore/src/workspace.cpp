// The workspace: the application's collections and what they ask of their owner, and the list
// commands that make documents, fill them and show them.
#include "qv/appcore/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv/molecule/codes.h"
#include "qv/molecule/tautomers.h"
#include "qv/molecule/vibration.h"
#include "qv/posix/posix.h"

namespace qv::appcore {

using namespace qv::molecule;

namespace {

// A list without a package folder names its molecules' files in a temporary one.
int makeTempListDir(MoleculeList* list) {
  // TMPDIR is used only if it is an absolute path; unset, empty or relative values fall back to
  // /tmp. mkdtemp() then replaces the X's in the string itself, so the pattern holds the real
  // folder name afterwards.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/qvlist.XXXXXX";
  if (!mkdtemp(pattern.data())) return kErrIo;
  list->tempListDir = strdup(pattern.c_str());
  return list->tempListDir ? 0 : kErrMemory;
}

// Copies the whole file into the folder under the name, through a temporary beside it that is
// synced and renamed, so the list never holds half a copy.
int copyFileInto(const char* from, const char* dir, const std::string& name) {
  // With O_NOFOLLOW a symbolic link as the last path component fails to open, and like other open
  // failures it is reported as file not found. The folder gets the matching test below: lstat()
  // does not follow links, so a link to a folder is refused.
  const int in = open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return kErrFileNotFound;
  struct stat folder {};
  if (lstat(dir, &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    close(in);
    return kErrBadName;
  }
  posix::FileReplacement copy;
  int err = posix::beginReplace(std::string(dir) + "/" + name, copy);
  char buffer[65536];
  while (err == 0) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    // write() may take only part of the buffer, so done advances until all n bytes are out. A
    // write of 0 bytes is turned into ENOSPC, since otherwise the loop would never end.
    for (ssize_t done = 0; done < n && err == 0;) {
      const ssize_t w = write(copy.fd, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) err = w < 0 ? errno : ENOSPC;
      else done += w;
    }
  }
  close(in);
  // The data must be synced before the rename, or a crash could leave the final name on a file
  // whose contents never reached the disk.
  if (err == 0 && fsync(copy.fd) != 0) err = errno;
  if (err == 0) err = posix::commitReplace(copy);
  if (err != 0) {
    posix::abandonReplace(copy);
    return statusFromErrno(err);
  }
  return 0;
}

ViewerGLX* glxOf(const MoleculeRecord* m) {
  const MoleculeViewRecord* v = moleculeView(m);
  return v && v->glx ? v->glx : GetMainGLX();
}

void redraw(const MoleculeRecord* m) {
  if (ViewerGLX* g = glxOf(m)) servicesOf(m).views->invalidate(g);
}

// The new molecule becomes the list's current one, in the pop-up and in the view.
void showAdded(MoleculeList* list, MoleculeRecord* m, const char* popupText) {
  servicesOf(list).windows->popupAdd(list, popupText);
  refreshListPopup(list);
  setCurrentMoleculeView(moleculeView(m));
  setCurMoleculeControls(m);
}

// The frames of the mode, frame j displaced by c = -A + j A / (n / 2), into a new list document.
int newVibrationList(MoleculeRecord* m, int mode) {
  freeVibrationList(m);
  ViewerGLX* glx = glxOf(m);
  if (!glx || !glx->pools) return -1;
  DocumentStore* io = servicesOf(glx).documents;
  DocInfo* d = nullptr;
  // A failed call can still hand back a document, so it is disposed of here; from then on fail()
  // does so for every early exit, together with the frames built so far.
  if (int st = NewListDocument(&d, glx->pools)) {
    if (d) io->disposeDocument(d);
    return st;
  }
  auto* list = static_cast<MoleculeList*>(d->content);
  const std::string name = VibrationFrameListName(m, mode);
  MoleculeListCopyName(list, name.c_str());
  auto fail = [&](int st) {
    io->disposeDocument(d);
    return st;
  };
  std::string text;
  // The structure is saved to text once and read back into each frame, so the frames start from
  // the same geometry and share no structure with the source.
  if (int st = io->saveStructure(m->mainStructure, text)) return fail(st);
  const MoleculeViewRecord* source = moleculeView(m);
  const std::string stem = name + ".";
  const int frames = m->vibrationFrames;
  const float amplitude = m->vibrationAmplitude;
  const int half = frames / 2;
  float c = -amplitude;
  for (int j = 0; j < frames; ++j) {
    MoleculeRecord* f = CreateMoleculeForList(list, glx);
    if (!f) return fail(kErrMemory);
    if (int st = io->readStructure(text, f->mainStructure)) return fail(st);
    std::memcpy(f->kind, "Qmol", 4);
    MoleculeSetName(f, LabelGetNextFreeString(&list->labels, stem.c_str()));
    servicesOf(list).windows->popupAdd(list, f->nameString ? f->nameString : "");
    if (MoleculeViewRecord* fv = moleculeView(f); fv && source && source->glxView)
      MoleculeViewShareGLXView(fv, source->glxView);
    servicesOf(list).setup->prepareFrameSetup(m, f);
    servicesOf(list).setup->copyFrameCharges(m, f);
    f->computedInvalid = 1;  // a frame's results never count
    VibrationPlaceFrame(f, m, mode, c);
    // With 10 frames and amplitude 1 the step is 0.2, and c runs from -1 through 0 at frame 5 to
    // 0.8 at frame 9. With 5 frames the step is 0.5 and the last frame reaches +1. The test on
    // half avoids dividing by zero when there is just one frame.
    if (half > 0) c += amplitude / static_cast<float>(half);
  }
  list->currentIndex = 0;
  // Molecule and list are linked to each other only after all frames exist, so a failure above
  // never leaves the molecule pointing at a disposed document.
  list->vibrationMolecule = m;
  m->frameList = list;
  m->frameDocument = d;
  servicesOf(glx).views->setNearAndFar(glx);
  redraw(m);
  return 0;
}

}  // namespace

Workspace::Workspace() {
  services_.documents = &documents_;
  services_ = completed(services_);
}

// Closes the view only if it is still in the table, since it may have been closed elsewhere; main_
// is merely compared until then. Leaving the loop at once means the table is not walked again
// after closeGLX() has run.
Workspace::~Workspace() {
  for (ViewerGLX** t = glxViewTable(); main_ && *t; ++t)
    if (*t == main_) {
      closeGLX(main_);
      break;
    }
}

void Workspace::followCurrent(CurrentFollower follower) {
  if (follower) followers_.push_back(std::move(follower));
}

void Workspace::showCurrent(const void* document, molecule::MoleculeRecord* molecule) {
  if (currentKnown_ && document == currentDocument_ && molecule == currentMolecule_) return;
  // The new pair is stored before any follower is called, so a nested call with the same pair
  // returns at the first test instead of recursing. Looping over a copy also lets a follower
  // register another one without disturbing the iteration.
  currentKnown_ = true;
  currentDocument_ = document;
  currentMolecule_ = molecule;
  // A follower may ask for a refresh that comes back here: it finds the switch already told.
  const std::vector<CurrentFollower> followers = followers_;
  for (const CurrentFollower& f : followers) f(molecule);
}

// After this the next showCurrent() tells the followers even if it brings the same pair, or two
// null pointers.
void Workspace::forgetCurrent() {
  currentKnown_ = false;
  currentDocument_ = nullptr;
  currentMolecule_ = nullptr;
}

void Workspace::setServices(const ListServices& services) {
  services_ = services;
  if (!services_.documents) services_.documents = &documents_;
  services_ = completed(services_);
  // Views closed by their users since are no longer in the table.
  std::vector<ViewerGLX*> open;
  for (ViewerGLX* g : opened_)
    for (ViewerGLX** t = glxViewTable(); *t; ++t)
      if (*t == g) open.push_back(g);
  opened_ = open;
  for (ViewerGLX* g : opened_) answerCollectionWith(g->pools, &services_);
}

// main_ is set only when this method had to open the view itself, so the destructor leaves alone a
// main view that came from elsewhere. The result is null if opening fails.
ViewerGLX* Workspace::mainView() {
  if (ViewerGLX* g = GetMainGLX()) return g;
  main_ = openView();
  return main_;
}

ViewerGLX* Workspace::openView() {
  ViewerGLX* g = openGLX(&services_);
  if (g) opened_.push_back(g);
  return g;
}

// Works in stages: name the clone, make it from the source's file or as an empty molecule, list
// it, fill in whatever is absent, then copy settings and view. out is set as soon as the clone is
// listed, so a later error returns a nonzero status with out already pointing at a molecule in the
// list.
int Workspace::cloneMolecule(MoleculeRecord* source, MoleculeList* list, MoleculeRecord** out, int defaultName) {
  *out = nullptr;
  if (!source || !list) return kErrParam;
  if (!list->listDir && !list->tempListDir)
    if (int st = makeTempListDir(list)) return st;
  std::string name;
  if (defaultName) {
    char text[64];
    if (!nextFreeString(&list->labels, "M", text)) return kErrMemory;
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
    // A slash in the name would lead the copy out of the list's folder or into a subfolder, so
    // such names are refused before anything is written.
    if (file.find('/') != std::string::npos) return kErrParam;
    if (int st = copyFileInto(sourceDoc->fileRef->c_str(), dir, file)) return st;
    const std::string path = std::string(dir) + "/" + file;
    if (int st = servicesOf(list).documents->openMoleculeFileInList(list, path.c_str(), &made)) return st;
    if (!made) return 1;
  } else {
    made = CreateMoleculeForList(list, glxForList(list, source));
    if (!made) return 1;
    std::memcpy(made->kind, source->kind, 4);
    MoleculeCopyName(made, name.c_str());
  }
  servicesOf(list).windows->popupAdd(list, made->nameString ? made->nameString : "");
  refreshListPopup(list);
  *out = made;
  if (source->computedInvalid) {
    char kind[4];
    // The kind is saved around the reset because the molecule is set up anew in between, and the
    // clone must keep the kind it was made with.
    std::memcpy(kind, made->kind, 4);
    freeMoleculeData(made);
    if (int st = initMolecule(made, 0)) return st;
    std::memcpy(made->kind, kind, 4);
  }
  // Only a clone without centers takes the structure from the source as text; one that already
  // read its structure from the copied file keeps it.
  if (made->mainStructure && made->mainStructure->centerCount == 0) {
    DocumentStore* io = servicesOf(list).documents;
    std::string text;
    if (int st = io->saveStructure(source->mainStructure, text)) return st;
    if (int st = io->readStructure(text, made->mainStructure)) return st;
    SetMainMoleculeProperties(made);
  }
  if (source->computedInvalid) {
    servicesOf(list).setup->copyCalcSetup(source, made);
    freeEnergy(made);
  }
  if (source->computedInvalid || (source->changeFlags & 0x40)) servicesOf(list).setup->copyIsoEntities(source, made);
  MoleculeViewRecord* from = moleculeView(source);
  MoleculeViewRecord* to = moleculeView(made);
  if (from && to && from->glxView && to->glxView) {
    to->glxView->extent = from->glxView->extent;
    to->glxView->scale = from->glxView->scale;
    std::memcpy(to->glxView->rotation, from->glxView->rotation, sizeof to->glxView->rotation);
    // Extent, scale and rotation come from the source, but in a coupled list the translation comes
    // from the list's current molecule, if it has a view. Otherwise the source supplies that too.
    const MoleculeViewRecord* t = from;
    if (list->coupled && list->currentIndex < list->moleculeCount)
      if (const MoleculeViewRecord* cv = moleculeView(list->molecules[list->currentIndex]); cv && cv->glxView)
        t = cv;
    std::memcpy(to->glxView->translation, t->glxView->translation, sizeof to->glxView->translation);
  }
  if (sourceDoc && moleculeDocument(made)) moleculeDocument(made)->flags = sourceDoc->flags;
  return 0;
}


int Workspace::makeTautomerCandidateList(MoleculeRecord* m, DocInfo** out) {
  MoleculeViewRecord* v = moleculeView(m);
  ViewerGLX* glx = v && v->glx ? v->glx : GetMainGLX();
  if (!glx) return -1;
  DocInfo* d = nullptr;
  if (int st = NewListDocument(&d, glx->pools)) return st;
  if (out) *out = d;
  auto* list = static_cast<MoleculeList*>(d->content);
  const MoleculeList* own = moleculeList(m);
  const std::string name = std::string(own && own->name ? own->name : "") + "[Tautomers]";
  MoleculeListCopyName(list, name.c_str());
  SetListDocDirty(d);
  // The cursor carries the enumeration from one clone to the next: each clone starts from the
  // subsets the previous one reached, advances once and hands its own back. Both returning to 0
  // marks the end, and the clone that got there stays in the list.
  std::int64_t cursor[2] = {0, 0};
  for (;;) {
    if (list->moleculeCount >= kMaxTautomerListMolecules) {
      alertsOf(m).alert("The list holds the first 1000 tautomer candidates; the others were left out.", 0, 0);
      break;
    }
    MoleculeRecord* clone = nullptr;
    // A failed clone ends the enumeration without an error: the method still returns 0 and shows
    // what the list holds by then.
    if (cloneMolecule(m, list, &clone, 1) || !clone) break;
    if (!IsTautomer(clone)) break;
    TautomerState* t = tautomerState(clone);
    t->donorSubset = static_cast<std::uint64_t>(cursor[0]);
    t->acceptorSubset = static_cast<std::uint64_t>(cursor[1]);
    TautomerNext(clone);
    cursor[0] = static_cast<std::int64_t>(t->donorSubset);
    cursor[1] = static_cast<std::int64_t>(t->acceptorSubset);
    if (cursor[0] == 0 && cursor[1] == 0) break;
  }
  if (list->moleculeCount) {
    setCurrentMoleculeView(moleculeView(list->molecules[0]));
    setCurMoleculeControls(list->molecules[0]);
  }
  servicesOf(glx).views->switchMainMode("View");
  return 0;
}

MoleculeRecord* Workspace::newListMolecule(MoleculeList* list, ViewerGLX* glx, const char* stem) {
  MoleculeRecord* m = CreateMoleculeForList(list, glx);
  if (!m) return nullptr;
  // The count already includes the new molecule, which is last. With three molecules the current
  // index must be 0 or 1, so settings are never copied from the new molecule to itself, and a
  // first molecule copies nothing.
  if (list->moleculeCount > 1 && list->currentIndex >= 0 && list->currentIndex < list->moleculeCount - 1) {
    const MoleculeRecord* current = list->molecules[list->currentIndex];
    SetupSink* setup = servicesOf(list).setup;
    if (list->globalFlags & kListGlobalCalc) setup->copyCalcSetup(current, m);
    if (list->globalFlags & kListGlobalModel) setup->copyLabelFont(current, m);
    if (list->globalFlags & kListGlobalSurf) setup->copyIsoEntities(current, m);
  }
  NameNewListMolecule(list, m, stem);
  servicesOf(list).sheet->redrawSpreadsheet(list);
  return m;
}

// A return of 0 does not prove that a document was made: without any view, out stays null. If the
// first molecule cannot be created, 0 is returned as well, with an empty list document in out.
int Workspace::newListDocument(DocInfo** out, ViewerGLX* glx) {
  *out = nullptr;
  if (!glx) glx = GetMainGLX();
  if (!glx) return 0;
  if (int st = NewListDocument(out, glx->pools)) return st;
  SetListDocDirty(*out);
  auto* list = static_cast<MoleculeList*>((*out)->content);
  char name[32];
  std::snprintf(name, sizeof name, "untitled %d", ++glx->pools->untitledLists);
  MoleculeListCopyName(list, name);
  MoleculeRecord* m = newListMolecule(list, glx, nullptr);
  if (!m) return 0;
  list->textEncoding = kTextEncodingUTF8;
  list->currentIndex = list->moleculeCount - 1;
  showAdded(list, m, m->nameString);
  return 0;
}

MoleculeRecord* Workspace::addNewListMolecule(MoleculeList* list) {
  if (CurrentMoleculeIsEmpty()) {
    servicesOf(list).status->beep();  // a list never gets a second empty molecule this way
    return nullptr;
  }
  // The undo state has to be saved before the molecule is added, or it would already contain the
  // change that ListChange() names below.
  saveUndoList(list);
  MoleculeRecord* m = newListMolecule(list, glxForList(list, nullptr), nullptr);
  if (!m) return nullptr;
  SetListDocDirty(list->document);
  showAdded(list, m, m->nameString);
  ListChange(list, "Undo Add Molecule");
  return m;
}

// Returns 0 without touching anything if the mode cannot be animated, so success alone does not
// mean frames exist. The molecule is marked changed and shown as vibrating only after the list is
// complete, but it is redrawn on failure too, because any earlier frames are gone by then.
int Workspace::startVibrationFrames(MoleculeRecord* m, int mode) {
  if (!VibrationCanAnimate(m, mode)) return 0;
  if (m->vibrationMode >= 0) freeVibrationList(m);
  m->vibrationMode = mode;
  const int r = newVibrationList(m, mode);
  if (r == 0) {
    SetMolDocDirty(moleculeDocument(m));
    m->vibrationShown = 1;
  }
  redraw(m);
  return r;
}

void Workspace::stopVibrationFrames(MoleculeRecord* m) {
  if (!m) return;
  VibrationClearFrames(m);
  redraw(m);
}

// Detaches the frames so that they live on as an ordinary list, and returns null if there were
// none. The first frame then becomes the current molecule; an empty list is returned without any
// change of selection.
MoleculeList* Workspace::makeStandaloneFrameList(MoleculeRecord* m) {
  MoleculeList* list = VibrationDetachFrames(m);
  if (!list) return nullptr;
  redraw(m);
  if (list->moleculeCount > 0) {
    MoleculeRecord* first = list->molecules[0];
    if (MoleculeViewRecord* v = moleculeView(first)) {
      v->selected = 1;
      setCurrentMoleculeView(v);
    }
    CalcMoleculeListMaxLegendWidth(list);
    servicesOf(list).windows->resizeStatus(list);
    setCurMoleculeControls(first);
  }
  return list;
}

}  // namespace qv::appcore
