/*
 * Reads the primary screen's size through Qt, first checking that the application object is a
 * QGuiApplication, since a plain QCoreApplication has no screens.
 */
#include "platform/gpu/MainScreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace zv::platform {

std::pair<double, double> mainScreenSize() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {0, 0};
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {0, 0};
    return {double(screen->size().width()), double(screen->size().height())};
}

}  // namespace zv::platform
