/*
 * Builds two property palette panes, one for a plot's X axis and its table of Y quantities, the
 * other for a curve's fit, marker, error bars and range, and ties them to the picked object.
 * Registration stores adders in the palette's hooks; an adder creates the controls and gives the
 * pane record its fill and command procedures. Filling copies the picked plot or curve into the
 * controls, while commands and the Return key write the controls back, mark the list as changed
 * and redraw. Neither controls nor picks are cached here: both are looked up again on every call,
 * so either may vanish in between.
 */
#include "qv/plot/plot_panes.h"

#include <strings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "qv/molecule/docinfo.h"
#include "qv/molecule/lists.h"
#include "qv/plot/plot_shapes.h"
#include "qv/qtgui/controls.h"

using qv::molecule::DocInfo;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::MoleculeViewRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::spreadsheet::PropertyPaneRec;
using qv::spreadsheet::PropPaletteCommand;
using qv::spreadsheet::kPropNotHandled;
using qv::spreadsheet::kPropParamErr;

namespace qv::plot {

namespace {

// The panes' controls live in the property palette, which can go before the sheets and plots
// that refresh them: found in its pane groups each time, all null without the palette or the pane.
struct PlotPaneControls {
  QWidget* group = nullptr;
  QComboBox* xPopup = nullptr;
  QLineEdit *from = nullptr, *to = nullptr;
  QPushButton* reset = nullptr;
  PlotYAxisDBTable* table = nullptr;
};
struct CurvePaneControls {
  QWidget* group = nullptr;
  QComboBox *fit = nullptr, *marker = nullptr, *error = nullptr;
  QLineEdit *from = nullptr, *to = nullptr;
  QPushButton* reset = nullptr;
  QCheckBox *labels = nullptr, *sphere = nullptr;
};

// The index is not range-checked, so pass a pane constant. The result is null while the pane array
// is absent or the pane has no group recorded yet.
QWidget* paneGroup(int index) {
  const spreadsheet::PropertyPaneRec* panes = spreadsheet::sEntityPaneArray();
  return panes ? panes[index].paneControl : nullptr;
}

PlotPaneControls plotControlsIn(QWidget* group) {
  PlotPaneControls c;
  // The X popup stands for the whole pane: if it is missing the pane was not built, and the struct
  // comes back with everything null, group included. Callers can therefore test the group alone.
  if (!group || !qtgui::GetControlByRefID(group, kPlotPaneXPopup)) return c;
  c.group = group;
  c.xPopup = qtgui::controlById<QComboBox>(group, kPlotPaneXPopup);
  c.from = qtgui::controlById<QLineEdit>(group, kPlotPaneFrom);
  c.to = qtgui::controlById<QLineEdit>(group, kPlotPaneTo);
  c.reset = qtgui::controlById<QPushButton>(group, kPlotPaneReset);
  // The table is a class of its own, so the cast is checked; a control of another type under this
  // id gives null.
  c.table = dynamic_cast<PlotYAxisDBTable*>(qtgui::GetControlByRefID(group, kPlotPaneTable));
  return c;
}
PlotPaneControls plotControls() { return plotControlsIn(paneGroup(spreadsheet::kPlotPane)); }

CurvePaneControls curveControlsIn(QWidget* group) {
  CurvePaneControls c;
  if (!group || !qtgui::GetControlByRefID(group, kCurvePaneFit)) return c;
  c.group = group;
  c.fit = qtgui::controlById<QComboBox>(group, kCurvePaneFit);
  c.marker = qtgui::controlById<QComboBox>(group, kCurvePaneMarker);
  c.error = qtgui::controlById<QComboBox>(group, kCurvePaneError);
  c.from = qtgui::controlById<QLineEdit>(group, kCurvePaneFrom);
  c.to = qtgui::controlById<QLineEdit>(group, kCurvePaneTo);
  c.reset = qtgui::controlById<QPushButton>(group, kCurvePaneReset);
  c.labels = qtgui::controlById<QCheckBox>(group, kCurvePaneLabels);
  c.sphere = qtgui::controlById<QCheckBox>(group, kCurvePaneSphere);
  return c;
}
CurvePaneControls curveControls() { return curveControlsIn(paneGroup(spreadsheet::kCurvePane)); }

// The order is bound to PlotFitKindOfEntry and PlotFitEntryOfKind, which turn popup positions into
// fit kinds. Moving or inserting an entry means changing both functions as well.
const char* const kFitEntries = "None~Spline~Skyline~Point_to_Point~Linear_LS~Quadratic_LS~Cubic_LS~Fourier_LS~Lorentzian~Gaussian~";

QLineEdit* rangeField(int id) {
  auto* f = new QLineEdit;
  // The pattern limits the characters, not their arrangement: "1e" or an empty box passes too, and
  // PlotRangeValue then takes whatever number it finds at the start.
  f->setFixedWidth(110);
  // Only what a decimal number can hold.
  f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9.eE ]*")), f));
  qtgui::SetControlRefID(f, id);
  return f;
}

QPushButton* commandButton(const char* title, int id, const char* command) {
  auto* b = new QPushButton(QString::fromUtf8(title));
  qtgui::SetControlRefID(b, id);
  const OSType code = fourCC(command);
  // The button is also the connection's context object, so the captured pointer cannot be used
  // after the button is destroyed.
  QObject::connect(b, &QPushButton::clicked, b, [b, code] { PropPaletteCommand(code, b); });
  return b;
}

QComboBox* commandPopup(int id, const char* command) {
  auto* p = new QComboBox;
  qtgui::SetControlRefID(p, id);
  const OSType code = fourCC(command);
  // Qt emits activated for a choice by the user but not for a change made by the program, so
  // filling the pane does not send commands back to the handler.
  QObject::connect(p, &QComboBox::activated, p, [p, code](int) { PropPaletteCommand(code, p); });
  return p;
}

QCheckBox* commandBox(const char* title, int id, const char* command) {
  auto* b = new QCheckBox(QString::fromUtf8(title));
  qtgui::SetControlRefID(b, id);
  const OSType code = fourCC(command);
  // As with the popups, clicked is not emitted by setChecked, so FillCurvePane can set the box
  // without triggering a command.
  QObject::connect(b, &QCheckBox::clicked, b, [b, code](bool) { PropPaletteCommand(code, b); });
  return b;
}

MoleculeViewRecord* currentView() { return PlotCurrentMoleculeView(); }

// A mask of two bits: a pick with either of them counts as a curve.
constexpr int kCurveKinds = 0xC0000;

// Whether the object is still a plot, or a curve of a plot, of the list (a pick outlives what
// it picked when a plot goes).
bool ofList(const MoleculeList* list, const void* object, int kinds) {
  // With no list there is nothing to check against, so the pick is accepted.
  if (!list) return true;
  // The object is compared by address and never read, so a pointer to a plot or curve that has
  // already been freed can still be tested here.
  for (int i = 0; i < list->plotCount; ++i) {
    const NPlot* p = list->plots[i];
    if ((kinds & kPlotPane) && p == object) return true;
    for (int c = 0; (kinds & kCurveKinds) && c < p->curveCount; ++c)
      if (p->curves[c] == object) return true;
  }
  return false;
}

// The object of the pick the palette shows its pane for: the application's pick of the current
// molecule when it is of the kind, else the one the view record keeps (the add-plot dialog's).
void* pickOf(const MoleculeViewRecord* view, int kinds) {
  // The hooks and the functions in them are optional. If one is missing, the kind differs or the
  // picked object has left the list, control falls through to the view record's own pick.
  const spreadsheet::PropPaletteHooks* h = spreadsheet::propPaletteHooks();
  MoleculeRecord* m = h && h->currentMolecule ? h->currentMolecule() : nullptr;
  if (m && h->pickedKind && h->pickedObject && (h->pickedKind(m) & kinds))
    if (void* object = h->pickedObject(m); object && ofList(view ? view->list : nullptr, object, kinds))
      return object;
  if (view && (view->pickedKind & kinds)) return view->pickedObject;
  return nullptr;
}

// When no plot is picked the view's own plot is used, so the plot pane still has a subject. Curves
// have no such fallback: pickedCurve returns null. The cast from void* relies on asking pickOf for
// the matching kind.
NPlot* pickedPlot(const MoleculeViewRecord* view) {
  if (!view) return nullptr;
  if (void* plot = pickOf(view, kPlotPane)) return static_cast<NPlot*>(plot);
  return view->plot;
}

PlotCurve* pickedCurve(const MoleculeViewRecord* view) {
  return view ? static_cast<PlotCurve*>(pickOf(view, kCurveKinds)) : nullptr;
}

std::vector<std::string> columnTitles(const PlotPaneHooks& hooks, MoleculeList* list) {
  return list && hooks.columnTitles ? hooks.columnTitles(list) : std::vector<std::string>{};
}

// Any nonzero flag locks the document; having no document counts as unlocked.
bool locked(const DocInfo* d) { return d && d->readOnlyFlags != 0; }

void redraw(MoleculeViewRecord* view) {
  if (view && view->glx) molecule::servicesOf(view->glx).views->invalidate(view->glx);
}

void setLabel(const QString& text) {
  const spreadsheet::PPC& ppc = spreadsheet::propPaletteRecord();
  if (ppc.labelField) ppc.labelField->setText(text);
  if (ppc.fixedLabel) ppc.fixedLabel->setText(text);
  spreadsheet::PropPaletteEditableLabel(false);
}

void setTitle(const char* title) {
  if (QWidget* w = spreadsheet::propPaletteRecord().window) w->setWindowTitle(QString::fromUtf8(title));
}

QString listName(const MoleculeList* list) { return QString::fromUtf8(list && list->name ? list->name : ""); }

// The first call works out the automatic limits from the data, which are then copied over the
// user's. The second is needed because PlotAxisSetLimits ends by setting slope and offset, and
// that has to happen after the user limits have changed.
void resetLimits(PlotAxis* axis) {
  PlotAxisSetLimits(axis);
  axis->userFrom = axis->autoFrom;
  axis->userTo = axis->autoTo;
  PlotAxisSetLimits(axis);
}

// A null axis makes PlotPropSetRangeBox blank the boxes. Focus is dropped as well, so that typing
// does not go on in a box with no axis behind it. Either box may be null.
void clearRange(QLineEdit* from, QLineEdit* to) {
  PlotPropSetRangeBox(nullptr, from, to);
  if (from) from->clearFocus();
  if (to) to->clearFocus();
}

}  // namespace

