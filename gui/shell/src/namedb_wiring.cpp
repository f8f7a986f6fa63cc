// The name database in the application: its worker's events become 'Qvtn' events of the main
// thread; look-ups answer only once the load has finished.
#include "qv/shell/namedb_wiring.h"

#include <dirent.h>

#include <QFileDialog>
#include <QTimer>
#include <memory>

#include "qv/appcore/app_prefs.h"
#include "qv/appcore/debug_log.h"
#include "qv/formats/smiles.h"
#include "qv/molecule/lists.h"
#include "qv/namedb/database.h"
#include "qv/namedb/browser.h"
#include "qv/namedb/browser_options.h"
#include "qv/namedb/mini_browser.h"
#include <QApplication>
#include <QPushButton>
#include "qv/namedb/retrieve_dialog.h"
#include "qv/namedb/entry.h"
#include "qv/shell/list_model.h"
#include "qv/shell/scene.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/events.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/windows.h"

namespace qv::shell {

using molecule::MoleculeRecord;

namespace {

// The database and its browsers, which the application holds.
NameDatabaseWindows& names() { return app().aux.names; }

// Matches ".qvindex" anywhere in an entry's name, so "names.qvindex.1" counts as well. A folder
// that cannot be opened counts as having no index.
bool holdsIndexFile(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) found = found || std::string(e->d_name).find(".qvindex") != std::string::npos;
  ::closedir(d);
  return found;
}

// The callback handed to each NameDatabase. It touches no window: it packs the event into a
// QvEvent and posts it to the application's event target, where HandleDatabaseEvent unpacks all
// kinds but the load's.
void post(const namedb::DatabaseEvent& e) {
  // Values only: the path travels as a handle the main thread resolves.
  if (e.kind == namedb::DatabaseEvent::kLoaded) {
    auto* ev = new qtgui::QvEvent(kEvDatabaseLoaded);
    // The handle is made from the address of loadingPath, not from a local string, because the
    // event is read after this function has returned.
    ev->setParam(kParDatabase, static_cast<std::int64_t>(qtgui::registerHandle(&names().loadingPath, kTagText)));
    qtgui::postQvEvent(QuorvelEventTarget(), ev);
    return;
  }
  // Indexed by the event's kind, so the order here must follow the values of DatabaseEvent's
  // kinds. A new kind needs an entry here and a case in HandleDatabaseEvent.
  static const std::uint32_t kinds[] = {0, kEvDatabaseHits, kEvDatabaseProgress, kEvDatabaseSearchDone,
                                        kEvDatabaseRetrieved, kEvDatabaseRetrieveDone};
  auto* ev = new qtgui::QvEvent(kinds[e.kind]);
  ev->setParam(kParSearchNumber, e.searchNumber);
  ev->setParam(kParVisited, e.visited);
  ev->setParam(kParFirstHit, e.first);
  ev->setParam(kParHitCount, e.count);
  ev->setParam(kParSearchStatus, e.status);
  qtgui::postQvEvent(QuorvelEventTarget(), ev);
}

// The locate dialog: where the database is, not now, or never ask again (which gives up too).
int runLocateDialog(std::string& chosen) {
  // Only cancelling the folder dialog goes round again; each answer to the alert other than Locate
  // leaves with -128.
  for (;;) {
    const int answer = qtgui::NewCenteredAlert(qtgui::kCautionAlert, "The molecule name database could not be found.",
                                               "Without it molecules are not named and cannot be retrieved by name.",
                                               "Locate\u2026", "Not Now", "Don't Ask Again");
    if (answer == 3) {
      // Bit 0 silences this question and the other bits stay as they were: flags of 4 become 5.
      // LoadStandardNames tests the same bit before it asks.
      app().workspace.settings().mainPreferences.alertNagFlags |= 1;
      appcore::SetMainPrefNum(app().workspace.settings().mainPreferences.alertNagFlags, "AlertNagFlags");
      appcore::WriteMainPreferences(app().workspace.settings());
      return -128;
    }
    if (answer != 1) return -128;
    const QString dir = QFileDialog::getExistingDirectory(app().mainWindow, "Locate the Molecule Name Database");
    if (dir.isEmpty()) continue;  // the question comes back
    chosen = dir.toStdString();
    return 0;
  }
}

}  // namespace

