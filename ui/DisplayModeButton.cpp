#include "ui/DisplayModeButton.h"

#include <QActionGroup>
#include <QMenu>

#include "engine/model/LocalizedStrings.h"

namespace zv {

namespace {
using Mode = OrvPlayerLayer::DisplayMode;
struct Entry {
    const char* key;
    Mode mode;
};
constexpr Entry kEntries[] = {
    {"Plane", Mode::plane}, {"360°", Mode::sphere}, {"VR", Mode::vr}, {"VR box", Mode::vrBox}};
}  // namespace

DisplayModeButton::DisplayModeButton(OrvPlayerLayer& layer, QWidget* parent)
    : QToolButton(parent), layer_(layer), menu_(new QMenu(this)) {
    setObjectName("displayModeButton");
    setText(QString::fromStdString(LocalizedStrings::localized("360°")));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setStyleSheet("QToolButton { color: white; } QToolButton::menu-indicator { image: none; }");
    auto* group = new QActionGroup(menu_);
    for (const Entry& entry : kEntries) {
        QAction* action =
            menu_->addAction(QString::fromStdString(LocalizedStrings::localized(entry.key)));
        action->setCheckable(true);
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
    for (QAction* action : menu_->actions()) action->setChecked(action->data().toInt() == current);
}

}  // namespace zv
