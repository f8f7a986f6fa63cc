// The mini database browser: every stored calculation of the shown molecule's cluster, one row
// per theory (its lowest energy) opening into the others with their relative energies, and the
// two replace buttons; the selected entry is drawn in the 3D view at left. The window's title is the candidate's name, or "No Match".
#pragma once

#include <QWidget>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace qv::namedb {
class MoleculePreview;
}

namespace qv::namedb {

class NameDatabase;
struct NameCluster;
struct NameEntry;

class MiniBrowser : public QWidget {
 public:
  using Replace = std::function<void(const NameEntry*)>;
  MiniBrowser(const NameDatabase* database, Replace replaceCurrent, Replace replaceAll, QWidget* parent = nullptr);

  // Table and buttons for the cluster (none: an empty table and "No Match"); canEdit says whether
  // the current document may be changed.
  void setCluster(const NameCluster* cluster, bool canEdit);
  const NameCluster* cluster() const { return cluster_; }
  const NameEntry* candidate() const { return candidate_; }
  QTreeWidget* table() const { return table_; }
  QPushButton* replaceButton() const { return replace_; }
  QPushButton* replaceAllButton() const { return replaceAll_; }
  MoleculePreview* preview() const { return preview_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setCandidate(const NameEntry* entry);
  void updateButtons();
  void distribute();
  const NameDatabase* db_;
  Replace replaceCurrent_, replaceAllMolecules_;
  MoleculePreview* preview_;
  QTreeWidget* table_;
  QPushButton* replace_;
  QPushButton* replaceAll_;
  const NameCluster* cluster_ = nullptr;
  const NameEntry* candidate_ = nullptr;
  bool canEdit_ = false;
};

}  // namespace qv::namedb
