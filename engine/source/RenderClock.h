#pragma once
// The media source's render side and its clock: hands the outputs the frame that is due, keeps
// the playback clock from the outputs' reports (the audio's through the AudioClock line, the
// video's while no audio drives it), takes the output latency off, and holds the sound back until
// the first picture after an open or a seek is ready.
//
// Threads
//   real-time audio thread: nextSoundAt, setAudioTime. They never allocate, lock or wait: the
//       sound comes from the SoundFeed's lock-free ring, the video queue's count is read
//       lock-free, and everything a take sets off runs on the feed's worker.
//   the sound feed's worker: keepPicturesInStep (in the background, where nobody draws).
//   main thread at display refresh: nextPictureAt, setVideoTime.
//   caller (the player): currentPlaybackTime, setOutputLatency, setBackground.
//   the media source's open, read and decode threads and the caller's seek requests: the events
//       (tracksMade, seekRequested, awaitFirstPicture, trackFinished, restart).
// Shared state: every field is an atomic (each says who writes and who reads it); the AudioClock
// is written by the audio thread alone and read lock-free. The tracks are the media source's
// published ones (SourceTracks.h), handed in with each call.
#include <atomic>
#include <limits>
#include <memory>
#include <optional>

#include "engine/model/MediaType.h"
#include "engine/model/ObjectQueueItem.h"
#include "engine/model/OrvOptions.h"
#include "engine/source/AudioClock.h"

namespace zv {

class SoundFeed;
struct SourceTracks;

class RenderClock {
  public:
    explicit RenderClock(std::shared_ptr<OrvOptions> options);

    // The sound due at `wall` (platform::mediaClockSeconds), taken off `feed`; null when none
    // is. `seekPending`: a seek has been asked for and not yet carried out. Wakes the feed's
    // worker when the ring wants refilling (SoundFeed::wake). Real-time audio thread.
    std::shared_ptr<MEFrame> nextSoundAt(const SourceTracks& tracks, SoundFeed& feed, double wall,
                                         bool seekPending);
    // The picture due at `wall`, taken off the video queue; null when none is.
    std::shared_ptr<MEFrame> nextPictureAt(const SourceTracks& tracks, double wall);
    // In the background, where nobody draws, takes the pictures that have come due while the
    // sound plays, so the video keeps pace with it. The feed's worker, after each request.
    void keepPicturesInStep(const SourceTracks& tracks, double wall);
    void setAudioTime(MediaTime time);
    // A picture the view shows: while no sound drives the clock, its time is the clock's. Not
    // one from before the last seek (no picture handed out since): the clock stays at the target.
    void setVideoTime(MediaTime time);
    // While the audio drives the clock: the clock now, read between the output's reports, as
    // heard (the output's latency taken off).
    double currentPlaybackTime() const;
    // The clock pictures are shown by at `wall` (the audio delay included), while the sound
    // drives it and plays: nothing while waiting for the first picture or without sound. The
    // video decoder measures against it whether it keeps up. Any thread; never blocks.
    std::optional<double> runningClock(double wall) const;
    // How late the last video frame handed out was, past its due time (negative: early).
    double shownLateness() const { return shownLateness_.load(); }
    // Where the outputs last reported playback (or where the last seek went), as reported.
    double reportedTime() const { return currentPlaybackTime_.load(); }
    // How long audio handed to the output takes to be heard (its device buffer), in media
    // seconds. The audio reports what it has handed on; pictures go with what is heard.
    void setOutputLatency(double seconds) { outputLatency_ = seconds; }
    bool isAudioStalled() const { return isAudioStalled_.load(); }
    bool isBackground() const { return isBackground_.load(); }
    void setBackground(bool background) { isBackground_.store(background); }

    // The media source's events.
    void tracksMade(bool hasAudio);
    // A seek has been asked for: the clock shows the target at once; the outputs move it on from
    // there.
    void seekRequested(double seconds, bool hasAudio);
    // A frame step landed on the picture of `seconds`: the clock stands there, so that picture is
    // the one due and the next is not. The sound's line is forgotten: the paused output reported
    // last where the sound stopped, and the line would hold the clock there (the pictures would
    // not come due); the seek that plays on starts it afresh.
    void standAt(double seconds);
    // Until the first picture from now on is queued, the sound waits (see firstPictureReady).
    void awaitFirstPicture();
    void trackFinished(MediaType type);
    // A picture reached the screen (the video output's report, main thread): the first one
    // after an open or a seek lets the sound start.
    void pictureShown() { firstPictureShown_.store(true); }
    // The next loop pass starts the clock again from the top.
    void restart(bool hasAudio);

