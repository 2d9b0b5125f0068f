/*
 * Builds the player's controls over the video layer and ties them to it: buttons, slider and menus
 * act on the layer's player, and the layer's state changes decide which controls are seen. Delayed
 * work (hiding the controls and the badge, showing the loading indicator, checking the loop) goes
 * through one replaceable scheduler, whose returned cancel function is kept in a member; a set
 * member means that work is pending. Callbacks clear their member first and hold a guarded
 * pointer, as the view may be gone by then. A change of resource drops the loop and the chapters,
 * and the ready state brings the new film's chapters, subtitle inset and hover preview.
 */
#include "ui/VideoPlayerView.h"

#include <QActionGroup>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/model/MediaPlayerTrack.h"
#include "platform/desktop/NowPlayingInfoCenter.h"
#include "player/MediaPlayerProtocol.h"
#include "ui/BadgeView.h"
#include "ui/DisplayModeButton.h"
#include "ui/LanguageNames.h"
#include "ui/LayerContainerView.h"
#include "ui/OrvSlider.h"
#include "ui/PlaybackRateButton.h"
#include "ui/PlaybackRates.h"
#include "ui/PlayerHost.h"
#include "ui/PlayerToolBar.h"
#include "ui/SeekView.h"
#include "ui/SliderPreviewView.h"
#include "ui/TimeType.h"
#include "ui/UIActivityIndicatorView.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UIView.h"

