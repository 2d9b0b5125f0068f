#pragma once
// The view's 360° input: a left press that may become a drag, turning where the view looks
// around the sphere (in the sphere and VR display modes). A drag is never a click; a press and
// release without one has nothing to do here.
//
// Threads: main thread only (the view's events).
#include <QPointF>
#include <functional>
#include <optional>

#include "video/SphereView.h"

class QMouseEvent;

namespace zv {

class SphereDrag {
  public:
    // Each answers true when it took the event (accepted); false: the view's base class has it.
    // A press is taken only while `looksAround`.
    bool press(QMouseEvent& event, bool looksAround);
    // A move of a press taken: once the pointer has gone far enough to be a drag, `turn` is
    // given `view` turned by it (for a view `viewHeight` high).
    bool move(QMouseEvent& event, const SphereView& view, int viewHeight,
              const std::function<void(const SphereView&)>& turn);
    bool release(QMouseEvent& event);

  private:
    // A press that may become a drag: where the pointer was last, and whether it has moved far
    // enough to be a drag.
    std::optional<QPointF> from_;
    bool dragging_ = false;
};

}  // namespace zv
