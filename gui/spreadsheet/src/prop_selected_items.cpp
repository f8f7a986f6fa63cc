// The selected-items pane of the property palette: the picked atoms get a model of their own, or
// follow the molecule's again.
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qv/display/model_display.h"
#include "qv/molecule/docinfo.h"
#include "qv/qtgui/controls.h"
#include "qv/spreadsheet/prop_palette.h"
#include "prop_pane_support.h"

using qv::molecule::CenterRecord;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::spreadsheet {

namespace {

// The pane's record, which the palette keeps.
SelectedItemsPaneRec& selectedPane() { return paneRecords()->selectedItems; }


// Item 1 follows the molecule; items 2 to 7 are the models 0 to 5.
const char* const kModelItems = "As Molecule~Wire~Ball and Wire~Tube~Ball and Spoke~Space Filling~Hidden~";

// An absent hook and a missing molecule both come back as an empty vector, so callers only need to
// test for an empty pick.
std::vector<CenterRecord*> pickedAtoms(MoleculeRecord* m) {
  const PropPaletteHooks* h = propPaletteHooks();
  return m && h && h->pickedAtoms ? h->pickedAtoms(m) : std::vector<CenterRecord*>{};
}

MoleculeRecord* currentMolecule() {
  const PropPaletteHooks* h = propPaletteHooks();
  return h && h->currentMolecule ? h->currentMolecule() : nullptr;
}

// A molecule without a document counts as locked here. pane::locked takes the opposite view and
// calls a null document unlocked, so the two are not interchangeable.
bool locked(MoleculeRecord* m) {
  const PropPaletteHooks* h = propPaletteHooks();
  const DocInfo* d = h && h->documentOf ? h->documentOf(m) : nullptr;
  return !d || d->readOnlyFlags != 0;
}

// The pane's controls, made into its group when the window does not hold them yet.
void buildControls(QWidget* group) {
  // The popup's id doubles as the mark of a filled group. Without this test a second call would
  // try to give the group another layout and add controls with duplicate ids.
  if (qtgui::GetControlByRefID(group, kSelectedItemsModelPopup)) return;
  auto* row = new QHBoxLayout(group);
  row->addWidget(new QLabel(QStringLiteral("Model:")));
  auto* popup = new QComboBox;
  qtgui::MakeCtlMenuFromString(popup, QString::fromUtf8(kModelItems));
  qtgui::SetControlRefID(popup, kSelectedItemsModelPopup);
  row->addWidget(popup);
  auto* reset = new QPushButton(QStringLiteral("Reset"));
  qtgui::SetControlRefID(reset, kSelectedItemsReset);
  row->addWidget(reset);
  row->addStretch(1);
  // Qt sends activated only for a choice made by the user, so the setCurrentIndex in
  // FillSelectedItemsPane does not come back as a command.
  QObject::connect(popup, &QComboBox::activated, popup,
                   [popup](int) { PropPaletteCommand(fourCC("Mmod"), popup); });
  QObject::connect(reset, &QPushButton::clicked, reset,
                   [reset] { PropPaletteCommand(fourCC("Mrst"), reset); });
}

}  // namespace

// A null window is not an error: the call returns 0 and leaves the pane record untouched. The
// controls must be built before the record is filled, because they are looked up by id.
int AddSelectedItemsPane(QWidget* window, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, kSelectedItemsGroup);
  if (!group || !pane) return kPropParamErr;
  buildControls(group);
  selectedPane().window = window;
  selectedPane().group = group;
  selectedPane().modelPopup = qtgui::controlById<QComboBox>(window, kSelectedItemsModelPopup);
  selectedPane().reset = qtgui::controlById<QPushButton>(window, kSelectedItemsReset);
  group->hide();
  pane->paneControl = group;
  pane->fillProc = FillSelectedItemsPane;
  pane->commandProc = SelectedItemsCmdHandler;
  pane->disposeProc = DisposeSelectedItemsPane;
  return 0;
}

