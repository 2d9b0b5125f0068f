#include "app/MovieController.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QSaveFile>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/ContentKind.h"
#include "app/Dialog.h"
#include "app/PlaybackStatistics.h"
#include "app/PlayerChoice.h"
#include "app/Translations.h"
#include "app/ViewerSettings.h"
#include "engine/model/LocalizedStrings.h"
#include "engine/model/LogLevel.h"
#include "engine/model/MeOptions.h"
#include "engine/model/OrvOptions.h"
#include "platform/gpu/MainScreen.h"
#include "player/MediaTagReader.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerResource.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/PlayerHost.h"
#include "ui/WindowCommands.h"

namespace zv {

namespace {
// Subtitle files of a command line (this start's, or a later one's that handed its files over)
// and the film they were given with (empty: the first film opened after takes them). Main
// thread only.
struct CommandLineSubtitles {
    QStringList files;
    QString film;
};

std::vector<CommandLineSubtitles>& commandLineSubtitles() {
    static std::vector<CommandLineSubtitles> instance;
    return instance;
}

// The command lines' subtitle files for `film`, those given with it; none for any other.
std::vector<std::string> commandLineSubtitleFilesFor(const QString& film) {
    std::vector<std::string> files;
    for (auto& given : commandLineSubtitles()) {
        if (given.files.isEmpty()) continue;
        if (given.film.isEmpty()) given.film = film;
        if (given.film != film) continue;
        for (const QString& f : given.files)
            if (std::find(files.begin(), files.end(), f.toStdString()) == files.end())
                files.push_back(f.toStdString());
    }
    return files;
}

// A language as a track's language may say it: its two- and three-letter codes, and those as
// the application's strings name them.
std::vector<std::string> namesOfLanguage(QLocale::Language language) {
    std::vector<std::string> names;
    if (language == QLocale::C || language == QLocale::AnyLanguage) return names;
    for (auto part : {QLocale::ISO639Part1, QLocale::ISO639Part2B, QLocale::ISO639Part2T}) {
        const std::string code = QLocale::languageToCode(language, part).toStdString();
        if (code.empty()) continue;
        names.push_back(code);
        names.push_back(LocalizedStrings::localized(code));
    }
    return names;
}

// The system's language.
std::vector<std::string> preferredAudioLanguages() {
    return namesOfLanguage(QLocale::system().language());
}

// A track's language ("ger") with the other names of the same language ("de", "deu"); the
// text alone when it names no language Qt knows.
std::vector<std::string> namesOfTrackLanguage(const std::string& language) {
    const QLocale::Language known =
        QLocale::codeToLanguage(QString::fromStdString(language), QLocale::AnyLanguageCode);
    std::vector<std::string> names{language};
    for (auto& name : namesOfLanguage(known))
        if (name != language) names.push_back(name);
    return names;
}

// The place of the enabled track among `tracks`; none when none is.
std::optional<size_t> enabledPlace(const std::vector<std::shared_ptr<MediaPlayerTrack>>& tracks) {
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i]->isEnabled()) return i;
    return std::nullopt;
}

// A film window leaves this much of the screen width free.
constexpr double kFilmScreenMargin = 200;
// Height of a window's title bar, counted into the film window's height.
constexpr double kTitleBarHeight = 28;
// 9 / 16: the film window starts at the usual film shape.
constexpr double kFilmAspect = 0.5625;
// How long the note of a resumed film stays.
constexpr int kResumeNoteMs = 4000;

