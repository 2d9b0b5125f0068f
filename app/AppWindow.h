#pragma once
// The one application window. Its content is a controller widget (the movie or the picture
// controller) and, on the picture window, a slim bar along the top edge holding title-bar
// accessories at its right. Sizes given to the window are its client size; the top bar is the
// kTitlebarHeight pixels of it the content does not get.
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace zv {

class AppWindow : public QWidget {
    Q_OBJECT

  public:
    // Height of the bar that holds the title-bar accessories; the content sits below it.
    static constexpr int kTitlebarHeight = 28;

    explicit AppWindow(QWidget* parent = nullptr);
    ~AppWindow() override;

    // Makes `controller` the content, filling the window below the accessory bar. The previous
    // content is deleted once control returns to the event loop (it may be the caller).
    void setContentViewController(QWidget* controller);
    QWidget* contentViewController() const { return content_; }

    // Adds an accessory at the right of the top bar (the window owns it); the bar shows while it
    // holds at least one. The accessory's viewDidLoad() runs once it is in place.
    void addTitlebarAccessory(QWidget* accessory);
    void removeTitlebarAccessory(int index);
    int titlebarAccessoryCount() const;
    QWidget* titlebarAccessory(int index) const;

    // Resizable windows take any size; a fixed one keeps the size it has when made fixed.
    void setResizable(bool resizable);
    bool isResizable() const { return resizable_; }
    // Sets the client size (a fixed window stays fixed, at the new size).
    void setFrameSize(QSize size);
    // Centres the window (its frame, where the window manager gives it one) on the part of its
    // screen free for windows.
    void center();
    // The part of the window's screen free for windows: the screen less the desktop's panels.
    QRect availableGeometry() const;
    // The largest client size whose frame fits on availableGeometry().
    QSize largestClientSize() const;
    // Moves the window the least way that puts its frame on availableGeometry() (its top-left
    // corner on it, when the frame is larger). On X11 a window manager may place it otherwise;
    // without one this is where it stays. On Wayland the compositor places windows (a move does
    // nothing there) and keeps them on the screen itself.
    void keepOnScreen();
    void toggleFullScreen();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QVBoxLayout* layout_;
    QWidget* accessoryBar_;
    QHBoxLayout* accessoryLayout_;
    QList<QPointer<QWidget>> accessories_;
    QPointer<QWidget> content_;
    bool resizable_ = true;
};

}  // namespace zv
