// Entity collections, molecule documents, viewing states, molecule views and molecule lists.
#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "qv/molecule/codes.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/vibration.h"

using qv::textbuf::QVStringBuf;

namespace qv::molecule {

namespace {

// Filled without gaps and ended by a null, hence the extra slot: the loops over it stop at the
// first null. Entry 0 is the main viewer.
ViewerGLX* gGLXTable[kMaxGLXViews + 1] = {};  // process-wide: the viewer's view table

inline constexpr int kListsPerBlock = 10, kViewsPerBlock = 50, kStatesPerBlock = 50, kMoleculesPerBlock = 50;

// Compares exactly four bytes because a kind need not be terminated.
bool sameKind(const char a[4], const char* b) { return std::memcmp(a, b, 4) == 0; }

char* dupText(const char* t) { return t ? strdup(t) : nullptr; }

// The field takes ownership of text, which must not be the string it already holds, since that is
// freed first.
void replaceText(char*& field, char* text) {
  std::free(field);
  field = text;
}

// Compares addresses without reading through p, so it can be asked about a pointer whose record
// may be gone.
bool inPointers(void* const* array, int count, const void* p) {
  for (int i = 0; i < count; ++i)
    if (array[i] == p) return true;
  return false;
}

}  // namespace

// kind needs four characters and no terminator. Returns null when memory runs out.
DocInfo* DocumentStore::newDocument(const char kind[4]) {
  auto* d = new (std::nothrow) DocInfo;
  if (d) d->kind = fourCC(std::string_view(kind, 4));
  return d;
}

// Clears just the local copy of the pointer, so the caller must drop its own.
void DocumentStore::disposeDocument(DocInfo* document) {
  DisposeDocument(&document);
}

// The default undo state: the list's molecules by record address, one per line, in list order.
int SheetSink::saveSpreadsheet(MoleculeList* list, QVStringBuf** out) {
  // The text is emptied first, so a buffer left from an earlier state is reused rather than
  // appended to.
  if (int st = SetQVString(out, "")) return st;
  char line[32];
  for (int i = 0; i < list->moleculeCount; ++i) {
    std::snprintf(line, sizeof line, "%p", static_cast<void*>(list->molecules[i]));
    if (int st = AddLineToQVString(out, line)) return st;
  }
  return 0;
}

int SheetSink::readSpreadsheet(MoleculeList* list, const char* text) {
  // Rows in the text are brought back from the deleted area; the others go there.
  const std::string rows = std::string("\n") + (text ? text : "");
  auto listed = [&](const MoleculeRecord* m) {
    char key[40];
    // The newlines on both sides make the address match a whole row and not the start of a longer
    // one. The newline put before the text lets the first row match too.
    std::snprintf(key, sizeof key, "\n%p\n", static_cast<const void*>(m));
    return rows.find(key) != std::string::npos;
  };
  // Runs from the end because DeleteListMolecule closes the gap by shifting later entries down.
  // The 0 keeps the molecule in the deleted area instead of disposing of it.
  for (int i = list->moleculeCount - 1; i >= 0; --i)
    if (!listed(list->molecules[i])) DeleteListMolecule(list->molecules[i], list, 0);
  for (int i = 0; i < list->deletedCount;) {
    MoleculeRecord* m = list->deleted[i];
    if (listed(m)) ListRecoverMolecule(list, m);
    else ++i;
  }
  return 0;
}

// Largest distance from the centroid to an atom's centre plus that atom's van der Waals radius:
// two atoms 2 apart with radius 1.5 give 1 + 1.5 = 2.5. A molecule without atoms gives 0.
double ViewSink::boundingRadius(MoleculeRecord* molecule) {
  StructureRecord* s = molecule->mainStructure;
  if (!s || s->centerCount == 0) return 0;
  double c[3];
  calcCentroid(s->centers, s->centerCount, c);
  double r = 0;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    const double d = std::sqrt((a->x - c[0]) * (a->x - c[0]) + (a->y - c[1]) * (a->y - c[1]) +
                               (a->z - c[2]) * (a->z - c[2])) + a->vdwRadius;
    if (d > r) r = d;
  }
  return r;
}

// Without a window layer, adding and deleting just keep the item count in step with the list.
void ListWindows::popupAdd(MoleculeList* list, const char*) { ++list->popupItems; }
void ListWindows::popupDelete(MoleculeList* list, int) { --list->popupItems; }
void ViewSink::setNearAndFar(ViewerGLX* glx) { ++glx->nearFarSets; }

namespace {

// The defaults hold no state: one object serves every collection without an owner's.
class DefaultServices final : public DocumentStore,
                              public ListWindows,
                              public SheetSink,
                              public ViewSink,
                              public StatusSink,
                              public SetupSink,
                              public NameLookup {};
DefaultServices gDefaults;
// One object implements the seven interfaces, so its address fills each slot after conversion to
// the matching base.
const ListServices kDefaultServices{&gDefaults, &gDefaults, &gDefaults, &gDefaults, &gDefaults, &gDefaults, &gDefaults};

}  // namespace

// Replaces null entries by the defaults, so code that gets a service through servicesOf can call
// it without a null check.
ListServices completed(const ListServices& s) {
  ListServices r = s;
  if (!r.documents) r.documents = kDefaultServices.documents;
  if (!r.windows) r.windows = kDefaultServices.windows;
  if (!r.sheet) r.sheet = kDefaultServices.sheet;
  if (!r.views) r.views = kDefaultServices.views;
  if (!r.status) r.status = kDefaultServices.status;
  if (!r.setup) r.setup = kDefaultServices.setup;
  if (!r.names) r.names = kDefaultServices.names;
  return r;
}

