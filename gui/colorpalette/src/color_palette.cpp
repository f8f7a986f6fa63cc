// The colour palette window.
#include "qv/colorpalette/color_palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <cstring>

#include "qv/molecule/lists.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/controls.h"
#include "qv/viewer/widget.h"

using qv::appcore::EditTarget;
using qv::appcore::PickedObject;
using qv::appcore::componentFromSlider;
using qv::appcore::pickupTarget;
using qv::appcore::sliderLegend;
using qv::appcore::sliderPercent;
using qv::appcore::withComponent;
using qv::appcore::withRGB;
using qv::viewer::DeleteOpenGLMaterialLUT;
using qv::viewer::SetGLXBackgroundColor;
using qv::viewer::loadOpenGLMaterialLUT;

namespace qv::colorpalette {

namespace {

// The palette ShowColorPalette opened (the one there is) while it exists, else null.
constexpr const char* kOpenedPalette = "qvOpenedColorPalette";
// Looks the palette up among the live windows each time instead of keeping a pointer, so nothing
// is left dangling when WA_DeleteOnClose destroys it. The property tells the palette opened by
// ShowColorPalette from one constructed directly.
ColorPalette* openPalette() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* palette = dynamic_cast<ColorPalette*>(w); palette && palette->property(kOpenedPalette).toBool())
      return palette;
  return nullptr;
}

QColor toQColor(std::uint32_t c) { return QColor(appcore::redOf(c), appcore::greenOf(c), appcore::blueOf(c)); }

// The swatch: two frames, the colour inside.
class Swatch final : public QWidget {
 public:
  explicit Swatch(QWidget* parent) : QWidget(parent) {}
  std::uint32_t colour = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // drawRect with a one-pixel pen draws one pixel beyond the width and height it is given, so
    // the outer frame is made one smaller to stay inside the widget. For a width of 71 the frames
    // lie at 0 and 70 and at 2 and 68, and the colour fills 4 to 66, leaving a blank pixel
    // between.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(Qt::black);
    p.drawRect(r);
    p.drawRect(r.adjusted(2, 2, -2, -2));
    p.fillRect(rect().adjusted(4, 4, -4, -4), toQColor(colour));
  }
};

}  // namespace

// Builds the controls at fixed positions and gives them the reference numbers that controlHit
// switches on. Buttons count up from 4505 and sliders from 4510, so a loop index added to the base
// gives the control's number; changing the order of the names changes what a button does. The
// hooks must be in place before the pickup at the end, which already calls them.
ColorPalette::ColorPalette(ColorPaletteHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Tool), hooks_(std::move(hooks)) {
  setWindowTitle("Colors");
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(312, 250);
  auto id = [](QWidget* w, int n) {
    qtgui::SetControlRefID(w, n);
    return w;
  };
  auto* hint = new QLabel("Click on an object to set its color.", this);
  hint->setAlignment(Qt::AlignCenter);
  hint->setGeometry(10, 6, 292, 16);
  QFont small = hint->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  hint->setFont(small);
  id(hint, 4500);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  title_->setGeometry(10, 26, 292, 18);
  id(title_, 4502);
  auto* group = new QGroupBox(this);
  group->setGeometry(8, 48, 296, 158);
  id(group, 4503);
  auto* buttons = new QGroupBox(group);
  buttons->setGeometry(6, 6, 198, 30);
  id(buttons, 4504);
  const char* names[4] = {"Revert", "Default", "White", "Black"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(names[i], buttons);
    b->setGeometry(2 + 49 * i, 3, 47, 24);
    id(b, 4505 + i);
    connect(b, &QPushButton::clicked, this, [this, i] { controlHit(4505 + i); });
  }
  const char* labels[3] = {"Red", "Green", "Blue"};
  for (int k = 0; k < 3; ++k) {
    auto* l = new QLabel(labels[k], group);
    l->setGeometry(6, 48 + 34 * k, 40, 20);
    id(l, 4515 + k);
    sliders_[k] = new QSlider(Qt::Horizontal, group);
    sliders_[k]->setRange(0, 100);
    sliders_[k]->setGeometry(46, 48 + 34 * k, 110, 20);
    id(sliders_[k], 4510 + k);
    legends_[k] = new QLabel(group);
    legends_[k]->setGeometry(158, 48 + 34 * k, 40, 20);
    id(legends_[k], 4520 + k);
    // Two signals for each slider: valueChanged follows the colour as it moves, and sliderReleased
    // finishes a drag by sending the edit to the views.
    connect(sliders_[k], &QSlider::valueChanged, this, [this, k](int v) { trackSlider(k, v); });
    connect(sliders_[k], &QSlider::sliderReleased, this, [this, k] { controlHit(4510 + k); });
  }
  swatch_ = new Swatch(group);
  swatch_->setGeometry(213, 20, 71, 72);  // the window's 221,68 - 291,139
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setGeometry(150, 214, 72, 26);
  id(cancel, 4530);
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(230, 214, 72, 26);
  ok->setDefault(true);
  id(ok, 4531);
  connect(cancel, &QPushButton::clicked, this, [this] { controlHit(4530); });
  connect(ok, &QPushButton::clicked, this, [this] { controlHit(4531); });
  // Comes last because it writes to the title, sliders, legends and swatch created above.
  pickupColor();
}

