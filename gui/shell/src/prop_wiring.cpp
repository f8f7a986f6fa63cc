// The property palette in the application: what it reads of the main view's pick and the list's
// document, the pane a click asks for, and the palette following the current molecule.
#include <unistd.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "qv/appcore/app_prefs.h"
#include "qv/appcore/file_access.h"
#include "qv/appcore/modes.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/jobs/result_warning.h"
#include "qv/plot/plot_panes.h"
#include "qv/qtgui/alerts.h"
#include "qv/sheet/molecule_pane.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/list_model.h"
#include "qv/shell/scene.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/surface_wiring.h"
#include "qv/shell/windows.h"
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

MoleculeRecord* viewMolecule() {
  MainWindow* w = app().mainWindow;
  return w && w->scene() ? w->scene()->currentModel() : nullptr;
}

viewer::ViewerGLX* mainGlx() {
  MainWindow* w = app().mainWindow;
  return w ? w->view()->view() : nullptr;
}

ViewedMolecule* viewOf(const MoleculeRecord* m) {
  viewer::ViewerGLX* v = mainGlx();
  if (!v || !v->molecules || !m) return nullptr;
  for (auto& mv : v->molecules->views)
    if (mv->molecule == m) return mv.get();
  return nullptr;
}

// The molecule's picked atoms, first picked first (the stack holds the newest on top).
std::vector<CenterRecord*> pickedAtomsOf(MoleculeRecord* m) {
  std::vector<CenterRecord*> atoms;
  viewer::ViewerGLX* v = mainGlx();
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

// The molecule's document of the list that shows it.
const documents::MolDoc* molDocOf(const MoleculeRecord* m) {
  for (const auto& e : app().lists)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.molecule(i) == m) return e->list.document(i);
  return nullptr;
}

// Hill order: carbon, hydrogen, then the other elements alphabetically (alphabetically
// throughout without carbon); each count after its symbol when above one.
std::string formulaOf(const MoleculeRecord* m) {
  std::map<std::string, int> counts;
  const molecule::StructureRecord* s = m ? m->mainStructure : nullptr;
  for (int i = 0; s && i < s->centerCount; ++i) {
    const int z = s->centers[i]->atomicNumber;
    const char* symbol = z > 0 ? molecule::elementSymbol(z) : nullptr;
    if (symbol && *symbol) ++counts[symbol];
  }
  if (counts.empty()) return "---";
  std::string out;
  auto put = [&](const std::string& symbol) {
    auto it = counts.find(symbol);
    if (it == counts.end()) return;
    out += symbol;
    if (it->second > 1) out += std::to_string(it->second);
    counts.erase(it);
  };
  if (counts.count("C")) {
    put("C");
    put("H");
  }
  while (!counts.empty()) put(counts.begin()->first);
  return out;
}

// What the molecule pane shows beyond the record: the dipole of the molecule's last results,
// the set-up's charge, the formula and the document's lock.
sheet::MoleculePaneFacts moleculeFactsOf(MoleculeRecord* m) {
  sheet::MoleculePaneFacts f;
  const documents::MolDoc* d = molDocOf(m);
  if (d) {
    f.hasDipole = d->results.dipole.present;
    const double* v = d->results.dipole.vector;
    f.dipole = d->results.dipole.magnitude > 0 ? d->results.dipole.magnitude : std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    f.totalCharge = d->setup.charge;
    f.ownsFile = !d->path.empty() && ::access(d->path.c_str(), W_OK) == 0;
    if (qv::jobs::IsResultWarning(d->setup.retReason)) f.resultWarning = d->setup.retReason;
    f.solvationAsked = (d->setup.propin.options[0] & formats::kPropSolvent) != 0;
  }
  f.showDipole = DipoleSwitchOn(m);
  f.formula = formulaOf(m);
  if (const DocInfo* doc = documentOfMolecule(m)) {
    if (doc->readOnlyFlags & molecule::kReadOnlyInUse) f.lockState = 2;
    else if (doc->readOnlyFlags || (d && d->readOnly)) f.lockState = 1;
  }
  return f;
}

ListEntry* entryOfMolecule(const MoleculeRecord* m, int* index) {
  for (const auto& e : app().lists)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.molecule(i) == m) {
        if (index) *index = i;
        return e.get();
      }
  return nullptr;
}

bool everyMoleculeLocked(const ListEntry* e) {
  for (int i = 0; i < e->list.count(); ++i)
    if (!e->list.document(i)->readOnly) return false;
  return true;
}

