#include "ui/MacVideoPlayerView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "player/MediaPlayerProtocol.h"
#include "ui/ControlBarTips.h"
#include "ui/MovieCommands.h"
#include "ui/OrvSlider.h"
#include "ui/PlayerHost.h"
#include "ui/PlayerToolBar.h"
#include "ui/SeekView.h"
#include "ui/UIButton.h"
#include "ui/UIView.h"

namespace zv {

namespace {
// The gesture's seek and volume scales: a horizontal unit moves 1/10000 of the duration (so a
// notch of 100 units moves 1 %, like an arrow key), a vertical unit 1/1000 of full volume.
constexpr float kSeekUnitsPerDuration = 10000;
constexpr float kVolumeUnitsPerFull = 1000;
// The fit keeps the window's size and place when its shape is within this of the movie's (its
// height is then brought to the shape); otherwise it sizes the window anew.
constexpr double kFitTolerance = 0.01;
// Room left around a fitted window: its width, and its height for wide movies.
constexpr int kFitWideMargin = 200;
constexpr int kFitWideHeightMargin = 100;
constexpr int kFitTallWidthMargin = 50;
}  // namespace

MacVideoPlayerView::MacVideoPlayerView(QWidget* parent) : MacVideoPlayerView(QRect(), parent) {}

MacVideoPlayerView::MacVideoPlayerView(const QRect& frame, QWidget* parent)
    : VideoPlayerView(frame, parent),
      commands_(QString::fromLatin1(kMovieSection)),
      wheel_([this](WheelGesture::Phase phase, QPointF delta) { scrollGesture(phase, delta); },
             delayScheduler()) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    commands_.add(movieCommands(), *this);
    commands_.bindDefaults(movieDefaultKeys());
    // The buttons' tooltips name their keys as this table binds them.
    new ControlBarTips(*this, commands_);
    // The desktop's media controls run the same commands as the keys.
    playerLayer().setRemoteCommandRoute(
        [this](const platform::RemoteCommandEvent& event) { return runRemoteCommand(event); });
    // Pointer movement over any part of the view (the picture, the masks, the buttons) shows
    // the controls. Children without mouse tracking swallow plain moves, but the application's
    // event filters still see them.
    qApp->installEventFilter(this);
    aspectTimer_.setSingleShot(true);
    aspectTimer_.setInterval(kAspectCorrectionDelayMs);
    connect(&aspectTimer_, &QTimer::timeout, this, [this] { correctAspect(); });
}

MacVideoPlayerView::~MacVideoPlayerView() { qApp->removeEventFilter(this); }

void MacVideoPlayerView::setDelayScheduler(DelayScheduler scheduler) {
    VideoPlayerView::setDelayScheduler(scheduler);
    wheel_.setScheduler(std::move(scheduler));
}

// --- pointer ---

void MacVideoPlayerView::enterEvent(QEnterEvent* event) {
    VideoPlayerView::enterEvent(event);
    setMaskShow(true);
}

void MacVideoPlayerView::leaveEvent(QEvent* event) {
    VideoPlayerView::leaveEvent(event);
    // The track and save menus, windows of their own, take the pointer: the controls they came
    // from stay.
    if ((trackMenu() && trackMenu()->isVisible()) || (saveMenu() && saveMenu()->isVisible()))
        return;
    setMaskShow(false);
}

void MacVideoPlayerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        toggleFullScreen(toolBar().fullscreenButton());
        event->accept();
        return;
    }
    VideoPlayerView::mouseDoubleClickEvent(event);
}

bool MacVideoPlayerView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget)) && isVisible()) setMaskShow(true);
    } else if (event->type() == QEvent::Resize && watched == watchedWindow_ && !resizingWindow_) {
        // A user resize: held to the movie's shape once it settles.
        if (aspectRatio_.first > 0) aspectTimer_.start();
    }
    return false;
}

// --- wheel ---

void MacVideoPlayerView::wheelEvent(QWheelEvent* event) {
    if (wheel_.feed(*event)) {
        event->accept();
        return;
    }
    VideoPlayerView::wheelEvent(event);
}

