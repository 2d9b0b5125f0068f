#pragma once
// The picture window's content: one picture sized to the screen height (a smaller one opens at
// 100 %), zoomed with the wheel (about the pointer), the title-bar buttons or the keys (about
// the centre; the window's command table, PictureCommands, has them: + - 0 1 by default), fitted
// and shown at 100 % by turns with a double-click, dragged around, and drawn afresh at every size.
// The window keeps the picture's shape in its picture area when the user resizes it, and stays on
// the screen; the next picture, and fitting, take the window as the user has it. Animated pictures
// play while all of that goes on.
//
// The file shown can be moved to the trash (and put back), deleted for good, turned (the turn
// kept in its file without loss when the user leaves it and agrees), copied to the clipboard as
// a picture or as a file, and the list can be shown as a slideshow, full screen. Short notes on
// what happened (trashed, copied, the slideshow's interval) show in a badge at the top right.
//
// Threads: the main thread, and one thread ("PictureFull") that decodes a picture shown reduced at
// its full size once it is looked at closer (or saved). It hands its result over in fullResult_
// (under fullMutex_) and a queued call; the main thread joins it before anything else starts one.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/PictureAnimation.h"
#include "app/PictureLoader.h"
#include "app/PictureSlideshow.h"
#include "app/PictureTrash.h"
#include "ui/CommandTable.h"

class QKeySequence;
class QLabel;

namespace zv {

class AppWindow;
class BadgeView;
class ImagePyramid;
class ImageViewEx;
class PictureStrip;

class PictureController : public QWidget {
    Q_OBJECT

  public:
    // Zooming in stops before the picture's longer side would pass the larger of these: small
    // pictures may grow to kMaxZoomSide, large ones until one picture pixel covers
    // kMaxPixelScale screen pixels a side. Drawing costs only the window's pixels; the limit
    // keeps the frame's coordinates in the range the toolkit's geometry holds.
    static constexpr double kMaxZoomSide = 16384;
    static constexpr double kMaxPixelScale = 64;
    // Zooming out stops once both sides would be this small or smaller.
    static constexpr double kMinZoomSide = 300;
    // The largest picture decoded, in MiB of decoded pixels.
    static constexpr int kDecodeLimitMiB = kPictureDecodeLimitMiB;
    // A resize by the user is brought to the picture's shape once it has rested this long (a
    // window manager's drag sends many; following each would fight the pointer).
    static constexpr int kAspectHoldDelayMs = 200;
    // A badge stays this long: long enough to read a sentence and reach for Ctrl+Z.
    static constexpr int kBadgeMs = 3000;
    // The badge's distance from the top and right edges.
    static constexpr int kBadgeMargin = 12;

    explicit PictureController(QWidget* parent = nullptr);
    ~PictureController() override;

    ImageViewEx* imageView() const { return imageView_; }
    // The picture shown (the current frame of an animation; a large JPEG until it is zoomed in
    // on: reduced, see fullPicture()).
    const std::shared_ptr<const ImagePyramid>& nsImage() const { return nsImage_; }
    // The picture at its full resolution (decoded now if it was shown reduced so far); null when
    // it was shown reduced and its file no longer gives it whole.
    std::shared_ptr<const ImagePyramid> fullPicture();
    // The picture's own size in pixels, however it is shown.
    QSize pictureFullSize() const { return fullSize_; }
    std::optional<double> windowHeight() const { return windowHeight_; }
    std::optional<double> windowWidth() const { return windowWidth_; }
    std::optional<double> viewHeight() const { return viewHeight_; }
    std::optional<double> viewWidth() const { return viewWidth_; }
    double viewOriginalWidth() const { return viewOriginalWidth_; }
    double viewOriginalHeight() const { return viewOriginalHeight_; }

    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }

    // Reads and shows the picture at url(). A file that cannot be read or decoded is reported
    // with a message; the window, its title and the picture shown before stay as they were.
    // True when the new picture is shown.
    bool load();
    // The size load() decodes a large JPEG for (the screen's, in device pixels): pictures decoded
    // elsewhere for showLoaded() use it too.
    QSize decodeSize() const;
    // The same for pictures to be shown in `window` (before a controller of this kind is in it).
    static QSize decodeSizeOn(const QWidget& window);
    // The first picture shown takes the window as it is (its place and size), as the next
    // picture does: for a picture stepped to from a film, in the film's window.
    void takeWindowAsItIs() { takeWindow_ = true; }
    // Shows a picture decoded elsewhere from the file at `path` (loadPictureFile(), e.g. on a
    // worker ahead of time) as load() shows one; url() becomes `path` when it is shown.
    bool showLoaded(const QString& path, LoadedPicture loaded);

    void zoomIn();
    void zoomOut();
    void fit();
    // Zooms by `factor` keeping the point at `anchor` (this view's coordinates) where it is.
    void zoomAt(double factor, QPointF anchor);
    // One picture pixel on one screen pixel, keeping the point at `anchor` where it is.
    void actualSize(QPointF anchor);
    // Screen pixels per picture pixel (a side) as the picture is shown now.
    double scale() const;
    // The largest frame of the picture's shape inside this view, no larger than the picture at
    // 100 %, centred.
    QRectF fittedFrame() const;