// 754 s -> "12:34", 3754 s -> "1:02:34".
QString clockText(double seconds) {
    const int total = int(seconds);
    const int h = total / 3600, m = total / 60 % 60, s = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QChar(u'0'))
                       .arg(s, 2, 10, QChar(u'0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}
}  // namespace

void MovieController::setEngineDefaults() {
    // Our own engine for both player types, unless the command line chose the system player.
    applyPlayerChoice();
    OrvOptions::logLevel = LogLevel::debug;
    auto& defaults = OrvOptions::classDefaults();
    defaults.isAutoPlay = true;
    defaults.isSeekedAutoPlay = true;
    defaults.hardwareDecodeH264 = true;
    defaults.hardwareDecodeH265 = true;
    // Our files are local: a few seconds read ahead cover any hiccup of the disk, where the
    // engine's 30 s (made for streams) held a whole short film's packets in memory (20 MB for
    // 30 s of 1080p) and far more for a high bit rate. Twice the start-up buffer, so reading
    // resumes (below half of it) before a stalled film would wait for more.
    defaults.maxBufferDuration = 2 * defaults.preferredForwardBufferDuration.load();
}

const std::vector<CommandTable::Entry<MovieController>>& movieControllerCommands() {
    using C = MovieController;
    static const std::vector<CommandTable::Entry<C>> entries = {
        {{"screenshot video", "", describeAs("Command.screenshot"), false},
         [](C& c, const QStringList&) { c.saveScreenshot(false); }},
        {{"screenshot subtitles", "", describeAs("Command.screenshotSubtitles"), false},
         [](C& c, const QStringList&) { c.saveScreenshot(true); }},
        {{"copy-picture", "", describeAs("Command.copyPicture"), false},
         [](C& c, const QStringList&) { c.copyPicture(); }},
        {{"cycle-loop", "", describeAs("Command.cycleLoop"), false},
         [](C& c, const QStringList&) { c.cycleLoopMode(); }},
    };
    return entries;
}

const QString& movieControllerDefaultKeys() {
    static const QString keys = QStringLiteral(R"(
s screenshot video
S screenshot subtitles
Ctrl+c copy-picture
L cycle-loop
)");
    return keys;
}

MovieController::MovieController(QWidget* parent)
    : QWidget(parent), playerView_(new MacVideoPlayerView(this)) {
    setEngineDefaults();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(playerView_);
    // The keys go to the player view's command table, also when the window gives the focus to
    // its content.
    setFocusProxy(playerView_);
    playerView_->setFocus();
    // A seek answers the resume note (Home starts the film over, as the note says).
    playerView_->commands().setObserver([this](const CommandLine& line) {
        if (resumeNote_ && !line.isEmpty() && line.words[0] == QLatin1String("seek"))
            resumeNote_->hide();
    });
    // The window's own commands (screenshots, the loop) in the view's table beside its own.
    playerView_->commands().add(movieControllerCommands(), *this);
    playerView_->commands().bindDefaults(movieControllerDefaultKeys());
    connect(playerView_, &VideoPlayerView::trackChosen, this, &MovieController::noteTrackChosen);
    restartTimer_.setSingleShot(true);
    connect(&restartTimer_, &QTimer::timeout, this, &MovieController::restartNow);
}

MovieController::~MovieController() {
    leaveCurrent();
    ViewerSettings::shared().save();
}

void MovieController::leaveCurrent() {
    const auto& player = playerView_->playerLayer().player();
    if (!player || saveUrl_.isEmpty()) return;
    auto& settings = ViewerSettings::shared();
    settings.setVolume(player->playbackVolume(), player->isMuted());
    // Music starts from the top each time; a film is remembered where it was left, unless it
    // was played to its end (a later pass left part way is remembered again).
    if (playedToEnd_) {
        settings.forget(saveUrl_);
    } else if (!beMusic_)
        settings.noteLeftAt(saveUrl_, player->currentPlaybackTime(), player->duration());
}

void MovieController::showResumeNote(double seconds) {
    if (!resumeNote_) {
        resumeNote_ = new QLabel(this);
        resumeNote_->setStyleSheet(QStringLiteral(
            "QLabel { color: white; background: rgba(0, 0, 0, 160); padding: 8px 12px;"
            " border-radius: 6px; }"));
        resumeNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    resumeNote_->setText(localized("Resume.note").arg(clockText(seconds)));
    resumeNote_->adjustSize();
    resumeNote_->move((width() - resumeNote_->width()) / 2, height() / 8);
    resumeNote_->raise();
    resumeNote_->show();
    QTimer::singleShot(kResumeNoteMs, resumeNote_, &QWidget::hide);
}

void MovieController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) viewDidAppear();
}

void MovieController::viewDidAppear() {
    if (beMusic_ || keepsWindow_) return;
    const auto [sw, sh] = platform::mainScreenSize();
    AppWindow* window = AppDelegate::shared().window();
    if (sw <= 0 || sh <= 0 || !window || window->contentViewController() != this) return;
    const double width = sw - kFilmScreenMargin;
    const double height =
        std::min(sh, (sw - kFilmScreenMargin - kTitleBarHeight) * kFilmAspect + kTitleBarHeight);
    window->setFrameSize(QSize(qRound(width), qRound(height)));
    window->center();
}