// Popup entries count from 1. Entries 1 to 8 are kinds 0 to 7, so "Linear_LS", entry 5, gives kind
// 4; the last two go through their constants. Anything else, such as 0 from a popup with no
// selection, becomes a spline.
int PlotFitKindOfEntry(int entry) {
  if (entry >= 1 && entry <= 8) return entry - 1;
  if (entry == 9) return kFitLorentzian;
  if (entry == 10) return kFitGaussian;
  return kFitSpline;
}

// The inverse of PlotFitKindOfEntry. An unknown kind shows entry 2, "Spline", in line with the
// default used there.
int PlotFitEntryOfKind(int kind) {
  if (kind >= 0 && kind <= 7) return kind + 1;
  if (kind == kFitLorentzian) return 9;
  if (kind == kFitGaussian) return 10;
  return 2;
}

// Passes the number through the same "%.8g" format that the boxes display, so the stored limit
// equals what the user sees: 1.23456789 becomes 1.2345679. Text without a leading number gives 0.
double PlotRangeValue(const QString& text) {
  const double typed = std::atof(text.toUtf8().constData());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8g", typed);
  return std::atof(buf);
}

void PlotPropSetRangeBox(const PlotAxis* axis, QLineEdit* from, QLineEdit* to) {
  auto show = [](QLineEdit* f, bool have, double v) {
    if (!f) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8g", v);
    // A blank box holds a single space, which the validator's pattern admits.
    f->setText(have ? QString::fromUtf8(buf) : QStringLiteral(" "));
    f->update();
  };
  show(from, axis != nullptr, axis ? GetPlotAxisFrom(axis) : 0);
  show(to, axis != nullptr, axis ? GetPlotAxisTo(axis) : 0);
}