void MacVideoPlayerView::scrollGesture(WheelGesture::Phase phase, QPointF delta) {
    const bool volumeOn = defaults().volumeGestureEnabled;
    switch (phase) {
        case WheelGesture::Phase::began:
            if (delta.x() != 0) {
                // Without a length there is nowhere to seek to: the target would clamp to 0
                // and the gesture jump to the start. Ignored, as the arrow keys do.
                const double total = toolBar().totalTime();
                seekGestureIgnored_ = !(std::isfinite(total) && total > 0);
                if (seekGestureIgnored_) break;
                scrollDirection_ = OrvPanDirection::horizontal;
                // From where the player is, as the arrow keys go: the slider follows it only at
                // its tick, and just after a seek it may still stand where the film was.
                const auto& player = playerLayer().player();
                tmpPanValue_ = player ? float(player->currentPlaybackTime())
                                      : toolBar().timeSlider()->floatValue();
            } else if (delta.y() != 0) {
                seekGestureIgnored_ = false;
                scrollDirection_ = OrvPanDirection::vertical;
                // From the volume the user has now, so a gesture never throws it away.
                const auto& player = playerLayer().player();
                tmpPanValue_ = player ? player->playbackVolume() : 1.0f;
            }
            break;
        case WheelGesture::Phase::changed:
            if (scrollDirection_ == OrvPanDirection::horizontal && seekGestureIgnored_) break;
            if (scrollDirection_ == OrvPanDirection::vertical) {
                if (volumeOn)
                    tmpPanValue_ = std::clamp(
                        tmpPanValue_ + float(delta.y()) / -kVolumeUnitsPerFull, 0.0f, 1.0f);
            } else {
                const float total = float(toolBar().totalTime());
                tmpPanValue_ += total * (float(delta.x()) / kSeekUnitsPerDuration);
                tmpPanValue_ = float(clampToDuration(tmpPanValue_));
                setMaskShow(true);
                uiview::setHidden(seekToView(), false);
                toolBar().setCurrentTime(tmpPanValue_);
                seekToView().setSeekText(
                    QString::fromStdString(
                        formatTime(toolBar().timeType(), tmpPanValue_, toolBar().totalTime())),
                    delta.x() > 0);
            }
            break;
        case WheelGesture::Phase::ended:
            if (scrollDirection_ == OrvPanDirection::horizontal && seekGestureIgnored_) break;
            // The gesture ends in the commands the keys run too.
            if (scrollDirection_ == OrvPanDirection::vertical) {
                if (volumeOn)
                    commands_.run(
                        QStringLiteral("set volume %1").arg(double(tmpPanValue_), 0, 'g', 9));
            } else {
                commands_.run(
                    QStringLiteral("seek %1 absolute").arg(double(tmpPanValue_), 0, 'g', 9));
                uiview::setHidden(seekToView(), true);
            }
            break;
    }
}

double MacVideoPlayerView::clampToDuration(double seconds) const {
    const double total = toolBar().totalTime();
    if (!std::isfinite(seconds)) return 0;
    return std::clamp(seconds, 0.0, std::max(0.0, total));
}

// --- keys, buttons and the commands ---

void MacVideoPlayerView::keyPressEvent(QKeyEvent* event) {
    if (commands_.keyPressed(*event)) {
        event->accept();
        return;
    }
    VideoPlayerView::keyPressEvent(event);
}

void MacVideoPlayerView::handleButton(PlayerButtonType type, UIButton& button) {
    switch (type) {
        case PlayerButtonType::play:
            commands_.run(QStringLiteral("cycle pause"));
            return;
        case PlayerButtonType::fullscreen:
            commands_.run(QStringLiteral("cycle fullscreen"));
            return;
        case PlayerButtonType::browser:
            commands_.run(QStringLiteral("open-file"));
            return;
        case PlayerButtonType::down:
            commands_.run(QStringLiteral("save-movie"));
            return;
        default:
            VideoPlayerView::handleButton(type, button);
            return;
    }
}

