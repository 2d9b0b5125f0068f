#pragma once
// The movie window's content while a film or music plays: one player view filling it, the
// engine's process defaults for this application, the window sized for films and a small fixed
// window for music, which shows the song's cover, title and artist from its tags.
//
// Starting again after the end: a pass through the file takes at least kShortestPassMs, the
// last picture staying meanwhile. A film of one picture would otherwise be reopened at once and
// for ever, a whole core spent on a still picture.
//
// Playing on through the list: at the end of a film or song the next file of the window's list
// plays (AppDelegate::fileList: the files given together, or the folder's films and music); at
// the end of the list, or for a file without one, the file starts again. The loop mode (Shift+L)
// repeats this file instead, or the whole list.
//
// What follows the user from file to file: the play rate; the audio language and the subtitles
// (a language, or none) chosen in one file are chosen in the next where it has that language.
// A restart of the same file keeps the very tracks chosen, the subtitle files added and the
// subtitle delay.
//
// Screenshots: `s` writes the picture shown at the film's own size, without the controls or
// subtitles, into the user's pictures folder as "<film> 00-12-03.png" (the time shown), Shift+S
// with the subtitles shown; Ctrl+C copies the picture to the clipboard.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "engine/model/MediaPlayerTrack.h"
#include "engine/model/MediaType.h"
#include "player/MediaTagReader.h"
#include "player/OrvNowPlayableMetadata.h"
#include "ui/CommandTable.h"
#include "ui/MusicView.h"

class QLabel;
class QTemporaryDir;

namespace zv {

class MacVideoPlayerView;

class MovieController;

// The movie window's commands that the window, not its player view, carries out (screenshots,
// the loop through the list), added to the view's table with their default keys.
const std::vector<CommandTable::Entry<MovieController>>& movieControllerCommands();
const QString& movieControllerDefaultKeys();

class MovieController : public QWidget {
    Q_OBJECT

  public:
    // The fixed size of the window while music plays (the music view's).
    static constexpr int kMusicWidth = MusicView::kWindowWidth;
    static constexpr int kMusicHeight = MusicView::kWindowHeight;
    // The shortest pass through a file before it starts again (see above).
    static constexpr int kShortestPassMs = 1000;

    explicit MovieController(QWidget* parent = nullptr);
    ~MovieController() override;

    // The engine's defaults the viewer plays with (player types, log level, option defaults).
    static void setEngineDefaults();

    MacVideoPlayerView* playerView() const { return playerView_; }
    QString saveUrl() const { return saveUrl_; }
    bool replaying() const { return replaying_; }
    void setReplaying(bool replaying) { replaying_ = replaying; }
    // The film loaded next keeps the window's place and size (a film stepped to from a picture
    // of the list takes the picture window's place) instead of the window being fitted to it.
    bool keepsWindow() const { return keepsWindow_; }
    void setKeepsWindow(bool keeps) { keepsWindow_ = keeps; }
    bool beMusic() const { return beMusic_; }
    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }

    // Loads url(): titles the window, sizes it for film or music and starts playing.
    void load();
    // The restart after the end of play: the last file again, in the same window size; held
    // back until the pass has lasted kShortestPassMs.
    void restartAfterEnd();
    // A restart is waiting for the shortest pass to run out.
    bool isRestartPending() const { return restartTimer_.isActive(); }
    // A player error is told once per load and entry of the player layer into its error state
    // (`failure`, OrvPlayerLayer::failureCount): a retry or a seek after a failure may fail again,
    // and that is told again. True when this one is to be told.
    bool takeErrorReport(int failure);
    // A stream of the film that does not play (its picture or its sound) is told once per film,
    // not again at each restart after the end; true when this one is the first.
    bool takeTrackReport(MediaType type);

