/*
 * Turns the video view's signals into playback figures and reports them as a JSON file at quit and
 * as a text panel over the picture. Flags are stripped from the arguments first; watch() then
 * supplies a controller, and a repeating timer searches its player until a video view turns up and
 * is connected. From then on each presented picture updates the counters and the list of offsets,
 * which figures() condenses on demand for both outputs. The same timer ends the program once the
 * requested length has played and refreshes a visible panel. The first instance constructed is the
 * one shared() returns.
 */
#include "app/PlaybackStatistics.h"

#include <sys/resource.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/MovieController.h"
#include "app/Translations.h"
#include "player/OrvPlayerLayer.h"
#include "ui/MacVideoPlayerView.h"
#include "video/MetalPlayView.h"

namespace zv {

namespace {
// The statistics the application made (main thread).
PlaybackStatistics* sharedStatistics = nullptr;

// How often the view is looked for, the length checked and the panel refreshed.
constexpr int kTickMs = 100;
// The panel is rewritten at most this often: reading it needs no more, and each rewrite
// repaints the widget over the picture.
constexpr int kPanelEveryTicks = 5;
// A step in picture times larger than this is a seek or a loop, not playback.
constexpr double kJumpSeconds = 1.0;

// Accepts only a whole argument that is a finite number above zero. Writing the test as !(v > 0)
// turns away NaN along with zero and negatives, and "10s" fails because the end pointer stops at
// the "s".
bool parseDouble(const char* text, double* out) {
    if (!text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v > 0) || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The extra %c catches trailing text: "1280x720" converts two items and passes, while "1280x720p"
// converts three and is refused.
bool parseSize(const char* text, std::pair<int, int>* out) {
    int w = 0, h = 0;
    char tail = 0;
    if (!text || std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) return false;
    *out = {w, h};
    return true;
}

// Takes an element of the sorted list without interpolating, and the index is rounded down. With
// ten values and p = 0.95 it is 8.55, so element 8, the second largest, is returned. An empty list
// gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t i =
        size_t(std::clamp(p * double(values.size() - 1), 0.0, double(values.size() - 1)));
    return values[i];
}

}  // namespace

// Compacts argv in place: kept is the next free slot and starts at 1 so the program name stays.
// Whatever follows a flag is consumed as its value, even when it does not parse, so it cannot be
// mistaken for a file name later. A flag in last place has no value and is simply removed.
PlaybackStatistics::Settings PlaybackStatistics::takeArguments(int& argc, char** argv) {
    Settings settings;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--stats-json") == 0) {
            if (value) settings.statsJsonPath = value;
            i += value ? 1 : 0;
        } else if (std::strcmp(arg, "--length") == 0) {
            double seconds = 0;
            if (parseDouble(value, &seconds)) settings.lengthSeconds = seconds;
            i += value ? 1 : 0;
        } else if (std::strcmp(arg, "--geometry") == 0) {
            std::pair<int, int> size;
            if (parseSize(value, &size)) settings.geometry = size;
            i += value ? 1 : 0;
        } else {
            argv[kept++] = argv[i];
        }
    }
    // Keeps the list null-terminated at its new end; when nothing was removed the old terminator
    // still stands.
    if (kept < argc) argv[kept] = nullptr;
    argc = kept;
    return settings;
}

PlaybackStatistics::PlaybackStatistics(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), start_(std::chrono::steady_clock::now()) {
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &PlaybackStatistics::tick);
    timer_->start();
    // Quitting is what triggers the JSON. With this object as the connection's context, the call
    // is dropped if the object is destroyed earlier.
    if (qApp) connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { writeJson(); });
    if (!sharedStatistics) sharedStatistics = this;
}

PlaybackStatistics::~PlaybackStatistics() {
    if (sharedStatistics == this) sharedStatistics = nullptr;
}

PlaybackStatistics* PlaybackStatistics::shared() { return sharedStatistics; }

// Moves the start forward instead of storing a correction: with 3 s spent choosing and the picture
// 5 s after the start, 2000 ms is reported. Once the first picture is timed, the call changes
// nothing.
void PlaybackStatistics::leaveOutOfFirstPicture(std::chrono::steady_clock::duration spent) {
    if (firstPictureMs_ < 0) start_ += spent;
}

void PlaybackStatistics::watch(MovieController& controller) {
    if (controller_ == &controller) return;
    controller_ = &controller;
    view_ = nullptr;
    // A panel of an earlier window stays with it.
    panel_ = nullptr;
    // Sized before the film is opened: a window of the film's shape is not fitted to the film
    // first, which would make every drawing buffer at that size once (14 MB more at the peak
    // for a 1080p film, where a player given the size from the start makes none).
    applyGeometry(controller.window());
    findView();
}

void PlaybackStatistics::toggleFor(const MovieController& controller) {
    if (controller_ == &controller) togglePanel();
}

