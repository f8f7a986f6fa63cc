/*
 * Builds the pane that shows one surface or slice and turns typed values, ticks and clicks into
 * changes to it. setEntity stores the target and the entity, and refill then writes the controls
 * from them; a null entity gives an empty, mostly disabled pane. The edit handlers pass target_ or
 * its current document to an action, then call emitChanged, which refills the pane and reports the
 * changed documents. Since refill sets check boxes that also signal user edits, filling_ is true
 * while it runs and the check box handlers return early.
 */
#include "qv/surfacegui/surface_pane_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "qv/qtgui/controls.h"
#include "qv/surfaces/slices.h"

namespace qv::surfacegui {
namespace {
// Reads in the C locale, so the decimal sign is a point whatever the user's language. "-25" gives
// -25; an empty field gives 0, just as "abc" does.
float number(const QLineEdit* field) {
  bool ok = false;
  const float v = QLocale::c().toFloat(field->text().trimmed(), &ok);
  return ok ? v : 0.0f;  // unreadable counts as 0
}
}  // namespace

SurfacePaneWidget::SurfacePaneWidget(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  label_ = new QLineEdit(this);
  map_ = new QCheckBox(" Property", this);
  low_ = new QLineEdit(this), high_ = new QLineEdit(this);
  value_ = new QLabel(" ", this);
  value_->setAlignment(Qt::AlignCenter);
  reset_ = new QPushButton("Reset", this);
  isoCaption_ = new QLabel("Isovalue:", this);
  isoText_ = new QLabel(this);
  iso_ = new QLineEdit(this);
  iso_->hide();
  surfaceStyle_ = new QComboBox(this);
  surfaceStyle_->addItems({"Dots", "Mesh", "Solid", "Transparent"});
  sliceStyle_ = new QComboBox(this);
  sliceStyle_->addItems({"Solid", "Transparent", "Contours"});
  swap_ = new QPushButton("Swap Phases", this);
  area_ = new QLabel(this), volume_ = new QLabel(this);
  all_ = new QCheckBox("Apply changes to all molecules", this);
  legend_ = new QCheckBox("Legend", this);
  legend_->setToolTip("The colour legend of the property shown");
  grid->addWidget(label_, 0, 0, 1, 4);
  grid->addWidget(map_, 1, 0);
  grid->addWidget(low_, 1, 1);
  grid->addWidget(high_, 1, 2);
  grid->addWidget(reset_, 1, 3);
  grid->addWidget(value_, 2, 0, 1, 3);
  grid->addWidget(legend_, 2, 3);
  grid->addWidget(isoCaption_, 3, 0);
  grid->addWidget(isoText_, 3, 1);
  // Shares its cell with isoText_; refill shows the editable field for an adjustable surface and
  // the plain text otherwise. The two style boxes share the next cell in the same way.
  grid->addWidget(iso_, 3, 1);
  grid->addWidget(surfaceStyle_, 3, 2);
  grid->addWidget(sliceStyle_, 3, 2);
  grid->addWidget(swap_, 3, 3);
  grid->addWidget(new QLabel("Surface Area:", this), 4, 0);
  grid->addWidget(area_, 4, 1);
  grid->addWidget(new QLabel("Surface Volume:", this), 4, 2);
  grid->addWidget(volume_, 4, 3);
  grid->addWidget(all_, 5, 0, 1, 4);
  // The tests find controls by these numbers through qtgui::controlById, for example 726 for the
  // iso field, so a number changed here has to change there too.
  const std::pair<QWidget*, int> ids[] = {
      {label_, 451},      {map_, 699},     {low_, 702},    {high_, 704},         {value_, 713},
      {isoCaption_, 721}, {isoText_, 722}, {iso_, 726},    {surfaceStyle_, 710}, {sliceStyle_, 753},
      {swap_, 754},       {area_, 742},    {volume_, 752}, {all_, 760},
      {legend_, 757}};
  for (auto [w, id] : ids) qtgui::SetControlRefID(w, id);

  connect(label_, &QLineEdit::returnPressed, this, [this] {
    if (!entity_ || label_->isReadOnly()) return;
    std::vector<documents::MolDoc*> changed;
    setLabel(target_, *entity_, label_->text().toStdString(), &changed);
    emitChanged(changed);
  });
  connect(low_, &QLineEdit::returnPressed, this, [this] { rangeEntered(); });
  connect(high_, &QLineEdit::returnPressed, this, [this] { rangeEntered(); });
  connect(iso_, &QLineEdit::returnPressed, this, [this] { isoEntered(); });
  // toggled also fires when refill calls setChecked. toggleMap is not told the new state, so
  // without the filling_ test a mere refill could flip the map.
  connect(map_, &QCheckBox::toggled, this, [this](bool) {
    if (filling_ || !entity_) return;
    std::vector<documents::MolDoc*> changed;
    toggleMap(target_, *entity_, &changed);
    showEvaluation(surfaces::noValue());
    emitChanged(changed);
  });
  connect(legend_, &QCheckBox::toggled, this, [this](bool) {
    if (filling_ || !entity_) return;
    std::vector<documents::MolDoc*> changed;
    toggleLegend(target_, *entity_, &changed);
    emitChanged(changed);
  });
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (!entity_) return;
    std::vector<documents::MolDoc*> changed;
    resetColourRange(target_, *entity_, &changed);
    emitChanged(changed);
  });
  // activated comes from a user's choice and not from setCurrentIndex, so no filling_ test is
  // needed. Styles count from 1: "Transparent" at index 3 is passed as 4, and refill subtracts the
  // 1 again.
  connect(surfaceStyle_, &QComboBox::activated, this, [this](int index) {
    if (!entity_) return;
    std::vector<documents::MolDoc*> changed;
    setSurfaceStyle(target_, *entity_, index + 1, &changed);
    emitChanged(changed);
  });
  connect(sliceStyle_, &QComboBox::activated, this, [this](int index) {
    if (!entity_) return;
    std::vector<documents::MolDoc*> changed;
    setSliceStyle(target_, *entity_, index + 1, &changed);
    emitChanged(changed);
  });
  // Works on the current document alone, even with the all-molecules box ticked, and reports
  // nothing when swapPhases returns false.
  connect(swap_, &QPushButton::clicked, this, [this] {
    documents::MolDoc* d = target_.currentDoc();
    if (entity_ && d && swapPhases(*d, *entity_)) emitChanged({d});
  });
  // Needs no entity, since the choice belongs to the target. It changes this pane's target_;
  // others learn of it through the signal.
  connect(all_, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    target_.allMolecules = on;
    emit allMoleculesChanged(on);
  });
  // Has to come last: refill writes to controls created above.
  setEntity(target_, nullptr);
}

