// Start-up, the first loop turn, quitting, main modes and the command handler.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "qv/calc/setup.h"
#include "qv/namedb/database.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/shell/app.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/scene.h"
#include "qv/shell/ribbons.h"
#include "qv/shell/sheet_windows.h"
#include "qv/viewer/glx.h"
#include "qv/shell/surface_wiring.h"
#include "qv/shell/windows.h"
#include "qv/movie/view_recorder.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/alerts.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/colors.h"
#include "qv/appcore/debug_log.h"
#include "qv/appcore/file_access.h"
#include "qv/appcore/modes.h"
#include "qv/appcore/open_filter.h"

using qv::appcore::CommandDef;
using qv::appcore::CommandState;
using qv::appcore::CommandStatus;
using qv::appcore::ComposeDisplayNameFromFSRef;
using qv::appcore::InfoFacts;
using qv::appcore::InitInfoMessage;
using qv::appcore::OpenType;
using qv::appcore::WriteWindowPosPrefs;
using qv::appcore::closeDebugLog;
using qv::appcore::commandStatus;
using qv::appcore::findCommand;
using qv::appcore::getColors;
using qv::appcore::getMainPreferences;
using qv::appcore::isDocumentFolder;
using qv::appcore::kMainModeInfo;
using qv::appcore::log_msg;
using qv::appcore::modeIndexOf;
using qv::appcore::openDebugLog;
using qv::appcore::openFilterAccepts;
using qv::appcore::openTypes;
using qv::molecule::CenterRecord;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::StructureRecord;
using qv::molecule::fourCC;
using qv::molecule::kCenterFrozen;
using qv::molecule::kErrCancelled;
using qv::molecule::kErrFileNotFound;
using qv::molecule::kErrNotHandled;
using qv::qtgui::NewCenteredAlert;
using qv::qtgui::kStopAlert;

