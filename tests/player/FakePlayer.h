/*
 * Gives layer tests a player that plays nothing and moves only when the test tells it to.
 * registerTypes hands OrvPlayerManager two factories, and the players they make are also kept in
 * made(), where the test picks them up. Calls from the layer land in the protocol overrides, which
 * fill counters, lists and plain state fields. In the other direction open, setLoad, finish and
 * completeSeek change those fields first and then call the delegate or the stored seek completion.
 * A seek therefore stays open until the test completes it, and time moves only through seek,
 * stepFrame or a direct write.
 */
#pragma once
// A player double the tests script: it records what the layer asks and reports only what the
// test makes it report. Registered as player types "FakeA" and "FakeB".
#include <algorithm>
#include <map>

#include "player/PlayerTestSupport.h"

namespace zv::test {

class FakePlayer : public MediaPlayerProtocol {
  public:
    FakePlayer(std::string typeName, std::string url, std::shared_ptr<OrvOptions> options)
        : typeName(std::move(typeName)), url(std::move(url)), options(std::move(options)) {}

    // Every player made by the factories, in order.
    static std::vector<std::shared_ptr<FakePlayer>>& made() {
        // One list for the whole process. It shares ownership, so a player can still be examined
        // after the layer has let go of it, and players of earlier tests remain until a test
        // clears the list.
        static std::vector<std::shared_ptr<FakePlayer>> list;
        return list;
    }
    static void registerTypes() {
        for (const char* name : {"FakeA", "FakeB"}) {
            std::string type = name;
            // The factory captures its type name by value because the loop's string is gone by the
            // time a player is made.
            OrvPlayerManager::registerPlayerType(
                type, [type](const std::string& url, std::shared_ptr<OrvOptions> options) {
                    auto p = std::make_shared<FakePlayer>(type, url, std::move(options));
                    made().push_back(p);
                    return std::static_pointer_cast<MediaPlayerProtocol>(p);
                });
        }
    }

    // --- scripted reports ---
    void open() {
        // Set before the delegate is called, so a delegate that asks isPreparedToPlay() from
        // inside the callback already gets true.
        prepared = true;
        if (auto d = delegate_.lock()) d->playerPrepared(*this);
    }
    // Reports even when the state is the same as before, and leaves playback alone.
    void setLoad(MediaLoadState s) {
        load = s;
        if (auto d = delegate_.lock()) d->playerStateChanged(*this);
    }
    void finish(ErrorPtr error = nullptr) {
        // Only a clean end changes the playback state. After finish(error) during play,
        // isPlaying() still answers true unless the delegate changes it.
        if (!error) playback = MediaPlaybackState::finished;
        if (auto d = delegate_.lock()) d->playerFinished(*this, error);
    }
    // Belongs after a seek, since playback goes back to stateBeforeSeek whether or not a
    // completion is waiting. With false the state returns just the same and time stays at the
    // target.
    void completeSeek(bool finished = true) {
        auto c = std::move(pendingSeek);
        // Emptied explicitly, as a move need not leave the source empty, and before the call, so
        // that a completion which seeks again can store its own.
        pendingSeek = nullptr;
        playback = stateBeforeSeek;
        if (c) c(finished);
    }

    // --- MediaPlayback ---
    double duration() const override { return durationSeconds; }
    std::pair<double, double> naturalSize() const override { return {320, 240}; }
    double currentPlaybackTime() const override { return time; }
    void prepare() override { ++prepareCalls; }
    void shutdown() override { ++shutdownCalls; }
    // Example: paused at 10, seek(42) makes time 42 and the state seeking at once; completeSeek()
    // then brings paused back.
    void seek(double t, SeekCompletion completion) override {
        seeks.push_back(t);
        time = t;  // as the real players: the position is the target from the seek on
        stateBeforeSeek = playback;
        playback = MediaPlaybackState::seeking;
        pendingSeek = std::move(completion);
    }

