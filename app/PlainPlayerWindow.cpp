#include "app/PlainPlayerWindow.h"

#include <QFileInfo>
#include <QPointer>

#include "engine/model/MeOptions.h"
#include "engine/player/OrvPlayerResource.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/PlayerHost.h"

namespace zv {

namespace {
// A comfortable first size for a window that knows nothing of the movie yet.
constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = 540;

// The little the plain window offers the player view: starting over after the end.
class PlainHost : public PlayerHost {
  public:
    explicit PlainHost(PlainPlayerWindow* window) : window_(window) {}
    void restartAfterEnd(PlayerView&) override {
        if (!window_) return;
        replaying_ = true;
        window_->load();
    }
    bool isReplaying() const override { return replaying_; }

  private:
    QPointer<PlainPlayerWindow> window_;
    bool replaying_ = false;
};
}  // namespace

PlainPlayerWindow::PlainPlayerWindow(const std::string& path, QWidget* parent)
    : QWidget(parent),
      path_(path),
      playerView_(new MacVideoPlayerView(this)),
      host_(std::make_shared<PlainHost>(this)) {
    PlayerHost::setShared(host_);
    setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName());
    resize(kInitialWidth, kInitialHeight);
    playerView_->setGeometry(rect());
    playerView_->setFocus();
    load();
}

PlainPlayerWindow::~PlainPlayerWindow() { PlayerHost::setShared(nullptr); }

void PlainPlayerWindow::load() {
    // The desktop's media controls show the file's name.
    playerView_->setResource(std::make_shared<OrvPlayerResource>(
                                 path_, std::make_shared<MeOptions>(),
                                 QFileInfo(QString::fromStdString(path_)).fileName().toStdString()),
                             0, true);
}

void PlainPlayerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    playerView_->setGeometry(rect());
}

}  // namespace zv