const ListServices& servicesOf(const MolEntityPools* pools) { return pools ? pools->services : kDefaultServices; }
const ListServices& servicesOf(const MoleculeList* list) { return servicesOf(list ? list->pools : nullptr); }
const ListServices& servicesOf(const ViewerGLX* glx) { return servicesOf(glx ? glx->pools : nullptr); }
// Asks the collection of the molecule's list first, then that of its viewer, and falls back to the
// defaults for a molecule with neither.
const ListServices& servicesOf(const MoleculeRecord* m) {
  const auto* v = m ? static_cast<const MoleculeViewRecord*>(m->view) : nullptr;
  if (v && v->list && v->list->pools) return v->list->pools->services;
  return servicesOf(v ? v->glx : nullptr);
}

// The record holds its view, like its document, as an untyped pointer; both accessors give null
// for a null molecule.
MoleculeViewRecord* moleculeView(const MoleculeRecord* m) {
  return m ? static_cast<MoleculeViewRecord*>(m->view) : nullptr;
}
DocInfo* moleculeDocument(const MoleculeRecord* m) {
  return m ? static_cast<DocInfo*>(m->document) : nullptr;
}
MoleculeList* moleculeList(const MoleculeRecord* m) {
  MoleculeViewRecord* v = moleculeView(m);
  return v ? v->list : nullptr;
}

// ---- the viewer's table ------------------------------------------------------------------------

ViewerGLX** glxViewTable() { return gGLXTable; }
// Null until openGLX has succeeded once. When the main viewer is closed, closeGLX moves the next
// one into its place.
ViewerGLX* GetMainGLX() { return gGLXTable[0]; }

// Puts a viewer with its own entity collection into the first free slot. Returns null when the
// table is full or memory runs out, and the table is then unchanged.
ViewerGLX* openGLX(const ListServices* services) {
  for (int i = 0; i < kMaxGLXViews; ++i) {
    if (gGLXTable[i]) continue;
    auto* g = static_cast<ViewerGLX*>(std::calloc(1, sizeof(ViewerGLX)));
    if (!g) return nullptr;
    g->pools = initMolEntityPools(services);
    if (!g->pools) {
      std::free(g);
      return nullptr;
    }
    g->scale = 1.0f;
    gGLXTable[i] = g;
    return g;
  }
  return nullptr;
}

void closeGLX(ViewerGLX* glx) {
  int i = 0;
  while (i < kMaxGLXViews && gGLXTable[i] != glx) ++i;
  if (i == kMaxGLXViews) return;
  // Closing B in A B C leaves A C and a null. The extra last slot makes reading i + 1 valid at the
  // end of the table, and an unknown viewer has already returned above.
  for (; i < kMaxGLXViews; ++i) gGLXTable[i] = gGLXTable[i + 1];
  freeMolEntityPools(glx->pools);
  std::free(glx);
}

// ---- entity collection ---------------------------------------------------------------------------

MolEntityPools* initMolEntityPools(const ListServices* services) {
  // Zeroed memory gives a collection with no records and zero counts; the next call accepts null
  // if the allocation failed.
  auto* p = static_cast<MolEntityPools*>(std::calloc(1, sizeof(MolEntityPools)));
  answerCollectionWith(p, services);
  return p;
}

void answerCollectionWith(MolEntityPools* p, const ListServices* services) {
  // The set of pointers is copied, but the service objects are not, so they must outlive the
  // collection.
  if (p) p->services = services ? completed(*services) : kDefaultServices;
}

void freeMolEntityPools(MolEntityPools* p) {
  if (!p) return;
  killPool(p->listPool);
  killPool(p->viewPool);
  killPool(p->glxViewPool);
  killPool(p->moleculePool);
  // These arrays hold just pointers to records from the pools, so they are freed separately.
  std::free(p->lists);
  std::free(p->views);
  std::free(p->viewStack);
  std::free(p->glxViews);
  std::free(p->molecules);
  std::free(p);
}

MolEntityPools* GetMainMEPPtr() { return GetMainGLX() ? GetMainGLX()->pools : nullptr; }

// Moves the collection's views to another viewer and marks their structures for rebuilding. The
// viewers' own collections and current views are not changed.
void SwapMolEntityGLXs(MolEntityPools* pools, ViewerGLX* glx) {
  for (int i = 0; i < pools->viewCount; ++i) {
    MoleculeViewRecord* v = pools->views[i];
    v->glx = glx;
    if (v->molecule && v->molecule->mainStructure) v->molecule->mainStructure->needsRebuild = 1;
  }
}

int addMolecule(MoleculeRecord** out, MolEntityPools* pools) {
  *out = nullptr;
  auto* m = takeRecord<MoleculeRecord>(pools->moleculePool, kMoleculesPerBlock);
  if (!m) return kErrMemory;
  if (!appendPointer(&pools->molecules, &pools->moleculeCount, &pools->moleculeCapacity, kMoleculesPerBlock,
                     m)) {
    // A record that could not be listed would be invisible to validMolecule, so it goes back at
    // once and *out stays null.
    returnRecord(pools->moleculePool, m);
    return kErrMemory;
  }
  *out = m;
  return 0;
}

// Searches the open viewers for the address, so it can be called with a pointer that may be stale.
// It cannot tell whether a freed record's place has since been given to a new molecule.
int validMolecule(const void* p) {
  if (!p) return 0;
  for (ViewerGLX** g = gGLXTable; *g; ++g)
    if ((*g)->pools &&
        inPointers(reinterpret_cast<void* const*>((*g)->pools->molecules), (*g)->pools->moleculeCount, p))
      return 1;
  return 0;
}

// Takes the molecule off the collection's list first, then frees what it owns and returns the
// record. Its view and document are left to MoleculeFreeDocument.
void freeMolecule(MoleculeRecord* m, MolEntityPools* owner) {
  if (!m || !owner) return;
  removePointer(owner->molecules, &owner->moleculeCount, m);
  freeVibration(m);
  freeMoleculeData(m);
  freeMoleculeTexts(m);
  returnRecord(owner->moleculePool, m);
}

