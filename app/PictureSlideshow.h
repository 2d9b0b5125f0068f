#pragma once
// The picture window's slideshow clock: once running, it asks for the next picture when the one
// shown has stayed the interval and, for an animation, has been played to its end (an animation
// that repeats for ever: through once). The interval goes through a few steps (the keys make it
// shorter or longer) and starts again with every picture shown.
//
// Threads: main thread only. The step is asked for through the event loop, never from inside an
// animation's own signal: stepping deletes the animation.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>

#include "app/PictureAnimation.h"

namespace zv {

class PictureSlideshow : public QObject {
    Q_OBJECT

  public:
    // The intervals the keys step through, in seconds; 5 s unless the user chose another.
    static constexpr std::array<int, 10> kStepsSeconds = {1, 2, 3, 5, 8, 10, 15, 20, 30, 60};
    static constexpr int kDefaultSeconds = 5;

    explicit PictureSlideshow(QObject* parent = nullptr);

    bool isRunning() const { return running_; }
    // Starts with the picture shown now (and its animation, if it has one).
    void start(PictureAnimation* animation);
    void stop();
    // A new picture is shown: its interval starts.
    void pictureShown(PictureAnimation* animation);

    int intervalMs() const { return intervalMs_; }
    // Any interval (the keys go through kStepsSeconds; tests choose short ones).
    void setIntervalMs(int ms);
    // One step longer (+1) or shorter (-1) through kStepsSeconds; the new interval in seconds.
    int changeInterval(int direction);

  signals:
    // The picture shown has had its time: the next one is wanted.
    void stepDue();

  private:
    void stepIfDone();

    QTimer timer_;
    QPointer<PictureAnimation> animation_;
    QMetaObject::Connection animationEnded_;
    bool running_ = false;
    bool intervalOver_ = false;
    bool playedThrough_ = true;
    int intervalMs_ = kDefaultSeconds * 1000;
};

}  // namespace zv
