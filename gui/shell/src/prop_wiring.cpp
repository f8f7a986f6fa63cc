// The property palette in the application: what it reads of the main view's pick and the list's
// document, the pane a click asks for, and the palette following the current molecule.
#include <QApplication>

#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/scene.h"
#include "qv/shell/surface_wiring.h"
#include "qv/shell/windows.h"
#include "qv/appcore/app_prefs.h"
#include "qv/documents/list_doc.h"
#include "qv/plot/plot_panes.h"
#include "qv/spreadsheet/prop_palette.h"

using qv::appcore::ReadWindowPosPrefs;
using qv::appcore::WriteWindowPosPrefs;
using qv::molecule::CenterRecord;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::kErrNotHandled;
using qv::viewer::ViewedMolecule;
using qv::viewer::element;
using qv::viewer::getStackLabels;
using qv::viewer::kPickAtom;

namespace qv::shell {

namespace {

const MoleculeRecord* gPropMolecule = nullptr;

MoleculeRecord* viewMolecule() {
  MainWindow* w = app().mainWindow;
  return w && w->scene() ? w->scene()->currentModel() : nullptr;
}

viewer::_glx* mainGlx() {
  MainWindow* w = app().mainWindow;
  return w ? w->view()->view() : nullptr;
}

ViewedMolecule* viewOf(const MoleculeRecord* m) {
  viewer::_glx* v = mainGlx();
  if (!v || !v->molecules || !m) return nullptr;
  for (auto& mv : v->molecules->views)
    if (mv->molecule == m) return mv.get();
  return nullptr;
}

// The molecule's picked atoms, first picked first (the stack holds the newest on top).
std::vector<CenterRecord*> pickedAtomsOf(MoleculeRecord* m) {
  std::vector<CenterRecord*> atoms;
  viewer::_glx* v = mainGlx();
  if (!v) return atoms;
  for (element* e = v->pickStackHead; e; e = e->next)
    if (e->kind == kPickAtom && e->object && static_cast<CenterRecord*>(e->object)->molecule == m)
      atoms.insert(atoms.begin(), static_cast<CenterRecord*>(e->object));
  return atoms;
}

const DocInfo* documentOfMolecule(MoleculeRecord* m) {
  for (const auto& e : app().lists)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.molecule(i) == m) return e->doc;
  return nullptr;
}

// The pane a pick shows: several picked atoms are a selection of their own.
int paneKindOf(MoleculeRecord* m) {
  if (pickedAtomsOf(m).size() > 1) return spreadsheet::kSelectedItemsPaneKind;
  const ViewedMolecule* mv = viewOf(m);
  return mv ? mv->currentPick.kind : 0;
}

}  // namespace

void InstallPropPalette() {
  spreadsheet::PropPaletteHooks h;
  h.currentMolecule = viewMolecule;
  h.pickedKind = paneKindOf;
  h.pickedAtoms = pickedAtomsOf;
  h.pickLabels = [](MoleculeRecord*) {
    std::string text;
    if (viewer::_glx* v = mainGlx()) getStackLabels(v, text);
    return text;
  };
  h.documentOf = documentOfMolecule;
  h.passCommand = [](OSType id) { QuorvelCommandHandler(id); };
  h.clearMainFocus = [] {
    if (app().mainWindow && app().mainWindow->view()->hasFocus()) app().mainWindow->view()->clearFocus();
  };
  h.eventTarget = [] { return QuorvelEventTarget(); };
  h.readPosition = [](QPoint* at) {
    int t, l, b, r;
    if (!ReadWindowPosPrefs("Prop", t, l, b, r)) return false;
    *at = QPoint(l, t);
    return true;
  };
  h.writePosition = [](QRect g) {
    WriteWindowPosPrefs("Prop", g.top(), g.left(), g.bottom() + 1, g.right() + 1);
  };
  InstallSurfacePropPane(h);
  spreadsheet::SetPropPaletteHooks(std::move(h));
  // The plot and curve panes offer the sheet's columns, as its window shows them.
  plot::SetPlotPaneHooks({[](molecule::MoleculeList* list) {
    std::vector<std::string> titles;
    for (const auto& e : app().lists)
      if (list && e->list.record() == list)
        for (const auto& c : e->list.docs().sheet.columnTitles)
          if (!c.name.empty()) titles.push_back(c.name);
    return titles;
  }});
  plot::RegisterPlotPanes();
}

int ShowProperties() {
  if (!viewMolecule() || !app().mainWindow) return kErrNotHandled;
  gPropMolecule = viewMolecule();
  return spreadsheet::ShowPropPalette(app().mainWindow) ? 0 : kErrNotHandled;
}

void RequestPropPaneForPick() {
  MoleculeRecord* m = viewMolecule();
  if (m) spreadsheet::setVisiblePropPane(m, paneKindOf(m));
}

void PropPaletteFollowCurrent() {
  if (!spreadsheet::propPaletteRecord().window) return;
  MoleculeRecord* m = viewMolecule();
  if (!m) {
    // Without a current molecule the palette goes.
    gPropMolecule = nullptr;
    spreadsheet::HandleSwapPropPaneEvent(nullptr, 0);
    return;
  }
  if (m == gPropMolecule) return;
  gPropMolecule = m;
  spreadsheet::HandleSwapPropPaneEvent(m, paneKindOf(m));
}

}  // namespace qv::shell
