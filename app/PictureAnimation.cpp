#include "app/PictureAnimation.h"

#include "app/ImagePyramid.h"
#include "app/PictureLoader.h"
#include "platform/dispatch/ThreadName.h"

namespace zv {

PictureAnimation::PictureAnimation(std::unique_ptr<AnimationFrames> frames, int firstDelayMs,
                                   Show show, QObject* parent)
    : QObject(parent),
      repeatsForever_(frames && frames->plays() == 0),
      show_(std::move(show)),
      frames_(std::move(frames)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PictureAnimation::due);
    thread_ = std::thread([this] {
        platform::setCurrentThreadName("PictureFrames");
        decodeLoop();
    });
    askForNext();
    timer_.start(shownDelayMs(firstDelayMs));
}

PictureAnimation::~PictureAnimation() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the decode thread cannot miss it between testing its condition
        // and falling asleep. A decode already under way is finished before the join returns.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PictureAnimation::decodeLoop() {
    // What the readers say about damaged frames goes to the log, not to stderr.
    ReaderMessages messages;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || (wanted_ && !ahead_); });
            if (stopping_) return;
            wanted_ = false;
        }
        std::optional<ShownFrame> frame = decodeNext();
        const bool more = frame.has_value();
        {
            std::lock_guard lock(mutex_);
            if (more)
                ahead_ = std::move(frame);
            else
                ended_ = true;
        }
        // Also posted at the end of the frames: if the last delay has already run out, only this
        // call makes the main thread notice.
        QMetaObject::invokeMethod(
            this, [this] { frameReady(); }, Qt::QueuedConnection);
        if (!more) return;
    }
}

std::optional<PictureAnimation::ShownFrame> PictureAnimation::decodeNext() {
    std::optional<AnimationFrames::Frame> frame = frames_->next();
    if (!frame) {
        // The end of a play: another one if the file asks for it. A play of one frame (the rest
        // did not decode) is a still.
        ++playsDone_;
        const int plays = frames_->plays();
        // With plays() at 2, the first end gives playsDone_ 1 and rewinds, the second gives 2 and
        // stops; 0 or less sets no limit.
        if (framesThisPlay_ < 2 || (plays > 0 && playsDone_ >= plays) || !frames_->rewind())
            return std::nullopt;
        framesThisPlay_ = 0;
        nextIndex_ = 0;
        frame = frames_->next();
        if (!frame) return std::nullopt;
    }
    auto picture = ImagePyramid::make(toDisplayColours(std::move(frame->image)));
    if (!picture) return std::nullopt;
    ShownFrame shown{std::move(picture), nextIndex_, shownDelayMs(frame->delayMs)};
    ++nextIndex_;
    ++framesThisPlay_;
    return shown;
}

void PictureAnimation::askForNext() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_all();
}

void PictureAnimation::due() {
    isDue_ = true;
    showAhead();
}

void PictureAnimation::frameReady() { showAhead(); }

void PictureAnimation::showAhead() {
    if (!isDue_ || finished_) return;
    std::optional<ShownFrame> frame;
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        frame.swap(ahead_);
        ended = ended_;
    }
    if (!frame) {
        // Late: shown when it is decoded. Or the end: the last frame stays.
        if (ended) {
            finished_ = true;
            ++playsCompleted_;
            emit playEnded();
            emit finished();
        }
        return;
    }
    isDue_ = false;
    // The first frame again: the play before has been shown to its end.
    if (frame->index == 0) {
        ++playsCompleted_;
        emit playEnded();
    }
    ++framesShown_;
    show_(*frame);
    emit frameShown(frame->index, frame->delayMs);
    askForNext();
    timer_.start(frame->delayMs);
}

}  // namespace zv
