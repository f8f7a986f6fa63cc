// The add-surface dialog: the kind of surface, the property mapped onto it, orbital offsets and
// spin, the iso value and its ready-made choices, whether the surface is adjustable (cut by the
// application from grids, its iso value changeable after the job), the resolution (shown when Alt
// is held as it opens) and the all-molecules box. OK adds a pending surface to the molecules; Alt+OK adds it
// and keeps the dialog open for another.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "qv/surfacegui/surface_actions.h"

namespace qv::surfacegui {

class SurfaceAddDialog : public QDialog {
  Q_OBJECT
 public:
  // showResolution: the Alt key was held as the dialog opened.
  SurfaceAddDialog(SurfaceTarget& target, bool showResolution, QWidget* parent = nullptr);

  QComboBox *kind = nullptr, *property = nullptr, *resolution = nullptr, *isoChoice = nullptr;
  QGroupBox *kindOffsetGroup = nullptr, *propertyOffsetGroup = nullptr, *spinGroup = nullptr, *isoGroup = nullptr;
  QLineEdit *kindOffset = nullptr, *propertyOffset = nullptr, *isoValue = nullptr;
  QToolButton *kindUp = nullptr, *kindDown = nullptr, *propertyUp = nullptr, *propertyDown = nullptr;
  QRadioButton *alpha = nullptr, *beta = nullptr;
  QCheckBox *allMolecules = nullptr, *adjustable = nullptr;

  // The choice the controls show.
  AddSurfaceChoice choice() const;
  // OK: checks, then adds (keepOpen: Alt held). 0, or the refusal's code (-11000 offset, -10999
  // a negative iso value) with the alert shown and the previous value put back.
  int accept(bool keepOpen);
  // The entities the dialog added, in order.
  const std::vector<surfaces::Entity*>& added() const { return added_; }

 signals:
  void surfacesAdded(const std::vector<qv::surfaces::Entity*>& entities);

 private:
  void kindChanged();
  void propertyChanged();
  void setIsoFromChoice();
  void stepOffset(QLineEdit* field, int& value, int delta);
  void disableOpenShellItems(QComboBox* box);
  SurfaceTarget& target_;
  bool openShell_ = false;
  int kindOffsetValue_ = 1, propertyOffsetValue_ = 1;
  double isoValue_ = 0.002;
  std::vector<std::string> propertyItems_, isoItems_;
  std::vector<surfaces::Entity*> added_;
};

}  // namespace qv::surfacegui