// Constructor and destructor are defined here, where the database and browser headers are
// included, because destroying the owned database needs its complete type.
NameDatabaseWindows::NameDatabaseWindows() = default;
NameDatabaseWindows::~NameDatabaseWindows() = default;

// Null until StartDatabase and again after StopDatabase. A non-null result may still be loading,
// so callers that need its contents also test loaded().
namedb::NameDatabase* GetStandardNamesDB() { return names().database.get(); }

// The stored folder is used only while it still holds an index file. If it was moved or emptied,
// the database shipped with the application takes over, and the stored preference is left alone.
std::string DatabaseFolder() {
  const std::string stored = app().workspace.settings().mainPreferences.stdNamesDatabasePath;
  if (!stored.empty() && holdsIndexFile(stored)) return stored;
  return SharedSupportFolder() + "/../Resources/StandardNames_Kestrin.qvdatabase";
}

// The start-up load waits while a modal dialog is up: its end refreshes every window, and its
// locate question would stack on the user's dialog.
static void scheduleLoad(int ms) {
  // The event target is the timer's context, so the load is dropped if that object goes first.
  // While a modal dialog is up the function schedules itself again every 500 ms.
  QTimer::singleShot(ms, QuorvelEventTarget(), [] {
    if (QApplication::activeModalWidget()) return scheduleLoad(500);
    LoadStandardNames(DatabaseFolder(), true);
  });
}

// A second call does nothing while a database exists. The object is there at once, but its load
// starts a second later at the earliest, so look-ups made before then find it not loaded.
void StartDatabase() {
  if (names().database) return;
  names().database = std::make_unique<namedb::NameDatabase>(post, [](const std::string& line) { appcore::log_msg(line); });
  scheduleLoad(1000);
}

void StopDatabase() {
  // The browser was built with a pointer to the database and so must go before it. Deleting it
  // also clears names().browser through its destroyed signal, and a null pointer here is harmless.
  delete names().browser;
  names().database.reset();
}

// Returns the status of the load, or -50 without a database. If the folder has no index and mayAsk
// is set, the user may point to another folder, which is tried in the same way until one is
// accepted or the user gives up.
int LoadStandardNames(const std::string& start, bool mayAsk) {
  if (!names().database) return -50;
  std::string folder = start;
  for (;;) {
    // Set before the load begins, since the loaded event refers to this string by its address.
    names().loadingPath = folder;
    const int st = names().database->LoadStandardNames(folder);
    // Each status but the missing index ends the loop, success and other errors alike; only a
    // missing index is something another folder could cure.
    if (st != namedb::kNoIndexFile) return st;
    if ((app().workspace.settings().mainPreferences.alertNagFlags & 1) || !mayAsk) return namedb::kNoIndexFile;
    std::string chosen;
    // Giving up comes back as -128, which callers can tell apart from kNoIndexFile.
    if (int r = runLocateDialog(chosen)) return r;
    folder = chosen;
  }
}

// The folder is checked before anything is torn down, so a wrong choice returns -43 and leaves the
// database in use untouched.
int ChooseNameDatabase(const std::string& folder) {
  if (!holdsIndexFile(folder)) return -43;
  // Nothing may point into the old database once it goes: the browsers, the molecules' clusters.
  delete names().browser;
  // Its destroyed signal resets names().mini, so the next toggle builds a mini browser over the
  // new database.
  delete MiniDBBrowser();
  for (auto& e : app().lists) {
    molecule::MoleculeList* list = e->list.record();
    // The clusters belong to the old database, so each molecule's pointer is cleared before the
    // reset. DatabaseFinishedLoading fills them again from the new one.
    for (int i = 0; list && i < list->moleculeCount; ++i) list->molecules[i]->nameCluster = nullptr;
  }
  names().database.reset();
  names().database = std::make_unique<namedb::NameDatabase>(post, [](const std::string& line) { appcore::log_msg(line); });
  if (app().mainWindow) app().mainWindow->refresh();
  // Asking is off because the user has just chosen this folder. A missing index is reported as
  // -43, the same code as the check at the top.
  const int st = LoadStandardNames(folder, false);
  return st == namedb::kNoIndexFile ? -43 : st;
}

