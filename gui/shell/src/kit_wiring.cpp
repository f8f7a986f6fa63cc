// The model kit's library and modal buttons, the Edit commands on the builder's molecule, and the
// label palette, as the main window drives them.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <cstring>
#include <unordered_set>

#include "qv/builder/build_mode.h"
#include "qv/builder/clipboard.h"
#include "qv/builder/contextual.h"
#include "qv/builder/edit_commands.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/builder/library.h"
#include "qv/shell/app.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/labelpalette/label_palette.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/modes.h"

using qv::appcore::InitInfoMessage;
using qv::appcore::SetMainPrefNum;
using qv::appcore::SetMainPrefString;
using qv::molecule::CenterRecord;
using qv::molecule::fourCC;
using qv::molecule::kErrNotHandled;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::ResidueRecord;
using qv::viewer::KillAnts;
using qv::viewer::kPickAtom;
using qv::viewer::kPickResidue;
using qv::viewer::pushPickStack;
using qv::viewer::Set2Dto3DPoint;
using qv::viewer::ViewerWidget;

namespace qv::shell {

namespace {

LibraryStore& kitStore() { return app().building.library; }

void modeChars(OSType mode, char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((mode >> (24 - 8 * i)) & 0xFF);
}

bool buildMode(OSType mode) {
  for (const char* m : {"Addf", "Mbnd", "Bbnd", "Dele", "Mnmz"})
    if (mode == fourCC(m)) return true;
  return false;
}

// The picks of the view that select structure: its atoms marked, its residues listed.
struct Picks {
  bool anyAtomOrResidue = false;
  std::vector<ResidueRecord*> residues;
  std::vector<CenterRecord*> atoms;
};
Picks picksOf(viewer::ViewerGLX* v) {
  Picks p;
  for (const viewer::element* e = v->pickStackHead; e; e = e->next) {
    if (e->kind == kPickAtom && e->object) p.atoms.push_back(static_cast<CenterRecord*>(e->object));
    if (e->kind == kPickResidue && e->object) p.residues.push_back(static_cast<ResidueRecord*>(e->object));
  }
  p.anyAtomOrResidue = !p.atoms.empty() || !p.residues.empty();
  return p;
}

void storeLabelDefault(const char* name, int size) {
  app().workspace.settings().moleculeLabelFont.name = name ? name : "";
  app().workspace.settings().moleculeLabelFont.size = size;
  SetMainPrefString(app().workspace.settings().moleculeLabelFont.name, "DefMolLabelFont");
  SetMainPrefNum(app().workspace.settings().moleculeLabelFont.size, "DefMolSizeFont");
}

}  // namespace

void LibraryStore::release() {
  // The residue and base templates are atoms of the library's template molecule: they go with it.
  if (library.document) {
    molecule::freePeptideTemplates();
    molecule::freeNucleotideTemplates();
    app().workspace.services().documents->disposeDocument(library.document);
  }
  library = builder::KitLibrary{};
  if (pools) molecule::closeGLX(pools);
  pools = nullptr;
}

void SetUpKitLibrary(builder::kit::ModelKit* kit) {
  if (!kit) return;
  LibraryStore& store = kitStore();
  if (!store.library.list) {
    store.library.clipboards = app().workspace.settings().mainPreferences.clipboardSlots;
    store.library.smiles = app().workspace.settings().mainPreferences.smilesSlots;
    store.pools = app().workspace.openView();
    if (!store.pools || builder::MakeLibraryList(store.library, store.pools) != 0) store.release();
  }
  kit->setLibrary(store.library.list ? &store.library : nullptr);
  kit->ShowModelKitModalButtons(app().workspace.settings().mainPreferences.modelModalButtons != 0);
  // The kit goes with the main window; the library with it.
  QObject::connect(kit, &QObject::destroyed, [] { kitStore().release(); });
  ModelKitFollowMolecule();
}

builder::KitLibrary* kitLibrary() { return kitStore().library.list ? &kitStore().library : nullptr; }

void ModelKitFollowMode(OSType mode) {
  char m[4];
  modeChars(mode, m);
  // The kit asks for the add mode only when it is not the mode: it must know every switch.
  std::memcpy(app().building.context.mode.mainMode, m, 4);
  builder::kit::ModelKit* kit = modelKit();
  if (!kit) return;
  kit->ClearModelKitModalButtons();
  kit->SetModelKitModalButtons(m);
  ModelKitFollowMolecule();
}

void ModelKitFollowMolecule() {
  builder::kit::ModelKit* kit = modelKit();
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!kit || !m) return;
  const bool hasAtoms = m->mainStructure && m->mainStructure->centerCount > 0;
  kit->EnableModelKitModalButtons(hasAtoms, MinimizerRunning());
}

