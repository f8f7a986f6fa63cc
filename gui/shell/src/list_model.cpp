// The main view's lists as model lists of molecule documents, and their packages on disk.
#include "qv/shell/list_model.h"
#include "qv/shell/app.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/windows.h"

#include "qv/documents/compound_doc.h"
#include "qv/documents/exchange.h"
#include "qv/documents/list_doc.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "qv/formats/filetype.h"
#include "qv/formats/model_text.h"
#include "qv/formats/structure_text.h"
#include "qv/documents/package.h"
#include "qv/jobs/list_package.h"
#include "qv/molecule/bond_geometry.h"
#include "qv/molecule/lists.h"
#include "qv/plot/plots.h"
#include "qv/posix/posix.h"
#include "qv/appcore/codes.h"
#include "qv/builder/minimizer.h"
#include "qv/appcore/file_access.h"
#include "qv/appcore/list_store.h"
#include "qv/appcore/codes.h"
#include "qv/appcore/file_access.h"
#include "qv/appcore/list_store.h"

using qv::appcore::ComposeDisplayNameFromFSRef;
using qv::appcore::PackageLocks;
using qv::appcore::RenameExistingFile;
using qv::appcore::exchangePackage;
using qv::appcore::lockPackage;
using qv::appcore::packageStem;
using qv::appcore::pathLastComponent;
using qv::appcore::pathParent;
using qv::appcore::writeNewPackageFile;
using qv::formats::ReadStructure;
using qv::formats::SaveStructure;
using qv::formats::kTextEnded;
using qv::jobs::WriteListPackageData;
using qv::molecule::DisplaySettings;
using qv::molecule::FSRef;
using qv::molecule::MolEntityPools;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultDisplaySettings;
using qv::molecule::fourCC;
using qv::molecule::kErrBadFileRef;
using qv::molecule::kErrBadName;
using qv::molecule::kErrDuplicate;
using qv::molecule::statusFromErrno;
using qv::plot::PlotDisposeListPlots;
using qv::plot::PlotReadSheetBlocks;
using qv::plot::PlotWriteSheetBlocks;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

