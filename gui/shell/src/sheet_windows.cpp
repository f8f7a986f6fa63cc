// The list's spreadsheet window, the spectra window and the normal-mode animation.
#include "qv/shell/sheet_windows.h"

#include <strings.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <QMenu>
#include <QMouseEvent>
#include "qv/absorption/absorption_tables.h"
#include "qv/appcore/absorption_rows.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/properties.h"
#include "qv/find/find_dialog.h"
#include "qv/grid/lw_view.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/vibration.h"
#include "qv/plot/band_plots.h"
#include "qv/plot/plot_add_dialog.h"
#include "qv/plot/plot_panes.h"
#include "qv/plot/plot_shapes.h"
#include "qv/plot/plots.h"
#include "qv/posix/posix.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/controls.h"
#include "qv/sheet/clipboard.h"
#include "qv/sheet/list_sheet.h"
#include "qv/sheet/ready_items.h"
#include "qv/sheet/regression.h"
#include "qv/shell/app.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/spreadsheet/regression_palette.h"
#include "qv/textbuf/stringbuf.h"
#include "qv/viewer/glx.h"
#include "qv/viewer/widget.h"

using qv::appcore::packageStem;
using qv::documents::properties;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::molecule::kErrNotHandled;
using qv::molecule::kErrParam;
using qv::molecule::statusFromErrno;
using qv::plot::PlotAddNibOpen;
using qv::plot::PlotNoValue;
using qv::plot::SetPlotColumnValues;
using qv::viewer::GetNextVibFrame;

namespace qv::shell {

namespace {

// The show box and the icon before a molecule's name.
constexpr int kShowBoxLeft = 2, kShowBoxSize = 16, kNameCellInset = 37;
constexpr const char* kRegressionBegin = "BEGIN_REGRESSION\n";

const documents::MolDoc* documentOfMolecule(const MoleculeRecord* m) {
  const molecule::DocInfo* d = m ? molecule::moleculeDocument(m) : nullptr;
  return d ? static_cast<const documents::MolDoc*>(d->hostData) : nullptr;
}

// Rules measure surfaces through the molecules' documents.
int measureSurface(MoleculeRecord* m, const std::string& label, double* area, double* volume) {
  const documents::MolDoc* d = documentOfMolecule(m);
  return d ? sheet::measureDocumentSurface(*d, label, area, volume) : static_cast<int>(sheet::kNoLabel);
}

ListEntry* entryOfRecord(const MoleculeList* list) {
  for (const auto& e : app().lists)
    if (e->list.record() == list) return e.get();
  return nullptr;
}

// The open spreadsheet windows by list.
std::map<const MoleculeList*, QPointer<SheetWindow>>& sheets() { return app().aux.sheets.byList; }

std::vector<double> valuesOf(properties* chain, const char* name, int* rows = nullptr, int* cols = nullptr) {
  int r = 0, c = 0, kind = 0;
  propGetAttrs(chain, name, &r, &c, &kind);
  const double* v = propGetValueArray(chain, name);
  if (rows) *rows = r;
  if (cols) *cols = c;
  if (kind != 3 || !v || r <= 0 || c <= 0) return {};
  return std::vector<double>(v, v + static_cast<size_t>(r) * static_cast<size_t>(c));
}

}  // namespace

// ---- spreadsheet ---------------------------------------------------------------------------

namespace {

// The list's sheet as a model: one row per molecule in list order, the sheet file's custom rows
// and columns, each molecule's own rules and each custom row's; every rule evaluated. With aside,
// the molecules the list keeps for an undo follow as rows too (for reading an undo text).
std::unique_ptr<sheet::Sheet> sheetModel(ListEntry* e, bool formulas, bool aside = false) {
  auto model = std::make_unique<sheet::Sheet>();
  model->surfaceMeasure = measureSurface;
  const documents::SheetState& state = e->list.docs().sheet;
  for (int i = 0; i < e->list.count(); ++i) {
    const documents::MolDoc* d = e->list.document(i);
    sheet::RowMolecule m = d ? sheet::rowMoleculeOf(*d) : sheet::RowMolecule{};
    m.record = e->list.molecule(i);
    m.name = moleculeName(m.record);
    m.handle = e->list.handle(i);
    m.shown = m.record && m.record->multipleShown;
    model->addMolecule(m);
  }
  for (int k = 0; aside && k < e->list.asideCount(); ++k) {
    sheet::RowMolecule m = sheet::rowMoleculeOf(*e->list.asideDocument(k));
    m.handle = e->list.asideHandle(k);
    model->addMolecule(m);
  }
  for (const documents::SheetCell& c : state.calcLabels) {
    const int row = model->addCustomRow(c.name, c.rule);
    model->cell(row, 0).title = c.name;
  }
  for (const documents::SheetCell& c : state.columnTitles) {
    const int col = model->addColumn(c.name, c.rule);
    model->cell(0, col).title = c.name;
  }
  auto applyOwn = [&](int row, const std::vector<documents::SheetCell>& rules) {
    for (const documents::SheetCell& own : rules)
      for (int c = 1; c < model->columnCount(); ++c)
        if (model->cell(0, c).title == own.name) model->cell(row, c).rule = own.rule;
  };
  for (int i = 0; i < e->list.count(); ++i)
    if (const documents::MolDoc* d = e->list.document(i)) applyOwn(i + 1, sheet::ownRulesOf(*d));
  const int firstCustom = model->moleculeCount() + 1;
  for (size_t k = 0; k < state.calcLabelCells.size() && firstCustom + static_cast<int>(k) < model->rowCount(); ++k)
    applyOwn(firstCustom + static_cast<int>(k), state.calcLabelCells[k]);
  // The sheet's regression, kept among the sheet file's sections (its label local to the sheet).
  for (const std::string& section : state.plots)
    if (section.rfind(kRegressionBegin, 0) == 0) {
      auto regression = std::make_unique<sheet::Regression>(nullptr, "");
      size_t pos = std::strlen(kRegressionBegin);
      if (regression->readText(section, pos) == 0) model->setRegression(std::move(regression));
      break;
    }
  model->currentMolecule = std::max(0, e->list.current());
  if (formulas) model->showFormulas();
  else model->update(nullptr);
  return model;
}

// A row's own rules by column title.
std::vector<documents::SheetCell> ownRulesOfRow(const sheet::Sheet& model, int row) {
  std::vector<documents::SheetCell> own;
  for (int c = 1; c < model.columnCount(); ++c)
    if (!model.cell(row, c).rule.empty()) own.push_back({model.cell(0, c).title, model.cell(row, c).rule});
  return own;
}

// The model's columns, custom rows and own rules back into the list's documents.
void storeModel(ListEntry* e, const sheet::Sheet& model) {
  documents::SheetState& state = e->list.docs().sheet;
  state.columnTitles.clear();
  state.calcLabels.clear();
  state.calcLabelCells.clear();
  for (int c = 1; c < model.columnCount(); ++c) state.columnTitles.push_back({model.cell(0, c).title, model.cell(0, c).rule});
  for (int r = model.moleculeCount() + 1; r < model.rowCount(); ++r) {
    state.calcLabels.push_back({model.cell(r, 0).title, model.cell(r, 0).rule});
    state.calcLabelCells.push_back(ownRulesOfRow(model, r));
  }
  for (int i = 0; i < e->list.count() && i < model.moleculeCount(); ++i)
    if (documents::MolDoc* d = e->list.document(i))
      if (sheet::setOwnRules(*d, ownRulesOfRow(model, i + 1))) e->list.markChanged(i);
  std::erase_if(state.plots, [](const std::string& section) { return section.rfind(kRegressionBegin, 0) == 0; });
  if (const sheet::Regression* r = const_cast<sheet::Sheet&>(model).regression()) state.plots.push_back(r->text());
}

// Every plot whose x quantity is the title, every curve of it and a plot left without curves.
void deletePlotsOfColumn(MoleculeList* list, const std::string& title) {
  for (int guard = list->plotCount; guard >= 0; --guard) {
    if (plot::NPlot* p = plot::PlotFindXAxisByName(list, title.c_str())) {
      plot::PlotDelete(p);
      continue;
    }
    plot::PlotCurve* curve = nullptr;
    plot::NPlot* p = plot::PlotFindCurveByName(list, title.c_str(), &curve);
    if (!p || !curve) break;
    plot::PlotCurveDelete(curve, p);
    if (p->curveCount == 0) plot::PlotDelete(p);
  }
}

}  // namespace

std::string SheetUndoText(ListEntry* e) { return e ? sheetModel(e, true)->saveText() : std::string(); }

bool ReadSheetUndoText(ListEntry* e, const std::string& text) {
  if (!e) return false;
  std::unique_ptr<sheet::Sheet> model = sheetModel(e, true, true);
  const std::vector<documents::SheetCell> before = e->list.docs().sheet.columnTitles;
  if (!model->readText(text)) return false;  // a damaged text changes nothing
  // The list takes the text's molecules, in its order: those it does not name are set aside,
  // those set aside that it names come back.
  std::vector<unsigned> wanted;
  for (int r = 1; r <= model->moleculeCount(); ++r) wanted.push_back(model->moleculeAt(r)->handle);
  for (int i = e->list.count() - 1; i >= 0; --i)
    if (std::find(wanted.begin(), wanted.end(), e->list.handle(i)) == wanted.end()) e->list.setAside(i);
  for (unsigned h : wanted) {
    bool listed = false;
    for (int i = 0; i < e->list.count() && !listed; ++i) listed = e->list.handle(i) == h;
    if (!listed) e->list.recover(h);
  }
  std::vector<int> order;
  for (unsigned h : wanted)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.handle(i) == h) order.push_back(i);
  e->list.reorder(order);
  for (int r = 1; r <= model->moleculeCount() && r <= e->list.count(); ++r)
    if (MoleculeRecord* m = e->list.molecule(r - 1)) m->multipleShown = model->moleculeAt(r)->shown ? 1 : 0;
  if (model->currentMolecule >= 0) e->list.setCurrent(model->currentMolecule);
  storeModel(e, *model);
  // Plots drawn from columns the text does not have go with them.
  for (const documents::SheetCell& c : before)
    if (model->findColumn(c.name) < 0) deletePlotsOfColumn(e->list.record(), c.name);
  e->list.markListChanged();
  return true;
}