namespace zv {

namespace {
constexpr int kToolBarLeft = 10;
constexpr int kToolBarRight = 15;
constexpr int kSliderInset = 15;
constexpr int kToolBarSpacing = 10;
constexpr int kSmallButtonWidth = 30;  // browser and fullscreen: with down, 120 px at the right
constexpr int kLoadingIndicatorFrame = 30;
constexpr double kReplayCornerRadius = 32;
constexpr int kReplayFontPixels = 16;
// 0.5 * 255 is 127.5, which the conversion cuts to an alpha of 127.
const QColor kMaskBlack(0, 0, 0, int(0.5 * 255));
const QColor kReplayBackground(0, 0, 0, int(0.5 * 255));
}  // namespace

// One set of defaults serves all views. rearmAutoHide() reads the hide delay each time it runs, so
// a changed value counts from the next rearm on.
VideoPlayerViewDefaults& VideoPlayerView::defaults() {
    static VideoPlayerViewDefaults defaults;
    return defaults;
}

VideoPlayerView::VideoPlayerView(QWidget* parent) : VideoPlayerView(QRect(), parent) {}

// The base class is constructed first, so its toolbar and slider already exist when the hover
// preview is given the slider. The preview is a child of this view rather than of the bottom mask,
// so it can stand above the mask's edge.
VideoPlayerView::VideoPlayerView(const QRect& frame, QWidget* parent)
    : PlayerView(frame, parent),
      bottomMaskView_(new LayerContainerView(this)),
      topMaskView_(new LayerContainerView(this)),
      loadingIndector_(new UIActivityIndicatorView(
          QRect(0, 0, kLoadingIndicatorFrame, kLoadingIndicatorFrame), this)),
      seekToView_(new SeekView(this)),
      replayButton_(new UIButton(this)),
      badgeView_(new BadgeView(this)),
      musicView_(new MusicView(this)),
      sliderPreview_(new SliderPreviewView(*toolBar().timeSlider(), this)),
      scheduler_(mainThreadDelayScheduler()) {
    setupUIComponents();
    connect(&playerLayer(), &OrvPlayerLayer::soundChanged, this, &VideoPlayerView::soundChanged);
    connect(&playerLayer(), &OrvPlayerLayer::rateChanged, this, &VideoPlayerView::rateChanged);
}

// Each pending callback is cancelled here, so the scheduler keeps no work for a view that is gone.
VideoPlayerView::~VideoPlayerView() {
    cancelDelayItem();
    if (cancelLoopCheck_) cancelLoopCheck_();
    if (cancelBadgeHide_) cancelBadgeHide_();
    if (cancelLoadingShow_) cancelLoadingShow_();
}

// The cancel functions belong to the scheduler that returned them, so they are called before it is
// replaced. Both schedule functions return early while their member is set; emptying it by
// std::exchange is what lets them ask the new scheduler.
void VideoPlayerView::setDelayScheduler(DelayScheduler scheduler) {
    cancelDelayItem();
    if (cancelBadgeHide_) std::exchange(cancelBadgeHide_, nullptr)();
    // A show pending on the old clock is asked for again on the new one.
    const bool showPending = static_cast<bool>(cancelLoadingShow_);
    if (showPending) std::exchange(cancelLoadingShow_, nullptr)();
    const bool loopChecked = static_cast<bool>(cancelLoopCheck_);
    if (loopChecked) std::exchange(cancelLoopCheck_, nullptr)();
    scheduler_ = std::move(scheduler);
    if (showPending) scheduleLoadingIndicator();
    if (loopChecked) scheduleLoopCheck();
}

// Order matters here: raise() puts a widget above its siblings, so the later a child is raised,
// the higher it lies. The arranged controls must also be in the toolbar before the two extra
// buttons look for their places among them.
void VideoPlayerView::setupUIComponents() {
    // 1. The layer fills the view; black behind the picture.
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    // 2. The masks: clear at the middle of the view, half black at its edges.
    topMaskView_->setGradientLayer({{Qt::transparent, kMaskBlack}, {0, 0}, {0, 1}});
    bottomMaskView_->setGradientLayer({{Qt::transparent, kMaskBlack}, {0, 1}, {0, 0}});
    // The music view lies right over the layer, under everything else; hidden while films play.
    musicView_->hide();
    musicView_->raise();
    // 3. The loading indicator: hidden and still until buffering lasts a moment.
    uiview::setHidden(*loadingIndector_, true);
    loadingIndector_->stopAnimating();
    loadingIndector_->raise();
    // 4. The toolbar lives in the bottom mask.
    PlayerToolBar& bar = toolBar();
    bar.setParent(bottomMaskView_);
    // setParent() hides a widget, so it has to be shown again after the move; the slider below
    // needs the same.
    bar.show();
    bar.timeSlider()->setDelegate(sliderDelegate());
    // 5. The seek badge.
    seekToView_->raise();
    // 6. The centre button.
    uiview::setCornerRadius(*replayButton_, kReplayCornerRadius);
    QFont font = replayButton_->font();
    font.setPixelSize(kReplayFontPixels);
    replayButton_->setFont(font);
    uiview::setBackgroundColor(*replayButton_, kReplayBackground);
    replayButton_->setImage(UIImage::named("OrvPlayer_play"), State::normal());
    replayButton_->setImage(UIImage::named("OrvPlayer_replay"), State::selected());
    // Stored under event 4 because a UIButton falls back to that event when nothing is stored
    // under event 1.
    replayButton_->addTarget(
        this, [this](UIButton& button) { onButtonPressed(button); }, ControlEvent::event4);
    replayButton_->setTag(int(PlayerButtonType::replay));
    replayButton_->raise();
    // 7. The masks above everything else but the badge, which the top mask would darken.
    topMaskView_->raise();
    bottomMaskView_->raise();
    badgeView_->raise();
    // Raised last, so the hover box lies over the masks and the badge.
    sliderPreview_->raise();
    // 8. The controls in the toolbar, and the layout.
    for (UIButton* button :
         {bar.playButton(), bar.browserButton(), bar.tracksButton(), bar.fullscreenButton()})
        button->setTintColor(QColor(Qt::white));
    bar.tracksButton()->setFixedWidth(kSmallButtonWidth);
    bar.tracksButton()->addTarget(
        this, [this](UIButton&) { showTrackMenu(); }, ControlEvent::event4);
    // The slider leaves the toolbar's row and becomes a child of the mask, above the bar; from
    // here on layoutSubviews() sets its geometry by hand.
    bar.timeSlider()->setParent(bottomMaskView_);
    bar.timeSlider()->show();
    bar.setSpacing(kToolBarSpacing);
    bar.browserButton()->setFixedWidth(kSmallButtonWidth);
    bar.fullscreenButton()->setFixedWidth(kSmallButtonWidth);
    for (QWidget* view : std::initializer_list<QWidget*>{
             bar.playButton(), bar.timeLabel(), bar.dummyLabel(), bar.browserButton(),
             bar.tracksButton(), bar.fullscreenButton(), bar.downButton()})
        bar.addArrangedSubview(view);
    // The display-mode entry (Plane, 360°, VR, VR box) after the time, so the buttons at the
    // right keep their places.
    displayModeButton_ = new DisplayModeButton(playerLayer(), &bar);
    // The dummy label must already be in the layout: for a missing widget indexOf() gives -1, and
    // inserting at a negative index appends at the end.
    bar.stackLayout()->insertWidget(bar.stackLayout()->indexOf(bar.dummyLabel()),
                                    displayModeButton_);
    displayModeButton_->show();
    // The speed entry right beside the time.
    rateButton_ = new PlaybackRateButton(playerLayer(), &bar);
    // Inserted after the display-mode button but in front of it. The row then reads play, time,
    // speed, display mode, dummy label, browser, tracks, fullscreen, down.
    bar.stackLayout()->insertWidget(bar.stackLayout()->indexOf(bar.timeLabel()) + 1, rateButton_);
    rateButton_->show();
    layoutSubviews();
}

void VideoPlayerView::resizeEvent(QResizeEvent* event) {
    PlayerView::resizeEvent(event);
    layoutSubviews();
}

// Computes every position from the current size and from whether music shows, and keeps nothing
// between calls, so it can be run again at will. Besides a resize, a change of music and the
// fading of the controls call it.
void VideoPlayerView::layoutSubviews() {
    const int w = width();
    const int h = height();
    playerLayer().setGeometry(0, 0, w, h);
    musicView_->setGeometry(0, 0, w, h);
    topMaskView_->setGeometry(0, 0, w, kMaskHeight);
    // Music: the controls sit beside the cover, under the title and the artist, so neither the
    // mask nor the time lies over the cover.
    const int controlsLeft =
        isShowingMusic() ? std::min(musicView_->coverSquare().right() + 1, w) : 0;
    // QRect::right() is the last column inside the rectangle, hence the + 1 above. A cover over
    // columns 0 to 299 in a view 800 wide puts the controls at 300 and leaves them 500.
    const int controlsWidth = w - controlsLeft;
    bottomMaskView_->setGeometry(controlsLeft, h - kMaskHeight, controlsWidth, kMaskHeight);
    const int barTop = kMaskHeight - PlayerToolBar::kHeight;
    toolBar().setGeometry(kToolBarLeft, barTop,
                          std::max(0, controlsWidth - kToolBarLeft - kToolBarRight),
                          PlayerToolBar::kHeight);
    // Placed in the mask's coordinates, directly on top of the toolbar. Controls 500 wide give a
    // slider of 500 - 30 = 470; the max keeps a very narrow view from giving a negative width.
    toolBar().timeSlider()->setGeometry(kSliderInset, barTop - kSliderHeight,
                                        std::max(0, controlsWidth - 2 * kSliderInset),
                                        kSliderHeight);
    const auto centred = [w, h](QWidget& view, int vw, int vh) {
        view.setGeometry((w - vw) / 2, (h - vh) / 2, vw, vh);
    };
    centred(*loadingIndector_, UIActivityIndicatorView::kSide, UIActivityIndicatorView::kSide);
    centred(*seekToView_, kSeekViewWidth, kSeekViewHeight);
    centred(*replayButton_, kReplayButtonSide, kReplayButtonSide);
    placeBadge();
}

// Right-aligned by the badge's own width, so it must run after a change of text as well as after a
// resize.
void VideoPlayerView::placeBadge() {
    badgeView_->move(width() - badgeView_->width() - kBadgeMargin, kBadgeMargin);
}

// --- badges ---

void VideoPlayerView::showBadge(const QString& text) {
    badgeView_->setText(text);
    placeBadge();
    uiview::setHidden(*badgeView_, false);
    // A badge still showing gives up its old hide, so the new text gets its full time instead of
    // what was left of the last one.
    if (cancelBadgeHide_) std::exchange(cancelBadgeHide_, nullptr)();
    QPointer<VideoPlayerView> self(this);
    cancelBadgeHide_ = scheduler_(kBadgeSeconds, [self] {
        if (!self) return;
        // The callback has run, so its cancel function is dropped; a later badge must not call it.
        self->cancelBadgeHide_ = nullptr;
        uiview::setHidden(*self->badgeView_, true);
    });
}

void VideoPlayerView::soundChanged(float volume, bool muted) {
    PlayerHost& host = PlayerHost::shared();
    if (muted) {
        showBadge(QString::fromStdString(host.localizedString("Badge.muted")));
        return;
    }
    // The volume is limited to 0..1 and rounded: 0.456 reads 46, and a value above 1 reads 100.
    const int percent = int(std::lround(std::clamp(volume, 0.0f, 1.0f) * 100));
    showBadge(QString::fromStdString(host.localizedString("Badge.volume")).arg(percent));
}

void VideoPlayerView::rateChanged(float rate) {
    // "1.5" here, "1,5" under a German locale; a whole rate without decimals.
    const QString value = QLocale().toString(double(rate), 'g', 3);
    showBadge(
        QString::fromStdString(PlayerHost::shared().localizedString("Badge.rate")).arg(value));
}

// --- speed ---

void VideoPlayerView::stepRate(int direction) {
    const auto& player = playerLayer().player();
    if (!player) return;
    // No badge is shown here: the layer's rateChanged signal does that, so a rate set elsewhere
    // through the layer is announced in the same way.
    playerLayer().setPlaybackRate(PlaybackRates::next(player->playbackRate(), direction));
}

void VideoPlayerView::resetRate() {
    if (playerLayer().player()) playerLayer().setPlaybackRate(PlaybackRates::kNormal);
}

// --- tracks ---

namespace {
QString languageName(const std::string& language) {
    return LanguageNames::nameOf(QString::fromStdString(language));
}

QString localized(const char* key) {
    return QString::fromStdString(PlayerHost::shared().localizedString(key));
}

// The first enabled track in list order, or null when none is enabled.
std::shared_ptr<MediaPlayerTrack> enabledOf(
    const std::vector<std::shared_ptr<MediaPlayerTrack>>& tracks) {
    for (auto& t : tracks)
        if (t->isEnabled()) return t;
    return nullptr;
}
}  // namespace

// Avoids saying the same thing twice. If the code "eng" is named "English", a track called "eng",
// "English" or nothing reads "English", while one called "Commentary" reads "English –
// Commentary". Without a language the track's own name is used, even when it is empty.
QString VideoPlayerView::trackLabel(const MediaPlayerTrack& track) {
    const QString name = QString::fromStdString(track.name());
    const auto language = track.language();
    if (!language) return name;
    const QString languageText = languageName(*language);
    if (name.isEmpty() || name == QString::fromStdString(*language) || name == languageText)
        return languageText;
    return languageText + QStringLiteral(" – ") + name;
}

// Lists the audio tracks, the subtitle tracks with an off entry, and the chapters if there are
// any. The menu is built anew each time, so the check marks reflect the player's state at opening.
// Track entries go through runCommand(), chapters directly to goToChapter().
void VideoPlayerView::showTrackMenu() {
    const auto& player = playerLayer().player();
    if (!player) return;
    if (trackMenu_) trackMenu_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("trackMenu"));
    trackMenu_ = menu;
    const auto add = [&](MediaType type, const char* title) {
        menu->addSection(localized(title));
        // One group per section makes its entries exclude each other, while an audio and a
        // subtitle entry can be checked side by side.
        auto* group = new QActionGroup(menu);
        const auto tracks = player->tracks(type);
        // The entries run the window's commands ("set aid 2", "set sid no"), as keys may.
        const QString property =
            type == MediaType::audio ? QStringLiteral("aid") : QStringLiteral("sid");
        for (size_t i = 0; i < tracks.size(); ++i) {
            const auto& track = tracks[i];
            QAction* action = menu->addAction(trackLabel(*track));
            action->setCheckable(true);
            action->setChecked(track->isEnabled());
            // Tracks that cannot be played stay in the list, greyed out; leaving them out would
            // shift the numbers that selectTrack() counts by.
            action->setEnabled(track->isPlayable());
            group->addAction(action);
            // Captures the position, not the track, and numbers from 1: the third audio entry runs
            // "set aid 3". The number is looked up in the player's list again when the entry is
            // chosen.
            connect(action, &QAction::triggered, this, [this, property, i] {
                runCommand(QStringLiteral("set %1 %2").arg(property).arg(i + 1));
            });
        }
        if (type == MediaType::subtitle) {
            QAction* off = menu->addAction(localized("Tracks.off"));
            off->setCheckable(true);
            off->setChecked(!enabledOf(tracks));
            group->addAction(off);
            connect(off, &QAction::triggered, this,
                    [this] { runCommand(QStringLiteral("set sid no")); });
        }
    };
    add(MediaType::audio, "Tracks.audio");
    add(MediaType::subtitle, "Tracks.subtitles");
    const auto chapters = player->chapters();
    if (!chapters.empty()) {
        menu->addSection(localized("Tracks.chapters"));
        auto* group = new QActionGroup(menu);
        const auto current = chapterAt(player->currentPlaybackTime());
        for (size_t i = 0; i < chapters.size(); ++i) {
            const QString title = QString::fromStdString(chapters[i].title);
            QAction* action =
                menu->addAction(title.isEmpty() ? chapterText(i, chapters.size(), {}) : title);
            action->setCheckable(true);
            // Before the first chapter the optional is empty and equals no index, so no entry is
            // checked.
            action->setChecked(current == i);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, i] { goToChapter(i); });
        }
    }
    UIButton* button = toolBar().tracksButton();
    // Above the button: the toolbar lies at the bottom of the picture.
    const QSize size = menu->sizeHint();
    // The menu is not on screen yet, so its height comes from the size hint. With the button's top
    // at 900 and a hint of 300, the menu opens at 600.
    menu->popup(button->mapToGlobal(QPoint(0, 0)) - QPoint(0, size.height()));
    rearmAutoHide();
}