namespace qv::shell {

namespace {

// Opens the paths in order and stops at the first failure, returning its status; documents opened
// before it stay open. With skipCancelled, as the open dialog passes it, a cancelled file is
// passed over and the rest still open. Without it a cancel counts as a failure and goes to
// FriendlyError too. Both exits refresh the window, because earlier paths may already have changed
// what it shows.
int openPaths(const std::vector<std::string>& paths, bool skipCancelled) {
  for (const std::string& p : paths) {
    DocInfo* doc = nullptr;
    const int st = OpenDocument(&doc, p);
    if (st == kErrCancelled && skipCancelled) continue;
    if (st) {
      std::string name;
      ComposeDisplayNameFromFSRef(&p, name);
      FriendlyError(st, name, "opened");
      if (app().mainWindow) app().mainWindow->refresh();
      return st;
    }
  }
  if (app().mainWindow) app().mainWindow->refresh();
  return 0;
}

// The executable's folder.
std::string imagePath() {
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. A result
  // of /opt/qv/bin/shell is cut at its last slash to /opt/qv/bin. Failure gives an empty string,
  // which InitializeApplication turns into an error.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

}  // namespace

// Prepares settings, services and environment before a window exists; DoAEOpenApplication makes
// the windows later. The only failure it reports is an executable whose folder cannot be found,
// and by then the kinds, workspace and preferences are already set up.
int InitializeApplication() {
  // Numbers in files and preferences are written with a point whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  registerAppKinds();
  connectWorkspace();
  getMainPreferences(app().workspace.settings());
  UseStoredRadii();
  InstallLabelDefaults();
  // The debug-log switch is a suite setting, shared with the runners and the monitor.
  const std::string logPath = qv::prefs::getString(qv::prefs::kSuiteDomain, "FEXactionDebug").value_or("");
  if (!logPath.empty()) openDebugLog(logPath);
  // The folder is the base for QUOR_EXEC below. The final 0 given to setenv keeps a value that is
  // already in the environment, so a user's own setting wins.
  const std::string exe = imagePath();
  if (exe.empty()) return kErrFileNotFound;
  ::setenv("QUOR_EXEC", (exe + "/../SharedSupport/").c_str(), 0);
  // Alt held at start turns on expert mode. This has to follow getMainPreferences, which fills the
  // same settings and could otherwise put the stored value back.
  if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) app().workspace.settings().mainPreferences.expertMode = 1;
  getColors();
  app().eventTarget = QuorvelEventTarget();
  SubmitOptionsSetDefault();
  // The monitor relays job news to this server; without it the application still runs.
  RawMakeTCPServerSocketForCarbonApp();
  return 0;
}

// Builds the user interface once; a second call sees the main window and returns at once.
// DoAEOpenDocuments relies on this when documents arrive before the windows exist.
int DoAEOpenApplication() {
  if (app().mainWindow) return 0;
  // Running jobs report to every registered application; the result is not needed to go on.
  EstablishFEMonitorConnection();
  app().mainWindow = new MainWindow;
  app().mainWindow->show();
  app().palette = new MainPalette;
  app().palette->show();
  app().started = true;
  StartDatabase();
  // This has to come after both windows are made: switchMainMode returns without doing anything
  // when there is no main window, and it sets the palette's buttons only if the palette exists.
  switchMainMode(fourCC("View"));
  app().mainWindow->refresh();
  return 0;
}

// Makes the windows first when needed, so documents given at launch have somewhere to show. A
// start-up error is returned before any path is tried.
int DoAEOpenDocuments(const std::vector<std::string>& paths) {
  if (!app().mainWindow)
    if (int st = DoAEOpenApplication()) return st;
  return openPaths(paths, false);
}

// Quits in two stages. Closing the documents can fail or be refused, and then the application goes
// on with nothing torn down. Once that has passed, the database, windows and job control are
// released and the event loop is asked to end.
int DoAEQuitApplication() {
  if (app().quitting) return 0;
  if (int st = CloseAllDocuments()) {
    if (app().mainWindow) app().mainWindow->refresh();
    return st;
  }
  // Set only after every document has closed, so a quit that was refused can be asked for again.
  // From here on, a repeated quit returns at once.
  app().quitting = true;
  app().tryingToQuit = true;
  StopDatabase();
  // Window positions are kept per kind for the next run.
  // The main window comes back through setGeometry (its client area); the palette through
  // move(), which places the frame, so its frame's corner is kept (not the client's, a title bar
  // lower at every start).
  for (QWidget* w : {static_cast<QWidget*>(app().mainWindow), static_cast<QWidget*>(app().palette)})
    if (w) {
      // QRect::bottom() and right() name the last pixel inside, so 1 is added to store the edge
      // beyond it: a window at top 100 with height 400 has bottom() 499 and is written as 100 to
      // 500. The positions must be read before the pointers are cleared below.
      QRect g = w->geometry();
      if (w == app().palette) g.moveTopLeft(w->pos());
      WriteWindowPosPrefs(w->objectName().toStdString(), g.top(), g.left(), g.bottom() + 1, g.right() + 1);
    }
  for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  if (app().palette) {
    // deleteLater leaves the deletion to the event loop, so a handler of the window that is still
    // on the stack can finish. The pointer is cleared at once, so code that tests it no longer
    // reaches the dying window.
    app().palette->deleteLater();
    app().palette = nullptr;
  }
  if (app().prefPalette) {
    app().prefPalette->deleteLater();
    app().prefPalette = nullptr;
  }
  if (app().mainWindow) {
    app().mainWindow->deleteLater();
    app().mainWindow = nullptr;
  }
  ReleaseJobControl();
  log_msg("exiting in main DoAEQuitApplication handler\n");
  // Closed after the last log_msg of the quit, so that message still reaches the log.
  closeDebugLog();
  // This only asks the event loop to stop; the function still returns to its caller first.
  QApplication::exit(app().exitCode);
  return 0;
}

namespace {
}  // namespace

// Moves the whole interface to another mode: it tidies up after the old one, records the new one,
// then brings the builder, view, palette, status bar and window into line. It needs the main
// window. Asking for the current mode again is not a shortcut; the steps are run again.
void switchMainMode(OSType mode) {
  AppState& a = app();
  if (!a.mainWindow) return;
  // A minimisation under way ends first; its end brings the mode asked for.
  if (a.mode == fourCC("Mnmz") && mode != fourCC("Mnmz") && DeferModeWhileMinimizing(mode)) return;
  const OSType old = a.mode;
  // Leaving the add mode with an empty molecule discards it, or its list when nothing has atoms.
  if (old == fourCC("Addf") && mode != fourCC("Addf") && a.current) {
    MoleculeRecord* m = currentMolecule();
    if (m && atomCount(m) == 0) {
      // Two cases for an abandoned empty molecule. If no molecule of the list has atoms, the
      // document goes as a whole. If others do, only this one is removed and its neighbour before
      // it becomes current: removing index 2 selects 1, and removing index 0 selects 0.
      if (!a.current->list.hasAtoms()) {
        // A local copy, because DisposeDocument takes the address of the pointer. Nothing after
        // this reads the old list again, since it may be gone with its document.
        DocInfo* doc = a.current->doc;
        DisposeDocument(&doc);
      } else {
        ListMolecules& list = a.current->list;
        const int at = list.current();
        // The view lets go of the molecule before it goes.
        if (a.mainWindow && a.mainWindow->scene()) a.mainWindow->scene()->clear();
        list.remove(at);
        list.markListChanged();
        list.setCurrent(std::max(0, at - 1));
      }
    }
  }
  // Recorded before the calls below, so code they reach that asks for the current mode sees the
  // new one. The old mode is passed on where it is still needed.
  a.mode = mode;
  BuildModeChanged(old, mode);
  GLXSetModelDisplayModeForMode(a.mainWindow->view()->view(), mode);
  const int index = modeIndexOf(mode);
  // A mode without a positive index keeps the previous one, so the kMainModeInfo lookups below use
  // the last valid entry. It must be set before InitCurrentInfoMessage, which reads modeIndex for
  // its text.
  if (index > 0) a.modeIndex = index;
  if (a.palette) a.palette->toggleButtons(kMainModeInfo[a.modeIndex].toolIndex);
  if (StatusBar* s = a.mainWindow->statusBarWidget()) {
    s->setInfoControlsState(kMainModeInfo[a.modeIndex].infoState);
    InitCurrentInfoMessage();
  }
  a.mainWindow->refresh();
  // Entering the minimise mode starts the run on the shown molecule; the mode before it comes
  // back when the run ends. Last, so a run that cannot start switches back over a finished switch.
  if (mode == fourCC("Mnmz") && old != fourCC("Mnmz") && !MinimizerRunning()) app().building.minimizeStart = StartMinimizeMode(old);
}

// Resets the status bar for the current mode and molecule. It collects the facts the message
// depends on, lets InitInfoMessage word them, then clears the value, unit, constraint and folds
// controls, so nothing typed for an earlier mode stays. If no message can be made, the bar is left
// as it was.
void InitCurrentInfoMessage() {
  StatusBar* bar = app().mainWindow ? app().mainWindow->statusBarWidget() : nullptr;
  if (!bar) return;
  const MoleculeRecord* m = currentMolecule();
  InfoFacts facts;
  facts.atoms = atomCount(m);
  if (m && m->mainStructure) {
    const StructureRecord* st = m->mainStructure;
    for (int i = 0; i < st->centerCount; ++i) {
      const CenterRecord* c = st->centers[i];
      if (c->flags & kCenterFrozen) ++facts.frozen;
      // Labels are gathered in atom order. A marked atom without a label still adds an empty
      // entry, so the number of entries equals the number of marked atoms.
      if (c->alignMark) facts.alignLabels.emplace_back(c->label ? c->label : "");
    }
  }
  // Only the first transition in the chain is looked at; destKind 0 there means its destination is
  // not set yet.
  facts.tailPicked = m && m->transitions && m->transitions->destKind == 0;
  std::string info, message;
  if (InitInfoMessage(app().modeIndex, facts, info, message) != 0) return;
  bar->setMessage(QString::fromStdString(message));
  bar->setInfo(QString::fromStdString(info));
  bar->setNumericalEditState(0);
  bar->setConstrainedState(0);
  bar->enableConstrainButton(false);
  bar->valueBox()->clear();
  bar->setUnit(QString());
  bar->setFoldsText(QString());
}

namespace {

// A hydrogen can move to make a tautomer: an N, O or S holds one, and another N, O or S has a
// double or aromatic bond to take it.
bool offersTautomers(const MoleculeRecord* m) {
  const StructureRecord* s = m ? m->mainStructure : nullptr;
  if (!s) return false;
  auto hetero = [](const CenterRecord* a) { return a->atomicNumber == 7 || a->atomicNumber == 8 || a->atomicNumber == 16; };
  // Each atom adds at most one to each count. An amide has N with a hydrogen and O with a double
  // bond: donors 1, acceptors 1, both 0, so it is offered. An imine C=NH has one N that is both:
  // 1, 1, 1, and it is refused because no other atom can take the hydrogen.
  int donors = 0, acceptors = 0, both = 0;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    if (!hetero(a)) continue;
    bool holdsH = false, takes = false;
    for (int k = 0; k < a->linkCount; ++k) {
      const molecule::LinkRecord* l = a->links[k];
      const CenterRecord* o = molecule::otherEnd(l, a);
      // A neighbour flagged as an open valence counts like a hydrogen, so a molecule whose
      // hydrogens are not built out is judged as well.
      holdsH = holdsH || (o && (o->atomicNumber == 1 || (o->flags & molecule::kCenterOpenValence)));
      takes = takes || l->type == molecule::kLinkDouble || l->type == molecule::kLinkAromatic;
    }
    donors += holdsH, acceptors += takes, both += holdsH && takes;
  }
  // Some donor and some other atom that takes its hydrogen.
  return donors > 0 && acceptors > 0 && !(donors == 1 && acceptors == 1 && both == 1);
}

}  // namespace

