#pragma once
// The media source's buffering policy: turns a change of the pipelines' queues into a verdict,
// namely the buffering snapshot the player is told, whether the read loop pauses (enough read
// ahead) or resumes (running low, or not playable yet), and the bit-rate adaptation's switch of
// video stream. It decides only; the media source carries the verdict out. While the last word
// to the player was "not playable" it checks again shortly after (see scheduleRecheck).
//
// Threads
//   decode, output and read threads (through the pipelines' capacity delegate): capacityChanged.
//   "<source queue>_snapshot" serial queue: the delayed re-checks.
//   the media source's open and read threads: tracksMade, seekCarriedOut.
// Shared state
//   isFirst_, isSeek_, seekCarriedOutAt_, lastReportWasPlayable_, recheckPending_: atomics, any
//       of those threads.
//   videoAdaptation_: adaptationMutex_, held only while the options decide on a switch.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/model/MediaStates.h"
#include "engine/model/OrvOptions.h"
#include "platform/dispatch/OperationQueue.h"

namespace zv {

class PlayerItemTrackProtocol;
struct SourceTracks;

class BufferingPolicy {
  public:
    enum class Reading { keep, pause, resume };
    struct BitRateSwitch {
        int64_t from = 0;
        int64_t to = 0;
    };
    struct Verdict {
        // What to tell the player; none while the options throttle the snapshots.
        std::optional<LoadingState> report;
        Reading reading = Reading::keep;
        std::optional<BitRateSwitch> bitRateSwitch;
    };

    // `recheck` runs a delayed re-check: it asks capacityChanged again, unless the source has
    // closed or failed meanwhile. `queueName` names the re-checks' queue.
    BufferingPolicy(std::shared_ptr<OrvOptions> options, const std::string& queueName,
                    std::function<void()> recheck);
    // Once, before any re-check can be scheduled: this policy as a weak reference sharing its
    // owner's lifetime, which a delayed re-check holds while it runs.
    void bind(std::weak_ptr<BufferingPolicy> self);

    // The open operation's tracks, before they are published: sets up the adaptation when there
    // are video streams to choose from.
    void tracksMade(const SourceTracks& tracks, double durationSeconds);
    // `track`'s queues changed. `capacities`: the queues of the tracks that play (one of the
    // tracks' lists, SourceTracks::playing); `playbackSeconds`: where the clock was last
    // reported; `readPastSeekTarget`: how far past the last seek's target the read has got
    // (seconds).
    Verdict capacityChanged(PlayerItemTrackProtocol& track,
                            const std::vector<const CapacityProtocol*>& capacities,
                            double playbackSeconds, double readPastSeekTarget);
    // The seek steps have run: the next snapshots are a seek's, until one is playable.
    void seekCarriedOut();

    // Until a seek is playable, the read goes this far past the forward buffer beyond its target
    // and then waits: every packet the decoders can already do without takes CPU from decoding
    // up to the target (and, read ahead, milliseconds to free at the next seek). One second over
    // the buffer, so the packets left once the decoders reach the target still make it playable.
    static constexpr double kSeekReadMarginSeconds = 1.0;
    // ... but for no longer than this after the seek: a stream that never becomes playable (a
    // video that yields no picture) is read on as before, to its end if need be.
    static constexpr double kSeekReadHoldSeconds = 1.0;

  private:
    std::optional<BitRateSwitch> adaptationStep(PlayerItemTrackProtocol& track,
                                                const LoadingState& snapshot,
                                                double playbackSeconds);
    void scheduleRecheck();

    const std::shared_ptr<OrvOptions> options_;
    const std::function<void()> recheck_;
    std::weak_ptr<BufferingPolicy> self_;  // set once by bind
    // Runs the delayed re-checks (see scheduleRecheck).
    std::shared_ptr<platform::OperationQueue> recheckQueue_;
    std::atomic<bool> recheckPending_{false};
    std::atomic<bool> lastReportWasPlayable_{false};
    // The snapshot options decide differently for the first buffering and after a seek.
    // Written: any capacityChanged (cleared once playable), seekCarriedOut (set).
    std::atomic<bool> isFirst_{true};
    std::atomic<bool> isSeek_{false};
    // When the last seek's steps ran (media clock). Written: seekCarriedOut; read: any.
    std::atomic<double> seekCarriedOutAt_{0};

    std::mutex adaptationMutex_;  // guards videoAdaptation_
    std::optional<VideoAdaptationState> videoAdaptation_;
};

}  // namespace zv
