// What the structure panes share: the current molecule's pick and document as the application
// reports them, the beep, and the small edit fields that filter their keys.
#pragma once

#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <functional>

#include "qv/molecule/docinfo.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/spreadsheet/prop_palette.h"

namespace qv::spreadsheet::pane {

// The molecule of the current view; null without a view.
inline molecule::MoleculeRecord* currentMolecule() {
  const PropPaletteHooks* h = propPaletteHooks();
  return h && h->currentMolecule ? h->currentMolecule() : nullptr;
}
inline int pickedKind(molecule::MoleculeRecord* m) {
  const PropPaletteHooks* h = propPaletteHooks();
  return m && h && h->pickedKind ? h->pickedKind(m) : 0;
}
inline void* pickedObject(molecule::MoleculeRecord* m) {
  const PropPaletteHooks* h = propPaletteHooks();
  return m && h && h->pickedObject ? h->pickedObject(m) : nullptr;
}
inline const molecule::DocInfo* documentOf(molecule::MoleculeRecord* m) {
  const PropPaletteHooks* h = propPaletteHooks();
  return m && h && h->documentOf ? h->documentOf(m) : nullptr;
}
inline bool locked(const molecule::DocInfo* d) { return d && d->readOnlyFlags != 0; }

// The picked object of the current molecule when its kind is exactly `kind` (or, with anyBit,
// shares a bit with it); null otherwise.
template <class T>
T* picked(molecule::MoleculeRecord* m, int kind, bool anyBit = false) {
  if (!m) return nullptr;
  const int k = pickedKind(m);
  if (anyBit ? (k & kind) == 0 : k != kind) return nullptr;
  return static_cast<T*>(pickedObject(m));
}

inline void beep() { molecule::servicesOf(molecule::GetMainGLX()).status->beep(); }

// After an undoable edit: the step is recorded, the document marked changed, the view redrawn.
inline void edited(molecule::MoleculeRecord* m, const char* undoText) {
  molecule::editsOf(m).geometryChange(m, undoText);
  const PropPaletteHooks* h = propPaletteHooks();
  if (h && h->moleculeEdited) h->moleculeEdited(m);
  molecule::editsOf(m).redraw(m);
}

inline void setTitle(const char* title) {
  if (QWidget* w = propPaletteRecord().window) w->setWindowTitle(QString::fromUtf8(title));
}
// The label's text, shown editable or fixed.
inline void setLabel(const QString& text, bool editable) {
  const PPC& ppc = propPaletteRecord();
  if (ppc.labelField) ppc.labelField->setText(text);
  PropPaletteEditableLabel(editable);
}
inline void clearFocus() {
  const PPC& ppc = propPaletteRecord();
  if (!ppc.window) return;
  if (QWidget* f = ppc.window->focusWidget(); f && f->hasFocus()) f->clearFocus();
}

// An edit field that takes only the characters of its kind (decimal numbers or counts) and asks
// before and tells after every key it takes; before() false swallows the key.
class PaneField : public QLineEdit {
 public:
  enum Kind { kText, kFloat, kCount };
  explicit PaneField(Kind kind, QWidget* parent = nullptr) : QLineEdit(parent), kind_(kind) {}
  std::function<bool(QKeyEvent*)> before;
  std::function<void(QKeyEvent*)> after;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (!accepts(e)) {
      e->accept();
      return;
    }
    if (before && !before(e)) {
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
    if (after) after(e);
  }

 private:
  bool accepts(const QKeyEvent* e) const {
    const QString t = e->text();
    if (kind_ == kText || t.isEmpty() || !t[0].isPrint()) return true;
    for (QChar c : t) {
      const bool digit = c.isDigit();
      if (kind_ == kCount ? !digit : !(digit || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
        return false;
    }
    return true;
  }
  Kind kind_;
};

inline bool isReturnOrEnter(const QKeyEvent* e) {
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

}  // namespace qv::spreadsheet::pane

namespace qv::spreadsheet {

// ---- what the panes this library builds hold, kept by the palette ----------------------------

struct AtomPaneRec {
  QWidget* group = nullptr;
  QLabel *element = nullptr, *chirality = nullptr, *esp = nullptr, *mulliken = nullptr, *natural = nullptr,
         *shift = nullptr;
  QComboBox *isotope = nullptr, *model = nullptr;
  QCheckBox* freeze = nullptr;
  QGroupBox* charges = nullptr;
  pane::PaneField* formalCharge = nullptr;
  DraggableDataRec drags[4];  // electrostatic, Mulliken, natural; the fourth is never built
};
struct BondPaneRec {
  QWidget* group = nullptr;
  QLabel *atoms = nullptr, *length = nullptr;
  QComboBox* type = nullptr;
  DraggableDataRec drag;
};
struct ResiduePaneRec {
  QWidget* group = nullptr;
  QLabel* kind = nullptr;
  QComboBox *structure = nullptr, *model = nullptr;
  QPushButton* reset = nullptr;
};
struct ConstPaneRec {
  QWidget* group = nullptr;
  pane::PaneField *value = nullptr, *end = nullptr, *steps = nullptr, *noe = nullptr;
  QWidget *plainGroup = nullptr, *noeGroup = nullptr;
  QCheckBox* noeBox = nullptr;
  DraggableDataRec drags[2];
};
struct SelectedItemsPaneRec {
  QWidget* window = nullptr;
  QWidget* group = nullptr;
  QComboBox* modelPopup = nullptr;
  QPushButton* reset = nullptr;
};
struct MoleculePaneRec {
  QWidget* pane = nullptr;
  DraggableDataRec drags[9];  // eight captions drag their column; the ninth is never built
};

struct PaneRecords {
  MoleculePaneRec molecule;
  AtomPaneRec atom;
  BondPaneRec bond;
  ResiduePaneRec residue;
  ConstPaneRec constraint;
  SelectedItemsPaneRec selectedItems;
};
// The palette's records; null while no palette exists.
PaneRecords* paneRecords();

}  // namespace qv::spreadsheet