// Takes a fresh snapshot of everything the command rules depend on. commandStatus judges it, and
// the handlers call it again for the modifier keys, which are read at the moment of the call.
// Without a current list, the list fields keep the defaults of CommandState.
CommandState currentCommandState() {
  CommandState s;
  const AppState& a = app();
  const MoleculeRecord* m = currentMolecule();
  s.haveView = m != nullptr;
  s.atoms = atomCount(m);
  // The null tests sit in the loop condition, so no molecule or no structure simply leaves the
  // counts alone. Heavy means an atomic number above 1.
  for (int i = 0; m && m->mainStructure && i < m->mainStructure->centerCount; ++i) {
    const molecule::CenterRecord* c = m->mainStructure->centers[i];
    const bool frozen = (c->flags & molecule::kCenterFrozen) != 0, heavy = c->atomicNumber > 1;
    s.heavyAtoms += heavy;
    s.frozenAtoms += frozen;
    s.frozenHeavyAtoms += frozen && heavy;
  }
  if (a.current) {
    s.haveDoc = a.current->doc != nullptr;
    s.docKind = a.current->doc ? a.current->doc->kind : 0;
    s.docWritable = a.current->doc && a.current->doc->readOnlyFlags == 0;
    s.writable = s.docWritable;
    s.listCount = a.current->list.count();
    s.listCurrent = a.current->list.current();
    s.animating = a.current->list.animating;
    s.multipleShown = a.current->list.multiple();
    s.listHasStructure = a.current->list.hasAtoms();
    s.listChanged = a.current->list.anyChanged();
    s.spreadsheetDataColumns = SpreadsheetCountDataColumns(a.current->list.record());
    // Delete Molecule takes the selected rows of the list's sheet.
    if (SheetWindow* w = spreadsheetOf(a.current->list.record()); w && w->isVisible()) {
      // Counted only while the sheet is visible, so a selection left in a hidden sheet cannot
      // enable a delete.
      s.selectedRows = w->deletableRows();
      s.spreadsheetFrontWithRows = s.selectedRows > 0;
    }
  }
  for (const auto& e : a.lists)
    if (e->list.hasAtoms()) s.somethingVisible = true;
  // Narrows the flag set above: some list must have atoms, and the current molecule must have them
  // too.
  s.somethingVisible = s.somethingVisible && s.atoms > 0;
  s.mode = a.mode;
  s.style = m ? 3 : -1;
  fillViewCommandState(s);
  s.minimiserRunning = MinimizerRunning();
  s.nameDatabaseLoaded = GetStandardNamesDB() && GetStandardNamesDB()->loaded();
  s.undoRecorded = undoRecorded(&s.undoTitle);
  s.scrapHasStructure = scrapHoldsStructure();
  s.recording = a.mainWindow && a.mainWindow->recorder() && a.mainWindow->recorder()->recording();
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  std::vector<double> freq;
  std::vector<std::string> labels;
  s.vibrations = MoleculeFrequencies(m, freq, labels);
  s.residues = m ? m->residueCount : 0;
  // One finished transition anywhere in the chain is enough; those still being drawn do not count.
  for (const molecule::TransitionRecord* t = m ? m->transitions : nullptr; t; t = t->next)
    if (t->complete) s.reactionArrows = true;
  s.showsRibbons = MoleculeShowsRibbons(m);
  s.plotPicked = ViewPicksPlot();
  s.tautomerCandidate = offersTautomers(m);
  s.shift = mods & Qt::ShiftModifier;
  s.option = mods & Qt::AltModifier;
  return s;
}