  private:
    // The sound's side of nextSoundAt once the first picture is ready: takes `head` (the feed's
    // next frame, or null) when it is due, and moves the hand-over between pictures and sound.
    std::shared_ptr<MEFrame> soundFrom(const SourceTracks& tracks, SoundFeed& feed,
                                       const MEFrame* head, double wall);
    // The audio clock at `wall` as heard (output latency off), while the audio drives the clock
    // and has reported since the last seek.
    std::optional<double> heardAudioClock(double wall) const;
    // Whether the sound may start: the first picture after an open or a seek is queued (or there
    // is no video, its input has ended, or it has been waited for too long).
    bool firstPictureReady(const SourceTracks& tracks, double wall, bool seekPending);

    const std::shared_ptr<OrvOptions> options_;
    // Start in sync (firstPictureReady). Written: open, seek requests and the seek steps (set),
    // audio thread and trackFinished (cleared); read: audio thread, the feed's worker (the
    // pictures are kept in step only once the sound plays). The wait's start is stamped
    // by the audio thread's first call.
    std::atomic<bool> awaitingFirstPicture_{true};
    std::atomic<double> firstPictureWaitSince_{0};
    // When the first picture was seen queued (0: not yet), and whether a picture has reached the
    // screen since the wait began. Written: audio thread (queued), main thread (shown), the
    // wait's start (both reset); read: audio thread.
    std::atomic<double> firstPictureQueuedAt_{0};
    std::atomic<bool> firstPictureShown_{false};
    // Whether no audio drives the clock. Written: open, seek requests, the next loop pass,
    // trackFinished; read: draw thread (or the feed's worker in the background), audio thread.
    std::atomic<bool> isAudioStalled_{true};
    // Whether the sound's next frame lies ahead of the clock (sound that starts later than the
    // picture): the pictures keep the clock meanwhile. Written: audio thread, seek requests, the
    // next loop pass; read: audio and draw threads and the caller.
    std::atomic<bool> audioPending_{false};
    // No sound has gone out since the open, the last seek or loop pass: only its first frame
    // may wait, and the output's reports (of sound from before) do not move the clock. Written:
    // audio thread, seek requests, the next loop pass; read: audio thread.
    std::atomic<bool> awaitingSound_{true};
    // Where the pictures had taken the clock when late sound took it over: the clock reads no
    // less until the sound passes it (-inf: no hand-over since the last seek or loop pass).
    // Written: audio thread (the hand-over), seek requests, the next loop pass; read: caller.
    std::atomic<double> handOverFloor_{-std::numeric_limits<double>::infinity()};
    // Written: draw thread (setVideoTime), audio thread (as the sound starts waiting); read: draw
    // thread and, in the background, the feed's worker.
    std::atomic<double> videoMediaTime_;
    // A picture has been handed out since the last seek request (the queues were flushed just
    // before it): until then a picture the view shows is one it took before the seek, whose time
    // would move a clock without sound off the seek's target (a seek back by less than the
    // picture's lead would not go back at all). Written: seek requests (false), draw thread and,
    // in the background, the feed's worker (true, as a picture is handed out); read: draw thread.
    std::atomic<bool> pictureSinceSeek_{true};
    // Written: caller (the player going to or from the background); read: audio thread (whether
    // a request wakes the feed's worker), the feed's worker.
    std::atomic<bool> isBackground_{false};
    // Written: audio thread (setAudioTime), draw thread (setVideoTime, while no audio drives the
    // clock), the caller's seek request and frame steps (standAt); read: every thread.
    std::atomic<double> currentPlaybackTime_{0};
    AudioClock audioClock_;
    // Written: draw thread or, in the background, the feed's worker (each frame handed out),
    // seeks; read: the video decoding thread.
    std::atomic<double> shownLateness_{0};
    // Written: caller (the audio output's latency); read: audio and draw threads.
    std::atomic<double> outputLatency_{0};
};

}  // namespace zv
