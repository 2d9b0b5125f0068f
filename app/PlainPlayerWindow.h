#pragma once
// The first use of the player interface: a plain window whose only content is a
// MacVideoPlayerView playing one file, with the full controls. At the end it starts the file
// over, keeping the window's size.
#include <QWidget>
#include <memory>
#include <string>

namespace zv {

class MacVideoPlayerView;
class PlayerHost;

class PlainPlayerWindow : public QWidget {
    Q_OBJECT

  public:
    explicit PlainPlayerWindow(const std::string& path, QWidget* parent = nullptr);
    ~PlainPlayerWindow() override;

    MacVideoPlayerView& playerView() { return *playerView_; }
    // Opens the file in the view (again).
    void load();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::string path_;
    MacVideoPlayerView* playerView_;  // child widget
    std::shared_ptr<PlayerHost> host_;
};

}  // namespace zv
