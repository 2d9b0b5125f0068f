/*
 * Paints the music window as a black panel: a cover or a note in the left square, and two lines of
 * text beside it. Positions are worked out from the widget's current size at each paint, so only
 * the scaled cover is cached. setInfo() and resizeEvent() drop that copy, and the next
 * paintEvent() makes it again.
 */
#include "ui/MusicView.h"

#include <QPainter>
#include <QPalette>

#include "ui/PlayerToolBar.h"
#include "ui/UIImage.h"

namespace zv {

namespace {
// The title a step larger than the times, so it reads first.
constexpr int kTitleExtraPoints = 2;
}  // namespace

MusicView::MusicView(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    // Qt no longer clears the widget before a paint, so paintEvent() has to fill all of rect()
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Pointer and wheel go to the player view under it, as over a picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MusicView::setInfo(MusicInfo info) {
    info_ = std::move(info);
    scaledCover_ = {};
    update();
}

QRect MusicView::coverRect() const {
    const QRect square = coverSquare();
    const int side = square.width();
    if (info_.cover.isNull()) {
        // A 150 px square gives a 75 px note with its corner at 37, 37.
        const int icon = int(side * kIconShare);
        return QRect(square.center().x() - icon / 2, square.center().y() - icon / 2, icon, icon);
    }
    // The cover's own shape, as large as the square allows, centred in it.
    QSize fitted = info_.cover.size();
    // A 1000 x 500 cover in a 150 px square becomes 150 x 75, 37 px down. A smaller cover is
    // enlarged.
    fitted.scale(square.size(), Qt::KeepAspectRatio);
    return QRect(square.x() + (side - fitted.width()) / 2,
                 square.y() + (side - fitted.height()) / 2, fitted.width(), fitted.height());
}

QFont MusicView::titleFont() const {
    QFont font = PlayerToolBar::labelFont();
    font.setPointSize(PlayerToolBar::kTimeFontPoints + kTitleExtraPoints);
    return font;
}

QFont MusicView::artistFont() const { return PlayerToolBar::labelFont(); }

QRect MusicView::textRect(int top) const {
    // The square is as wide as the view is high, so at 520 x 150 the text starts at 166 and has
    // 338 px of room.
    const int left = height() + kTextGap;
    return QRect(left, top, std::max(0, width() - left - kTextGap), height() - top);
}

QString MusicView::shownTitle() const {
    return QFontMetrics(titleFont())
        .elidedText(info_.title, Qt::ElideRight, textRect(kTitleTop).width());
}

QString MusicView::shownArtist() const {
    return QFontMetrics(artistFont())
        .elidedText(info_.artist, Qt::ElideRight, textRect(kArtistTop).width());
}

void MusicView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scaledCover_ = {};
}

void MusicView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect cover = coverRect();
    if (!info_.cover.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels, then tagged with the ratio: at ratio 2 a 150 px side holds 300
        // pixels but still draws 150 wide. coverRect() has already kept the shape.
        if (scaledCover_.isNull() && !cover.isEmpty()) {
            scaledCover_ = QPixmap::fromImage(info_.cover.scaled(
                cover.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaledCover_.setDevicePixelRatio(ratio);
        }
        painter.drawPixmap(cover.topLeft(), scaledCover_);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        UIImage::named(QStringLiteral("OrvPlayer_music")).draw(painter, QRectF(cover));
    }
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    painter.drawText(textRect(kTitleTop), Qt::AlignLeft | Qt::AlignTop, shownTitle());
    painter.setFont(artistFont());
    painter.setPen(PlayerToolBar::secondaryTextColour());
    painter.drawText(textRect(kArtistTop), Qt::AlignLeft | Qt::AlignTop, shownArtist());
}

}  // namespace zv