void SurfacePaneWidget::setEntity(const SurfaceTarget& target, surfaces::Entity* entity) {
  target_ = target;
  entity_ = entity;
  showEvaluation(surfaces::noValue());
  refill();
}

void SurfacePaneWidget::refill() {
  // Both ways out of this method must set filling_ back to false, or the check boxes would stop
  // responding.
  filling_ = true;
  all_->setChecked(target_.allMolecules);
  if (!entity_) {
    label_->clear();
    label_->setReadOnly(true);
    area_->setText(" "), volume_->setText(" "), isoText_->setText(" ");
    low_->setText(" "), high_->setText(" ");
    iso_->hide(), isoCaption_->show(), isoText_->show();
    map_->setEnabled(false), low_->setEnabled(false), high_->setEnabled(false);
    surfaceStyle_->hide(), sliceStyle_->hide();
    swap_->setEnabled(false);
    legend_->setEnabled(false), legend_->setChecked(false);
    filling_ = false;
    return;
  }
  const surfaces::Entity& e = *entity_;
  label_->setText(QString::fromStdString(e.label.empty() ? paneDescription(e) : e.label));
  // A locked document's labels are not edited.
  const documents::MolDoc* doc = target_.currentDoc();
  label_->setReadOnly(!doc || doc->readOnly);
  const PaneFacts f = paneFacts(e);
  area_->setText(QString::fromStdString(f.area));
  volume_->setText(QString::fromStdString(f.volume));
  const bool slice = e.kind == surfaces::kSlice;
  surfaceStyle_->setVisible(!slice);
  sliceStyle_->setVisible(slice);
  (slice ? sliceStyle_ : surfaceStyle_)->setCurrentIndex(f.styleEntry - 1);
  iso_->setVisible(f.adjustable);
  isoText_->setVisible(!f.adjustable);
  if (f.adjustable) iso_->setText(QString::fromStdString(f.isoText));
  else isoText_->setText(QString::fromStdString(f.isoText));
  swap_->setVisible(!slice);
  swap_->setEnabled(f.canSwap);
  map_->setText(QString::fromStdString(f.mapTitle));
  const PaneRange r = paneRange(target_, e);
  // A slice's map box stays disabled, but its range fields depend on r.ticked alone, so its range
  // can still be edited.
  map_->setEnabled(r.active && !slice);
  map_->setChecked(r.ticked);
  low_->setText(QString::fromStdString(r.lowText));
  high_->setText(QString::fromStdString(r.highText));
  low_->setEnabled(r.ticked), high_->setEnabled(r.ticked);
  legend_->setEnabled(legendAvailable(e));
  legend_->setChecked(legendShown(e));
  filling_ = false;
}

void SurfacePaneWidget::showEvaluation(float value) { value_->setText(QString::fromStdString(surfaces::evaluationText(value))); }
QString SurfacePaneWidget::evaluationText() const { return value_->text(); }
QString SurfacePaneWidget::labelText() const { return label_->text(); }

// Return in either field sends both, so an unreadable text in the other one is sent as 0.
void SurfacePaneWidget::rangeEntered() {
  if (!entity_) return;
  std::vector<documents::MolDoc*> changed;
  setColourRange(target_, *entity_, number(low_), number(high_), &changed);
  emitChanged(changed);
}

void SurfacePaneWidget::isoEntered() {
  if (!entity_) return;
  std::string alert;
  std::vector<documents::MolDoc*> changed;
  iso_->selectAll();
  // On failure there is no refill: the typed text stays, already selected, ready to be overtyped.
  // On success the refill replaces it with the formatted value.
  if (!setIsoValue(target_, *entity_, number(iso_), &alert, &changed)) {
    emit alertRequested(QString::fromStdString(alert));
    return;
  }
  showEvaluation(surfaces::noValue());
  emitChanged(changed);
}

void SurfacePaneWidget::emitChanged(const std::vector<documents::MolDoc*>& docs) {
  // Refills even when nothing changed, so that a rejected entry or tick gives way to the stored
  // state. It runs before the signal, so receivers find the pane up to date.
  refill();
  if (!docs.empty()) emit surfacesChanged(docs);
}

}  // namespace qv::surfacegui
