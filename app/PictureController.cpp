#include "app/PictureController.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/ImagePyramid.h"
#include "app/ImageViewEx.h"
#include "app/PictureCommands.h"
#include "app/Translations.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/gpu/MainScreen.h"

namespace zv {

namespace {

// The window leaves this much of the screen height free above and below.
constexpr double kScreenMargin = 200;
// The tint behind the picture (red 164, green 232, blue 224 at 20 %); transparent parts of a
// picture show it.
const QColor kBackground = QColor::fromRgbF(164 / 255.0, 232 / 255.0, 224 / 255.0, 0.2);
// Zoom steps: 10 % larger or smaller.
constexpr double kZoomInFactor = 1.1;
constexpr double kZoomOutFactor = 0.9;
// Window and view sizes are whole pixels while the picture's frame keeps fractions: a frame
// within half a pixel of the last view size is not zoomed beyond it.
constexpr double kPixelTolerance = 0.5;
// The note over a damaged picture keeps this distance from the view's edges.
constexpr int kNoteMargin = 8;

}  // namespace

PictureController::PictureController(QWidget* parent)
    : QWidget(parent),
      commands_(QString::fromLatin1(kPictureSection)),
      imageView_(new ImageViewEx(this)),
      note_(new QLabel(this)) {
    commands_.add(pictureCommands(), *this);
    commands_.bindDefaults(pictureDefaultKeys());
    imageView_->hide();
    note_->hide();
    note_->setWordWrap(true);
    note_->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(0, 0, 0, 160); color: white; padding: 4px 8px; "
                       "border-radius: 4px; }"));
    setFocusPolicy(Qt::StrongFocus);
    aspectTimer_.setSingleShot(true);
    aspectTimer_.setInterval(kAspectHoldDelayMs);
    connect(&aspectTimer_, &QTimer::timeout, this, [this] { holdAspect(); });
}

PictureController::~PictureController() { joinFullLoad(); }

bool PictureController::load() {
    if (url_.isEmpty()) return false;
    const QString path = url_;
    return showLoaded(path, loadPictureFile(path, decodeSize()));
}

QSize PictureController::decodeSize() const { return decodeSizeOn(*this); }

QSize PictureController::decodeSizeOn(const QWidget& window) {
    // A large JPEG is decoded no larger than it is shown on this screen, until looked at closer.
    const auto [sw, sh] = platform::mainScreenSize();
    const double ratio = window.devicePixelRatioF();
    return QSize(qRound(sw * ratio), qRound(sh * ratio));
}

bool PictureController::showLoaded(const QString& path, LoadedPicture loaded) {
    if (!loaded.picture) {
        Dialog::showMessage(
            localized("Picture.openFail").arg(QFileInfo(path).fileName(), loaded.error));
        return false;
    }
    animation_.reset();
    joinFullLoad();
    {
        std::lock_guard lock(fullMutex_);
        fullResult_.reset();
    }
    fullSize_ = loaded.fullSize;
    reducedBy_ = loaded.reducedBy;
    url_ = path;
    if (AppWindow* window = AppDelegate::shared().window())
        window->setWindowTitle(QFileInfo(path).fileName());
    if (!showPicture(std::move(loaded.picture))) return false;
    QStringList notes;
    if (loaded.damaged) notes << localized("Picture.damaged");
    if (loaded.animationTooLarge) notes << localized("Picture.animationTooLarge");
    note_->setVisible(!notes.isEmpty());
    if (!notes.isEmpty()) {
        note_->setText(notes.join(QLatin1Char('\n')));
        placeNote();
    }
    if (loaded.animation) {
        animation_ = std::make_unique<PictureAnimation>(
            std::move(loaded.animation), loaded.firstDelayMs,
            [this](const PictureAnimation::ShownFrame& frame) { showFrame(frame); });
    }
    setFocus();
    return true;
}