// Molecules opened before the load ended could not be looked up, so every molecule of every list
// is looked up now and the window is redrawn once at the end.
void DatabaseFinishedLoading() {
  for (auto& e : app().lists) {
    molecule::MoleculeList* list = e->list.record();
    for (int i = 0; list && i < list->moleculeCount; ++i) molecule::LookupMoleculeInNameDatabase(list->molecules[i]);
  }
  if (app().mainWindow) app().mainWindow->refresh();
}

// A null molecule, one without a structure and one with no atoms all give an empty string, and the
// writer is not run for them.
std::string MoleculeSmiles(molecule::MoleculeRecord* m) {
  if (!m || !m->mainStructure || m->mainStructure->centerCount == 0) return {};
  formats::CSmilesWriter writer;
  return writer.PutToSmiles(m);
}

// Returns true only when a cluster was found. If the database is not ready or smiles is null, name
// and *cluster keep their old values; after a real look-up both are written, with a null cluster
// for no match. The cluster stays the database's property.
bool DatabaseNameFor(const char* smiles, std::string& name, void** cluster) {
  if (!names().database || !names().database->loaded() || !smiles) return false;
  const namedb::NameCluster* c = nullptr;
  name = names().database->NameForSmiles(smiles, &c);
  *cluster = const_cast<namedb::NameCluster*>(c);
  return c != nullptr;
}

namespace {
// True only for a current document with no read-only flag set and a current molecule to change.
bool currentDocumentEditable() {
  const ListEntry* e = app().current;
  return e && e->doc && e->doc->readOnlyFlags == 0 && currentMolecule();
}
}  // namespace

namedb::MiniBrowser* MiniDBBrowser() { return names().mini; }

// Made on first use and afterwards only hidden and shown, so one mini browser serves until it is
// destroyed or the database is replaced.
void ToggleMiniDBBrowser() {
  namedb::NameDatabase* db = GetStandardNamesDB();
  if (!db || !app().mainWindow) return;
  if (!names().mini) {
    names().mini = new namedb::MiniBrowser(
        db, [](const namedb::NameEntry* e) { ReplaceWithEntry(currentMolecule(), *e); },
        [](const namedb::NameEntry* e) { ReplaceAllWithTheory(e->theory); }, app().mainWindow);
    // The main window is its parent and may delete it too; this signal clears the pointer
    // whichever way it goes.
    QObject::connect(names().mini, &QObject::destroyed, [] { names().mini = nullptr; });
  }
  if (names().mini->isVisible()) {
    names().mini->hide();
    return;
  }
  SetMiniDBBrowserFromCurrent();
  names().mini->show();
  SetMiniDBBrowserFromCurrent();
}

void SetMiniDBBrowserFromCurrent() {
  if (!names().mini) return;
  MoleculeRecord* m = currentMolecule();
  // The molecule keeps its cluster as an untyped pointer, hence the cast. Without a molecule or a
  // cluster the browser is given null, and the second argument tells it whether replacing is
  // allowed.
  names().mini->setCluster(m ? static_cast<const namedb::NameCluster*>(m->nameCluster) : nullptr, currentDocumentEditable());
}

