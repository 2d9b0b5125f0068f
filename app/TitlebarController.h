#pragma once
// The picture window's title-bar accessory: buttons at the right of the window's top bar
// (browse, zoom in, zoom out, fit, save as PNG, slideshow).
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace zv {

class AppWindow;
class PictureController;

class TitlebarController : public QWidget {
    Q_OBJECT

  public:
    // `layoutAttribute` is where in the title bar the accessory sits; "right" is the one used.
    explicit TitlebarController(const QString& layoutAttribute = QStringLiteral("right"),
                                QWidget* parent = nullptr);

    PictureController* vc() const { return vc_; }
    AppWindow* win() const { return win_; }
    QString layoutAttribute() const { return layoutAttribute_; }

    // Runs once the accessory is in its window: `vc` becomes the window's picture controller.
    Q_INVOKABLE void viewDidLoad();

  public slots:
    void browserClick();
    void magnifyClick();
    void reduceClick();
    void fitClick();
    void downloadClick();
    void slideshowClick();

  private:
    QToolButton* addButton(const char* objectName, const char* icon, const QString& toolTip,
                           void (TitlebarController::*action)());

    QPointer<PictureController> vc_;
    QPointer<AppWindow> win_;  // the application's window when made
    QString layoutAttribute_;
};

}  // namespace zv
