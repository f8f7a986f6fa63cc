// The database browser.
#include "qv/namedb/browser.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QResizeEvent>
#include <QScrollBar>

#include "qv/appcore/colors.h"
#include "qv/molecule/molecule.h"
#include "qv/namedb/entry.h"
#include "qv/namedb/match.h"
#include "qv/namedb/preview.h"

namespace qv::namedb {

namespace {
// Runs a substructure search from a window and turns its events into rows, a status line and a
// marked 3D view. search() prepares a display copy of the query, switches the controls to their
// searching state and starts the worker; handle() then adds rows range by range and restores the
// controls at the end event. Rows carry bare pointers to entries the database owns, so the
// database's entries must outlive the rows. Selecting a single row decodes its entry and matches
// it again on the main thread against the display copy, because the hit list holds clusters only
// and not the atoms that matched.
const NameEntry* entryOf(const QTreeWidgetItem* item) {
  return item ? static_cast<const NameEntry*>(item->data(0, Qt::UserRole).value<const void*>()) : nullptr;
}
// Returns an item without a parent; the caller hands it to the table or to a top item, which then
// owns it.
QTreeWidgetItem* itemFor(const NameEntry* e) {
  char w[32];
  // The column sorts as text, and the padding to eight characters makes that order numeric up to
  // 9999.999: "  98.500" comes before " 114.230" because a space sorts before a digit.
  std::snprintf(w, sizeof w, "%8.3f", e->weight());
  auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(e->compoundName()), QString::fromLatin1(w),
                                               QString::fromStdString(e->theory)});
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<const void*>(e)));
  for (int c = 0; c < 3; ++c) item->setToolTip(c, item->text(c));
  return item;
}
}  // namespace

DatabaseBrowser::DatabaseBrowser(NameDatabase* database, TheoryOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), db_(database), options_(std::move(options)), query_(new molecule::MoleculeRecord{}) {
  molecule::initMolecule(query_, 1);
  setObjectName("DBBrowser");
  setWindowTitle("Database Browser");
  setMinimumSize(488, 200);
  // The controls are placed by distribute(): the view at left, the table at its right.
  preview_ = new MoleculePreview(appcore::kBackgroundBase + 3, false, this);
  preview_->setObjectName("2501");
  preview_->setTurning(false);  // starts still; the contextual menu turns it and stores the choice
  candidateName_ = new QLabel(this);
  candidateName_->setObjectName("1003");
  table_ = new QTreeWidget(this);
  table_->setObjectName("1011");
  table_->setColumnCount(3);
  table_->setHeaderLabels({"Name", "Weight", "Theory"});
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setSortingEnabled(true);
  table_->sortByColumn(0, Qt::AscendingOrder);
  hitCount_ = new QLabel("Hits: 0", this);
  hitCount_->setObjectName("1002");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("1001");
  progress_->hide();
  status_ = new QLabel(this);
  status_->setObjectName("1008");
  search_ = new QPushButton("Search", this);
  search_->setObjectName("1004");
  stop_ = new QPushButton("Stop", this);
  stop_->setObjectName("1006");
  stop_->hide();
  retrieve_ = new QPushButton("Retrieve", this);
  retrieve_->setObjectName("1005");
  retrieve_->setEnabled(false);
  optionsButton_ = new QPushButton("Options...", this);
  optionsButton_->setObjectName("DBop");
  resize(640, 400);
  // A hidden widget gets its resize event only when it is shown, so the first layout is made here;
  // it needs every control to exist already.
  distribute();
  connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
  // With several rows selected the last candidate stays in view; only an empty selection clears
  // it. The Retrieve button is left alone while a worker runs, since a second worker could not
  // start.
  connect(table_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto sel = table_->selectedItems();
    if (sel.size() == 1) showCandidate(entryOf(sel.first()));
    if (sel.isEmpty()) clearCandidate();
    if (db_ && db_->state() == 0) retrieve_->setEnabled(!sel.isEmpty());
  });
}

// The callback runs while the window is still visible, as Qt hides it only after this handler
// returns with the event accepted.
void DatabaseBrowser::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (closed) closed();
}

DatabaseBrowser::~DatabaseBrowser() {
  molecule::freeMoleculeData(query_);
  delete query_;
}