// Frees the texts and the tautomer state and clears the fields, so a second call does no harm.
void freeMoleculeTexts(MoleculeRecord* m) {
  if (!m) return;
  for (char** t : {&m->undoStructure, &m->pendingStructure, &m->tautomerBase, &m->name, &m->nameString,
                   &m->windowTitle, &m->smiles, &m->databaseName, &m->statusName})
    replaceText(*t, nullptr);
  std::free(m->tautomer);  // the tautomer state outlives reloads, not the record
  m->tautomer = nullptr;
}

void freeMoleculeCachedDBData(QVStringBuf* buffers[12]) {
  for (int i = 0; i < 12; ++i) DisposeQVString(&buffers[i]);
}

// ---- molecule documents ----------------------------------------------------------------------------

namespace {
// The view's viewer gives the answer directly; a molecule without one is looked up by address in
// the open viewers' collections.
MolEntityPools* poolsOf(const MoleculeRecord* m) {
  MoleculeViewRecord* v = moleculeView(m);
  if (v && v->glx) return v->glx->pools;
  for (ViewerGLX** g = gGLXTable; *g; ++g)
    if (inPointers(reinterpret_cast<void* const*>((*g)->pools->molecules), (*g)->pools->moleculeCount, m))
      return (*g)->pools;
  return nullptr;
}

}  // namespace

int MoleculeWriteDocument(DocInfo* d) {
  auto* m = d ? static_cast<MoleculeRecord*>(d->content) : nullptr;
  // Content that is no longer registered with an open viewer is refused rather than written.
  if (!m || !validMolecule(m)) return -1;
  d->kind = fourCC("Qmol");
  // Naming, creating and writing the file are the document layer's.
  return servicesOf(m).documents->writeMoleculeFile(d);
}

// Installs the handlers that the document layer calls. Reading such a document opens its file as a
// new list instead of filling this document.
int MoleculeInitDocument(DocInfo* d) {
  d->Write = MoleculeWriteDocument;
  d->Read = [](DocInfo* doc) { return MoleculeNewListWithSingleMol(doc); };
  d->Free = MoleculeFreeDocument;
  return 0;
}

int MoleculeFreeDocument(DocInfo* d) {
  auto* m = static_cast<MoleculeRecord*>(d->content);
  if (!m) return -1;
  // The view and the collection are fetched now because freeMolecule returns the record they are
  // reached from.
  MoleculeViewRecord* v = moleculeView(m);
  MolEntityPools* pools = poolsOf(m);
  freeMolecule(m, pools);
  d->content = nullptr;
  if (v && pools) freeMoleculeView(&v, pools);
  return 0;
}

// Same test as IsListAlreadyOpen, applied to the main viewer's molecules: the molecule itself is
// left out, and read-only copies are not counted as duplicates.
int IsMolAlreadyOpen(const MoleculeRecord* molecule, const char* file) {
  MolEntityPools* p = GetMainMEPPtr();
  if (!p || !file) return 0;
  for (int i = 0; i < p->moleculeCount; ++i) {
    const MoleculeRecord* m = p->molecules[i];
    const DocInfo* d = moleculeDocument(m);
    if (m == molecule || !d || !d->fileRef) continue;
    if (*d->fileRef == file && (d->readOnlyFlags == 0 || d->readOnlyFlags == kDocRunning)) return kErrDuplicate;
  }
  return 0;
}

void SetMolDocDirty(DocInfo* d) {
  if (d) d->dirty = 1;
}

// Builds the title as list name, colon, molecule name and suffixes: folder /work/set.x/ and a
// molecule M1 of kind "pdb " give "set:M1 <PDB>". The folder name is used when the list has a
// writable file, else the list's own name; without a list the title begins with the colon.
void SetMoleculeWindowName(MoleculeRecord* m) {
  std::string title;
  MoleculeList* list = moleculeList(m);
  if (list) {
    if (list->document && list->document->writableFileRef && list->listDir) {
      std::string dir = list->listDir;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      std::string last = dir.substr(dir.find_last_of('/') + 1);
      const std::size_t dot = last.find_last_of('.');
      // A leading dot does not count as the start of an extension, so such a name is kept whole.
      title = dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
    } else if (list->nameString) {
      title = list->nameString;
    }
  }
  title += ":";
  if (m->nameString) title += m->nameString;
  static const struct {
    const char* kind;
    const char* suffix;
  } kSuffixes[] = {{"Macr", " <MacroModel>"}, {"PCss", " <Windows>"},   {"QINP", " <QUORVEL>"},
                   {"Qani", " <QUORVEL Exchange>"}, {"Syb2", " <SybylMol2>"}, {"Sybl", " <SybylMol>"},
                   {"pdb ", " <PDB>"},        {"skc ", " <MDL Sketch>"}, {"tgf ", " <MDL Sketch>"}};
  for (const auto& s : kSuffixes)
    if (sameKind(m->kind, s.kind)) title += s.suffix;
  // Model 5 is the hidden display, the same value that AnyStructurePotentiallyVisible tests for.
  if (m->mainStructure && m->mainStructure->display.model == 5) title += " [Hidden]";
  if (const DocInfo* d = moleculeDocument(m)) {
    if (d->readOnlyFlags & kDocReadOnly) title += " [Read-only]";
    else if (d->readOnlyFlags & kDocRunning) title += " [Running]";
  }
  replaceText(m->windowTitle, strdup(title.c_str()));
}

void SetMoleculeProperties(MoleculeRecord* m) {
  verifyFragments(m);
  SetMoleculeWindowName(m);
}

// Adds the name database lookup to the steps of SetMoleculeProperties.
void SetMainMoleculeProperties(MoleculeRecord* m) {
  SetMoleculeProperties(m);
  LookupMoleculeInNameDatabase(m);
}