ColorPalette::~ColorPalette() = default;

void ColorPalette::pickupColor() {
  PickedObject pick;
  if (!hooks_.currentPick || !hooks_.currentPick(&pick)) {
    if (hooks_.beep) hooks_.beep();  // no view: the old target stays
    // Only a palette that has never had a target falls back to an empty pick; otherwise a missing
    // view would throw away the colour being edited.
    if (!target_.color) {
      target_ = pickupTarget(PickedObject{});
      showColour();
    }
    return;
  }
  pickupColor(pick);
}

void ColorPalette::pickupColor(const appcore::PickedObject& pick) {
  target_ = pickupTarget(pick);
  if (target_.beep && hooks_.beep) hooks_.beep();
  showColour();
}

// The target points at colours owned elsewhere, so whoever frees one must call this first. The
// default colour is compared too, because the Default button reads through that pointer.
void ColorPalette::forget(const std::uint32_t* color) {
  if (!color || (target_.color != color && target_.defaultColor != color)) return;
  target_ = pickupTarget(PickedObject{});
  showColour();
}

void ColorPalette::showColour() {
  if (!target_.color) return;
  title_->setText(QString::fromStdString(target_.title));
  const std::uint32_t c = *target_.color;
  const int comps[3] = {appcore::redOf(c), appcore::greenOf(c), appcore::blueOf(c)};
  for (int k = 0; k < 3; ++k) {
    // Without the block, setValue would call trackSlider, which would write the colour back
    // rounded to whole percents, mark it as changed and push it to the views, all from merely
    // showing it.
    const QSignalBlocker block(sliders_[k]);
    sliders_[k]->setValue(sliderPercent(comps[k]));
    legends_[k]->setText(QString::fromStdString(sliderLegend(sliders_[k]->value())));
  }
  static_cast<Swatch*>(swatch_)->colour = c;
  swatch_->update();
}

// Writes straight into the target's colour and refreshes the legend and swatch. During a drag the
// views wait for the release; a move by key or by a click on the track has no release, so it goes
// to controlHit here.
void ColorPalette::trackSlider(int k, int value) {
  if (!target_.color) return;
  *target_.color = withComponent(*target_.color, k, componentFromSlider(value));
  legends_[k]->setText(QString::fromStdString(sliderLegend(value)));
  static_cast<Swatch*>(swatch_)->colour = *target_.color;
  swatch_->update();
  if (!sliders_[k]->isSliderDown()) controlHit(4510 + k);  // keys and clicks on the track end at once
}

// Sends the target's present colour to the views, so it must run after the colour has been
// changed.
void ColorPalette::apply() {
  // Plot colours are saved with their list.
  if (target_.listDocument) SetListDocDirty(target_.listDocument);
  if (hooks_.applyColors && target_.color) hooks_.applyColors(target_);
}

void ColorPalette::accept() {
  appcore::setColors();
  if (hooks_.storePlotColors) hooks_.storePlotColors();
  changed_ = false;
  // Set before close(), which runs closeEvent at once; the flag keeps the question about saving
  // from appearing.
  closing_ = true;
  close();
}

// Reloads the stored colours before apply, so that the views are given the old values back and not
// the edited ones. Plot colours are put back separately, through their own hook.
void ColorPalette::revertAll() {
  appcore::getColors();
  appcore::setColors();
  apply();
  if (hooks_.revertPlotColors) hooks_.revertPlotColors();
  changed_ = false;
}