namespace {

// Mnmz is left out because it starts and stops a run; the command handler tests for it separately
// and sends both sorts to ModeCommand.
bool isModeCommand(const std::string& c) {
  for (const char* m : {"View", "Dist", "Angl", "Dihd", "Dfpl", "Reac", "Bbnd", "Mbnd", "Dele", "Frez", "Acnf", "Algn",
                        "Taut", "Dfpt", "Addf", "SrDB"})
    if (c == m) return true;
  return false;
}

// The files the formats library and the document layer read, by name.
constexpr const char* kMoleculeFilter =
    "Molecule files (*.sdf *.sd *.mol *.mol2 *.ml2 *.pdb *.ent *.xyz *.smi *.smiles *.can *.skc *.tgf *.mmd "
    "*.mmod *.qmol *.quorvel *.qxf input)";
constexpr const char* kAllFilter = "All files (*)";
constexpr OSType kMoleculeKinds = fourCC("Mol*"), kAllKinds = fourCC("All*");

// The name patterns of a kind of the Show menu; the filter proxy applies the kind's own rules.
QString kindFilter(const OpenType& t) {
  // A kind without its own pattern keeps "*", so the name filter hides nothing and OpenFilterProxy
  // alone decides.
  const char* patterns = "*";
  if (t.type == fourCC("PCss")) patterns = "*.quorvel";
  else if (t.type == fourCC("Qmol")) patterns = "*.qmol";
  else if (t.type == fourCC("Qani")) patterns = "*.qxf";
  else if (t.type == fourCC("Qstp")) patterns = "*.qcol";
  else if (t.type == fourCC("QINP")) patterns = "input";
  else if (t.type == fourCC("QLST")) patterns = "_quorveldir";
  // The finished text is also a key: the open dialog finds the kind again by comparing it with the
  // filter the user picked.
  return QString::fromUtf8(t.menuText) + " (" + patterns + ")";
}

// Lists what the chosen kind can open (the open dialog's Show menu).
class OpenFilterProxy : public QSortFilterProxyModel {
 public:
  // The kind being shown. Changing it does not re-run the filter; the caller must call
  // invalidate() afterwards.
  OSType kind = kMoleculeKinds;

