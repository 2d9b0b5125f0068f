/*
 * Builds the row's buttons, labels and slider once, then turns two stored times into label texts
 * and a slider position. The constructor hides the children, setUp() styles them, and
 * addArrangedSubview() later shows the ones its caller places. The setters for the times and the
 * time type return early when the value is unchanged. Otherwise they store it first and then
 * rewrite the texts, because format() reads the stored type and total.
 */
#include "ui/PlayerToolBar.h"

#include <cmath>

#include "ui/OrvSlider.h"
#include "ui/PlayerButtonType.h"
#include "ui/UILabel.h"

namespace zv {

namespace {
const QColor kTimeGrey = QColor::fromRgbF(155 / 255.0f, 155 / 255.0f, 155 / 255.0f, 1.0f);
const QColor kSliderFill = QColor::fromRgbF(0.0f, 164 / 255.0f, 1.0f, 1.0f);

// "HelveticaNeue-Medium" where installed, else the desktop's sans serif at medium weight.
QFont timeFont() {
    QFont font(QStringLiteral("HelveticaNeue-Medium"));
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({QStringLiteral("HelveticaNeue-Medium"), QStringLiteral("Helvetica Neue"),
                      QStringLiteral("sans-serif")});
    font.setWeight(QFont::Medium);
    font.setPointSize(PlayerToolBar::kTimeFontPoints);
    return font;
}
}  // namespace

QFont PlayerToolBar::labelFont() { return timeFont(); }

QColor PlayerToolBar::secondaryTextColour() { return kTimeGrey; }

PlayerToolBar::PlayerToolBar(QWidget* parent) : PlayerToolBar(QRect(), parent) {}

// Each child gets this widget as its parent, so Qt deletes it with the bar and the plain pointers
// need no cleanup.
PlayerToolBar::PlayerToolBar(const QRect& frame, QWidget* parent)
    : QWidget(parent),
      downButton_(new UIButton(this)),
      timeLabel_(new UILabel(this)),
      currentTimeLabel_(new UILabel(this)),
      totalTimeLabel_(new UILabel(this)),
      dummyLabel_(new UILabel(this)),
      playButton_(new UIButton(this)),
      timeSlider_(new OrvSlider(this)),
      browserButton_(new UIButton(this)),
      tracksButton_(new UIButton(this)),
      fullscreenButton_(new UIButton(this)),
      stack_(new QHBoxLayout(this)) {
    setGeometry(frame);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
    // Nothing is arranged yet: every child waits hidden for its owner's choice.
    for (QWidget* child : std::initializer_list<QWidget*>{
             downButton_, timeLabel_, currentTimeLabel_, totalTimeLabel_, dummyLabel_, playButton_,
             timeSlider_, browserButton_, tracksButton_, fullscreenButton_})
        child->hide();
    setUp();
}

void PlayerToolBar::setUp() {
    // The stack fills its width: the empty dummy label takes what the others leave.
    dummyLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    playButton_->setTag(int(PlayerButtonType::play));
    playButton_->setImage(UIImage::named("toolbar_ic_play"), State::normal());
    // Selected means that playback is running, so the button then offers pause.
    // PlayerView::handleButton() relies on the same meaning when it chooses between pause() and
    // play().
    playButton_->setImage(UIImage::named("toolbar_ic_pause"), State::selected());

    const QFont font = timeFont();
    for (UILabel* label : {currentTimeLabel_, totalTimeLabel_}) {
        label->setTextColor(kTimeGrey);
        label->setFont(font);
        // format() reads timeType_ and totalTime_ here; their in-class initialisers have already
        // run, so the first text is a zero time in the minOrHour form.
        label->setText(format(0));
    }
    timeLabel_->setTextColor(Qt::white);
    timeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    timeLabel_->setFont(font);
    timeLabel_->setText(format(0) + QStringLiteral(" / ") + format(0));

    timeSlider_->setMinimumFloatValue(0);
    timeSlider_->setTrackFillColor(kSliderFill);

    browserButton_->setTag(int(PlayerButtonType::browser));
    browserButton_->setImage(UIImage::named("magnify"), State::normal());
    // No tag of its own: the player views connect it to their track menu.
    tracksButton_->setImage(UIImage::named("toolbar_tracks"), State::normal());
    tracksButton_->setObjectName(QStringLiteral("tracksButton"));
    fullscreenButton_->setTag(int(PlayerButtonType::fullscreen));
    fullscreenButton_->setImage(UIImage::named("OrvPlayer_portialscreen"), State::normal());
    downButton_->setImage(UIImage::named("down"), State::normal());
    downButton_->setTag(int(PlayerButtonType::down));

    playButton_->setFixedWidth(kPlayButtonWidth);
    setFixedHeight(kHeight);
    downButton_->setFixedWidth(kDownButtonWidth);
    // The time slider reports only when let go (OrvSlider keeps tracking off).
}

void PlayerToolBar::addArrangedSubview(QWidget* view) {
    stack_->addWidget(view);
    // The constructor hid the bar's children explicitly and a layout gives hidden widgets no room,
    // so a child would not appear without this.
    view->show();
}

void PlayerToolBar::setSpacing(int spacing) { stack_->setSpacing(spacing); }

void PlayerToolBar::addTarget(QObject* target, UIButton::Action action) {
    // The action is copied into each registration, not moved, since four buttons share it. The
    // tracks button is left out: without a tag, a shared action could not tell what it stands for.
    for (UIButton* button : {playButton_, browserButton_, fullscreenButton_, downButton_})
        button->addTarget(target, action, ControlEvent::event4);
}

void PlayerToolBar::reset() {
    setCurrentTime(0);
    setTotalTime(0);
    playButton_->setSelected(false);
    // Needed even after setCurrentTime(0), which returns before it reaches the slider when the
    // stored time is already 0.
    timeSlider_->setFloatValue(0);
    timeSlider_->setPlayable(false);
}

// The total goes along with whichever time is formatted, so a text may depend on it. That is why
// setTotalTime() rewrites the current time's label too.
QString PlayerToolBar::format(double seconds) const {
    return QString::fromStdString(formatTime(timeType_, seconds, totalTime_));
}

void PlayerToolBar::refreshTimeLabel() {
    timeLabel_->setTextIfChanged(format(currentTime_) + QStringLiteral(" / ") + format(totalTime_));
}

void PlayerToolBar::setTimeType(TimeType type) {
    if (type == timeType_) return;
    timeType_ = type;
    currentTimeLabel_->setTextIfChanged(format(currentTime_));
    totalTimeLabel_->setTextIfChanged(format(totalTime_));
    refreshTimeLabel();
}

void PlayerToolBar::setCurrentTime(double seconds) {
    // NaN is unequal even to itself, so it would get past the equality test below on each call; it
    // has to be caught first.
    if (std::isnan(seconds)) {
        currentTime_ = 0;
        return;
    }
    if (seconds == currentTime_) return;
    currentTime_ = seconds;
    currentTimeLabel_->setTextIfChanged(format(seconds));
    refreshTimeLabel();
    timeSlider_->setFloatValue(float(seconds));
}

void PlayerToolBar::setTotalTime(double seconds) {
    if (std::isnan(seconds)) {
        totalTime_ = 0;
        return;
    }
    if (seconds == totalTime_) return;
    // Stored before the texts are made, because format() takes the total from this field for both
    // labels.
    totalTime_ = seconds;
    totalTimeLabel_->setTextIfChanged(format(seconds));
    currentTimeLabel_->setTextIfChanged(format(currentTime_));
    refreshTimeLabel();
    // The slider's range is in seconds, from 0 to the total, so a position on it is a playback
    // time. With a total of 5400 the middle of the track stands for 2700.
    timeSlider_->setMaximumFloatValue(float(seconds));
}

}  // namespace zv