namespace {

// The list and index of the molecule with a handle, among every list's molecules.
bool findHandle(unsigned handle, ListEntry*& entry, int& index) {
  for (const auto& e : app().lists)
    for (int i = 0; handle && i < e->list.count(); ++i)
      if (e->list.handle(i) == handle) {
        entry = e.get(), index = i;
        return true;
      }
  return false;
}

// A copy of a molecule at the end of a list, under a name the list does not have yet: read again
// from its file when that holds what it shows, else made from its structure. false when it
// could not be made.
bool cloneInto(ListEntry* to, ListEntry* from, int index) {
  const documents::MolDoc* source = from->list.document(index);
  MoleculeRecord* m = from->list.molecule(index);
  if (!source || !m) return false;
  auto doc = std::make_unique<documents::MolDoc>();
  bool read = false;
  if (!source->path.empty() && !from->list.changed(index)) {
    doc->list.SetAlerts(shellModelServices().alerts);
    doc->list.SetStatus(app().workspace.services().status);
    const int st = documents::OpenMolDoc(*doc, source->path);
    read = (st == 0 || (st == documents::kBareDeck && doc->deckStatus == 0)) && doc->molecule();
    if (!read) doc = std::make_unique<documents::MolDoc>();
  }
  if (!read) {
    std::string structure;
    if (!doc->molecule() || !saveStructureText(m, structure)) return false;
    doc->setup = source->setup;
    doc->ruleCells = sheet::ownRulesOf(*source);
  }
  // The copy is a document of this run, written where its list is saved.
  doc->path.clear();
  doc->readOnly = false;
  doc->createdThisRun = true;
  // A name the list has already gets the first free number after it.
  const std::string base = moleculeName(m);
  std::string name = base;
  auto taken = [&](const std::string& n) {
    for (int i = 0; i < to->list.count(); ++i)
      if (moleculeName(to->list.molecule(i)) == n) return true;
    return false;
  };
  for (int k = 2; taken(name); ++k) name = base + " " + std::to_string(k);
  MoleculeRecord* made = doc->molecule();
  if (to->list.add(std::move(doc))) return false;
  if (!read) {
    std::string structure;
    saveStructureText(m, structure);
    if (restoreStructureText(made, structure)) {
      to->list.remove(to->list.count() - 1);
      return false;
    }
  }
  MoleculeCopyName(made, name.c_str());
  to->list.markChanged(to->list.count() - 1);
  return true;
}

}  // namespace

struct SheetWindow::Cells {
  std::vector<std::vector<appcore::LWTextRec>> text;  // [row][col]
  std::vector<MoleculeRecord*> molecules;                // row r + 1
  std::unique_ptr<sheet::Sheet> model;
  std::vector<std::string> titles;  // the column titles the plot pane's table was last told of
};

namespace {

// The edit field takes typing only while active; its cursor says so (the I-beam, else the arrow).
void activateField(QLineEdit* field, bool active) {
  field->setEnabled(active);
  field->setCursor(active ? Qt::IBeamCursor : Qt::ArrowCursor);
}

// The grid's cursor for where the pointer now is: borders move when the grid is remade or the
// window resized under a still pointer; outside the cells it is the arrow.
void followPointer(grid::LWHIView* view) {
  if (!view) return;
  const QPoint at = view->viewport()->mapFromGlobal(QCursor::pos());
  if (!view->viewport()->rect().contains(at)) {
    view->setCursor(0);
    return;
  }
  appcore::LWEvent event;
  event.where = appcore::LWPoint{at.y(), at.x()};
  view->setCursor(appcore::LWCursorShape(view->grid(), event));
}

// Editing starts from what the edit of the cell shows (a data cell's own rule while values are
// shown); a committed text goes to the sheet, which may refuse it and keep the edit open.
// A molecule's name cell: its show box (a check box while the list shows several molecules, else
// a radio button, on when shown) and the icon of its document (writable or read-only), then the name.
void drawNameCellControls(appcore::GridRecord* lw, SheetWindow* w, int row, const appcore::LWRect& rect) {
  QPainter* p = grid::LWPainterOf(lw);
  ListEntry* e = w ? entryOfRecord(w->list()) : nullptr;
  MoleculeRecord* m = e ? e->list.molecule(row - 1) : nullptr;
  if (!p || !m) return;
  QStyleOptionButton box;
  box.rect = QRect(rect.left + kShowBoxLeft, rect.top + 4, kShowBoxSize, kShowBoxSize - 4);
  const bool multiple = e->list.multiple();
  const bool shown = multiple ? m->multipleShown != 0 : e->list.current() == row - 1;
  box.state = QStyle::State_Enabled | (shown ? QStyle::State_On : QStyle::State_Off);
  QStyle* style = w->style();
  style->drawPrimitive(multiple ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton, &box, p, w);
  const QIcon icon = style->standardIcon(QStyle::SP_FileIcon);
  const QRect at(rect.left + kShowBoxLeft + kShowBoxSize, rect.top + 3, 16, 16);
  icon.paint(p, at, Qt::AlignCenter, w->nameCellIcon(row) == 207 ? QIcon::Disabled : QIcon::Normal);
}

bool sheetCellProc(appcore::GridRecord* lw, appcore::LWCell cell, const appcore::LWRect& rect, appcore::CellInfoRec* info,
                   const appcore::LWEvent* event, appcore::LWEditMessage message) {
  auto* w = static_cast<SheetWindow*>(lw->ownerRef);
  const int row = appcore::LWCellRow(cell), col = appcore::LWCellCol(cell);
  if (message == appcore::kLWDrawCell && col == 0 && w && w->model() && row >= 1 && row <= w->model()->moleculeCount() &&
      !((lw->options & appcore::kLWEditing) && row == lw->curRow && col == lw->curCol)) {
    appcore::LWRect text = rect;
    text.left = std::min(rect.right, rect.left + kNameCellInset);
    if (lw->context) {
      appcore::LWRect controls = rect;
      controls.top += 1, controls.left += 1, controls.right = text.left + 1;
      lw->context->fillRect(controls, lw->backColour);
    }
    const bool done = appcore::LWDefaultCellProc(lw, cell, text, info, event, message);
    drawNameCellControls(lw, w, row, rect);
    return done;
  }
  if (message == appcore::kLWBeginEdit && w && info && info->refCon)
    static_cast<appcore::LWTextRec*>(info->refCon)->text = w->editText(row, col);
  if (message == appcore::kLWCommitCell && (lw->options & appcore::kLWEditing) && info &&
      (info->flags & appcore::kLWCellModified) && row == lw->curRow && col == lw->curCol && lw->te) {
    if (w && !w->commitCell(row, col, lw->te->text())) {
      if (lw->window) lw->window->beep();
      return false;
    }
    info->flags &= ~appcore::kLWCellModified;
    return true;
  }
  if (message == appcore::kLWEndEdit && w) {
    const bool done = appcore::LWDefaultCellProc(lw, cell, rect, info, event, message);
    w->refreshLater();  // the cell shows its value again
    return done;
  }
  return appcore::LWDefaultCellProc(lw, cell, rect, info, event, message);
}

// A press on a selected header may start a drag once the mouse moves (the window starts it).
int sheetDragProc(appcore::GridRecord* lw, const appcore::LWEvent* event) {
  auto* w = static_cast<SheetWindow*>(lw->ownerRef);
  if (!w || !event) return 0;
  appcore::LWCell cell = appcore::LWMakeCell(-1, -1);
  appcore::LWGetCellClick(lw, event->where, &cell);
  w->armDrag(appcore::LWCellRow(cell), appcore::LWCellCol(cell));
  return 0;
}

}  // namespace

void SheetWindow::armDrag(int row, int col) {
  sheet::Sheet* m = cells_->model.get();
  const bool header = m && ((row == 0 && col >= 1 && col < m->columnCount()) || (col == 0 && row >= 1 && row <= m->moleculeCount()));
  dragArmed_ = header;
  if (header) dragStart_ = {row, col};
}

SheetWindow::SheetWindow(MoleculeList* list) : QWidget(nullptr, Qt::Window), list_(list), cells_(new Cells) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("spreadsheet");
  find::SetFindKind(this, find::kSheetKind, [](QWidget* w, find::FindContextRec& c) {
    return static_cast<SheetWindow*>(w)->search(c);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // The edit field of the selected cell with its cancel and commit buttons along the top.
  auto* top = new QHBoxLayout;
  top->setContentsMargins(6, 6, 8, 0);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("cancelButton");
  commit_ = new QPushButton("Commit", this);
  commit_->setObjectName("commitButton");
  editField_ = new QLineEdit(this);
  editField_->setObjectName("editField");
  activateField(editField_, false);
  top->addWidget(cancel_);
  top->addWidget(commit_);
  top->addWidget(editField_, 1);
  layout->addLayout(top);
  connect(commit_, &QPushButton::clicked, this, [this] { commitEditField(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { cancelEditField(); });
  connect(editField_, &QLineEdit::returnPressed, this, [this] { commitEditField(); });
  connect(editField_, &QLineEdit::textEdited, this, [this] {
    fieldEdited_ = true;
    commit_->setEnabled(true), cancel_->setEnabled(true);
  });
  editField_->installEventFilter(this);
  // The add, sort and display buttons along the bottom.
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(2, 0, 2, 4);
  bottom->setSpacing(2);
  add_ = new QPushButton("Add", this);
  add_->setObjectName("addButton");
  connect(add_, &QPushButton::clicked, this, [] { ShowReadyItems(); });
  sort_ = new QPushButton("Sort", this);
  sort_->setObjectName("sortButton");
  sort_->setEnabled(false);
  connect(sort_, &QPushButton::clicked, this, [this] {
    if (!view_) return;
    const appcore::LWCell at = appcore::LWCurrentCell(view_->grid());
    // Option (Alt) held: descending.
    sortByColumn(appcore::LWCellCol(at), (QApplication::keyboardModifiers() & Qt::AltModifier) ? -1 : 1);
  });
  // The display button: "f(x)" while values are shown, "=?" while formulas are.
  display_ = new QPushButton("f(x)", this);
  display_->setObjectName("displayButton");
  connect(display_, &QPushButton::clicked, this, [this] { toggleDisplayMode(); });
  bottom->addWidget(add_);
  bottom->addWidget(sort_);
  bottom->addWidget(display_);
  bottom->addStretch(1);
  gridIndex_ = 1;
  layout->addLayout(bottom);
  setMinimumSize(250, 200);
  resize(520, 300);
  if (list_) list_->spreadsheet = this;
  rebuild();
}

SheetWindow::~SheetWindow() {
  cells_->model.reset();
  followRegressionPalette(this);
  if (view_) view_->viewport()->removeEventFilter(this), view_->removeEventFilter(this);
  view_ = nullptr;
  if (list_ && entryOfRecord(list_) && list_->spreadsheet == this) list_->spreadsheet = nullptr;
  auto& all = sheets();
  for (auto it = all.begin(); it != all.end();)
    it = (it->second.isNull() || it->second == this) ? all.erase(it) : std::next(it);
  delete cells_;
}

void SheetWindow::rebuildLater() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    rebuild();
  });
}

