/*
 * Ties the layer, the toolbar and the application's host together. Commands go one way: a button's
 * tag selects a player command, and slider events become a seek or a new time on the toolbar.
 * Reports come back through the forwarder to the view's layer methods, which update the play
 * button and the times and hand the end of the film, a failure or a lost track to PlayerHost.
 * These methods are virtual, so a subclass can step in on either path.
 */
#include "ui/PlayerView.h"

#include <QPointer>

#include "ui/OrvSlider.h"
#include "ui/PlayerHost.h"
#include "ui/UIButton.h"

namespace zv {

// The layer and the slider hold their delegates weakly, so they need a shared owner: this
// forwarder lives exactly as long as the view and calls its (overridable) operations.
class PlayerView::Forwarder final : public OrvPlayerLayerDelegate, public OrvSliderDelegate {
  public:
    explicit Forwarder(PlayerView* view) : view_(view) {}
    void layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) override {
        if (view_) view_->layerStateChanged(layer, state);
    }
    void layerTimeChanged(OrvPlayerLayer& layer, double currentTime, double totalTime) override {
        if (view_) view_->layerTimeChanged(layer, currentTime, totalTime);
    }
    void layerFinished(OrvPlayerLayer& layer, ErrorPtr error) override {
        if (view_) view_->layerFinished(layer, std::move(error));
    }
    void layerBuffered(OrvPlayerLayer& layer, int bufferedCount, double consumeTime) override {
        if (view_) view_->layerBuffered(layer, bufferedCount, consumeTime);
    }
    void layerTrackFailed(OrvPlayerLayer& layer, MediaType type, ErrorPtr error) override {
        if (view_) view_->layerTrackFailed(layer, type, std::move(error));
    }
    void sliderEvent(int event, float value) override {
        if (view_) view_->sliderEvent(event, value);
    }

  private:
    // Becomes null when the view is destroyed, so a call that still holds the forwarder at that
    // moment ends here and does not reach a dead view.
    QPointer<PlayerView> view_;
};

PlayerView::PlayerView(QWidget* parent) : PlayerView(QRect(), parent) {}

PlayerView::PlayerView(const QRect& frame, QWidget* parent)
    : QWidget(parent),
      playerLayer_(new OrvPlayerLayer(this)),
      toolBar_(new PlayerToolBar(this)),
      forwarder_(std::make_shared<Forwarder>(this)) {
    setGeometry(frame);
    toolBar_->hide();  // placed by the subclasses
    playerLayer_->setDelegate(forwarder_);
    toolBar_->timeSlider()->setDelegate(forwarder_);
    // Calls the virtual onButtonPressed() at the time of the press, so a subclass's override takes
    // effect although the base constructor registers the action.
    toolBar_->addTarget(this, [this](UIButton& button) { onButtonPressed(button); });
}

PlayerView::~PlayerView() {
    // The layer (a child) outlives this body; it must not call back into a half-destroyed view.
    playerLayer_->setDelegate({});
}

std::shared_ptr<OrvSliderDelegate> PlayerView::sliderDelegate() const { return forwarder_; }

void PlayerView::onButtonPressed(UIButton& button) {
    // A tag outside 101 to 109 yields no type and the press is dropped; tag 103, for example,
    // arrives in handleButton() as back.
    if (auto type = playerButtonType(button.tag())) handleButton(*type, button);
}

void PlayerView::handleButton(PlayerButtonType type, UIButton& button) {
    switch (type) {
        case PlayerButtonType::play:
            // layerStateChanged() sets this flag, so the press acts on the last state the layer
            // reported; the view keeps no playing flag of its own.
            if (button.isSelected()) {
                pause();
            } else {
                play();
            }
            break;
        case PlayerButtonType::pause:
            pause();
            break;
        case PlayerButtonType::back:
            if (backBlock_) backBlock_();
            break;
        case PlayerButtonType::replay:
            play();
            break;
        // The remaining types do nothing here; a subclass that offers such a button has to handle
        // it in its override.
        default:
            break;
    }
}

void PlayerView::play() {
    if (playerLayer_->state() == OrvPlayerState::playedToTheEnd) {
        // A film that has ended is sent back to its start first. The replay button comes through
        // here as well.
        seek(0);
    } else {
        playerLayer_->play();
    }
}

void PlayerView::pause() { playerLayer_->pause(); }

void PlayerView::seek(double time, MediaPlayback::SeekCompletion completion) {
    // The class-wide setting is read at each seek, so a change to it counts from the next seek on.
    playerLayer_->seek(time, OrvOptions::classDefaults().isSeekedAutoPlay.load(),
                       std::move(completion));
}

void PlayerView::resetPlayer() {
    playerLayer_->reset();
    toolBar_->setTotalTime(0);
}

void PlayerView::setUrl(const std::string& url, std::shared_ptr<OrvOptions> options) {
    // The old film's times are cleared before the layer gets the new address, so the zeros cannot
    // overwrite anything the layer reports during set().
    toolBar_->setCurrentTime(0);
    toolBar_->setTotalTime(0);
    playerLayer_->set(url, std::move(options));
}

// Event 1 moves the player. Event 3 only changes the time the toolbar shows and leaves playback
// where it is; other events are ignored.
void PlayerView::sliderEvent(int event, float value) {
    if (event == 1) {
        seek(value);
    } else if (event == 3) {
        toolBar_->setCurrentTime(value);
    }
}

void PlayerView::layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) {
    switch (state) {
        case OrvPlayerState::paused:
        case OrvPlayerState::playedToTheEnd:
        case OrvPlayerState::error:
            toolBar_->playButton()->setSelected(false);
            break;
        // Waiting for data still counts as running, so the button keeps offering pause.
        case OrvPlayerState::buffering:
        case OrvPlayerState::bufferFinished:
            toolBar_->playButton()->setSelected(true);
            break;
        case OrvPlayerState::readyToPlay:
            // Without a player the toolbar's own total is handed back to it, which setTotalTime()
            // treats as no change.
            toolBar_->setTotalTime(layer.player() ? layer.player()->duration()
                                                  : toolBar_->totalTime());
            break;
        case OrvPlayerState::notSetURL:
            break;
    }
}

void PlayerView::layerTimeChanged(OrvPlayerLayer&, double currentTime, double totalTime) {
    // Runs before the toolbar takes the new times, so a callback that reads the toolbar still
    // finds the previous ones.
    if (playTimeDidChange_) playTimeDidChange_(currentTime, totalTime);
    toolBar_->setCurrentTime(currentTime);
    toolBar_->setTotalTime(totalTime);
}

void PlayerView::layerFinished(OrvPlayerLayer&, ErrorPtr error) {
    // A failed file is not opened again (it would fail and reopen for ever): the controls stay
    // and offer play, and the application tells the user why the file does not play.
    if (error) {
        PlayerHost::shared().reportPlayerError(*this, error);
        return;
    }
    PlayerHost::shared().restartAfterEnd(*this);
}

// The base view has nothing to show for buffering figures; subclasses may override this.
void PlayerView::layerBuffered(OrvPlayerLayer&, int, double) {}

void PlayerView::layerTrackFailed(OrvPlayerLayer&, MediaType type, ErrorPtr error) {
    // The rest plays on; the application tells the user what is missing.
    PlayerHost::shared().reportTrackFailure(*this, type, error);
}

}  // namespace zv