// Fits the viewer's scale to the molecule. With force the scale is set either way; without it the
// scale changes just when the molecule would not fit. A radius of 0, as for an empty molecule
// without a cell, changes nothing.
void SetScaleForMolecule(MoleculeRecord* m, int force) {
  MoleculeViewRecord* v = moleculeView(m);
  if (!v || !v->glx) return;
  double r = servicesOf(m).views->boundingRadius(m);
  if (m->hasUnitCell)
    for (float b : m->unitCell) r = std::fmax(r, 1.4142135 * std::fabs(b));
  if (r <= 0) return;
  // The scale falls as the radius grows, so twice the radius gives half the scale. The test in the
  // else branch is true exactly when this value is below the present scale.
  const double wanted = 0.5 * kInitScale / r;
  if (force) {
    v->glx->scale = static_cast<float>(wanted);
  } else if (r > 0.5 * kInitScale / v->glx->scale) {
    v->glx->scale = static_cast<float>(wanted);  // the scale only shrinks
  } else {
    return;
  }
  servicesOf(m).views->setNearAndFar(v->glx);
}

// Without a current molecule the answer is 0, so "not empty" does not mean that there is a
// molecule.
int CurrentMoleculeIsEmpty() {
  MoleculeViewRecord* v = GetCurrentMoleculeView();
  return v && v->molecule && v->molecule->mainStructure && v->molecule->mainStructure->centerCount == 0;
}

void setCurMoleculeControls(MoleculeRecord* m) {
  servicesOf(m).views->palettesFor(m);
  servicesOf(m).views->statusBarSetMoleculeView(m ? moleculeView(m) : nullptr);
  if (m && moleculeView(m)) servicesOf(m).views->invalidate(moleculeView(m)->glx);
}

// ---- viewing states ---------------------------------------------------------------------------------