void SheetWindow::refreshLater() { rebuildLater(); }

sheet::Sheet* SheetWindow::model() const { return cells_->model.get(); }

std::string SheetWindow::editText(int row, int col) const {
  return cells_->model ? cells_->model->editText(row, col) : std::string();
}

void SheetWindow::rebuild() {
  ListEntry* e = entryOfRecord(list_);
  if (!e) return;
  const std::string stem = e->list.packagePath().empty() ? std::string() : packageStem(e->list.packagePath());
  setWindowTitle(QString::fromStdString(stem.empty() ? std::string("Untitled") : stem) + " Spreadsheet");
  Cells fresh;
  for (int i = 0; i < e->list.count(); ++i) fresh.molecules.push_back(e->list.molecule(i));
  fresh.model = sheetModel(e, cells_->model && cells_->model->showsFormulas());
  const sheet::Sheet& m = *fresh.model;
  const int rows = m.rowCount();
  const int cols = m.columnCount();
  fresh.text.assign(static_cast<size_t>(rows), std::vector<appcore::LWTextRec>(static_cast<size_t>(cols)));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) fresh.text[static_cast<size_t>(r)][static_cast<size_t>(c)].text = m.cell(r, c).value;
  display_->setText(m.showsFormulas() ? "=?" : "f(x)");
  // Other columns: the plot pane's y-axis table offers them from its next fill, which is now.
  for (int c = 1; c < cols; ++c) fresh.titles.push_back(m.cell(0, c).title);
  const bool columnsChanged = fresh.titles != cells_->titles;
  cells_->titles = fresh.titles;
  cells_->model = std::move(fresh.model);
  followRegressionPalette(this);
  // The plots draw the sheet's values: they load them again at their next drawing.
  if (list_->plotCount > 0) {
    plot::PlotSetDirtyForList(list_);
    if (app().mainWindow) app().mainWindow->view()->update();
  }
  if (columnsChanged) {
    plot::PlotPropInvalidateYAxisTable();
    spreadsheet::updatePropPalette();
  }
  // Same rows and columns: the texts change in place (an edit under way, the selection and the
  // scroll stay); otherwise a new widget over the new cells, then the old one goes.
  if (view_ && fresh.molecules == cells_->molecules && fresh.text.size() == cells_->text.size() &&
      fresh.text[0].size() == cells_->text[0].size()) {
    for (size_t r = 0; r < fresh.text.size(); ++r)
      for (size_t k = 0; k < fresh.text[r].size(); ++k) cells_->text[r][k].text = fresh.text[r][k].text;
    view_->viewport()->update();
    syncEditField(FieldSync::follow);
    return;
  }
  std::pair<int, int> selected{-1, -1};
  if (view_) {
    const appcore::LWCell at = appcore::LWCurrentCell(view_->grid());
    selected = {appcore::LWCellRow(at), appcore::LWCellCol(at)};
  }
  grid::LWHIViewInitRec init;
  init.options = appcore::kLWTitleRow | appcore::kLWGridLines | appcore::kLWEditable;
  init.dimensions = appcore::LWMakeSize(rows, cols);
  init.cellSize = appcore::LWMakeSize(20, 110);
  init.dragProc = sheetDragProc;
  grid::LWHIView* view = grid::LWHIView::create(this, init);
  if (!view) return;
  appcore::LWHandle lw = view->grid();
  lw->ownerRef = this;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      appcore::CellInfoRec* info = appcore::LWGetCellData(lw, appcore::LWMakeCell(r, c));
      if (!info) continue;
      info->refCon = &fresh.text[static_cast<size_t>(r)][static_cast<size_t>(c)];
      info->proc = sheetCellProc;
      if (r == 0 && c == 0) info->flags |= appcore::kLWCellDisabled;  // the corner is no title
    }
  // The name column as wide as the widest name after its show box and icon.
  int widest = 0;
  for (int r = 1; r <= m.moleculeCount(); ++r)
    widest = std::max(widest, appcore::LWGetTextWidth(lw, m.cell(r, 0).value, false) + kNameCellInset);
  if (widest > appcore::LWColWidth(lw, 0)) appcore::LWAdjustColWidth(lw, appcore::LWMakeCell(0, 0), widest);
  appcore::LWSetDrawingMode(lw, true);
  view->viewport()->installEventFilter(this);
  view->viewport()->setAcceptDrops(true);
  view->installEventFilter(this);
  if (view_) {
    // Out of the filter first: the old view's viewport still sends events while it is destroyed.
    grid::LWHIView* old = view_;
    view_ = nullptr;
    old->viewport()->removeEventFilter(this);
    old->removeEventFilter(this);
    layout()->removeWidget(old);
    // The drop highlight was a frame of the old grid and goes with it; the next drag makes one
    // in the new grid.
    dropHighlight_ = nullptr;
    // Later, not now: a drop rebuilds the grid from within the old viewport's own drop event,
    // and a drag started there (its QDrag a child of that viewport) may still be running. Until
    // then its cells keep their texts, and it no longer answers to this window.
    old->grid()->ownerRef = nullptr;
    auto oldTexts = std::make_shared<decltype(cells_->text)>(std::move(cells_->text));
    connect(old, &QObject::destroyed, [oldTexts] {});
    old->hide();
    old->deleteLater();
  }
  cells_->text = std::move(fresh.text);
  cells_->molecules = std::move(fresh.molecules);
  view_ = view;
  static_cast<QVBoxLayout*>(layout())->insertWidget(gridIndex_, view_, 1);
  view_->show();
  if (selected.first >= 0 && selected.first < rows && selected.second < cols)
    appcore::LWSelectAndMakeCellVisible(lw, appcore::LWMakeCell(selected.first, selected.second));
  syncEditField(FieldSync::follow);
  followPointer(view_);
}

bool SheetWindow::commitCell(int row, int col, const std::string& text) {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  if (!e || !m || !m->valid(row, col)) return false;
  if (col == 0 && row >= 1 && row <= m->moleculeCount()) {
    if (!renameRow(row, text)) return false;
    refreshLater();
    return true;
  }
  molecule::saveUndoList(list_);
  // An empty title deletes its column, and with it the plots drawn from it.
  const std::string going = row == 0 && col > 0 && text.empty() ? m->cell(0, col).title : std::string();
  if (!m->alterCell(row, col, text)) {
    // A header rule without its title is kept; the title waits for the user.
    storeModel(e, *m);
    if (!m->alert().empty()) qtgui::NewCenteredAlert(qtgui::kCautionAlert, m->alert(), m->alertDetail());
    return false;
  }
  storeModel(e, *m);
  if (!going.empty()) deletePlotsOf(going);
  e->list.markListChanged();
  molecule::ListChange(list_, "Undo Typing");
  refreshLater();
  return true;
}


// ---- clipboard, drag and drop, deleting molecules