    // --- MediaPlayerProtocol ---
    std::weak_ptr<MediaPlayerDelegate> delegate() const override { return delegate_; }
    void setDelegate(std::weak_ptr<MediaPlayerDelegate> d) override { delegate_ = std::move(d); }
    QWidget* view() const override { return nullptr; }
    double playableTime() const override { return 0; }
    bool isPreparedToPlay() const override { return prepared; }
    MediaPlaybackState playbackState() const override { return playback; }
    MediaLoadState loadState() const override { return load; }
    bool isPlaying() const override { return playback == MediaPlaybackState::playing; }
    bool isSeekable() const override { return true; }
    bool isMuted() const override { return muted; }
    void setMuted(bool m) override { muted = m; }
    bool allowsExternalPlayback() const override { return false; }
    void setAllowsExternalPlayback(bool) override {}
    bool usesExternalPlaybackWhileExternalScreenIsActive() const override { return false; }
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool) override {}
    bool isExternalPlaybackActive() const override { return false; }
    float playbackRate() const override { return rate; }
    void setPlaybackRate(float r) override { rate = r; }
    float playbackVolume() const override { return volume; }
    void setPlaybackVolume(float v) override { volume = v; }
    ContentMode contentMode() const override { return mode; }
    void setContentMode(ContentMode m) override { mode = m; }
    // Takes back what open() and setLoad() reported, so the test has to report the new film again.
    // Counters, recorded lists and time carry over from the old one.
    void replace(const std::string& u, std::shared_ptr<OrvOptions> o) override {
        replaced.push_back(u);
        url = u;
        options = std::move(o);
        prepared = false;
        playback = MediaPlaybackState::stopped;
        load = MediaLoadState::idle;
    }
    // Neither play nor pause tells the delegate; the test reads the result from the fields.
    void play() override {
        ++playCalls;
        playback = MediaPlaybackState::playing;
    }
    void pause() override {
        ++pauseCalls;
        playback = MediaPlaybackState::paused;
    }
    void enterBackground() override { ++backgroundCalls; }
    void enterForeground() override {}
    // Answers before returning, with no picture; the handler must not be empty.
    void currentFrameImage(std::function<void(std::optional<StillImage>)> h) override {
        h(std::nullopt);
    }
    std::vector<std::shared_ptr<MediaPlayerTrack>> tracks(MediaType type) const override {
        std::vector<std::shared_ptr<MediaPlayerTrack>> result;
        for (auto& t : trackList)
            if (t->mediaType() == type) result.push_back(t);
        return result;
    }
    // Only records the request. The tracks' enabled flags do not follow it.
    void select(const std::shared_ptr<MediaPlayerTrack>& t) override { selected.push_back(t); }
    VideoFigures videoFigures() const override { return figures; }
    // A step lands at once, a picture (of `figures`' rate, else 0.04 s) from where it was.
    void stepFrame(int direction, SeekCompletion completion) override {
        steps.push_back(direction);
        // Goes through pause(), so a step taken while playing also counts in pauseCalls.
        if (playback == MediaPlaybackState::playing) pause();
        const double picture = figures.framesPerSecond > 0 ? 1 / figures.framesPerSecond : 0.04;
        // At 25 pictures a second a step is 0.04 s, so going back from 0.02 lands on 0, not below.
        // The duration is no upper limit, and a direction of 0 counts as back.
        time = std::max(0.0, time + (direction > 0 ? picture : -picture));
        if (completion) completion(true);
    }
    std::vector<MediaChapter> chapters() const override { return chapterList; }

    std::string typeName;
    std::string url;
    std::shared_ptr<OrvOptions> options;
    bool prepared = false;
    MediaPlaybackState playback = MediaPlaybackState::idle;
    // Meaningful only between a seek and its completeSeek.
    MediaPlaybackState stateBeforeSeek = MediaPlaybackState::idle;
    MediaLoadState load = MediaLoadState::idle;
    double durationSeconds = 100;
    double time = 0;
    float rate = 1, volume = 1;
    bool muted = false;
    ContentMode mode = ContentMode::scaleAspectFit;
    int prepareCalls = 0, shutdownCalls = 0, playCalls = 0, pauseCalls = 0, backgroundCalls = 0;
    std::vector<double> seeks;
    std::vector<std::string> replaced;
    SeekCompletion pendingSeek;
    std::vector<std::shared_ptr<MediaPlayerTrack>> trackList;
    std::vector<std::shared_ptr<MediaPlayerTrack>> selected;
    std::vector<int> steps;
    std::vector<MediaChapter> chapterList;
    VideoFigures figures;

  private:
    std::weak_ptr<MediaPlayerDelegate> delegate_;
};

// An audio track description with a language.
class FakeTrack : public MediaPlayerTrack {
  public:
    FakeTrack(std::string name, std::optional<std::string> language, bool enabled)
        : name_(std::move(name)), language_(std::move(language)), enabled_(enabled) {}
    std::string name() const override { return name_; }
    std::optional<std::string> language() const override { return language_; }
    // Fixed to audio, so FakePlayer::tracks returns these for no other type.
    MediaType mediaType() const override { return MediaType::audio; }
    uint32_t codecType() const override { return 0; }
    float nominalFrameRate() const override { return 0; }
    double rotation() const override { return 0; }
    int64_t bitRate() const override { return 0; }
    std::pair<double, double> naturalSize() const override { return {0, 0}; }
    bool isEnabled() const override { return enabled_; }
    int32_t bitDepth() const override { return 0; }
    std::optional<std::string> colorPrimaries() const override { return std::nullopt; }
    std::optional<std::string> transferFunction() const override { return std::nullopt; }
    std::optional<std::string> yCbCrMatrix() const override { return std::nullopt; }

  private:
    std::string name_;
    std::optional<std::string> language_;
    bool enabled_;
};

}  // namespace zv::test