void ColorPalette::controlHit(int id) {
  // Cancel and OK come before the check for a target, so the palette can be closed even when there
  // is no colour to edit.
  if (id == 4530) {
    revertAll();
    closing_ = true;
    close();
    return;
  }
  if (id == 4531) {
    accept();
    return;
  }
  if (!target_.color) return;
  std::uint32_t& c = *target_.color;
  switch (id) {
    // Revert copies a value held in the target, while Default reads the colour its pointer refers
    // to at the moment of the click.
    case 4505: c = target_.revertColor; break;
    case 4506: c = *target_.defaultColor; break;
    case 4507: c = withRGB(c, 255, 255, 255); break;
    case 4508: c = withRGB(c, 0, 0, 0); break;
    // trackSlider has already stored the colour, so a slider only needs the marking and the push
    // below.
    case 4510: case 4511: case 4512: break;
    default:
      return;
  }
  changed_ = true;
  // The four buttons change the colour behind the sliders' backs, so the controls are brought into
  // line; after a slider move they already agree.
  if (id >= 4505 && id <= 4508) showColour();
  apply();
}

void ColorPalette::keyPressEvent(QKeyEvent* e) {
  const bool ret = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  const bool cmdPeriod = e->key() == Qt::Key_Period && (e->modifiers() & Qt::ControlModifier);
  if (ret || cmdPeriod) {
    if (auto* ok = qtgui::controlById<QPushButton>(this, 4531)) ok->animateClick();
    accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void ColorPalette::closeEvent(QCloseEvent* e) {
  // Asks only when there are unsaved edits and the close did not come from OK or Cancel, for
  // instance from the window's own close box.
  if (closing_ || !changed_) {
    e->accept();
    return;
  }
  const int answer = qtgui::NewCenteredAlert(qtgui::kCautionAlert, "Save color changes?", "", "Save", "Cancel",
                                             "Don't Save");
  if (answer == 1) {
    appcore::setColors();
    if (hooks_.storePlotColors) hooks_.storePlotColors();
    changed_ = false;
    e->accept();
  } else if (answer == 3) {
    revertAll();
    e->accept();
  } else {
    // Cancel in the question, or any answer other than Save and Don't Save, keeps the palette open
    // with its edits.
    e->ignore();
  }
}

// Picks the least work that makes the new colour visible. A target without a record needs only a
// redraw, a background goes to the views whose background has the same name, and any other record
// has its material lists rebuilt in every view.
void ApplyColorsToViews(const EditTarget& target, const std::vector<viewer::ViewerWidget*>& views) {
  if (!target.color) return;
  for (viewer::ViewerWidget* w : views) {
    if (!w) continue;
    viewer::ViewerGLX* v = w->view();
    if (!target.record) {
      // A plot colour is read as the plot is drawn: nothing to rebuild.
    } else if (target.background) {
      // Each view keeps its own background record: only the views showing this one follow it.
      if (std::strcmp(v->background.name, target.record->name) == 0) SetGLXBackgroundColor(v, target.record);
    } else if (gl::GlApi* api = w->makeCurrentGl()) {
      // The lists belong to the view's OpenGL context, so they are deleted and loaded between
      // makeCurrentGl and doneCurrent. If the context cannot be made current, the rebuild is
      // skipped and the view is still asked to redraw.
      v->gl = api;
      DeleteOpenGLMaterialLUT(v);
      loadOpenGLMaterialLUT(v);
      w->doneCurrent();
    }
    w->update();
  }
}

ColorPalette* ShowColorPalette(const ColorPaletteHooks* hooks) {
  ColorPalette* palette = openPalette();
  if (!palette) {
    palette = new ColorPalette(hooks ? *hooks : ColorPaletteHooks{});
    // Without this mark openPalette would not find the window, and the next call would create a
    // second palette.
    palette->setProperty(kOpenedPalette, true);
  }
  palette->show();
  palette->raise();
  return palette;
}

ColorPalette* IsColorPaletteVisible() {
  ColorPalette* palette = openPalette();
  return palette && palette->isVisible() ? palette : nullptr;
}

// Searches through openPalette and not IsColorPaletteVisible, because a hidden palette still holds
// its pointers.
void ForgetColorTarget(const std::uint32_t* color) {
  if (ColorPalette* palette = openPalette()) palette->forget(color);
}

}  // namespace qv::colorpalette
