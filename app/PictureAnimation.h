#pragma once
// Plays an animated picture: each frame stays for the delay the file gives it (a delay of 10 ms
// or less stays 100 ms, as browsers show it), the whole animation plays as often as the file
// says, and the last frame stays when it ends. Playing stops when the object goes.
//
// Threads: the main thread owns the object, its timer and the frame shown. One decode thread
// ("PictureFrames") decodes the next frame while the current one is shown, so a large frame never
// holds up the window, and memory holds the shown frame and at most one more. They share, under
// mutex_: ahead_ (the frame decoded ahead, written by the decode thread, taken by main), wanted_
// (main asks for a frame), ended_ (decode thread: no more frames) and stopping_ (main, at
// destruction). The decode thread tells main a frame is ready with a queued call to this object.
#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/AnimationFrames.h"

namespace zv {

class ImagePyramid;

class PictureAnimation : public QObject {
    Q_OBJECT

  public:
    // Delays of this many ms or less are shown this long instead: files that ask for 0 mean
    // "as fast as possible", and browsers settled on 100 ms for them.
    static constexpr int kShortDelayMs = 10;
    static constexpr int kShortDelayShownMs = 100;
    static int shownDelayMs(int fileDelayMs) {
        return fileDelayMs <= kShortDelayMs ? kShortDelayShownMs : fileDelayMs;
    }

    struct ShownFrame {
        std::shared_ptr<const ImagePyramid> picture;
        int index = 0;    // in the file, from 0
        int delayMs = 0;  // how long it stays (clamped)
    };
    // Called on the main thread with every frame to show after the first.
    using Show = std::function<void(const ShownFrame&)>;

    // `frames` has given the first frame (shown by the caller, with the file's `firstDelayMs`).
    PictureAnimation(std::unique_ptr<AnimationFrames> frames, int firstDelayMs, Show show,
                     QObject* parent = nullptr);
    ~PictureAnimation() override;  // stops the decode thread and waits for it

    bool isFinished() const { return finished_; }
    // Frames shown so far, the first included.
    int framesShown() const { return framesShown_; }
    // Plays shown to their end so far (the last frame has stayed its time), the last one too.
    int playsCompleted() const { return playsCompleted_; }
    // The file asks for the animation to be played again and again, never finishing.
    bool repeatsForever() const { return repeatsForever_; }

  signals:
    // The frame `index` is now shown and stays `delayMs`.
    void frameShown(int index, int delayMs);
    // A play ended: its last frame has stayed its time (before finished() for the last play).
    void playEnded();
    // The last play ended; the last frame stays.
    void finished();

  private:
    void decodeLoop();
    // Decode thread: the frame after the last one decoded, across plays; none at the end.
    std::optional<ShownFrame> decodeNext();
    // Main thread: the frame due is shown once it is decoded.
    void due();
    void frameReady();
    void showAhead();
    void askForNext();

    // Main thread only.
    QTimer timer_;
    bool isDue_ = false;
    bool finished_ = false;
    int framesShown_ = 1;
    int playsCompleted_ = 0;
    bool repeatsForever_ = false;  // read from the file before the decode thread starts
    Show show_;

    // Decode thread only (after construction).
    std::unique_ptr<AnimationFrames> frames_;
    int nextIndex_ = 1;
    int framesThisPlay_ = 1;
    int playsDone_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<ShownFrame> ahead_;  // guarded by mutex_
    bool wanted_ = false;              // guarded by mutex_
    bool ended_ = false;               // guarded by mutex_
    bool stopping_ = false;            // guarded by mutex_
    std::thread thread_;
};

}  // namespace zv