std::vector<int> SheetWindow::selectedHeaders(bool rows) const {
  std::vector<int> out;
  sheet::Sheet* m = cells_->model.get();
  if (!view_ || !m) return out;
  for (const appcore::LWCellListRec& c : view_->grid()->selected) {
    if (!m->valid(c.row, c.col)) continue;
    if (rows && c.col == 0 && c.row >= 1) out.push_back(c.row);
    if (!rows && c.row == 0 && c.col >= 1) out.push_back(c.col);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QMimeData* SheetWindow::selectionData() const {
  sheet::Sheet* m = cells_->model.get();
  if (!m) return nullptr;
  auto* data = new QMimeData;
  const std::string rows = sheet::copiedRowsText(*m, selectedHeaders(true));
  const std::string cols = sheet::copiedColumnsText(*m, selectedHeaders(false));
  if (!rows.empty()) data->setData(sheet::kMimeRows, QByteArray::fromStdString(rows));
  if (!cols.empty()) data->setData(sheet::kMimeColumns, QByteArray::fromStdString(cols));
  return data;
}

void SheetWindow::selectAllCells() {
  if (!view_) return;
  appcore::LWHandle lw = view_->grid();
  appcore::LWDeselectAll(lw);
  for (int r = 1; r < rows(); ++r)
    for (int c = 1; c < columns(); ++c) {
      const appcore::LWCell cell = appcore::LWMakeCell(r, c);
      appcore::LWSelectCell(lw, cell, true);
      if (appcore::LWGetCellData(lw, cell)->flags & appcore::kLWCellSelected) appcore::LWPushCellListRec(lw, cell);
    }
  // The corner stays current: no one cell to type into.
  lw->curRow = lw->curCol = 0;
  syncEditField(FieldSync::reselect);
}

bool SheetWindow::copySelection() {
  QMimeData* data = selectionData();
  if (!data) return false;
  // The edit field's text is committed first; a refused text copies nothing.
  const QString text = editField_->text();
  if (fieldEdited_ && !commitEditField()) {
    delete data;
    return false;
  }
  // One data cell copies what it holds; a range, a header or the corner copies a table that pastes
  // into a text editor or another spreadsheet.
  std::vector<std::pair<int, int>> cells;
  if (view_)
    for (const appcore::LWCellListRec& c : view_->grid()->selected) cells.emplace_back(c.row, c.col);
  const bool oneCell = cells.size() == 1 && cells[0].first >= 1 && cells[0].second >= 1;
  if (oneCell || cells.empty()) {
    if (!text.isEmpty()) data->setText(text);
  } else if (const std::string table = sheet::selectionTableText(*cells_->model, cells); !table.empty()) {
    data->setText(QString::fromStdString(table));
  }
  if (data->formats().isEmpty()) {
    delete data;
    return false;
  }
  QGuiApplication::clipboard()->setMimeData(data);
  return true;
}

int SheetWindow::takeData(const QMimeData* data, const char* undoText) {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  if (!e || !m || !data) return 0;
  int added = 0;
  // Rows: each named molecule that still lives is copied into this list.
  if (data->hasFormat(sheet::kMimeRows))
    for (unsigned h : sheet::readCopiedRows(data->data(sheet::kMimeRows).toStdString())) {
      ListEntry* from = nullptr;
      int index = -1;
      if (findHandle(h, from, index) && cloneInto(e, from, index)) ++added;
    }
  if (added) {
    // The new rows are the list's: the model is made again before its columns change.
    cells_->model = sheetModel(e, m->showsFormulas());
    m = cells_->model.get();
    followRegressionPalette(this);
  }
  if (data->hasFormat(sheet::kMimeColumns))
    added += sheet::pasteColumns(*m, data->data(sheet::kMimeColumns).toStdString());
  // Ready-made entries dragged from the add-items dialog, relative to the selected row.
  if (data->hasFormat(sheet::kMimeReadyItems)) {
    const appcore::LWCell at = view_ ? appcore::LWCurrentCell(view_->grid()) : appcore::LWMakeCell(-1, -1);
    for (const QByteArray& field : data->data(sheet::kMimeReadyItems).split('~')) {
      bool ok = false;
      const int index = field.toInt(&ok);
      if (ok && sheet::addDroppedReadyItem(*m, index, appcore::LWCellRow(at), app().aux.sheets.units) >= 0) ++added;
    }
  }
  if (data->hasFormat(sheet::kMimeColumnDefinition)) {
    // The text as a C string: the senders end it with a NUL.
    const QByteArray bytes = data->data(sheet::kMimeColumnDefinition);
    const std::string definition(bytes.constData(), strnlen(bytes.constData(), static_cast<size_t>(bytes.size())));
    added += sheet::addColumnDefinition(*m, definition) >= 0;
  }
  if (!added) return 0;
  storeModel(e, *m);
  e->list.markListChanged();
  molecule::ListChange(list_, undoText);
  if (app().mainWindow) app().mainWindow->refresh();
  refreshLater();
  return added;
}

int SheetWindow::pasteClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return 0;
  molecule::saveUndoList(list_);
  if (const int added = takeData(data, "Undo Paste")) return added;
  // Nothing else to take: a text goes into the edit field, to be committed or cancelled.
  if (data->hasText() && editField_->isEnabled()) {
    editField_->setText(data->text().left(static_cast<int>(sheet::kClipboardTextLimit)));
    fieldEdited_ = true;
    commit_->setEnabled(true), cancel_->setEnabled(true);
  }
  return 0;
}

bool SheetWindow::cutClear(bool cut) {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  if (!e || !m || !view_) return false;
  molecule::saveUndoList(list_);
  // Cut copies first; either way an edit under way is committed, and a refused one stops it.
  if (cut ? !copySelection() : (fieldEdited_ && !commitEditField())) return false;
  bool changed = false;
  // Selected data cells fall back to their column's (or row's) rule.
  for (const appcore::LWCellListRec& c : view_->grid()->selected)
    if (c.row >= 1 && c.col >= 1 && m->valid(c.row, c.col) && !m->cell(c.row, c.col).rule.empty())
      m->cell(c.row, c.col).rule.clear(), changed = true;
  // Selected headers go, from the bottom and the right: molecules (never a read-only one, never
  // every writable one) are set aside for the undo, custom rows and columns deleted.
  const std::vector<int> rows = selectedHeaders(true), columns = selectedHeaders(false);
  std::vector<unsigned> going;
  if (sheet::deletableRowCount(*m, rows, writableRows()) > 0)
    for (int r : rows)
      if (r <= m->moleculeCount() && !readOnlyRow(r)) going.push_back(m->moleculeAt(r)->handle);
  for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    if (*r > m->moleculeCount()) m->deleteRow(*r), changed = true;
  std::vector<std::string> titles;
  for (auto c = columns.rbegin(); c != columns.rend(); ++c) {
    titles.push_back(m->cell(0, *c).title);
    m->deleteColumn(*c);
    changed = true;
  }
  storeModel(e, *m);
  for (int i = e->list.count() - 1; i >= 0; --i)
    if (std::find(going.begin(), going.end(), e->list.handle(i)) != going.end()) e->list.setAside(i), changed = true;
  for (const std::string& t : titles) deletePlotsOf(t);
  appcore::LWDeselectAll(view_->grid());
  editField_->clear();
  activateField(editField_, false);
  fieldEdited_ = false;
  if (!changed) return false;
  e->list.markListChanged();
  molecule::ListChange(list_, "Undo Cut");
  setCurrentMolecule(e, e->list.current());
  refreshLater();
  return true;
}

std::vector<bool> SheetWindow::writableRows() const {
  ListEntry* e = entryOfRecord(list_);
  std::vector<bool> writable;
  for (int i = 0; e && i < e->list.count(); ++i) writable.push_back(!readOnlyRow(i + 1));
  return writable;
}

int SheetWindow::deletableRows() const {
  sheet::Sheet* m = cells_->model.get();
  ListEntry* e = entryOfRecord(list_);
  if (!m || !e || m->moleculeCount() != e->list.count()) return 0;
  return sheet::deletableRowCount(*m, selectedHeaders(true), writableRows());
}

bool SheetWindow::deleteSelectedMolecules() {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  const int n = deletableRows();
  if (!e || !m || n == 0) return false;
  molecule::saveUndoList(list_);
  std::vector<unsigned> going;
  for (sheet::RowMolecule* r : sheet::deleteMoleculeRows(*m, selectedHeaders(true), writableRows()))
    if (r) going.push_back(r->handle);
  // Set aside, not freed: the undo brings them back.
  for (int i = e->list.count() - 1; i >= 0; --i)
    if (std::find(going.begin(), going.end(), e->list.handle(i)) != going.end()) e->list.setAside(i);
  if (view_) appcore::LWDeselectAll(view_->grid());
  storeModel(e, *sheetModel(e, true));
  e->list.markListChanged();
  molecule::ListChange(list_, going.size() > 1 ? "Undo Delete Molecules" : "Undo Delete Molecule");
  setCurrentMolecule(e, e->list.current());
  refreshLater();
  return true;
}

bool SheetWindow::dropHighlighted() const { return dropHighlight_ && !dropHighlight_->isHidden(); }

void SheetWindow::showDropHighlight(bool on) {
  if (!view_ || (!on && !dropHighlight_)) return;
  if (!dropHighlight_) {
    auto* frame = new QFrame(view_->viewport());
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(2);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropHighlight_ = frame;
  }
  if (on) {
    dropHighlight_->setGeometry(view_->viewport()->rect().adjusted(1, 1, -1, -1));
    dropHighlight_->show();
    dropHighlight_->raise();
  } else {
    dropHighlight_->hide();
  }
}

bool SheetWindow::acceptsDrag(const QMimeData* data, bool fromHere) const {
  if (!data) return false;
  const bool ours = data->hasFormat(sheet::kMimeRows) || data->hasFormat(sheet::kMimeColumns) ||
                    data->hasFormat(sheet::kMimeColumnDefinition) || data->hasFormat(sheet::kMimeReadyItems);
  if (!ours || fromHere) return ours;
  const sheet::Sheet* m = cells_->model.get();
  if (!m) return false;
  sheet::DragOffer offer;
  offer.rows = data->data(sheet::kMimeRows).toStdString();
  offer.columns = data->data(sheet::kMimeColumns).toStdString();
  const QByteArray definition = data->data(sheet::kMimeColumnDefinition);
  offer.definition.assign(definition.constData(),
                          strnlen(definition.constData(), static_cast<size_t>(definition.size())));
  offer.readyItems = data->hasFormat(sheet::kMimeReadyItems);
  return sheet::dropAcceptable(*m, offer, [](unsigned h) {
    ListEntry* from = nullptr;
    int index = -1;
    return findHandle(h, from, index);
  });
}

bool SheetWindow::dropData(const QMimeData* data, QPoint at, bool fromHere, bool copyRows) {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  if (!e || !m || !view_ || !data) return false;
  appcore::LWCell cell = appcore::LWMakeCell(-1, -1);
  appcore::LWPoint pt;
  pt.h = at.x(), pt.v = at.y();
  appcore::LWGetCellClick(view_->grid(), pt, &cell);
  const int dropRow = appcore::LWCellRow(cell), dropCol = appcore::LWCellCol(cell);
  molecule::saveUndoList(list_);
  if (!fromHere || copyRows) return takeData(data, "Undo Drag") > 0;
  // Within this sheet: the dragged rows or columns move to the drop place.
  bool moved = false;
  if (data->hasFormat(sheet::kMimeRows) && dropRow >= 0 && dragStart_.first != dropRow) {
    std::vector<int> rows;
    for (unsigned h : sheet::readCopiedRows(data->data(sheet::kMimeRows).toStdString()))
      for (int r = 1; r <= m->moleculeCount(); ++r)
        if (m->moleculeAt(r)->handle == h) rows.push_back(r);
    if (m->moveRows(dropRow, rows) > 0) {
      std::vector<int> order;
      for (int r = 1; r <= m->moleculeCount(); ++r)
        for (int i = 0; i < e->list.count(); ++i)
          if (e->list.handle(i) == m->moleculeAt(r)->handle) order.push_back(i);
      moved = e->list.reorder(order);
    }
  }
  if (data->hasFormat(sheet::kMimeColumns) && dropCol >= 0 && dragStart_.second != dropCol) {
    std::vector<int> columns;
    for (const auto& [title, rule] : sheet::readCopiedColumns(data->data(sheet::kMimeColumns).toStdString()))
      if (const int c = m->findColumn(title); c > 0) columns.push_back(c);
    moved = m->moveColumns(dropCol, columns) > 0 || moved;
  }
  if (!moved) return false;
  storeModel(e, *m);
  e->list.markListChanged();
  molecule::ListChange(list_, "Undo Drag");
  if (app().mainWindow) app().mainWindow->refresh();
  refreshLater();
  return true;
}

void SheetWindow::deletePlotsOf(const std::string& title) { deletePlotsOfColumn(list_, title); }

void SheetWindow::toggleDisplayMode() {
  if (!cells_->model) return;
  cells_->model->toggleDisplayMode();
  rebuild();
}

QMenu* SheetWindow::contextMenu(int row, int col) {
  sheet::Sheet* m = cells_->model.get();
  if (!m || !m->valid(row, col)) return nullptr;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const std::string title = m->cell(row, col).title;
  if (row == 0 && col >= 1) {
    menu->addAction(QString::fromStdString("Delete column \"" + title + "\""), this,
                    [this, col] { deleteLine(false, col); });
    QMenu* sort = menu->addMenu(QString::fromStdString("Sort by column \"" + title + "\""));
    sort->addAction("Ascending", this, [this, col] { sortByColumn(col, 1); });
    sort->addAction("Descending", this, [this, col] { sortByColumn(col, -1); });
    menu->addSeparator();
  }
  if (col == 0 && row > m->moleculeCount())
    menu->addAction(QString::fromStdString("Delete row \"" + title + "\""), this, [this, row] { deleteLine(true, row); });
  menu->addAction(m->showsFormulas() ? "Show Values" : "Show Formulas", this, [this] { toggleDisplayMode(); });
  menu->addSeparator();
  QMenu* items = col == 0 ? menu->addMenu("Add Row") : menu->addMenu("Add Column");
  fillAddMenu(items, row, col != 0);
  return menu;
}

void SheetWindow::fillAddMenu(QMenu* menu, int row, bool columns) {
  sheet::Sheet* m = cells_->model.get();
  if (!m) return;
  // Relative energies refer to the clicked row's molecule (row 1 for the header row).
  const int reference = row == 0 ? 1 : row;
  const bool moleculeRow = reference >= 1 && reference <= m->moleculeCount();
  const std::string name = moleculeRow ? m->cell(reference, 0).title : std::string();
  for (int i = columns ? 0 : 11; i < (columns ? 11 : sheet::kReadyItemCount); ++i) {
    sheet::ReadyItem item;
    std::string text;
    if (i == 2 || i == 3) {
      text = i == 2 ? "rel. E" : "rel. E aq";
      if (moleculeRow) text += " (to " + name + ")";
    } else if (sheet::makeReadyItem(i, name, app().aux.sheets.units, item)) {
      text = item.title;
    }
    QAction* a = menu->addAction(QString::fromStdString(text), this, [this, i, reference] { addReadyItem(i, reference); });
    if ((i == 2 || i == 3) && !moleculeRow) a->setEnabled(false);
  }
}

int SheetWindow::addReadyItem(int index, int referenceRow) {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  const sheet::ReadyItemEntry* entry = sheet::readyItemEntry(index);
  if (!e || !m || !entry) return -1;
  molecule::saveUndoList(list_);
  const int at = sheet::addReadyItem(*m, index, referenceRow, app().aux.sheets.units);
  if (at < 0) return -1;
  storeModel(e, *m);
  e->list.markListChanged();
  molecule::ListChange(list_, std::strcmp(entry->flavour, "Ritm") == 0 ? "Undo Add Row" : "Undo Add Column");
  refreshLater();
  return at;
}

bool SheetWindow::sortByColumn(int col, int direction) {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  if (!e || !m || col < 1 || col >= m->columnCount() || m->moleculeCount() != e->list.count()) return false;
  // The sheet's rows hold the list's molecules: the sorted rows become the list's order.
  molecule::saveUndoList(list_);
  if (!m->sortByColumn(col, direction)) return false;
  std::vector<int> order;
  for (int r = 1; r <= m->moleculeCount(); ++r)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.handle(i) == m->moleculeAt(r)->handle) order.push_back(i);
  if (!e->list.reorder(order)) return false;
  storeModel(e, *m);
  e->list.markListChanged();
  molecule::ListChange(list_, "Undo Sort");
  if (app().mainWindow) app().mainWindow->refresh();
  refreshLater();
  return true;
}

