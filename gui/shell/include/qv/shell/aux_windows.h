// What the windows beside the main one keep for the whole run: the lists' spreadsheets and the
// windows that follow them, the surfaces' palette and pane, the name database and its browsers,
// the progress window, the periodic table and the graphics runs. The application holds it.
#pragma once

#include <sys/types.h>

#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "qv/sheet/ready_items.h"
#include "qv/spreadsheet/prop_palette.h"

class QWidget;

namespace qv::molecule {
struct DocInfo;
struct MoleculeList;
struct MoleculeRecord;
}  // namespace qv::molecule
namespace qv::namedb {
class NameDatabase;
class MiniBrowser;
class DatabaseBrowser;
}  // namespace qv::namedb
namespace qv::spreadsheet {
class RegressionPalette;
}
namespace qv::surfaces {
struct Entity;
}
namespace qv::surfacegui {
class SurfacePalette;
class SurfacePaneWidget;
}  // namespace qv::surfacegui

namespace qv::shell {

struct ListEntry;
struct ProgRec;
class SheetWindow;
class SpectraWindow;
class ReadyItemsDialog;

// The normal-mode animation in the main view: the molecule's frames stepped by a timer.
struct Vibration {
  molecule::MoleculeRecord* molecule = nullptr;
  molecule::DocInfo* frames = nullptr;  // the frame list's document, for a molecule that went away
  QTimer* timer = nullptr;
};

// The spreadsheet windows by list and the windows that work on them.
struct SheetWindowSet {
  std::map<const molecule::MoleculeList*, QPointer<SheetWindow>> byList;
  QPointer<spreadsheet::RegressionPalette> regression;
  QPointer<SheetWindow> regressionSheet;  // the window whose sheet the palette shows
  QPointer<ReadyItemsDialog> readyItems;
  sheet::UnitChoices units;  // the ready items' units, for every list
  QPointer<SpectraWindow> spectra;
  Vibration vibration;
};

// The surface palette with the list it shows, and the property palette's surface pane with the
// evaluation point of the last click.
struct SurfaceWindows {
  QPointer<surfacegui::SurfacePalette> palette;
  ListEntry* entry = nullptr;
  int current = -1;
  QPointer<surfacegui::SurfacePaneWidget> pane;
  const surfaces::Entity* evaluated = nullptr;
  float evaluatedValue = 0;
};

// The molecule name database, the folder being loaded, and its two browsers.
struct NameDatabaseWindows {
  NameDatabaseWindows();
  ~NameDatabaseWindows();
  std::unique_ptr<namedb::NameDatabase> database;
  std::string loadingPath;
  namedb::DatabaseBrowser* browser = nullptr;
  namedb::MiniBrowser* mini = nullptr;
};

// A graphics run in progress: the molecule file is held locked from the unpacking to the packing.
struct GraphicsRun {
  molecule::MoleculeRecord* molecule = nullptr;
  std::string moleculePath, workDir;
  FILE* file = nullptr;
  std::unique_ptr<QTimer> timer;
};

struct AuxWindows {
  SheetWindowSet sheets;
  SurfaceWindows surfaces;
  NameDatabaseWindows names;
  QPointer<QWidget> progressWindow;
  ProgRec* progressBars = nullptr;  // newest first
  QPointer<QWidget> periodicTable;
  std::map<pid_t, GraphicsRun> graphicsRuns;
  spreadsheet::PropPaletteHooks propPaletteHooks;  // what the property palette is made with
  const molecule::MoleculeRecord* propMolecule = nullptr;  // the molecule the property palette last showed
};

}  // namespace qv::shell