// Writes both limits even if one box was edited, then shows them again in normal form, so "1.50"
// turns into "1.5". If the axis or a box is missing nothing is changed, and the nonzero result
// tells the callers not to mark anything dirty.
int PlotPropHandleRangeKeystroke(PlotAxis* axis, QLineEdit* from, QLineEdit* to) {
  if (!axis || !from || !to) return kPropParamErr;
  axis->userFrom = PlotRangeValue(from->text());
  axis->userTo = PlotRangeValue(to->text());
  PlotPropSetRangeBox(axis, from, to);
  return 0;
}

// Records a change at three levels: the list and its document, the plot itself, and the view on
// screen. Each argument may be null, and its level is then skipped.
void PlotPropSetPlotDirty(NPlot* plot, MoleculeList* list, MoleculeViewRecord* view) {
  if (list) {
    list->flags |= kListPlotsChanged;
    molecule::SetListDocDirty(list->document);
  }
  if (plot) plot->dirty = 1;
  redraw(view);
}

// The curve argument is not used. Instead of one plot's flag, PlotSetDirtyForList is called for
// the whole list.
void CurvePropSetPlotDirty(PlotCurve*, MoleculeList* list, MoleculeViewRecord* view) {
  if (list) {
    list->flags |= kListPlotsChanged;
    molecule::SetListDocDirty(list->document);
    PlotSetDirtyForList(list);
  }
  redraw(view);
}