int BuilderEditCopy(OSType id, unsigned modifiers) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  const bool cut = id == fourCC("cut ");
  if (!m || (cut && !buildMode(app().mode)) || MinimizerRunning()) return kErrNotHandled;
  viewer::ViewerGLX* v = w->view()->view();
  const Picks picks = picksOf(v);
  // A selection box shown is the selection, and the picture draws what the view draws. Without
  // one the picture holds the current molecule only, all of it taken when nothing is picked.
  const bool box = v->antsShown != 0;
  const unsigned char drawn = v->currentListOnly;
  if (!box) v->currentListOnly = 1;
  // The picture first: it shows the structure before a cut takes it away.
  QGuiApplication::clipboard()->setImage(captureView(app().workspace.settings().mainPreferences.clipresolution, false));
  v->currentListOnly = drawn;
  std::vector<CenterRecord*> marked;
  const int atomsBefore = m->mainStructure ? m->mainStructure->centerCount : 0;
  if (cut) {
    // The atoms about to go leave the view's picks first; their marks still say what to take.
    marked = builder::markedAtoms(m);
    ForgetBuilderPicks();
    qv::viewer::clearPickStack(v);
    for (CenterRecord* a : marked) a->pickMark = a;
  }
  const int st = builder::BuilderCopyStructure(kitLibrary(), app().building.scrap, m, modifiers, cut,
                                               !box && !picks.anyAtomOrResidue, picks.residues.data(),
                                               static_cast<int>(picks.residues.size()));
  if (cut) {
    KillAnts(v);
    builder::clearAllMarks(m);
    // An empty selection cuts nothing and leaves the document as it was.
    if (!m->mainStructure || m->mainStructure->centerCount != atomsBefore) modelEdited(m);
  } else {
    // The selection is what the view's picks say, as before the copy.
    builder::clearAllMarks(m);
    for (CenterRecord* a : picks.atoms) a->pickMark = a;
  }
  if (builder::kit::ModelKit* kit = modelKit(); kit && kit->isVisible()) kit->afterClipboardCopy();
  w->refresh();
  return st;
}

int BuilderSelectAll() {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || !m->mainStructure) return kErrNotHandled;
  viewer::ViewerGLX* v = w->view()->view();
  qv::viewer::clearPickStack(v);
  for (CenterRecord* a : builder::SelectSegment(m->mainStructure)) {
    viewer::element e;
    e.kind = kPickAtom;
    e.object = a;
    pushPickStack(v, &e);
  }
  w->view()->update();
  return 0;
}

namespace {
// Atoms stacked on the view's picks and marked, as the fragment and residue items select them.
void stackAtoms(const std::vector<CenterRecord*>& atoms) {
  MainWindow* w = app().mainWindow;
  if (!w) return;
  viewer::ViewerGLX* v = w->view()->view();
  for (CenterRecord* a : atoms) {
    bool stacked = false;
    for (const viewer::element* e = v->pickStackHead; e && !stacked; e = e->next) stacked = e->kind == kPickAtom && e->object == a;
    if (stacked) continue;
    viewer::element e;
    e.kind = kPickAtom;
    e.object = a;
    pushPickStack(v, &e);
  }
  w->view()->update();
}
// The atom's fragment, marked; a molecule read from a file has its fragments worked out only
// once it is edited, so without one the atoms bonded to it, directly or through others.
std::vector<CenterRecord*> fragmentOf(CenterRecord* atom) {
  if (atom->fragment) return builder::SelectSegment(atom->fragment);
  std::vector<CenterRecord*> out{atom};
  std::unordered_set<const CenterRecord*> seen{atom};
  for (size_t k = 0; k < out.size(); ++k)
    for (int i = 0; i < out[k]->linkCount; ++i) {
      const LinkRecord* l = out[k]->links[i];
      CenterRecord* b = l->center1 == out[k] ? l->center2 : l->center1;
      if (b && seen.insert(b).second) out.push_back(b);
    }
  for (CenterRecord* a : out) a->pickMark = a;
  return out;
}
}  // namespace