void initGLXView(GLXView* v) {
  v->extent = 0;
  v->scale = 1.0f;
  v->translation[0] = v->translation[1] = v->translation[2] = 0;
  // A rotation by -90 degrees about z times one by -90 degrees about x, from the single-precision
  // angle the viewer uses (so its cosines are not exactly 0).
  const float a = -1.5707964f, c = std::cos(a), s = std::sin(a);
  const float rz[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float rx[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // This sum hides the sine above for the length of the loop. The rows come out close to 0 0
      // 1, -1 0 0 and 0 -1 0.
      float s = 0;
      for (int k = 0; k < 4; ++k) s += rz[i * 4 + k] * rx[k * 4 + j];
      v->rotation[i * 4 + j] = s;
    }
  // The count starts at 1 for the view that creates the state; MoleculeViewShareGLXView adds one
  // for each further user.
  v->shareCount = 1;
  v->visitMark = 0;
}

// Copies what is seen, not the bookkeeping: the share count, visit mark and link of the target
// stay its own.
void copyGLXView(const GLXView* from, GLXView* to) {
  to->extent = from->extent;
  to->scale = from->scale;
  std::memcpy(to->translation, from->translation, sizeof to->translation);
  std::memcpy(to->rotation, from->rotation, sizeof to->rotation);
}

int addGLXView(GLXView** out, MolEntityPools* p) {
  *out = takeRecord<GLXView>(p->glxViewPool, kStatesPerBlock);
  if (!*out) return kErrMemory;
  (*out)->next = nullptr;
  initGLXView(*out);
  if (!appendPointer(&p->glxViews, &p->glxViewCount, &p->glxViewCapacity, kStatesPerBlock, *out)) return 1;
  return 0;
}

void freeGLXView(GLXView** view, MolEntityPools* p) {
  GLXView* v = view ? *view : nullptr;
  if (!v) return;
  // While others still use the state it survives, and the caller's pointer is left set. It is
  // cleared only when the record really goes back.
  if (--v->shareCount > 0) return;
  removePointer(p->glxViews, &p->glxViewCount, v);
  returnRecord(p->glxViewPool, v);
  *view = nullptr;
}

// ---- molecule views -----------------------------------------------------------------------------------

int initMoleculeView(MoleculeViewRecord* v, MolEntityPools* p) {
  // Wipes the viewer, molecule and list pointers as well, so the caller must set them after this.
  std::memset(v, 0, sizeof *v);
  GLXView* state = nullptr;
  const int st = addGLXView(&state, p);
  // A new view shows its own state; the two pointers differ only while it shares another's.
  v->glxView = v->ownGlxView = state;
  return st;
}

int addMoleculeView(MoleculeViewRecord** out, MolEntityPools* p) {
  *out = takeRecord<MoleculeViewRecord>(p->viewPool, kViewsPerBlock);
  if (!*out) return kErrMemory;
  if (int st = initMoleculeView(*out, p)) return st;
  // views and viewStack grow together so the stacking order always has room for every view.
  if (p->viewCount == p->viewCapacity) {
    const int capacity = p->viewCapacity + kViewsPerBlock;
    auto* views = static_cast<MoleculeViewRecord**>(
        std::calloc(static_cast<size_t>(capacity), sizeof(MoleculeViewRecord*)));
    auto* stack = static_cast<MoleculeViewRecord**>(
        std::calloc(static_cast<size_t>(capacity), sizeof(MoleculeViewRecord*)));
    // Nothing is replaced until both new arrays exist, so the old pair stays usable on failure.
    if (!views || !stack) {
      std::free(views);
      std::free(stack);
      return 1;
    }
    if (p->viewCount) {
      std::memcpy(views, p->views, sizeof(MoleculeViewRecord*) * static_cast<size_t>(p->viewCount));
      std::memcpy(stack, p->viewStack, sizeof(MoleculeViewRecord*) * static_cast<size_t>(p->viewCount));
    }
    std::free(p->views);
    std::free(p->viewStack);
    p->views = views;
    p->viewStack = stack;
    p->viewCapacity = capacity;
  }
  p->views[p->viewCount] = *out;
  // The end of the stack is the top, so a new view starts in front.
  p->viewStack[p->viewCount] = *out;
  ++p->viewCount;
  return 0;
}

void freeMoleculeView(MoleculeViewRecord** view, MolEntityPools* p) {
  MoleculeViewRecord* v = view ? *view : nullptr;
  if (!v) return;
  // Both arrays share viewCount. Each removal gets its own copy of the count, since lowering the
  // shared one the first time would hide the last stack entry from the second.
  int count = p->viewCount;
  removePointer(p->views, &count, v);
  count = p->viewCount;
  if (removePointer(p->viewStack, &count, v)) p->viewCount = count;
  // The viewer must not keep pointing at a released view; SetToLastView can choose a new one
  // later.
  if (v->glx && v->glx->currentView == v) v->glx->currentView = nullptr;
  GLXView* state = v->glxView;
  GLXView* own = v->ownGlxView;
  returnRecord(p->viewPool, v);
  *view = nullptr;
  freeGLXView(&state, p);
  if (own != state && own) freeGLXView(&own, p);  // a shared view still owns its own state
}

// The view's own state is kept aside, ready for MoleculeViewUnshareGLXView.
void MoleculeViewShareGLXView(MoleculeViewRecord* v, GLXView* state) {
  v->glxView = state;
  ++state->shareCount;
}

void MoleculeViewUnshareGLXView(MoleculeViewRecord* v) {
  if (v->glxView == v->ownGlxView) return;
  GLXView* shared = v->glxView;
  // The shared state is copied into the view's own before the switch, so the picture does not
  // jump.
  copyGLXView(shared, v->ownGlxView);
  v->glxView = v->ownGlxView;
  // A state nobody uses any more goes back to its pool.
  if (v->glx && v->glx->pools) freeGLXView(&shared, v->glx->pools);
  else --shared->shareCount;
}

// Like validMolecule, this compares addresses and can be given a stale pointer.
int validMoleculeView(const void* p) {
  if (!p) return 0;
  for (ViewerGLX** g = gGLXTable; *g; ++g)
    if ((*g)->pools &&
        inPointers(reinterpret_cast<void* const*>((*g)->pools->views), (*g)->pools->viewCount, p))
      return 1;
  return 0;
}

MoleculeViewRecord* GetCurrentMoleculeView() { return GetMainGLX() ? GetMainGLX()->currentView : nullptr; }

// Moves the model back to the middle by clearing x and y; the z translation is kept. In a coupled
// list the molecules move together.
void MoleculeViewCenterModel(MoleculeViewRecord* v) {
  if (!v || !v->list) return;
  if (v->list->coupled) {
    for (int i = 0; i < v->list->moleculeCount; ++i)
      if (MoleculeViewRecord* o = moleculeView(v->list->molecules[i]); o && o->glxView)
        o->glxView->translation[0] = o->glxView->translation[1] = 0;
  } else if (v->glxView) {
    v->glxView->translation[0] = v->glxView->translation[1] = 0;
  }
  servicesOf(v->glx).views->invalidate(v->glx);
}

void sortMVStackListItems(MoleculeViewRecord* v) {
  MolEntityPools* p = v && v->glx ? v->glx->pools : nullptr;
  if (!p) return;
  int above = -1;
  for (int i = p->viewCount - 1; i >= 0; --i) {
    MoleculeViewRecord* s = p->viewStack[i];
    if (s == v) {
      // Swaps v with the topmost view of the same list above it: from bottom to top, v x a b
      // becomes b x a v, where a and b belong to the list of v and x does not. Views of other
      // lists keep their places.
      if (above >= 0) std::swap(p->viewStack[i], p->viewStack[above]);
      return;
    }
    if (above < 0 && s->list == v->list) above = i;
  }
}

void ViewLosingFocus(MoleculeViewRecord* v) {
  // The view is checked by address before its molecule is read, since either may have been freed
  // by now.
  if (!validMoleculeView(v) || !validMolecule(v->molecule)) return;
  MoleculeRecord* m = v->molecule;
  if (m->movingFragments) {
    std::memset(m->movingFragments, 0,
                sizeof(StructureRecord*) * static_cast<size_t>(m->movingFragmentsCapacity));
    // After clearing, the main structure stands alone in the first slot, so what moves next is the
    // whole molecule and not the last chosen fragments.
    if (m->movingFragmentsCapacity) m->movingFragments[0] = m->mainStructure;
  }
  if (v->glx) ++v->glx->pickResets;
}

// Makes v the main viewer's current view, raises it to the top of the stack and updates its list's
// current index and selection. Null, or a view that is no longer registered, leaves the viewer
// without a current view.
void ViewGainingFocus(MoleculeViewRecord* v) {
  if (!validMoleculeView(v)) v = nullptr;
  MoleculeRecord* m = v ? v->molecule : nullptr;
  ViewerGLX* main = GetMainGLX();
  if (!main || !main->pools) return;
  MolEntityPools* p = main->pools;
  if (!m) main->scale = 1.0f;
  if (v) {
    int i = 0;
    while (i < p->viewCount && p->viewStack[i] != v) ++i;
    if (i < p->viewCount) {
      // The views above v move down one and v goes to the end: v a b becomes a b v.
      for (; i + 1 < p->viewCount; ++i) p->viewStack[i] = p->viewStack[i + 1];
      p->viewStack[p->viewCount - 1] = v;
    }
  }
  main->currentView = v;
  servicesOf(main).views->setNearAndFar(main);
  if (m && v->list) {
    MoleculeList* list = v->list;
    list->currentIndex = 0;
    for (int i = 0; i < list->moleculeCount; ++i) {
      MoleculeRecord* o = list->molecules[i];
      MoleculeViewRecord* ov = moleculeView(o);
      if (o == m) {
        list->currentIndex = i;
        v->selected = 1;
        if (list->showMultiple) m->multipleShown = 1;
      } else if (!list->showMultiple && ov && ov->selected == 1) {
        ov->selected = 0;
      }
    }
    servicesOf(list).sheet->redrawSpreadsheet(list);
  }
  const DocInfo* d = moleculeDocument(m);
  // With no molecule, or one whose document has any flag set, a mode that could change the data is
  // replaced by plain viewing.
  if ((!m || (d && d->readOnlyFlags != 0)) && servicesOf(main).views->modeCanInvalidateArchive())
    servicesOf(main).views->switchMainMode("View");
}

void setCurrentMoleculeView(MoleculeViewRecord* v) {
  // The old view must lose focus first, because ViewGainingFocus overwrites currentView.
  if (v && v->glx && v->glx->currentView != v) ViewLosingFocus(v->glx->currentView);
  ViewGainingFocus(v);
}

void SetToLastView(ViewerGLX* glx) {
  if (!glx || !glx->pools) return;
  MolEntityPools* p = glx->pools;
  MoleculeViewRecord* found = nullptr;
  // Walks down from the top, so the view used most recently in this viewer is found. If there is
  // none, focus is cleared.
  for (int i = p->viewCount - 1; i >= 0 && !found; --i)
    if (p->viewStack[i]->glx == glx) found = p->viewStack[i];
  ViewGainingFocus(found);
  setCurMoleculeControls(found ? found->molecule : nullptr);
  servicesOf(glx).views->invalidate(glx);
}

// ---- molecule lists -------------------------------------------------------------------------------------

int addMoleculeList(MoleculeList** out, DocInfo* document, MolEntityPools* p) {
  *out = takeRecord<MoleculeList>(p->listPool, kListsPerBlock);
  if (!*out) return kErrMemory;
  MoleculeList* list = *out;
  if (!appendPointer(&p->lists, &p->listCount, &p->listCapacity, 10, list)) {
    returnRecord(p->listPool, list);
    *out = nullptr;
    return kErrMemory;
  }
  list->document = document;
  list->pools = p;
  // The document and the list point at each other from here on; MoleculeListFreeDocument starts
  // from this content pointer.
  if (document) document->content = list;
  list->coupled = 1;
  list->animationStep = 1;
  list->globalFlags = kListGlobalCalc | kListGlobalSurf | kListGlobalModel;
  // With 0 element slots the names in a list are told apart by stem alone, so C1 is an ordinary
  // name here and not an atom label.
  if (!addFreeLabelList(&list->labels, 0)) return kErrMemory;
  return 0;
}

// Does not check for duplicates; ListRecoverMolecule does that before it calls.
int addMoleculeToList(MoleculeRecord* m, MoleculeList* list) {
  if (!m || !list) return -1;
  return appendPointer(&list->molecules, &list->moleculeCount, &list->moleculeCapacity, 10, m) ? 0 : kErrMemory;
}

// Makes a document, a view and a molecule, ties them together and appends the molecule to the
// list. It gets no name here; NameNewListMolecule gives it one. Returns null if a step fails.
MoleculeRecord* CreateMoleculeForList(MoleculeList* list, ViewerGLX* glx) {
  if (!list || !glx || !glx->pools) return nullptr;
  DocInfo* d = servicesOf(glx).documents->newDocument("Qmol");
  if (!d) return nullptr;
  MoleculeInitDocument(d);
  MoleculeViewRecord* v = nullptr;
  if (addMoleculeView(&v, glx->pools)) return nullptr;
  v->glx = glx;
  MoleculeRecord* m = nullptr;
  if (addMolecule(&m, glx->pools) || initMolecule(m, 1)) return nullptr;
  m->view = v;
  v->molecule = m;
  v->list = list;
  m->document = d;
  d->content = m;
  // Appended last, so the list does not receive a molecule that still lacks its view or document.
  if (addMoleculeToList(m, list)) return nullptr;
  return m;
}

void NameNewListMolecule(MoleculeList* list, MoleculeRecord* m, const char* stem) {
  // The name is set before the properties because the window title is built from it. With the
  // default stem the first names are M1 and M2.
  MoleculeSetName(m, LabelGetNextFreeString(&list->labels, stem ? stem : "M"));
  SetMainMoleculeProperties(m);
  SetScaleForMolecule(m, 0);
}

MoleculeRecord* NewPlainListMolecule(MoleculeList* list, ViewerGLX* glx, const char* stem) {
  MoleculeRecord* m = CreateMoleculeForList(list, glx);
  if (m) NameNewListMolecule(list, m, stem);
  return m;
}

// Takes ownership of name, which must come from malloc or be null, and keeps a separate copy as
// the name string. Use MoleculeListCopyName for text that belongs to someone else.
void MoleculeListSetName(MoleculeList* list, char* name) {
  replaceText(list->name, name);
  replaceText(list->nameString, dupText(name));
}

void MoleculeListCopyName(MoleculeList* list, const char* name) { MoleculeListSetName(list, dupText(name)); }

void SetListDocDirty(DocInfo* d) {
  if (d) d->dirty = 1;
}

namespace {
MoleculeList* listOf(const DocInfo* d) { return d ? static_cast<MoleculeList*>(d->content) : nullptr; }
}  // namespace

// Marks the list document and its molecules' documents as changed; molecules without a document
// are passed over.
void SetListDocDirtyAll(DocInfo* d) {
  MoleculeList* list = listOf(d);
  if (!list) return;
  d->dirty = 1;
  for (int i = 0; i < list->moleculeCount; ++i) SetMolDocDirty(moleculeDocument(list->molecules[i]));
}

// A change to the list document itself or to any of its molecules' documents counts.
int IsAnyListObjectDirty(const DocInfo* d) {
  const MoleculeList* list = listOf(d);
  if (!list) return 0;
  if (d->dirty) return 1;
  for (int i = 0; i < list->moleculeCount; ++i)
    if (const DocInfo* md = moleculeDocument(list->molecules[i]); md && md->dirty) return 1;
  return 0;
}

int AllListObjectsReadOnly(const DocInfo* d) {
  const MoleculeList* list = listOf(d);
  if (!list) return 0;
  // A molecule without a document counts as writable, and a list without molecules as read-only.
  for (int i = 0; i < list->moleculeCount; ++i)
    if (const DocInfo* md = moleculeDocument(list->molecules[i]); !md || md->readOnlyFlags == 0) return 0;
  return 1;
}

// A document without a list counts as having no structure.
int ListHasNoStructure(const DocInfo* d) {
  const MoleculeList* list = listOf(d);
  if (!list) return 1;
  for (int i = 0; i < list->moleculeCount; ++i)
    if (list->molecules[i]->mainStructure && list->molecules[i]->mainStructure->centerCount) return 0;
  return 1;
}

int AnyStructurePotentiallyVisible() {
  MolEntityPools* p = GetMainMEPPtr();
  if (!p) return 0;
  for (int i = 0; i < p->moleculeCount; ++i) {
    const MoleculeRecord* m = p->molecules[i];
    const StructureRecord* s = m->mainStructure;
    if (!s) continue;
    if (m->peptideCount || m->nucleotideCount) {
      // Peptides and nucleotides can be drawn as ribbons even when their atoms are hidden, so the
      // low 16 bits of the ribbon settings are checked too.
      if (s->display.modelOptions & 0xffff) return 1;
      for (int k = 0; k < m->peptideCount; ++k)
        if (m->peptides[k]->residue && (m->peptides[k]->residue->ribbonDisplay & 0xffff)) return 1;
      for (int k = 0; k < m->nucleotideCount; ++k)
        if (m->nucleotides[k]->residue && (m->nucleotides[k]->residue->ribbonDisplay & 0xffff)) return 1;
    }
    for (int k = 0; k < s->centerCount; ++k)
      if (GetCenterModel(s->centers[k]) != 5) return 1;
  }
  return 0;
}

// Tells whether saving the list needs no question to the user: the list's file and the files of
// changed molecules must be writable now. This is a test at one moment, and the later write can
// still fail.
int ImplicitSaveAllListObjectPermissionsOK(const DocInfo* d) {
  const MoleculeList* list = listOf(d);
  if (!list) return 0;
  if (!d->writableFileRef && d->readOnlyFlags != kDocRunning) return 0;
  if (!d->fileRef || d->fileRef->size() >= 4096 || access(d->fileRef->c_str(), W_OK) != 0) return 0;
  for (int i = 0; i < list->moleculeCount; ++i) {
    const MoleculeRecord* m = list->molecules[i];
    const DocInfo* md = moleculeDocument(m);
    // Molecules without changes, or without a writable file of their own, do not hold up the save.
    if (!(m->changeFlags & 0xfff) || !md || !md->writableFileRef) continue;
    if (md->writableFileRef->size() >= 4096 || access(md->writableFileRef->c_str(), W_OK) != 0) return 0;
  }
  return 1;
}

// Only adds the molecule to the deleted area. DeleteListMolecule takes it out of the list, and its
// document is disposed of when the list is freed.
int ListMoveMoleculetoDeletedArea(MoleculeRecord* m, MoleculeList* list) {
  if (!m || !list) return -1;
  return appendPointer(&list->deleted, &list->deletedCount, &list->deletedCapacity, 10, m) ? 0 : kErrMemory;
}

void refreshListPopup(MoleculeList* list) {
  servicesOf(list).windows->setAnimationMaximum(list, list->moleculeCount - 1);
  // The status area is resized only when the legend width has changed.
  if (CalcMoleculeListMaxLegendWidth(list)) servicesOf(list).windows->resizeStatus(list);
}

// Removes a molecule from the list, either for good or to the deleted area, from which undo can
// bring it back. Returns -1 if it is not in the list.
int DeleteListMolecule(MoleculeRecord* m, MoleculeList* list, int dispose) {
  const int i = GetListIndexForMolecule(list, m);
  if (i < 0) return -1;
  if (dispose) servicesOf(list).documents->disposeDocument(moleculeDocument(m));
  else if (int st = ListMoveMoleculetoDeletedArea(m, list)) return st;
  // The molecule may be gone (disposed): remove its slot by position.
  for (int k = i; k + 1 < list->moleculeCount; ++k) list->molecules[k] = list->molecules[k + 1];
  list->molecules[--list->moleculeCount] = nullptr;
  // If the last of five was current, index 4 becomes 3. An emptied list ends with index 0.
  if (list->currentIndex >= list->moleculeCount && list->currentIndex > 0)
    list->currentIndex = list->moleculeCount - 1;
  // The popup counts its items from 1.
  servicesOf(list).windows->popupDelete(list, i + 1);
  refreshListPopup(list);
  return 0;
}

void ListRecoverMolecule(MoleculeList* list, MoleculeRecord* m) {
  if (GetListIndexForMolecule(list, m) >= 0) return;
  // Added to the list before it leaves the deleted area, so a failed allocation does not lose the
  // molecule.
  if (addMoleculeToList(m, list)) return;
  servicesOf(list).windows->popupAdd(list, m->nameString ? m->nameString : "");
  refreshListPopup(list);
  removePointer(list->deleted, &list->deletedCount, m);
}

void MoleculeListDiscardEmptyMolecule(MoleculeRecord* m, MoleculeList* list) {
  // The molecule is disposed of, so undo cannot bring it back and m must not be used afterwards.
  DeleteListMolecule(m, list, 1);
  if (list->moleculeCount) {
    setCurrentMoleculeView(moleculeView(list->molecules[0]));
    setCurMoleculeControls(list->molecules[0]);
  }
}

int GetListIndexForMolecule(const MoleculeList* list, const MoleculeRecord* m) {
  if (!list) return -1;
  for (int i = 0; i < list->moleculeCount; ++i)
    if (list->molecules[i] == m) return i;
  return -1;
}

// Stores the new width and returns whether it differs from the old one.
int CalcMoleculeListMaxLegendWidth(MoleculeList* list) {
  const int w = servicesOf(list).windows->legendWidth(list);
  const int changed = w != list->legendWidth;
  list->legendWidth = w;
  return changed;
}

// Hides m if another molecule of the list is shown, and returns the topmost such view so that the
// caller can move on to it. If m is the last one shown, nothing changes and null is returned.
MoleculeViewRecord* HideListMolecule(MoleculeList* list, MoleculeRecord* m) {
  MoleculeViewRecord* v = moleculeView(m);
  MolEntityPools* p = v && v->glx ? v->glx->pools : nullptr;
  if (!p) return nullptr;
  for (int i = p->viewCount - 1; i >= 0; --i) {
    MoleculeViewRecord* s = p->viewStack[i];
    if (s->list == list && s->molecule && s->molecule != m && s->molecule->multipleShown) {
      m->multipleShown = 0;
      v->selected = 0;
      return s;
    }
  }
  return nullptr;
}

// Steps through the lists in a circle, forward for a direction of 0 or more, to the next one whose
// first molecule is in the same viewer. A list not in the collection is returned unchanged.
MoleculeList* GetGLXNextMoleculeList(ViewerGLX* glx, MoleculeList* list, int direction) {
  MolEntityPools* p = glx ? glx->pools : nullptr;
  if (!p || !list) return list;
  int start = -1;
  for (int i = 0; i < p->listCount; ++i)
    if (p->lists[i] == list) start = i;
  if (start < 0) return list;
  auto firstGlx = [](const MoleculeList* l) -> ViewerGLX* {
    return l->moleculeCount && moleculeView(l->molecules[0]) ? moleculeView(l->molecules[0])->glx : nullptr;
  };
  int i = start;
  for (;;) {
    // Adding listCount keeps the backward step from going negative: from 0 of 3 it gives (0 + 2) %
    // 3 = 2.
    i = direction >= 0 ? (i + 1) % p->listCount : (i + p->listCount - 1) % p->listCount;
    MoleculeList* l = p->lists[i];
    // Coming back to the starting list ends the loop, so a list without a partner returns itself.
    if (l == list || firstGlx(l) == firstGlx(list)) return l;
  }
}

int ToggleMultiple(MoleculeViewRecord* v, MoleculeList* list) {
  if (!list) return -1;
  if (list->moleculeCount == 0) return -3;
  if (!list->molecules[0]) return -2;
  if (list->showMultiple == 0) {
    // One molecule has nothing to be shown beside, so the mode is left off. Turning it on also
    // stops a running animation.
    if (list->moleculeCount > 1) {
      list->showMultiple = 1;
      if (list->currentIndex < list->moleculeCount) list->molecules[list->currentIndex]->multipleShown = 1;
      if (list->animate > 0) list->animate = 0;
    }
  } else {
    list->showMultiple = 0;
    for (int i = 0; i < list->moleculeCount; ++i) {
      MoleculeRecord* m = list->molecules[i];
      m->multipleShown = 0;
      // Back in single display, just the view passed in keeps its selection.
      if (MoleculeViewRecord* mv = moleculeView(m); mv && (!v || m != v->molecule)) mv->selected = 0;
    }
  }
  SetListDocDirty(list->document);
  if (list->currentIndex < list->moleculeCount)
    if (MoleculeViewRecord* cv = moleculeView(list->molecules[list->currentIndex]))
      servicesOf(list).views->invalidate(cv->glx);
  servicesOf(list).sheet->redrawSpreadsheet(list);
  return 0;
}

void ToggleCoupled(MoleculeList* list) {
  SetListDocDirty(list->document);
  list->coupled = !list->coupled;
}

// Call this before changing the list; ListChange afterwards turns the saved state into the one
// that undo returns to.
void saveUndoList(MoleculeList* list) {
  if (list->pendingBuffer) ClearQVString(list->pendingBuffer);
  servicesOf(list).sheet->saveSpreadsheet(list, &list->pendingBuffer);
}

void ListChange(MoleculeList* list, const char* text) {
  if (list->undoBuffer) ClearQVString(list->undoBuffer);
  // The state saved before the change becomes the undo state, and the emptied old buffer is kept
  // for the next saveUndoList.
  std::swap(list->undoBuffer, list->pendingBuffer);
  std::snprintf(list->undoText, sizeof list->undoText, "%s", text ? text : "");
  servicesOf(list).windows->changeUndoMenu(list->undoText, list, 1);
}

// Undo and redo are the same step. The present state is saved, the earlier one is read back, and
// ListChange makes the saved one the new undo state, so a second call reverses the first.
int UndoList(MoleculeList* list) {
  if (!list || !list->undoBuffer) {
    servicesOf(list).windows->changeUndoMenu("Can't Undo", list, -1);
    return 0;
  }
  char text[kUndoTextSize];
  // A local copy is needed because ListChange prints into undoText and its source must not be that
  // same buffer.
  std::memcpy(text, list->undoText, sizeof text);
  saveUndoList(list);
  const std::string previous = GetQVStringBuffer(list->undoBuffer);
  servicesOf(list).sheet->readSpreadsheet(list, previous.c_str());
  // Only the first four letters are swapped, so "Undo Delete" becomes "Redo Delete" and the rest
  // of the menu text stays.
  std::memcpy(text, strncasecmp(text, "Redo", 4) == 0 ? "Undo" : "Redo", 4);
  ListChange(list, text);
  return 0;
}

}  // namespace qv::molecule