int DatabaseBrowser::search(const molecule::MoleculeRecord* query) {
  if (!db_ || !query) return -50;
  // The copy is made before any control changes, so a failed copy returns with the old rows still
  // listed.
  molecule::freeMoleculeData(query_);
  molecule::initMolecule(query_, 0);
  if (int st = CopyStructure(query, query_)) return st;
  // Gives the display copy its wildcard marks for the matching in showCandidate(); the returned
  // weight bound has no use here.
  PrepareQuery(query_);
  table_->clear();
  hitCount_->setText("Hits: 0");
  clearCandidate();
  status_->hide();
  // The events report clusters visited, so the bar's full length is the cluster count.
  progress_->setRange(0, static_cast<int>(db_->clusterCount()));
  progress_->setValue(0);
  progress_->show();
  search_->hide();
  stop_->setGeometry(search_->geometry());
  stop_->show();
  retrieve_->setEnabled(false);
  raise();
  activateWindow();
  // The controls are already in their searching state, so events find them ready. A refused start
  // only swaps the buttons back and hides the bar; the rows stay cleared.
  const int st = db_->SearchDatabase(query);
  if (st != 0) {
    progress_->hide();
    stop_->hide();
    search_->show();
  }
  return st;
}

// Only asks: the buttons change back when the worker's end event arrives.
void DatabaseBrowser::stop() {
  if (db_) db_->requestStop();
}

void DatabaseBrowser::handle(const DatabaseEvent& e) {
  if (!db_) return;
  switch (e.kind) {
    case DatabaseEvent::kHits:
      // A stop request moves the search number on, so hits still queued behind it are dropped
      // here. The end event below has no such check, which lets a stopped search restore the
      // buttons too.
      if (!db_->isCurrent(e)) return;
      addHits(e.first, e.count);
      progress_->setValue(static_cast<int>(e.visited));
      return;
    case DatabaseEvent::kProgress:
      if (!db_->isCurrent(e)) return;
      progress_->setValue(static_cast<int>(e.visited));
      return;
    case DatabaseEvent::kSearchDone: {
      progress_->setValue(static_cast<int>(e.visited));
      progress_->hide();
      if (e.status == 0) status_->setText("Search completed.");
      else if (e.status == kStopped) status_->setText("Search canceled at your request.");
      else status_->setText(QString::asprintf("Search returned error [%5d].", e.status));
      status_->show();
      search_->show();
      stop_->hide();
      if (!table_->selectedItems().isEmpty() || table_->topLevelItemCount() == 0) return;
      // Takes the last row in the current sort order, not the latest hit; selecting it shows it
      // through the selection handler.
      table_->setCurrentItem(table_->topLevelItem(table_->topLevelItemCount() - 1));
      return;
    }
    case DatabaseEvent::kRetrieveDone:
      progress_->hide();
      search_->setEnabled(true);
      retrieve_->setEnabled(!table_->selectedItems().isEmpty());
      return;
    default:
      return;
  }
}

void DatabaseBrowser::addHits(long first, long count) {
  const HitList& hits = db_->hits();
  // at() does no bounds check, and a cleared hit list has size 0, so the announced range is held
  // to the present size.
  for (long i = first; i < first + count && static_cast<size_t>(i) < hits.size(); ++i) {
    BrowserRow row;
    if (!BrowserRowForHit(*hits.at(static_cast<size_t>(i)), options_, &row)) continue;
    QTreeWidgetItem* top = itemFor(row.entry);
    for (const NameEntry* c : row.children) top->addChild(itemFor(c));
    table_->addTopLevelItem(top);
  }
  // Counts rows, not hits: of 10 clusters found, 4 without a listed theory leave "Hits: 6".
  hitCount_->setText(QString("Hits: %1").arg(table_->topLevelItemCount()));
}

void DatabaseBrowser::clearCandidate() {
  candidate_ = nullptr;
  matched_.clear();
  candidateName_->clear();
  preview_->clear();
}

