#pragma once
// The application's modal alerts: a message with the "ic_docu128" icon, and a confirmation with
// OK and Cancel. Both block until dismissed and run on the main thread.
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>

namespace zv {

class Dialog {
  public:
    // A warning alert with `text`, the "ic_docu128" icon and one OK button.
    static void showMessage(const QString& text);
    // A warning alert with `text`, `icon` and the buttons "OK" then "Cancel"; true for "OK".
    static bool confirm(const QString& text, const QIcon& icon);
    // A warning alert with `text` and the given buttons, first one default; the index pressed
    // (the last button when the alert is closed without a choice).
    static int choose(const QString& text, const QStringList& buttons);

    // The icon of the application's alerts.
    static QIcon documentIcon();

    // Quitting is honoured while an alert is up: Ctrl+Q in an alert runs `action` (the
    // application's quit), and dismissAll() closes every alert that is up as if it had been
    // closed without a choice. From then on alerts are not shown: each returns at once as such.
    static void setQuitAction(std::function<void()> action);
    static void dismissAll();
    // Alerts are shown again (a new application in the same process, as in tests).
    static void resetDismissed();

    // Tests stand in for the person at the alert: the responder sees each alert's text and
    // buttons and returns the index of the button "pressed". An empty function shows alerts.
    using Responder = std::function<int(const QString& text, const QStringList& buttons)>;
    static void setResponder(Responder responder);
};

}  // namespace zv