// Takes lines of exactly three words starting with "set". "set aid 2" picks the second audio
// track; in "set sid no" the last word is no number and becomes 0, which selectTrack() reads as
// off for subtitles. The result tells that the line was understood, not that a track changed.
bool VideoPlayerView::runCommand(const QString& line) {
    // Without a command table (MacVideoPlayerView has the movie window's) the menu's two
    // commands are done here.
    const QStringList words = line.split(QLatin1Char(' '));
    if (words.size() != 3 || words[0] != QLatin1String("set")) return false;
    const MediaType type =
        words[1] == QLatin1String("aid") ? MediaType::audio : MediaType::subtitle;
    bool ok = false;
    const int number = words[2].toInt(&ok);
    selectTrack(type, ok ? number : 0);
    return true;
}

// Numbers count from 1 in the player's own list, unplayable tracks included, just as the menu
// numbers them. 0 turns subtitles off; for audio it does nothing, and a number past the end is
// ignored.
void VideoPlayerView::selectTrack(MediaType type, int number) {
    const auto& player = playerLayer().player();
    if (!player) return;
    const auto tracks = player->tracks(type);
    if (number >= 1 && size_t(number) <= tracks.size())
        chooseTrack(tracks[size_t(number) - 1], type);
    else if (number == 0 && type == MediaType::subtitle)
        chooseTrack(nullptr, MediaType::subtitle);
}