    // Notes what the file shown until now leaves behind: the volume, where a film was left.
    void leaveCurrent();
    // Subtitle files (--sub-file) offered with `film`, the one they were given with (empty: the
    // first film opened); other films of the list do not get them.
    static void setCommandLineSubtitleFiles(const QStringList& paths, const QString& film = {});
    // More of them, from a later start that handed its files over: offered with `film` (empty:
    // the next film opened) besides those given before.
    static void addCommandLineSubtitleFiles(const QStringList& paths, const QString& film = {});
    // A file name with a subtitle extension (srt, ass, ssa, vtt).
    static bool isSubtitleFile(const QString& path);
    // Adds a subtitle file to the film playing and shows it; false when no film plays here.
    bool addSubtitleFile(const QString& path);

    // --- what the end of a file plays ---
    // off: the next file of the list, and at its end (or without a list) this file again;
    // file: this file again; list: the next file, and after the last the first.
    enum class LoopMode { off, file, list };
    LoopMode loopMode() const { return loopMode_; }
    // Shift+L: off -> this file -> the list -> off, said in a badge.
    void cycleLoopMode();

    // --- screenshots ---
    // Writes the picture shown into screenshotFolder() as screenshotName(); with the subtitles
    // shown drawn over it when `withSubtitles`. A badge names the file; a folder that cannot be
    // written is told with where it was. The path written; empty when nothing was.
    QString saveScreenshot(bool withSubtitles);
    // Copies the picture shown (as saveScreenshot without subtitles) to the clipboard, with a
    // badge; false when there is no picture.
    bool copyPicture();
    // The user's pictures folder: the desktop's (XDG_PICTURES_DIR), else ~/Pictures.
    static QString screenshotFolder();
    // "<film> 00-12-03.png" for `film` (a path or name; its name without the extension) at
    // `seconds` (whole seconds, as the time label shows them).
    static QString screenshotName(const QString& film, double seconds);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void viewDidAppear();
    // Says that the film goes on where it was left, and that Home starts it over.
    void showResumeNote(double seconds);
    void restartNow();
    // The music view's cover, title and artist for `path`; the file name when it has no title.
    void showMusicOf(const QString& path, const std::optional<MediaTags>& tags);
    // The user chose a track (null: subtitles off): its language follows to the next file.
    void noteTrackChosen(MediaType type, const std::shared_ptr<MediaPlayerTrack>& track);
    // The picture shown now for a screenshot; null (with a badge saying so) when there is none.
    QImage pictureForScreenshot(bool withSubtitles);
    // At the end of a pass, the file the list goes on with; false when this file starts again.
    bool playNextOfList();
    // What the desktop shows of the file: its tags (the file name as the title when it has
    // none) and its cover.
    OrvNowPlayableMetadata nowPlayingOf(const QString& name, const std::optional<MediaTags>& tags);

    MacVideoPlayerView* playerView_;  // child widget
    QString saveUrl_;
    bool replaying_ = false;
    bool keepsWindow_ = false;
    bool playedToEnd_ = false;
    QStringList addedSubtitleFiles_;  // dropped on the film shown; kept by its restarts  // this
                                      // pass reached its end; set at the end, cleared by load()
    bool beMusic_ = false;
    QString url_;
    LoopMode loopMode_ = LoopMode::off;
    // The languages the user chose in this window (empty: none chosen, the file decides), and
    // whether the subtitles were turned off; carried to each file opened after.
    std::string chosenAudioLanguage_;
    struct SubtitleChoice {
        bool off = false;
        std::string language;
    };
    std::optional<SubtitleChoice> chosenSubtitles_;
    bool errorReported_ = false;  // an error of the current load was shown
    int reportedFailure_ = 0;     // for which entry into the error state
    QString trackReportsOf_;      // the film the track reports below belong to
    bool videoReported_ = false;  // its picture was said not to play
    bool audioReported_ = false;  // its sound was said not to play
    QPointer<QLabel> resumeNote_;
    QElapsedTimer passClock_;  // since the current pass began
    QTimer restartTimer_;      // a restart waiting for the shortest pass to run out
    // Where the covers the desktop shows are written; made when first needed.
    std::unique_ptr<QTemporaryDir> coverFolder_;
    int covers_ = 0;
};

}  // namespace zv