// Can be called at any time: without the palette or the pane the table is null and nothing
// happens.
void PlotPropInvalidateYAxisTable() {
  const PlotPaneControls ctl = plotControls();
  if (ctl.table) PlotYAxisDBTableClear(ctl.table);
}

// ---- the plot pane ---------------------------------------------------------------------------------
int AddPlotPane(QWidget* window, PropertyPaneRec* pane, const PlotPaneHooks& hooks) {
  // Having no window is not an error, there is just nothing to build; a missing group or pane
  // record is reported as a parameter error.
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + spreadsheet::kPlotPane);
  if (!group || !pane) return kPropParamErr;
  group->hide();
  // Finding the X popup means the group was filled by an earlier call. Building again would add a
  // second set of controls under the same ids, so just the pane record below is renewed.
  if (!qtgui::GetControlByRefID(group, kPlotPaneXPopup)) {
    auto* column = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("X Axis:")));
    row->addWidget(commandPopup(kPlotPaneXPopup, "PlXC"), 1);
    row->addWidget(new QLabel(QStringLiteral("From")));
    QLineEdit* from = rangeField(kPlotPaneFrom);
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("To")));
    QLineEdit* to = rangeField(kPlotPaneTo);
    row->addWidget(to);
    row->addWidget(commandButton("Reset", kPlotPaneReset, "PlXr"));
    column->addLayout(row);
    auto* table = new PlotYAxisDBTable;
    qtgui::SetControlRefID(table, kPlotPaneTable);
    column->addWidget(table, 1);
    // Return in either box applies both limits. It calls the range function directly and does not
    // pass through the command handler.
    QObject::connect(from, &QLineEdit::returnPressed, from, [] { PlotPropRangeEntered(); });
    QObject::connect(to, &QLineEdit::returnPressed, to, [] { PlotPropRangeEntered(); });
  }
  // The controls are looked up in the group at hand, not through plotControls, because the pane
  // record receives its group further down.
  const PlotPaneControls made = plotControlsIn(group);
  PlotYAxisDBTableSetup(made.table);
  PlotYAxisDBTableSetPairedXAxisMenu(made.table, made.xPopup);
  pane->paneControl = group;
  // The hooks are captured by copy, since the reference passed in may be gone by the time the
  // palette fills the pane.
  pane->fillProc = [hooks](MoleculeRecord* molecule) { FillPlotPane(molecule, hooks); };
  pane->commandProc = PlotPropCmdHandler;
  return 0;
}

