/*
 * Shows blocking warning alerts and reports the button pressed as its index in the list of labels.
 * showMessage(), confirm() and choose() all go through runAlert(), which asks the responder when
 * one is set and otherwise runs a QMessageBox.
 */
#include "app/Dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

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

int runAlert(const QString& text, const QIcon& icon, const QStringList& buttons) {
    // The responder's index is returned as it is, with no range check.
    if (const auto& respond = responder()) return respond(text, buttons);
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    if (!icon.isNull()) box.setIconPixmap(icon.pixmap(kAlertIconSize, kAlertIconSize));
    // Kept in label order, because the platform may arrange buttons on screen by role while the
    // result must follow the labels.
    std::vector<QPushButton*> pushButtons;
    for (const QString& label : buttons) {
        pushButtons.push_back(box.addButton(
            label, pushButtons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!pushButtons.empty()) box.setDefaultButton(pushButtons.front());
    box.exec();
    for (std::size_t i = 0; i < pushButtons.size(); ++i)
        if (box.clickedButton() == pushButtons[i]) return static_cast<int>(i);
    // Reached when no listed button was clicked: with three labels the result is 2, and with an
    // empty list it is -1.
    return buttons.size() - 1;
}

}  // namespace

QIcon Dialog::documentIcon() { return QIcon(QStringLiteral(":/app/icons/ic_docu128.svg")); }

void Dialog::showMessage(const QString& text) {
    runAlert(text, documentIcon(), {QCoreApplication::translate("QPlatformTheme", "OK")});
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

}  // namespace zv