void DatabaseBrowser::showCandidate(const NameEntry* entry) {
  if (!entry || entry == candidate_) return;
  candidate_ = entry;
  matched_.clear();
  molecule::MoleculeRecord* m = preview_->reset();
  if (!m) return;
  EntryContents contents;
  // The status is not needed: an entry that could not be read leaves the molecule without atoms,
  // and the test below then blanks the name and the view.
  QVEntryToQmol(*db_, *entry, m, &contents);
  if (m->mainStructure && m->mainStructure->centerCount > 0) {
    candidateName_->setText(QString::fromStdString(entry->compoundName()));
    // Stored structures keep their hydrogens as the builder's open valences and may carry Kekule
    // rings; matched here as the scan's candidates are: hydrogens, aromatic rings. The view shows
    // the same atoms, so the marks land on what was matched.
    for (int i = 0; i < m->mainStructure->centerCount; ++i) {
      molecule::CenterRecord* a = m->mainStructure->centers[i];
      if (!(a->flags & molecule::kCenterOpenValence)) continue;
      a->flags &= ~molecule::kCenterOpenValence;
      if (a->atomicNumber == 0) a->atomicNumber = 1;
    }
    molecule::GrowCycles(m);
    molecule::ForceAromatic(m);
    // This form of the match writes partners into scratchIndex on both sides, so it works on the
    // browser's own molecules; a nonzero value on a stored atom means it was matched.
    if (MatchSegment(m->mainStructure, query_->mainStructure))
      for (int i = 0; i < m->mainStructure->centerCount; ++i)
        if (m->mainStructure->centers[i]->scratchIndex) matched_.push_back(i);
    // The preview was made with picking off, so a click does not replace these marks.
    for (int i : matched_) m->mainStructure->centers[i]->pickMark = m->mainStructure->centers[i];
  } else {
    candidateName_->clear();
  }
  preview_->present();
}

// At 640 by 400 the view is 256 by 300 at (20, 20) and the table starts at x = 275 + 1 + 8 = 284,
// 336 wide; the + 1 is there because QRect::right() and bottom() name the last pixel inside.
void DatabaseBrowser::distribute() {
  const int W = width(), H = height();
  const int margin = 20;
  const QRect view(margin, margin, static_cast<int>(0.4 * W) + 20 - margin, H - 80 - margin);
  preview_->setGeometry(view);
  candidateName_->setGeometry(view.left(), view.bottom() + 1 + 8, view.width(), 16);
  const int tableLeft = view.right() + 1 + 8;
  const int tableBottom = view.bottom() + 1 - 24;
  table_->setGeometry(tableLeft, margin, W - 20 - tableLeft, tableBottom - margin);
  hitCount_->setGeometry(tableLeft, tableBottom + 8, 80, 16);
  const int barLeft = tableLeft + 80 + 8;
  progress_->setGeometry(barLeft, tableBottom + 8, W - 20 - barLeft, 16);
  // Status and progress bar share one place, so showing one goes with hiding the other.
  status_->setGeometry(progress_->geometry());
  const int buttonTop = H - 20 - 28;
  optionsButton_->setGeometry(tableLeft, buttonTop, 100, 28);
  retrieve_->setGeometry(W - 20 - 100, buttonTop, 100, 28);
  search_->setGeometry(W - 20 - 208, buttonTop, 100, 28);
  // The stop button stands where the button it stops is.
  stop_->setGeometry(search_->geometry());
  // The scroll bar's width is taken off even while it is hidden, so its appearing does not push
  // the columns out of view.
  const int scroll = table_->verticalScrollBar()->sizeHint().width();
  const ColumnWidths widths = BrowserColumnWidths(table_->width(), scroll, true);
  table_->setColumnWidth(0, widths.name);
  table_->setColumnWidth(1, widths.weight);
  table_->setColumnWidth(2, widths.theory);
}

void DatabaseBrowser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  distribute();
}

void DatabaseBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  preview_->startTurning();
}

void DatabaseBrowser::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  preview_->stopTurning();
}

// A selected parent row adds its own entry only; its children count when they are selected
// themselves.
std::vector<const NameEntry*> DatabaseBrowser::selectedEntries() const {
  std::vector<const NameEntry*> out;
  for (QTreeWidgetItem* item : table_->selectedItems()) out.push_back(entryOf(item));
  return out;
}

}  // namespace qv::namedb
