#include "app/PictureController.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTransform>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/ImagePyramid.h"
#include "app/ImageViewEx.h"
#include "app/PictureCommands.h"
#include "app/PictureRotation.h"
#include "app/PictureStrip.h"
#include "app/Translations.h"
#include "app/ViewerSettings.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/gpu/MainScreen.h"
#include "ui/BadgeView.h"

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

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Keys that only change what the next key does; they never end a slideshow.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_unknown:
            return true;
        default:
            return false;
    }
}

// The slideshow's own keys, which work while it runs.
bool isSlideshowKey(int key) {
    return key == Qt::Key_F5 || key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight;
}

}  // namespace

PictureController::PictureController(QWidget* parent)
    : QWidget(parent),
      commands_(QString::fromLatin1(kPictureSection)),
      imageView_(new ImageViewEx(this)),
      note_(new QLabel(this)),
      badge_(new BadgeView(this)) {
    commands_.add(pictureCommands(), *this);
    commands_.bindDefaults(pictureDefaultKeys());
    imageView_->hide();
    note_->hide();
    badge_->hide();
    badgeTimer_.setSingleShot(true);
    badgeTimer_.setInterval(kBadgeMs);
    connect(&badgeTimer_, &QTimer::timeout, badge_, &QWidget::hide);
    note_->setWordWrap(true);
    note_->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(0, 0, 0, 160); color: white; padding: 4px 8px; "
                       "border-radius: 4px; }"));
    setFocusPolicy(Qt::StrongFocus);
    aspectTimer_.setSingleShot(true);
    aspectTimer_.setInterval(kAspectHoldDelayMs);
    connect(&aspectTimer_, &QTimer::timeout, this, [this] { holdAspect(); });

    if (const int seconds = ViewerSettings::shared().slideshowSeconds(); seconds > 0)
        slideshow_.setIntervalMs(seconds * 1000);
    connect(&slideshow_, &PictureSlideshow::stepDue, this, [this] {
        // The end of the list, or a picture that does not open, ends the slideshow.
        QPointer<PictureController> self(this);
        if (!AppDelegate::shared().openNext() && self) stopSlideshow();
    });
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
    // The picture shown is left: its turn is kept or let go first.
    leaveCurrent();
    animation_.reset();
    joinFullLoad();
    {
        std::lock_guard lock(fullMutex_);
        fullResult_.reset();
    }
    fullSize_ = loaded.fullSize;
    reducedBy_ = loaded.reducedBy;
    turns_ = 0;
    imageView_->setQuarterTurns(0);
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
    slideshow_.pictureShown(animation_.get());
    // After the picture is up: the strip's thumbnails never come before it.
    updateStrip();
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
    const QSize shown = shownSize();
    QSizeF area(double(shown.width()) / shown.height() * contentHeight, contentHeight);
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
    QSizeF fitted = QSizeF(shownSize()).scaled(area, Qt::KeepAspectRatio);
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
    const QSize shown = shownSize();
    const double aspect = double(shown.width()) / shown.height();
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
    if (widthOver || heightOver) wanted = QSizeF(shown).scaled(QSizeF(view), Qt::KeepAspectRatio);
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
    return QSizeF(shownSize()) / devicePixelRatioF();
}

QSize PictureController::shownSize() const {
    return turns_ % 2 ? fullSize_.transposed() : fullSize_;
}

void PictureController::loadFullIfEnlarged() {
    const int shownWidth = turns_ % 2 ? nsImage_->size().height() : nsImage_->size().width();
    if (reducedBy_ > 1 && !fullLoad_.joinable() &&
        imageView_->frame().width() * devicePixelRatioF() > shownWidth)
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
    // Above the strip while it shows.
    const int bottom = strip_ && strip_->isVisible() ? strip_->y() : height();
    note_->move(kNoteMargin, bottom - note_->height() - kNoteMargin);
    note_->raise();
}

void PictureController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
    if (strip_ && strip_->isVisible()) placeStrip();
    if (note_->isVisible()) placeNote();
    if (badge_->isVisible()) placeBadge();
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

