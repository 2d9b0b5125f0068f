#pragma once
// The base player view: joins one OrvPlayerLayer with one PlayerToolBar. It is the layer's
// delegate and the time slider's delegate, turns button presses into player commands and keeps
// the toolbar's times in step with playback. It lays nothing out; VideoPlayerView places the
// layer and the toolbar.
//
// At the end of playback its layer says it has finished; the view then asks the application
// (PlayerHost) to start the movie again. A layer that failed says so with the error: then nothing
// restarts (a broken file would otherwise reopen for ever) and the failure goes to the
// application.
//
// Threads: main thread only; the layer, the controls and the notification centre deliver there.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "engine/model/MediaPlayback.h"
#include "engine/model/OrvOptions.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerLayerDelegate.h"
#include "ui/OrvSliderDelegate.h"
#include "ui/PlayerButtonType.h"
#include "ui/PlayerToolBar.h"

namespace zv {

class UIButton;

class PlayerView : public QWidget {
    Q_OBJECT
  public:
    using PlayTimeDidChange = std::function<void(double currentTime, double totalTime)>;
    using BackBlock = std::function<void()>;

    explicit PlayerView(QWidget* parent = nullptr);
    PlayerView(const QRect& frame, QWidget* parent);
    ~PlayerView() override;

    OrvPlayerLayer& playerLayer() const { return *playerLayer_; }
    PlayerToolBar& toolBar() const { return *toolBar_; }

    const PlayTimeDidChange& playTimeDidChange() const { return playTimeDidChange_; }
    void setPlayTimeDidChange(PlayTimeDidChange callback) {
        playTimeDidChange_ = std::move(callback);
    }
    const BackBlock& backBlock() const { return backBlock_; }
    void setBackBlock(BackBlock callback) { backBlock_ = std::move(callback); }

    // The action of every toolbar button and the centre button: the button's tag names it.
    virtual void onButtonPressed(UIButton& button);
    virtual void handleButton(PlayerButtonType type, UIButton& button);
    virtual void play();
    virtual void pause();
    virtual void seek(double time, MediaPlayback::SeekCompletion completion = nullptr);
    virtual void resetPlayer();
    virtual void setUrl(const std::string& url, std::shared_ptr<OrvOptions> options);
    // OrvSliderDelegate.
    virtual void sliderEvent(int event, float value);
    // OrvPlayerLayerDelegate.
    virtual void layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state);
    virtual void layerTimeChanged(OrvPlayerLayer& layer, double currentTime, double totalTime);
    virtual void layerFinished(OrvPlayerLayer& layer, ErrorPtr error);
    virtual void layerBuffered(OrvPlayerLayer& layer, int bufferedCount, double consumeTime);
    virtual void layerTrackFailed(OrvPlayerLayer& layer, MediaType type, ErrorPtr error);

    // The forwarder the layer and the slider hold weakly (they take shared owners).
    std::shared_ptr<OrvSliderDelegate> sliderDelegate() const;

  private:
    class Forwarder;

    OrvPlayerLayer* playerLayer_;  // child widget
    PlayerToolBar* toolBar_;       // child widget (moved into the bottom mask by VideoPlayerView)
    PlayTimeDidChange playTimeDidChange_;
    BackBlock backBlock_;
    std::shared_ptr<Forwarder> forwarder_;
};

}  // namespace zv
