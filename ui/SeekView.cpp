/*
 * Draws a rounded badge with an arrow on the left and a text on the right, for showing a seek over
 * the picture. setSeekText() changes the text and the arrow's direction but not the visibility:
 * the view starts hidden, and its owner shows and hides it. The arrow is one image, turned by half
 * a circle for seeking back.
 */
#include "ui/SeekView.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/BadgeView.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIView.h"

namespace zv {

namespace {
constexpr int kImageLeft = 15;
constexpr int kImageWidth = 25;
constexpr int kImageHeight = 15;
constexpr int kLabelGap = 10;
// The box, its corners and its text look like every badge over the picture.
constexpr int kLabelFontPixels = BadgeView::kFontPixels;
constexpr double kCornerRadius = BadgeView::kCornerRadius;
}  // namespace

// The arrow image, turned about its centre.
class SeekView::ArrowView : public QWidget {
  public:
    explicit ArrowView(QWidget* parent)
        : QWidget(parent), image_(UIImage::named("OrvPlayer_seek_to_image")) {}
    double rotation = 0;  // degrees, 0 forward, -180 back

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Rotation works about the origin, so the origin is moved to the middle first, (12.5, 7.5)
        // for the 25 by 15 arrow, and moved back afterwards. Without this a half turn would throw
        // the image outside the widget.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(-rotation);
        painter.translate(-width() / 2.0, -height() / 2.0);
        image_.draw(painter, QRectF(rect()));
    }

  private:
    UIImage image_;
};

SeekView::SeekView(QWidget* parent) : SeekView(QRect(), parent) {}

SeekView::SeekView(const QRect& frame, QWidget* parent)
    : QWidget(parent), seekToViewImage_(new ArrowView(this)), seekToLabel_(new UILabel(this)) {
    setGeometry(frame);
    setUp();
}

void SeekView::setUp() {
    QFont font = seekToLabel_->font();
    font.setPixelSize(kLabelFontPixels);
    seekToLabel_->setFont(font);
    seekToLabel_->setTextColor(BadgeView::textColour());
    uiview::setBackgroundColor(*this, BadgeView::backgroundColour());
    uiview::setCornerRadius(*this, kCornerRadius);
    uiview::setClipsToBounds(*this, true);
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to whatever lies under the badge, so it does not block the picture's own
    // mouse handling while shown.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    uiview::setHidden(*this, true);
}

void SeekView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centres the arrow vertically with integer division: a height of 40 gives a top of 12.
    seekToViewImage_->setGeometry(kImageLeft, (height() - kImageHeight) / 2, kImageWidth,
                                  kImageHeight);
    const int labelLeft = kImageLeft + kImageWidth + kLabelGap;
    // The text starts at 15 + 25 + 10 = 50, so a view 155 wide leaves it 105; below 50 the width
    // is held at 0 instead of going negative.
    seekToLabel_->setGeometry(labelLeft, 0, std::max(0, width() - labelLeft), height());
}

void SeekView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, uiview::backgroundColor(*this).value_or(BadgeView::backgroundColour()));
}

void SeekView::setSeekText(const QString& text, bool isAdd) {
    seekToLabel_->setTextIfChanged(text);
    const double target = isAdd ? 0 : -180;
    const double current = seekToViewImage_->rotation;
    if (current != target) {
        // Comes out as exactly the target: from 0 to back it is 0 + (-180 - 0) = -180. Repeated
        // seeks in one direction skip this and do not repaint the arrow.
        seekToViewImage_->rotation = current + (target - current);
        seekToViewImage_->update();
    }
}

QWidget* SeekView::seekToViewImage() const { return seekToViewImage_; }

double SeekView::arrowRotationDegrees() const { return seekToViewImage_->rotation; }

}  // namespace zv
