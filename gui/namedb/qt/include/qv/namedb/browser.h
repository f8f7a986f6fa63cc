// The database browser: starts and stops substructure searches, lists the hits by the theory
// filter (one row per hit, its further listed entries as children), shows the selected hit in its
// 3D view with its matched atoms marked, and retrieves the selected entries. Runs on the main thread; the
// search reaches it only through events, of which those of a stale search are dropped.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "qv/namedb/browser_rows.h"
#include "qv/namedb/database.h"

class QTreeWidget;
class QPushButton;
class QLabel;
class QProgressBar;

namespace qv::namedb {
class MoleculePreview;
}

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::namedb {

class DatabaseBrowser : public QWidget {
 public:
  DatabaseBrowser(NameDatabase* database, TheoryOptions options, QWidget* parent = nullptr);
  ~DatabaseBrowser() override;

  // Starts a search for the query (copied): 0, or the status that kept it from starting.
  int search(const molecule::MoleculeRecord* query);
  void stop();
  // One event of the database's worker, on the main thread.
  void handle(const DatabaseEvent& event);

  QTreeWidget* table() const { return table_; }
  QLabel* status() const { return status_; }
  QLabel* hitCount() const { return hitCount_; }
  QLabel* candidateName() const { return candidateName_; }
  QPushButton* searchButton() const { return search_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* retrieveButton() const { return retrieve_; }
  QPushButton* optionsButton() const { return optionsButton_; }
  // The 3D view of the candidate (left of the table).
  MoleculePreview* preview() const { return preview_; }
  // The theory filter and retrieve destination; new options filter the next search's hits.
  const TheoryOptions& options() const { return options_; }
  void setOptions(const TheoryOptions& options) { options_ = options; }
  // Called when the user closes the window (it hides, and stays for the next show).
  std::function<void()> closed;
  // Atoms of the candidate matched by the query (indices into its structure).
  const std::vector<int>& matchedAtoms() const { return matched_; }
  // The entries of the selected rows, in table order.
  std::vector<const NameEntry*> selectedEntries() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void addHits(long first, long count);
  void showCandidate(const NameEntry* entry);
  void clearCandidate();
  void distribute();
  NameDatabase* db_;
  TheoryOptions options_;
  molecule::MoleculeRecord* query_;  // the display copy of the query, for marking matches
  MoleculePreview* preview_;
  QTreeWidget* table_;
  QLabel *status_, *hitCount_, *candidateName_;
  QProgressBar* progress_;
  QPushButton *search_, *stop_, *retrieve_, *optionsButton_;
  std::vector<int> matched_;
  const NameEntry* candidate_ = nullptr;
};

}  // namespace qv::namedb
