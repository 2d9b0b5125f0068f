/*
 * Stacks a fixed-height accessory bar over one content widget that takes the rest of the height.
 * Content and accessories taken out are hidden at once but deleted later by the event loop, so
 * code running inside them may ask for their removal. Dropped files and close requests are handed
 * to the AppDelegate. Placement works on the frame, while sizes set here are client sizes, so the
 * two are converted where they meet.
 */
#include "app/AppWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppDelegate.h"

namespace zv {

AppWindow::AppWindow(QWidget* parent)
    : QWidget(parent),
      layout_(new QVBoxLayout(this)),
      accessoryBar_(new QWidget(this)),
      accessoryLayout_(new QHBoxLayout(accessoryBar_)) {
    // An accepted close deletes the window: create it with new, and hold it through a QPointer if
    // it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Files dragged from the file manager open here.
    setAcceptDrops(true);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    accessoryBar_->setFixedHeight(kTitlebarHeight);
    accessoryBar_->hide();
    accessoryLayout_->setContentsMargins(0, 0, 0, 0);
    accessoryLayout_->setSpacing(0);
    // The stretch comes first and takes up the free width, which pushes accessories to the right
    // edge in the order they were added.
    accessoryLayout_->addStretch(1);
    layout_->addWidget(accessoryBar_);
}

AppWindow::~AppWindow() = default;

void AppWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AppWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    event->acceptProposedAction();
    // Opened after the drop has ended: opening may replace this window.
    QPointer<AppDelegate> delegate(&AppDelegate::shared());
    // Queued with the delegate as context, and capturing no pointer to this window, which may be
    // gone by the time it runs.
    QMetaObject::invokeMethod(
        delegate.data(),
        [delegate, urls] {
            if (delegate) delegate->openDropped(urls);
        },
        Qt::QueuedConnection);
}

void AppWindow::setContentViewController(QWidget* controller) {
    // Without this check, setting the current content again would schedule it for deletion and
    // then show it.
    if (content_ == controller) return;
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = controller;
    if (controller) {
        layout_->addWidget(controller, 1);
        controller->show();
        // The keys go to the content's command table: it takes the focus from the content it
        // replaces (a step between a picture and a clip keeps the window).
        controller->setFocus();
    }
}

void AppWindow::addTitlebarAccessory(QWidget* accessory) {
    accessoryLayout_->addWidget(accessory);
    accessories_.append(accessory);
    accessoryBar_->show();
    // Called by name, so viewDidLoad must be a slot or Q_INVOKABLE; it runs before this method
    // returns.
    QMetaObject::invokeMethod(accessory, "viewDidLoad", Qt::DirectConnection);
}

void AppWindow::removeTitlebarAccessory(int index) {
    if (index < 0 || index >= accessories_.size()) return;
    // Later accessories move down one index. The pointer is null if the accessory was deleted
    // elsewhere, but its entry still counts until removed here.
    QPointer<QWidget> accessory = accessories_.takeAt(index);
    if (accessory) {
        accessoryLayout_->removeWidget(accessory);
        accessory->hide();
        accessory->deleteLater();
    }
    if (accessories_.isEmpty()) accessoryBar_->hide();
}

int AppWindow::titlebarAccessoryCount() const { return static_cast<int>(accessories_.size()); }

QWidget* AppWindow::titlebarAccessory(int index) const {
    return index >= 0 && index < accessories_.size() ? accessories_[index].data() : nullptr;
}

void AppWindow::setResizable(bool resizable) {
    resizable_ = resizable;
    if (resizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void AppWindow::setFrameSize(QSize size) {
    // The fixed size has to change first, since resize() is held within the minimum and maximum,
    // both still at the old size.
    if (!resizable_) setFixedSize(size);
    resize(size);
}

QRect AppWindow::availableGeometry() const {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize AppWindow::largestClientSize() const {
    // The frame's extra (nothing without a window manager, or before it has framed the window).
    const QSize frameExtra = frameGeometry().size() - size();
    // With 1920x1040 available and a frame adding 2x30, this gives 1918x1010. A negative result
    // becomes 0.
    return (availableGeometry().size() - frameExtra).expandedTo(QSize(0, 0));
}

void AppWindow::center() {
    const QRect available = availableGeometry();
    if (available.isEmpty()) return;
    const QSize frame = frameGeometry().size();
    // move() places the frame.
    move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
    keepOnScreen();
}

void AppWindow::keepOnScreen() {
    const QRect available = availableGeometry();
    if (available.isEmpty()) return;
    const QRect frame = frameGeometry();
    QPoint to = frame.topLeft();
    // QRect::right() is left + width - 1, hence the + 1. With 0 to 1919 available, a frame 800
    // wide at x = 1500 moves to 1920 - 800 = 1120.
    to.setX(std::min(to.x(), available.right() + 1 - frame.width()));
    to.setY(std::min(to.y(), available.bottom() + 1 - frame.height()));
    // Left and top are applied last so they win for an oversized frame: a width of 2000 gives x =
    // -80 above, then 0 here.
    to.setX(std::max(to.x(), available.left()));
    to.setY(std::max(to.y(), available.top()));
    if (to != frame.topLeft()) move(to);
}

void AppWindow::toggleFullScreen() {
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void AppWindow::closeEvent(QCloseEvent* event) {
    // The delegate is asked before the base class handles the event; ignoring the event keeps the
    // window open.
    if (!AppDelegate::shared().windowShouldClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace zv
