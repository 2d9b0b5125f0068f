#pragma once
// The picture window's content: one still picture sized to the screen height, zoomed with the
// wheel or the title-bar buttons, dragged around, fitted back, and refreshed with a fresh
// resample on every size change.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace zv {

class ImagePyramid;
class ImageViewEx;

class PictureController : public QWidget {
    Q_OBJECT

  public:
    // Zooming in stops before the resampled copy's longer side would pass this: a window holds
    // a few thousand pixels, and every step beyond only costs memory and time.
    static constexpr double kMaxResampleSide = 16384;
    // Zooming out stops once both sides would be this small or smaller.
    static constexpr double kMinZoomSide = 300;
    // The largest picture decoded, in MiB of decoded pixels (16384 x 16384 at 4 bytes).
    static constexpr int kDecodeLimitMiB = 1024;

    explicit PictureController(QWidget* parent = nullptr);
    ~PictureController() override;

    ImageViewEx* imageView() const { return imageView_; }
    const std::shared_ptr<const ImagePyramid>& nsImage() const { return nsImage_; }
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

    void zoomIn();
    void zoomOut();
    void fit();

    // Decodes `bytes` (EXIF orientation applied). On failure the picture is null and `reason`
    // says why.
    static QImage decodePicture(const QByteArray& bytes, QString* reason);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Show picture: sizes window and image view for the new picture. False without a screen.
    bool showPicture(std::shared_ptr<const ImagePyramid> picture);
    void relayout();

    ImageViewEx* imageView_;  // child widget
    std::shared_ptr<const ImagePyramid> nsImage_;
    std::optional<double> windowHeight_;
    std::optional<double> windowWidth_;
    std::optional<double> viewHeight_;
    std::optional<double> viewWidth_;
    std::optional<double> viewHeight2_;  // kept beside viewHeight_; nothing reads it yet
    std::optional<double> viewWidth2_;
    double viewOriginalWidth_ = 0;
    double viewOriginalHeight_ = 0;
    QString url_;
};

}  // namespace zv
