#include "app/Dialog.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QWindow>
#include <vector>

#include "platform/dispatch/Log.h"

namespace zv {

namespace {

// Size the alert icon is drawn at; the SVG scales cleanly to any size.
constexpr int kAlertIconSize = 64;

// Created on first use, so it can be set at any time, whatever the order in which static objects
// are built.
Dialog::Responder& responder() {
    static Dialog::Responder instance;
    return instance;
}

// Main thread only, like the alerts themselves.
struct Alerts {
    std::vector<QPointer<QMessageBox>> open;  // the alerts up now, innermost last
    std::function<void()> quitAction;
    bool dismissed = false;  // quitting: no alert is shown any more
};

Alerts& alerts() {
    static Alerts instance;
    return instance;
}

// Qt's own modality drops the window system's close of a window an alert blocks (the title bar's
// close button does nothing then). The alerts are therefore shown without it and this filter
// stands in: while an alert is up, input to any window but the innermost alert is eaten, and a
// close of another window quits, as Ctrl+Q in the alert does. One is installed per alert up.
class AlertModality : public QObject {
  public:
    AlertModality() { qApp->installEventFilter(this); }
    ~AlertModality() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Quitting: the windows close (QWindow::close comes this way too) and nothing is eaten.
        if (alerts().dismissed) return false;
        switch (event->type()) {
            case QEvent::Close:
                // The window system's close arrives at the window; the widget's own close follows.
                if (auto* window = qobject_cast<QWindow*>(watched);
                    window && event->spontaneous() && outside(window)) {
                    // After this event: quitting closes the windows, and not from inside one's
                    // close.
                    QMetaObject::invokeMethod(
                        qApp,
                        [] {
                            if (const auto action = alerts().quitAction) action();
                        },
                        Qt::QueuedConnection);
                    return true;
                }
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                if (auto* widget = qobject_cast<QWidget*>(watched))
                    return outside(widget->window());
                return false;
            default:
                return false;
        }
    }

  private:
    static bool outside(const QWidget* window) {
        const auto& open = alerts().open;
        // A popup (a menu, a completer) is opened by what has the input: the alert's own.
        if (window && (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip))
            return false;
        return !open.empty() && open.back() && window != open.back().data();
    }
    static bool outside(const QWindow* window) {
        const auto& open = alerts().open;
        return !open.empty() && open.back() && window != open.back()->windowHandle();
    }
};

int runAlert(const QString& text, const QIcon& icon, const QStringList& buttons) {
    const int noChoice = static_cast<int>(buttons.size()) - 1;
    if (alerts().dismissed) return noChoice;
    // What the user is told, for the diagnostics (ZV_LOG=app) and for tests that drive the
    // viewer from outside and cannot read the alert's text.
    platform::logMessage("app", ("alert: " + text).toStdString());
    if (const auto& respond = responder()) return respond(text, buttons);
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    if (!icon.isNull()) box.setIconPixmap(icon.pixmap(kAlertIconSize, kAlertIconSize));
    std::vector<QPushButton*> pushButtons;
    for (const QString& label : buttons) {
        pushButtons.push_back(box.addButton(
            label, pushButtons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!pushButtons.empty()) box.setDefaultButton(pushButtons.front());
    // The alert blocks the window's own keys; Ctrl+Q still quits from it.
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &box);
    QObject::connect(quitKey, &QShortcut::activated, &box, [] {
        if (const auto action = alerts().quitAction) action();
    });
    alerts().open.push_back(&box);
    {
        // exec() would make the alert modal in Qt's way (see AlertModality).
        AlertModality modality;
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.setWindowModality(Qt::NonModal);
        box.show();
        box.raise();
        box.activateWindow();
        loop.exec(QEventLoop::DialogExec);
    }
    std::erase_if(alerts().open, [&](const QPointer<QMessageBox>& up) { return up == &box; });
    if (alerts().dismissed) return noChoice;
    for (std::size_t i = 0; i < pushButtons.size(); ++i)
        if (box.clickedButton() == pushButtons[i]) return static_cast<int>(i);
    return noChoice;
}

}  // namespace

QIcon Dialog::documentIcon() { return QIcon(QStringLiteral(":/app/icons/ic_docu128.svg")); }

void Dialog::showMessage(const QString& text) {
    runAlert(text, documentIcon(), {QCoreApplication::translate("QPlatformTheme", "OK")});
}

void Dialog::showNote(const QString& text, QWidget* parent) {
    if (alerts().dismissed) return;
    platform::logMessage("app", ("alert: " + text).toStdString());
    if (const auto& respond = responder()) {
        respond(text, {QCoreApplication::translate("QPlatformTheme", "OK")});
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // The window under it keeps the keyboard: the note is read, not answered.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setIconPixmap(documentIcon().pixmap(kAlertIconSize, kAlertIconSize));
    box->show();
}

// Closing the alert without a choice counts as the last button, index 1, and so as false.
bool Dialog::confirm(const QString& text, const QIcon& icon) {
    // Qt's own button texts, in the language of its tables.
    return runAlert(text, icon,
                    {QCoreApplication::translate("QPlatformTheme", "OK"),
                     QCoreApplication::translate("QPlatformTheme", "Cancel")}) == 0;
}

int Dialog::choose(const QString& text, const QStringList& buttons) {
    return runAlert(text, documentIcon(), buttons);
}

void Dialog::setResponder(Responder r) { responder() = std::move(r); }

void Dialog::setQuitAction(std::function<void()> action) {
    alerts().quitAction = std::move(action);
}

void Dialog::dismissAll() {
    alerts().dismissed = true;
    // done() only ends each alert's own loop; the alerts leave the list as their exec returns.
    for (const QPointer<QMessageBox>& box : std::vector(alerts().open))
        if (box) box->done(QDialog::Rejected);
}

void Dialog::resetDismissed() { alerts().dismissed = false; }

}  // namespace zv