void MovieController::load() {
    if (url_.isEmpty()) {
        playerView_->resetPlayer();
        return;
    }
    // What the last file leaves behind: the volume, and where a film was.
    leaveCurrent();
    playedToEnd_ = false;
    errorReported_ = false;
    // What of a film does not play is told once for it: a restart after its end says it not again.
    if (!replaying_ || url_ != trackReportsOf_) {
        trackReportsOf_ = url_;
        videoReported_ = audioReported_ = false;
    }
    restartTimer_.stop();
    passClock_.start();
    AppDelegate& app = AppDelegate::shared();
    AppWindow* window = app.window();
    const QString name = QFileInfo(url_).fileName();
    if (window) window->setWindowTitle(name);
    app.setMovieFile(url_);
    saveUrl_ = url_;
    if (contentKindOf(url_) == ContentKind::music) {
        beMusic_ = true;
        if (window) {
            const QSize music(kMusicWidth, kMusicHeight);
            if (window->size() != music) {
                window->setResizable(true);
                window->setFrameSize(music);
                window->center();
            }
            window->setResizable(false);
        }
    } else {
        beMusic_ = false;
        if (window) window->setResizable(true);
    }
    auto options = std::make_shared<MeOptions>();
    options->preferredAudioLanguages = preferredAudioLanguages();
    // What the restart of a film keeps from its last pass: the subtitle files added to it, the
    // subtitle delay and the tracks it played (their places: the same file has the same
    // tracks, the added files last as before). A film opened anew starts without them, with
    // the languages the user chose.
    double keptSubtitleDelay = 0;
    const auto& before = playerView_->playerLayer().player();
    // The rate plays on, in this file and the next.
    const float rate = before ? before->playbackRate() : 1.0f;
    if (replaying_) {
        if (before && before->isPreparedToPlay()) {
            keptSubtitleDelay = before->subtitleDelay();
            options->wantedAudioIndex = enabledPlace(before->tracks(MediaType::audio));
            const auto subtitles = before->tracks(MediaType::subtitle);
            OrvOptions::WantedSubtitles wanted;
            wanted.index = enabledPlace(subtitles);
            wanted.off = !wanted.index;
            options->wantedSubtitles = wanted;
        }
    } else {
        addedSubtitleFiles_.clear();
        if (!chosenAudioLanguage_.empty()) {
            auto preferred = namesOfTrackLanguage(chosenAudioLanguage_);
            preferred.insert(preferred.end(), options->preferredAudioLanguages.begin(),
                             options->preferredAudioLanguages.end());
            options->preferredAudioLanguages = std::move(preferred);
        }
        if (chosenSubtitles_) {
            OrvOptions::WantedSubtitles wanted;
            wanted.off = chosenSubtitles_->off;
            if (!wanted.off) wanted.languages = namesOfTrackLanguage(chosenSubtitles_->language);
            options->wantedSubtitles = wanted;
        }
    }
    options->subtitleFiles = commandLineSubtitleFilesFor(url_);
    for (const QString& added : addedSubtitleFiles_)
        options->subtitleFiles.push_back(added.toStdString());
    options->subtitleDelay = keptSubtitleDelay;
    const std::optional<MediaTags> tags = MediaTagReader::read(url_.toStdString());
    if (beMusic_) {
        // The music view shows the cover; the player does not decode it as a one-picture film.
        options->videoDisable = true;
        showMusicOf(url_, tags);
    } else {
        playerView_->showMusic(std::nullopt);
    }
    // One definition with the file and the application's options; the now-playing title is the
    // file name.
    auto resource = std::make_shared<OrvPlayerResource>(url_.toStdString(), std::move(options),
                                                        name.toStdString());
    resource->setNowPlayingInfo(nowPlayingOf(name, tags));
    playerView_->setResource(std::move(resource), 0, true);
    if (const auto& player = playerView_->playerLayer().player()) {
        const auto& settings = ViewerSettings::shared();
        player->setPlaybackVolume(settings.volume());
        player->setMuted(settings.muted());
        player->setPlaybackRate(rate);
    }
    // A film left part way goes on from there, unless it restarts after its end.
    if (!beMusic_ && !replaying_) {
        if (auto resume = ViewerSettings::shared().resumePosition(url_)) {
            playerView_->seek(*resume);
            showResumeNote(*resume);
        }
    }
    if (auto* statistics = PlaybackStatistics::shared()) statistics->watch(*this);
}

