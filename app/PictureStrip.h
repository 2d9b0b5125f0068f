#pragma once
// The strip of the list along the bottom of the picture window (`t` shows and hides it): a
// thumbnail for each file around the one shown, that one marked with a frame, and a click on
// another opens it. Thumbnails come from the desktop's thumbnail cache or are made there
// (PictureThumbnails), on a worker, the shown file's first and then outwards from it; until one
// is there its tile stays empty, so the strip never holds the picture up. A file that does not
// decode shows a crossed tile; a film without a thumbnail a tile with a play mark. The wheel over
// the strip moves it along the list.
//
// Threads: the main thread; the thumbnails' worker hands its results back through the main
// thread's event queue (see PictureThumbnails).
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/PictureThumbnails.h"

namespace zv {

class PictureStrip : public QWidget {
    Q_OBJECT
  public:
    // A tile's side, the space between tiles and around them (logical pixels).
    static constexpr int kTileSide = 96;
    static constexpr int kGap = 6;
    static constexpr int kPadding = 8;
    static constexpr int kHeight = kTileSide + 2 * kPadding;
    // The frame that marks the file shown: wide enough to see at a glance.
    static constexpr int kMarkWidth = 3;
    static const QColor kMarkColour;

    // `open` is called with the file clicked.
    explicit PictureStrip(QWidget* parent, std::function<void(const QString&)> open,
                          PictureThumbnails::Decode decode = loadPictureFile);
    ~PictureStrip() override;

    // The list and the file of it shown; the strip is brought round to it.
    void setFiles(const QStringList& files, const QString& current);
    QString current() const;
    // The tile of the file at `index` of the list, in this widget (empty when it is not shown).
    QRect tileRect(int index) const;
    int indexOf(const QString& path) const { return files_.indexOf(path); }
    // The thumbnail held for `path` (null until it is there), and whether it failed.
    QImage thumbnailOf(const QString& path) const { return thumbnails_.value(path); }
    bool failed(const QString& path) const { return failed_.contains(path); }
    // All thumbnails of the tiles shown have come (or failed, or there are none to make).
    bool settled() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int visibleCount() const;
    // The first file shown, with `current` as near the middle as the list allows.
    void centre();
    // Asks for the thumbnails of the tiles shown, the shown file's first.
    void request();
    void received(const PictureThumbnails::Thumbnail& thumbnail);

    std::function<void(const QString&)> open_;
    QStringList files_;
    int current_ = -1;
    int first_ = 0;  // the file of the leftmost tile
    QHash<QString, QImage> thumbnails_;
    QSet<QString> failed_;
    QSet<QString> asked_;                       // requested and not yet delivered
    std::unique_ptr<PictureThumbnails> maker_;  // last: its worker delivers into the above
};

}  // namespace zv