// The menu's and the keys' choices meet here, so the player, the badge and the trackChosen signal
// stay in step. A null track means off for subtitles and is ignored for audio; an unplayable track
// changes nothing.
void VideoPlayerView::chooseTrack(const std::shared_ptr<MediaPlayerTrack>& track, MediaType type) {
    const auto& player = playerLayer().player();
    if (!player) return;
    if (type == MediaType::subtitle && !track) {
        player->deselectSubtitles();
        showBadge(localized("Badge.subtitles").arg(localized("Tracks.off")));
        emit trackChosen(type, nullptr);
        return;
    }
    if (!track || !track->isPlayable()) return;
    player->select(track);
    emit trackChosen(type, track);
    // Visibility is separate from the selection, so subtitles hidden earlier would stay unseen
    // after a new track was picked.
    if (type == MediaType::subtitle && !player->subtitlesVisible())
        player->setSubtitlesVisible(true);
    showBadge(localized(type == MediaType::audio ? "Badge.audio" : "Badge.subtitles")
                  .arg(trackLabel(*track)));
}

// Steps through the playable tracks and then off: with tracks A and B the order is off, A, B, off.
// With no playable track the next one is null as well, and the badge says off.
void VideoPlayerView::cycleSubtitles() {
    const auto& player = playerLayer().player();
    if (!player) return;
    std::vector<std::shared_ptr<MediaPlayerTrack>> tracks;
    for (auto& t : player->tracks(MediaType::subtitle))
        if (t->isPlayable()) tracks.push_back(t);
    const auto current = enabledOf(tracks);
    auto it = std::find(tracks.begin(), tracks.end(), current);
    std::shared_ptr<MediaPlayerTrack> next;
    if (!current)
        next = tracks.empty() ? nullptr : tracks.front();
    else if (it != tracks.end() && it + 1 != tracks.end())
        next = *(it + 1);
    chooseTrack(next, MediaType::subtitle);
}

// Audio has no off step, so the last track is followed by the first. With a single track nothing
// is switched and the badge just names it.
void VideoPlayerView::cycleAudio() {
    const auto& player = playerLayer().player();
    if (!player) return;
    const auto tracks = player->tracks(MediaType::audio);
    if (tracks.size() < 2) {
        if (tracks.size() == 1) showBadge(localized("Badge.audio").arg(trackLabel(*tracks[0])));
        return;
    }
    const auto current = enabledOf(tracks);
    auto it = std::find(tracks.begin(), tracks.end(), current);
    // The first track is also taken when none is enabled, because the search for a null track ends
    // at end().
    const auto next = (it == tracks.end() || it + 1 == tracks.end()) ? tracks.front() : *(it + 1);
    chooseTrack(next, MediaType::audio);
}

// Changes the visibility and leaves the chosen track selected, so showing the subtitles again
// brings back the same one.
void VideoPlayerView::toggleSubtitles() {
    const auto& player = playerLayer().player();
    if (!player) return;
    const bool visible = !player->subtitlesVisible();
    player->setSubtitlesVisible(visible);
    showBadge(localized(visible ? "Badge.subtitlesShown" : "Badge.subtitlesHidden"));
}