// The molecule pane's lock box: the owner's write bits of the molecule's file, and of the list's
// file once every molecule is locked (or no longer all are).
void lockMoleculeFile(MoleculeRecord* m, bool lock) {
  int i = 0;
  ListEntry* e = entryOfMolecule(m, &i);
  documents::MolDoc* d = e ? e->list.document(i) : nullptr;
  if (!e || !d || !e->doc) return;
  // A job holds the file: the box is inactive, and nothing changes here either.
  if (e->doc->readOnlyFlags & molecule::kReadOnlyInUse) return;
  const std::string listFile = listFileOfPackage(e->list.packagePath());
  const molecule::FSRef listRef(listFile);
  if (lock) {
    const bool unsaved = e->list.changed(i) || (m->changeFlags & 0xFFF) != 0;
    if (const sheet::LockRefusal r = sheet::lockRefusal(moleculeName(m), unsaved); !r.message.empty()) {
      qtgui::NewCenteredAlert(qtgui::kNoteAlert, r.message, r.detail, "OK", "", "", 0);
      return;
    }
    const molecule::FSRef ref(d->path);
    if (d->path.empty() || appcore::SetFileReadOnly(&ref, true) != 0) {
      qtgui::NewCenteredAlert(qtgui::kNoteAlert, "This file can't be locked.", "", "OK", "", "", 0);
      return;
    }
    d->readOnly = true;
    if (everyMoleculeLocked(e) && e->doc->readOnlyFlags == 0 && !e->list.packagePath().empty() &&
        appcore::SetFileReadOnly(&listRef, true) == 0)
      e->doc->readOnlyFlags |= molecule::kReadOnlyChosen;
    if (appcore::ModeCanInvalidateArchiveCode(app().mode)) switchMainMode(molecule::fourCC("View"));
  } else {
    const molecule::FSRef ref(d->path);
    if (d->path.empty() || appcore::SetFileReadOnly(&ref, false) != 0 ||
        ::access(d->path.c_str(), W_OK) != 0) {
      qtgui::NewCenteredAlert(qtgui::kNoteAlert, "This file can't be unlocked.", "", "OK", "", "", 0);
      return;
    }
    d->readOnly = false;
    if (!everyMoleculeLocked(e) && !e->list.packagePath().empty() &&
        appcore::SetFileReadOnly(&listRef, false) == 0 && ::access(listFile.c_str(), W_OK) == 0)
      e->doc->readOnlyFlags &= ~molecule::kReadOnlyChosen;
  }
  RefreshSheetWindows();
  PropPaletteRefillLater();
  if (app().mainWindow) app().mainWindow->refresh();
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
    if (viewer::ViewerGLX* v = mainGlx()) getStackLabels(v, text);
    return text;
  };
  h.documentOf = documentOfMolecule;
  h.moleculeFacts = moleculeFactsOf;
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
  h.pickedObject = [](MoleculeRecord* m) -> void* {
    const ViewedMolecule* mv = viewOf(m);
    return mv ? mv->currentPick.object : nullptr;
  };
  h.chooseElement = [](QPoint at) { return PopUpPeriodicMenu(at.x(), at.y()); };
  // A measuring mode with its numeric entry active shows the constraint's value as it is typed.
  h.constraintValueTyped = [](double value) {
    const OSType mode = app().mode;
    MainWindow* w = app().mainWindow;
    if (!w || (mode != molecule::fourCC("Dist") && mode != molecule::fourCC("Angl") &&
               mode != molecule::fourCC("Dihd")))
      return;
    StatusBar* bar = w->statusBarWidget();
    if (!bar || bar->numericalEditState() <= 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    bar->valueBox()->setText(QString::fromUtf8(text));
  };
  h.moleculeEdited = [](MoleculeRecord* m) { modelEdited(m); };
  h.switchDipole = [](MoleculeRecord* m) {
    SetDipoleSwitch(m, !DipoleSwitchOn(m));
    ShowDipoleOf(viewOf(m), molDocOf(m));
    if (app().mainWindow) app().mainWindow->view()->update();
  };
  h.lockMolecule = lockMoleculeFile;
  InstallSurfacePropPane(h);
  // The plot and curve panes offer the sheet's columns, as its window shows them.
  plot::RegisterPlotPanes(h, {[](molecule::MoleculeList* list) {
                            std::vector<std::string> titles;
                            for (const auto& e : app().lists)
                              if (list && e->list.record() == list)
                                for (const auto& c : e->list.docs().sheet.columnTitles)
                                  if (!c.name.empty()) titles.push_back(c.name);
                            return titles;
                          }});
  app().aux.propPaletteHooks = std::move(h);
}

int ShowProperties() {
  if (!viewMolecule() || !app().mainWindow) return kErrNotHandled;
  app().aux.propMolecule = viewMolecule();
  return spreadsheet::ShowPropPalette(app().aux.propPaletteHooks, app().mainWindow) ? 0 : kErrNotHandled;
}

void RequestPropPaneForPick() {
  MoleculeRecord* m = viewMolecule();
  if (m) spreadsheet::setVisiblePropPane(m, paneKindOf(m));
}

// A molecule read again may take the freed record's address: compared by address alone, the
// palette would go on showing the results of before.
void PropPaletteRefillLater() { app().workspace.forgetCurrent(); }

void PropPaletteFollowCurrent() {
  if (!spreadsheet::propPaletteRecord().window) return;
  MoleculeRecord* m = viewMolecule();
  if (!m) {
    // Without a current molecule the palette goes.
    app().aux.propMolecule = nullptr;
    spreadsheet::HandleSwapPropPaneEvent(nullptr, 0);
    return;
  }
  app().aux.propMolecule = m;
  spreadsheet::HandleSwapPropPaneEvent(m, paneKindOf(m));
}

}  // namespace qv::shell
