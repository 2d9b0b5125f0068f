#pragma once
// Which picture goes on which display refresh. At each refresh the video view asks the pacer
// whether the picture drawn ahead is this refresh's, and after it looks ahead: the next frame is
// taken from the render source for the refresh it is due at (one of the next two: at most 60
// pictures a second are shown, and slower video leaves refreshes without a new one), so that it
// can be drawn one refresh early and its own refresh only shows it. The time a drawing takes,
// which varies from picture to picture, then no longer moves the moment it appears. The pacer
// also steers the refresh phase: frames are best shown half a refresh after they come due, where
// neither an early nor a late tick moves them to another refresh.
//
// Threads: the main thread only (the view's refresh tick). No GL and no toolkit here: the clock
// is given, so tests drive the pacer on a fake one.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine/model/FrameOutput.h"
#include "video/Picture.h"

namespace zv {

class FramePacer {
  public:
    // Seconds on the media clock (platform::mediaClockSeconds), or a test's.
    using Clock = std::function<double()>;
    explicit FramePacer(Clock now) : now_(std::move(now)) {}

    // A picture taken ahead of the refresh at dueAt (media clock seconds), and where it was drawn.
    struct Ahead {
        Picture picture;
        double dueAt = 0;
        Drawing drawing;
    };

    // The time the due test compares frames with at `refresh`: the source's clock, which is for
    // now, taken back to the refresh (its tick may run a little after it), plus the audio delay.
    double clockAt(const OutputRenderSourceDelegate& source, double refresh,
                   double audioDelaySeconds) const;
    // The picture taken ahead, when `refresh` is the one it is for (ticks jitter: half a period
    // early counts). The pacer no longer holds it then.
    std::optional<Ahead> takeDue(double refresh, double periodSeconds);
    // Whether a picture taken ahead still goes with the clock at its refresh: one taken before
    // a seek moved the clock far from it does not, nor one ahead of it (a seek went back).
    static bool goesWithClock(double pictureSeconds, double clock);
    // The frame for `refresh`, taken from the source: the next one due then, unless that one is
    // more than a refresh behind the clock at `refresh` and a newer one is due too; then it is
    // dropped for the newer, and so on. Shown, a picture that late would reach the screen a
    // refresh or more after its time (the decoder fell behind) and the sound would run ahead of
    // the picture; so an overloaded machine drops at the output against the refresh, as a
    // display-synced player does. A picture only a little late is never dropped for the next.
    std::shared_ptr<MEFrame> takeForRefresh(OutputRenderSourceDelegate& source, double refresh,
                                            double periodSeconds, double audioDelaySeconds) const;
    // The frame for one of the next two refreshes after the last one handled (takeForRefresh),
    // and that refresh; nothing while none is due by then. Takes the frame from the source.
    std::optional<std::pair<std::shared_ptr<MEFrame>, double>> takeNextAhead(
        OutputRenderSourceDelegate& source, double periodSeconds,
        double audioDelaySeconds = 0) const;
    // How far to move the refresh phase once a frame was shown `latenessSeconds` after it came
    // due: a fraction of its distance from half a refresh. Nothing when the frame was not just
    // due (a seek, a stall, a clock driven by the video itself): it says nothing of the phase.
    static std::optional<double> phaseShift(double latenessSeconds, double periodSeconds);

    // What the refreshes did.
    void noteRefresh(double refresh) { lastRefresh_ = refresh; }
    double lastRefresh() const { return lastRefresh_; }
    void noteShown(double refresh) { shownAtRefresh_ = refresh; }
    double shownAtRefresh() const { return shownAtRefresh_; }

    std::optional<Ahead>& ahead() { return ahead_; }
    const std::optional<Ahead>& ahead() const { return ahead_; }
    bool isAheadIn(DrawnInto into) const { return ahead_ && ahead_->drawing.into == into; }

  private:
    Clock now_;
    std::optional<Ahead> ahead_;
    double lastRefresh_ = 0;     // the latest refresh handled
    double shownAtRefresh_ = 0;  // the refresh that last showed a picture
};

}  // namespace zv