    // The picture window's commands and keys (PictureCommands).
    CommandTable& commands() { return commands_; }
    const CommandTable& commands() const { return commands_; }

    // A resize by the user is waiting to be brought to the picture's shape.
    bool aspectHoldPending() const { return aspectTimer_.isActive(); }

    // The animation playing, if the picture is one.
    PictureAnimation* animation() const { return animation_.get(); }
    // The note over the picture, when it shows one (a damaged file shown as far as it decoded).
    QString note() const;
    // The badge's text while it shows.
    QString badge() const;

    // Delete: the file goes to the trash, and the next picture of the list is shown (the previous
    // one at its end); the window closes when none is left. A badge tells how to undo it. A file
    // that cannot go to the trash stays where it is and a message says why.
    void moveToTrash();
    // Shift+Delete: after a question, the file is deleted for good; then as moveToTrash().
    void deleteForGood();
    // Ctrl+Z: the file moved to the trash last (from this window) goes back where it was and is
    // shown.
    void undoTrash();
    bool canUndoTrash() const { return !trashed_.empty(); }

    // Turns the picture by `quarterTurns` clockwise (negative: anticlockwise), shown at once.
    void rotate(int quarterTurns);
    int quarterTurns() const { return turns_; }
    // The picture is left (another one is shown, the window closes or shows a film): a turn is
    // kept in its file or let go as the user says, asked once (or kept without a question when
    // the user said always). A file that cannot keep it says so instead.
    void leaveCurrent();

    // Ctrl+C: the picture as shown (the frame shown of an animation, at its full size, turned)
    // on the clipboard.
    void copyPicture();
    // Ctrl+Shift+C: the file itself on the clipboard, as a file manager copies one.
    void copyFile();

    // F5 and the title-bar button: the slideshow, full screen, starts or ends. While it runs any
    // key but its own ends it.
    void toggleSlideshow();
    // [ and ]: the slideshow's interval one step longer (+1) or shorter (-1), told in a badge.
    void changeSlideshowInterval(int direction);
    PictureSlideshow& slideshow() { return slideshow_; }

    // `t`: the strip of the list's thumbnails along the bottom shows or hides; a click on one
    // opens it. It follows the picture shown and the list.
    void toggleStrip();
    PictureStrip* strip() const { return strip_; }

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Show picture: sizes window and image view for the new picture. False without a screen.
    bool showPicture(std::shared_ptr<const ImagePyramid> picture);
    void relayout();
    // fittedFrame() in an area of that size.
    QRectF fitIn(QSizeF area) const;
    // `area` (a picture area) made smaller in its shape until the window fits on the screen.
    QSizeF boundedArea(const AppWindow& window, QSizeF area) const;
    // The smallest picture area the window's title bar leaves.
    QSizeF leastArea(const AppWindow& window) const;
    // Brings the window to the picture's shape after a resize by the user.
    void holdAspect();
    void showFrame(const PictureAnimation::ShownFrame& frame);
    // Starts decoding the full picture when a reduced one is shown larger than it is.
    void loadFullIfEnlarged();
    void startFullLoad();
    void applyFullLoad();
    void joinFullLoad();
    void placeNote();
    QSizeF pictureSize() const;  // in screen pixels of this view at 100 %
    // The picture's own size turned as it is shown.
    QSize shownSize() const;
    // The file shown is gone (trashed, deleted): the next picture, the previous one, or the
    // window closes.
    void stepAwayFromGone();
    void showBadge(const QString& text);
    void placeBadge();
    void startSlideshow();
    void stopSlideshow();
    void placeStrip();
    // The strip shows the list as it is now, standing on the picture shown.
    void updateStrip();

    CommandTable commands_;
    ImageViewEx* imageView_;         // child widget
    QLabel* note_;                   // child widget
    BadgeView* badge_;               // child widget
    PictureStrip* strip_ = nullptr;  // child widget, made on first use
    QTimer badgeTimer_;
    std::shared_ptr<const ImagePyramid> nsImage_;
    std::unique_ptr<PictureAnimation> animation_;
    std::optional<double> windowHeight_;
    std::optional<double> windowWidth_;
    std::optional<double> viewHeight_;
    std::optional<double> viewWidth_;
    std::optional<double> viewHeight2_;  // kept beside viewHeight_; nothing reads it yet
    std::optional<double> viewWidth2_;
    double viewOriginalWidth_ = 0;
    double viewOriginalHeight_ = 0;
    QString url_;
    QTimer aspectTimer_;
    QSize heldSize_;     // the view size last given by this controller (shape held, or as shown)
    QSize fullSize_;     // the picture's own size
    int reducedBy_ = 1;  // nsImage_ is fullSize_ divided by this until the full picture is in
    bool takeWindow_ = false;  // takeWindowAsItIs()
    int turns_ = 0;            // quarter turns clockwise the user gave the picture shown
    std::vector<PictureTrash::Trashed> trashed_;  // from this window, the last one last
    PictureSlideshow slideshow_;
    bool slideshowMadeFullScreen_ = false;

    std::thread fullLoad_;
    std::mutex fullMutex_;
    std::optional<LoadedPicture> fullResult_;  // guarded by fullMutex_
};

}  // namespace zv