bool SheetWindow::commitEditField() {
  if (!view_ || fieldCell_.first < 0) return false;
  const std::string text = editField_->text().toStdString();
  if (!commitCell(fieldCell_.first, fieldCell_.second, text)) return false;
  // Committed: the field empties and waits for the next cell.
  fieldEdited_ = false;
  fieldCommitted_ = true;
  editField_->clear();
  activateField(editField_, false);
  commit_->setEnabled(false), cancel_->setEnabled(false);
  view_->setFocus();
  return true;
}

void SheetWindow::cancelEditField() { syncEditField(FieldSync::force); }

void SheetWindow::syncEditField(FieldSync how) {
  if (!view_) return;
  const appcore::LWCell at = appcore::LWCurrentCell(view_->grid());
  const std::pair<int, int> cell{appcore::LWCellRow(at), appcore::LWCellCol(at)};
  sheet::Sheet* m = cells_->model.get();
  // The sort button acts on a selected column title.
  sort_->setEnabled(m && cell.first == 0 && cell.second >= 1 && cell.second < m->columnCount());
  const bool same = cell == fieldCell_;
  // An edit under way stays while its cell stays selected; after a commit the field waits empty
  // until a cell is chosen again.
  if (how != FieldSync::force && same && fieldEdited_) return;
  if (how == FieldSync::follow && same && fieldCommitted_) return;
  fieldEdited_ = fieldCommitted_ = false;
  fieldCell_ = cell;
  const bool editable = m && m->valid(cell.first, cell.second) && !(cell.first == 0 && cell.second == 0) &&
                        !(cell.second == 0 && readOnlyRow(cell.first));
  activateField(editField_, editable);
  editField_->setText(editable ? QString::fromStdString(editText(cell.first, cell.second)) : QString());
  commit_->setEnabled(false), cancel_->setEnabled(false);
}

bool SheetWindow::readOnlyRow(int row) const {
  ListEntry* e = entryOfRecord(list_);
  const documents::MolDoc* d = e && row >= 1 ? e->list.document(row - 1) : nullptr;
  return d && d->readOnly;
}

int SheetWindow::nameCellIcon(int row) const {
  ListEntry* e = entryOfRecord(list_);
  if (!e || row < 1 || row > e->list.count()) return 0;
  return readOnlyRow(row) ? 207 : 206;
}

bool SheetWindow::clickShowBox(int row) {
  ListEntry* e = entryOfRecord(list_);
  if (!e || row < 1 || row > e->list.count()) return false;
  MoleculeRecord* m = e->list.molecule(row - 1);
  if (!m) return false;
  if (e->list.multiple()) {
    if (m->multipleShown) {
      // The last one shown stays.
      int shown = 0;
      for (int i = 0; i < e->list.count(); ++i) shown += e->list.molecule(i) && e->list.molecule(i)->multipleShown;
      if (shown <= 1) {
        QApplication::beep();
        return false;
      }
      m->multipleShown = 0;
      if (e->list.current() == row - 1)
        for (int i = 0; i < e->list.count(); ++i)
          if (e->list.molecule(i)->multipleShown) {
            setCurrentMolecule(e, i);
            break;
          }
    } else {
      m->multipleShown = 1;
    }
    e->list.markListChanged();
    if (app().mainWindow) app().mainWindow->refresh();
  } else if (e->list.current() != row - 1) {
    setCurrentMolecule(e, row - 1);
  }
  if (view_) view_->viewport()->update();
  return true;
}


void SheetWindow::deleteLine(bool row, int index) {
  ListEntry* e = entryOfRecord(list_);
  sheet::Sheet* m = cells_->model.get();
  if (!e || !m) return;
  molecule::saveUndoList(list_);
  const std::string title = row ? std::string() : m->cell(0, index).title;
  if (row) m->deleteRow(index);
  else m->deleteColumn(index);
  storeModel(e, *m);
  if (!title.empty()) deletePlotsOf(title);
  e->list.markListChanged();
  molecule::ListChange(list_, row ? "Undo Delete Row" : "Undo Delete Column");
  refreshLater();
}