void addSelectItems(QMenu& menu, CenterRecord* atom, ResidueRecord* residue) {
  menu.addSeparator();
  QObject::connect(menu.addAction("Select Fragment"), &QAction::triggered, [atom] { stackAtoms(fragmentOf(atom)); });
  if (residue)
    QObject::connect(menu.addAction(QString::fromStdString(builder::residueEntryText(residue))), &QAction::triggered,
                     [residue] { stackAtoms(builder::SelectResidueCenters(residue)); });
}

int BuilderPaste() {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || !buildMode(app().mode) || !currentCommandState().writable || MinimizerRunning()) return kErrNotHandled;
  ViewerWidget* view = w->view();
  viewer::ViewerGLX* v = view->view();
  double centre[3] = {0, 0, 0};
  viewer::ViewedMolecule* mv = nullptr;
  if (v->molecules)
    for (auto& each : v->molecules->views)
      if (each->molecule == m) mv = each.get();
  if (mv) Set2Dto3DPoint(v, mv, short(view->width() / 2), short(view->height() / 2), centre);
  const int st = builder::AddPastedFragment(app().building.scrap, m, centre);
  if (st < 0) {
    QApplication::beep();
    return 0;
  }
  modelEdited(m);
  // The mode's message again: a molecule that was empty has atoms now.
  std::string info, message;
  if (InitInfoMessage(app().modeIndex, m->mainStructure ? m->mainStructure->centerCount : 0, info, message) == 0) {
    w->statusBarWidget()->setMessage(QString::fromStdString(message));
    w->statusBarWidget()->setInfo(QString::fromStdString(info));
  }
  w->refresh();
  return 0;
}

bool scrapHoldsStructure() { return !app().building.scrap.empty(); }

void InstallLabelDefaults() {
  molecule::LabelFontDefault& d = molecule::defaultLabelFont();
  std::snprintf(d.name, sizeof d.name, "%s", app().workspace.settings().moleculeLabelFont.name.c_str());
  d.size = app().workspace.settings().moleculeLabelFont.size;
  appcore::labelPaletteHooks().storeDefaultFont = storeLabelDefault;
}

int ShowLabelPalette() {
  ListEntry* e = app().current;
  MoleculeRecord* m = currentMolecule();
  if (!e || !m || !app().mainWindow) return kErrNotHandled;
  LabelPaletteTarget& labels = app().building.labels;
  labels.palette = labelpalette::LabelPalette::ShowLabelPaletteNib(app().mainWindow);
  labels.palette->commandSent = [](const char*) {
    if (app().mainWindow) app().mainWindow->refresh();
  };
  labels.list = e->list.record();
  labels.molecule = m;
  labels.palette->setTarget(e->list.record(), m);
  return 0;
}

void LabelPaletteFollowCurrent() {
  LabelPaletteTarget& labels = app().building.labels;
  if (!labels.palette || !labels.palette->isVisible()) return;
  ListEntry* e = app().current;
  MoleculeRecord* m = currentMolecule();
  MoleculeList* list = e ? e->list.record() : nullptr;
  labels.list = list;
  labels.molecule = m;
  labels.palette->followTarget(list, m);
}

void SetLabelPaletteDefaultPane(int pane) { labelpalette::LabelPalette::SetLabelPaletteNibDefaultPane(pane); }

}  // namespace qv::shell