namespace qv::shell {

namespace {

using MDocInfo = molecule::DocInfo;

molecule::ViewerGLX* mainCollection() {
  return app().workspace.mainView();
}

// The Free procedure of a list molecule's document: the molecule leaves the collection; its
// record stays with the molecule document that owns it.
int releaseMoleculeDocument(MDocInfo* d) {
  // A document whose content is already null has been released before, or never held a molecule;
  // returning 0 makes a second call harmless.
  auto* m = static_cast<MoleculeRecord*>(d->content);
  if (!m) return 0;
  if (molecule::ViewerGLX* g = molecule::GetMainGLX()) {
    MolEntityPools* p = g->pools;
    removePointer(p->molecules, &p->moleculeCount, m);
    if (auto* v = static_cast<molecule::MoleculeViewRecord*>(m->view)) molecule::freeMoleculeView(&v, p);
  }
  // The links are cut on both sides, yet the record itself is not freed. A molecule that leaves by
  // setAside or reread can therefore be given a new view and a new document by enter later on.
  m->view = nullptr;
  m->document = nullptr;
  d->content = nullptr;
  return 0;
}

bool isMoleculeFile(const documents::MolDoc& d) {
  const MoleculeRecord* m = d.molecule();
  // The kind is four characters without a terminator, so it is compared by length and not as a C
  // string.
  return m && !d.path.empty() && std::memcmp(m->kind, documents::kKindQmol, 4) == 0;
}

// Reads a file in 64 KB pieces as raw bytes. On false the text may hold part of the file, so a
// caller must go by the result and not by the text.
bool readWhole(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // The error flag belongs to the stream and has to be read before fclose. A short read that
  // stopped on an error then counts as a failure and not as the end of the file.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The field owns a malloc'd string, which is freed before the new one takes its place. An empty
// text becomes a null field, and MakeMolSaveFSRef relies on that: with a null listDir it turns to
// tempListDir.
void setText(char*& field, const std::string& text) {
  std::free(field);
  field = text.empty() ? nullptr : strdup(text.c_str());
}

}  // namespace

// The documents and the model's record are two parallel lists: docs_ owns the molecules, record_
// is the model's view of their order. Without a main collection, or when the list document can't
// be made, record_ is not set and the methods that need it return early. A document left over from
// a failed call is disposed of here.
ListMolecules::ListMolecules() : docs_(std::make_unique<documents::ListDoc>()) {
  molecule::ViewerGLX* g = mainCollection();
  MDocInfo* d = nullptr;
  if (g && molecule::NewListDocument(&d, g->pools) == 0) record_ = static_cast<MoleculeList*>(d->content);
  else if (d) app().workspace.services().documents->disposeDocument(d);
}

ListMolecules::~ListMolecules() {
  // The molecules leave first, because leave takes each one out of record_ and redraws the sheet
  // with it. Disposing of the list document before that would pull the record from under them.
  clear();
  if (record_) app().workspace.services().documents->disposeDocument(record_->document);
}

int ListMolecules::count() const { return static_cast<int>(docs_->molecules.size()); }
const std::string& ListMolecules::packagePath() const { return docs_->path; }
const std::string& ListMolecules::name() const { return docs_->name; }

void ListMolecules::setName(const std::string& name) {
  docs_->name = name;
  if (record_) MoleculeListCopyName(record_, name.c_str());
}
void ListMolecules::setPackagePath(const std::string& path) {
  docs_->path = path;
  // The model names the molecules' files in the list's folder.
  if (record_) setText(record_->listDir, path);
}

MoleculeRecord* ListMolecules::molecule(int i) const {
  return i >= 0 && i < count() ? docs_->molecules[static_cast<size_t>(i)]->molecule() : nullptr;
}

documents::MolDoc* ListMolecules::document(int i) const {
  return i >= 0 && i < count() ? docs_->molecules[static_cast<size_t>(i)].get() : nullptr;
}

// The stored index may be out of date after a removal, since remove leaves it alone; it is clamped
// on each reading. With 3 molecules left and a stored 5 the answer is 2, and an empty list answers
// 0.
int ListMolecules::current() const {
  if (!record_ || empty()) return 0;
  return std::clamp(record_->currentIndex, 0, count() - 1);
}

void ListMolecules::setCurrent(int index) {
  if (!record_) return;
  record_->currentIndex = empty() ? 0 : std::clamp(index, 0, count() - 1);
}

// Makes the molecule's view the current one and moves it to the end of viewStack, which is the
// top. The views above it each move down one place: with A, B, C stacked, showing A gives B, C, A.
// A null molecule clears the current view and leaves the stack as it is.
void setShownMolecule(MoleculeRecord* m) {
  molecule::ViewerGLX* g = molecule::GetMainGLX();
  if (!g) return;
  molecule::MoleculeViewRecord* v = m ? molecule::moleculeView(m) : nullptr;
  g->currentView = v;
  // The shown molecule goes to the top of the stacking order: when a document closes, the model
  // focuses the topmost view left, which must be the one last looked at, not the last one read.
  if (MolEntityPools* p = g->pools; v && p) {
    int i = 0;
    while (i < p->viewCount && p->viewStack[i] != v) ++i;
    if (i < p->viewCount) {
      for (; i + 1 < p->viewCount; ++i) p->viewStack[i] = p->viewStack[i + 1];
      p->viewStack[p->viewCount - 1] = v;
    }
  }
}

bool ListMolecules::multiple() const { return record_ && record_->showMultiple; }

// The flag is kept on the list and copied to each molecule in it at that moment. Molecules added
// afterwards don't get it from here, which is why readPackageInto calls this once its molecules
// are in.
void ListMolecules::setMultiple(bool on) {
  if (!record_) return;
  record_->showMultiple = on ? 1 : 0;
  for (int i = 0; i < count(); ++i) molecule(i)->multipleShown = on ? 1 : 0;
}

bool ListMolecules::hasAtoms() const {
  for (int i = 0; i < count(); ++i)
    if (atomCount(molecule(i)) > 0) return true;
  return false;
}

bool ListMolecules::anyChanged() const { return record_ && molecule::IsAnyListObjectDirty(record_->document); }

bool ListMolecules::changed(int i) const {
  const MDocInfo* d = molecule::moleculeDocument(molecule(i));
  return d && d->dirty;
}

void ListMolecules::markChanged(int i) { molecule::SetMolDocDirty(molecule::moleculeDocument(molecule(i))); }

void ListMolecules::markListChanged() {
  if (record_) molecule::SetListDocDirty(record_->document);
}

// Clears the list document's own mark as well as those of the molecules; writeListPackage ends
// with this once the whole package is in place.
void ListMolecules::clearChanged() {
  if (record_ && record_->document) record_->document->dirty = 0;
  for (int i = 0; i < count(); ++i)
    if (MDocInfo* d = molecule::moleculeDocument(molecule(i))) d->dirty = 0;
}

// Ties a document already placed in docs_ to the model: the molecule joins the collection's pool,
// gets a view and a document, and takes its slot in record_. It is the counterpart of leave, and
// the callers must insert into docs_ first and pass the same position. The revision goes up even
// when there is nothing to tie.
void ListMolecules::enter(documents::MolDoc* doc, int at) {
  ++revision_;
  MoleculeRecord* m = doc ? doc->molecule() : nullptr;
  molecule::ViewerGLX* g = molecule::GetMainGLX();
  if (!m || !g || !record_) return;
  MolEntityPools* p = g->pools;
  m->services = &shellModelServices();
  appendPointer(&p->molecules, &p->moleculeCount, &p->moleculeCapacity, 50, m);
  molecule::MoleculeViewRecord* v = nullptr;
  if (molecule::addMoleculeView(&v, p) == 0 && v) {
    v->glx = g;
    v->molecule = m;
    v->list = record_;
    m->view = v;
  }
  if (MDocInfo* d = app().workspace.services().documents->newDocument("Qmol")) {
    molecule::MoleculeInitDocument(d);
    d->content = m;
    // The way back from the model's document to the one that owns the molecule: writeMoleculeFile
    // and copyModelList read it from here. It is a plain pointer, so the document has to be
    // disposed of through leave before its owner is destroyed.
    d->hostData = doc;
    d->Free = releaseMoleculeDocument;
    d->readOnlyFlags = doc->readOnly ? molecule::kDocReadOnly : 0;
    d->fileRef = std::make_unique<FSRef>(doc->path);
    d->writableFileRef = std::make_unique<FSRef>(doc->path);
    m->document = d;
  }
  // The swaps start from the last slot, where the added record is expected, and carry it down to
  // its place while the others keep their order. With 4 records and place 1, it passes slots 3 and
  // 2 and stops in slot 1.
  if (molecule::addMoleculeToList(m, record_) == 0) {
    // Into its place: the record's slots follow the documents' order.
    for (int k = record_->moleculeCount - 1; k > at; --k) std::swap(record_->molecules[k], record_->molecules[k - 1]);
  }
  app().workspace.services().sheet->redrawSpreadsheet(record_);
}

// Unties a molecule from the model without destroying it; the owner in docs_ still holds it
// afterwards, and the caller decides whether to erase it, set it aside or read it again. The calls
// go from the outside in: other users let go, the slot closes, the current view is dropped, and
// the document is disposed of last.
void ListMolecules::leave(MoleculeRecord* m) {
  ++revision_;
  if (!m || !record_) return;
  letGoOfLeavingMolecule(m);
  for (int k = 0; k < record_->moleculeCount; ++k)
    if (record_->molecules[k] == m) {
      for (int j = k; j + 1 < record_->moleculeCount; ++j) record_->molecules[j] = record_->molecules[j + 1];
      record_->molecules[--record_->moleculeCount] = nullptr;
      break;
    }
  // The current view has to be cleared before the document goes, because releaseMoleculeDocument
  // frees that view and the collection would be left pointing at it.
  if (molecule::ViewerGLX* g = molecule::GetMainGLX(); g && g->currentView == molecule::moleculeView(m))
    g->currentView = nullptr;
  app().workspace.services().documents->disposeDocument(molecule::moleculeDocument(m));
  app().workspace.services().sheet->redrawSpreadsheet(record_);
}

// Takes ownership of the document and ties it to the model. A place below 0 or past the end means
// the end, so -1 appends. A missing document, or one without a molecule, is refused before the
// list is touched.
int ListMolecules::add(std::unique_ptr<documents::MolDoc> doc, int at) {
  if (!doc || !doc->molecule()) return -108;
  if (at < 0 || at > count()) at = count();
  // The plain pointer is taken before the move, since the unique pointer is empty afterwards and
  // enter still needs the document.
  documents::MolDoc* raw = doc.get();
  docs_->molecules.insert(docs_->molecules.begin() + at, std::move(doc));
  enter(raw, at);
  return 0;
}

int ListMolecules::addEmpty(const char* name, const char* keywords) {
  auto doc = std::make_unique<documents::MolDoc>();
  MoleculeRecord* m = doc->molecule();
  if (!m) return -108;
  MoleculeCopyName(m, name);
  doc->setup.keywords = keywords ? keywords : "";
  doc->createdThisRun = true;
  return add(std::move(doc));
}

void ListMolecules::remove(int i) {
  if (i < 0 || i >= count()) return;
  leave(molecule(i));
  // Handles are kept by the document's address. The entry goes before the document is freed, or a
  // later document at the same address would inherit the old number.
  handles_.erase(document(i));
  docs_->molecules.erase(docs_->molecules.begin() + i);
}

unsigned ListMolecules::handleOf(const documents::MolDoc* doc) const {
  if (!doc) return 0;
  // The lookup makes an entry of 0 for a document not met before, and 0 stands for no handle. The
  // first question then draws the next number from a counter shared by the whole run, so two lists
  // don't hand out the same one, and later questions get the same number back.
  unsigned& h = handles_[doc];
  if (!h) h = ++app().run.lastMoleculeHandle;
  return h;
}

bool ListMolecules::dipoleSwitchedOn(int i) const {
  // The switch is remembered by handle and not by position, so it stays with its molecule through
  // reorder, setAside, recover and reread. An index out of range has handle 0 and reads as off.
  const unsigned h = handle(i);
  return h && dipolesOn_.count(h);
}

void ListMolecules::switchDipole(int i, bool on) {
  if (const unsigned h = handle(i)) {
    if (on)
      dipolesOn_.insert(h);
    else
      dipolesOn_.erase(h);
  }
}

unsigned ListMolecules::handle(int i) const { return i >= 0 && i < count() ? handleOf(document(i)) : 0; }

documents::MolDoc* ListMolecules::asideDocument(int k) const {
  return k >= 0 && k < asideCount() ? aside_[static_cast<size_t>(k)].get() : nullptr;
}

unsigned ListMolecules::asideHandle(int k) const { return k >= 0 && k < asideCount() ? handleOf(asideDocument(k)) : 0; }

// Each entry of the order is an old index, and its position is the new place: {2, 0, 1} turns A,
// B, C into C, A, B.
bool ListMolecules::reorder(const std::vector<int>& order) {
  const int n = count();
  if (static_cast<int>(order.size()) != n) return false;
  // The order must name each old index exactly once. This is checked in full before anything
  // moves, because a repeated index would move one document twice and lose another; on false the
  // list is unchanged.
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (int k : order) {
    if (k < 0 || k >= n || seen[static_cast<size_t>(k)]) return false;
    seen[static_cast<size_t>(k)] = true;
  }
  // The current molecule is remembered by its record, as its index may mean another molecule after
  // the move.
  MoleculeRecord* current = record_ && n > 0 ? molecule(this->current()) : nullptr;
  std::vector<std::unique_ptr<documents::MolDoc>> docs(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) docs[static_cast<size_t>(k)] = std::move(docs_->molecules[static_cast<size_t>(order[static_cast<size_t>(k)])]);
  docs_->molecules = std::move(docs);
  ++revision_;
  if (!record_) return true;
  // The record's slots follow the documents' order.
  int slot = 0;
  // Each molecule is looked for from the first unsettled slot on and swapped into it. For
  // documents C, A, B and slots A, B, C: C is found in slot 2 and swapped to give C, B, A, then A
  // is swapped to give C, A, B. A molecule without a slot is passed over and uses up no place.
  for (int k = 0; k < n; ++k)
    if (MoleculeRecord* m = molecule(k)) {
      for (int j = slot; j < record_->moleculeCount; ++j)
        if (record_->molecules[j] == m) {
          std::swap(record_->molecules[j], record_->molecules[slot]);
          ++slot;
          break;
        }
    }
  for (int k = 0; k < n; ++k)
    if (molecule(k) == current) record_->currentIndex = k;
  app().workspace.services().sheet->redrawSpreadsheet(record_);
  return true;
}

// Takes a molecule out of the list but keeps its document in aside_, from where recover can bring
// it back by handle. The document keeps its address when its pointer is moved, so the handle still
// finds it.
void ListMolecules::setAside(int i) {
  if (i < 0 || i >= count()) return;
  const int wasCurrent = current();
  // Called for its effect: the molecule has a handle from here on even if nobody had asked for
  // one.
  handleOf(document(i));
  leave(molecule(i));
  aside_.push_back(std::move(docs_->molecules[static_cast<size_t>(i)]));
  docs_->molecules.erase(docs_->molecules.begin() + i);
  // The index follows the molecule that was current. With 3 current, taking out 1 gives 2. When
  // the current one itself goes, the next one moves into its place, or the new last one if it
  // stood at the end; an empty list gives 0.
  if (record_) record_->currentIndex = std::clamp(wasCurrent > i ? wasCurrent - 1 : wasCurrent, 0, std::max(0, count() - 1));
}

// Brings back the molecule that setAside put away under this handle, at the given place or at the
// end when the place is out of range. Handle 0 matches nothing.
bool ListMolecules::recover(unsigned h, int at) {
  for (size_t k = 0; k < aside_.size(); ++k)
    if (h && handleOf(aside_[k].get()) == h) {
      std::unique_ptr<documents::MolDoc> doc = std::move(aside_[k]);
      aside_.erase(aside_.begin() + static_cast<long>(k));
      const int wasCurrent = current();
      if (at < 0 || at > count()) at = count();
      documents::MolDoc* raw = doc.get();
      docs_->molecules.insert(docs_->molecules.begin() + at, std::move(doc));
      enter(raw, at);
      // An insertion at or before the current molecule pushes it up by one: with 2 current and a
      // place of 1, it becomes 3. In a list that was empty the count is now 1, and the index stays
      // 0, which is the recovered molecule.
      if (record_) record_->currentIndex = count() > 1 && wasCurrent >= at ? wasCurrent + 1 : wasCurrent;
      return true;
    }
  return false;
}

// Reads a molecule again in its place, through a reader that may change the document or put
// another one in the slot. The molecule is untied from the model first and tied again whatever the
// reader returns, so a failed reading still leaves it in the list. The reader must leave a
// document in the slot, because molecule and other methods use it without a check.
int ListMolecules::reread(int i, const std::function<int(std::unique_ptr<documents::MolDoc>&)>& reader) {
  if (i < 0 || i >= count()) return -50;
  const bool wasCurrent = i == current();
  const bool wasChanged = changed(i);
  std::unique_ptr<documents::MolDoc>& slot = docs_->molecules[static_cast<size_t>(i)];
  leave(slot->molecule());
  // The slot's molecule keeps its identity when the reader puts another document there.
  const unsigned h = handleOf(slot.get());
  // The old address is forgotten before the reader can free the document, and the handle is then
  // filed under whatever document the slot holds. Dipole switches and other users of the handle go
  // on finding the molecule.
  handles_.erase(slot.get());
  const int st = reader(slot);
  handles_[slot.get()] = h;
  enter(slot.get(), i);
  // enter has made a new document for the molecule, without the earlier mark. After a failed
  // reading the unsaved changes still stand and are marked again; after a good one the molecule
  // matches what was read.
  if (wasChanged && st) markChanged(i);
  if (wasCurrent) setCurrent(i);
  return st;
}

void ListMolecules::clear() {
  while (!empty()) remove(count() - 1);
  // Documents set aside were already untied from the model by setAside, so here they need no
  // leave, just their handles dropped before they are freed.
  for (auto& doc : aside_) handles_.erase(doc.get());
  aside_.clear();
}

std::string moleculeName(const MoleculeRecord* m) {
  if (!m) return {};
  // The nameString wins over the plain name when both are set; with neither, or with no molecule,
  // the result is an empty string.
  if (m->nameString) return m->nameString;
  return m->name ? m->name : "";
}

int atomCount(const MoleculeRecord* m) { return m && m->mainStructure ? m->mainStructure->centerCount : 0; }

int readMoleculeInto(ListMolecules& list, const std::string& path) {
  auto doc = std::make_unique<documents::MolDoc>();
  doc->list.SetAlerts(shellModelServices().alerts);
  doc->list.SetStatus(app().workspace.services().status);
  // A bare input deck read cleanly is a molecule like any other.
  if (int st = documents::OpenMolDoc(*doc, path); st && !(st == documents::kBareDeck && doc->deckStatus == 0))
    return st;
  if (!doc->molecule()) return -39;
  std::string name;
  ComposeDisplayNameFromFSRef(&path, name);
  // A list that already has molecules or a name keeps its name; one that is still blank takes it
  // from the first file read into it.
  if (list.empty() && list.name().empty()) list.setName(name);
  // A file read whole into many molecules (the models of a PDB file, MacroModel records): each is
  // a molecule of the list, named as the reader named it.
  std::vector<std::unique_ptr<documents::MolDoc>> more;
  // The molecules after the first are copied out before the list gains any, so a copy that fails
  // returns with none of the file's molecules added. Each copy goes through the structure's text
  // form into a document of its own.
  for (int i = 1; i < doc->list.Count(); ++i) {
    const MoleculeRecord* from = doc->list[i];
    auto d = std::make_unique<documents::MolDoc>();
    MoleculeRecord* m = d->molecule();
    std::string text;
    if (!m || !from->mainStructure || formats::saveStructureText(from->mainStructure, text) ||
        formats::readStructureText(text, m->mainStructure))
      return -108;
    // The display settings and the kind are carried over directly, beside the text.
    m->mainStructure->display = from->mainStructure->display;
    std::memcpy(m->kind, from->kind, 4);
    MoleculeCopyName(m, moleculeName(from).c_str());
    molecule::SetMainMoleculeProperties(m);
    d->path = doc->path;
    d->list.SetAlerts(shellModelServices().alerts);
    d->list.SetStatus(app().workspace.services().status);
    more.push_back(std::move(d));
  }
  while (doc->list.Count() > 1) doc->list.DropLast();
  // An SD or mol2 record names its molecule in its title line; the file's name is for a blank one.
  const std::string kind = formats::FourCCText(formats::DetermineFileType(path));
  if (more.empty() && (kind == "sdf " || kind == "Syb2" || kind == "Sybl")) {
    std::string title = doc->molecule()->name ? doc->molecule()->name : "";
    while (!title.empty() && std::isspace(static_cast<unsigned char>(title.back()))) title.pop_back();
    while (!title.empty() && std::isspace(static_cast<unsigned char>(title.front()))) title.erase(0, 1);
    if (!title.empty()) name = title;
  }
  if (more.empty()) MoleculeCopyName(doc->molecule(), name.c_str());
  if (int r = list.add(std::move(doc))) return r;
  // The extra molecules all carry the path of the one file they came from. Marked as changed, they
  // are written out by writeListPackage and not taken over as a copy of that file.
  for (auto& d : more) {
    if (int r = list.add(std::move(d))) return r;
    list.markChanged(list.count() - 1);
  }
  return 0;
}

namespace {

// The records of an SD text, each through its "$$$$" line; blank tails are no records.
std::vector<std::string> sdRecords(const std::string& text) {
  std::vector<std::string> out;
  // start is where the open record begins and at is where the next line begins; a separator line
  // closes the record and brings the two together. The text "a\n$$$$\nb\n" gives "a\n$$$$\n" and
  // then, from the tail, "b\n".
  size_t start = 0, at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    at = end + 1;
    if (line == "$$$$") {
      // When the last line has no line end, at stands one past the end of the text; the minimum
      // keeps the length to what is there.
      out.push_back(text.substr(start, std::min(at, text.size()) - start));
      start = at;
    }
  }
  if (start < text.size() && text.find_first_not_of(" \t\r\n", start) != std::string::npos)
    out.push_back(text.substr(start));
  return out;
}

std::string fileStem(const std::string& path) {
  std::string n = pathLastComponent(path);
  const size_t dot = n.find_last_of('.');
  // The cut is at the last dot, so "a.b.sdf" gives "a.b". A dot in first place is part of the
  // name, and ".sdf" stays whole.
  if (dot != std::string::npos && dot > 0) n.resize(dot);
  return n;
}

// The lines of a text, without their line ends.
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    // A line end closes its line and starts none: "a\n\nb\n" gives "a", an empty line and "b". A
    // carriage return stays on its line, and blank counts it as space.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The molecules of an XYZ text one after another: an atom count, a title, that many atom lines.
// Anything else ends the records (the reader then reports it in the first molecule's way).
std::vector<std::string> xyzRecords(const std::string& text) {
  const std::vector<std::string> lines = textLines(text);
  std::vector<std::string> out;
  size_t at = 0;
  while (at < lines.size()) {
    if (blank(lines[at])) {
      ++at;
      continue;
    }
    char* end = nullptr;
    const long n = std::strtol(lines[at].c_str(), &end, 10);
    if (n <= 0 || !blank(end) || at + 2 + static_cast<size_t>(n) > lines.size()) break;
    std::string record;
    for (size_t k = at; k < at + 2 + static_cast<size_t>(n); ++k) record += lines[k] + "\n";
    out.push_back(std::move(record));
    at += 2 + static_cast<size_t>(n);
  }
  return out;
}

// A SMILES file's molecules, one a line.
std::vector<std::string> smilesRecords(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : textLines(text))
    if (!blank(line)) out.push_back(line + "\n");
  return out;
}

// A Tripos mol2 text's molecules, each from its MOLECULE record to the next.
std::vector<std::string> mol2Records(const std::string& text) {
  std::vector<std::string> out;
  const std::string tag = "@<TRIPOS>MOLECULE";
  // Whatever precedes the first tag belongs to no record. The search for the next tag starts
  // behind the present one, or it would find the same tag again; the last record runs to the end
  // of the text.
  for (size_t at = text.find(tag); at != std::string::npos;) {
    const size_t next = text.find(tag, at + tag.size());
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

// Each record of a file of many molecules as a molecule of its own, read the way a one-record
// file is; a molecule without a name in its record is named after the file and its place.
int readRecordsInto(ListMolecules& list, const std::string& path, std::vector<std::string>& records,
                    const char kind[4]) {
  const std::string stem = fileStem(path);
  if (list.empty() && list.name().empty()) list.setName(stem);
  for (size_t i = 0; i < records.size(); ++i) {
    auto doc = std::make_unique<documents::MolDoc>();
    if (!doc->molecule()) return -108;
    // The kind is set before the reading, because ProcessDataFile is handed just the document and
    // an open stream.
    std::memcpy(doc->molecule()->kind, kind, 4);
    doc->path = path;
    doc->list.SetAlerts(shellModelServices().alerts);
    // The record is read from memory as if it were a file. The stream works on the string's own
    // buffer, so the records must stay alive and unmoved until fclose.
    FILE* f = ::fmemopen(records[i].data(), records[i].size(), "rb");
    if (!f) return statusFromErrno(errno);
    const int st = documents::ProcessDataFile(*doc, f);
    std::fclose(f);
    // A record that fails ends the reading with its status; the records before it are already in
    // the list and stay there.
    if (st) return st;
    MoleculeRecord* m = doc->molecule();
    if (!m) return -39;
    std::string name = m->name ? m->name : "";
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    // The third record of "set.sdf", if it has no name or a blank one, becomes "set 3". The number
    // counts the records of the file and not the molecules already in the list.
    if (name.empty()) name = stem + " " + std::to_string(i + 1);
    MoleculeCopyName(m, name.c_str());
    if (int r = list.add(std::move(doc))) return r;
  }
  return 0;
}

// A structure file's molecules: a file of many (SD, XYZ, SMILES, mol2) becomes as many molecules.
int readMoleculesInto(ListMolecules& list, const std::string& path) {
  const std::string kind = formats::FourCCText(formats::DetermineFileType(path));
  using Split = std::vector<std::string> (*)(const std::string&);
  const std::pair<const char*, Split> splits[] = {{"sdf ", sdRecords},     {"xyz ", xyzRecords},
                                                  {"Smil", smilesRecords}, {"Syb2", mol2Records},
                                                  {"Sybl", mol2Records}};
  for (const auto& [code, split] : splits) {
    if (kind != code) continue;
    std::string text;
    // A failed read need not have set errno; the general I/O error then stands in, so that a real
    // error code is passed on.
    if (!readWhole(path, text)) return statusFromErrno(errno ? errno : EIO);
    std::vector<std::string> records = split(text);
    // One record or none goes the ordinary way below, where readMoleculeInto finds the name and
    // reports what is wrong with the file.
    if (records.size() > 1) return readRecordsInto(list, path, records, code);
  }
  return readMoleculeInto(list, path);
}

// A SMILES file's molecules come as built; minimising them with mechanics is the user's choice,
// asked before they are read.
int readSmilesInto(ListMolecules& list, const std::string& path) {
  const int answer = shellModelServices().alerts->threeButtonQuestion(
      "Do you want to auto-optimize the SMILES structures as they are read?",
      "Optimization will be performed with molecular mechanics (MMFF).", "Optimize", "Cancel", "Don't Optimize");
  if (answer == 3) return formats::kErrCancelled;
  // Reading appends to the list, so the molecules from this index on are the ones just read; those
  // that were there before are not minimised.
  const int before = list.count();
  if (int r = readMoleculesInto(list, path)) return r;
  if (answer != 1) return 0;
  builder::Minimizer& minimizer = app().building.context.minimizer;
  for (int i = before; i < list.count(); ++i)
    minimizer.MinimizeNow(list.molecule(i), builder::kSmilesMinimizeKeywords);
  return 0;
}

}  // namespace

// Reads one path into the list, be it a structure file, a molecule folder or the input deck inside
// one. A folder is turned into its "input" file first, and a list package or a folder without that
// file is refused. SMILES files take the way that asks about minimising.
int readMoleculeFileInto(ListMolecules& list, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return statusFromErrno(errno);
  std::string input = path;
  if (S_ISDIR(st.st_mode)) {
    int isPkg = 0, isList = 0;
    if (documents::DirIsQUORVELMolOrList(path, &isPkg, &isList) != 0 || isList) return kErrBadFileRef;
    input = path + "/input";
    if (::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kErrBadFileRef;
  }
  // True for a folder that was resolved above and for a path that names an input deck directly.
  if (pathLastComponent(input) == "input") {
    // A molecule folder's input deck: the molecule is named after the folder.
    const bool first = list.empty();
    // The index that the first molecule read will have, needed to name it afterwards.
    const int before = list.count();
    if (int r = readMoleculeInto(list, input)) return r;
    std::string name = pathLastComponent(pathParent(input));
    // The longest ending comes first: with "_Fld" ahead of it, "water.qmol_Fld" would become
    // "water.qmol" and not "water". A name that is nothing but an ending is kept, so the result is
    // not empty.
    for (const char* tail : {".qmol_Fld", "_Fld", ".qmol"})
      if (name.size() > std::strlen(tail) && strcasecmp(name.c_str() + name.size() - std::strlen(tail), tail) == 0) {
        name.resize(name.size() - std::strlen(tail));
        break;
      }
    MoleculeCopyName(list.molecule(before), name.c_str());
    // readMoleculeInto may have named a blank list after the deck, that is "input"; the folder's
    // name replaces it when the list had no molecules.
    if (first) list.setName(name);
    return 0;
  }
  if (formats::DetermineFileType(path) == formats::FourCC("Smil")) return readSmilesInto(list, path);
  return readMoleculesInto(list, path);
}

OpenedFileKind openedFileKind(const std::string& path) {
  const std::uint32_t kind = formats::DetermineFileType(path);
  for (const char* k : {"sdf ", "skc ", "tgf ", "Smil", "xyz ", "pdb ", "Syb2", "Sybl", "Macr", "QINP", "PCin", "Dizo",
                        "Qmol"})
    if (formats::FourCCText(kind) == k) return OpenedFileKind::molecule;
  if (kind == formats::FourCC("PCss")) return OpenedFileKind::compound;
  if (kind == formats::FourCC("Qani")) return OpenedFileKind::exchange;
  return OpenedFileKind::none;
}

// A recognised molecule package counts as it is, any other folder by having a regular file called
// "input". A list package does not count.
bool isMoleculeFolder(const std::string& dir) {
  int isPkg = 0, isList = 0;
  if (documents::DirIsQUORVELMolOrList(dir, &isPkg, &isList) != 0 || isList) return false;
  struct stat st;
  const std::string input = dir + "/input";
  return isPkg || (::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

int readMoleculeListFileInto(ListMolecules& list, const std::string& path) {
  documents::ListDoc read;
  // The kind chooses between the two readers: whatever is not a compound file goes to the exchange
  // reader, which has to reject what it can't read. Both fill a list document of their own, so a
  // failure leaves the caller's list as it was.
  const int st = openedFileKind(path) == OpenedFileKind::compound ? documents::ReadStructuredStorageFile(read, path)
                                                                   : documents::ReadExchangeFile(path, read);
  if (st) return st;
  if (read.molecules.empty()) return kErrBadFileRef;
  if (list.empty() && list.name().empty()) list.setName(fileStem(path));
  for (auto& d : read.molecules) {
    // The molecules have no file of their own: saving makes a list package.
    d->savePath.clear();
    if (int r = list.add(std::move(d))) return r;
  }
  list.setCurrent(read.current);
  return 0;
}

// Replaces the list by the package in the folder. The package is read into a separate list
// document first, and the old molecules go once that has worked.
int readPackageInto(ListMolecules& list, const std::string& dir) {
  documents::ListDoc read;
  const int st = documents::OpenListContainer(read, dir);
  // The molecule files that did not open are named with their reasons; the list opens on the rest.
  if (const std::string damaged = documents::UnopenedMessage(read); !damaged.empty())
    shellModelServices().alerts->alert(damaged.c_str(), 1, 0);
  // A package without molecule files is an empty list.
  if (st != 0 && !(st == formats::kErrCancelled && read.molecules.empty())) return st;
  list.clear();
  list.setPackagePath(dir);
  list.setName(packageStem(dir));
  list.docs().sheet = read.sheet;
  // These files are remembered so that writeListPackage can carry them over into the next saved
  // package.
  list.docs().unopened = read.unopened;
  for (auto& d : read.molecules) {
    // moleculeName returns a string of its own, so the name is not read from the field that is
    // being replaced.
    if (MoleculeRecord* m = d->molecule()) MoleculeCopyName(m, moleculeName(m).c_str());
    if (int r = list.add(std::move(d))) return r;
  }
  // Set after the molecules are in, since setMultiple marks the ones present. A package saved with
  // several shown, of which a single one opened, comes up in the ordinary way.
  list.setMultiple(read.sheet.multiple && list.count() > 1);
  if (MoleculeList* r = list.record()) {
    r->globalFlags = read.sheet.globals & (molecule::kListGlobalCalc | molecule::kListGlobalSurf | molecule::kListGlobalModel);
    r->coupled = read.sheet.coupled ? 1 : 0;
    // Plots already on the record are dropped before the sheet's are read, or the two sets would
    // stand together.
    PlotDisposeListPlots(r);
    if (int p = PlotReadSheetBlocks(r, read.sheet.plots)) return p;
  }
  list.setCurrent(read.current);
  return 0;
}

// Copies the molecules of a model's list into documents of this list, through their structure
// text. The record is only read and stays with the caller, to be given up through
// DisposeModelList. An error part way returns with the molecules copied so far in the list.
int copyModelList(ListMolecules& list, MoleculeList* record, MoleculeRecord* source) {
  if (!record) return -50;
  const MDocInfo* sourceDoc = molecule::moleculeDocument(source);
  // The host data is the owning document that enter put there; its job setup is given to each copy
  // below, when there is one.
  const auto* from = sourceDoc ? static_cast<const documents::MolDoc*>(sourceDoc->hostData) : nullptr;
  for (int i = 0; i < record->moleculeCount; ++i) {
    MoleculeRecord* made = record->molecules[i];
    auto doc = std::make_unique<documents::MolDoc>();
    MoleculeRecord* m = doc->molecule();
    if (!m || !made || !made->mainStructure) return -108;
    std::string text;
    if (int st = formats::saveStructureText(made->mainStructure, text)) return st;
    if (int st = formats::readStructureText(text, m->mainStructure)) return st;
    m->mainStructure->display = made->mainStructure->display;
    MoleculeCopyName(m, moleculeName(made).c_str());
    molecule::SetMainMoleculeProperties(m);
    if (from) doc->setup = from->setup;
    doc->createdThisRun = true;
    if (int st = list.add(std::move(doc))) return st;
    list.markChanged(list.count() - 1);
  }
  list.setName(record->name && *record->name ? record->name : documents::MakeListName(""));
  list.markListChanged();
  return 0;
}

int makeTautomerCandidateList(MoleculeRecord* m, MDocInfo** out) { return app().workspace.makeTautomerCandidateList(m, out); }

int modelListCurrent(const MoleculeList* record) { return record ? record->currentIndex : 0; }

void DisposeModelList(MDocInfo* document) {
  if (document) app().workspace.services().documents->disposeDocument(document);
}

std::string listFileOfPackage(const std::string& dir) { return dir + "/" + packageStem(dir); }

// Builds the whole package in a hidden folder beside the target and exchanges the two at the end,
// so the old package stays whole until the new one is complete. The molecules' paths, the list's
// name and the changed marks are settled after the exchange; an error before that goes through
// fail.
int writeListPackage(ListMolecules& list, const std::string& target) {
  // A molecule swinging along a normal mode is saved where it rests.
  StopVibration();
  const std::string parent = pathParent(target), name = pathLastComponent(target);
  if (name.empty() || name == "." || name == "..") return kErrBadName;
  struct stat st;
  // lstat does not follow a link, so a symbolic link at the target is refused below like any other
  // thing that is not a folder.
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode)) return kErrDuplicate;
  PackageLocks locks;
  if (exists)
    if (int s = lockPackage(target, locks)) return s;

  std::string tmpl = parent + "/." + name + ".XXXXXX";
  // mkdtemp writes the real name over the X's in the string it is given, so the folder's name is
  // copied from it afterwards.
  if (!::mkdtemp(tmpl.data())) return statusFromErrno(errno);
  const std::string temp = tmpl;
  // Each molecule's file names as they were, for a save that fails half-way.
  struct Paths {
    std::string path, savePath;
  };
  std::vector<Paths> before;
  for (int i = 0; i < list.count(); ++i) before.push_back({list.document(i)->path, list.document(i)->savePath});
  // Puts back each molecule's two paths and removes the temporary folder, then hands the status
  // on. From here each error has to leave through it: a plain return would leave molecules
  // pointing into a folder that is never completed.
  auto fail = [&](int status) {
    for (int i = 0; i < list.count(); ++i) {
      list.document(i)->path = before[static_cast<size_t>(i)].path;
      list.document(i)->savePath = before[static_cast<size_t>(i)].savePath;
    }
    posix::removeTree(temp);
    return status;
  };
  if (int err = WriteListPackageData(temp.c_str())) return fail(statusFromErrno(err));
  // The file takes the target's stem and not the temporary folder's, so that listFileOfPackage
  // finds it after the exchange.
  if (int s = writeNewPackageFile(temp + "/" + packageStem(target), "BEGINOUTPUT\nENDOUTPUT\n")) return fail(s);
  // File names follow the molecules' names, made unique; the sheet orders the molecules by them.
  std::map<std::string, int> used;
  // The files that did not open go on as they are, under their own names.
  const std::string source = list.packagePath();
  for (const documents::ListDoc::Unopened& u : list.docs().unopened) {
    std::string bytes;
    if (source.empty() || !readWhole(source + "/" + u.file, bytes)) continue;
    if (int s = writeNewPackageFile(temp + "/" + u.file, bytes)) return fail(s);
    const bool qmol = u.file.size() > 5 && strcasecmp(u.file.c_str() + u.file.size() - 5, ".qmol") == 0;
    // The name without its ending counts as taken: when "A.qmol" is carried over, a molecule
    // called A is written as "A_1.qmol".
    ++used[qmol ? u.file.substr(0, u.file.size() - 5) : u.file];
  }
  std::vector<std::string> fileNames;
  for (int i = 0; i < list.count(); ++i) {
    std::string stem = moleculeName(list.molecule(i));
    if (stem.empty()) stem = "Untitled";
    // A slash would be read as a folder in the path and is replaced; a leading dot would hide the
    // file, so ".x" becomes "_.x".
    std::replace(stem.begin(), stem.end(), '/', '_');
    if (stem == "." || stem == ".." || stem[0] == '.') stem = "_" + stem;
    std::string fn = stem;
    if (int k = used[stem]++) fn += "_" + std::to_string(k);
    fileNames.push_back(fn);
  }
  documents::ListDoc& docs = list.docs();
  docs.sheet.multiple = list.multiple();
  if (MoleculeList* r = list.record()) {
    docs.sheet.globals = r->globalFlags & 0x7;
    docs.sheet.coupled = r->coupled != 0;
    PlotWriteSheetBlocks(r, docs.sheet.plots);
  }
  docs.current = list.current();
  if (int s = writeNewPackageFile(temp + "/sheet", documents::ComposeSheet(docs))) return fail(s);
  for (int i = 0; i < list.count(); ++i) {
    documents::MolDoc& d = *list.document(i);
    // Just savePath points into the temporary folder; path still names the old file, which the
    // copy below reads.
    d.savePath = temp + "/" + fileNames[static_cast<size_t>(i)] + ".qmol";
    // An unchanged molecule file goes on as it is, with whatever its jobs left in it.
    std::string bytes;
    // A file is copied when its molecule is unchanged, is of the Qmol kind and can be read in
    // full. If any of these fails, the molecule is written from memory instead.
    if (!list.changed(i) && isMoleculeFile(d) && readWhole(d.path, bytes)) {
      if (int s = writeNewPackageFile(d.savePath, bytes)) return fail(s);
      continue;
    }
    // Cleared so that a reason found after the save comes from the save and not from an earlier
    // call.
    errno = 0;
    const int r = documents::SaveMacQuorvelFile(d);
    if (r) {
      // The document layer's write and open failures say no more than that: the system's reason
      // (a full disk, a file size limit, a refused write) is what the user is told.
      const int e = errno;
      const bool generic = r == formats::kErrWrite || r == formats::kErrNotOpen;
      return fail(generic && e ? statusFromErrno(e) : r);
    }
  }
  if (int s = exchangePackage(temp, target)) return fail(s);
  // The paths still name the temporary folder, which is gone under that name. Both are turned to
  // the target, and the model's file references are made anew to match.
  for (int i = 0; i < list.count(); ++i) {
    documents::MolDoc& d = *list.document(i);
    d.path = d.savePath = target + "/" + fileNames[static_cast<size_t>(i)] + ".qmol";
    d.createdThisRun = false;
    if (MDocInfo* md = molecule::moleculeDocument(list.molecule(i))) {
      md->fileRef = std::make_unique<FSRef>(d.path);
      md->writableFileRef = std::make_unique<FSRef>(d.path);
    }
  }
  list.setPackagePath(target);
  list.setName(packageStem(target));
  list.clearChanged();
  return 0;
}

bool saveStructureText(MoleculeRecord* m, std::string& text) {
  return m && formats::saveStructureText(m->mainStructure, text) == 0;
}

int restoreStructureText(MoleculeRecord* m, const std::string& text) {
  if (!m) return -1;
  // The display settings are held back here, because freeing the molecule's data takes the
  // structure that carries them.
  const DisplaySettings shown = m->mainStructure ? m->mainStructure->display : defaultDisplaySettings();
  // The rotation lists refer to atoms and bonds of the present structure, so they are given up
  // before it is freed.
  noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  freeMoleculeData(m);
  if (int st = initMolecule(m, 0)) return st;
  const int st = formats::readStructureText(text, m->mainStructure);
  // The settings return even when the text could not be read; the status tells the caller about
  // that.
  m->mainStructure->display = shown;
  return st;
}

// The save file of a list molecule without one: its title and ".qmol" in the list's folder, the
// default name replaced first; a missing file is made (empty) so the name is taken.
int MakeMolSaveFSRef(MDocInfo* d, MoleculeList* list) {
  auto* m = static_cast<MoleculeRecord*>(d->content);
  const char* folder = list ? (list->listDir ? list->listDir : list->tempListDir) : nullptr;
  // This also covers a missing list, so the list can be used without a check from here on.
  if (!folder) return documents::kErrNoPath;
  // A molecule alone in its list takes the list's name as the base, one among several its own.
  const char* base = list->moleculeCount == 1 ? list->nameString : m->nameString;
  molecule::MoleculeReplaceDefaultName(m, list, "M", base);
  const std::string path = std::string(folder) + "/" + molecule::moleculeFileName(m->name ? m->name : "Untitled");
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // A missing file is the one expected failure; any other reason, such as a folder that can't be
    // searched, is reported.
    if (errno != ENOENT) return statusFromErrno(errno);
    // O_EXCL makes the open fail if something has taken the name since lstat looked, so a file
    // made by someone else in between is not taken over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return statusFromErrno(errno);
    ::close(fd);
  }
  d->writableFileRef = std::make_unique<FSRef>(path);
  return 0;
}

// The document layer's part of writing a molecule document: the file named after the molecule
// (renamed when the molecule was renamed; made for a first save or Save As), then the molecule
// written through its molecule document.
int writeMoleculeFile(MDocInfo* d) {
  auto* m = static_cast<MoleculeRecord*>(d->content);
  auto* doc = static_cast<documents::MolDoc*>(d->hostData);
  if (!m || !doc || doc->molecule() != m) return -1;
  MoleculeList* list = molecule::moleculeList(m);
  // Without a writable file, or for a Save As, the name is worked out afresh by MakeMolSaveFSRef;
  // otherwise the existing file is kept and at most renamed.
  if (d->writableFileRef && d->saveAction != fourCC("svas")) {
    FSRef ref = *d->writableFileRef;
    std::string shown;
    ComposeDisplayNameFromFSRef(&ref, shown);
    // The comparison ignores case, so a change from "water" to "Water" keeps the file's present
    // name.
    if (!shown.empty() && m->name && ::strcasecmp(shown.c_str(), m->name) != 0) {
      const std::string wanted = molecule::moleculeFileName(m->name);
      // A rename never replaces another file of that name.
      struct stat st;
      if (::lstat((pathParent(ref) + "/" + wanted).c_str(), &st) == 0) return kErrDuplicate;
      // The old path is copied first, since RenameExistingFile is given the reference to change.
      // The document's path follows the rename if it named that same file; a molecule read from
      // elsewhere keeps its source.
      const std::string old = ref;
      if (int st2 = RenameExistingFile(&ref, wanted)) return st2;
      if (doc->path == old) doc->path = ref;
      d->writableFileRef = std::make_unique<FSRef>(ref);
    }
  } else if (int st = MakeMolSaveFSRef(d, list)) {
    return st;
  }
  const std::string target = *d->writableFileRef;
  const std::string item = "Saving item \"" + moleculeName(m) + "\"";
  molecule::servicesOf(list).status->listProgress(list, item.c_str(), 0, 1);
  doc->savePath = target;
  const int r = documents::SaveMacQuorvelFile(*doc);
  molecule::servicesOf(list).status->listProgress(list, item.c_str(), 1, 1);
  // The molecule counts as saved, and its reference moves to the new file, on success alone; after
  // a failure it is still marked as changed.
  if (r == 0) {
    d->fileRef = std::make_unique<FSRef>(target);
    d->dirty = 0;
  }
  return r;
}


}  // namespace qv::shell