bool SheetWindow::eventFilter(QObject* watched, QEvent* ev) {
  // Command-period (Escape) in the edit field: the cell's text again.
  if (watched == editField_ && ev->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(ev);
    if (ke->key() == Qt::Key_Escape || (ke->key() == Qt::Key_Period && (ke->modifiers() & Qt::ControlModifier))) {
      cancelEditField();
      return true;
    }
  }
  // Drags of selected headers, drops from this or another sheet.
  if (view_ && watched == view_->viewport()) {
    const QEvent::Type t = ev->type();
    // Leaving the grid gives the arrow back; a resized grid asks again under the pointer.
    if (t == QEvent::Leave) view_->setCursor(0);
    if (t == QEvent::Resize) QTimer::singleShot(0, this, [this] { followPointer(view_); });
    if (t == QEvent::MouseButtonPress) pressAt_ = static_cast<QMouseEvent*>(ev)->position().toPoint(), dragArmed_ = false;
    if (t == QEvent::MouseMove && dragArmed_ && (static_cast<QMouseEvent*>(ev)->buttons() & Qt::LeftButton) &&
        (static_cast<QMouseEvent*>(ev)->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
      dragArmed_ = false;
      if (QMimeData* data = selectionData(); data && !data->formats().isEmpty()) {
        auto* drag = new QDrag(view_->viewport());
        drag->setMimeData(data);
        QApplication::setOverrideCursor(Qt::ClosedHandCursor);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        QApplication::restoreOverrideCursor();
      } else {
        delete data;
      }
      return true;
    }
    if (t == QEvent::DragEnter || t == QEvent::DragMove) {
      auto* de = static_cast<QDropEvent*>(ev);
      const bool here = de->source() == view_->viewport();
      if (t == QEvent::DragEnter) dragAccepted_ = acceptsDrag(de->mimeData(), here);
      if (!dragAccepted_) {
        de->ignore();
        return true;
      }
      de->acceptProposedAction();
      if (!here) showDropHighlight(true);
      // Within this sheet the grid scrolls toward an edge the drag comes within 8 pixels of.
      if (here && t == QEvent::DragMove) {
        const QPoint p = de->position().toPoint();
        const QSize size = view_->viewport()->size();
        auto step = [](QScrollBar* bar, int direction) {
          if (bar) bar->setValue(bar->value() + direction * bar->singleStep());
        };
        if (p.y() < 8)
          step(view_->verticalScrollBar(), -1);
        else if (p.y() >= size.height() - 8)
          step(view_->verticalScrollBar(), 1);
        if (p.x() < 8)
          step(view_->horizontalScrollBar(), -1);
        else if (p.x() >= size.width() - 8)
          step(view_->horizontalScrollBar(), 1);
      }
      return true;
    }
    if (t == QEvent::DragLeave) {
      dragAccepted_ = false;
      showDropHighlight(false);
      return true;
    }
    if (t == QEvent::Drop) {
      dragAccepted_ = false;
      showDropHighlight(false);
      auto* de = static_cast<QDropEvent*>(ev);
      const bool here = de->source() == view_->viewport();
      if (dropData(de->mimeData(), de->position().toPoint(), here, here && (de->modifiers() & Qt::AltModifier)))
        de->acceptProposedAction();
      return true;
    }
  }
  // Copy and paste on the grid (not while a cell is edited in place).
  if (view_ && watched == view_ && ev->type() == QEvent::KeyPress && !(view_->grid()->options & appcore::kLWEditing)) {
    auto* ke = static_cast<QKeyEvent*>(ev);
    if (ke->matches(QKeySequence::Copy)) return copySelection(), true;
    if (ke->matches(QKeySequence::SelectAll)) return selectAllCells(), true;
    if (ke->matches(QKeySequence::Paste)) return pasteClipboard(), true;
    if (ke->matches(QKeySequence::Cut)) return cutClear(true), true;
    if ((ke->key() == Qt::Key_Delete || ke->key() == Qt::Key_Backspace) && !view_->grid()->selected.empty())
      return cutClear(false), true;
  }
  // The edit field follows the cell a click or a key selected.
  if (view_ && ((watched == view_->viewport() && ev->type() == QEvent::MouseButtonRelease) ||
                (watched == view_ && ev->type() == QEvent::KeyRelease)))
    QTimer::singleShot(0, this, [this] { syncEditField(FieldSync::reselect); });
  // A click right of the last column title adds an empty column, its title open for editing.
  if (view_ && watched == view_->viewport() && ev->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(ev);
    appcore::LWHandle lw = view_->grid();
    // The show box of a molecule's name cell.
    if (me->button() == Qt::LeftButton) {
      appcore::LWCell cell = appcore::LWMakeCell(-1, -1);
      appcore::LWPoint pt;
      pt.h = me->position().toPoint().x(), pt.v = me->position().toPoint().y();
      appcore::LWGetCellClick(lw, pt, &cell);
      const int row = appcore::LWCellRow(cell);
      if (row == 0 && appcore::LWCellCol(cell) == 0) {
        selectAllCells();
        return true;
      }
      if (appcore::LWCellCol(cell) == 0 && row >= 1 && cells_->model && row <= cells_->model->moleculeCount() &&
          pt.h >= kShowBoxLeft && pt.h < kShowBoxLeft + kShowBoxSize) {
        clickShowBox(row);
        return true;
      }
    }
    // The secondary button, or a click with the control key: the cell's contextual menu.
    if (me->button() == Qt::RightButton || (me->modifiers() & Qt::MetaModifier)) {
      appcore::LWCell cell = appcore::LWMakeCell(-1, -1);
      appcore::LWPoint pt;
      pt.h = me->position().toPoint().x(), pt.v = me->position().toPoint().y();
      appcore::LWGetCellClick(lw, pt, &cell);
      if (QMenu* menu = contextMenu(appcore::LWCellRow(cell), appcore::LWCellCol(cell)))
        menu->popup(me->globalPosition().toPoint());
      return true;
    }
    int right = 0;
    for (int c = 0; c < columns(); ++c) right += appcore::LWColWidth(lw, c);
    const QPoint at = me->position().toPoint();
    if (me->button() == Qt::LeftButton && at.y() < appcore::LWRowHeight(lw, 0) && at.x() > right && columns() > 0) {
      QTimer::singleShot(0, this, [this] { addForEditing(false); });
      return true;
    }
    // Below the last row in the name column: an empty custom row, its legend open for editing.
    int bottom = 0;
    for (int r = 0; r < rows(); ++r) bottom += appcore::LWRowHeight(lw, r);
    if (me->button() == Qt::LeftButton && at.x() < appcore::LWColWidth(lw, 0) && at.y() > bottom && rows() > 0) {
      QTimer::singleShot(0, this, [this] { addForEditing(true); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, ev);
}

void SheetWindow::addForEditing(bool row) {
  ListEntry* e = entryOfRecord(list_);
  if (!e || !cells_->model) return;
  if (row) cells_->model->addCustomRow("", "");
  else cells_->model->addColumn("", "");
  storeModel(e, *cells_->model);
  rebuild();
  if (!view_) return;
  appcore::LWHandle lw = view_->grid();
  const appcore::LWCell header = row ? appcore::LWMakeCell(rows() - 1, 0) : appcore::LWMakeCell(0, columns() - 1);
  appcore::LWSelectAndMakeCellVisible(lw, header);
  appcore::LWBeginTEEdit(lw, header);
  if (appcore::CellInfoRec* info = appcore::LWGetCellData(lw, header)) info->flags |= appcore::kLWCellModified;
  view_->setFocus();
  view_->viewport()->update();
}

int SheetWindow::search(find::FindContextRec& c) {
  if (!view_) return 1;
  const Qt::CaseSensitivity cs = c.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  // Row by row after the title row, names included, from the cell after the last match.
  for (int r = std::max(c.row, 1), col = c.row >= 1 ? c.column : 0; r < rows(); ++r, col = 0)
    for (; col < columns(); ++col) {
      if (!QString::fromStdString(cellText(r, col)).contains(c.text, cs)) continue;
      appcore::LWSelectAndMakeCellVisible(view_->grid(), appcore::LWMakeCell(r, col));
      view_->viewport()->update();
      c.row = r;
      c.column = col + 1;
      return 0;
    }
  return 1;
}

std::string SheetWindow::cellText(int row, int col) const {
  if (row < 0 || col < 0 || row >= rows() || col >= columns()) return {};
  return cells_->text[static_cast<size_t>(row)][static_cast<size_t>(col)].text;
}

int SheetWindow::rows() const { return static_cast<int>(cells_->text.size()); }
int SheetWindow::columns() const { return cells_->text.empty() ? 0 : static_cast<int>(cells_->text[0].size()); }

bool SheetWindow::renameRow(int row, const std::string& name) {
  ListEntry* e = entryOfRecord(list_);
  if (!e || row < 1 || row > e->list.count()) return false;
  MoleculeRecord* m = e->list.molecule(row - 1);
  if (!m) return false;
  // The sheet file and the package's file names go by the names: an empty one, one with a line
  // break or one another molecule of the list has is refused.
  if (name.empty() || name.find_first_of("\r\n\"") != std::string::npos) return false;
  if (name == moleculeName(m)) return true;
  for (int i = 0; i < e->list.count(); ++i)
    if (i != row - 1 && moleculeName(e->list.molecule(i)) == name) return false;
  list_->spreadsheet = this;
  molecule::MoleculeUpdateName(m, name.c_str());
  e->list.markChanged(row - 1);
  e->list.markListChanged();
  if (app().mainWindow) app().mainWindow->refresh();
  return true;
}

void SheetWindow::closeEvent(QCloseEvent* ev) {
  if (ListEntry* e = entryOfRecord(list_)) e->list.docs().sheet.visible = false;
  QWidget::closeEvent(ev);
}

SheetWindow* spreadsheetOf(const MoleculeList* list) {
  auto it = sheets().find(list);
  return it == sheets().end() ? nullptr : it->second.data();
}

namespace {

SheetWindow* openSheet(ListEntry* e) {
  SheetWindow* w = spreadsheetOf(e->list.record());
  if (!w) {
    // Another list's window shown: the new one cascades over it.
    QPointer<SheetWindow> front;
    for (auto& [other, window] : sheets())
      if (window && window->isVisible()) front = window;
    w = new SheetWindow(e->list.record());
    sheets()[e->list.record()] = w;
    if (front)
      if (QScreen* screen = front->screen())
        w->setGeometry(qtgui::cascadedWindowRect(w->geometry(), front->geometry(), screen->availableGeometry()));
  }
  e->list.docs().sheet.visible = true;
  w->show();
  return w;
}

}  // namespace

void followRegressionPalette(SheetWindow* w) {
  spreadsheet::RegressionPalette* p = app().aux.sheets.regression.data();
  if (p && w && app().aux.sheets.regressionSheet.data() == w) p->setSheet(w->model());
}

spreadsheet::RegressionPalette* regressionPaletteWindow() { return app().aux.sheets.regression.data(); }

namespace {

// A plot of the list with a curve of the fitted values, other than skip.
plot::NPlot* fittedPlot(MoleculeList* list, const std::string& fitted, const plot::NPlot* skip = nullptr) {
  for (int i = 0; i < list->plotCount; ++i) {
    plot::NPlot* p = list->plots[i];
    if (p == skip) continue;
    for (int k = 0; k < p->curveCount; ++k)
      if (strcasecmp(plot::PlotVectorName(&p->curves[k]->axis->data), fitted.c_str()) == 0) return p;
  }
  return nullptr;
}

}  // namespace

int ShowRegression() {
  ListEntry* e = app().current;
  if (!e || !e->list.record()) return kErrNotHandled;
  SheetWindow* w = openSheet(e);
  auto& p = app().aux.sheets.regression;
  if (!p) {
    p = new spreadsheet::RegressionPalette(nullptr);
    p->setAttribute(Qt::WA_DeleteOnClose);
    p->setWindowFlag(Qt::Tool);
    p->setWindowTitle("Regression");
  }
  app().aux.sheets.regressionSheet = w;
  MoleculeList* list = e->list.record();
  // The plot of fitted against observed values, drawn in the view.
  p->setPlotHooks(
      [list](const std::string& observed, const std::string& fitted, bool add) {
        if (!entryOfRecord(list)) return;
        if (!add) {
          while (plot::NPlot* old = plot::PlotFindXAxisByName(list, observed.c_str())) plot::PlotDelete(old);
        } else if (plot::NPlot* shown = fittedPlot(list, fitted)) {
          // Asked again, or the regression changed under a shown plot: the one plot follows it.
          for (plot::NPlot* extra = fittedPlot(list, fitted, shown); extra; extra = fittedPlot(list, fitted, shown))
            plot::PlotDelete(extra);
          textbuf::SetQVString(&shown->xAxis->data.name, observed.c_str());
          shown->dirty = 1;
        } else if (plot::NPlot* made = plot::PlotAdd(list)) {
          plot::PlotPlaceBesideMolecule(made);
          textbuf::SetQVString(&made->xAxis->data.name, observed.c_str());
          if (plot::PlotAxis* y = plot::PlotAxisNew(&made->colorHints)) {
            textbuf::SetQVString(&y->data.name, fitted.c_str());
            // Points with their least-squares line: a curve through fitted values zigzags.
            if (plot::PlotCurve* c = plot::PlotAddCurve(made, y)) {
              c->fitKind = plot::kFitLinear;
            } else {
              plot::PlotAxisDispose(made, y);
              std::free(y);
            }
          }
          made->dirty = 1;
        }
        list->flags |= plot::kListPlotsChanged;
        if (ListEntry* entry = entryOfRecord(list)) entry->list.markListChanged();
        // The view draws plots once it knows the list has one.
        if (MainWindow* w = app().mainWindow) {
          if (add) {
            w->view()->view()->displayFlags |= viewer::kDisplayPlots;
            MakeRoomForPlots(w->view()->view());
          } else {
            // The molecule has the room the plot had.
            w->scene()->fit();
          }
          w->view()->update();
        }
      },
      [list](const std::string& observed) {
        return plot::PlotFindXAxisByName(list, observed.c_str()) != nullptr;
      });
  p->setChanged([list] {
    ListEntry* entry = entryOfRecord(list);
    SheetWindow* sheetWindow = spreadsheetOf(list);
    if (!entry || !sheetWindow || !sheetWindow->model()) return;
    storeModel(entry, *sheetWindow->model());
    entry->list.markListChanged();
    sheetWindow->refreshLater();
  });
  p->setSheet(w->model());
  p->show();
  p->raise();
  return 0;
}

namespace {

// The entries as a drag source: the chosen entries' indices.
class ReadyItemList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    std::string indices;
    for (const QListWidgetItem* item : items) indices += std::to_string(row(item)) + "~";
    auto* data = new QMimeData;
    data->setData(sheet::kMimeReadyItems, QByteArray::fromStdString(indices));
    return data;
  }
  QStringList mimeTypes() const override { return {sheet::kMimeReadyItems}; }
};

}  // namespace

ReadyItemsDialog::ReadyItemsDialog() : QWidget(nullptr, Qt::Tool) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("addItems");
  setWindowTitle("Add Column");
  auto* layout = new QVBoxLayout(this);
  items_ = new ReadyItemList(this);
  items_->setObjectName("items");
  for (int i = 0; i < sheet::kReadyItemCount; ++i) items_->addItem(sheet::readyItemEntry(i)->description);
  items_->setDragEnabled(true);
  items_->setDragDropMode(QAbstractItemView::DragOnly);
  layout->addWidget(items_);
  auto* units = new QHBoxLayout;
  energy_ = new QComboBox(this);
  energy_->setObjectName("energyUnits");
  for (int i = 0; i < sheet::kEnergyUnitCount; ++i) energy_->addItem(sheet::energyUnitLabel(i));
  length_ = new QComboBox(this);
  length_->setObjectName("lengthUnits");
  for (int i = 0; i < sheet::kLengthUnitCount; ++i) length_->addItem(QString(sheet::lengthUnitLabel(i)) + ")");
  energy_->setCurrentIndex(app().aux.sheets.units.energy);
  length_->setCurrentIndex(app().aux.sheets.units.length);
  // The choices are the application's, for every list.
  connect(energy_, &QComboBox::currentIndexChanged, this, [](int i) { app().aux.sheets.units.setEnergy(i); });
  connect(length_, &QComboBox::currentIndexChanged, this, [](int i) { app().aux.sheets.units.setLength(i); });
  units->addWidget(energy_);
  units->addWidget(length_);
  layout->addLayout(units);
  layout->addWidget(new QLabel("Drag items to a list window.", this));
  resize(220, 300);
}

ReadyItemsDialog* readyItemsDialog() { return app().aux.sheets.readyItems.data(); }

int ShowReadyItems() {
  ListEntry* e = app().current;
  if (!e || !currentMolecule()) return kErrNotHandled;
  ReadyItemsDialog* d = readyItemsDialog();
  if (!d) {
    app().aux.sheets.readyItems = d = new ReadyItemsDialog;
    // Beside the list's sheet, tops aligned: to its right when it fits, else to its left.
    if (SheetWindow* w = spreadsheetOf(e->list.record()); w && w->isVisible())
      if (QScreen* screen = w->screen()) {
        const QRect area = screen->availableGeometry(), sheetFrame = w->frameGeometry();
        QRect right(sheetFrame.right() + 3, sheetFrame.top(), d->width(), d->height());
        QRect left(sheetFrame.left() - 3 - d->width(), sheetFrame.top(), d->width(), d->height());
        if (area.contains(right)) d->move(right.topLeft());
        else if (area.contains(left)) d->move(left.topLeft());
      }
  }
  d->show();
  d->raise();
  return 0;
}

int ShowSpreadsheet() {
  ListEntry* e = app().current;
  if (!e || !e->list.record()) return kErrNotHandled;
  SheetWindow* w = openSheet(e);
  w->raise();
  w->activateWindow();
  return 0;
}

int SpreadsheetCountDataColumns(const MoleculeList* list) {
  for (const auto& e : app().lists)
    if (list && e->list.record() == list) return static_cast<int>(e->list.docs().sheet.columnTitles.size());
  return 0;
}

namespace {

// A column's numbers are its cells' values in the molecule rows; a cell without a number is missing.
bool sheetColumnValues(MoleculeList* list, const char* title, std::vector<double>& values) {
  ListEntry* e = entryOfRecord(list);
  if (!e || !title) return false;
  std::unique_ptr<sheet::Sheet> own;
  sheet::Sheet* m = nullptr;
  if (SheetWindow* w = spreadsheetOf(list); w && w->model() && !w->model()->showsFormulas()) m = w->model();
  else own = sheetModel(e, false), m = own.get();
  const int col = m->findColumn(title);
  if (col < 0) return false;
  values.assign(static_cast<size_t>(m->moleculeCount()), PlotNoValue());
  for (int r = 1; r <= m->moleculeCount(); ++r) {
    const std::string& v = m->cell(r, col).value;
    char* end = nullptr;
    const double x = sheet::readNumber(v.c_str(), &end);
    if (!v.empty() && end && *end == '\0' && std::isfinite(x)) values[static_cast<size_t>(r - 1)] = x;
  }
  return true;
}

}  // namespace

int ShowAddPlot() {
  ListEntry* e = app().current;
  if (!e || !e->list.record()) return kErrNotHandled;
  SetPlotColumnValues(sheetColumnValues);
  if (app().mode != fourCC("View")) switchMainMode(fourCC("View"));
  // The sheet's columns, as its window shows them, are the quantities of both axes.
  std::vector<std::string> columns{"Molecule"};
  for (const documents::SheetCell& c : e->list.docs().sheet.columnTitles)
    if (!c.name.empty()) columns.push_back(c.name);
  plot::PlotAddDialog* d = PlotAddNibOpen(columns, app().mainWindow);
  if (!d) return kErrNotHandled;
  // The molecule makes room for the plot the dialog made.
  QObject::connect(d, &QDialog::finished, [] {
    if (MainWindow* w = app().mainWindow) {
      MakeRoomForPlots(w->view()->view());
      w->view()->update();
    }
  });
  return 0;
}

void CloseSpreadsheet(MoleculeList* list) {
  if (SheetWindow* w = spreadsheetOf(list)) {
    sheets().erase(list);
    list->spreadsheet = nullptr;
    delete w;
  }
}

int ExportSpreadsheetData(const MoleculeList* list, const std::string& fileName, const std::string& folder) {
  ListEntry* e = entryOfRecord(list);
  if (!e) return kErrParam;
  // What the window shows; a list whose window is not open gives what it would show.
  std::string out;
  if (const SheetWindow* w = spreadsheetOf(list); w && w->model()) out = w->model()->exportText();
  else out = sheetModel(e, false)->exportText();
  if (const int err = posix::replaceFile(folder + "/" + fileName, out)) return statusFromErrno(err);
  return 0;
}

// ---- spectra ----------------------------------------------------------------------------------

bool MoleculeFrequencies(const MoleculeRecord* m, std::vector<double>& values, std::vector<std::string>& labels) {
  values.clear(), labels.clear();
  if (!m) return false;
  properties* chain = *documents::molProps(const_cast<MoleculeRecord*>(m));
  if (!propertyExists(chain, "FREQ_VAL") || !propertyExists(chain, "FREQ_LAB")) return false;
  values = valuesOf(chain, "FREQ_VAL");
  int rows = 0, cols = 0, kind = 0;
  propGetAttrs(chain, "FREQ_LAB", &rows, &cols, &kind);
  char** s = propGetStringArray(chain, "FREQ_LAB");
  if (kind == 2 && s && rows > 0 && cols > 0)
    for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(cols); ++i) labels.emplace_back(s[i] ? s[i] : "");
  const size_t n = std::min(values.size(), labels.size());
  values.resize(n), labels.resize(n);
  return n > 0;
}

