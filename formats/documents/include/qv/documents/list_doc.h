// List documents: a list of molecule documents kept as a package folder "<name>.qlst" with one
// molecule file per molecule, the list file "listoutput", the sheet file "sheet" (flags, the
// spreadsheet's state and cells, the molecule order and positions) and "Contents/Info.plist".
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "qv/documents/moldoc.h"

namespace qv::documents {

struct MolPosition {
  std::string name;
  std::array<double, 3> translation{};
  std::array<float, 16> rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// What the sheet file carries besides the molecules.
struct SheetState {
  bool multiple = false, animate = false, coupled = true, visible = false;
  unsigned globals = 0x7;  // 1 calculation, 2 surfaces, 4 model
  std::array<int, 4> rect{};  // top, left, bottom, right
  std::vector<int> rowHeights, columnWidths;
  std::vector<std::string> shown;  // names of the molecules shown
  unsigned encoding = 0x08000100;
  std::vector<SheetCell> columnTitles, calcLabels;
  // Each custom row's own rules by column title, in the order of calcLabels (the sheet file's
  // BEGIN_CALC_RULES section).
  std::vector<std::vector<SheetCell>> calcLabelCells;
  std::vector<std::string> plots;  // plot and regression sections, kept verbatim for the spreadsheet
  std::vector<MolPosition> positions;
  // The plot and curve cards of a compound document, kept as read until plots are decoded.
  std::string chartCards;
};

struct ListDoc {
  std::string name, path;  // path: the package folder
  std::vector<std::unique_ptr<MolDoc>> molecules;
  float rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  molecule::DisplaySettings display{};  // as the exchange file's list record carries them
  SheetState sheet;
  int current = 0;
  bool dirty = true;
  // The list's questions and progress, and its readers' alerts; given to every molecule it adds.
  DocHost* host = nullptr;
  molecule::Alerts* alerts = nullptr;
  // Molecule files of the package that did not open (file name, status): the rest of the list
  // opens without them, and a save keeps their files as they are.
  struct Unopened {
    std::string file;
    int status;
  };
  std::vector<Unopened> unopened;
  MolDoc* Add();
};

// What the list tells its user of the molecule files that did not open: each named with its
// reason and what to do. Empty when every file opened.
std::string UnopenedMessage(const ListDoc& list);

// The sheet text of the list. Cells are written as ""name"rule".
std::string ComposeSheet(const ListDoc& list);
// Applies a sheet text to the list: flags, state, cells, the molecule order (named molecules
// first, in the order named, the others after them) and positions. Bit 1 of sectionsRead: an
// order was read; bit 2: positions. 0.
int ReadMoleculeListFileData(ListDoc& list, const std::string& text, int* sectionsRead = nullptr);

// Saves the list into its package folder (path, created with its list file when missing). Empty
// molecules are dropped first, deleting a file only when this run of the application made it;
// every molecule is saved through its own temporary; the sheet is rewritten when the list is
// dirty. A molecule without a file gets one of its own: its name (blank: "untitled"; cut to whole
// characters to fit a file name), or, when a molecule before it in the list has that name (case
// ignored), the name followed by " 2", " 3", ...; a changed name becomes the molecule's, its
// title keeps the text it had. A molecule file another process holds stops the save with -49
// before the sheet is touched. 0 or the first error.
int SaveListContainer(ListDoc& list);
// Opens every molecule file of the package (".qmol", or a file whose first line begins
// "INPUT="), in chemical name order, then its sheet. -48 for two files of one name, -128 when
// the folder holds no molecule. A file that does not open is left out and noted in unopened; when
// none opens, the first one's status.
int OpenListContainer(ListDoc& list, const std::string& folder);

}  // namespace qv::documents
