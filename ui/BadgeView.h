#pragma once
// A short text over the picture in the seek badge's look: a dark rounded box with light text.
// The player view shows the volume, mute and play rate in it as they change, and any other
// short note the application has (showBadge). It is as wide as its text needs, never narrower
// than the seek badge, and as high as it. Hidden at first; the pointer goes through it.
//
// Threads: main thread only.
#include <QColor>
#include <QString>
#include <QWidget>

namespace zv {

class BadgeView : public QWidget {
    Q_OBJECT
  public:
    // The look the seek badge and this one share.
    static constexpr int kMinimumWidth = 100;
    static constexpr int kHeight = 40;
    static constexpr double kCornerRadius = 4;
    static constexpr int kFontPixels = 13;
    // Room between the text and the box's left and right edges.
    static constexpr int kTextInset = 15;
    static QColor backgroundColour();
    static QColor textColour();

    explicit BadgeView(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // Shows `text` (the box takes the width it needs; the owner places it).
    void setText(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace zv