namespace {

// The number of modes the tables go up to: what the property list holds for every mode.
void setModeCount(MoleculeRecord* m) {
  std::vector<double> v;
  std::vector<std::string> l;
  m->vibrationModeCount = MoleculeFrequencies(m, v, l) ? static_cast<int>(v.size()) : 0;
}

}  // namespace

SpectraWindow::SpectraWindow() : QWidget(nullptr, Qt::Tool) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("spectra");
  setWindowTitle("Spectra");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Vertical, this);
  ir_ = new spectra::SpectraIRTable(split);
  uv_ = new spectra::SpectraUVTable(split);
  layout->addWidget(split);
  auto* fields = new QFormLayout;
  fields->setContentsMargins(8, 4, 8, 8);
  amplitude_ = new QLineEdit(this);
  amplitude_->setObjectName("amplitude");
  frames_ = new QLineEdit(this);
  frames_->setObjectName("frames");
  fields->addRow("Amplitude:", amplitude_);
  fields->addRow("Frames:", frames_);
  framesList_ = new QPushButton("Frames to List", this);
  framesList_->setObjectName("framesList");
  framesList_->setToolTip("A new list holding the frames of the animated vibration");
  fields->addRow(framesList_);
  connect(framesList_, &QPushButton::clicked, this, [this] { makeFramesList(); });
  stopAnimation_ = new QPushButton("Stop", this);
  stopAnimation_->setObjectName("stopAnimation");
  stopAnimation_->setToolTip("Stops the animated vibration");
  fields->addRow(stopAnimation_);
  connect(stopAnimation_, &QPushButton::clicked, this, [this] {
    StopVibration();
    ir_->model()->refresh();
  });
  const auto spectrumButton = [&](const char* title, const char* name) {
    auto* b = new QPushButton(title, this);
    b->setObjectName(name);
    fields->addRow(b);
    connect(b, &QPushButton::clicked, this, [this, b] { addSpectrumPlot(b); });
    return b;
  };
  irPlot_ = spectrumButton("IR Spectrum", "irPlot");
  uvPlot_ = spectrumButton("UV/Vis Spectrum", "uvPlot");
  carbonPlot_ = spectrumButton("13C NMR Spectrum", "carbonPlot");
  protonPlot_ = spectrumButton("1H NMR Spectrum", "protonPlot");
  layout->addLayout(fields);
  for (QLineEdit* f : {amplitude_, frames_})
    connect(f, &QLineEdit::returnPressed, this, [this, f] { fieldEntered(f); });
  resize(420, 400);
  spectra::SpectraHooks hooks;
  hooks.switchToViewMode = [] {
    if (app().mode != fourCC("View")) switchMainMode(fourCC("View"));
  };
  hooks.startVibration = [](MoleculeRecord* m, int mode) {
    if (SpectraWindow* w = spectraWindow()) w->SpectraPaletteEvaluateTextFields(m);
    StartVibration(m, mode);
  };
  hooks.stopVibration = [](MoleculeRecord*) { StopVibration(); };
  hooks.updateIRControls = [] {
    if (SpectraWindow* w = spectraWindow()) w->SpectraPaletteSetIRControlStates(w->molecule());
  };
  ir_->hooks = std::move(hooks);
  follow(true);
}