bool MovieController::takeErrorReport(int failure) {
    if (errorReported_ && failure == reportedFailure_) return false;
    errorReported_ = true;
    reportedFailure_ = failure;
    return true;
}

bool MovieController::takeTrackReport(MediaType type) {
    bool& reported = type == MediaType::video ? videoReported_ : audioReported_;
    if (reported) return false;
    reported = true;
    return true;
}

OrvNowPlayableMetadata MovieController::nowPlayingOf(const QString& name,
                                                     const std::optional<MediaTags>& tags) {
    OrvNowPlayableMetadata metadata;
    metadata.title = tags && !tags->title.empty() ? tags->title : name.toStdString();
    if (!tags) return metadata;
    if (!tags->artist.empty()) metadata.artist = tags->artist;
    if (!tags->album.empty()) metadata.albumTitle = tags->album;
    if (!tags->albumArtist.empty()) metadata.albumArtist = tags->albumArtist;
    // The desktop shows the cover from a file: one of our own, in a folder only we may read,
    // written only when the bytes are a picture.
    const QImage cover = tags->cover.empty()
                             ? QImage()
                             : QImage::fromData(tags->cover.data(), int(tags->cover.size()));
    if (cover.isNull()) return metadata;
    if (!coverFolder_) coverFolder_ = std::make_unique<QTemporaryDir>();
    if (!coverFolder_->isValid()) return metadata;
    const QString file = coverFolder_->filePath(QStringLiteral("cover-%1.png").arg(++covers_));
    QFile::remove(coverFolder_->filePath(QStringLiteral("cover-%1.png").arg(covers_ - 1)));
    if (cover.save(file, "png"))
        metadata.artwork =
            platform::MediaItemArtwork{QUrl::fromLocalFile(file).toString().toStdString()};
    return metadata;
}

void MovieController::showMusicOf(const QString& path, const std::optional<MediaTags>& tags) {
    MusicInfo music;
    if (tags) {
        music.title = QString::fromStdString(tags->title);
        music.artist = QString::fromStdString(tags->artist);
        if (!tags->cover.empty())
            music.cover = QImage::fromData(tags->cover.data(), int(tags->cover.size()));
    }
    if (music.title.isEmpty()) music.title = QFileInfo(path).fileName();
    playerView_->showMusic(music);
}

void MovieController::restartAfterEnd() {
    playedToEnd_ = true;
    const qint64 ran = passClock_.isValid() ? passClock_.elapsed() : kShortestPassMs;
    if (ran < kShortestPassMs) {
        restartTimer_.start(int(kShortestPassMs - ran));
        return;
    }
    restartNow();
}

void MovieController::restartNow() {
    if (playNextOfList()) return;
    // Played to the end: nothing is left to resume (leaveCurrent forgets it), and the pass that
    // starts neither resumes nor resizes the window.
    replaying_ = true;
    url_ = saveUrl_;
    load();
}

}  // namespace zv

namespace zv {

void MovieController::setCommandLineSubtitleFiles(const QStringList& paths, const QString& film) {
    commandLineSubtitles() = {{paths, film}};
}

void MovieController::addCommandLineSubtitleFiles(const QStringList& paths, const QString& film) {
    if (!paths.isEmpty()) commandLineSubtitles().push_back({paths, film});
}

bool MovieController::isSubtitleFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("srt") || suffix == QLatin1String("ass") ||
           suffix == QLatin1String("ssa") || suffix == QLatin1String("vtt");
}

bool MovieController::addSubtitleFile(const QString& path) {
    if (beMusic_) return false;
    const auto& player = playerView_->playerLayer().player();
    if (!player || !player->isPreparedToPlay()) return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto track = player->addSubtitleFile(absolute.toStdString());
    if (!track) return false;
    addedSubtitleFiles_ << absolute;
    playerView_->showBadge(
        QString::fromStdString(PlayerHost::shared().localizedString("Badge.subtitles"))
            .arg(VideoPlayerView::trackLabel(*track)));
    return true;
}