bool PictureController::showPicture(std::shared_ptr<const ImagePyramid> picture) {
    const auto [screenWidth, screenHeight] = platform::mainScreenSize();
    (void)screenWidth;
    if (screenHeight <= 0) return false;
    // A picture shown here already: the next one takes the window as the user has it.
    const bool inPlace = nsImage_ != nullptr || takeWindow_;
    nsImage_ = std::move(picture);
    if (!fullSize_.isValid()) fullSize_ = nsImage_->size();
    AppWindow* window = AppDelegate::shared().window();
    if (window && window->contentViewController() != this) window = nullptr;
    // A picture window always resizes freely, also after music made the window fixed.
    if (window) window->setResizable(true);

    if (inPlace && window) {
        // Just put in the window (in place of a film): given the area the window has for it now.
        if (takeWindow_ && window->layout()) window->layout()->activate();
        takeWindow_ = false;
        windowWidth_ = window->width();
        windowHeight_ = window->height();
        viewWidth_ = width();
        viewHeight_ = height();
        heldSize_ = size();
        const QRectF frame = fittedFrame();
        imageView_->setFrame(frame);
        imageView_->setImage(resample(nsImage_, frame.width(), frame.height()));
        imageView_->show();
        update();
        return true;
    }

    // The window's height is the screen's less the margin, the picture area below the title bar
    // has the picture's shape, and the window fits on the screen.
    const double contentHeight = screenHeight - kScreenMargin - AppWindow::kTitlebarHeight;
    QSizeF area(double(fullSize_.width()) / fullSize_.height() * contentHeight, contentHeight);
    if (window) area = boundedArea(*window, area);
    // Never enlarged: a picture that fits in that opens at 100 %.
    const QSizeF actual = pictureSize();
    if (actual.width() <= area.width() && actual.height() <= area.height()) area = actual;
    // No narrower than the title-bar buttons need (a small picture is centred in the area).
    if (window) area = area.expandedTo(leastArea(*window));
    windowWidth_ = area.width();
    windowHeight_ = area.height() + AppWindow::kTitlebarHeight;
    viewWidth_ = area.width();
    viewHeight_ = area.height();
    heldSize_ = QSize(qRound(area.width()), qRound(area.height()));

    const QRectF frame = fitIn(area);
    imageView_->setFrame(frame);
    imageView_->setImage(resample(nsImage_, frame.width(), frame.height()));
    imageView_->show();
    // Fitted, not zoomed: the resize that follows fits it to the whole pixels the view gets.
    viewOriginalWidth_ = area.width();
    viewOriginalHeight_ = area.height();
    if (window) {
        window->setFrameSize(heldSize_ + QSize(0, AppWindow::kTitlebarHeight));
        window->center();
    } else {
        resize(heldSize_);
    }
    update();
    return true;
}

QSizeF PictureController::boundedArea(const AppWindow& window, QSizeF area) const {
    const QSizeF room = QSizeF(window.largestClientSize()) - QSizeF(0, AppWindow::kTitlebarHeight);
    if (room.width() <= 0 || room.height() <= 0) return area;
    if (area.width() > room.width() || area.height() > room.height())
        area.scale(room, Qt::KeepAspectRatio);
    return area;
}

QSizeF PictureController::leastArea(const AppWindow& window) const {
    // The window's layout knows what its title bar needs; the picture area needs nothing.
    const QSize least = window.minimumSizeHint();
    return QSizeF(std::max(0, least.width()),
                  std::max(0, least.height() - AppWindow::kTitlebarHeight));
}

QRectF PictureController::fitIn(QSizeF area) const {
    if (!nsImage_ || area.width() <= 0 || area.height() <= 0) return QRectF(QPointF(0, 0), area);
    QSizeF fitted = QSizeF(fullSize_).scaled(area, Qt::KeepAspectRatio);
    const QSizeF actual = pictureSize();
    if (fitted.width() > actual.width()) fitted = actual;
    return QRectF(
        QPointF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
        fitted);
}

QRectF PictureController::fittedFrame() const { return fitIn(QSizeF(size())); }

void PictureController::relayout() {
    const double vw = width();
    const double vh = height();
    const QRectF frame = imageView_->frame();
    if (nsImage_) {
        if (viewOriginalWidth_ + kPixelTolerance >= frame.width() &&
            frame.height() <= viewOriginalHeight_ + kPixelTolerance) {
            // Not zoomed beyond the view: the picture fills the view in its own shape, up to
            // 100 % (the window is brought to that shape; full screen or maximised, or a small
            // picture in a larger window, it is centred).
            const QRectF fitted = fittedFrame();
            imageView_->setFrame(fitted);
            imageView_->setImage(resample(nsImage_, fitted.width(), fitted.height()));
        } else {
            imageView_->setFrameOrigin(
                QPointF((vw - frame.width()) / 2, (vh - frame.height()) / 2));
        }
    }
    viewOriginalWidth_ = vw;
    viewOriginalHeight_ = vh;
    if (nsImage_) loadFullIfEnlarged();
}