bool PictureController::event(QEvent* event) {
    // While the slideshow runs, a key is not for its shortcut: it ends the slideshow (below).
    if (event->type() == QEvent::ShortcutOverride && slideshow_.isRunning()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (!isModifierKey(key) && !isSlideshowKey(key)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void PictureController::keyPressEvent(QKeyEvent* event) {
    // While the slideshow runs, any key but a modifier ends it and does nothing else.
    if (slideshow_.isRunning() && !isModifierKey(event->key())) {
        stopSlideshow();
        event->accept();
        return;
    }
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

QString PictureController::badge() const {
    return badge_->isVisible() ? badge_->text() : QString();
}

void PictureController::showBadge(const QString& text) {
    badge_->setText(text);
    placeBadge();
    badge_->show();
    badge_->raise();
    badgeTimer_.start();
}

void PictureController::placeBadge() {
    badge_->move(width() - badge_->width() - kBadgeMargin, kBadgeMargin);
}

void PictureController::moveToTrash() {
    if (url_.isEmpty() || !nsImage_) return;
    const QString path = url_;
    auto trashed = PictureTrash::moveToTrash(path);
    if (const QString* error = std::get_if<QString>(&trashed)) {
        Dialog::showMessage(localized("Trash.failed").arg(fileNameOf(path), *error));
        return;
    }
    trashed_.push_back(std::get<PictureTrash::Trashed>(std::move(trashed)));
    QPointer<PictureController> self(this);
    stepAwayFromGone();
    if (self) showBadge(localized("Trash.moved"));
}

void PictureController::deleteForGood() {
    if (url_.isEmpty() || !nsImage_) return;
    const QString path = url_;
    const int choice = Dialog::choose(localized("Trash.deleteForGood").arg(fileNameOf(path)),
                                      {localized("Trash.delete"), localized("Trash.keep")});
    if (choice != 0) return;
    if (auto error = PictureTrash::deleteForGood(path)) {
        Dialog::showMessage(localized("Trash.deleteFailed").arg(fileNameOf(path), *error));
        return;
    }
    stepAwayFromGone();
}

void PictureController::stepAwayFromGone() {
    // Nothing of a picture that is gone is kept.
    turns_ = 0;
    imageView_->setQuarterTurns(0);
    AppDelegate& app = AppDelegate::shared();
    FileList& list = app.fileList();
    // A neighbour that does not open has said why; the window stays as it is then.
    if (list.neighbour(1))
        app.openNext();
    else if (list.neighbour(-1))
        app.openPrevious();
    else if (AppWindow* window = app.window(); window && window->contentViewController() == this)
        window->close();
}

void PictureController::undoTrash() {
    if (trashed_.empty()) return;
    const PictureTrash::Trashed trashed = trashed_.back();
    if (auto error = PictureTrash::putBack(trashed)) {
        Dialog::showMessage(
            localized("Trash.putBackFailed").arg(fileNameOf(trashed.original), *error));
        return;
    }
    trashed_.pop_back();
    QPointer<PictureController> self(this);
    AppDelegate::shared().openFiles({trashed.original});
    if (self) showBadge(localized("Trash.putBack"));
}

void PictureController::rotate(int quarterTurns) {
    if (!nsImage_) return;
    turns_ = (((turns_ + quarterTurns) % 4) + 4) % 4;
    imageView_->setQuarterTurns(turns_);
    // Fitted in the window as the user has it, in its new shape.
    const QRectF frame = fittedFrame();
    imageView_->setFrame(frame);
    imageView_->setImage(resample(nsImage_, frame.width(), frame.height()));
}

void PictureController::leaveCurrent() {
    if (turns_ == 0 || url_.isEmpty()) return;
    const int turns = turns_;
    // Asked once, whatever the answer.
    turns_ = 0;
    const QString path = url_;
    const QString name = fileNameOf(path);
    const PictureRotation::Plan plan = PictureRotation::planFor(path);
    const QString format = QString::fromLatin1(plan.format.toUpper());
    if (plan.way == PictureRotation::Way::impossible) {
        Dialog::showMessage(plan.animated ? localized("Rotation.cannotKeepAnimation").arg(name)
                                          : localized("Rotation.cannotKeep").arg(name, format));
        return;
    }
    ViewerSettings& settings = ViewerSettings::shared();
    if (!settings.alwaysKeepRotation()) {
        const QString question = plan.way == PictureRotation::Way::orientationTag
                                     ? localized("Rotation.keepJpeg").arg(name)
                                     : localized("Rotation.keepRewritten").arg(name, format);
        // "Don't keep" last: an alert closed without a choice changes no file.
        const int choice =
            Dialog::choose(question, {localized("Rotation.keep"), localized("Rotation.always"),
                                      localized("Rotation.dontKeep")});
        if (choice == 1) settings.setAlwaysKeepRotation(true);
        if (choice > 1) return;
    }
    if (auto error = PictureRotation::keep(path, turns))
        Dialog::showMessage(localized("Rotation.failed").arg(name, *error));
}

void PictureController::copyPicture() {
    if (!nsImage_) return;
    auto picture = fullPicture();
    if (!picture) {
        Dialog::showMessage(localized("Save.fullSizeGone").arg(fileNameOf(url_)));
        return;
    }
    QImage image = picture->full();
    if (turns_) image = image.transformed(QTransform().rotate(90.0 * turns_));
    QGuiApplication::clipboard()->setImage(image);
    showBadge(localized("Picture.copied"));
}

void PictureController::copyFile() {
    if (url_.isEmpty()) return;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(url_).absoluteFilePath());
    auto* data = new QMimeData;
    // text/uri-list for any program, GNOME's and its followers' own list for their file
    // managers (KDE's reads the uri-list), and the path as text for a text field.
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    data->setText(url.toLocalFile());
    QGuiApplication::clipboard()->setMimeData(data);
    showBadge(localized("Picture.fileCopied"));
}

void PictureController::toggleSlideshow() {
    if (slideshow_.isRunning())
        stopSlideshow();
    else
        startSlideshow();
}

void PictureController::startSlideshow() {
    if (!nsImage_ || slideshow_.isRunning()) return;
    AppWindow* window = AppDelegate::shared().window();
    if (window && window->contentViewController() == this && !window->isFullScreen()) {
        window->showFullScreen();
        slideshowMadeFullScreen_ = true;
    }
    slideshow_.start(animation_.get());
    showBadge(localized("Slideshow.every").arg(slideshow_.intervalMs() / 1000.0));
}

void PictureController::stopSlideshow() {
    if (!slideshow_.isRunning()) return;
    slideshow_.stop();
    AppWindow* window = AppDelegate::shared().window();
    if (slideshowMadeFullScreen_ && window && window->contentViewController() == this &&
        window->isFullScreen())
        window->showNormal();
    slideshowMadeFullScreen_ = false;
    showBadge(localized("Slideshow.ended"));
}

void PictureController::changeSlideshowInterval(int direction) {
    const int seconds = slideshow_.changeInterval(direction);
    ViewerSettings::shared().setSlideshowSeconds(seconds);
    showBadge(localized("Slideshow.every").arg(seconds));
}

void PictureController::toggleStrip() {
    if (!strip_) {
        strip_ = new PictureStrip(this, [](const QString& path) {
            // A film of the list opens in this window as a step to it would.
            AppDelegate::shared().openInList(path);
        });
        strip_->hide();
        connect(&AppDelegate::shared().fileList(), &FileList::changed, this, [this] {
            if (strip_->isVisible()) updateStrip();
        });
    }
    strip_->setVisible(!strip_->isVisible());
    if (strip_->isVisible()) {
        placeStrip();
        updateStrip();
    }
    if (note_->isVisible()) placeNote();
}

void PictureController::placeStrip() {
    strip_->setGeometry(0, height() - PictureStrip::kHeight, width(), PictureStrip::kHeight);
    strip_->raise();
}

void PictureController::updateStrip() {
    if (!strip_ || !strip_->isVisible()) return;
    const FileList& list = AppDelegate::shared().fileList();
    QStringList files = list.files();
    if (files.isEmpty() && !url_.isEmpty()) files << url_;
    strip_->setFiles(files, url_);
}

void PictureController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

}  // namespace zv
