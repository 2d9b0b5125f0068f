/*
 * Builds the row of tool buttons for the picture window and passes their clicks on to its
 * controller. The constructor makes the buttons and takes the application's window; viewDidLoad()
 * later looks up the picture controller in that window. Until it has found one, only the browse
 * button does anything.
 */
#include "app/TitlebarController.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/PictureController.h"
#include "app/Translations.h"

namespace zv {

namespace {
// Icons are drawn at this size inside the bar (the bar is AppWindow::kTitlebarHeight high).
constexpr int kIconSize = 18;
}  // namespace

// The window is looked up once, here, and a later one is not picked up. The buttons stand in the
// order they are added.
TitlebarController::TitlebarController(const QString& layoutAttribute, QWidget* parent)
    : QWidget(parent), win_(AppDelegate::shared().window()), layoutAttribute_(layoutAttribute) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    addButton("browser", "browse", localized("Picture.browse"), &TitlebarController::browserClick);
    addButton("magnify", "zoom_in", localized("Picture.zoomIn"), &TitlebarController::magnifyClick);
    addButton("reduce", "zoom_out", localized("Picture.zoomOut"), &TitlebarController::reduceClick);
    addButton("fit", "fit", localized("Picture.fit"), &TitlebarController::fitClick);
    addButton("download", "download", localized("Picture.save"),
              &TitlebarController::downloadClick);
    addButton("slideshow", "slideshow", localized("Picture.slideshow"),
              &TitlebarController::slideshowClick);
}

// Needs the layout the constructor has already set. `icon` is a resource's base name: "zoom_in"
// loads ":/app/icons/zoom_in.svg".
QToolButton* TitlebarController::addButton(const char* objectName, const char* icon,
                                           const QString& toolTip,
                                           void (TitlebarController::*action)()) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(QIcon(QStringLiteral(":/app/icons/%1.svg").arg(QString::fromLatin1(icon))));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    // A click leaves the keyboard focus where it was, so the picture window's keys go on working.
    button->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

void TitlebarController::viewDidLoad() {
    // The cast gives null when the window shows some other kind of controller, and vc_ is then
    // empty.
    if (win_) vc_ = qobject_cast<PictureController*>(win_->contentViewController());
}

// The buttons run the picture window's commands, as its keys do.
void TitlebarController::browserClick() {
    // Browsing needs no picture, so without a controller the application delegate takes the
    // request.
    if (vc_)
        vc_->commands().run(QStringLiteral("open-file"));
    else
        AppDelegate::shared().browseFromPictureWindow(vc_);
}

void TitlebarController::magnifyClick() {
    // vc_ is a QPointer and turns null when the controller is destroyed, so a late click does
    // nothing.
    if (vc_) vc_->commands().run(QStringLiteral("zoom-in"));
}

void TitlebarController::reduceClick() {
    if (vc_) vc_->commands().run(QStringLiteral("zoom-out"));
}

void TitlebarController::fitClick() {
    if (vc_) vc_->commands().run(QStringLiteral("zoom-fit"));
}

void TitlebarController::downloadClick() {
    if (vc_) vc_->commands().run(QStringLiteral("save-picture"));
}

void TitlebarController::slideshowClick() {
    if (vc_) vc_->toggleSlideshow();
}

}  // namespace zv
