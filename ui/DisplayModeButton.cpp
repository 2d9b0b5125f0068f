/*
 * Builds one checkable menu action per display mode and leaves the chosen mode with the player
 * layer. A pick is written to the layer, and the check marks are read back from it whenever the
 * menu is about to open, so a mode set elsewhere is marked correctly too.
 */
#include "ui/DisplayModeButton.h"

#include <QActionGroup>
#include <QMenu>
#include <string>
#include <vector>

#include "engine/model/LocalizedStrings.h"

namespace zv {

namespace {
using Mode = OrvPlayerLayer::DisplayMode;
struct Entry {
    std::string text;
    Mode mode;
};
// Each key spelt out, so the translation check finds them in the code.
std::vector<Entry> entries() {
    return {{LocalizedStrings::localized("display.plane"), Mode::plane},
            {LocalizedStrings::localized("display.360"), Mode::sphere},
            {LocalizedStrings::localized("display.vr"), Mode::vr},
            {LocalizedStrings::localized("display.vrBox"), Mode::vrBox}};
}
}  // namespace

DisplayModeButton::DisplayModeButton(OrvPlayerLayer& layer, QWidget* parent)
    : QToolButton(parent), layer_(layer), menu_(new QMenu(this)) {
    setObjectName("displayModeButton");
    setText(QString::fromStdString(LocalizedStrings::localized("display.mode")));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setStyleSheet(
        "QToolButton { color: white; border: none; background: transparent; }"
        "QToolButton::menu-indicator { image: none; }");
    auto* group = new QActionGroup(menu_);
    for (const Entry& entry : entries()) {
        QAction* action = menu_->addAction(QString::fromStdString(entry.text));
        action->setCheckable(true);
        // Kept on the action so that markCurrent() can match it with the layer's mode without
        // relying on menu order.
        action->setData(int(entry.mode));
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, mode = entry.mode] { layer_.setDisplayMode(mode); });
    }
    connect(menu_, &QMenu::aboutToShow, this, [this] { markCurrent(); });
    setMenu(menu_);
}

void DisplayModeButton::markCurrent() {
    const int current = int(layer_.displayMode());
    // setChecked() emits toggled but not triggered, so marking the current mode does not set it on
    // the layer again.
    for (QAction* action : menu_->actions()) action->setChecked(action->data().toInt() == current);
}

}  // namespace zv