// The controller is held by a QPointer, so a destroyed window reads as null here and callers just
// get no player.
std::shared_ptr<MediaPlayerProtocol> PlaybackStatistics::player() const {
    if (!controller_ || !controller_->playerView()) return nullptr;
    return controller_->playerView()->playerLayer().player();
}

// Called from every tick, because the player or its view may not exist yet when the window is
// handed over. Should the view be destroyed, view_ becomes null and the search resumes.
void PlaybackStatistics::findView() {
    if (view_) return;
    if (auto playing = player())
        if (auto* view = qobject_cast<MetalPlayView*>(playing->view())) attach(view);
}

void PlaybackStatistics::attach(MetalPlayView* view) {
    view_ = view;
    // The floor of 1 prevents a division by zero. A preferred rate of 60 gives about 16.7 ms, the
    // lateness a picture may have before it counts as late.
    refreshPeriod_ =
        1.0 / double(std::max<int64_t>(OrvOptions::preferredFramesPerSecond.load(), 1));
    connect(view, &MetalPlayView::picturePresented, this, &PlaybackStatistics::notePicture);
    // Only the first signal that follows a counted picture sets the time, so a view that shows
    // something before any film picture does not stop the clock.
    connect(view, &MetalPlayView::pictureOnScreen, this, [this] {
        if (firstPictureMs_ < 0 && presented_ > 0)
            firstPictureMs_ =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                    .count();
    });
    // A second chance for the size, in case the controller had no window when it was handed over.
    applyGeometry(view->window());
}

void PlaybackStatistics::applyGeometry(QWidget* window) {
    if (!settings_.geometry || geometryApplied_ || !window) return;
    // Set once so that a later attach does not undo a size the user has chosen since.
    geometryApplied_ = true;
    window->resize(settings_.geometry->first, settings_.geometry->second);
}

void PlaybackStatistics::notePicture(double pictureSeconds, double clockSeconds) {
    if (!std::isfinite(pictureSeconds)) return;
    ++presented_;
    if (firstPictureSeconds_ < 0) firstPictureSeconds_ = pictureSeconds;
    if (lastPictureSeconds_ >= 0) {
        const double step = pictureSeconds - lastPictureSeconds_;
        // Backward steps and jumps of a second or more add neither played time nor drops. The last
        // time is still updated below, so counting picks up from the new position.
        if (step > 0 && step < kJumpSeconds) {
            latestPictureSeconds_ += step;
            // Frames between two presented pictures never reached the screen.
            if (frameDuration_ > 0 && step > 1.5 * frameDuration_)
                dropped_ += std::lround(step / frameDuration_) - 1;
        }
    }
    lastPictureSeconds_ = pictureSeconds;
    if (std::isfinite(clockSeconds)) {
        // Negative means the picture came after its due time: picture 10.00 against clock 10.03 is
        // stored as -30 ms and, at a 60 Hz refresh, counted late.
        const double offset = pictureSeconds - clockSeconds;
        // Shown more than a refresh after it was due.
        if (-offset > refreshPeriod_) ++late_;
        offsetsMs_.push_back(offset * 1000);
    }
}

void PlaybackStatistics::tick() {
    findView();
    // Asked again on each tick until the stream's frame rate is known. The decoder's name is read
    // along with it and then stays as it was.
    if (view_ && frameDuration_ <= 0) {
        if (auto playing = player()) {
            const VideoFigures video = playing->videoFigures();
            if (video.framesPerSecond > 0) frameDuration_ = 1.0 / video.framesPerSecond;
            decoder_ = video.decoder;
        }
    }
    if (settings_.lengthSeconds && latestPictureSeconds_ >= *settings_.lengthSeconds) {
        // Cleared before quitting so that further ticks do not ask again.
        settings_.lengthSeconds.reset();
        QCoreApplication::quit();
    }
    // Ticks are counted only while the panel is visible, which makes a refresh every half second.
    if (panel_ && panel_->isVisible() && ++ticks_ % kPanelEveryTicks == 0) updatePanel();
}

// The mean keeps its sign while p95 and max use absolute sizes: offsets of -30 and +10 ms give a
// mean of -10 and a max of 30. Each call copies and sorts every offset so far, so it grows dearer
// as the film plays.
PlaybackStatistics::Figures PlaybackStatistics::figures() const {
    Figures f;
    f.firstPictureMs = firstPictureMs_;
    f.presented = presented_;
    f.dropped = dropped_;
    f.late = late_;
    std::vector<double> sizes;
    double sum = 0;
    for (double o : offsetsMs_) {
        sum += o;
        sizes.push_back(std::abs(o));
        f.avMaxMs = std::max(f.avMaxMs, std::abs(o));
    }
    if (!offsetsMs_.empty()) f.avMeanMs = sum / double(offsetsMs_.size());
    f.avP95Ms = percentile(std::move(sizes), 0.95);
    f.decoder = decoder_;
    // Covers the whole process, user and system time together. The zeroed struct leaves the
    // figures at 0 if the call fails.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    f.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    // Linux gives ru_maxrss in kilobytes, hence a single division.
    f.peakRssMb = double(ru.ru_maxrss) / 1024.0;
    f.playedSeconds = latestPictureSeconds_;
    return f;
}

