#pragma once
// The view accessors the player interface uses on any widget (content mode, centre, alpha,
// hidden flag, background colour, clipping), and animate(), which runs a set of changes as one
// animation group.
//
// Alpha and the hidden flag are two separate properties, as the views expect; the widget is
// visible only while it is not hidden and its alpha is above 0. A widget at alpha 0 is really
// hidden, not drawn transparent: while nothing lies over the picture the video view presents the
// fast way. Between 0 and 1 (during a fade) the widget is drawn through an opacity effect.
//
// animate(duration, changes, completion): alpha changes made inside `changes` fade over
// `duration` seconds instead of jumping; all of them run as one QParallelAnimationGroup, and
// `completion` runs once, when the group has finished (at once when nothing was animated). A
// fade started on a widget that is still fading replaces the older one. Getters return the
// target value at once (the value the fade is heading for).
//
// Threads: main thread only.
#include <QColor>
#include <QPointF>
#include <functional>
#include <optional>

#include "engine/model/ContentMode.h"

class QWidget;

namespace zv::uiview {

// 0 stretch, 1 fit, 2 fill and 4 centre are kept; other values leave the mode as it was.
// Reading gives 1 for anything but the three resizing modes (and for a widget never set).
ContentMode contentMode(const QWidget& view);
void setContentMode(QWidget& view, ContentMode mode);

// The mid point of the widget's frame, in its parent's coordinates.
QPointF center(const QWidget& view);

double alpha(const QWidget& view);
void setAlpha(QWidget& view, double alpha);

bool isHidden(const QWidget& view);
void setHidden(QWidget& view, bool hidden);

// Null clears it (the widget is then drawn without a background of its own).
std::optional<QColor> backgroundColor(const QWidget& view);
void setBackgroundColor(QWidget& view, std::optional<QColor> colour);

bool clipsToBounds(const QWidget& view);
void setClipsToBounds(QWidget& view, bool clips);

// The corner radius the widget's own painting uses for its background (UIButton, SeekView).
double cornerRadius(const QWidget& view);
void setCornerRadius(QWidget& view, double radius);

void animate(double durationSeconds, const std::function<void()>& changes,
             std::function<void()> completion = nullptr);

}  // namespace zv::uiview