bool MacVideoPlayerView::runRemoteCommand(const platform::RemoteCommandEvent& event) {
    using platform::RemoteCommand;
    const auto number = [](double value) { return QString::number(value, 'g', 9); };
    switch (event.command) {
        case RemoteCommand::play:
            return commands_.run(QStringLiteral("set pause no"));
        case RemoteCommand::pause:
            return commands_.run(QStringLiteral("set pause yes"));
        case RemoteCommand::togglePlayPause:
            return commands_.run(QStringLiteral("cycle pause"));
        case RemoteCommand::seekForward:
            return commands_.run(QStringLiteral("seek 1 relative-percent"));
        case RemoteCommand::seekBackward:
            return commands_.run(QStringLiteral("seek -1 relative-percent"));
        case RemoteCommand::changePlaybackPosition:
            return commands_.run(
                QStringLiteral("seek %1 absolute").arg(number(event.positionTime)));
        case RemoteCommand::changePlaybackRate:
            return commands_.run(QStringLiteral("set speed %1").arg(number(event.playbackRate)));
        case RemoteCommand::enableLanguageOption: {
            // The desktop names the sound track by its name.
            const auto& player = playerLayer().player();
            if (!player || !event.languageOption ||
                event.languageOption->type != platform::MediaSelectionOptionType::audible)
                return false;
            const auto tracks = player->tracks(MediaType::audio);
            for (size_t i = 0; i < tracks.size(); ++i)
                if (tracks[i]->name() == event.languageOption->displayName)
                    return commands_.run(QStringLiteral("set aid %1").arg(i + 1));
            return true;
        }
        default:
            return false;
    }
}

void MacVideoPlayerView::togglePause() {
    VideoPlayerView::handleButton(PlayerButtonType::play, *toolBar().playButton());
}

void MacVideoPlayerView::setPaused(bool paused) {
    // The play button is selected while the film plays or waits to play.
    if (toolBar().playButton()->isSelected() == paused) togglePause();
}

void MacVideoPlayerView::toggleFullScreenCommand() {
    VideoPlayerView::handleButton(PlayerButtonType::fullscreen, *toolBar().fullscreenButton());
}

void MacVideoPlayerView::setFullScreen(bool fullScreen) {
    if (window()->isFullScreen() == fullScreen) return;
    if (fullScreen)
        toggleFullScreenCommand();
    else
        PlayerHost::shared().exitFullScreen(*window());
}

void MacVideoPlayerView::openFileCommand() {
    VideoPlayerView::handleButton(PlayerButtonType::browser, *toolBar().browserButton());
}

void MacVideoPlayerView::saveMovieCommand() {
    VideoPlayerView::handleButton(PlayerButtonType::down, *toolBar().downButton());
}

void MacVideoPlayerView::seekCommand(const SeekArgs& seek) {
    const auto& player = playerLayer().player();
    const double total =
        player && player->duration() > 0 ? player->duration() : toolBar().totalTime();
    const bool known = std::isfinite(total) && total > 0;
    // From where the player is, never from the slider: the slider lags the player by up to a
    // tick, and after a seek or a restart it may still show the old place. A seek moves the
    // player's position to its target at once, so repeated presses add up.
    const double from =
        player ? player->currentPlaybackTime() : toolBar().timeSlider()->floatValue();
    double target = 0;
    switch (seek.kind) {
        case SeekArgs::Kind::relative:
            target = from + seek.amount;
            break;
        case SeekArgs::Kind::absolute:
            target = seek.amount;
            break;
        case SeekArgs::Kind::relativePercent:
            // Without a known duration there is nothing to take a share of.
            if (!known) return;
            target = from + total * seek.amount / 100;
            break;
        case SeekArgs::Kind::absolutePercent:
            if (!known) return;
            target = total * seek.amount / 100;
            break;
    }
    if (!std::isfinite(target)) return;
    target = known ? clampToDuration(target) : std::max(0.0, target);
    toolBar().setCurrentTime(target);
    sliderEvent(1, float(target));
}

void MacVideoPlayerView::changeVolume(float step) {
    if (!playerLayer().player()) return;
    setVolume(playerLayer().playbackVolume() + step);
}

void MacVideoPlayerView::setVolume(float volume) {
    const auto& player = playerLayer().player();
    if (!player || !std::isfinite(volume)) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    // Louder (or as loud) takes the mute off first, so the badge tells the volume that is
    // heard; softer leaves it on.
    if (player->isMuted() && volume > 0 && volume >= playerLayer().playbackVolume())
        player->setMuted(false);
    playerLayer().setPlaybackVolume(volume);
}

