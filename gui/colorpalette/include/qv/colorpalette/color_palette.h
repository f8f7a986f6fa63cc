// The floating colour palette: it edits the colour of whatever a view picked last (or the
// view's background) with three sliders and four buttons, shows every edit in the views at once
// and keeps or reverts the edits against the stored colour preferences. Controls carry their
// reference numbers 4500-4531.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "qv/appcore/color_edit.h"

class QLabel;
class QSlider;

namespace qv::viewer {
class ViewerWidget;
}

namespace qv::colorpalette {

struct ColorPaletteHooks {
  // The last pick of the current view; false when there is no view at all.
  std::function<bool(appcore::PickedObject*)> currentPick;
  // Pushes a target's colour to the views (a background to its view, else every view's materials).
  std::function<void(const appcore::EditTarget&)> applyColors;
  std::function<void()> storePlotColors, revertPlotColors;
  std::function<void()> beep;
};

class ColorPalette : public QWidget {
 public:
  ColorPalette(ColorPaletteHooks hooks, QWidget* parent = nullptr);
  ~ColorPalette() override;
  // Picks up the current view's pick (at opening and after each pick while the palette shows).
  void pickupColor();
  // Picks up a pick made in another view (a database browser's).
  void pickupColor(const appcore::PickedObject& pick);
  const appcore::EditTarget& target() const { return target_; }
  // A colour about to be freed (a plot's axis) stops being the target: the background is.
  void forget(const std::uint32_t* color);
  bool changed() const { return changed_; }
  // A click on the control with that reference number.
  void controlHit(int id);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void showColour();
  void trackSlider(int k, int value);
  void accept();
  void revertAll();
  void apply();
  ColorPaletteHooks hooks_;
  appcore::EditTarget target_;
  bool changed_ = false;
  bool closing_ = false;
  QLabel* title_;
  QSlider* sliders_[3];
  QLabel* legends_[3];
  QWidget* swatch_;
};

// The palette's push to the 3D views: a background record to the views' backgrounds, anything
// else by rebuilding every view's material lists; each view redraws.
void ApplyColorsToViews(const appcore::EditTarget& target, const std::vector<viewer::ViewerWidget*>& views);

// Shows the one palette (made on first use); null hooks keep those of the open palette.
ColorPalette* ShowColorPalette(const ColorPaletteHooks* hooks = nullptr);
// The open, shown palette, or null.
ColorPalette* IsColorPaletteVisible();
// The one palette, shown or not, lets go of a colour about to be freed.
void ForgetColorTarget(const std::uint32_t* color);

}  // namespace qv::colorpalette