// The entry is first built in a scratch molecule and turned into structure text, which is then
// read into m. A failure up to that point returns with m unchanged and no undo step recorded.
int ReplaceWithEntry(MoleculeRecord* m, const namedb::NameEntry& entry) {
  namedb::NameDatabase* db = GetStandardNamesDB();
  if (!m || !db || !app().mainWindow) return -50;
  MoleculeRecord stored{};
  if (int st = molecule::initMolecule(&stored, 1)) return st;
  namedb::QVEntryToQmol(*db, entry, &stored);
  std::string text;
  const bool ok = stored.mainStructure && stored.mainStructure->centerCount > 0 && saveStructureText(&stored, text);
  // Freed on both outcomes, before the test of ok; from here on only the text carries the new
  // structure.
  molecule::freeMoleculeData(&stored);
  if (!ok) return -43;
  // The step holds the structure before the change; it is recorded while the view still shows it.
  molecule::editsOf(m).saveUndoGeometry(m);
  molecule::editsOf(m).geometryChange(m, "Undo Replace");
  // The view lets go of the atoms before the molecule is made again.
  if (m == currentMolecule()) app().mainWindow->scene()->clear();
  const int st = restoreStructureText(m, text);
  m->changeFlags |= 0x1;
  modelEdited(m);
  // The old cluster belonged to the replaced structure, so the name is looked up again for the new
  // one.
  molecule::LookupMoleculeInNameDatabase(m);
  app().mainWindow->refresh();
  return st;
}

// Replaces after one confirmation for the whole document. Molecules the database does not know are
// skipped, and the return value is 0 in every case, so it does not tell whether anything changed.
int ReplaceAllWithTheory(const std::string& theory) {
  ListEntry* e = app().current;
  if (!e) return 0;
  if (qtgui::NewCenteredAlert(qtgui::kCautionAlert, "Replace ALL molecules in the current document with database structures?",
                              "", "Replace", "Don't Replace") != 1)
    return 0;
  for (int i = 0; i < e->list.count(); ++i) {
    MoleculeRecord* m = e->list.molecule(i);
    // Looked up afresh, so the choice below rests on the structure as it is now and not on an
    // earlier look-up.
    molecule::LookupMoleculeInNameDatabase(m);
    const auto* c = static_cast<const namedb::NameCluster*>(m->nameCluster);
    if (!c || c->entries.empty()) continue;
    // The first entry stands in when the theory is missing. With entries of theories A and B,
    // asking for B takes the second, while asking for C takes the first.
    const namedb::NameEntry* pick = c->entries[0].get();
    for (const auto& x : c->entries)
      if (x->theory == theory) {
        pick = x.get();
        break;
      }
    ReplaceWithEntry(m, *pick);
  }
  return 0;
}

namedb::DatabaseBrowser* DBBrowser() { return names().browser; }

// Does nothing until the database has loaded. The browser and its connections are made once; later
// calls only show and raise it.
int ShowDBBrowser() {
  namedb::NameDatabase* db = GetStandardNamesDB();
  if (!db || !db->loaded() || !app().mainWindow) return 0;
  if (!names().browser) {
    // The two preference strings read here are the ones the options button writes below, so the
    // keys must stay the same in both places.
    std::string text = appcore::GetMainPrefString(nullptr, "DBTheoryFilterOptions");
    if (text.empty()) text = namedb::TheoryOptions::Default();
    const std::string where = appcore::GetMainPrefString(nullptr, "DBRetrieveDestination");
    names().browser = new namedb::DatabaseBrowser(db, namedb::TheoryOptions::Parse(text, where), app().mainWindow);
    QObject::connect(names().browser, &QObject::destroyed, [] { names().browser = nullptr; });
    // Closing the browser leaves the search mode.
    names().browser->closed = [] {
      // The mode is changed only if it is still the search mode; a user who has already moved on
      // to another mode stays there.
      if (app().mode == molecule::fourCC("SrDB")) switchMainMode(molecule::fourCC("View"));
    };
    // The browser is the context object of the button connections, so none of them can run after
    // it is gone, and names().browser is valid inside them.
    QObject::connect(names().browser->searchButton(), &QPushButton::clicked, names().browser, [] {
      if (MoleculeRecord* m = currentMolecule()) names().browser->search(m);
    });
    QObject::connect(names().browser->optionsButton(), &QPushButton::clicked, names().browser, [] {
      namedb::DatabaseOptionsDialog dialog(names().browser->options(), names().browser);
      if (dialog.exec() != QDialog::Accepted) return;
      const namedb::TheoryOptions chosen = dialog.chosen();
      // The open browser takes the options at once; the preferences carry them to the next browser
      // that is built.
      names().browser->setOptions(chosen);
      appcore::SetMainPrefString(chosen.Text(), "DBTheoryFilterOptions");
      appcore::SetMainPrefString(chosen.DestinationText(), "DBRetrieveDestination");
    });
    QObject::connect(names().browser->retrieveButton(), &QPushButton::clicked, names().browser, [] {
      const int destination = names().browser->options().destination;
      namedb::NameDatabase* d = GetStandardNamesDB();
      // An empty selection returns before a list is made, so no empty document is left behind.
      const std::vector<const namedb::NameEntry*> entries = names().browser->selectedEntries();
      if (!d || entries.empty()) return;
      // Into the current document when the options say so and there is one, else a new list.
      const bool current = destination == 1 && app().current;
      ListEntry* target = current ? app().current : NewEmptyList("");
      if (!target) return;
      // Both buttons go off before the worker starts, so no second retrieval or search is begun
      // from here during this one.
      names().browser->retrieveButton()->setEnabled(false);
      names().browser->searchButton()->setEnabled(false);
      // Each molecule is made on the main thread while the worker waits.
      d->Retrieve(
          entries, [d, target, current](const namedb::NameEntry* e) { AddEntryMolecule(target, *d, *e, !current); },
          [](std::function<void()> task) {
            // Queued, so the task runs in the event loop of the target's thread and not on the
            // worker that hands it over.
            QMetaObject::invokeMethod(QuorvelEventTarget(), std::move(task), Qt::QueuedConnection);
          });
    });
  }
  names().browser->show();
  names().browser->raise();
  return 0;
}