std::string PlaybackStatistics::toJson(const Figures& f) {
    char text[640];
    std::snprintf(text, sizeof text,
                  "{\"first_picture_ms\": %.1f, \"pictures_presented\": %lld, "
                  "\"pictures_dropped\": %lld, \"pictures_late\": %lld, "
                  "\"av_offset_ms\": {\"mean\": %.2f, \"p95\": %.2f, \"max\": %.2f}, "
                  "\"video_decoder\": \"%s\", \"cpu_s\": %.3f, \"max_rss_mb\": %.1f, "
                  "\"played_s\": %.2f}\n",
                  f.firstPictureMs, (long long)f.presented, (long long)f.dropped, (long long)f.late,
                  f.avMeanMs, f.avP95Ms, f.avMaxMs, f.decoder.c_str(), f.cpuSeconds, f.peakRssMb,
                  f.playedSeconds);
    return text;
}

// Does nothing without a path, and a file that cannot be opened is passed over silently.
void PlaybackStatistics::writeJson() const {
    if (settings_.statsJsonPath.empty()) return;
    if (FILE* file = std::fopen(settings_.statsJsonPath.c_str(), "w")) {
        const std::string json = toJson(figures());
        std::fwrite(json.data(), 1, json.size(), file);
        std::fclose(file);
    }
}

QString PlaybackStatistics::panelText(const Figures& f) {
    const QLocale locale;
    const auto number = [&locale](double value, int decimals) {
        return locale.toString(value, 'f', decimals);
    };
    const QString decoder = f.decoder == "software"   ? localized("Stats.software")
                            : f.decoder == "hardware" ? localized("Stats.hardware")
                                                      : localized("Stats.noDecoder");
    const std::pair<QString, QString> rows[] = {
        {localized("Stats.firstPicture"),
         localized("Stats.milliseconds").arg(number(f.firstPictureMs, 0))},
        {localized("Stats.presented"), locale.toString(qlonglong(f.presented))},
        {localized("Stats.dropped"), locale.toString(qlonglong(f.dropped))},
        {localized("Stats.late"), locale.toString(qlonglong(f.late))},
        {localized("Stats.avOffset"),
         localized("Stats.avOffsetFigures")
             .arg(number(f.avMeanMs, 1), number(f.avP95Ms, 1), number(f.avMaxMs, 1))},
        {QString(), localized("Stats.avOffsetNote")},
        {localized("Stats.decoder"), decoder},
        {localized("Stats.cpu"), localized("Stats.seconds").arg(number(f.cpuSeconds, 2))},
        {localized("Stats.peakMemory"), localized("Stats.megabytes").arg(number(f.peakRssMb, 1))},
    };
    // The figures line up in a column after the longest name (the panel's font is fixed-width).
    qsizetype width = 0;
    // Names are padded to the longest plus two spaces. The note row has an empty name, so its text
    // lands under the values.
    for (const auto& row : rows) width = std::max(width, row.first.size());
    QStringList lines;
    for (const auto& [name, value] : rows) lines << name.leftJustified(width + 2, u' ') + value;
    return lines.join(u'\n');
}

void PlaybackStatistics::updatePanel() {
    if (!panel_ || !view_) return;
    panel_->setText(panelText(figures()));
    panel_->adjustSize();
    // The panel is a child of the view's parent, so the view's corner has to be converted to that
    // widget's coordinates. Repeating this on each refresh lets the panel follow a view that has
    // moved.
    const QPoint corner = view_->mapTo(panel_->parentWidget(), QPoint(8, 8));
    panel_->move(corner);
    panel_->raise();
}

void PlaybackStatistics::togglePanel() {
    // The key may be pressed before a tick has found the view.
    findView();
    if (!view_) return;
    if (!panel_) {
        // A sibling over the view (a child of the window, as the other controls).
        QWidget* host = view_->parentWidget() ? view_->parentWidget() : view_.data();
        panel_ = new QLabel(host);
        panel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        panel_->setStyleSheet(
            "QLabel { color: white; background: rgba(0, 0, 0, 160); padding: 6px; }");
        // Clicks and movements pass through to the widgets beneath, so the panel does not block
        // them.
        panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel_->hide();
    }
    if (panel_->isVisible()) {
        panel_->hide();
    } else {
        // Filled before it is shown, since the timer leaves a hidden panel's text stale.
        updatePanel();
        panel_->show();
    }
}

}  // namespace zv
