/*
 * Builds a menu with one entry per speed step and keeps the button's text in line with the player
 * layer. A pick only calls the layer; the text then follows from its rateChanged signal. The ticks
 * are set afresh from the player each time the menu opens.
 */
#include "ui/PlaybackRateButton.h"

#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <cmath>

#include "ui/PlaybackRates.h"

namespace zv {

namespace {
// A rate on the menu is checked when the player's is this close to it.
constexpr float kSameRate = 0.001f;
}  // namespace

// The layer is kept by reference, so it has to outlive the button.
PlaybackRateButton::PlaybackRateButton(OrvPlayerLayer& layer, QWidget* parent)
    : QToolButton(parent), layer_(layer), menu_(new QMenu(this)) {
    setObjectName("playbackRateButton");
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setStyleSheet(
        "QToolButton { color: white; border: none; background: transparent; }"
        "QToolButton::menu-indicator { image: none; }");
    auto* group = new QActionGroup(menu_);
    for (float rate : PlaybackRates::kSteps) {
        QAction* action = menu_->addAction(rateText(rate));
        action->setCheckable(true);
        action->setData(double(rate));
        group->addAction(action);
        // Bound to triggered, which setChecked() does not emit, so markCurrent() can move the tick
        // without setting the rate again.
        connect(action, &QAction::triggered, this, [this, rate] { layer_.setPlaybackRate(rate); });
    }
    connect(menu_, &QMenu::aboutToShow, this, [this] { markCurrent(); });
    connect(&layer_, &OrvPlayerLayer::rateChanged, this, &PlaybackRateButton::showRate);
    setMenu(menu_);
    showRate(PlaybackRates::kNormal);
}

QString PlaybackRateButton::rateText(float rate) {
    // Three significant digits without trailing zeros: 1.25 stays "1.25×" and 1.0 becomes "1×".
    return QLocale().toString(double(rate), 'g', 3) + QStringLiteral("×");
}

void PlaybackRateButton::showRate(float rate) { setText(rateText(rate)); }

void PlaybackRateButton::markCurrent() {
    const auto& player = layer_.player();
    // Without a player the normal rate is shown. A rate between steps, such as 1.1, leaves no
    // entry ticked.
    const float current = player ? player->playbackRate() : PlaybackRates::kNormal;
    showRate(current);
    for (QAction* action : menu_->actions())
        action->setChecked(std::abs(float(action->data().toDouble()) - current) < kSameRate);
}

}  // namespace zv
