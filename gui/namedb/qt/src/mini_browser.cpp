// The mini database browser.
#include "qv/namedb/mini_browser.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QResizeEvent>
#include <QScrollBar>

#include "qv/appcore/colors.h"
#include "qv/molecule/molecule.h"
#include "qv/namedb/browser_rows.h"
#include "qv/namedb/database.h"
#include "qv/namedb/entry.h"
#include "qv/namedb/preview.h"

namespace qv::namedb {

namespace {
// Shows one name cluster as a two-level table beside a turning 3D preview and passes the chosen
// entry to two replace callbacks. setCluster fills the table and selects a row; the selection
// signal then leads to setCandidate, which loads the entry into the preview and sets the title,
// and to updateButtons. The rows carry bare entry pointers that the database owns, so the database
// must outlive the rows shown.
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
  preview_ = new MoleculePreview(appcore::kBackgroundBase + 2, true, this);
  preview_->setObjectName("2500");
  preview_->setTurning(StoredTumble());
  table_ = new QTreeWidget(this);
  table_->setObjectName("1010");
  table_->setColumnCount(1);
  table_->setHeaderHidden(true);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  replace_ = new QPushButton("Replace", this);
  replace_->setObjectName("1000");
  replaceAll_ = new QPushButton("Replace All", this);
  replaceAll_->setObjectName("1001");
  resize(360, 240);
  // The explicit call gives the children their places at once, without waiting for the first
  // resize event.
  distribute();
  connect(table_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto sel = table_->selectedItems();
    // An empty selection, as after a clear of the table, leaves the candidate alone; setCluster
    // resets it itself.
    if (!sel.isEmpty()) setCandidate(entryOf(sel.first()));
    updateButtons();
  });
  connect(replace_, &QPushButton::clicked, this, [this] {
    if (candidate_ && replaceCurrent_) replaceCurrent_(candidate_);
  });
  connect(replaceAll_, &QPushButton::clicked, this, [this] {
    if (candidate_ && replaceAllMolecules_) replaceAllMolecules_(candidate_);
  });
  // Comes last because it uses the table, preview and buttons; it leaves the window titled "No
  // Match" with both buttons disabled.
  setCluster(nullptr, false);
}

// The same cluster given again keeps the rows, the selection and the preview, and changes just the
// edit permission. Without a candidate the table is rebuilt even for the same cluster.
void MiniBrowser::setCluster(const NameCluster* cluster, bool canEdit) {
  canEdit_ = canEdit;
  if (!candidate_ || cluster != cluster_) {
    table_->clear();
    cluster_ = cluster;
    // Must be null before the default row is selected: setCandidate returns early when the entry
    // equals the candidate, and the preview would stay empty.
    candidate_ = nullptr;
    preview_->clear();
    if (cluster) {
      for (const BrowserRow& r : MiniBrowserRows(*cluster)) {
        auto* top = new QTreeWidgetItem(QStringList(QString::fromStdString(r.caption)));
        top->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<const void*>(r.entry)));
        top->setToolTip(0, top->text(0));
        // Children are the further entries of the row's theory; their captions give the energy
        // relative to the row's own entry.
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

// The order matters: reset() frees the old molecule and makes an empty one, the entry is read into
// it, and present() then counts its atoms and builds the view. If nothing could be loaded,
// present() returns 0 and the title says so.
void MiniBrowser::setCandidate(const NameEntry* entry) {
  if (entry == candidate_) return;
  candidate_ = entry;
  std::string title;
  molecule::MoleculeRecord* m = preview_->reset();
  if (entry && db_ && m) {
    EntryContents contents;
    QVEntryToQmol(*db_, *entry, m, &contents);
    title = contents.name;
  }
  if (preview_->present() > 0) {
    preview_->setTurning(StoredTumble());
    // The name stored with the entry's contents wins; the index name is the fallback.
    setWindowTitle(QString::fromStdString(title.empty() ? entry->compoundName() : title));
  } else {
    setWindowTitle("No Match");
  }
}

void MiniBrowser::updateButtons() {
  const bool on = canEdit_ && candidate_ && preview_->atomCount() > 0;
  replace_->setEnabled(on);
  replaceAll_->setEnabled(on);
}

// At 360 by 240 the view is 144 by 200 at (20, 20), the table starts at x = 179 and is 161 wide,
// and its height is 160 / 24 * 24 = 144. The buttons then sit at y = 172, each 76 wide.
void MiniBrowser::distribute() {
  const int W = width(), H = height();
  const int margin = 20;
  const QRect view(margin, margin, static_cast<int>(0.4 * W) + 20 - margin, H - 20 - margin);
  preview_->setGeometry(view);
  // QRect::right() is x + width - 1, so the 1 is added back before the gap of 15.
  const int tableLeft = view.right() + 1 + 15;
  // Whole rows of 24 pixels; the replace buttons below.
  table_->setGeometry(tableLeft, margin, W - 20 - tableLeft, (H - 80) / 24 * 24);
  table_->setColumnWidth(0, table_->width() - table_->verticalScrollBar()->sizeHint().width());
  const int buttonTop = margin + table_->height() + 8;
  const int half = (W - 20 - tableLeft - 8) / 2;
  replace_->setGeometry(tableLeft, buttonTop, half, 28);
  replaceAll_->setGeometry(tableLeft + half + 8, buttonTop, half, 28);
}

void MiniBrowser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  distribute();
}

// Turning is started and stopped with visibility, so a hidden browser does not keep animating its
// molecule.
void MiniBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  preview_->startTurning();
}

void MiniBrowser::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  preview_->stopTurning();
}

}  // namespace qv::namedb
