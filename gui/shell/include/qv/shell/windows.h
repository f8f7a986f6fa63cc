// The main window (view above, status bar below), the tools palette, and the preferences palette.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>

#include "qv/appcore/app_prefs.h"
#include "qv/appcore/codes.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/viewer/widget.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QMenu;
class QSlider;
class QToolButton;
class QPushButton;

namespace qv::movie {
class ViewRecorder;
}

namespace qv::shell {

class ViewScene;

// The 60-pixel status bar: 37 controls found by identifiers 1129..1165.
class StatusBar : public QWidget {
 public:
  explicit StatusBar(QWidget* parent);
  void layoutControls();
  void setMessage(const QString& text);
  void setInfo(const QString& text);
  void setUnit(const QString& text);
  // The fold mode's text left of the value box ("folds" once an atom or bond is picked).
  void setFoldsText(const QString& text);
  void setInfoControlsState(int state);
  int infoControlsState() const { return infoState_; }
  // The movie-capture indicator (control 28) at the right end of the status message.
  void setCaptureIndicator(bool on);
  bool captureIndicator() const;
  // 0 a minimisation runs ("Stop" shown), 1 none (hidden).
  void setMinimizeState(int state);
  int minimizeState() const;
  // The measurement's constraint: 0 unconstrained (the constrain button shown), 1 constrained
  // (the constrained one shown, pressed). Only in the measuring group; the getter gives -1 when
  // both or neither button shows.
  void setConstrainedState(int state);
  int constrainedState() const;
  void enableConstrainButton(bool on);
  // The list controls follow the current list and molecule.
  void refreshListControls();
  QComboBox* listPopup() const;
  QSlider* slider() const;
  QLineEdit* valueBox() const;
  // Numeric editing of the value box: 0 off, 1 navigation keys only, 2 editable.
  void setNumericalEditState(int state);
  int numericalEditState() const { return editState_; }
  // Pastes the clipboard's text into the value box when it passes the numeric test; else beeps.
  bool pasteToValueBox(const QString& text);
  // The info box hands out the measurement's formula as a drag of flavour 'COL ' (the text with
  // its NUL) while numeric editing is on; null when dragging is off or there is no formula.
  bool infoDragEnabled() const { return dragEnabled_; }
  QMimeData* formulaDragData() const;
  static constexpr const char* kFormulaMime = "application/x-quorvel-col";
  int beeps = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void setInfoDragEnabled(bool on);
  void startFormulaDrag();
  int infoState_ = -1;
  int editState_ = 0;
  bool refreshing_ = false;
  bool warned_ = false;  // the energy text carries the last job's warning on its result
  bool dragEnabled_ = false;
  spreadsheet::DraggableDataRec formulaDrag_;  // the info box as a drag source
};

class MainWindow : public QMainWindow {
 public:
  MainWindow();
  ~MainWindow() override;
  // The 3D view of the current molecule and what it shows.
  viewer::ViewerWidget* view() const { return view_; }
  ViewScene* scene() const { return scene_.get(); }
  // The movie recording of the view ('MooV').
  movie::ViewRecorder* recorder() const { return recorder_; }
  StatusBar* statusBarWidget() const { return status_; }
  QAction* action(molecule::OSType id) const;
  const std::map<molecule::OSType, QAction*>& actions() const { return actions_; }
  // Enables every command (texts and marks only when menuShown) from the current state.
  void updateCommands(bool menuShown);
  void updateTitle();
  // Everything that shows the current list follows it.
  void refresh();
  // The animation timer runs only while a list plays.
  void updateAnimation();
  bool animationRunning() const { return animation_.isActive(); }
  // While the status bar's slider is held the list's animation waits.
  void holdAnimation(bool hold);
  // A recording the resizing dropped: the user is told once, when the resizing has stopped.
  struct ResizeWatch {
    bool discarded = false;
    QTimer* settle = nullptr;
  } movieResize;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void buildMenus();
  viewer::ViewerWidget* view_ = nullptr;
  std::unique_ptr<ViewScene> scene_;
  movie::ViewRecorder* recorder_ = nullptr;
  StatusBar* status_ = nullptr;
  std::map<molecule::OSType, QAction*> actions_;
  QTimer animation_;
  qint64 lastFrame_ = 0;
  bool animationHeld_ = false;
};

class MainPalette : public QWidget {
 public:
  MainPalette();
  void build();           // lays out for the direction preference
  void enableTools();
  void toggleButtons(int tool);
  QToolButton* button(int i) const;
  // Button i's click: buttons 4 to 13 are the modes' (acting whenever the palette has them
  // active), 0 to 3 commands as the menus give them. The command's status, -9874 when inactive.
  int clickTool(int i);
};

class PrefPalette : public QWidget {
 public:
  PrefPalette();
  ~PrefPalette() override;
  void ok();
  void cancel();
  // The element the radius commands address, its name on the element button and its radii.
  void SetElementButton(int Z);
  void resetRadius();      // the picked element's radius to its default
  void resetAllRadii();

 private:
  void rebuildMemoryMenu();
  appcore::Settings& settings_;  // the workspace's, edited live
  int picked_ = 6;
  struct Snapshot;
  std::unique_ptr<Snapshot> saved_;
};

// A molecule about to leave its list (closed, removed, read again): the view and the vibration
// that show it let go of it first.
void letGoOfLeavingMolecule(molecule::MoleculeRecord* m);

}  // namespace qv::shell