 protected:
  // Called by Qt for each row of the file model. A source that is not a file system model, or a
  // row without a path, is let through rather than hidden.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* fsm = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!fsm) return true;
    // Every file and folder for the name-pattern filters: the patterns choose the files.
    if (kind == kMoleculeKinds || kind == kAllKinds) return true;
    const QString path = fsm->filePath(fsm->index(row, 0, parent));
    // Ordinary folders are always listed (openFilterAccepts), so the dialog can walk through them.
    return path.isEmpty() || openFilterAccepts(kind, path.toStdString());
  }
};

// A document folder is chosen, never entered, whichever way the user goes into it.
class OpenDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // Filled only by choose(). When it is set, showOpenDialog uses it in place of the selected
  // files.
  QString chosenFolder;

  // Catches a document folder that is selected and confirmed with the button. Several selected
  // items go to the base class unchanged.
  void accept() override {
    const QStringList sel = selectedFiles();
    if (sel.size() == 1 && QFileInfo(sel.first()).isDir() && isDocumentFolder(sel.first().toStdString()))
      return choose(sel.first());
    QFileDialog::accept();
  }
  // Ends the dialog through QDialog::done, because QFileDialog::accept in ExistingFiles mode would
  // enter a folder instead of returning it.
  void choose(const QString& dir) {
    chosenFolder = dir;
    QDialog::done(QDialog::Accepted);
  }
};

