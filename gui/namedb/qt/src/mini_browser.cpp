// The mini database browser.
#include "qv/namedb/mini_browser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qv/molecule/molecule.h"
#include "qv/namedb/browser_rows.h"
#include "qv/namedb/database.h"
#include "qv/namedb/entry.h"

namespace qv::namedb {

namespace {
const NameEntry* entryOf(const QTreeWidgetItem* item) {
  return item ? static_cast<const NameEntry*>(item->data(0, Qt::UserRole).value<const void*>()) : nullptr;
}
}  // namespace

MiniBrowser::MiniBrowser(const NameDatabase* database, Replace replaceCurrent, Replace replaceAll, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      db_(database),
      replaceCurrent_(std::move(replaceCurrent)),
      replaceAllMolecules_(std::move(replaceAll)) {
  setObjectName("MiniDBBrowser");
  setMinimumSize(280, 100);
  auto* layout = new QVBoxLayout(this);
  table_ = new QTreeWidget;
  table_->setObjectName("1010");
  table_->setColumnCount(1);
  table_->setHeaderHidden(true);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(table_);
  auto* row = new QHBoxLayout;
  replace_ = new QPushButton("Replace");
  replace_->setObjectName("1000");
  replaceAll_ = new QPushButton("Replace All");
  replaceAll_->setObjectName("1001");
  row->addStretch(1);
  row->addWidget(replace_);
  row->addWidget(replaceAll_);
  layout->addLayout(row);
  connect(table_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto sel = table_->selectedItems();
    if (!sel.isEmpty()) setCandidate(entryOf(sel.first()));
    updateButtons();
  });
  connect(replace_, &QPushButton::clicked, this, [this] {
    if (candidate_ && replaceCurrent_) replaceCurrent_(candidate_);
  });
  connect(replaceAll_, &QPushButton::clicked, this, [this] {
    if (candidate_ && replaceAllMolecules_) replaceAllMolecules_(candidate_);
  });
  setCluster(nullptr, false);
}

void MiniBrowser::setCluster(const NameCluster* cluster, bool canEdit) {
  canEdit_ = canEdit;
  if (!candidate_ || cluster != cluster_) {
    table_->clear();
    cluster_ = cluster;
    candidate_ = nullptr;
    candidateAtoms_ = 0;
    if (cluster) {
      for (const BrowserRow& r : MiniBrowserRows(*cluster)) {
        auto* top = new QTreeWidgetItem(QStringList(QString::fromStdString(r.caption)));
        top->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<const void*>(r.entry)));
        top->setToolTip(0, top->text(0));
        for (const NameEntry* c : r.children) {
          auto* child = new QTreeWidgetItem(QStringList(QString::fromStdString(RelativeEnergyCaption(*c, *r.entry))));
          child->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<const void*>(c)));
          child->setToolTip(0, child->text(0));
          top->addChild(child);
        }
        table_->addTopLevelItem(top);
      }
      // The default row: the last one.
      if (table_->topLevelItemCount() > 0) table_->setCurrentItem(table_->topLevelItem(table_->topLevelItemCount() - 1));
    }
    if (!candidate_) setWindowTitle("No Match");
  }
  updateButtons();
}

void MiniBrowser::setCandidate(const NameEntry* entry) {
  if (entry == candidate_) return;
  candidate_ = entry;
  candidateAtoms_ = 0;
  std::string title;
  if (entry && db_) {
    molecule::MoleculeRecord m{};
    if (molecule::initMolecule(&m, 1) == 0) {
      EntryContents contents;
      QVEntryToQmol(*db_, *entry, &m, &contents);
      candidateAtoms_ = m.mainStructure ? m.mainStructure->centerCount : 0;
      title = contents.name;
      molecule::freeMoleculeData(&m);
    }
  }
  setWindowTitle(candidateAtoms_ > 0 ? QString::fromStdString(title.empty() ? entry->compoundName() : title)
                                     : QString("No Match"));
}

void MiniBrowser::updateButtons() {
  const bool on = canEdit_ && candidate_ && candidateAtoms_ > 0;
  replace_->setEnabled(on);
  replaceAll_->setEnabled(on);
}

}  // namespace qv::namedb
