#pragma once
// What the music window shows in place of a picture: the cover fitted into a square at the
// left (its shape kept, the rest dark), and beside it the title and the artist in the control
// bar's lettering. Without a cover our own music note stands in the square; without a title
// the owner passes the file name.
//
// One widget that paints everything itself: it changes only when another song is loaded, so
// it costs nothing while the music plays.
//
// Threads: main thread only.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace zv {

struct MusicInfo {
    QString title;
    QString artist;  // empty when the file names none
    QImage cover;    // null when the file has none
};

class MusicView : public QWidget {
    Q_OBJECT
  public:
    // The music window's size: the cover's square at the left, and beside it room for the
    // title, the artist and the control bar (play, the time whole, speed, browse, save).
    static constexpr int kWindowWidth = 520;
    static constexpr int kWindowHeight = 150;
    // Space between the cover square and the text, and around the text.
    static constexpr int kTextGap = 16;
    // The title's and the artist's first lines, from the top (the controls take the bottom).
    static constexpr int kTitleTop = 14;
    static constexpr int kArtistTop = 42;
    // The music note fills this share of its square.
    static constexpr double kIconShare = 0.5;

    explicit MusicView(QWidget* parent = nullptr);

    const MusicInfo& info() const { return info_; }
    void setInfo(MusicInfo info);

    // The square at the left the cover is fitted into (the view's height on each side).
    QRect coverSquare() const { return QRect(0, 0, height(), height()); }
    // Where the cover (or the note) is drawn, in the view's coordinates.
    QRect coverRect() const;
    // The text as drawn, shortened with "…" to the room beside the cover.
    QString shownTitle() const;
    QString shownArtist() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRect textRect(int top) const;
    QFont titleFont() const;
    QFont artistFont() const;

    MusicInfo info_;
    QPixmap scaledCover_;  // the cover at coverRect()'s size; made again on resize
};

}  // namespace zv
