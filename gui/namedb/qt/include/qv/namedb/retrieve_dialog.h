// The retrieve-by-name dialog: the entries of one theory whose names contain the text typed,
// listed half a second after the last key; retrieving one hands it to the caller and closes.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QComboBox;

namespace qv::namedb {

class NameDatabase;
struct NameEntry;

class RetrieveDialog : public QDialog {
 public:
  using Retriever = std::function<void(const NameEntry*)>;
  RetrieveDialog(const NameDatabase* database, Retriever retrieve, QWidget* parent = nullptr);

  // Refills the table for the text (the type-ahead timer's work).
  void refill(const QString& text);
  QLineEdit* searchField() const { return search_; }
  QListWidget* table() const { return table_; }
  QPushButton* retrieveButton() const { return retrieve_; }
  QTimer* typeAhead() { return &timer_; }
  // The entry of a row.
  const NameEntry* entryAt(int row) const;

 private:
  void retrieveRow(int row);
  const NameDatabase* db_;
  Retriever retrieveEntry_;
  QLineEdit* search_;
  QListWidget* table_;
  QPushButton* retrieve_;
  QComboBox* theory_;
  QTimer timer_;
};

}  // namespace qv::namedb
