// The property palette's surface pane: the picked surface or slice of the current molecule, its
// area and volume, its iso value (typed for an adjustable surface), style, lobe exchange, the
// colour range of its property map and the value at the evaluation point. Controls carry their
// palette ids (699 map box, 702/704 range, 713 value, 721/722 fixed iso value, 726 typed iso value,
// 710/753 style popups, 754 swap, 742/752 area and volume, 757 colour legend, 760 all molecules).
#pragma once

#include <QWidget>
#include <vector>

#include "qv/surfacegui/surface_pane.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::surfacegui {

class SurfacePaneWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SurfacePaneWidget(QWidget* parent = nullptr);
  // Shows the entity (of the target's current molecule); none clears the pane.
  void setEntity(const SurfaceTarget& target, surfaces::Entity* entity);
  surfaces::Entity* entity() const { return entity_; }
  const SurfaceTarget& target() const { return target_; }
  // The value at the evaluation point ("%.4f"), or a blank for none.
  void showEvaluation(float value);
  QString evaluationText() const;
  QString labelText() const;

 signals:
  void surfacesChanged(const std::vector<qv::documents::MolDoc*>& docs);
  void alertRequested(const QString& message);
  void allMoleculesChanged(bool on);

 private:
  void refill();
  void rangeEntered();
  void isoEntered();
  void emitChanged(const std::vector<documents::MolDoc*>& docs);

  SurfaceTarget target_;
  surfaces::Entity* entity_ = nullptr;
  bool filling_ = false;
  QLineEdit* label_ = nullptr;
  QCheckBox* map_ = nullptr;
  QLineEdit *low_ = nullptr, *high_ = nullptr, *iso_ = nullptr;
  QLabel *value_ = nullptr, *isoCaption_ = nullptr, *isoText_ = nullptr, *area_ = nullptr, *volume_ = nullptr;
  QComboBox *surfaceStyle_ = nullptr, *sliceStyle_ = nullptr;
  QPushButton *swap_ = nullptr, *reset_ = nullptr;
  QCheckBox *all_ = nullptr, *legend_ = nullptr;
};

}  // namespace qv::surfacegui
