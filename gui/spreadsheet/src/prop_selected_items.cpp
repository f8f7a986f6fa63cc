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

using qv::molecule::CenterRecord;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::spreadsheet {

namespace {

struct SelectedItemsPaneRec {
  QWidget* window = nullptr;
  QWidget* group = nullptr;
  QComboBox* modelPopup = nullptr;
  QPushButton* reset = nullptr;
};
SelectedItemsPaneRec sSIPC;

// Item 1 follows the molecule; items 2 to 7 are the models 0 to 5.
const char* const kModelItems = "As Molecule~Wire~Ball and Wire~Tube~Ball and Spoke~Space Filling~Hidden~";

std::vector<CenterRecord*> pickedAtoms(MoleculeRecord* m) {
  const PropPaletteHooks& h = propPaletteHooks();
  return m && h.pickedAtoms ? h.pickedAtoms(m) : std::vector<CenterRecord*>{};
}

MoleculeRecord* currentMolecule() {
  const PropPaletteHooks& h = propPaletteHooks();
  return h.currentMolecule ? h.currentMolecule() : nullptr;
}

bool locked(MoleculeRecord* m) {
  const PropPaletteHooks& h = propPaletteHooks();
  const DocInfo* d = h.documentOf ? h.documentOf(m) : nullptr;
  return !d || d->readOnlyFlags != 0;
}

// The pane's controls, made into its group when the window does not hold them yet.
void buildControls(QWidget* group) {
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
  QObject::connect(popup, &QComboBox::activated, popup,
                   [popup](int) { PropPaletteCommand(fourCC("Mmod"), popup); });
  QObject::connect(reset, &QPushButton::clicked, reset,
                   [reset] { PropPaletteCommand(fourCC("Mrst"), reset); });
}

}  // namespace

int AddSelectedItemsPane(QWidget* window, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, kSelectedItemsGroup);
  if (!group || !pane) return kPropParamErr;
  buildControls(group);
  sSIPC.window = window;
  sSIPC.group = group;
  sSIPC.modelPopup = qtgui::controlById<QComboBox>(window, kSelectedItemsModelPopup);
  sSIPC.reset = qtgui::controlById<QPushButton>(window, kSelectedItemsReset);
  group->hide();
  pane->paneControl = group;
  pane->fillProc = FillSelectedItemsPane;
  pane->commandProc = SelectedItemsCmdHandler;
  pane->disposeProc = DisposeSelectedItemsPane;
  return 0;
}

void FillSelectedItemsPane(MoleculeRecord* molecule) {
  const PropPaletteHooks& h = propPaletteHooks();
  const std::vector<CenterRecord*> picked = pickedAtoms(molecule);
  const DocInfo* doc = molecule && h.documentOf ? h.documentOf(molecule) : nullptr;
  const PPC& ppc = propPaletteRecord();
  if (picked.empty() || !doc) {
    if (ppc.window)
      if (QWidget* f = ppc.window->focusWidget()) f->clearFocus();
    if (sSIPC.group) sSIPC.group->setEnabled(false);
    return;
  }
  if (sSIPC.window) sSIPC.window->setWindowTitle(QStringLiteral("Selected Items Properties"));
  if (sSIPC.group) sSIPC.group->setEnabled(true);
  SetControlStateByDocState(sSIPC.modelPopup, doc);
  SetControlStateByDocState(sSIPC.reset, doc);
  if (ppc.labelField && ppc.fixedLabel) {
    // The stack's labels, shortened in the middle to what the label shows.
    const QString labels = QString::fromStdString(h.pickLabels ? h.pickLabels(molecule) : std::string());
    const int width = ppc.fixedLabel->width();
    ppc.labelField->setText(ppc.fixedLabel->fontMetrics().elidedText(labels, Qt::ElideMiddle, width));
    PropPaletteEditableLabel(false);
  }
  if (QComboBox* popup = sSIPC.modelPopup) {
    qtgui::ClearPopupMenuMarks(popup);
    for (int item : display::SelectedItemsModelMarks(picked)) qtgui::CheckControlMenuItem(popup, item, true);
    const int first = picked.front()->model;
    popup->setCurrentIndex(first < 0 ? 0 : first + 1);
  }
}

int SelectedItemsCmdHandler(OSType command, QWidget*) {
  const bool isModel = command == fourCC("Mmod"), isReset = command == fourCC("Mrst");
  if (!isModel && !isReset) return kPropNotHandled;
  MoleculeRecord* m = currentMolecule();
  const std::vector<CenterRecord*> picked = pickedAtoms(m);
  // A locked document keeps its models (its controls are inactive; a stray command is refused).
  if (!m || picked.empty() || locked(m)) return isModel ? 0 : kPropNotHandled;
  if (sSIPC.modelPopup) qtgui::ClearPopupMenuMarks(sSIPC.modelPopup);
  if (isModel) {
    const int item = sSIPC.modelPopup ? sSIPC.modelPopup->currentIndex() + 1 : 1;
    display::ModelChangeSelectedItems(m, picked, item - 2);
    return 0;
  }
  display::ModelChangeSelectedItems(m, picked, -1);
  if (sSIPC.modelPopup) sSIPC.modelPopup->setCurrentIndex(0);
  return kPropNotHandled;
}

void DisposeSelectedItemsPane() { sSIPC = SelectedItemsPaneRec{}; }

}  // namespace qv::spreadsheet
