#pragma once
// The commands every window kind has: the next and previous file of the list, the window closed,
// the application ended, the shortcuts overlay. Both kinds' tables (movieCommands(),
// pictureCommands()) take these entries; `Context` is the window's content widget, which has
// commands() (its CommandTable). The application does the work through PlayerHost.
//
// Threads: main thread only.
#include <QLocale>
#include <QString>
#include <vector>

#include "ui/CommandTable.h"
#include "ui/PlayerHost.h"
#include "ui/ShortcutsOverlay.h"

namespace zv {

// The display text of a localisation key, for the overlay's descriptions.
inline QString commandText(const char* key) {
    return QString::fromStdString(PlayerHost::shared().localizedString(key));
}
// A description that is one text whatever the arguments.
inline CommandTable::Describe describeAs(const char* key) {
    return [key](const QStringList&) { return commandText(key); };
}
// A description with the command's first argument (a number) in the text's %1, written as the
// user's language writes numbers.
inline CommandTable::Describe describeWithNumber(const char* key) {
    return [key](const QStringList& args) {
        const double value = args.isEmpty() ? 0 : parseCommandNumber(args[0]).value_or(0);
        return commandText(key).arg(QLocale().toString(value, 'g', 4));
    };
}

// The mpv names of the overlay and the figures: their keys carry over from mpv as they are.
inline const char* const kShortcutsCommand = "script-binding stats/display-page-4-toggle";
inline const char* const kStatisticsCommand = "script-binding stats/display-stats-toggle";

template <class Context>
std::vector<CommandTable::Entry<Context>> windowCommands() {
    return {
        {{"playlist-next", "", describeAs("Command.next")},
         [](Context&, const QStringList&) { PlayerHost::shared().openNext(); }},
        {{"playlist-prev", "", describeAs("Command.previous")},
         [](Context&, const QStringList&) { PlayerHost::shared().openPrevious(); }},
        {{"close-window", "", describeAs("Command.close"), false},
         [](Context& c, const QStringList&) { PlayerHost::shared().closeWindow(c); }},
        {{"quit", "", describeAs("Command.quit"), false},
         [](Context&, const QStringList&) { PlayerHost::shared().quit(); }},
        {{kShortcutsCommand, "", describeAs("Command.shortcuts"), false},
         [](Context& c, const QStringList&) { ShortcutsOverlay::toggle(c, c.commands()); }},
    };
}

// Window kinds' default keys shared by both: open, close, quit, the overlay.
inline const char* const kWindowKeys = R"(
Ctrl+o open-file
Ctrl+w close-window
Ctrl+q quit
? script-binding stats/display-page-4-toggle
F1 script-binding stats/display-page-4-toggle
)";

}  // namespace zv