void VideoPlayerView::changeSubtitleDelay(double seconds) {
    const auto& player = playerLayer().player();
    if (!player) return;
    // Kept on whole milliseconds, so that repeated steps come back to exactly 0.
    const double delay = std::round((player->subtitleDelay() + seconds) * 1000) / 1000;
    player->setSubtitleDelay(delay);
    showBadge(localized("Badge.subtitleDelay").arg(int(std::lround(delay * 1000))));
}

// Lifts the subtitles by the height of the bottom mask while the controls show. It runs when the
// controls change and again when a film is ready, since that film's player has not been told yet.
void VideoPlayerView::applySubtitleInset() {
    if (const auto& player = playerLayer().player())
        player->setSubtitleBottomInset(isMaskShow_ ? kMaskHeight : 0);
}

// --- music ---

void VideoPlayerView::showMusic(const std::optional<MusicInfo>& music) {
    if (music) musicView_->setInfo(*music);
    // Must come before the layout and the preview update below, since both ask isShowingMusic(),
    // which reads this flag.
    musicView_->setVisible(music.has_value());
    // Nothing plays in the layer's video while music shows (the cover is not decoded as a
    // picture): hidden, it takes no part in the window's drawing.
    playerLayer().setVisible(!music.has_value());
    // Music has no picture to fill a screen, to view as a sphere or to put subtitles on: its
    // control bar keeps play, time, speed, browse and save. The top mask darkens nothing of
    // use there and would dim the title.
    PlayerToolBar& bar = toolBar();
    for (QWidget* filmOnly : std::initializer_list<QWidget*>{
             bar.fullscreenButton(), bar.tracksButton(), displayModeButton_})
        filmOnly->setVisible(!music);
    // The hidden flag is independent of the alpha, so the fades in setMaskShow() cannot bring the
    // top mask back while music shows.
    uiview::setHidden(*topMaskView_, music.has_value());
    layoutSubviews();
    updateSliderPreviewMedia();
}

// Asks for the widget's own flag rather than isVisible(), which would also be false while the
// window itself is not shown.
bool VideoPlayerView::isShowingMusic() const { return !musicView_->isHidden(); }

// --- controls shown and hidden ---

void VideoPlayerView::setMaskShow(bool show) {
    isMaskShow_ = show;
    applySubtitleInset();
    const double target = show ? 1 : 0;
    if (!show) sliderPreview_->hide();
    uiview::animate(kFadeSeconds, [&] {
        // Until playback has begun the centre button is the way to start it, so it does not fade
        // with the controls.
        if (isPlayed_) uiview::setAlpha(*replayButton_, target);
        uiview::setAlpha(*topMaskView_, target);
        uiview::setAlpha(*bottomMaskView_, target);
        // The delegate is called inside the animated block, so alpha changes it makes through
        // uiview join the same fade.
        if (auto d = lockedDelegate()) d->playerMaskDidShow(*this, show);
        layoutSubviews();
    });
    // In full screen the pointer goes with the controls.
    if (!show && window()->isFullScreen()) {
        setCursor(Qt::BlankCursor);
    } else if (testAttribute(Qt::WA_SetCursor)) {
        // Gives the pointer back when the controls return or the window is no longer full screen.
        // The attribute test skips this when the view has set no cursor of its own.
        unsetCursor();
    }
    if (isMaskShow_) rearmAutoHide();
}

void VideoPlayerView::cancelDelayItem() {
    if (!cancelDelayItem_) return;
    // Moved out before the call, so the member is already empty if cancelling leads back here.
    auto cancel = std::move(cancelDelayItem_);
    cancelDelayItem_ = nullptr;
    cancel();
}

// Starts the wait from zero; every use of the controls calls it. The pending hide is dropped
// first, even when not playing, so one asked for during playback cannot fire after a pause. The
// play button's selected flag stands for playing.
void VideoPlayerView::rearmAutoHide() {
    cancelDelayItem();
    if (!toolBar().playButton()->isSelected()) return;  // not playing: the controls stay
    QPointer<VideoPlayerView> self(this);
    cancelDelayItem_ = scheduler_(defaults().autoHideSeconds, [self] {
        if (!self) return;
        self->cancelDelayItem_ = nullptr;
        self->setMaskShow(false);
    });
}

// --- resources ---

void VideoPlayerView::setUrl(const std::string& url, std::shared_ptr<OrvOptions> options) {
    setResource(std::make_shared<OrvPlayerResource>(url, std::move(options), std::string()), 0,
                true);
}

// Resources are compared by value: setting an equal one again keeps the loop, the chapters and the
// state of the controls. A null resource is stored without the steps that follow.
void VideoPlayerView::setResourceValue(std::shared_ptr<OrvPlayerResource> resource) {
    const bool changed = resource && (!resource_ || !(*resource == *resource_));
    resource_ = std::move(resource);
    if (!changed) return;
    // Another film: its own chapters come when it is ready, and no loop.
    clearLoop();
    toolBar().timeSlider()->setChapters({});
    rearmAutoHide();
    setMaskShow(true);
    const auto& metadata = resource_->nowPlayingInfo();
    // Without metadata an empty optional is passed instead of skipping the call, so the centre
    // hears of the change in both cases.
    platform::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(
        metadata ? std::optional(metadata->nowPlayableDictionary()) : std::nullopt);
}

