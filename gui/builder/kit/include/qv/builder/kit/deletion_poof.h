// The short puff of smoke shown where the builder deleted something.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace qv::builder::kit {

inline constexpr int kPoofFrames = 5;
inline constexpr int kPoofFrameSize = 40;  // pixels, each frame square
inline constexpr int kPoofFrameMs = 67;    // four ticks of a sixtieth of a second

// The five frames side by side, the smoke spreading and fading; transparent around it.
QImage DeletionPoofImage();

// The frames one after another in a small window of their own centred on the global point, gone
// after the last (or with the owner); the window (named "DeletionPoof"), or null when there is no
// picture.
QWidget* ShowDeletionPoof(QPoint globalCentre, QWidget* owner = nullptr);

}  // namespace qv::builder::kit