// --- playing on through the list ---

bool MovieController::playNextOfList() {
    if (loopMode_ == LoopMode::file) return false;
    AppDelegate& app = AppDelegate::shared();
    AppWindow* window = app.window();
    // Only the window's own list goes on, and only from the file it stands on.
    if (!window || window->contentViewController() != this) return false;
    FileList& list = app.fileList();
    if (list.current() != saveUrl_) return false;
    if (list.neighbour(1)) return app.openNext();
    if (loopMode_ != LoopMode::list) return false;
    const auto first = list.first();
    return first && *first != saveUrl_ && app.openFirst();
}

void MovieController::cycleLoopMode() {
    // Each text spelt out, so the translation check finds it.
    switch (loopMode_) {
        case LoopMode::off:
            loopMode_ = LoopMode::file;
            playerView_->showBadge(localized("Badge.loopFile"));
            break;
        case LoopMode::file:
            loopMode_ = LoopMode::list;
            playerView_->showBadge(localized("Badge.loopList"));
            break;
        case LoopMode::list:
            loopMode_ = LoopMode::off;
            playerView_->showBadge(localized("Badge.loopOff"));
            break;
    }
}

// --- choices that follow the user ---

void MovieController::noteTrackChosen(MediaType type,
                                      const std::shared_ptr<MediaPlayerTrack>& track) {
    if (type == MediaType::audio) {
        // A track that says no language leaves the next file its own choice.
        chosenAudioLanguage_ = track && track->language() ? *track->language() : std::string();
        return;
    }
    if (type != MediaType::subtitle) return;
    if (!track) {
        chosenSubtitles_ = SubtitleChoice{true, {}};
    } else if (track->language()) {
        chosenSubtitles_ = SubtitleChoice{false, *track->language()};
    } else {
        // A track that says no language: nothing to look for in the next file.
        chosenSubtitles_.reset();
    }
}

// --- screenshots ---

QString MovieController::screenshotFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) folder = QDir::home().filePath(QStringLiteral("Pictures"));
    return folder;
}

QString MovieController::screenshotName(const QString& film, double seconds) {
    const int total = std::isfinite(seconds) && seconds > 0 ? int(seconds) : 0;
    return QStringLiteral("%1 %2-%3-%4.png")
        .arg(QFileInfo(film).completeBaseName())
        .arg(total / 3600, 2, 10, QChar(u'0'))
        .arg(total / 60 % 60, 2, 10, QChar(u'0'))
        .arg(total % 60, 2, 10, QChar(u'0'));
}

QImage MovieController::pictureForScreenshot(bool withSubtitles) {
    const auto& player = playerView_->playerLayer().player();
    QImage picture;
    if (player && !beMusic_ && player->isPreparedToPlay())
        picture = player->pictureShown(withSubtitles);
    if (picture.isNull()) playerView_->showBadge(localized("Badge.noPicture"));
    return picture;
}

QString MovieController::saveScreenshot(bool withSubtitles) {
    const QImage picture = pictureForScreenshot(withSubtitles);
    if (picture.isNull()) return {};
    const auto& player = playerView_->playerLayer().player();
    const QString folder = screenshotFolder();
    const QString name = screenshotName(saveUrl_, player->currentPlaybackTime());
    QDir dir(folder);
    // A second screenshot at the same second keeps the first: "… 00-12-03 (2).png".
    QString path = dir.filePath(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path =
            dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(" (%1).png").arg(n));
    // Written whole or not at all: a full disk leaves no half picture behind.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") ||
        !file.commit()) {
        file.cancelWriting();
        Dialog::showMessage(localized("Screenshot.fail").arg(QDir::toNativeSeparators(folder)));
        return {};
    }
    playerView_->showBadge(localized("Badge.screenshot").arg(QFileInfo(path).fileName()));
    return path;
}

bool MovieController::copyPicture() {
    const QImage picture = pictureForScreenshot(false);
    if (picture.isNull()) return false;
    QGuiApplication::clipboard()->setImage(picture);
    playerView_->showBadge(localized("Badge.pictureCopied"));
    return true;
}

}  // namespace zv