void VideoPlayerView::setResource(std::shared_ptr<OrvPlayerResource> resource, int definitionIndex,
                                  bool isSetUrl) {
    // Nothing to play: a resource without sources changes nothing.
    if (!resource || resource->definitions().empty()) return;
    setResourceValue(resource);
    const int count = int(resource->definitions().size());
    // The early return above guarantees at least one definition, so the bounds are in order. With
    // three definitions an index of 5 becomes 2, and -1 becomes 0.
    const int index = std::clamp(definitionIndex, 0, count - 1);
    currentDefinition_ = index;
    // Without isSetUrl the resource and the definition are just noted; the layer keeps what it
    // has.
    if (!isSetUrl) return;
    // Cleared before the layer gets the new address, so the old film's times do not stand beside
    // the new film while it opens.
    toolBar().setCurrentTime(0);
    toolBar().setTotalTime(0);
    const auto& definition = resource->definitions()[size_t(index)];
    playerLayer().set(definition->url(), definition->options());
}

void VideoPlayerView::resetPlayer() {
    playerLayer().reset();
    toolBar().setTotalTime(0);
    cancelDelayItem();
    // With no resource kept, setting the same film again counts as a change in setResourceValue()
    // and goes through the full preparation.
    resource_.reset();
    clearLoop();
    toolBar().timeSlider()->setChapters({});
    toolBar().reset();
    setMaskShow(false);
    hideLoadingIndicator();
    replayButton_->setSelected(false);
    uiview::setHidden(*replayButton_, false);
    uiview::setHidden(*seekToView_, true);
    // Without an address and pictures the preview also lets go of its previewer, and with it the
    // decoder on the old film.
    sliderPreview_->setMedia({}, false);
    sliderPreview_->hide();
    isPlayed_ = false;
}

// --- buttons, slider, layer ---

void VideoPlayerView::handleButton(PlayerButtonType type, UIButton& button) {
    rearmAutoHide();
    PlayerView::handleButton(type, button);
    PlayerHost& host = PlayerHost::shared();
    switch (type) {
        case PlayerButtonType::down:
            // Saving has three ways: a save already running gives a message, a complete loop
            // offers the whole film or the part, and otherwise the film is paused and saved whole.
            // A loop with just its start set counts as no loop here.
            if (host.isMovieFileSaving()) {
                host.showMessage(host.localizedString("file.save"));
            } else if (loopEnd_) {
                showSaveMenu();
            } else {
                pause();
                saveMovie();
            }
            break;
        case PlayerButtonType::fullscreen:
            toggleFullScreen(&button);
            break;
        case PlayerButtonType::browser: {
            // Read before pause(), since afterwards the button no longer tells whether the film
            // was playing.
            const bool wasPlaying = toolBar().playButton()->isSelected();
            pause();
            QPointer<VideoPlayerView> self(this);
            // The view may be destroyed while the host browses, so the guarded pointer is tested
            // before play() touches any member.
            const bool opened = host.browse(*this);
            // Nothing chosen: the film goes on as it was.
            if (self && !opened && wasPlaying) play();
            break;
        }
        default:
            break;
    }
}

void VideoPlayerView::toggleFullScreen(UIButton*) {
    // Music keeps its small window (a key or a double-click may still ask); full screen is
    // left as ever.
    if (isShowingMusic() && !window()->isFullScreen()) return;
    PlayerHost::shared().toggleFullScreen(*window());
}

void VideoPlayerView::saveMovie() { PlayerHost::shared().saveMovie(*this); }

std::optional<std::string> VideoPlayerView::chooseSaveUrl(const std::string& defaultName) {
    return PlayerHost::shared().chooseSaveUrl(*this, defaultName);
}

// Event 0 starts a drag, 3 reports each value on the way and 1 is the release. The film is sought
// at the release; until then the toolbar's time alone follows the knob.
void VideoPlayerView::sliderEvent(int event, float value) {
    switch (event) {
        case 0:
            isSliderSliding_ = true;
            break;
        case 1:
            rearmAutoHide();
            seek(value);
            // Cleared after the seek, so a time reported during that call is still ignored and
            // cannot pull the knob back.
            isSliderSliding_ = false;
            break;
        case 3:
            // The controls must not fade under a drag; the release starts the wait again.
            cancelDelayItem();
            toolBar().setCurrentTime(value);
            break;
        default:
            break;
    }
}

void VideoPlayerView::layerTimeChanged(OrvPlayerLayer& layer, double currentTime,
                                       double totalTime) {
    if (isSliderSliding_) return;
    PlayerView::layerTimeChanged(layer, currentTime, totalTime);
}

// Maps each state of the layer to what is seen. Buffering and playing hide the centre button;
// pause, end and error bring it back together with the controls.
void VideoPlayerView::layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) {
    PlayerView::layerStateChanged(layer, state);
    switch (state) {
        case OrvPlayerState::notSetURL:
            hideLoadingIndicator();
            break;
        case OrvPlayerState::readyToPlay:
            toolBar().timeSlider()->setPlayable(true);
            // setResourceValue() emptied the slider's chapters; the new film's can be read from
            // its player now.
            if (layer.player()) toolBar().timeSlider()->setChapters(layer.player()->chapters());
            applySubtitleInset();
            updateSliderPreviewMedia();
            // A rate kept from the file before (set on the player, told nowhere).
            if (layer.player()) rateButton_->showRate(layer.player()->playbackRate());
            break;
        case OrvPlayerState::buffering:
            // From here on the centre button fades with the controls, as setMaskShow() tests this
            // flag.
            isPlayed_ = true;
            uiview::setHidden(*replayButton_, true);
            replayButton_->setSelected(false);
            scheduleLoadingIndicator();
            break;
        case OrvPlayerState::bufferFinished:
            isPlayed_ = true;
            uiview::setHidden(*replayButton_, true);
            replayButton_->setSelected(false);
            hideLoadingIndicator();
            rearmAutoHide();
            break;
        case OrvPlayerState::paused:
        case OrvPlayerState::playedToTheEnd:
        case OrvPlayerState::error:
            hideLoadingIndicator();
            uiview::setHidden(*replayButton_, false);
            uiview::setHidden(*seekToView_, true);
            cancelDelayItem();
            setMaskShow(true);
            // The selected state carries the replay image, so the button offers a restart at the
            // end and a plain play after a pause or an error.
            if (state == OrvPlayerState::playedToTheEnd) replayButton_->setSelected(true);
            break;
    }
}