void FillPlotPane(MoleculeRecord* molecule, const PlotPaneHooks& hooks) {
  const PlotPaneControls ctl = plotControls();
  MoleculeViewRecord* view = currentView();
  NPlot* plot = molecule ? pickedPlot(view) : nullptr;
  MoleculeList* list = plot ? plot->list : nullptr;
  setTitle("Plot Properties");
  // Without a plot the window title is already set, and the range boxes and table are emptied so
  // that they do not go on showing the previous plot.
  if (!plot || !list || !ctl.group) {
    clearRange(ctl.from, ctl.to);
    PlotPropInvalidateYAxisTable();
    return;
  }
  setLabel(listName(list) + ":" + QString::fromUtf8(plot->name && plot->name->text ? plot->name->text : ""));
  PlotYAxisDBTableClear(ctl.table);
  const QString x = QString::fromUtf8(PlotVectorName(&plot->xAxis->data));
  const std::vector<std::string> titles = columnTitles(hooks, list);
  // Looks for the column that supplies the X axis, ignoring case. If several titles match, the
  // last one wins; -1 means that the quantity is not a column.
  int at = -1;
  for (size_t i = 0; i < titles.size(); ++i)
    if (x.compare(QString::fromStdString(titles[i]), Qt::CaseInsensitive) == 0) at = int(i);
  if (at >= 0) {
    std::vector<QString> entries;
    for (const auto& t : titles) entries.push_back(QString::fromStdString(t));
    qtgui::MakeCtlMenuFromVector(ctl.xPopup, entries);
    ctl.xPopup->setEnabled(true);
    // Popup entries count from 1 while the title index counts from 0.
    qtgui::SetPopupControlItemSelected(ctl.xPopup, at + 1);
    PlotYAxisDBTableAddRows(ctl.table, titles, plot, list->textEncoding);
    // Disables the X quantity's own title among the choices, after the rows have been added.
    PlotYAxisDBTableDisableChoice(ctl.table, x);
  } else {
    // A quantity of no column (a spectrum's): its curves are shown, none can be changed here.
    qtgui::MakeCtlMenuFromVector(ctl.xPopup, {QString::fromStdString(PlotQuantityTitle(x.toUtf8().constData()))});
    ctl.xPopup->setEnabled(false);
    std::vector<std::string> curves;
    for (int i = 0; i < plot->curveCount; ++i)
      if (plot->curves[i]->axis) curves.push_back(PlotVectorName(&plot->curves[i]->axis->data));
    PlotYAxisDBTableAddRows(ctl.table, curves, plot, list->textEncoding);
    for (const auto& c : curves) PlotYAxisDBTableDisableChoice(ctl.table, QString::fromStdString(c));
  }
  PlotYAxisDBTableSetCurrentPlot(ctl.table, plot);
  PlotPropSetRangeBox(plot->xAxis, ctl.from, ctl.to);
  const spreadsheet::PropPaletteHooks* h = spreadsheet::propPaletteHooks();
  const DocInfo* doc = h && h->documentOf ? h->documentOf(molecule) : nullptr;
  // A lock on either document, the molecule's or the list's, is enough to disable editing.
  const bool readOnly = locked(doc) || locked(list->document);
  for (QWidget* w : {static_cast<QWidget*>(ctl.reset), static_cast<QWidget*>(ctl.from), static_cast<QWidget*>(ctl.to)})
    if (w) w->setEnabled(!readOnly);
  // This has to come after the branches above, one of which enables the popup. It can just switch
  // the popup off, so a popup disabled for a quantity without a column stays that way.
  if (readOnly && ctl.xPopup) ctl.xPopup->setEnabled(false);
}

// The result does not tell whether a command was carried out: kPropNotHandled is returned after
// acting on one as well as for an unknown code, and 0 means that there was no view or plot.
int PlotPropCmdHandler(OSType command, QWidget*) {
  const PlotPaneControls ctl = plotControls();
  MoleculeViewRecord* view = currentView();
  NPlot* plot = pickedPlot(view);
  if (!view || !plot) return 0;
  if (command == fourCC("PlXC")) {
    PlotYAxisDBTableChangeXAxis(ctl.table, ctl.xPopup, plot, view);
    // The X axis may now hold another quantity with other limits, so the boxes are loaded again.
    PlotPropSetRangeBox(plot->xAxis, ctl.from, ctl.to);
  } else if (command == fourCC("PlXr")) {
    resetLimits(plot->xAxis);
    PlotPropSetRangeBox(plot->xAxis, ctl.from, ctl.to);
    PlotPropSetPlotDirty(plot, plot->list, view);
  }
  return kPropNotHandled;
}

