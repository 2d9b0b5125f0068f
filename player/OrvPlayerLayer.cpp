/*
 * Wires a desktop bridge, a session and a command part into one widget and hands the host's calls
 * on to them. The session is given the bridge and the commands are given both, so teardown has to
 * run backwards. Desktop commands enter through the bridge's callback and sound or rate changes
 * leave as Qt signals.
 */
#include "player/OrvPlayerLayer.h"

#include <QResizeEvent>

#include "player/PlayerDesktopBridge.h"

namespace zv {

OrvPlayerLayer::OrvPlayerLayer(QWidget* parent)
    : QWidget(parent),
      desktop_(
          std::make_unique<PlayerDesktopBridge>([this](const platform::RemoteCommandEvent& event) {
              // Null once the destructor has dropped the commands while the bridge still has its
              // targets registered; a command then gets noSuchContent.
              return commands_ ? commands_->remoteCommandAction(event)
                               : platform::RemoteCommandHandlerStatus::noSuchContent;
          })),
      session_(std::make_unique<PlayerSession>(*this, *this, *desktop_)),
      commands_(std::make_unique<PlayerLayerCommands>(
          *session_, *desktop_,
          [this](float volume, bool muted) { emit soundChanged(volume, muted); },
          [this](float rate) { emit rateChanged(rate); })) {}

OrvPlayerLayer::~OrvPlayerLayer() {
    // No remote command reaches the layer from here on; then the player goes.
    commands_.reset();
    // The bridge must still exist here, since the session works on a reference to it.
    session_->reset();
    session_->dropPlayer();
    session_.reset();
    desktop_.reset();
}

void OrvPlayerLayer::set(const std::string& url, std::shared_ptr<OrvOptions> options) {
    // Must come before the move below, which leaves options empty.
    commands_->applyDisplayPick(options.get());
    session_->set(url, std::move(options));
}

void OrvPlayerLayer::set(const std::vector<std::string>& urls,
                         std::shared_ptr<OrvOptions> options) {
    commands_->applyDisplayPick(options.get());
    session_->set(urls, std::move(options));
}

VideoFigures OrvPlayerLayer::videoFigures() const {
    return player() ? player()->videoFigures() : VideoFigures{};
}

bool OrvPlayerLayer::observePictures(QObject& context,
                                     MediaPlayerProtocol::PicturePresented presented,
                                     std::function<void()> onScreen) {
    return player() &&
           player()->observePictures(context, std::move(presented), std::move(onScreen));
}

void OrvPlayerLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    session_->fitView();
}

}  // namespace zv