void SpectraWindow::follow(bool force) {
  MoleculeRecord* m = currentMolecule();
  if (!force && m == molecule_) {
    ir_->model()->refresh();
    return;
  }
  molecule_ = m;
  spectra::SpectraIRTableClear(ir_);
  spectra::SpectraUVTableClear(uv_);
  if (m) {
    setModeCount(m);
    spectra::SpectraIRTableAddRows(ir_, m);
    spectra::SpectraUVTableAddRows(uv_, m);
  }
  uv_->setVisible(uv_->model()->rowCount() > 0);
  SpectraPaletteSetIRControlStates(m);
}

void SpectraWindow::SpectraPaletteSetIRControlStates(MoleculeRecord* m) {
  setAnimationControlState();
  setSpectrumButtonStates(m);
  const bool modes = m && m->vibrationModeCount > 0;
  for (QLineEdit* f : {amplitude_, frames_}) f->setEnabled(modes);
  framesList_->setEnabled(modes);
  if (!modes) {
    amplitude_->clear();
    frames_->clear();
    return;
  }
  amplitude_->setText(QString::asprintf("%.2f", double(m->vibrationAmplitude)));
  frames_->setText(QString::asprintf("%i", m->vibrationFrames));
}

namespace {

bool hasArray(MoleculeRecord* m, const char* name) {
  int rows = 0, columns = 0, kind = 0;
  documents::propGetAttrs(*documents::molProps(m), name, &rows, &columns, &kind);
  return kind == 3 && rows > 0 && columns > 0;
}

MoleculeList* listOf(MoleculeRecord* m) {
  ListEntry* e = app().current;
  return e && m && e->list.record() && m == currentMolecule() ? e->list.record() : nullptr;
}

}  // namespace

void SpectraWindow::setSpectrumButtonStates(MoleculeRecord* m) {
  MoleculeList* list = listOf(m);
  // An edited structure no longer matches its computed modes.
  irPlot_->setEnabled(list && m->vibrationModeCount > 0 && hasArray(m, "IR_INTENS") && !(m->changeFlags & 0x1) &&
                      !plot::HasIRPlot(list));
  uvPlot_->setEnabled(list && hasArray(m, "UVVIS_WAVELENGTH") && hasArray(m, "UVVIS_INTENSITY") &&
                      !plot::Find2DPlotByAxesName(list, "UVVIS_WAVELENGTH", "UVVIS_INTENSITY"));
  carbonPlot_->setEnabled(list && hasArray(m, "NMR_SHIFTS_6") && !plot::PlotFindXAxisByName(list, "NMR_SHIFTS_6"));
  protonPlot_->setEnabled(list && hasArray(m, "NMR_SHIFTS_1") && !plot::PlotFindXAxisByName(list, "NMR_SHIFTS_1"));
}

void SpectraWindow::addSpectrumPlot(QPushButton* button) {
  MoleculeList* list = listOf(molecule_);
  if (!list || !button->isEnabled()) return;
  if (app().mode != fourCC("View")) switchMainMode(fourCC("View"));
  plot::NPlot* p = button == irPlot_  ? plot::AddIRPlot(list)
                   : button == uvPlot_ ? plot::AddUVPlot(list)
                                       : plot::AddNMRPlot(list, button == carbonPlot_ ? "NMR_SHIFTS_6" : "NMR_SHIFTS_1");
  if (!p) return;
  button->setEnabled(false);
  if (ListEntry* e = app().current) e->list.markListChanged();
  if (app().mainWindow) {
    app().mainWindow->view()->view()->displayFlags |= viewer::kDisplayPlots;
    MakeRoomForPlots(app().mainWindow->view()->view());
    app().mainWindow->view()->update();
  }
}

void SpectraWindow::setAnimationControlState() {
  stopAnimation_->setEnabled(molecule_ && molecule_->vibrationShown && vibratingMolecule() == molecule_);
}

void SpectraWindow::SpectraPaletteEvaluateTextFields(MoleculeRecord* m) {
  if (!m || !amplitude_->isEnabled()) return;
  // Read, formatted, read back: the molecule keeps what the field shows.
  const QString shown = QString::asprintf("%.2f", std::strtod(amplitude_->text().toUtf8().constData(), nullptr));
  m->vibrationAmplitude = static_cast<float>(std::strtod(shown.toUtf8().constData(), nullptr));
  amplitude_->setText(shown);
  m->vibrationFrames = static_cast<int>(std::strtol(frames_->text().toUtf8().constData(), nullptr, 10));
  frames_->setText(QString::asprintf("%i", m->vibrationFrames));
}

void SpectraWindow::fieldEntered(QLineEdit* field) {
  MoleculeRecord* m = molecule_;
  if (!m || !field->isEnabled()) return;
  const QByteArray text = field->text().left(256).toUtf8();
  if (field == amplitude_) m->vibrationAmplitude = static_cast<float>(std::strtod(text.constData(), nullptr));
  else m->vibrationFrames = static_cast<int>(std::strtol(text.constData(), nullptr, 10));
  field->selectAll();
  // The new value takes effect at once on a running animation of this molecule.
  if (vibratingMolecule() == m) {
    const int mode = m->vibrationMode;
    StopVibration();
    StartVibration(m, mode);
  }
  ir_->model()->refresh();
  if (app().mainWindow) app().mainWindow->view()->update();
}

SpectraWindow* spectraWindow() { return app().aux.sheets.spectra.data(); }

int ShowSpectra() {
  SpectraWindow* w = spectraWindow();
  if (!w) app().aux.sheets.spectra = w = new SpectraWindow;
  else w->follow(true);
  w->show();
  w->raise();
  return 0;
}

void RefreshSheetWindows() {
  // The plots take their numbers from the sheets' values.
  SetPlotColumnValues(sheetColumnValues);
  for (auto& [list, w] : sheets())
    if (w) w->rebuildLater();
  for (const auto& e : app().lists)
    if (e->list.record() && e->list.docs().sheet.visible && !spreadsheetOf(e->list.record())) openSheet(e.get());
  if (SpectraWindow* s = spectraWindow()) s->follow();
  // The animation lasts while its molecule is shown in the view mode.
  if (MoleculeRecord* v = vibratingMolecule(); v && (v != currentMolecule() || app().mode != fourCC("View"))) StopVibration();
}

// ---- normal-mode animation ------------------------------------------------------------------

namespace {

// The animation's frames come from qv/molecule/vibration.h.
Vibration& vib() { return app().aux.sheets.vibration; }

// Whether a list still holds the molecule (a molecule that left may be gone).
bool stillListed(const MoleculeRecord* m) {
  for (const auto& e : app().lists)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.molecule(i) == m) return true;
  return false;
}

void redrawShown(MoleculeRecord* m) {
  MainWindow* w = app().mainWindow;
  if (!w) return;
  auto* v = w->view()->view();
  if (v && v->molecules)
    for (auto& mv : v->molecules->views)
      if (mv->molecule == m) mv->needsProcedures = 1;
  w->view()->update();
}

}  // namespace

void StartVibration(MoleculeRecord* m, int mode) {
  StopVibration();
  if (!m || !m->mainStructure) return;
  const int n = m->mainStructure->centerCount;
  // The archive's displacements as the document read them, else the FREQ_MODES record.
  int rows = 0, cols = 0;
  std::vector<double> modes;
  const molecule::DocInfo* d = molecule::moleculeDocument(m);
  const auto* doc = d ? static_cast<const documents::MolDoc*>(d->hostData) : nullptr;
  if (doc && doc->results.vibrations.present &&
      doc->results.vibrations.displacements.size() == size_t(doc->results.vibrations.modeCount) * 3 * size_t(n)) {
    rows = doc->results.vibrations.modeCount, cols = 3 * n;
    modes.assign(doc->results.vibrations.displacements.begin(), doc->results.vibrations.displacements.end());
  } else {
    modes = valuesOf(*documents::molProps(m), "FREQ_MODES", &rows, &cols);
  }
  // Without displacements of this mode for every atom the table's box is all there is.
  if (modes.empty() || mode < 0 || mode >= rows || cols != 3 * n || n == 0) return;
  if (molecule::VibrationSetModes(m, rows, modes.data()) != 0) return;
  if (app().workspace.startVibrationFrames(m, mode) != 0 || !m->frameList) return;
  Vibration& v = vib();
  v.molecule = m;
  v.frames = m->frameDocument;
  if (!v.timer) {
    v.timer = new QTimer(qApp);
    v.timer->setInterval(50);
    QObject::connect(v.timer, &QTimer::timeout, [] { StepVibration(); });
  }
  v.timer->start();
  redrawShown(m);
  if (SpectraWindow* w = spectraWindow()) w->setAnimationControlState();
}

void SpectraWindow::makeFramesList() {
  MoleculeRecord* m = molecule_;
  Vibration& v = vib();
  if (!m || !m->frameList || v.molecule != m) {
    QApplication::beep();
    return;
  }
  // The frames leave the animation first, so stopping it cannot free them.
  v.frames = nullptr;
  MoleculeList* frames = app().workspace.makeStandaloneFrameList(m);
  StopVibration();
  if (!frames || AdoptModelList(frames->document, m) != 0 || !app().current) return;
  // A frame is a geometry of its own, to be computed as it stands.
  for (int i = 0; i < app().current->list.count(); ++i) app().workspace.services().setup->prepareFrameSetup(m, app().current->list.molecule(i));
}

void StepVibration() {
  Vibration& v = vib();
  if (!v.molecule) return;
  if (!stillListed(v.molecule) || !v.molecule->frameList) return StopVibration();
  GetNextVibFrame(v.molecule->frameList);
  redrawShown(v.molecule);
}

void StopVibration() {
  Vibration& v = vib();
  if (v.timer) v.timer->stop();
  if (!v.molecule) return;
  MoleculeRecord* m = v.molecule;
  molecule::DocInfo* frames = v.frames;
  v.molecule = nullptr;
  v.frames = nullptr;
  if (stillListed(m)) {
    app().workspace.stopVibrationFrames(m);
    redrawShown(m);
  } else if (frames) {
    app().workspace.services().documents->disposeDocument(frames);
  }
  if (SpectraWindow* w = spectraWindow()) w->setAnimationControlState();
}

std::vector<MoleculeRecord*> vibrationFramesOf(MoleculeRecord* m) {
  std::vector<MoleculeRecord*> out;
  if (m && m->frameList)
    for (int i = 0; i < m->frameList->moleculeCount; ++i) out.push_back(m->frameList->molecules[i]);
  return out;
}

MoleculeRecord* vibratingMolecule() { return vib().molecule; }
int vibrationFrame() {
  const MoleculeRecord* m = vib().molecule;
  return m && m->frameList ? m->frameList->currentIndex : -1;
}

}  // namespace qv::shell