void PlotPropRangeEntered() {
  const PlotPaneControls ctl = plotControls();
  MoleculeViewRecord* view = currentView();
  NPlot* plot = pickedPlot(view);
  if (!view || !plot || !plot->xAxis) return;
  // Missing boxes are rejected inside the keystroke function, in which case the plot is not marked
  // as changed.
  if (PlotPropHandleRangeKeystroke(plot->xAxis, ctl.from, ctl.to) == 0) PlotPropSetPlotDirty(plot, plot->list, view);
}

// ---- the curve pane --------------------------------------------------------------------------------
int AddCurvePane(QWidget* window, PropertyPaneRec* pane, const PlotPaneHooks& hooks) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + spreadsheet::kCurvePane);
  if (!group || !pane) return kPropParamErr;
  group->hide();
  // The fit popup plays the part here that the X popup plays in the plot pane: its presence shows
  // that the controls exist already.
  if (!qtgui::GetControlByRefID(group, kCurvePaneFit)) {
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Fit:")), 0, 0);
    QComboBox* fit = commandPopup(kCurvePaneFit, "curF");
    qtgui::MakeCtlMenuFromString(fit, QString::fromUtf8(kFitEntries));
    grid->addWidget(fit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Marker:")), 0, 2);
    QComboBox* marker = commandPopup(kCurvePaneMarker, "curM");
    std::vector<QString> markers;
    // The menu follows the order of sMarkerText, so a curve's markerType is the popup entry minus
    // 1. Filling and command handling both depend on this.
    for (int i = 0; i < kMarkerTypes; ++i) markers.push_back(QString::fromUtf8(sMarkerText[i]));
    qtgui::MakeCtlMenuFromVector(marker, markers);
    grid->addWidget(marker, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Error Bars:")), 1, 0);
    // This popup is created empty because its entries are the list's columns, which FillCurvePane
    // puts in for the curve being shown.
    grid->addWidget(commandPopup(kCurvePaneError, "curE"), 1, 1);
    grid->addWidget(commandBox("Point Labels", kCurvePaneLabels, "crPL"), 1, 2);
    grid->addWidget(commandBox("Sphere", kCurvePaneSphere, "crSp"), 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("From")), 2, 0);
    QLineEdit* from = rangeField(kCurvePaneFrom);
    grid->addWidget(from, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("To")), 2, 2);
    QLineEdit* to = rangeField(kCurvePaneTo);
    grid->addWidget(to, 2, 3);
    grid->addWidget(commandButton("Reset", kCurvePaneReset, "crRs"), 2, 4);
    // The empty fourth row takes up the spare height and keeps the controls together at the top.
    grid->setRowStretch(3, 1);
    QObject::connect(from, &QLineEdit::returnPressed, from, [] { CurvePropRangeEntered(); });
    QObject::connect(to, &QLineEdit::returnPressed, to, [] { CurvePropRangeEntered(); });
  }
  pane->paneControl = group;
  pane->fillProc = [hooks](MoleculeRecord* molecule) { FillCurvePane(molecule, hooks); };
  pane->commandProc = CurvePropCmdHandler;
  // Nothing needs freeing: the layout makes the controls children of the group, and Qt deletes
  // them with it.
  pane->disposeProc = [] {};
  return 0;
}

void FillCurvePane(MoleculeRecord* molecule, const PlotPaneHooks& hooks) {
  const CurvePaneControls ctl = curveControls();
  MoleculeViewRecord* view = currentView();
  PlotCurve* curve = molecule ? pickedCurve(view) : nullptr;
  setTitle("Curve Properties");
  if (!curve || !ctl.group) {
    clearRange(ctl.from, ctl.to);
    return;
  }
  PlotAxis* axis = curve->axis;
  if (!axis) return;
  MoleculeList* list = curve->plot ? curve->plot->list : nullptr;
  setLabel(listName(list) + ":" + QString::fromStdString(PlotQuantityTitle(PlotVectorName(&axis->data))));
  const std::vector<std::string> titles = columnTitles(hooks, list);
  if (titles.empty()) return;
  // "None" comes first, which shifts the columns by one: titles[0] is entries[1] and popup entry
  // 2.
  std::vector<QString> entries{QStringLiteral("None")};
  for (const auto& t : titles) entries.push_back(QString::fromStdString(t));
  qtgui::MakeCtlMenuFromVector(ctl.error, entries);
  const QString error = QString::fromUtf8(PlotVectorName(&axis->error));
  // Counts from 1 and starts at "None", which stays selected if the axis has no error column or
  // its name is not found. An error column that is second in the list sits at entries[2] and gives
  // 3. Unlike the X axis lookup, this comparison is case-sensitive.
  int chosen = 1;
  for (size_t i = 1; i < entries.size() && !error.isEmpty(); ++i)
    if (entries[i] == error) chosen = int(i) + 1;
  qtgui::SetPopupControlItemSelected(ctl.error, chosen);
  qtgui::SetPopupControlItemSelected(ctl.fit, PlotFitEntryOfKind(curve->fitKind));
  qtgui::SetPopupControlItemSelected(ctl.marker, curve->markerType + 1);
  ctl.labels->setChecked(curve->pointLabels != 0);
  ctl.sphere->setChecked(curve->sphere != 0);
  for (QWidget* w : {static_cast<QWidget*>(ctl.marker), static_cast<QWidget*>(ctl.labels),
                     static_cast<QWidget*>(ctl.sphere)})
    w->setEnabled(true);
  PlotPropSetRangeBox(axis, ctl.from, ctl.to);
}

