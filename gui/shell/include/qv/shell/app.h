// The application QuorvelFE on Qt Widgets: start-up and quit, the documents and their lists, the
// main window with its view and status bar, the tools palette, commands and modes. One global
// state, used on the main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qv/appcore/codes.h"
#include "qv/appcore/commands.h"
#include "qv/appcore/docinfo.h"
#include "qv/shell/list_model.h"
#include "qv/appcore/list_store.h"
#include "qv/appcore/workspace.h"
#include "qv/shell/build_state.h"
#include "qv/shell/run_state.h"
#include "qv/shell/aux_windows.h"

class QAction;
class QMenu;
class QObject;

namespace qv::movie {
class ViewRecorder;
}
namespace qv::viewer {
class ViewerWidget;
struct ViewerGLX;
}
namespace qv::molecule {
struct MoleculeRecord;
struct ModelServices;
}
namespace qv::builder::kit {
class ModelKit;
}

namespace qv::namedb {
class NameDatabase;
struct NameEntry;
}  // namespace qv::namedb

namespace qv::shell {

// A broken invariant: says so and ends the application at once with status 70, unsaved.
[[noreturn]] void debugStr(const std::string& message);

class MainWindow;
class MainPalette;
class PrefPalette;

// A list of the main view's collection and the document it belongs to.
struct ListEntry {
  molecule::DocInfo* doc = nullptr;
  ListMolecules list;
  std::string pendingTarget;  // where the next write goes (set by CreateFileObjects)
};

// What a fresh start of the application resets: its lists, windows, mode and quitting state.
struct AppSession {
  std::vector<std::unique_ptr<ListEntry>> lists;  // the main view's list collection, oldest first
  ListEntry* current = nullptr;
  molecule::OSType mode = molecule::fourCC("View");
  int modeIndex = 1;
  MainWindow* mainWindow = nullptr;
  MainPalette* palette = nullptr;
  PrefPalette* prefPalette = nullptr;
  bool tryingToQuit = false;
  bool started = false;
  bool quitting = false;
  int exitCode = 0;
  std::vector<std::string> pendingOpen;  // command-line paths and drops before the first turn
  QObject* eventTarget = nullptr;
};

// What lives for the whole run.
struct AppRun {
  appcore::Workspace workspace;  // the collections and what they ask of the application
  BuildState building;           // the model kit, the minimiser's driver, the builder's picks and undo
  QString lastOpenFolder;        // where the last Open was made
  RunState run;                  // the workspace's answers, job control, event target, molecule handles
  AuxWindows aux;                // the sheets, surfaces, name database, progress and graphics windows
};

// The application's state. The run's part is a base before the session, so the workspace
// outlives the lists that hold its documents; a fresh state assigned keeps it.
struct AppState : AppRun, AppSession {
  AppState() = default;
  AppState& operator=(AppState&& fresh) {
    AppSession::operator=(std::move(fresh));
    return *this;
  }
};

// process-wide: the application's state (main thread).
AppState& app();

// Registers the document kinds of the application.
void registerAppKinds();
// Hands the workspace the application's answers to its collections (status bar, redraws,
// pop-ups, sheet, documents, set-ups, names).
void connectWorkspace();
// One run of the interactive minimiser on the molecule, waited for (the reaction search's).
void minimiseAndWait(molecule::MoleculeRecord* molecule);

// Start-up: preferences, globals, kinds. 0 or a status (a failure ends main with 1).
int InitializeApplication();
// The first loop turn: the main window and palette, then the queued documents.
int DoAEOpenApplication();
int DoAEOpenDocuments(const std::vector<std::string>& paths);
// Closes every list (a cancelled question refuses the quit) and leaves the loop. 0 or the status.
int DoAEQuitApplication();

// Documents.
int OpenDocument(molecule::DocInfo** out, const molecule::FSRef& path);
int SaveDocument(molecule::DocInfo* doc, const std::string& name, const molecule::FSRef& folder, molecule::OSType kind);
int SaveWithAutoPrompt(molecule::DocInfo* doc, molecule::OSType action);
int CloseQuitWarningID(molecule::DocInfo* doc, const std::string& name, const std::string& verb);
int CloseAllDocuments();
void FriendlyError(int code, const std::string& fileName, const std::string& verb);
ListEntry* entryOf(molecule::DocInfo* doc);
// A new list document named after the entry's compound, holding the stored structure, made
// current.
int RetrieveEntryToNewList(const namedb::NameDatabase& database, const namedb::NameEntry& entry);
// A new list without molecules (the default list name for ""), made current; null on failure.
ListEntry* NewEmptyList(const std::string& name);
bool ListIsOpen(const ListEntry* entry);
// The entry's stored structure as a new molecule at the end of the list (when it is still open).
int AddEntryMolecule(ListEntry* list, const namedb::NameDatabase& database, const namedb::NameEntry& entry,
                     bool makeCurrent);
// The Retrieve command: the retrieve-by-name dialog, application-modal.
int RetrieveByNameCommand();
// A new list document with one empty molecule, made current.
int NewListDocument();
// A list the model made of its own (a molecule's tautomer candidates, a vibration's frames)
// becomes a new untitled list, current and changed: each of its molecules a molecule document of
// its own with the calculation set-up of source (when given). The model's list goes in any case.
// 0 or a status.
int AdoptModelList(molecule::DocInfo* made, molecule::MoleculeRecord* source);
// Closes the current list's document (asking first). 0, -128 or a save status.
int CloseCurrentList(molecule::OSType action);
// The name an open document goes by: its package's or file's, else its list's, else "Untitled".
std::string DocumentTitle(const ListEntry* e);
// The open list becomes the current one, shown with its current molecule.
void SwitchToList(ListEntry* e);

// The current molecule of the current list (null without one) and its document.
molecule::MoleculeRecord* currentMolecule();
documents::MolDoc* currentMolDoc();
void setCurrentMolecule(ListEntry* e, int index);

// Modes.
void switchMainMode(molecule::OSType mode);
// The status bar's info box and message for the mode and the current molecule (frozen atoms,
// alignment marks, a transition's tail); numeric editing off, unconstrained, nothing measured.
void InitCurrentInfoMessage();

// Commands: the enabling snapshot and the handler (rules re-checked before acting).
appcore::CommandState currentCommandState();
int QuorvelCommandHandler(molecule::OSType id);
// A mode command, once its rule (the menu's or the tools palette's) allowed it: switches to the
// mode ('Dfpt' with Shift: 'Dflg'); 'Addf' in the add mode shows the model kit; 'Mnmz' ends a
// running minimisation, else starts one (its start status).
int ModeCommand(molecule::OSType id);

// An image of the main view at magnification m (tiled above 1), cropped to what is drawn and 2
// pixels; screenSize reduces it to the view's pixels. A null image without a view or context.
QImage captureView(int m, bool screenSize);
// The view as a picture ('PNGf', 'JPEG') at path: at the high-resolution factor, or at screen size.
int exportImage(molecule::OSType kind, const QString& path, bool screenSize);
// The Export menu's commands: the export dialog for the kind over the current list, with the
// view's pictures and its movie recording. 0, -128 or the writer's status.
int ExportCommand(molecule::OSType kind);
int printMainView(const QString& pdfPath);
// 'page': the page set-up dialog; the page chosen is used by every print of this run.
int ShowPageSetup();

// The main view at work: its mouse and keys, the display and find commands, the colour palette.
void installMainViewInput(viewer::ViewerWidget* view);
// What the view draws for a mode: the preferences' constraints, frozen atoms, points, planes and
// bond orders, and the mode's own flags; every mode but 'View' and 'Dele' draws the current list only.
void GLXSetModelDisplayModeForMode(viewer::ViewerGLX* view, molecule::OSType mode);
// The current model's display and the find dialog's state, for the enabling rules.
void fillViewCommandState(appcore::CommandState& s);
// 'Wire' ... 'Hide', 'Hydr', 'HBnd', 'sLab' on the shown molecule.
int DisplayCommand(molecule::OSType id);
int ShowColors();
// 'Fnd?' asks for the text and searches the window in front; 'FndN' goes on from the last match.
int FindCommand(molecule::OSType id);

// Building. The kit window (shown on entering the add mode); a build-mode click at a view point
// (pixels from the top left: v down, h across), true when the builder took it; a molecule the
// builder changed in place: marked changed, redrawn.
int ShowModelKit();
builder::kit::ModelKit* modelKit();
bool BuildClick(int v, int h, uint32_t modifiers, bool doubleClick);
// A space-bar drag step about the shown molecule's rotation bond (v, h: the mouse now); false when
// there is none, in the minimise mode or on a read-only document. The drag's state (1 after a bond
// drag step) and its end, which records the drag as one undo step with the title.
bool BondDragStep(bool stretch, int v, int h);
int BuilderDragState();
void EndBuilderDrag(const std::string& title);
// A molecule whose last atom was deleted: its placement back to the start, the add mode on.
void ResetEmptyMolOrientMatrix(molecule::MoleculeRecord* m);
void BuildModeChanged(molecule::OSType from, molecule::OSType to);
void modelEdited(molecule::MoleculeRecord* m);
// The minimise mode: a run on the shown molecule, back to the previous mode at its end. A mode
// asked for while it runs stops the run and follows it.
int StartMinimizeMode(molecule::OSType previous);
bool MinimizerRunning();
bool DeferModeWhileMinimizing(molecule::OSType mode);
void StopMinimize();
// A click in the view in the other modes: the viewer's pick and marks; in the measuring modes
// the pick is collected and a complete one measured into the status bar's value box.
void ViewPickClick(int v, int h, uint32_t modifiers, bool doubleClick);
// The still mouse on an atom or a bond: its contextual menu (isotope, element, freezing; bond
// type). True when a menu was shown.
bool ShowViewContextMenu(int v, int h);
// Scripted runs choose the contextual menu's item themselves (null: none) instead of showing it.
std::function<QAction*(QMenu&)>& contextMenuScript();
// Return in the value box: the typed value set on the last measurement. 0 when applied.
int NumericValueEntered(const QString& text);
// The builder's picks and measurement point into the models: dropped before the models go.
void ForgetBuilderPicks();
// What the model asks of the application: alerts, redraws, the builder's undo steps (the
// molecule's structure text before each change) and picks; every molecule of the lists holds it,
// and the readers that open files alert through it. Undo of the last step of the current
// molecule; whether one is recorded.
const molecule::ModelServices& shellModelServices();
int UndoBuilderStep();
// 'clea' in the add mode: the molecule emptied (an undo step).
int ClearBuilderMolecule();
// 'Frz ', 'FrzH', 'Thaw', 'ThwH': every atom (or every heavy atom) of the shown molecule frozen or
// thawed, as one undo step.
int FreezeCommand(molecule::OSType id);
// '!Con': constrains the value just measured (its atoms still the shown molecule's), with undo;
// 'Con ': deletes the picked constraint and makes the value box editable. Measuring modes only.
int ConstrainCommand(molecule::OSType id);
// 'Tbak', 'Tfwd': the shown molecule's previous or next tautomer candidate, in place (the
// tautomer mode, a writable molecule).
int TautomerCommand(molecule::OSType id);
// 'Tlst': a new list of every tautomer candidate of the shown molecule (the tautomer mode), made
// current; the molecule stays as it is.
int TautomerListCommand();
// 'Tsch': the shown molecule's reaction arrows become a transition-structure guess (the reaction
// mode, a writable molecule), with the reaction templates of <root>/Resources/ts.db.
int TransitionSearchCommand();
// 'Dfld': the shown molecule's default folds again; 'aLst': the list's molecules aligned onto the
// atoms marked in the current one (an alert when they cannot be). A writable list.
int FoldsAndAlignCommand(molecule::OSType id);
// The spreadsheet formula of the measurement just made (empty outside the measuring modes or
// before one), which the status bar's info box hands out as a drag.
std::string CurrentModeFormula();
bool undoRecorded(std::string* title);
// A list that closes takes its undo steps with it.
void ForgetBuilderUndo(const ListEntry* entry);
// Waits for the end of a run on a model that is about to go.
void StopMinimizerOf(molecule::MoleculeRecord* m);

// Movies of the view. 'MooV' without a recording starts one; with one it stops taking frames and
// writes them to path (empty: asks where, "Export as QuickTime"; a cancel abandons them).
int ToggleMovieRecording(const QString& path = QString());
// When the view has nothing left to show: asks whether to save the recording, else abandons it.
void MovieHasNothingLeftToRecord();
// The main view changed size: a recording under way is discarded, and the user told so once the
// resizing has stopped.
void MovieViewResized();
// The recorder of a main view: frames spooled in the per-user runtime folder, alerts centred,
// the title following the recording.
movie::ViewRecorder* makeViewRecorder(viewer::ViewerWidget* view);

// Windows made on demand.
int ShowPrefPalette();
// The radii in use become the stored ones (the built-in radius where none is stored), in every
// open molecule too, and the view is redrawn.
void UseStoredRadii();
int ShowAboutBox(bool modal = true);
// Opens a document of the installation's Resources (beside bin/) in the desktop's viewer; an alert
// and -43 when it is not there. When no viewer takes it (none installed) an alert says where the
// file is, and the answer is -1.
int ShowPDFDocument(const std::string& name);
// The same over a given Resources folder.
int ShowPDFDocumentIn(const std::string& resources, const std::string& name);
// What hands a local file to the desktop's viewer (QDesktopServices::openUrl unless replaced);
// true when a viewer took it. Replaced by tests standing for a machine without a viewer.
using DocumentOpener = bool (*)(const std::string& path);
DocumentOpener SetDocumentOpener(DocumentOpener opener);
int ShowPeriodicTable();
// Closes the auxiliary palettes that show the current molecule (the periodic table).
void CloseAuxPalettes();
// The periodic-table menu, popped up at a global position; the chosen atomic number or 0.
int PopUpPeriodicMenu(int globalX, int globalY);

}  // namespace qv::shell
