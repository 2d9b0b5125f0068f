/*
 * Pointer events on the slider are turned into a floating box by one routine, showAt(), which maps
 * the position to a time, refreshes the texts, and takes the picture from the previewer's cache or
 * asks for it. A request is finished later by answered(), which looks in the same cache again for
 * the time hovered at that moment, so a late answer cannot bring back an old position.
 * setPicture() decides whether to repaint, and place() must follow it because the picture's size
 * changes the box's geometry.
 */
#include "ui/SliderPreviewView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "player/OrvFramePreview.h"
#include "ui/BadgeView.h"
#include "ui/OrvSlider.h"

namespace zv {

SliderPreviewView::SliderPreviewView(OrvSlider& slider, QWidget* parent)
    : QWidget(parent), slider_(slider), sliderAlive_(&slider) {
    QFont small = font();
    small.setPixelSize(kFontPixels);
    setFont(small);
    setAttribute(Qt::WA_TranslucentBackground);
    // place() keeps the box inside its parent, so near the top it may lie over the slider itself;
    // letting the pointer through keeps that from ending the hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // Pointer movement over the slider without a button held.
    slider_.setMouseTracking(true);
    slider_.installEventFilter(this);
}

SliderPreviewView::~SliderPreviewView() {
    // The slider may have gone first (the view's children go in their order).
    if (sliderAlive_) slider_.removeEventFilter(this);
}

// The same media again returns early, which keeps the previewer and the pictures it already holds.
// Otherwise the guarded pointer becomes null with the delete, and the next hover creates a
// previewer for the new address.
void SliderPreviewView::setMedia(const std::string& url, bool hasPictures) {
    if (url == url_ && hasPictures == hasPictures_) return;
    url_ = url;
    hasPictures_ = hasPictures;
    delete preview_;  // stops its decoder; no answer of it comes any more
    setPicture({});
    waiting_ = false;
    if (isVisible()) showAt(pointerX_);
}

void SliderPreviewView::setChapterLookup(ChapterLookup lookup) {
    chapterLookup_ = std::move(lookup);
}

bool SliderPreviewView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &slider_) return false;
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
            showAt(static_cast<QMouseEvent*>(event)->position().x());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
    }
    return false;  // the slider and the views under it see every event as before
}

void SliderPreviewView::showAt(double sliderX) {
    pointerX_ = sliderX;
    // An empty range means no duration is known yet, so no position stands for a time.
    if (slider_.maximum() <= slider_.minimum() || !slider_.isVisible()) {
        hide();
        return;
    }
    hovered_ = slider_.floatValueAtX(sliderX);
    const QString time =
        QString::fromStdString(formatTime(timeType_, hovered_, slider_.maximumFloatValue()));
    const QString chapter = chapterLookup_ ? chapterLookup_(hovered_) : QString();
    const bool textChanged = time != timeText_ || chapter != chapterText_;
    timeText_ = time;
    chapterText_ = chapter;
    if (hasPictures_ && !url_.empty()) {
        if (!preview_) {
            preview_ = new OrvFramePreview(url_, this);
            connect(preview_, &OrvFramePreview::answered, this, &SliderPreviewView::answered);
        }
        // A cached answer may hold a null picture, meaning that none was found; it still ends the
        // waiting and leaves the time alone in the box.
        if (auto known = preview_->cached(hovered_)) {
            waiting_ = false;
            setPicture(known->picture);
        } else {
            // The last picture stays until this one comes.
            waiting_ = true;
            preview_->request(hovered_);
        }
    } else {
        waiting_ = false;
        setPicture({});
    }
    place();
    if (textChanged) update();
    show();
    raise();
}

void SliderPreviewView::answered() {
    // Nothing is waited for once the hovered time was served from the cache or the media changed,
    // so such an answer is dropped.
    if (!preview_ || !waiting_) return;
    // Whichever time was answered, it may cover the one hovered now; else a newer answer comes.
    auto known = preview_->cached(hovered_);
    if (!known) return;
    waiting_ = false;
    setPicture(known->picture);
    place();
}

void SliderPreviewView::setPicture(const QImage& picture) {
    // The same picture again (the previewer keeps one per key frame) is not drawn again.
    const bool same = picture.isNull()
                          ? picture_.isNull()
                          : !picture_.isNull() && picture.constBits() == picture_.constBits();
    if (same) return;
    picture_ = picture;
    update();
}

QString SliderPreviewView::lineText() const {
    if (chapterText_.isEmpty()) return timeText_;
    return timeText_ + QStringLiteral("  ") + chapterText_;
}

void SliderPreviewView::place() {
    QWidget* over = parentWidget();
    if (!over) return;
    const int textWidth = fontMetrics().horizontalAdvance(lineText()) + 2 * BadgeView::kTextInset;
    const int pictureWidth = picture_.isNull() ? 0 : picture_.width() + 2 * kPadding;
    const int w = std::max({kMinimumWidth, textWidth, pictureWidth});
    // With a picture 90 px high this is 20 + 8 + 90 + 4 = 122; without one it is 28.
    const int h =
        kTextHeight + 2 * kPadding + (picture_.isNull() ? 0 : picture_.height() + kPadding);
    const QPoint sliderTop = slider_.mapTo(over, QPoint(0, 0));
    const int centre = sliderTop.x() + int(slider_.xOfFloatValue(float(hovered_)));
    // In a parent 400 wide, a box of 168 centred on 390 would start at 306 and is moved back to
    // 232. The inner max keeps the upper bound from going below 0, which std::clamp does not
    // allow.
    const int x = std::clamp(centre - w / 2, 0, std::max(0, over->width() - w));
    const int y = std::max(0, sliderTop.y() - kGapAboveSlider - h);
    const QRect frame(x, y, w, h);
    if (frame != geometry()) setGeometry(frame);
}

void SliderPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), BadgeView::kCornerRadius, BadgeView::kCornerRadius);
    painter.fillPath(path, BadgeView::backgroundColour());
    // Follows the sums in place(): under a 90 px picture the text starts at 4 + 90 + 4 = 98, ends
    // at 118, and leaves the padding below it.
    int textTop = kPadding;
    if (!picture_.isNull()) {
        const int left = (width() - picture_.width()) / 2;
        painter.drawImage(QPoint(left, kPadding), picture_);
        textTop += picture_.height() + kPadding;
    }
    painter.setPen(BadgeView::textColour());
    painter.drawText(QRect(0, textTop, width(), kTextHeight), Qt::AlignCenter, lineText());
}

}  // namespace zv
