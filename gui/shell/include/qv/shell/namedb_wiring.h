// The molecule name database in the application: started with the main window, loaded a second
// later in its worker, asked for the names of the molecules on screen, and its events.
#pragma once

#include <string>

namespace qv::molecule {
struct MoleculeRecord;
}
namespace qv::namedb {
class NameDatabase;
class MiniBrowser;
class DatabaseBrowser;
struct NameEntry;
}

namespace qv::qtgui {
class QvEvent;
}

namespace qv::shell {

// Creates the database and arms the one-shot load timer (1 s).
void StartDatabase();
// The attached database, or null.
namedb::NameDatabase* GetStandardNamesDB();
// Destroys the database (waiting for its worker) at quit.
void StopDatabase();
// The folder loaded: the stored preference when it holds an index file (a database the user
// chose stays chosen), else the bundled one beside SharedSupport.
std::string DatabaseFolder();
// Loads the folder (may ask where the database is): 0, -38 or -128.
int LoadStandardNames(const std::string& folder, bool mayAsk);
// The preferences' database choice: a folder holding an index file replaces the database (its
// browsers closed, the molecules' links to its clusters cut) and loads without the locate
// question. 0 once the load started; -43 for a folder without an index file (nothing changes).
int ChooseNameDatabase(const std::string& folder);
// After the loaded event: the names of every molecule of every list, the commands and the
// status bar's button.
void DatabaseFinishedLoading();
// The molecule's SMILES by our writer, and its name in the database ("" when none).
std::string MoleculeSmiles(molecule::MoleculeRecord* molecule);
bool DatabaseNameFor(const char* smiles, std::string& name, void** cluster);

// The mini browser: shown and hidden by the status bar's database button; while shown it follows
// the current molecule's cluster.
namedb::MiniBrowser* MiniDBBrowser();
void ToggleMiniDBBrowser();
void SetMiniDBBrowserFromCurrent();
// The database browser (made when first shown) and the worker's events for it.
namedb::DatabaseBrowser* DBBrowser();
int ShowDBBrowser();
int HandleDatabaseEvent(const qtgui::QvEvent& event);
// Replaces the molecule's structure by the entry's (one undo step, "Undo Replace"): 0, or -43
// when the entry holds no atoms.
int ReplaceWithEntry(molecule::MoleculeRecord* molecule, const namedb::NameEntry& entry);
// Every molecule of the current list by its cluster's entry of that theory (else its first).
int ReplaceAllWithTheory(const std::string& theory);

}  // namespace qv::shell
