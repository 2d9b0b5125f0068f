#include "app/PictureController.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/ImagePyramid.h"
#include "app/ImageViewEx.h"
#include "app/Translations.h"
#include "platform/gpu/MainScreen.h"

namespace zv {

namespace {

// The window leaves this much of the screen height free above and below.
constexpr double kScreenMargin = 200;
// The tint behind the picture (red 164, green 232, blue 224 at 20 %).
const QColor kBackground = QColor::fromRgbF(164 / 255.0, 232 / 255.0, 224 / 255.0, 0.2);
// Zoom steps: 10 % larger or smaller around the same centre.
constexpr double kZoomInFactor = 1.1;
constexpr double kZoomOutFactor = 0.9;
// Window and view sizes are whole pixels while the picture's frame keeps fractions: a frame
// within half a pixel of the last view size is not zoomed beyond it.
constexpr double kPixelTolerance = 0.5;

}  // namespace

PictureController::PictureController(QWidget* parent)
    : QWidget(parent), imageView_(new ImageViewEx(this)) {
    imageView_->hide();
}

PictureController::~PictureController() = default;

QImage PictureController::decodePicture(const QByteArray& bytes, QString* reason) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kDecodeLimitMiB);
    const QSize size = reader.size();
    if (size.isValid() &&
        static_cast<double>(size.width()) * size.height() * 4 > kDecodeLimitMiB * 1048576.0) {
        if (reason) *reason = localized("Picture.tooLarge").arg(size.width()).arg(size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull() && reason) *reason = reader.errorString();
    return image;
}

bool PictureController::load() {
    if (url_.isEmpty()) return false;
    const QString path = url_;
    auto fail = [&](const QString& reason) {
        Dialog::showMessage(localized("Picture.openFail").arg(QFileInfo(path).fileName(), reason));
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    QString reason;
    QImage image = decodePicture(bytes, &reason);
    if (image.isNull()) return fail(reason);
    auto picture = ImagePyramid::make(std::move(image));
    if (!picture) return fail(localized("Picture.tooLarge").arg(0).arg(0));
    if (AppWindow* window = AppDelegate::shared().window())
        window->setWindowTitle(QFileInfo(path).fileName());
    return showPicture(std::move(picture));
}

bool PictureController::showPicture(std::shared_ptr<const ImagePyramid> picture) {
    const auto [screenWidth, screenHeight] = platform::mainScreenSize();
    (void)screenWidth;
    if (screenHeight <= 0) return false;
    nsImage_ = std::move(picture);
    const double iw = nsImage_->size().width();
    const double ih = nsImage_->size().height();
    const double h = screenHeight - kScreenMargin;
    const double w = iw / ih * h;
    windowHeight_ = h;
    windowWidth_ = w;

    AppWindow* window = AppDelegate::shared().window();
    const double contentHeight = h - AppWindow::kTitlebarHeight;
    imageView_->setFrame(QRectF(0, 0, w, contentHeight));
    imageView_->setImage(resample(nsImage_, w, contentHeight));
    imageView_->show();
    viewWidth_ = w;
    viewHeight_ = contentHeight;
    if (window) {
        // A picture window always resizes freely, also after music made the window fixed.
        window->setResizable(true);
        window->setFrameSize(QSize(qRound(w), qRound(h)));
        window->center();
    } else {
        resize(qRound(w), qRound(contentHeight));
    }
    update();
    return true;
}

void PictureController::relayout() {
    const double vw = width();
    const double vh = height();
    const QRectF frame = imageView_->frame();
    if (nsImage_) {
        if (viewOriginalWidth_ + kPixelTolerance >= frame.width() &&
            frame.height() <= viewOriginalHeight_ + kPixelTolerance) {
            imageView_->setFrame(QRectF(0, 0, vw, vh));
            imageView_->setImage(resample(nsImage_, vw, vh));
        } else {
            imageView_->setFrameOrigin(
                QPointF((vw - frame.width()) / 2, (vh - frame.height()) / 2));
        }
    }
    viewOriginalWidth_ = vw;
    viewOriginalHeight_ = vh;
}

void PictureController::zoomIn() {
    if (!nsImage_) return;
    const QRectF f = imageView_->frame();
    const double w = kZoomInFactor * f.width();
    const double h = kZoomInFactor * f.height();
    if (std::max(w, h) > kMaxResampleSide) return;
    const double grow = (kZoomInFactor - 1) / 2;
    imageView_->setFrame(QRectF(f.x() - grow * f.width(), f.y() - grow * f.height(), w, h));
    imageView_->setImage(resample(nsImage_, w, h));
}

void PictureController::zoomOut() {
    if (!nsImage_) return;
    const QRectF f = imageView_->frame();
    const double w = kZoomOutFactor * f.width();
    const double h = kZoomOutFactor * f.height();
    if (!(w > kMinZoomSide) && !(h > kMinZoomSide)) return;
    const double shrink = (1 - kZoomOutFactor) / 2;
    imageView_->setFrame(QRectF(f.x() + shrink * f.width(), f.y() + shrink * f.height(), w, h));
    imageView_->setImage(resample(nsImage_, w, h));
}

void PictureController::fit() {
    if (!nsImage_ || !windowWidth_ || !windowHeight_) return;
    const double w = *windowWidth_;
    const double h = *windowHeight_;
    if (AppWindow* window = AppDelegate::shared().window()) {
        if (window->isFullScreen() || window->isMaximized()) window->showNormal();
        window->setFrameSize(QSize(qRound(w), qRound(h)));
        window->center();
    }
    imageView_->setFrame(QRectF(0, 0, w, h - AppWindow::kTitlebarHeight));
    imageView_->setImage(resample(nsImage_, w, h - AppWindow::kTitlebarHeight));
}

void PictureController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void PictureController::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta > 0)
        zoomIn();
    else if (delta < 0)
        zoomOut();
    event->accept();
}

void PictureController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

}  // namespace zv
