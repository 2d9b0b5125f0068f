#pragma once
// The control bar's speed entry, beside the time: a button that shows the play rate ("1.5×") and
// whose menu picks one of the speed steps (PlaybackRates). A pick goes to the player layer, which
// tells it in the badge, as the speed keys do; the button follows every change of the rate
// through the layer, and showRate() brings it to a rate set on the player directly (a rate kept
// for the next file).
//
// Threads: main thread only.
#include <QToolButton>

#include "player/OrvPlayerLayer.h"

class QMenu;

namespace zv {

class PlaybackRateButton : public QToolButton {
    Q_OBJECT
  public:
    explicit PlaybackRateButton(OrvPlayerLayer& layer, QWidget* parent = nullptr);

    // The menu: one checkable entry per step.
    QMenu* rateMenu() const { return menu_; }
    // Shows `rate` on the button.
    void showRate(float rate);
    // "1.5×" ("1,5×" in German), "2×": the rate as the button and the badge write it.
    static QString rateText(float rate);

  private:
    void markCurrent();

    OrvPlayerLayer& layer_;
    QMenu* menu_;
};

}  // namespace zv
