/*
 * Builds the tooltips of the control bar's buttons from the command table's current shortcuts. An
 * event filter on each button calls refresh() when a tooltip is asked for, before the button
 * itself sees the event, so the text shown is already the new one. Commands are matched by their
 * complete line, arguments included, which is how one entry such as "speed-step" can give separate
 * rows for 1 and -1.
 */
#include "ui/ControlBarTips.h"

#include <QEvent>
#include <QStringList>
#include <QWidget>

#include "ui/CommandTable.h"
#include "ui/DisplayModeButton.h"
#include "ui/PlaybackRateButton.h"
#include "ui/PlayerHost.h"
#include "ui/PlayerToolBar.h"
#include "ui/UIButton.h"
#include "ui/VideoPlayerView.h"

namespace zv {

namespace {

QString text(const char* key) {
    return QString::fromStdString(PlayerHost::shared().localizedString(key));
}

// One button's tooltip: its action (with the keys of `command`, when it has one), then the
// keys of the related commands with what they do.
struct Tip {
    QWidget* button;
    const char* action;  // localisation key
    QString command;     // empty: the button's action is no command of the table
    QStringList related;
};

}  // namespace

ControlBarTips::ControlBarTips(VideoPlayerView& view, const CommandTable& commands)
    : QObject(&view), view_(view), commands_(commands) {
    // The view must have built its tool bar and the other buttons by now, since they are used at
    // once.
    PlayerToolBar& bar = view.toolBar();
    for (QWidget* button : std::initializer_list<QWidget*>{
             bar.playButton(), bar.browserButton(), bar.tracksButton(), bar.fullscreenButton(),
             bar.downButton(), &view.rateButton(), &view.displayModeButton(), &view.replayButton()})
        button->installEventFilter(this);
    refresh();
}

QString ControlBarTips::keysOf(const CommandTable& commands, const QString& commandLine) {
    // Parsed and written out again, as the table's own lines are, so spacing or quotes cannot
    // spoil the comparison. Keys bound to "ignore" are not in shortcuts() and so do not appear.
    const QString wanted = CommandLine::parse(commandLine).text();
    QStringList keys;
    for (const auto& shortcut : commands.shortcuts())
        if (shortcut.command == wanted) keys << shortcut.key;
    return keys.join(QStringLiteral(", "));
}

void ControlBarTips::refresh() {
    PlayerToolBar& bar = view_.toolBar();
    const Tip tips[] = {
        {bar.playButton(), "Command.playPause", QStringLiteral("cycle pause"), {}},
        {&view_.replayButton(), "Command.playPause", QStringLiteral("cycle pause"), {}},
        {bar.browserButton(), "Command.open", QStringLiteral("open-file"), {}},
        {bar.tracksButton(),
         "Tip.tracks",
         {},
         {QStringLiteral("cycle audio"), QStringLiteral("cycle sub"),
          QStringLiteral("cycle sub-visibility")}},
        {bar.fullscreenButton(), "Command.fullScreen", QStringLiteral("cycle fullscreen"), {}},
        {bar.downButton(), "Command.saveMovie", QStringLiteral("save-movie"), {}},
        {&view_.rateButton(),
         "Tip.speed",
         {},
         {QStringLiteral("speed-step 1"), QStringLiteral("speed-step -1"),
          QStringLiteral("set speed 1")}},
        {&view_.displayModeButton(),
         "Tip.view",
         {},
         {QStringLiteral("zoom-in"), QStringLiteral("zoom-out")}},
    };
    const auto shortcuts = commands_.shortcuts();
    const auto describe = [&shortcuts](const QString& line) {
        const QString wanted = CommandLine::parse(line).text();
        for (const auto& shortcut : shortcuts)
            if (shortcut.command == wanted) return shortcut.description;
        // Not reached from the loop below, which asks only for lines that keysOf() has found a key
        // for.
        return QString();
    };
    for (const Tip& tip : tips) {
        QString shown = text(tip.action);
        if (!tip.command.isEmpty()) {
            const QString keys = keysOf(commands_, tip.command);
            // The two-argument arg() fills both places in one pass, so a '%' sequence inside the
            // action's text is not taken for a place.
            if (!keys.isEmpty()) shown = text("Tip.withKeys").arg(shown, keys);
        }
        for (const QString& line : tip.related) {
            const QString keys = keysOf(commands_, line);
            if (keys.isEmpty()) continue;
            shown += u'\n' + text("Tip.keyLine").arg(keys, describe(line));
        }
        tip.button->setToolTip(shown);
    }
}

bool ControlBarTips::eventFilter(QObject* watched, QEvent* event) {
    // Setting a tooltip sends the button a ToolTipChange event, which also comes through here;
    // testing for ToolTip alone keeps refresh() from calling itself without end.
    if (event->type() == QEvent::ToolTip) refresh();
    return QObject::eventFilter(watched, event);
}

}  // namespace zv