void VideoPlayerView::updateSliderPreviewMedia() {
    // Pictures for a film; music (shown with its cover) has the time only. A film without a
    // picture to show is the previewer's to find (it answers with the time only).
    const auto& url = playerLayer().url();
    // Without an address the flag is false too, so no previewer is made for an empty one.
    sliderPreview_->setMedia(url.value_or(std::string()), url && !isShowingMusic());
}

void VideoPlayerView::scheduleLoadingIndicator() {
    // Repeated buffering reports neither push the pending show back nor restart an indicator
    // already turning.
    if (cancelLoadingShow_ || !uiview::isHidden(*loadingIndector_)) return;
    QPointer<VideoPlayerView> self(this);
    cancelLoadingShow_ = scheduler_(kLoadingIndicatorDelaySeconds, [self] {
        if (!self) return;
        self->cancelLoadingShow_ = nullptr;
        // The state may have changed during the delay without hideLoadingIndicator() being called,
        // so it is checked again before showing.
        if (self->playerLayer().state() != OrvPlayerState::buffering) return;
        uiview::setHidden(*self->loadingIndector_, false);
        self->loadingIndector_->startAnimating();
    });
}

void VideoPlayerView::hideLoadingIndicator() {
    if (cancelLoadingShow_) std::exchange(cancelLoadingShow_, nullptr)();
    uiview::setHidden(*loadingIndector_, true);
    loadingIndector_->stopAnimating();
}

// --- frame steps, chapters and the A-B loop ---

namespace {
// A position this close after a chapter's start is at that start (a seek there lands on it).
constexpr double kAtChapterStartSeconds = 0.001;
// Times this close are one picture's length (they went through doubles).
constexpr double kPictureSlackSeconds = 0.001;
}  // namespace

// The sign of direction chooses the way, and 0 does nothing. A film that is playing or buffering
// is paused first, so the picture stepped to stays on screen.
void VideoPlayerView::stepFrame(int direction) {
    const auto& player = playerLayer().player();
    if (!player || direction == 0) return;
    // The layer and its controls hear of the pause; a step while paused changes nothing there.
    const OrvPlayerState state = playerLayer().state();
    if (state == OrvPlayerState::buffering || state == OrvPlayerState::bufferFinished) pause();
    QPointer<VideoPlayerView> self(this);
    // The time shown follows the picture stepped to (the tick is stopped while paused), and the
    // desktop's media controls hear of the jump as of a seek's.
    player->stepFrame(direction, [self](bool stepped) {
        // The answer comes through a callback, by which time the view may be gone; a step that did
        // not happen leaves the time as it is.
        if (!self || !stepped) return;
        self->playerLayer().playerTimerAction();
        if (const auto& p = self->playerLayer().player())
            platform::NowPlayingInfoCenter::defaultCenter().elapsedTimeJumped(
                p->currentPlaybackTime());
    });
}

// Keeps the last chapter that starts at or before the time, which relies on the chapters being in
// order of their start. With starts at 0, 60 and 120, 30 s gives index 0 and 59.9995 s gives 1,
// because of the small tolerance. Before the first start the result is empty.
std::optional<size_t> VideoPlayerView::chapterAt(double seconds) const {
    const auto& player = playerLayer().player();
    if (!player) return std::nullopt;
    const auto chapters = player->chapters();
    std::optional<size_t> found;
    for (size_t i = 0; i < chapters.size(); ++i)
        if (chapters[i].startSeconds <= seconds + kAtChapterStartSeconds) found = i;
    return found;
}

QString VideoPlayerView::chapterText(size_t index, size_t count, const std::string& title) const {
    const QString number = QString::number(index + 1);
    const QString total = QString::number(count);
    if (title.empty()) return localized("Badge.chapterNumber").arg(number, total);
    // Passing the three values in one arg() call fills the places in a single pass, so a title
    // that itself contains "%1" is left as it is. Index 2 of 12 is shown as 3 and 12.
    return localized("Badge.chapter").arg(number, total, QString::fromStdString(title));
}

void VideoPlayerView::goToChapter(size_t index) {
    const auto& player = playerLayer().player();
    if (!player) return;
    const auto chapters = player->chapters();
    // The index may come from a menu opened earlier, so it is checked against the chapters of the
    // film playing now.
    if (index >= chapters.size()) return;
    const double start = std::max(0.0, chapters[index].startSeconds);
    // Shows the target at once instead of waiting for the layer's next time report.
    toolBar().setCurrentTime(start);
    seek(start);
    showBadge(chapterText(index, chapters.size(), chapters[index].title));
}

void VideoPlayerView::nextChapter() {
    const auto& player = playerLayer().player();
    if (!player) return;
    const auto chapters = player->chapters();
    if (chapters.empty()) {
        showBadge(localized("Badge.noChapters"));
        return;
    }
    const auto current = chapterAt(player->currentPlaybackTime());
    // Before the first chapter the next one is the first, index 0.
    const size_t next = current ? *current + 1 : 0;
    // In the last chapter there is no next one: the badge tells where playback is.
    if (next >= chapters.size()) {
        showBadge(chapterText(chapters.size() - 1, chapters.size(), chapters.back().title));
        return;
    }
    goToChapter(next);
}

