// The surface palette: the surfaces of the current molecule, one row each with a check box that
// shows or hides it, its kind, property, status, iso value and (expert) resolution; a delete
// button, an add button that opens the add-surface dialog and the all-molecules box.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

#include "qv/surfacegui/surface_actions.h"

namespace qv::surfacegui {

class SurfacePalette : public QWidget {
  Q_OBJECT
 public:
  enum Column { kShown = 0, kType, kProperty, kStatus, kIsoValue, kResolution };
  explicit SurfacePalette(bool expert = false, QWidget* parent = nullptr);

  // The list and its current molecule; refills the table.
  void setTarget(const SurfaceTarget& target);
  const SurfaceTarget& target() const { return target_; }
  // Refills the table after the current molecule's surfaces changed.
  void reload();
  // Adds the row of a new entity of the current molecule.
  void addRow(surfaces::Entity* entity);

  QTreeWidget* table() const { return table_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* addButton() const { return add_; }
  QCheckBox* allMoleculesBox() const { return all_; }
  surfaces::Entity* entityOf(QTreeWidgetItem* row) const;
  // Toggles the selected rows: unavailable ones beep once for all.
  void toggleSelected();
  void deleteSelected();
  // The add-surface dialog runs through this hook (tests answer it).
  std::function<void(SurfacePalette*)> runAddDialog;

 signals:
  // Documents whose surfaces (or shown state) changed: their views redraw, the documents are
  // marked changed.
  void surfacesChanged(const std::vector<qv::documents::MolDoc*>& documents);
  void statusMessage(const QString& text);
  void allMoleculesChanged(bool on);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void toggleRow(QTreeWidgetItem* row, bool* beeped);
  void refreshChecks();
  void updateDelete();
  SurfaceTarget target_;
  QTreeWidget* table_ = nullptr;
  QPushButton *delete_ = nullptr, *add_ = nullptr;
  QCheckBox* all_ = nullptr;
  bool expert_ = false, filling_ = false;
};

}  // namespace qv::surfacegui