int CurvePropCmdHandler(OSType command, QWidget* source) {
  const CurvePaneControls ctl = curveControls();
  MoleculeViewRecord* view = currentView();
  PlotCurve* curve = pickedCurve(view);
  if (!view || !curve || !curve->axis) return 0;
  PlotAxis* axis = curve->axis;
  auto* box = dynamic_cast<QCheckBox*>(source);
  auto* popup = dynamic_cast<QComboBox*>(source);
  // The entry just chosen (1 first); its mark follows it.
  const int v = box ? int(box->isChecked()) : popup ? popup->currentIndex() + 1 : 0;
  if (popup && v >= 1) qtgui::SetPopupControlItemSelected(popup, v);
  if (command == fourCC("crPL")) {
    curve->pointLabels = v;
  } else if (command == fourCC("crSp")) {
    curve->sphere = v;
  } else if (command == fourCC("curF")) {
    curve->fitKind = PlotFitKindOfEntry(v);
  } else if (command == fourCC("curM")) {
    curve->markerType = v - 1;
  } else if (command == fourCC("curE")) {
    // The old error data goes first whichever entry was chosen, so "None" needs no further step.
    // For a column, entry 3 reads itemText(2), the second column's title.
    PlotVectorDispose(&axis->error);
    if (v >= 2 && popup) {
      // The byte array is kept in a variable because constData points into it and has to stay
      // valid during the call below.
      const QByteArray column = popup->itemText(v - 1).toUtf8();
      textbuf::SetQVString(&axis->error.name, column.constData());
    }
  } else if (command == fourCC("crRs")) {
    resetLimits(axis);
    PlotPropSetRangeBox(axis, ctl.from, ctl.to);
  } else {
    // An unknown command leaves here, before the list is marked as changed; the recognised ones
    // all reach the call below.
    return kPropNotHandled;
  }
  CurvePropSetPlotDirty(curve, curve->plot ? curve->plot->list : nullptr, view);
  return kPropNotHandled;
}

void CurvePropRangeEntered() {
  const CurvePaneControls ctl = curveControls();
  MoleculeViewRecord* view = currentView();
  PlotCurve* curve = pickedCurve(view);
  if (!view || !curve || !curve->axis) return;
  if (PlotPropHandleRangeKeystroke(curve->axis, ctl.from, ctl.to) == 0)
    CurvePropSetPlotDirty(curve, curve->plot ? curve->plot->list : nullptr, view);
}

// Each adder keeps its own copy of the hooks, so the caller's object need not outlive this call.
// The panes themselves are built later, when the palette runs the adders.
void RegisterPlotPanes(spreadsheet::PropPaletteHooks& palette, const PlotPaneHooks& hooks) {
  palette.paneAdders[spreadsheet::kPlotPane] = [hooks](QWidget* window, PropertyPaneRec* pane) {
    return AddPlotPane(window, pane, hooks);
  };
  palette.paneAdders[spreadsheet::kCurvePane] = [hooks](QWidget* window, PropertyPaneRec* pane) {
    return AddCurvePane(window, pane, hooks);
  };
}

}  // namespace qv::plot
