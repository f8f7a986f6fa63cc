/*
 * Builds the palette window and moves settings between its controls and the molecule data. A
 * choice in a kind button, popup or tab is handed to the qv::appcore functions with list_ and
 * current_, and only then announced through send, so a listener sees the data already changed.
 * SwapLabelPaletteNib works the other way and sets the controls from a molecule. The pane number
 * is kept outside the window, so it outlasts any one palette.
 */
#include "qv/labelpalette/label_palette.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QApplication>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

using qv::appcore::LabelKindButton;
using qv::appcore::LabelPaletteChooseFont;
using qv::appcore::LabelPaletteChooseKind;
using qv::appcore::LabelPaletteChooseRibbon;
using qv::appcore::LabelPaletteChooseSize;
using qv::appcore::LabelPaletteNibTurnOnAttributesForTabPane;
using qv::appcore::LabelPaletteRibbonItem;
using qv::appcore::LabelPaletteSizeItem;
using qv::appcore::kLabelKindButtons;
using qv::appcore::kLabelsPane;
using qv::appcore::kRibbonsPane;
using qv::appcore::labelKindButton;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;

namespace qv::labelpalette {

namespace {

// Used directly as a tab index, so the constructor has to add the tabs in the order of the pane
// constants.
int sCurLabelPaneID = kLabelsPane;

// The palette ShowLabelPaletteNib opened (the one there is) while it exists, else null.
constexpr const char* kOpenedPalette = "qvOpenedLabelPalette";
// Searches the live windows instead of keeping a pointer that could dangle once the palette
// deletes itself. The property leaves out a LabelPalette that was constructed directly.
LabelPalette* openPalette() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* palette = dynamic_cast<LabelPalette*>(w); palette && palette->property(kOpenedPalette).toBool())
      return palette;
  return nullptr;
}

// Case and diacritics folded: decomposed, marks dropped, lower case.
QString folded(const QString& s) {
  // Form D splits an accented letter into base and mark: É becomes E plus a combining accent, the
  // accent is dropped and e remains. A letter without a decomposition, such as ø, keeps its shape.
  QString out;
  for (QChar c : s.normalized(QString::NormalizationForm_D))
    if (c.category() != QChar::Mark_NonSpacing) out += c.toLower();
  return out;
}

}  // namespace

// The whole list is searched for the name before the system font is tried. If two entries fold to
// the same text, the first one wins.
int LabelPaletteFontItem(const QStringList& fonts, const QString& name, const QString& systemFont) {
  const QString want = folded(name);
  for (int i = 0; i < fonts.size(); ++i)
    if (folded(fonts[i]) == want) return i;
  const QString sys = folded(systemFont);
  for (int i = 0; i < fonts.size(); ++i)
    if (folded(fonts[i]) == sys) return i;
  return -1;
}

LabelPalette::LabelPalette(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle(tr("Labels"));
  // close() therefore ends the object's life, whether it comes from OK, the window frame or a null
  // molecule. Callers should ask open() again rather than keep a pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget;
  auto* labels = new QWidget;
  auto* grid = new QGridLayout(labels);
  // Two buttons to a row: index 5 lands in row 2, column 1, which leaves row 3 for the popups.
  for (int i = 0; i < 6; ++i) {
    const LabelKindButton& k = kLabelKindButtons[i];
    auto* b = new QPushButton(tr(k.caption));
    b->setCheckable(true);
    grid->addWidget(b, i / 2, i % 2);
    kinds_.push_back(b);
    connect(b, &QAbstractButton::clicked, this, [this, i] {
      // A click toggles a checkable button, so clicking the marked one would clear it. Setting all
      // six again leaves exactly the clicked one marked.
      for (int j = 0; j < 6; ++j) kinds_[size_t(j)]->setChecked(j == i);
      LabelPaletteChooseKind(list_, kLabelKindButtons[i].kind);
      send(kLabelKindButtons[i].command);
    });
  }
  font_ = new QComboBox;
  font_->addItems(QFontDatabase::families());
  size_ = new QComboBox;
  for (int s : labelSizes()) size_->addItem(QString::number(s));
  grid->addWidget(font_, 3, 0);
  grid->addWidget(size_, 3, 1);
  // activated comes from a user's choice, not from setCurrentIndex, so showing a molecule never
  // writes back into it.
  connect(font_, &QComboBox::activated, this, [this](int item) {
    if (current_) LabelPaletteChooseFont(list_, current_, font_->itemText(item).toStdString(), item);
    send("CfFt");
  });
  connect(size_, &QComboBox::activated, this, [this](int item) {
    if (current_ && item >= 0) LabelPaletteChooseSize(list_, current_, labelSizes()[size_t(item)]);
    send("CfFs");
  });
  auto* ribbons = new QWidget;
  auto* rl = new QVBoxLayout(ribbons);
  ribbon_ = new QComboBox;
  ribbon_->addItems({tr("Monochrome"), tr("Secondary Structure"), tr("Strand"), tr("Residue")});
  rl->addWidget(ribbon_);
  rl->addStretch();
  connect(ribbon_, &QComboBox::activated, this, [this](int item) {
    // Styles count from 1 and popup items from 0: Residue is item 3 and is passed on as 4.
    LabelPaletteChooseRibbon(list_, item + 1);
    send("CfRc");
  });
  tabs_->addTab(labels, tr("Labels"));
  tabs_->addTab(ribbons, tr("Ribbons"));
  // Selected before currentChanged is connected, so opening the palette neither switches a display
  // on nor sends a command.
  tabs_->setCurrentIndex(sCurLabelPaneID);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int pane) {
    sCurLabelPaneID = pane;
    LabelPaletteNibTurnOnAttributesForTabPane(list_, pane);
    SwapLabelPaletteNib(current_);
    send("CfTb");
  });
  layout->addWidget(tabs_);
  ok_ = new QPushButton(tr("OK"));
  ok_->setDefault(true);
  layout->addWidget(ok_, 0, Qt::AlignRight);
  connect(ok_, &QPushButton::clicked, this, [this] {
    send("ok  ");
    close();
  });
}

