#include "app/Dialog.h"

#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <vector>

#include "platform/dispatch/Log.h"

namespace zv {

namespace {

// Size the alert icon is drawn at; the SVG scales cleanly to any size.
constexpr int kAlertIconSize = 64;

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
    box.exec();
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