// The reverse of post(): turns the posted event back into a DatabaseEvent for the browser. The
// loaded event is not among its cases and gets kErrNotHandled, like any other foreign kind.
int HandleDatabaseEvent(const qtgui::QvEvent& e) {
  namedb::DatabaseEvent d{namedb::DatabaseEvent::kHits};
  switch (e.kind()) {
    case kEvDatabaseHits: d.kind = namedb::DatabaseEvent::kHits; break;
    case kEvDatabaseProgress: d.kind = namedb::DatabaseEvent::kProgress; break;
    case kEvDatabaseSearchDone: d.kind = namedb::DatabaseEvent::kSearchDone; break;
    case kEvDatabaseRetrieved: d.kind = namedb::DatabaseEvent::kRetrieved; break;
    case kEvDatabaseRetrieveDone: d.kind = namedb::DatabaseEvent::kRetrieveDone; break;
    default: return molecule::kErrNotHandled;
  }
  // The visited count serves as the check for a well-formed event, as post() sets it on each of
  // these kinds. The remaining parameters read as 0 when absent.
  if (!e.param(kParVisited)) return molecule::kErrParam;
  auto get = [&](std::uint32_t name) { return e.param(name).value_or(0); };
  d.searchNumber = static_cast<int>(get(kParSearchNumber));
  d.visited = static_cast<long>(get(kParVisited));
  d.first = static_cast<long>(get(kParFirstHit));
  d.count = static_cast<long>(get(kParHitCount));
  d.status = static_cast<int>(get(kParSearchStatus));
  if (names().browser) names().browser->handle(d);
  // A search may end while its window is hidden. The browser has taken the event by then, so it
  // comes up with the final state.
  if (d.kind == namedb::DatabaseEvent::kSearchDone && names().browser && !names().browser->isVisible()) {
    QApplication::beep();
    names().browser->show();
  }
  return 0;
}

int RetrieveByNameCommand() {
  namedb::NameDatabase* db = GetStandardNamesDB();
  if (!db || !db->loaded()) return 0;
  // The view mode is set before the dialog opens, because the modal dialog holds this function
  // until it closes.
  switchMainMode(molecule::fourCC("View"));
  namedb::RetrieveDialog dialog(db, [db](const namedb::NameEntry* e) { RetrieveEntryToNewList(*db, *e); },
                                app().mainWindow);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.exec();
  return 0;
}

}  // namespace qv::shell