int showOpenDialog() {
  switchMainMode(fourCC("View"));
  OpenDialog dlg(nullptr, "Open");
  // Qt's own dialog is required: the proxy model and the directoryEntered handling work on its
  // file model, which a native dialog does not use.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setFileMode(QFileDialog::ExistingFiles);
  // Where the last open was made, never inside a document folder (the dialog would start inside
  // a package and take its contents for files to open).
  QString start = app().lastOpenFolder;
  while (!start.isEmpty() && isDocumentFolder(start.toStdString())) start = QFileInfo(start).absolutePath();
  // A remembered folder that is gone falls back to the working directory. That may itself lie
  // inside a document folder, so the climb is repeated, with "/" as its end.
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::currentPath();
  while (isDocumentFolder(start.toStdString()) && start != "/") start = QFileInfo(start).absolutePath();
  dlg.setDirectory(start);
  // The dialog takes ownership in setProxyModel, so there is no delete here.
  auto* proxy = new OpenFilterProxy;
  if (auto v = qv::prefs::getInteger(qv::prefs::kAppDomain, "OpenTypePref")) proxy->kind = static_cast<OSType>(*v);
  dlg.setProxyModel(proxy);
  struct Filter {
    OSType kind;
    QString text;
  };
  // The menu runs from the molecule files through the known kinds to all files. Entries whose text
  // is "-" are separators and make no filter.
  std::vector<Filter> filters{{kMoleculeKinds, kMoleculeFilter}};
  for (const OpenType& t : openTypes())
    if (std::string(t.menuText) != "-") filters.push_back({t.type, kindFilter(t)});
  filters.push_back({kAllKinds, kAllFilter});
  QStringList shows;
  QString current = kMoleculeFilter;
  for (const Filter& f : filters) {
    shows << f.text;
    if (f.kind == proxy->kind) current = f.text;
  }
  dlg.setNameFilters(shows);
  dlg.selectNameFilter(current);
  // The filters are captured by value, and the dialog is the context object, so the connection
  // ends with it. The preference is written only when the kind really changes.
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [proxy, filters](const QString& text) {
    for (const Filter& f : filters)
      if (text == f.text && f.kind != proxy->kind) {
        proxy->kind = f.kind;
        qv::prefs::setValue(qv::prefs::kAppDomain, "OpenTypePref", qv::prefs::Value(static_cast<std::int32_t>(f.kind)));
        qv::prefs::synchronize(qv::prefs::kAppDomain);
        proxy->invalidate();
      }
  });
  // Covers entry by double click or by typing a path, which does not pass through accept().
  QObject::connect(&dlg, &QFileDialog::directoryEntered, &dlg, [&dlg](const QString& dir) {
    if (isDocumentFolder(dir.toStdString())) dlg.choose(dir);
  });
  if (dlg.exec() != QDialog::Accepted) return kErrCancelled;
  std::vector<std::string> paths;
  if (!dlg.chosenFolder.isEmpty()) paths.push_back(dlg.chosenFolder.toStdString());
  else
    for (const QString& f : dlg.selectedFiles()) paths.push_back(f.toStdString());
  // The parent of the first path is remembered: both /home/a/x.mol and the document folder
  // /home/a/d.quorvel give /home/a. It is stored before opening, so a file that fails to open
  // still moves the next dialog there.
  if (!paths.empty()) app().lastOpenFolder = QFileInfo(QString::fromStdString(paths.front())).absolutePath();
  return openPaths(paths, true);
}

// Reads files into the current list instead of opening new documents, and needs such a list. A
// cancelled dialog returns no files and so counts as success. On an error the remaining files are
// skipped, and those read before it stay in the list.
int appendMolecules() {
  ListEntry* e = app().current;
  if (!e) return kErrNotHandled;
  const QStringList files = QFileDialog::getOpenFileNames(nullptr, "Append Molecules", QString(),
                                                          QString(kMoleculeFilter) + ";;" + kAllFilter, nullptr,
                                                          QFileDialog::DontUseNativeDialog);
  for (const QString& f : files) {
    // Marks the newcomers by position: with 3 molecules before and 2 in the file, indexes 3 and 4
    // are marked as changed and the old ones are left alone.
    const int before = e->list.count();
    if (int st = readMoleculeFileInto(e->list, f.toStdString())) {
      FriendlyError(st, f.section('/', -1).toStdString(), "opened");
      return st;
    }
    for (int i = before; i < e->list.count(); ++i) e->list.markChanged(i);
    e->list.markListChanged();
  }
  if (app().mainWindow) app().mainWindow->refresh();
  return 0;
}

}  // namespace

