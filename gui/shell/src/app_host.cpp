// What the model's lists ask of the application: the status bar, redraws, the interactive
// minimiser, progress, and the molecule documents behind the list molecules.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "qv/sheet/list_sheet.h"
#include "qv/documents/list_doc.h"
#include "qv/builder/minimizer.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/properties.h"
#include "qv/formats/model_text.h"
#include "qv/shell/list_model.h"
#include "qv/calc/setup.h"
#include "qv/jobs/keywords.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/file_access.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/shell/app.h"
#include "qv/shell/progress.h"
#include "qv/shell/scene.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/surface_wiring.h"
#include "qv/shell/windows.h"
#include "qv/molecule/lists.h"

using qv::appcore::ComposeDisplayNameFromFSRef;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::textbuf::AddLineToQVString;
using qv::textbuf::QVStringBuf;

namespace qv::shell {

namespace {

documents::MolDoc* docOf(const MoleculeRecord* m) {
  const molecule::DocInfo* d = molecule::moleculeDocument(m);
  return d ? static_cast<documents::MolDoc*>(d->hostData) : nullptr;
}

ListEntry* entryOfRecord(const MoleculeList* list) {
  for (const auto& e : app().lists)
    if (e->list.record() == list) return e.get();
  return nullptr;
}

std::vector<std::string> splitOn(const std::string& text, char c) {
  std::vector<std::string> out;
  std::string w;
  for (char x : text) {
    if (x == c) {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += x;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// The job line with its task word replaced by the task's (the calculation dialog's names and
// words); every other word kept in its place. Unchanged for a task without a word.
std::string keywordsWithTask(const std::string& line, const char* task) {
  const std::vector<std::string> names = splitOn(calc::sTaskString, '~');
  const std::vector<std::string> words = splitOn(calc::sTranslatedTaskKeywords, '~');
  std::string out;
  for (size_t i = 0; i < names.size() && i < words.size(); ++i)
    if (names[i] == task) out = words[i];
  if (out.empty()) return line;
  for (const std::string& w : splitOn(line, ' '))
    if (!jobs::IsWordTask(w.c_str())) out += " " + w;
  return out;
}

// The job line without its frequency option ("FREQ", "FREQ=..."); the other words in place.
std::string keywordsWithoutFrequencies(const std::string& line) {
  std::string out;
  for (const std::string& w : splitOn(line, ' ')) {
    if (strncasecmp(w.c_str(), "FREQ", 4) == 0 && (w.size() == 4 || w[4] == '=')) continue;
    out += (out.empty() ? "" : " ") + w;
  }
  return out;
}

OSType modeOf(const char mode[4]) {
  return (OSType(uint8_t(mode[0])) << 24) | (OSType(uint8_t(mode[1])) << 16) | (OSType(uint8_t(mode[2])) << 8) |
         OSType(uint8_t(mode[3]));
}

}  // namespace

// The application's answers to its collections, handed to the workspace.
class ShellServices final : public molecule::DocumentStore,
                            public molecule::ListWindows,
                            public molecule::SheetSink,
                            public molecule::ViewSink,
                            public molecule::StatusSink,
                            public molecule::SetupSink,
                            public molecule::NameLookup {
 public:
  // The pop-up, the slider and the status bar follow the lists at the next turn of the loop, once
  // for however many changes a command made.
  void popupAdd(MoleculeList* list, const char* text) override {
    molecule::ListWindows::popupAdd(list, text);
    refreshLater();
  }
  void popupDelete(MoleculeList* list, int item) override {
    molecule::ListWindows::popupDelete(list, item);
    refreshLater();
  }
  void popupSetText(MoleculeList*, int, const char*) override { refreshLater(); }
  void setAnimationMaximum(MoleculeList*, int) override { refreshLater(); }
  void resizeStatus(MoleculeList*) override { refreshLater(); }
  // The Edit menu's undo item is made each time the menu shows, from the state of the moment.
  void changeUndoMenu(const char*, void*, int) override {}
  void beep() override { QApplication::beep(); }
  void statusMessage(const char* text) override { statusBarText(text); }
  void statusBarText(const char* text) override {
    if (app().mainWindow) app().mainWindow->statusBarWidget()->setMessage(QString::fromUtf8(text ? text : ""));
  }
  void switchMainMode(const char mode[4]) override { shell::switchMainMode(modeOf(mode)); }
  void invalidate(molecule::ViewerGLX*) override {
    if (app().mainWindow) app().mainWindow->view()->update();
  }
  bool expertMode() override { return app().workspace.settings().mainPreferences.expertMode != 0; }
  std::string smilesOf(MoleculeRecord* m) override { return MoleculeSmiles(m); }
  bool nameDatabase(const char* smiles, std::string& name, void** cluster) override {
    return DatabaseNameFor(smiles, name, cluster);
  }
  void setMinimizeState(int running) override {
    if (app().mainWindow) app().mainWindow->statusBarWidget()->setMinimizeState(running ? 0 : 1);
  }
  void listProgress(MoleculeList*, const char* message, int done, int maximum) override {
    if (done >= maximum) {
      DisposeProgressBar(&progress_);
      return;
    }
    if (!progress_) NewProgressBarWithCFString(&progress_, QString::fromUtf8(message ? message : ""), maximum);
    else DisplayCFStringProgressMessage(progress_, QString::fromUtf8(message ? message : ""), maximum);
    if (progress_) SetProgress(progress_, done);
  }
  int openMoleculeFileInList(MoleculeList* list, const char* path, MoleculeRecord** out) override {
    *out = nullptr;
    ListEntry* e = entryOfRecord(list);
    if (!path || !list) return -43;
    if (!e) return openIntoModelList(list, path, out);
    const int before = e->list.count();
    if (int st = readMoleculeFileInto(e->list, path)) return st;
    for (int i = before; i < e->list.count(); ++i) e->list.markChanged(i);
    e->list.markListChanged();
    *out = e->list.molecule(before);
    refreshLater();
    return 0;
  }
  // The spreadsheet window follows the list; a list that goes takes its window with it.
  void redrawSpreadsheet(MoleculeList* list) override {
    if (SheetWindow* w = spreadsheetOf(list)) w->rebuildLater();
  }
  int writeMoleculeFile(molecule::DocInfo* d) override { return shell::writeMoleculeFile(d); }
  int saveStructure(molecule::StructureRecord* s, std::string& text) override { return formats::saveStructureText(s, text); }
  int readStructure(const std::string& text, molecule::StructureRecord* s) override {
    return formats::readStructureText(text, s);
  }
  void disposeDocument(molecule::DocInfo* d) override {
    if (d && d->kind == fourCC("Qlst") && d->content) CloseSpreadsheet(static_cast<MoleculeList*>(d->content));
    molecule::DocumentStore::disposeDocument(d);
  }
  // The sheet's rules that name the molecule name it by its new name.
  void spreadsheetRename(MoleculeList* list, MoleculeRecord*, const char* from, const char* to) override {
    ListEntry* e = entryOfRecord(list);
    if (!e || !from || !to) return;
    auto rewrite = [&](std::vector<documents::SheetCell>& cells) {
      for (documents::SheetCell& c : cells) c.rule = molecule::rewriteFormulaName(c.rule, from, to);
    };
    rewrite(e->list.docs().sheet.columnTitles);
    rewrite(e->list.docs().sheet.calcLabels);
    for (std::vector<documents::SheetCell>& row : e->list.docs().sheet.calcLabelCells) rewrite(row);
    for (int i = 0; i < e->list.count(); ++i)
      if (documents::MolDoc* d = e->list.document(i)) {
        std::vector<documents::SheetCell> own = sheet::ownRulesOf(*d);
        rewrite(own);
        sheet::setOwnRules(*d, std::move(own));
      }
  }
  // The list's undo state: the whole sheet as its text (molecules by their handles, in list
  // order; columns, custom rows and every own rule).
  int saveSpreadsheet(MoleculeList* list, QVStringBuf** out) override {
    ListEntry* e = entryOfRecord(list);
    if (!e) return molecule::SheetSink::saveSpreadsheet(list, out);
    return SetQVString(out, SheetUndoText(e).c_str());
  }
  // The sheet comes back from the text, and the list's molecules with their order.
  int readSpreadsheet(MoleculeList* list, const char* text) override {
    ListEntry* e = entryOfRecord(list);
    if (!e || !text) return 0;
    if (ReadSheetUndoText(e, text)) redrawSpreadsheet(list);
    return 0;
  }
  bool frequencies(const MoleculeRecord* m, std::vector<double>& values, std::vector<std::string>& labels) override {
    return MoleculeFrequencies(m, values, labels);
  }
  void showVibration(MoleculeRecord* m, int mode) override { StartVibration(m, mode); }
  // The task word of the molecule's job line ("Transition State Geometry" after a reaction search).
  void setCalculationTask(MoleculeRecord* m, const char* task) override {
    documents::MolDoc* d = docOf(m);
    if (!d || !task) return;
    d->setup.keywords = keywordsWithTask(d->setup.keywords, task);
  }
  // A new molecule of a list takes over the current one's calculation set-up.
  void copyCalcSetup(const MoleculeRecord* from, MoleculeRecord* to) override {
    const documents::MolDoc* a = docOf(from);
    documents::MolDoc* b = docOf(to);
    if (a && b && a != b) b->setup = a->setup;
  }
  void prepareFrameSetup(const MoleculeRecord* from, MoleculeRecord* to) override {
    copyCalcSetup(from, to);
    documents::MolDoc* d = docOf(to);
    if (!d) return;
    d->setup.keywords = keywordsWithoutFrequencies(keywordsWithTask(d->setup.keywords, "Energy"));
    d->archiveState = -99;
    d->archiveContents = 0;
    d->results.vibrations = {};
    d->results.uvvis = d->results.nmr = false;
    // The source's charges belong to its own geometry.
    if (to) documents::clearChargeProperties(to->mainStructure);
  }
  // The frames swing the molecule whose charges are shown: they keep its charge labels.
  void copyFrameCharges(const MoleculeRecord* from, MoleculeRecord* to) override {
    if (from && to) documents::copyChargeProperties(from->mainStructure, to->mainStructure);
  }

 private:
  // A list the model makes of its own (tautomer candidates) holds molecules of the collection
  // until the application adopts it: the file's molecule is copied into one.
  int openIntoModelList(MoleculeList* list, const char* path, MoleculeRecord** out) {
    documents::MolDoc read;
    read.list.SetStatus(this);
    if (int st = documents::OpenMolDoc(read, path)) return st;
    MoleculeRecord* m = read.molecule();
    if (!m) return -39;
    std::string text;
    if (int st = saveStructure(m->mainStructure, text)) return st;
    MoleculeRecord* made = molecule::CreateMoleculeForList(list, molecule::GetMainGLX());
    if (!made) return -108;
    *out = made;
    if (int st = readStructure(text, made->mainStructure)) return st;
    std::string name;
    const std::string file = path;
    ComposeDisplayNameFromFSRef(&file, name);
    molecule::MoleculeCopyName(made, name.c_str());
    return 0;
  }
  void refreshLater() {
    if (pending_ || !app().mainWindow) return;
    pending_ = true;
    QTimer::singleShot(0, [this] {
      pending_ = false;
      if (app().mainWindow) app().mainWindow->refresh();
    });
  }
  bool pending_ = false;
  ProgRec* progress_ = nullptr;
};

void ShellServicesDelete::operator()(ShellServices* services) const { delete services; }

void connectWorkspace() {
  auto& services = app().run.services;
  if (!services) services.reset(new ShellServices);
  molecule::ListServices s;
  s.documents = services.get();
  s.windows = services.get();
  s.sheet = services.get();
  s.views = services.get();
  s.status = services.get();
  s.setup = services.get();
  s.names = services.get();
  app().workspace.setServices(s);
  // The palettes show the current molecule: each hears of a switch from the workspace, once
  // for the whole run.
  static bool following = false;
  if (following) return;
  following = true;
  app().workspace.followCurrent([](MoleculeRecord*) {
    LabelPaletteFollowCurrent();
    SurfacePaletteFollowCurrent();
    PropPaletteFollowCurrent();
    if (SpectraWindow* w = spectraWindow()) w->follow(true);
  });
}

// A run the model asks for (the reaction search between its constraints): started on the
// minimiser's thread and waited for; one run at a time.
void minimiseAndWait(MoleculeRecord* m) {
  builder::Minimizer& minimizer = app().building.context.minimizer;
  if (!m || minimizer.isMinimizerRunning() || minimizer.StartMinimize(m, nullptr) != 0) return;
  MoleculeRecord* running = minimizer.isMinimizerRunning();
  if (!running) return;
  minimizer.WaitForMinimizer(running);
  modelEdited(running);
}

}  // namespace qv::shell
