#pragma once
// A player that a player layer can host: OrvMEPlayer (our engine) or the system-framework player.
// Used on the main thread only.
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/BufferProtocol.h"
#include "engine/model/ContentMode.h"
#include "engine/model/MediaChapter.h"
#include "engine/model/MediaPlayback.h"
#include "engine/model/MediaPlayerTrack.h"
#include "engine/model/MediaStates.h"
#include "engine/model/OrvOptions.h"
#include "player/MediaPlayerDelegate.h"

class QWidget;

namespace zv {

// What a player tells of its video for the viewer's playback figures.
struct VideoFigures {
    double framesPerSecond = 0;    // the stream's nominal rate; 0 while unknown
    std::string decoder = "none";  // "software", "hardware" or "none"
};

class MediaPlayerProtocol : public MediaPlayback {
  public:
    virtual std::weak_ptr<MediaPlayerDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<MediaPlayerDelegate> delegate) = 0;
    // The widget that shows the video; the layer adds it as a child. Null for a headless player.
    virtual QWidget* view() const = 0;
    virtual double playableTime() const = 0;
    virtual bool isPreparedToPlay() const = 0;
    virtual MediaPlaybackState playbackState() const = 0;
    virtual MediaLoadState loadState() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isSeekable() const = 0;
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool allowsExternalPlayback() const = 0;
    virtual void setAllowsExternalPlayback(bool allows) = 0;
    virtual bool usesExternalPlaybackWhileExternalScreenIsActive() const = 0;
    virtual void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) = 0;
    virtual bool isExternalPlaybackActive() const = 0;
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;
    virtual float playbackVolume() const = 0;
    virtual void setPlaybackVolume(float volume) = 0;
    virtual ContentMode contentMode() const = 0;
    virtual void setContentMode(ContentMode mode) = 0;

    virtual void replace(const std::string& url, std::shared_ptr<OrvOptions> options) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    virtual void currentFrameImage(std::function<void(std::optional<StillImage>)> handler) = 0;
    virtual std::vector<std::shared_ptr<MediaPlayerTrack>> tracks(MediaType type) const = 0;
    virtual void select(const std::shared_ptr<MediaPlayerTrack>& track) = 0;
    // --- Subtitles (a player without them keeps these defaults) ---
    // None shown (the track menu's "Off").
    virtual void deselectSubtitles() {}
    // Offers a subtitle file as a track and shows it when it can; the track (not playable when
    // the file could not be read), or null when this player takes no files.
    virtual std::shared_ptr<MediaPlayerTrack> addSubtitleFile(const std::string& path) {
        (void)path;
        return nullptr;
    }
    // Whether the shown track is drawn (hiding keeps the choice).
    virtual bool subtitlesVisible() const { return true; }
    virtual void setSubtitlesVisible(bool visible) { (void)visible; }
    // Seconds the subtitles come later than the pictures (negative: earlier).
    virtual double subtitleDelay() const { return 0; }
    virtual void setSubtitleDelay(double seconds) { (void)seconds; }
    // How far up from the picture's bottom the controls reach while shown (view pixels).
    virtual void setSubtitleBottomInset(int pixels) { (void)pixels; }
    virtual VideoFigures videoFigures() const { return {}; }
    // --- How the picture is shown (a player that draws only flat keeps these defaults) ---
    // The options' display mode changed: the view follows at once (also while paused).
    virtual void displayModeChanged() {}
    // Brings the picture `steps` closer (negative: farther) where the view looks around a
    // sphere; false when this view does not zoom.
    virtual bool zoomView(int steps) {
        (void)steps;
        return false;
    }
    // The picture shown now at the film's own size, drawn as the screen shows it (an HDR film
    // tone-mapped), with nothing over it; with `withSubtitles` the subtitles shown now drawn
    // over it. Null when no picture is shown, or this player cannot give it.
    virtual QImage pictureShown(bool withSubtitles) {
        (void)withSubtitles;
        return {};
    }
    // --- Frame steps and chapters (a player without them keeps these defaults) ---
    // Pauses and shows the next picture (direction > 0) or the previous one (< 0). Steps asked
    // for while one is under way follow it in order. `completion` runs once the picture stepped
    // to is on screen (true), or when the step could not be made (false).
    virtual void stepFrame(int direction, SeekCompletion completion = nullptr) {
        (void)direction;
        if (completion) completion(false);
    }
    // The film's chapters in time order; empty when it has none (or until it has opened).
    virtual std::vector<MediaChapter> chapters() const { return {}; }
};

}  // namespace zv
