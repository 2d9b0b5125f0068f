#pragma once
// Figures of a playback taken from the real outputs, for comparing the viewer with other players
// like for like: time from start to the first picture on screen, pictures presented, dropped
// (skipped in the media's frame sequence) and late (shown more than a refresh after they were
// due), the A/V offset of every presented picture at the view (picture time minus the clock it
// was due by: mean, p95 and max of its size), the video decoder in use, CPU seconds and peak RSS.
//
// The viewer's flags, taken off the arguments before anything else reads them:
//   --stats-json PATH   write the figures as one JSON object to PATH at exit
//   --length SECONDS    quit after that much playback (media time since the first picture)
//   --geometry WxH      the size of the window holding the video
// The key i in a movie window toggles the same figures as a panel over its picture (a shortcut
// of that window alone: it never takes a key typed into a panel or a dialog).
//
// The application makes one at start; each movie window hands it its controller (watch()), and
// it takes the video view and the video's figures from that window's player.
//
// Threads: main thread only (Qt signals of the view, timers, the shortcut).
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QTimer;

class QWidget;

namespace zv {

class MediaPlayerProtocol;
class MetalPlayView;
class MovieController;

class PlaybackStatistics : public QObject {
    Q_OBJECT
  public:
    struct Settings {
        std::string statsJsonPath;  // empty: no file
        std::optional<double> lengthSeconds;
        std::optional<std::pair<int, int>> geometry;
        // Whether any statistics flag was given.
        bool any() const { return !statsJsonPath.empty() || lengthSeconds || geometry; }
    };
    // Takes the statistics flags out of argv (argc shrinks); malformed values are dropped with
    // the flag. Call before QApplication sees the arguments (it takes -geometry for itself).
    static Settings takeArguments(int& argc, char** argv);

    struct Figures {
        double firstPictureMs = -1;  // from start to the first picture on screen; -1 none yet
        int64_t presented = 0;
        int64_t dropped = 0;
        int64_t late = 0;
        double avMeanMs = 0, avP95Ms = 0, avMaxMs = 0;
        std::string decoder = "none";  // "software", "hardware" or "none"
        double cpuSeconds = 0;
        double peakRssMb = 0;
        double playedSeconds = 0;  // media time since the first picture
    };

    // Starts watching: the clock for "first picture" starts now. Needs a QApplication.
    explicit PlaybackStatistics(Settings settings, QObject* parent = nullptr);
    ~PlaybackStatistics() override;
    // The one the application made; null when none is.
    static PlaybackStatistics* shared();

    // Watches a movie window: the figures come from its player; its command
    // "script-binding stats/display-stats-toggle" (key i) toggles the panel (toggleFor).
    void watch(MovieController& controller);
    // The panel shown or hidden, when `controller` is the window watched.
    void toggleFor(const MovieController& controller);
    // Time the person spent in a panel choosing the file is not the player's: it is left out of
    // the first picture's time (until that picture has come).
    void leaveOutOfFirstPicture(std::chrono::steady_clock::duration spent);
    // Shows or hides the panel over the watched window's picture.
    void togglePanel();

    Figures figures() const;
    static std::string toJson(const Figures& figures);
    // The panel's lines, in the user's language (the JSON keeps its fixed names).
    static QString panelText(const Figures& figures);
    // Adds a presented picture (picture time and the clock it was due by, media seconds).
    void notePicture(double pictureSeconds, double clockSeconds);
    void setFrameDuration(double seconds) { frameDuration_ = seconds; }
    void setRefreshPeriod(double seconds) { refreshPeriod_ = seconds; }

  private:
    // The window size --geometry asks for, once.
    void applyGeometry(QWidget* window);
    // The watched window's player; null when none.
    std::shared_ptr<MediaPlayerProtocol> player() const;
    void findView();
    void attach(MetalPlayView* view);
    void tick();
    void updatePanel();
    void writeJson() const;

    Settings settings_;
    std::chrono::steady_clock::time_point start_;
    QPointer<MovieController> controller_;
    QPointer<MetalPlayView> view_;
    QPointer<QLabel> panel_;
    QTimer* timer_ = nullptr;
    double firstPictureMs_ = -1;
    double firstPictureSeconds_ = -1;
    double lastPictureSeconds_ = -1;
    double latestPictureSeconds_ = 0;
    double frameDuration_ = 0;  // from the stream; 0 until known
    double refreshPeriod_ = 1.0 / 60;
    int64_t presented_ = 0;
    int64_t dropped_ = 0;
    int64_t late_ = 0;
    std::vector<double> offsetsMs_;
    std::string decoder_ = "none";
    bool geometryApplied_ = false;
    int ticks_ = 0;
};

}  // namespace zv