void FillSelectedItemsPane(MoleculeRecord* molecule) {
  const PropPaletteHooks* h = propPaletteHooks();
  const std::vector<CenterRecord*> picked = pickedAtoms(molecule);
  const DocInfo* doc = molecule && h && h->documentOf ? h->documentOf(molecule) : nullptr;
  const PPC& ppc = propPaletteRecord();
  // Without picked atoms or a document the group is greyed and the rest keeps its last content.
  // Focus is taken away first so that typing does not go on into a field of the palette.
  if (picked.empty() || !doc) {
    if (ppc.window)
      if (QWidget* f = ppc.window->focusWidget()) f->clearFocus();
    if (selectedPane().group) selectedPane().group->setEnabled(false);
    return;
  }
  if (selectedPane().window) selectedPane().window->setWindowTitle(QStringLiteral("Selected Items Properties"));
  if (selectedPane().group) selectedPane().group->setEnabled(true);
  SetControlStateByDocState(selectedPane().modelPopup, doc);
  SetControlStateByDocState(selectedPane().reset, doc);
  if (ppc.labelField && ppc.fixedLabel) {
    // The stack's labels, shortened in the middle to what the label shows.
    const QString labels = QString::fromStdString(h && h->pickLabels ? h->pickLabels(molecule) : std::string());
    const int width = ppc.fixedLabel->width();
    // The width is in pixels of the fixed label, so the text is measured in that label's font. The
    // label is then shown fixed, as a shortened list cannot be read back as a name.
    ppc.labelField->setText(ppc.fixedLabel->fontMetrics().elidedText(labels, Qt::ElideMiddle, width));
    PropPaletteEditableLabel(false);
  }
  if (QComboBox* popup = selectedPane().modelPopup) {
    qtgui::ClearPopupMenuMarks(popup);
    // Several items can be marked when the picked atoms differ, but the popup shows just one, that
    // of the first atom. Model 2 gives index 3, Tube; a negative model gives index 0, As Molecule.
    for (int item : display::SelectedItemsModelMarks(picked)) qtgui::CheckControlMenuItem(popup, item, true);
    const int first = picked.front()->model;
    popup->setCurrentIndex(first < 0 ? 0 : first + 1);
  }
}

// The choice is read from the recorded popup, not from the widget passed in. A model command
// returns 0 and a reset returns kPropNotHandled, even when it has been carried out.
int SelectedItemsCmdHandler(OSType command, QWidget*) {
  const bool isModel = command == fourCC("Mmod"), isReset = command == fourCC("Mrst");
  if (!isModel && !isReset) return kPropNotHandled;
  MoleculeRecord* m = currentMolecule();
  const std::vector<CenterRecord*> picked = pickedAtoms(m);
  // A locked document keeps its models (its controls are inactive; a stray command is refused).
  if (!m || picked.empty() || locked(m)) return isModel ? 0 : kPropNotHandled;
  if (selectedPane().modelPopup) qtgui::ClearPopupMenuMarks(selectedPane().modelPopup);
  if (isModel) {
    const int item = selectedPane().modelPopup ? selectedPane().modelPopup->currentIndex() + 1 : 1;
    // Item numbers start at 1 and the first follows the molecule: index 3 is item 4, which gives
    // model 2, and index 0 gives -1.
    display::ModelChangeSelectedItems(m, picked, item - 2);
    return 0;
  }
  display::ModelChangeSelectedItems(m, picked, -1);
  if (selectedPane().modelPopup) selectedPane().modelPopup->setCurrentIndex(0);
  return kPropNotHandled;
}

// Only the pointers are dropped; no widget is deleted here. The other functions test these
// pointers before use.
void DisposeSelectedItemsPane() { selectedPane() = SelectedItemsPaneRec{}; }

}  // namespace qv::spreadsheet