void MacVideoPlayerView::setRate(float rate) {
    if (!std::isfinite(rate)) return;
    playerLayer().setPlaybackRate(std::clamp(rate, kMinPlaybackRate, kMaxPlaybackRate));
}

// --- the window ---

void MacVideoPlayerView::layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) {
    VideoPlayerView::layerStateChanged(layer, state);
    if (state != OrvPlayerState::readyToPlay || !layer.player()) return;
    fitWindow(layer.player()->naturalSize());
}

int MacVideoPlayerView::titleBarHeight() const {
    const QWidget* win = window();
    const int frameExtra = win->frameGeometry().height() - win->geometry().height();
    return frameExtra > 0 ? frameExtra : kDefaultTitleBarHeight;
}

void MacVideoPlayerView::fitWindow(std::pair<double, double> size) {
    const auto [w, h] = size;
    // Music and broken sizes have no shape to fit: 0 / 0 would size the window by NaN.
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
    QWidget* win = window();
    const double r = h / w;
    const bool userSized = win->isFullScreen() || win->isMaximized();
    // A window whose shape is near the movie's keeps its size and place; only its height then
    // follows its width to the movie's exact shape (below).
    bool nearShape = false;
    if (!PlayerHost::shared().keepsWindow() && !userSized && win->width() > 0) {
        const double contentRatio = double(win->height()) / win->width();
        QScreen* screen = win->screen();
        nearShape = std::abs(contentRatio - r) <= kFitTolerance;
        if (!nearShape && screen) {
            const QRect full = screen->geometry();
            const double sw = full.width();
            const double sh = full.height();
            double newWidth;
            double newContentHeight;
            // Wide movies take the screen's width less a margin, tall ones its height. When the
            // other side runs into the screen, the first one shrinks with it, so that the window
            // keeps the movie's shape.
            if (w >= h) {
                newWidth = sw - kFitWideMargin;
                newContentHeight = std::min(r * newWidth, sh - kFitWideHeightMargin);
                newWidth = std::min(newWidth, newContentHeight / r);
            } else {
                newContentHeight = sh - kFitWideMargin;
                newWidth = std::min(sw - kFitTallWidthMargin, newContentHeight * w / h);
                newContentHeight = std::min(newContentHeight, newWidth * r);
            }
            // Sizes are the window's content on X11 and Wayland alike: resize() never counts a
            // frame, whether the window manager draws it (X11) or Qt does (Wayland). Where the
            // two part is the place: X11 puts the window where it is moved; a Wayland compositor
            // places its windows itself and the move does nothing there.
            const QSize content(int(std::lround(newWidth)), int(std::lround(newContentHeight)));
            const int frameHeight = content.height() + titleBarHeight();
            resizingWindow_ = true;
            win->resize(content);
            win->move(full.x() + (full.width() - content.width()) / 2,
                      full.y() + (full.height() - frameHeight) / 2);
            resizingWindow_ = false;
        }
    }
    aspectRatio_ = {w, h};
    applyAspectRatio();
    // The picture is fitted into the view, never stretched: a window even a little off the
    // movie's shape shows black bars beside it (a window of 1720 x 980 kept for a 16:9 film
    // showed 6 pixels of bar above and below the picture).
    if (nearShape) correctAspect();
}

void MacVideoPlayerView::applyAspectRatio() {
    // Qt has no aspect hint of its own, and its X11 backend rewrites the size hints on every
    // geometry change, so the window is held to the shape by correcting user resizes.
    QWidget* win = window();
    if (watchedWindow_ != win) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = win;
        if (win != this) win->installEventFilter(this);
    }
}

void MacVideoPlayerView::correctAspect() {
    QWidget* win = watchedWindow_;
    if (!win || aspectRatio_.first <= 0 || win->isFullScreen() || win->isMaximized()) return;
    // The view may share the window with other content (a title-bar accessory, a status
    // line); only the view's own height is held to the movie's shape.
    const int extra = win->height() - height();
    const int wanted =
        int(std::lround(win->width() * aspectRatio_.second / aspectRatio_.first)) + extra;
    if (std::abs(wanted - win->height()) <= 1) return;
    resizingWindow_ = true;
    win->resize(win->width(), wanted);
    resizingWindow_ = false;
}

}  // namespace zv
