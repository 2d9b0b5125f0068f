#include "app/PictureSlideshow.h"

#include <algorithm>

namespace zv {

PictureSlideshow::PictureSlideshow(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        intervalOver_ = true;
        stepIfDone();
    });
}

void PictureSlideshow::start(PictureAnimation* animation) {
    running_ = true;
    pictureShown(animation);
}

void PictureSlideshow::stop() {
    running_ = false;
    timer_.stop();
    disconnect(animationEnded_);
    animation_ = nullptr;
}

void PictureSlideshow::pictureShown(PictureAnimation* animation) {
    if (!running_) return;
    disconnect(animationEnded_);
    animation_ = animation;
    // To its end: the last play of an animation, the first of one that repeats for ever.
    auto through = [](const PictureAnimation* a) {
        return !a || a->isFinished() || (a->repeatsForever() && a->playsCompleted() > 0);
    };
    playedThrough_ = through(animation);
    if (animation) {
        // Queued: the step replaces the picture, and with it the animation sending this.
        animationEnded_ = connect(
            animation, &PictureAnimation::playEnded, this,
            [this, through] {
                if (!animation_ || !through(animation_)) return;
                playedThrough_ = true;
                stepIfDone();
            },
            Qt::QueuedConnection);
    }
    intervalOver_ = false;
    timer_.start(intervalMs_);
}

void PictureSlideshow::setIntervalMs(int ms) {
    intervalMs_ = std::max(1, ms);
    // The picture shown gets the new interval from now.
    if (running_ && !intervalOver_) timer_.start(intervalMs_);
}

int PictureSlideshow::changeInterval(int direction) {
    const int seconds = intervalMs_ / 1000;
    int chosen = seconds;
    if (direction > 0) {
        const auto longer = std::upper_bound(kStepsSeconds.begin(), kStepsSeconds.end(), seconds);
        chosen = longer != kStepsSeconds.end() ? *longer : kStepsSeconds.back();
    } else if (direction < 0) {
        const auto shorter = std::lower_bound(kStepsSeconds.begin(), kStepsSeconds.end(), seconds);
        chosen = shorter != kStepsSeconds.begin() ? *(shorter - 1) : kStepsSeconds.front();
    }
    setIntervalMs(chosen * 1000);
    return chosen;
}

void PictureSlideshow::stepIfDone() {
    if (!running_ || !intervalOver_ || !playedThrough_) return;
    intervalOver_ = false;
    // Through the event loop: whoever called this (a timer, an animation) may go with the step.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (running_) emit stepDue();
        },
        Qt::QueuedConnection);
}

}  // namespace zv