void PictureController::holdAspect() {
    AppWindow* window = AppDelegate::shared().window();
    if (!nsImage_ || !window || window->contentViewController() != this) return;
    if (window->isFullScreen() || window->isMaximized() || width() <= 0 || height() <= 0) return;
    const QSize view = size();
    // Only a size the user gave is brought to the picture's shape (the window's own may differ
    // from it, for a picture narrower than the title bar).
    if (std::abs(view.width() - heldSize_.width()) <= 1 &&
        std::abs(view.height() - heldSize_.height()) <= 1)
        return;
    const double aspect = double(fullSize_.width()) / fullSize_.height();
    // The side the user changed more keeps its length; the other follows the picture's shape.
    const double widthChange = heldSize_.width() > 0 ? std::abs(view.width() - heldSize_.width()) /
                                                           double(heldSize_.width())
                                                     : 1;
    const double heightChange =
        heldSize_.height() > 0
            ? std::abs(view.height() - heldSize_.height()) / double(heldSize_.height())
            : 0;
    QSizeF wanted = widthChange >= heightChange ? QSizeF(view.width(), view.width() / aspect)
                                                : QSizeF(view.height() * aspect, view.height());
    // A side the user made shorter never ends longer than asked: the shape is kept by shrinking
    // the side that grew instead.
    const bool widthOver = wanted.width() > view.width() && view.width() < heldSize_.width();
    const bool heightOver = wanted.height() > view.height() && view.height() < heldSize_.height();
    if (widthOver || heightOver)
        wanted = QSizeF(fullSize_).scaled(QSizeF(view), Qt::KeepAspectRatio);
    // Never past the screen, never narrower than the title-bar buttons.
    wanted = boundedArea(*window, wanted).expandedTo(leastArea(*window));
    const QSize rounded(qRound(wanted.width()), qRound(wanted.height()));
    heldSize_ = rounded;
    if (std::abs(rounded.width() - view.width()) > 1 ||
        std::abs(rounded.height() - view.height()) > 1)
        window->setFrameSize(rounded + QSize(0, window->height() - height()));
    window->keepOnScreen();
}

QSizeF PictureController::pictureSize() const {
    if (!nsImage_) return {};
    return QSizeF(fullSize_) / devicePixelRatioF();
}

void PictureController::loadFullIfEnlarged() {
    if (reducedBy_ > 1 && !fullLoad_.joinable() &&
        imageView_->frame().width() * devicePixelRatioF() > nsImage_->size().width())
        startFullLoad();
}

void PictureController::startFullLoad() {
    fullLoad_ = std::thread([this, path = url_] {
        platform::setCurrentThreadName("PictureFull");
        LoadedPicture full = loadPictureFile(path);
        {
            std::lock_guard lock(fullMutex_);
            fullResult_ = std::move(full);
        }
        QMetaObject::invokeMethod(
            this, [this] { applyFullLoad(); }, Qt::QueuedConnection);
    });
}

void PictureController::applyFullLoad() {
    std::optional<LoadedPicture> full;
    {
        std::lock_guard lock(fullMutex_);
        full.swap(fullResult_);
    }
    if (!full) return;  // taken already (a save waited for it)
    joinFullLoad();
    // The same picture, whole (a file changed meanwhile keeps the reduced one).
    if (reducedBy_ == 1 || !full->picture || full->fullSize != fullSize_) return;
    reducedBy_ = 1;
    nsImage_ = std::move(full->picture);
    const QRectF f = imageView_->frame();
    imageView_->setImage(resample(nsImage_, f.width(), f.height()));
}

void PictureController::joinFullLoad() {
    if (fullLoad_.joinable()) fullLoad_.join();
}