// Works like the back key of a music player: well into a chapter it returns to that chapter's
// start, and close to the start it goes one chapter back. Pressed repeatedly, it therefore walks
// backwards through the film.
void VideoPlayerView::previousChapter() {
    const auto& player = playerLayer().player();
    if (!player) return;
    const auto chapters = player->chapters();
    if (chapters.empty()) {
        showBadge(localized("Badge.noChapters"));
        return;
    }
    const double now = player->currentPlaybackTime();
    const auto current = chapterAt(now);
    if (!current) {
        goToChapter(0);
        return;
    }
    const bool wellInto = now - chapters[*current].startSeconds > kChapterRestartSeconds;
    // The first chapter has none before it, and the test for 0 keeps the unsigned index from
    // wrapping round.
    goToChapter(wellInto || *current == 0 ? *current : *current - 1);
}

QString VideoPlayerView::clockText(double seconds) const {
    // To the hundredth: a loop is often shorter than a second ("00:07.36").
    const double whole = std::floor(std::max(0.0, seconds));
    const int hundredths = std::min(99, int((std::max(0.0, seconds) - whole) * 100));
    return QString::fromStdString(formatTime(toolBar().timeType(), whole, toolBar().totalTime())) +
           QLocale().decimalPoint() + QStringLiteral("%1").arg(hundredths, 2, 10, QChar(u'0'));
}

// One key does three things in turn: it sets the start, then the end, and clears the loop when
// both are set. Both points come from the player's current position.
void VideoPlayerView::setLoopPoint() {
    const auto& player = playerLayer().player();
    if (!player) return;
    const double now = player->currentPlaybackTime();
    // A position that is not a number would make the comparisons and the length check below
    // meaningless.
    if (!std::isfinite(now)) return;
    if (loopEnd_) {
        clearLoop();
        showBadge(localized("Badge.loopCleared"));
        return;
    }
    if (!loopStart_) {
        loopStart_ = now;
        toolBar().timeSlider()->setLoop(loopStart_, std::nullopt);
        showBadge(localized("Badge.loopStart").arg(clockText(now)));
        return;
    }
    // Set after a seek back, the second point is the start.
    const double start = std::min(*loopStart_, now);
    // With the first point at 20 s and the second set at 12 s after a seek back, the loop runs
    // from 12 to 20.
    const double end = std::max(*loopStart_, now);
    const double fps = player->videoFigures().framesPerSecond;
    // At 25 pictures a second this is 0.04 s, so a loop must last at least about 0.039 s; a rate
    // of 0 falls back to the default length.
    const double picture = fps > 0 ? 1.0 / fps : kDefaultPictureSeconds;
    if (end - start < picture - kPictureSlackSeconds) {
        // Nothing to repeat; the start stays for another try.
        showBadge(localized("Badge.loopTooShort"));
        return;
    }
    loopStart_ = start;
    loopEnd_ = end;
    toolBar().timeSlider()->setLoop(loopStart_, loopEnd_);
    showBadge(localized("Badge.loopSet").arg(clockText(start), clockText(end)));
    scheduleLoopCheck();
}

void VideoPlayerView::clearLoop() {
    loopStart_.reset();
    loopEnd_.reset();
    // Without an end point no further check would be asked for; cancelling also removes the one
    // already waiting.
    if (cancelLoopCheck_) std::exchange(cancelLoopCheck_, nullptr)();
    toolBar().timeSlider()->setLoop(std::nullopt, std::nullopt);
}

// Keeps at most one check pending. Each check asks for the next, and the chain ends when
// clearLoop() cancels it.
void VideoPlayerView::scheduleLoopCheck() {
    if (cancelLoopCheck_ || !loopEnd_) return;
    QPointer<VideoPlayerView> self(this);
    cancelLoopCheck_ = scheduler_(kLoopCheckSeconds, [self] {
        if (!self) return;
        self->cancelLoopCheck_ = nullptr;
        self->checkLoop();
    });
}

// The position is looked at in intervals, so playback may run slightly past the end before it
// jumps back to the start.
void VideoPlayerView::checkLoop() {
    if (!loopStart_ || !loopEnd_) return;
    const auto& player = playerLayer().player();
    // A seek moves the position to its target at once: no second seek while one is on its way.
    if (player && player->isPlaying() && player->currentPlaybackTime() >= *loopEnd_)
        playerLayer().seek(*loopStart_, true);
    // Asked for again even while paused or without a player, so the loop still holds when playback
    // goes on.
    scheduleLoopCheck();
}

void VideoPlayerView::saveLoopPart() {
    PlayerHost& host = PlayerHost::shared();
    if (!loopStart_ || !loopEnd_) {
        showBadge(localized("Badge.noLoop"));
        return;
    }
    if (host.isMovieFileSaving()) {
        host.showMessage(host.localizedString("file.save"));
        return;
    }
    // Paused after both checks, so a refused save leaves the film playing.
    pause();
    host.saveMoviePart(*this, *loopStart_, *loopEnd_);
}

// Offers the whole film or the loop's part, and opens above the down button in the same way as the
// track menu. saveLoopPart() tests the loop once more, as it may have been cleared while the menu
// was open.
void VideoPlayerView::showSaveMenu() {
    if (saveMenu_) saveMenu_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("saveMenu"));
    saveMenu_ = menu;
    connect(menu->addAction(localized("Save.copy")), &QAction::triggered, this, [this] {
        pause();
        saveMovie();
    });
    connect(menu->addAction(localized("Save.part")), &QAction::triggered, this,
            [this] { saveLoopPart(); });
    UIButton* button = toolBar().downButton();
    const QSize size = menu->sizeHint();
    menu->popup(button->mapToGlobal(QPoint(0, 0)) - QPoint(0, size.height()));
    rearmAutoHide();
}

}  // namespace zv
