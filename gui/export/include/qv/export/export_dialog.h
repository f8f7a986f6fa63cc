// The export dialog of a molecule list: a save panel titled for the kind, with a pop-up for the
// kinds that take an option ("Graphic Size:" for pictures, "Charges:" for MacroModel and mol2),
// and the export command that runs it and writes the file. Pictures and movies come from the
// application's view through the capture it hands in; without one those kinds are not offered.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "qv/documents/export.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv::exporting {

// What the window that exports gives the dialog. Every member may be empty.
struct ExportCapture {
  // Writes the view as a picture of the kind ('JPEG', 'PNGf') at path, at screen size or at
  // the high-resolution factor. 0 or a status.
  std::function<int(const std::string& kind, const std::string& path, bool screenSize)> image;
  int highResolution = 2;  // the factor the size pop-up names
  // The view's movie recording: whether one runs, start one, write it at folder/name, drop it.
  std::function<bool()> recording;
  std::function<int()> startMovie;
  std::function<int(const std::string& name, const std::string& folder)> endMovie;
  std::function<void()> abortMovie;
  // Saves the list document so that it has a package to archive. 0, -128 or a status.
  std::function<int()> saveList;
  // Writes the list's spreadsheet as text at folder/name ('Stab'). 0 or a status.
  std::function<int(const std::string& name, const std::string& folder)> spreadsheetText;
  // The disk-image maker the disk-image export runs ('devi'; empty: not offered).
  std::string diskImageTool;
};

// Whether the kind can be exported from here with this capture (pictures need an image writer,
// movies a recorder, spreadsheet text its writer, disk images their maker).
bool ExportKindOffered(const std::string& code, const ExportCapture& capture);

class ExportDialog : public QDialog {
 public:
  // The dialog for the kind, proposing the kind's name in the folder. The charge pop-up starts
  // on the remembered choice (the "ExportChargeType" preference), the size pop-up on its first
  // item (high resolution).
  ExportDialog(const std::string& kind, const documents::ListDoc* list, int current, const ExportCapture& capture,
               const std::string& folder, QWidget* parent = nullptr);

  std::string kind() const { return kind_; }
  std::string fileName() const;
  std::string folder() const;
  int sizeChoice() const;    // 0 high resolution, 1 screen size
  int chargeChoice() const;  // 0 none, 1 electrostatic, 2 Mulliken, 3 natural
  // Changes the kind: title, proposed name and pop-up follow.
  void setKind(const std::string& kind);
  // The format pop-up no longer changes the kind.
  void lockKind();

 private:
  void accept() override;
  void kindChosen(int index);
  const documents::ListDoc* list_;
  int current_;
  std::string kind_;
  QComboBox* format_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* where_ = nullptr;
  QLabel* optionLabel_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* charges_ = nullptr;
};

// Exports the list (or, for a movie, the view) as the kind: runs the dialog and writes the file
// the user chooses. 'xyz ' with the option (Alt) key held becomes the whole list ('xyzj'). The
// first 'MooV' starts a recording and returns 0; the next asks where to write it (a cancel drops
// it). 'tgz ' and 'devi' save the list first. 0, -128 when the user cancels, or the writer's
// status; an archive or disk image that could not be made is also told to the user. A kind not
// offered returns 0 at once. The list may be null for a movie only.
int ExportFile(const std::string& kind, documents::ListDoc* list, int current, const ExportCapture& capture,
               QWidget* parent = nullptr, const std::string& folder = "");

}  // namespace qv::exporting
