/*
 * Draws a translucent square with an endlessly turning image and places a label relative to it.
 * The constructor sets up the look and starts the animation, whose value changes store the current
 * angle and ask the inner view to repaint. That view reads the angle back from its owner when it
 * paints, so the angle lives in one place. Running animations are kept in a map by key, which
 * starting and stopping keep in step.
 */
#include "ui/UIActivityIndicatorView.h"

#include <QPainter>
#include <QVariantAnimation>

#include "ui/UILabel.h"
#include "ui/UIView.h"

namespace zv {

namespace {
constexpr const char* kLoadingKey = "loading";
constexpr int kLabelGap = 20;
constexpr int kLabelWidth = 100;
constexpr int kLabelHeight = 22;
constexpr int kLabelFontPixels = 18;
}  // namespace

// The square that turns: the "loading" image drawn over its whole frame, turned about its
// centre by the indicator's current rotation.
class UIActivityIndicatorView::LoadingView : public QWidget {
  public:
    LoadingView(UIActivityIndicatorView* owner)
        : QWidget(owner), owner_(owner), image_(UIImage::named("loading")) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre for the turn and back afterwards; without this pair the
        // image would swing around the top left corner. At -90 degrees the painter turns by +90, a
        // quarter turn clockwise.
        painter.translate(width() / 2.0, height() / 2.0);
        // Clockwise on screen is a negative turn with y up, a positive one with y down.
        painter.rotate(-owner_->rotationDegrees());
        painter.translate(-width() / 2.0, -height() / 2.0);
        image_.draw(painter, QRectF(rect()));
    }

  private:
    UIActivityIndicatorView* owner_;
    UIImage image_;
};

UIActivityIndicatorView::UIActivityIndicatorView(const QRect& frame, QWidget* parent)
    : QWidget(parent), loadingView_(new LoadingView(this)), progressLabel_(new UILabel(this)) {
    setGeometry(frame);
    uiview::setBackgroundColor(*this, QColor(0, 0, 0, int(0.2 * 255)));
    progressLabel_->setAlignment(Qt::AlignCenter);
    QFont font = progressLabel_->font();
    font.setPixelSize(kLabelFontPixels);
    font.setWeight(QFont::Medium);
    progressLabel_->setFont(font);
    // The fixed side replaces the size given in frame, so only the frame's position has an effect.
    resize(kSide, kSide);
    startAnimating();
}

void UIActivityIndicatorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    loadingView_->setGeometry(rect());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: at a height of 110 the
    // label starts at 109 + 1 + 20 = 130.
    progressLabel_->setGeometry((width() - kLabelWidth) / 2,
                                loadingView_->geometry().bottom() + 1 + kLabelGap, kLabelWidth,
                                kLabelHeight);
}

void UIActivityIndicatorView::paintEvent(QPaintEvent*) {
    if (auto background = uiview::backgroundColor(*this)) {
        QPainter painter(this);
        painter.fillRect(rect(), *background);
    }
}

void UIActivityIndicatorView::startAnimating() {
    // Removing the running animation first keeps a single one under the key; otherwise two would
    // write rotationDegrees_ in turn and the old one would run on unreachable.
    stopAnimating();
    auto* turn = new QVariantAnimation(this);
    turn->setStartValue(0.0);
    turn->setEndValue(-360.0);
    turn->setDuration(int(kTurnSeconds * 1000));
    turn->setLoopCount(-1);  // endless
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& degrees) {
        rotationDegrees_ = degrees.toDouble();
        // Nothing to draw while hidden (which is always, in the player views).
        if (isVisible()) loadingView_->update();
    });
    animations_[kLoadingKey] = turn;
    turn->start();
}

void UIActivityIndicatorView::stopAnimating() {
    auto it = animations_.find(kLoadingKey);
    if (it == animations_.end()) return;
    it->second->stop();
    // Deletion waits for the event loop, so this may be called from the animation's own signal.
    // The entry goes at once, and the image keeps its last angle until the next start.
    it->second->deleteLater();
    animations_.erase(it);
}

QVariantAnimation* UIActivityIndicatorView::animation(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

}  // namespace zv