LabelPalette::~LabelPalette() = default;

LabelPalette* LabelPalette::ShowLabelPaletteNib(QWidget* parent) {
  LabelPalette* palette = openPalette();
  if (!palette) {
    palette = new LabelPalette(parent);
    palette->setProperty(kOpenedPalette, true);
  }
  palette->show();
  palette->raise();
  palette->activateWindow();
  return palette;
}

LabelPalette* LabelPalette::open() { return openPalette(); }

void LabelPalette::SetLabelPaletteNibDefaultPane(int pane) {
  // Any value other than kRibbonsPane selects the labels pane.
  sCurLabelPaneID = pane == kRibbonsPane ? kRibbonsPane : kLabelsPane;
  LabelPalette* palette = openPalette();
  if (!palette) return;
  // Only the user's tab change switches a display on; the caller sets the display itself.
  const QSignalBlocker quiet(palette->tabs_);
  palette->tabs_->setCurrentIndex(sCurLabelPaneID);
}

int LabelPalette::defaultPane() { return sCurLabelPaneID; }

QAbstractButton* LabelPalette::kindButton(int index) const {
  return index >= 0 && index < 6 ? kinds_[size_t(index)] : nullptr;
}

void LabelPalette::setTarget(MoleculeList* list, MoleculeRecord* current) {
  list_ = list;
  current_ = current;
  if (!current) {
    close();
    return;
  }
  // Reads list_, so the members are set first; the controls are refreshed afterwards to show the
  // display as it now is.
  LabelPaletteNibTurnOnAttributesForTabPane(list_, tabs_->currentIndex());
  SwapLabelPaletteNib(current);
}

void LabelPalette::followTarget(MoleculeList* list, MoleculeRecord* current) {
  list_ = list;
  SwapLabelPaletteNib(current);
}

void LabelPalette::SwapLabelPaletteNib(MoleculeRecord* m) {
  // The commands act on the molecule shown, never on one that went before.
  current_ = m;
  if (!m) {
    close();
    return;
  }
  // A kind without a button matches no index, which leaves all six unmarked.
  const int on = labelKindButton(m->labelKind);
  for (int i = 0; i < 6; ++i) kinds_[size_t(i)]->setChecked(i == on);
  // Collected from the popup itself, so the index found is valid for that popup.
  QStringList fonts;
  for (int i = 0; i < font_->count(); ++i) fonts << font_->itemText(i);
  font_->setCurrentIndex(LabelPaletteFontItem(fonts, QString::fromUtf8(m->labelFontName),
                                              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()));
  size_->setCurrentIndex(LabelPaletteSizeItem(labelSizes(), m->labelSize));
  // LabelPaletteRibbonItem gives 0 when no single style fits; minus 1 that becomes -1, which
  // empties the popup, as does a missing structure.
  ribbon_->setCurrentIndex(
      m->mainStructure ? LabelPaletteRibbonItem(static_cast<unsigned>(m->mainStructure->display.modelOptions)) - 1 : -1);
}

void LabelPalette::send(const char command[4]) {
  if (commandSent) commandSent(command);
}

}  // namespace qv::labelpalette
