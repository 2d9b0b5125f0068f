#include "app/PlainPlayerWindow.h"

#include <QFileInfo>
#include <QKeyEvent>

#include "engine/model/MeOptions.h"
#include "engine/player/OrvPlayerLayer.h"
#include "engine/player/OrvPlayerResource.h"
#include "platform/desktop/NowPlayingInfoCenter.h"

namespace zv {

namespace {
// A comfortable first size for a window that knows nothing of the movie yet.
constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = 540;
}  // namespace

PlainPlayerWindow::PlainPlayerWindow(const std::string& path, QWidget* parent)
    : QWidget(parent), layer_(new OrvPlayerLayer(this)) {
    setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName());
    setFocusPolicy(Qt::StrongFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    resize(kInitialWidth, kInitialHeight);
    layer_->setGeometry(rect());
    // The desktop's media controls show the file's name until the movie window brings titles.
    OrvPlayerResource resource(path, std::make_shared<MeOptions>(),
                               QFileInfo(QString::fromStdString(path)).fileName().toStdString());
    if (const auto& metadata = resource.nowPlayingInfo())
        platform::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(
            metadata->nowPlayableDictionary());
    const auto& definition = resource.definitions().front();
    layer_->set(definition->url(), definition->options());
}

PlainPlayerWindow::~PlainPlayerWindow() = default;

void PlainPlayerWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (layer_->state()) {
        case OrvPlayerState::buffering:
        case OrvPlayerState::bufferFinished:
            layer_->pause();
            break;
        case OrvPlayerState::playedToTheEnd:
            layer_->seek(0, true);
            break;
        default:
            layer_->play();
            break;
    }
}

void PlainPlayerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layer_->setGeometry(rect());
}

}  // namespace zv
