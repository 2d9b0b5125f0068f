#pragma once
// The application's alerts: a message with the "ic_docu128" icon, and a confirmation with OK
// and Cancel, both blocking until dismissed; and a note that does not block. Main thread only.
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zv {

class Dialog {
  public:
    // A warning alert with `text`, the "ic_docu128" icon and one OK button.
    static void showMessage(const QString& text);
    // The same alert that does not block: it stays over `parent` (a window; null: none) until
    // dismissed while the window goes on taking keys and playing. Returns at once.
    static void showNote(const QString& text, QWidget* parent = nullptr);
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