std::shared_ptr<const ImagePyramid> PictureController::fullPicture() {
    if (reducedBy_ > 1) {
        if (!fullLoad_.joinable()) startFullLoad();
        joinFullLoad();
        applyFullLoad();
        // The file could not be read whole again (moved, changed): only the reduced copy is
        // here, which is not the picture.
        if (reducedBy_ > 1) return nullptr;
    }
    return nsImage_;
}

double PictureController::scale() const {
    if (!nsImage_) return 0;
    return imageView_->frame().width() / pictureSize().width();
}

void PictureController::zoomAt(double factor, QPointF anchor) {
    if (!nsImage_ || factor <= 0) return;
    const QRectF f = imageView_->frame();
    const double w = factor * f.width();
    const double h = factor * f.height();
    if (factor > 1) {
        const QSizeF picture = pictureSize();
        const double limit =
            std::max(kMaxZoomSide, kMaxPixelScale * std::max(picture.width(), picture.height()));
        if (std::max(w, h) > limit) return;
    } else if (factor < 1 && !(w > kMinZoomSide) && !(h > kMinZoomSide)) {
        return;
    }
    // The point under the anchor is as far from it, in picture terms, as before, as long as the
    // picture covers the view; a side shorter than the view is centred.
    const QPointF origin =
        placeInArea(anchor - (anchor - f.topLeft()) * factor, QSizeF(w, h), size(), true);
    imageView_->setFrame(QRectF(origin, QSizeF(w, h)));
    imageView_->setImage(resample(nsImage_, w, h));
    loadFullIfEnlarged();
}

void PictureController::zoomIn() { zoomAt(kZoomInFactor, imageView_->frame().center()); }

void PictureController::zoomOut() { zoomAt(kZoomOutFactor, imageView_->frame().center()); }

void PictureController::actualSize(QPointF anchor) {
    if (!nsImage_) return;
    const QSizeF picture = pictureSize();
    const QRectF f = imageView_->frame();
    const double factor = picture.width() / f.width();
    const QPointF origin =
        placeInArea(anchor - (anchor - f.topLeft()) * factor, picture, size(), true);
    // Whole pixels: one picture pixel lands on exactly one screen pixel.
    imageView_->setFrame(QRectF(QPointF(std::round(origin.x()), std::round(origin.y())), picture));
    imageView_->setImage(resample(nsImage_, picture.width(), picture.height()));
    loadFullIfEnlarged();
}

void PictureController::fit() {
    // The window stays as the user has it: the picture is fitted in it.
    if (!nsImage_) return;
    const QRectF frame = fittedFrame();
    imageView_->setFrame(frame);
    imageView_->setImage(resample(nsImage_, frame.width(), frame.height()));
}

void PictureController::showFrame(const PictureAnimation::ShownFrame& frame) {
    nsImage_ = frame.picture;
    const QRectF f = imageView_->frame();
    imageView_->setImage(resample(nsImage_, f.width(), f.height()));
}

QString PictureController::note() const { return note_->isVisible() ? note_->text() : QString(); }

void PictureController::placeNote() {
    const int width = std::max(0, this->width() - 2 * kNoteMargin);
    note_->setFixedWidth(width);
    note_->adjustSize();
    note_->move(kNoteMargin, height() - note_->height() - kNoteMargin);
    note_->raise();
}

void PictureController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
    if (note_->isVisible()) placeNote();
    if (nsImage_) aspectTimer_.start();
}

void PictureController::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta > 0)
        zoomAt(kZoomInFactor, event->position());
    else if (delta < 0)
        zoomAt(kZoomOutFactor, event->position());
    event->accept();
}

void PictureController::keyPressEvent(QKeyEvent* event) {
    if (commands_.keyPressed(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PictureController::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !nsImage_) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Fit and 100 % by turns: from the fitted picture to its pixels under the pointer, from
    // anything else back to fit.
    const QRectF fitted = fittedFrame();
    const QRectF f = imageView_->frame();
    const bool isFitted = std::abs(f.width() - fitted.width()) <= kPixelTolerance &&
                          std::abs(f.height() - fitted.height()) <= kPixelTolerance;
    if (isFitted)
        actualSize(event->position());
    else
        fit();
    event->accept();
}

void PictureController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

}  // namespace zv