// Turns a mode command into a mode switch. Three commands act differently when their mode is
// already on: Mnmz stops the run, Addf shows the model kit and SrDB shows the browser.
int ModeCommand(OSType id) {
  const CommandDef* def = findCommand(id);
  const std::string c = def ? def->id : "";
  if (c == "Mnmz") {
    // The command of a running minimisation ends it.
    if (MinimizerRunning()) {
      StopMinimize();
      return 0;
    }
    // Set to a refusal first, because switchMainMode returns nothing and writes this field only if
    // it gets as far as starting the run. An early return there is then reported as not handled.
    app().building.minimizeStart = kErrNotHandled;
    switchMainMode(id);
    return app().building.minimizeStart;
  }
  if (c == "Addf" && app().mode == id) return ShowModelKit();
  // Chosen again in the search mode, it brings the browser back.
  if (c == "SrDB" && app().mode == id) return ShowDBBrowser();
  OSType mode = id;
  // Shift turns Dfpt into its variant Dflg; the key is read now, not when the menu was opened.
  if (c == "Dfpt" && currentCommandState().shift) mode = fourCC("Dflg");
  switchMainMode(mode);
  return 0;
}

// The single entry for menu and palette commands. The first matching test wins, so the order
// carries meaning: the sheet window is asked about edit commands before the builder, and the
// specific tests come before the Export menu test.
int QuorvelCommandHandler(OSType id) {
  const CommandStatus st = commandStatus(id, currentCommandState());
  const CommandDef* def = findCommand(id);
  if (!def) return kErrNotHandled;
  // The rules are checked again: a stale menu never acts.
  if ((st.treated && !st.ruleEnabled) || def->need) return kErrNotHandled;
  const std::string c = def->id;
  AppState& a = app();
  ListEntry* e = a.current;
  if (isModeCommand(c) || c == "Mnmz") return ModeCommand(id);
  if (c == "new ") {
    CloseAuxPalettes();
    if (int s = NewListDocument()) return s;
    switchMainMode(fourCC("Addf"));
    return 0;
  }
  if (c == "Nmol") {
    if (!e) return kErrNotHandled;
    // The new molecule is added at the end, so after adding to a list of 3 its index is count() -
    // 1 = 3. The switch to the add mode comes last, when it is already current.
    if (int st = e->list.addEmpty("Untitled", calc::kNewMoleculeKeywords)) return st;
    e->list.markChanged(e->list.count() - 1);
    e->list.markListChanged();
    e->list.setCurrent(e->list.count() - 1);
    switchMainMode(fourCC("Addf"));
    return 0;
  }
  if (c == "open") return showOpenDialog();
  if (c == "Amol") return appendMolecules();
  if (c == "save" || c == "svas") return e ? SaveWithAutoPrompt(e->doc, id) : kErrNotHandled;
  if (c == "clos" || c == "cLst") return e ? CloseCurrentList(id) : 0;
  if (c == "Fwd " || c == "Back") {
    // Stepping is ignored during an animation, which moves the current molecule itself.
    if (e && !e->list.animating) setCurrentMolecule(e, e->list.current() + (c == "Fwd " ? 1 : -1));
    return 0;
  }
  if (c == "Play" || c == "Paus") {
    if (!e) return 0;
    // Playing needs at least two molecules. Pause reaches the same line and gives false.
    e->list.animating = c == "Play" && e->list.count() > 1;
    // Direction starts at 1 only on the last molecule: of five, index 4 gives 1 and index 2 gives
    // 0.
    if (e->list.animating) e->list.direction = e->list.current() == e->list.count() - 1 ? 1 : 0;
    if (a.mainWindow) {
      a.mainWindow->updateAnimation();
      a.mainWindow->refresh();
    }
    return 0;
  }
  if (c == "Sing" || c == "Mult") {
    if (e) e->list.setMultiple(c == "Mult");
    if (a.mainWindow) a.mainWindow->refresh();
    return 0;
  }
  if (c == "Cntr") {
    if (a.mainWindow) a.mainWindow->scene()->fit();
    return 0;
  }
  // With a sheet in front, these commands act on its cells. Were this test lower down, they would
  // reach the builder and change the molecule instead. The cast gives null for other windows, and
  // the commands then fall through.
  if (SheetWindow* w = dynamic_cast<SheetWindow*>(QApplication::activeWindow());
      w && (c == "copy" || c == "past" || c == "cut " || c == "clea" || c == "sall")) {
    if (c == "sall") return w->selectAllCells(), 0;
    const bool done = c == "copy" ? w->copySelection() : c == "past" ? w->pasteClipboard() > 0 : w->cutClear(c == "cut ");
    return done ? 0 : kErrNotHandled;
  }
  if (c == "Dmol") {
    // Uses the sheet of the current list, whether or not its window is active, unlike the edit
    // commands above.
    SheetWindow* w = e ? spreadsheetOf(e->list.record()) : nullptr;
    return w && w->deleteSelectedMolecules() ? 0 : kErrNotHandled;
  }
  if (c == "Rgrs") return ShowRegression();
  if (c == "copy" || c == "cut ") {
    // Without a molecule in the view there is only a picture to copy.
    const int st = BuilderEditCopy(id, currentCommandState().option ? 0x800u : 0u);
    if (st == kErrNotHandled && c == "copy") QGuiApplication::clipboard()->setImage(captureView(app().workspace.settings().mainPreferences.clipresolution, false));
    return st;
  }
  if (c == "sall") return BuilderSelectAll();
  if (c == "past") return BuilderPaste();
  if (c == "Labl") return ShowLabelPalette();
  if (c == "Surf") return ShowSurfacePalette();
  if (c == "Prop") return ShowProperties();
  if (c == "MooV") return ToggleMovieRecording();
  if (def->menu && std::string(def->menu) == "Export") return ExportCommand(id);
  if (c == "undo") return UndoBuilderStep();
  if (c == "clea") {
    // A picked plot goes, not the molecule under it.
    if (ViewPicksPlot()) {
      // Copied by value, so the kind and object stay fixed while the plot is being deleted.
      const viewer::element pick = a.mainWindow->view()->view()->curView->currentPick;
      return DeletePickedPlot(pick.kind, pick.object, false) ? 0 : kErrNotHandled;
    }
    return ClearBuilderMolecule();
  }
  if (c == "Frz " || c == "FrzH" || c == "Thaw" || c == "ThwH") return FreezeCommand(id);
  if (c == "!Con" || c == "Con ") return ConstrainCommand(id);
  if (c == "Tbak" || c == "Tfwd") return TautomerCommand(id);
  if (c == "Tlst") return TautomerListCommand();
  if (c == "Tsch") return TransitionSearchCommand();
  if (c == "Dfld" || c == "aLst") return FoldsAndAlignCommand(id);
  if (c == "Stop") {
    StopMinimize();
    return 0;
  }
  if (c == "Wire" || c == "Blwr" || c == "Tube" || c == "Blsp" || c == "Spfl" || c == "Hide" || c == "Hydr" ||
      c == "HBnd" || c == "sLab" || c == "Ribn" || c == "Gmod" || c == "Cupl")
    return DisplayCommand(id);
  if (c == "Colr") return ShowColors();
  if (c == "Fnd?" || c == "FndN") return FindCommand(id);
  if (c == "page") return ShowPageSetup();
  if (c == "prnt") return printMainView(QString());
  if (c == "pref") return ShowPrefPalette();
  if (c == "abou") return ShowAboutBox();
  if (c == "rNot") return ShowPDFDocument("ReleaseNotes.pdf");
  if (c == "pTab") return ShowPeriodicTable();
  if (c == "Rtrv") return RetrieveByNameCommand();
  if (c == "DBsh") return ShowDBBrowser();
  if (c == "Calc" || c == "Kclc") return ShowCalcDialog(c == "Kclc");
  if (c == "Subm") return currentCommandState().option ? ShowSubmitOptions() : SubmitList(e);
  if (c == "SubO") return ShowSubmitOptions();
  if (c == "Outp") return OpenOutputWindow();
  if (c == "Sprd") return ShowSpreadsheet();
  if (c == "Spct" || c == "Vibr") return ShowSpectra();
  if (c == "Plot") return ShowAddPlot();
  if (c == "Jmon") return ShowMonitor();
  return kErrNotHandled;
}

void debugStr(const std::string& message) {
  // Written to stderr before the alert, so the message is not lost if the alert cannot be shown.
  std::fprintf(stderr, "QuorvelFE: internal error: %s\n", message.c_str());
  NewCenteredAlert(kStopAlert, message,
                   "Please report the message above, and what you were doing, to the Quorvel developers. "
                   "Quorvel KN will now quit.",
                   "Sorry", "", "", 7);
  // Ends the process without running destructors or exit handlers, which could touch state that is
  // already broken. Nothing is saved on this path.
  std::_Exit(70);
}

}  // namespace qv::shell
