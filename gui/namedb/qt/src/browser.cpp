// The database browser.
#include "qv/namedb/browser.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qv/molecule/molecule.h"
#include "qv/namedb/entry.h"
#include "qv/namedb/match.h"

namespace qv::namedb {

namespace {
const NameEntry* entryOf(const QTreeWidgetItem* item) {
  return item ? static_cast<const NameEntry*>(item->data(0, Qt::UserRole).value<const void*>()) : nullptr;
}
QTreeWidgetItem* itemFor(const NameEntry* e) {
  char w[32];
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
  auto* layout = new QVBoxLayout(this);
  candidateName_ = new QLabel;
  candidateName_->setObjectName("1003");
  layout->addWidget(candidateName_);
  table_ = new QTreeWidget;
  table_->setObjectName("1011");
  table_->setColumnCount(3);
  table_->setHeaderLabels({"Name", "Weight", "Theory"});
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setSortingEnabled(true);
  table_->sortByColumn(0, Qt::AscendingOrder);
  layout->addWidget(table_);
  auto* row = new QHBoxLayout;
  hitCount_ = new QLabel("Hits: 0");
  hitCount_->setObjectName("1002");
  progress_ = new QProgressBar;
  progress_->setObjectName("1001");
  progress_->hide();
  status_ = new QLabel;
  status_->setObjectName("1008");
  search_ = new QPushButton("Search");
  search_->setObjectName("1004");
  stop_ = new QPushButton("Stop");
  stop_->setObjectName("1006");
  stop_->hide();
  retrieve_ = new QPushButton("Retrieve");
  retrieve_->setObjectName("1005");
  retrieve_->setEnabled(false);
  optionsButton_ = new QPushButton("Options...");
  optionsButton_->setObjectName("DBop");
  row->addWidget(optionsButton_);
  row->addWidget(hitCount_);
  row->addWidget(progress_, 1);
  row->addWidget(status_, 1);
  row->addWidget(search_);
  row->addWidget(stop_);
  row->addWidget(retrieve_);
  layout->addLayout(row);
  connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
  connect(table_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto sel = table_->selectedItems();
    if (sel.size() == 1) showCandidate(entryOf(sel.first()));
    if (db_ && db_->state() == 0) retrieve_->setEnabled(!sel.isEmpty());
  });
}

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
  molecule::freeMoleculeData(query_);
  molecule::initMolecule(query_, 0);
  if (int st = CopyStructure(query, query_)) return st;
  PrepareQuery(query_);
  table_->clear();
  hitCount_->setText("Hits: 0");
  candidate_ = nullptr;
  matched_.clear();
  candidateName_->clear();
  status_->hide();
  progress_->setRange(0, static_cast<int>(db_->clusterCount()));
  progress_->setValue(0);
  progress_->show();
  search_->hide();
  stop_->show();
  retrieve_->setEnabled(false);
  const int st = db_->SearchDatabase(query);
  if (st != 0) {
    progress_->hide();
    stop_->hide();
    search_->show();
  }
  return st;
}

void DatabaseBrowser::stop() {
  if (db_) db_->requestStop();
}

void DatabaseBrowser::handle(const DatabaseEvent& e) {
  if (!db_) return;
  switch (e.kind) {
    case DatabaseEvent::kHits:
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
  for (long i = first; i < first + count && static_cast<size_t>(i) < hits.size(); ++i) {
    BrowserRow row;
    if (!BrowserRowForHit(*hits.at(static_cast<size_t>(i)), options_, &row)) continue;
    QTreeWidgetItem* top = itemFor(row.entry);
    for (const NameEntry* c : row.children) top->addChild(itemFor(c));
    table_->addTopLevelItem(top);
  }
  hitCount_->setText(QString("Hits: %1").arg(table_->topLevelItemCount()));
}

void DatabaseBrowser::showCandidate(const NameEntry* entry) {
  if (!entry || entry == candidate_) return;
  candidate_ = entry;
  matched_.clear();
  molecule::MoleculeRecord m{};
  if (molecule::initMolecule(&m, 1) != 0) return;
  EntryContents contents;
  QVEntryToQmol(*db_, *entry, &m, &contents);
  if (m.mainStructure && m.mainStructure->centerCount > 0) {
    candidateName_->setText(QString::fromStdString(entry->compoundName()));
    // Stored structures keep their hydrogens as the builder's open valences and may carry Kekule
    // rings; matched here as the scan's candidates are: hydrogens, aromatic rings.
    for (int i = 0; i < m.mainStructure->centerCount; ++i) {
      molecule::CenterRecord* a = m.mainStructure->centers[i];
      if (!(a->flags & molecule::kCenterOpenValence)) continue;
      a->flags &= ~molecule::kCenterOpenValence;
      if (a->atomicNumber == 0) a->atomicNumber = 1;
    }
    molecule::GrowCycles(&m);
    molecule::ForceAromatic(&m);
    if (MatchSegment(m.mainStructure, query_->mainStructure))
      for (int i = 0; i < m.mainStructure->centerCount; ++i)
        if (m.mainStructure->centers[i]->scratchIndex) matched_.push_back(i);
  } else {
    candidateName_->clear();
  }
  molecule::freeMoleculeData(&m);
}

std::vector<const NameEntry*> DatabaseBrowser::selectedEntries() const {
  std::vector<const NameEntry*> out;
  for (QTreeWidgetItem* item : table_->selectedItems()) out.push_back(entryOf(item));
  return out;
}

}  // namespace qv::namedb
