#pragma once
// The control bar: a horizontal row (the stack) of buttons and time labels whose texts follow two
// times. It only creates and styles its children; the owning view decides which of them are
// arranged in the row and in what order (addArrangedSubview). Children that are not arranged
// stay hidden.
//
// Labels are rewritten only when a time really changes, and a label whose text stays the same
// is not repainted, so the player layer's half-second tick costs at most one label repaint a
// second and a slider repaint when its knob moves.
//
// Threads: main thread only.
#include <QHBoxLayout>
#include <QWidget>
#include <functional>

#include "ui/TimeType.h"
#include "ui/UIButton.h"

namespace zv {

class OrvSlider;
class UILabel;

class PlayerToolBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 49;
    static constexpr int kPlayButtonWidth = 30;
    static constexpr int kDownButtonWidth = 40;
    static constexpr int kTimeFontPoints = 14;

    explicit PlayerToolBar(QWidget* parent = nullptr);
    PlayerToolBar(const QRect& frame, QWidget* parent);

    // The lettering of the time labels, and the grey of the current and total times: the
    // window's own text style, which other texts of the player views take too.
    static QFont labelFont();
    static QColor secondaryTextColour();

    // The stack's own operation; the view is shown.
    void addArrangedSubview(QWidget* view);
    void setSpacing(int spacing);
    QHBoxLayout* stackLayout() const { return stack_; }

    // Registers (target, action) on the play, browser, fullscreen and down buttons, event 4.
    void addTarget(QObject* target, UIButton::Action action);

    // Times 0, play button not selected (normal image), slider at 0 and not playable.
    void reset();

    TimeType timeType() const { return timeType_; }
    void setTimeType(TimeType type);
    double currentTime() const { return currentTime_; }
    // NaN becomes 0 and changes nothing else.
    void setCurrentTime(double seconds);
    double totalTime() const { return totalTime_; }
    void setTotalTime(double seconds);

    UIButton* downButton() const { return downButton_; }
    UILabel* timeLabel() const { return timeLabel_; }
    UILabel* currentTimeLabel() const { return currentTimeLabel_; }
    UILabel* totalTimeLabel() const { return totalTimeLabel_; }
    UILabel* dummyLabel() const { return dummyLabel_; }
    UIButton* playButton() const { return playButton_; }
    OrvSlider* timeSlider() const { return timeSlider_; }
    UIButton* browserButton() const { return browserButton_; }
    // Opens the menu of audio and subtitle tracks.
    UIButton* tracksButton() const { return tracksButton_; }
    UIButton* fullscreenButton() const { return fullscreenButton_; }

  private:
    void setUp();
    QString format(double seconds) const;
    void refreshTimeLabel();

    TimeType timeType_ = TimeType::minOrHour;
    UIButton* downButton_;
    UILabel* timeLabel_;
    UILabel* currentTimeLabel_;
    UILabel* totalTimeLabel_;
    UILabel* dummyLabel_;
    UIButton* playButton_;
    OrvSlider* timeSlider_;
    UIButton* browserButton_;
    UIButton* tracksButton_;
    UIButton* fullscreenButton_;
    double currentTime_ = 0;
    double totalTime_ = 0;
    QHBoxLayout* stack_;
};

}  // namespace zv
