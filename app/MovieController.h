#pragma once
// The movie window's content while a film or music plays: one player view filling it, the
// engine's process defaults for this application, the window sized for films and a small fixed
// window for music.
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace zv {

class MacVideoPlayerView;

class MovieController : public QWidget {
    Q_OBJECT

  public:
    // The fixed size of the window while music plays.
    static constexpr int kMusicWidth = 460;
    static constexpr int kMusicHeight = 150;

    explicit MovieController(QWidget* parent = nullptr);
    ~MovieController() override;

    // The engine's defaults the viewer plays with (player types, log level, option defaults).
    static void setEngineDefaults();

    MacVideoPlayerView* playerView() const { return playerView_; }
    QString saveUrl() const { return saveUrl_; }
    bool replaying() const { return replaying_; }
    void setReplaying(bool replaying) { replaying_ = replaying; }
    bool beMusic() const { return beMusic_; }
    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }

    // Loads url(): titles the window, sizes it for film or music and starts playing.
    void load();
    // The restart after the end of play: the last file again, in the same window size.
    void restartAfterEnd();
    // A player error is told once per load; true when this one is the first.
    bool takeErrorReport();

    // Notes what the file shown until now leaves behind: the volume, where a film was left.
    void leaveCurrent();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void viewDidAppear();
    // Says that the film goes on where it was left, and that Home starts it over.
    void showResumeNote(double seconds);

    MacVideoPlayerView* playerView_;  // child widget
    QString saveUrl_;
    bool replaying_ = false;
    bool beMusic_ = false;
    QString url_;
    bool errorReported_ = false;  // an error of the current load was shown
    QPointer<QLabel> resumeNote_;
};

}  // namespace zv
