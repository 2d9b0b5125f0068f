/*
 * Keeps the one process-wide host and supplies the default window, quitting and text behaviour.
 * shared() looks up the installed host at each call, so a host given to setShared() answers from
 * the next call on.
 */
#include "ui/PlayerHost.h"

#include <QApplication>
#include <QWidget>

#include "engine/model/LocalizedStrings.h"

namespace zv {

namespace {
// Built on first use, so installing a host does not depend on the order of static initialisation.
std::shared_ptr<PlayerHost>& installed() {
    static std::shared_ptr<PlayerHost> host;
    return host;
}
}  // namespace

PlayerHost& PlayerHost::shared() {
    static PlayerHost defaults;
    auto& host = installed();
    return host ? *host : defaults;
}

void PlayerHost::setShared(std::shared_ptr<PlayerHost> host) { installed() = std::move(host); }

void PlayerHost::toggleFullScreen(QWidget& window) {
    if (window.isFullScreen()) {
        window.showNormal();
    } else {
        window.showFullScreen();
    }
}

void PlayerHost::exitFullScreen(QWidget& window) {
    if (window.isFullScreen()) window.showNormal();
}

void PlayerHost::closeWindow(QWidget& view) { view.window()->close(); }

void PlayerHost::quit() { QApplication::closeAllWindows(); }

std::string PlayerHost::localizedString(const std::string& key) {
    return LocalizedStrings::localized(key);
}

}  // namespace zv
