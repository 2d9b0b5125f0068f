#pragma once
// The control bar's display-mode entry: a button whose menu picks how the picture is shown
// (Plane, 360°, VR, VR box). The menu marks the mode in use when it opens; a pick goes to the
// player layer, where it overrides what the film chose.
//
// Threads: main thread only.
#include <QToolButton>

#include "player/OrvPlayerLayer.h"

class QMenu;

namespace zv {

class DisplayModeButton : public QToolButton {
    Q_OBJECT
  public:
    DisplayModeButton(OrvPlayerLayer& layer, QWidget* parent = nullptr);

    // The menu: Plane, 360°, VR, VR box, each checkable.
    QMenu* modeMenu() const { return menu_; }

  private:
    void markCurrent();

    OrvPlayerLayer& layer_;
    QMenu* menu_;
};

}  // namespace zv
