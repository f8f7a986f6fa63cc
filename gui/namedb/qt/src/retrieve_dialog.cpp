// The retrieve-by-name dialog.
#include "qv/namedb/retrieve_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "qv/namedb/database.h"

namespace qv::namedb {

// Searches the name database while the user types and hands the chosen entry to a callback. Edits
// restart a timer whose end calls refill(), which asks the database for matches, sorts them and
// stores each entry pointer in its row. A double click or the Retrieve button leads through
// retrieveRow(), which runs the callback before it closes the dialog. The pointers belong to the
// database, which must outlive the dialog.
RetrieveDialog::RetrieveDialog(const NameDatabase* database, Retriever retrieve, QWidget* parent)
    : QDialog(parent), db_(database), retrieveEntry_(std::move(retrieve)) {
  setObjectName("Retrieve");
  setWindowTitle("Retrieve");
  auto* layout = new QVBoxLayout(this);
  search_ = new QLineEdit;
  search_->setObjectName("1000");
  search_->setPlaceholderText("Name");
  search_->setClearButtonEnabled(true);
  layout->addWidget(search_);
  table_ = new QListWidget;
  table_->setObjectName("1001");
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(table_);
  auto* row = new QHBoxLayout;
  theory_ = new QComboBox;
  theory_->setObjectName("1004");
  // The box is hidden and gets no items here, so refill() falls back to its default theory.
  theory_->hide();
  row->addWidget(theory_);
  row->addStretch(1);
  auto* cancel = new QPushButton("Cancel");
  row->addWidget(cancel);
  retrieve_ = new QPushButton("Retrieve");
  retrieve_->setObjectName("1003");
  retrieve_->setDefault(true);
  row->addWidget(retrieve_);
  layout->addLayout(row);
  // Single shot, and restarted by each edit: a quick run of keys costs one search, not one for
  // each letter.
  timer_.setSingleShot(true);
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, [this] { refill(search_->text()); });
  // The table follows the text half a second after the last key; the clear button at once.
  connect(search_, &QLineEdit::textEdited, this, [this] { timer_.start(); });
  // textChanged also fires for changes made by the program or the clear button, which textEdited
  // does not report.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) {
      // Stops a pending search, which would only fill the table a second time.
      timer_.stop();
      refill(QString());
    }
  });
  connect(table_, &QListWidget::itemSelectionChanged, this,
          [this] { retrieve_->setEnabled(!table_->selectedItems().isEmpty()); });
  connect(table_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { retrieveRow(table_->row(item)); });
  connect(retrieve_, &QPushButton::clicked, this, [this] {
    const auto sel = table_->selectedItems();
    if (!sel.isEmpty()) retrieveRow(table_->row(sel.first()));
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  refill(QString());
  retrieve_->setEnabled(false);
  search_->setFocus();
}

// Gives null for a row outside the table, since QListWidget::item() does so.
const NameEntry* RetrieveDialog::entryAt(int row) const {
  const QListWidgetItem* item = table_->item(row);
  return item ? static_cast<const NameEntry*>(item->data(Qt::UserRole).value<const void*>()) : nullptr;
}

void RetrieveDialog::refill(const QString& text) {
  const std::string theory = theory_->currentText().isEmpty() ? "3-21G" : theory_->currentText().left(49).toStdString();
  // Cleared before the database test, so a dialog without a database shows an empty list.
  table_->clear();
  if (!db_) return;
  std::vector<const NameEntry*> hits = db_->FastAddChemNameMatchesToEntryArray(text.toStdString(), theory);
  // Sorted by compound name without regard to case.
  std::stable_sort(hits.begin(), hits.end(), [](const NameEntry* a, const NameEntry* b) {
    return QString::fromStdString(a->compoundName()).compare(QString::fromStdString(b->compoundName()),
                                                             Qt::CaseInsensitive) < 0;
  });
  for (const NameEntry* e : hits) {
    auto* item = new QListWidgetItem(QString::fromStdString(e->compoundName()));
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<const void*>(e)));
    item->setToolTip(item->text());
    table_->addItem(item);
  }
  // The rows are new and none is selected, so the button waits for a fresh selection.
  retrieve_->setEnabled(false);
  if (text.isEmpty() || hits.empty()) return;
  // From the last row up, the first whose name starts with the text is revealed.
  table_->scrollToTop();
  // A hit may hold the text in its middle or match by a synonym, so the start is tested again.
  // With "benzene", "benzoic acid" and "toluene", the text "benz" reveals "benzoic acid".
  for (int r = table_->count() - 1; r >= 0; --r)
    if (table_->item(r)->text().startsWith(text, Qt::CaseInsensitive)) {
      table_->scrollToItem(table_->item(r));
      break;
    }
}

// A row without an entry leaves the dialog open.
void RetrieveDialog::retrieveRow(int row) {
  const NameEntry* e = entryAt(row);
  if (!e) return;
  if (retrieveEntry_) retrieveEntry_(e);
  accept();
}

}  // namespace qv::namedb
