#include "engine/pipeline/DecodeCatchUp.h"

#include <algorithm>
#include <cmath>

namespace zv {

bool DecodeCatchUp::pictureDecoded(double pictureSeconds,
                                   std::optional<PresentationClock> outputs) {
    if (!std::isfinite(pictureSeconds)) return false;
    // Pictures come out in presentation order; one that goes back belongs to a new run.
    if (lastPassedOn_ && pictureSeconds < *lastPassedOn_) reset();
    if (!outputs || !std::isfinite(outputs->clockSeconds)) {
        // Nothing to be late for (the sound has ended, a new start): every picture is decoded
        // and goes on.
        if (skip_ != SkipFrames::none) change(SkipFrames::none, pictureSeconds);
        aheadSince_.reset();
        lastPassedOn_ = pictureSeconds;
        return false;
    }
    const double lateness = outputs->clockSeconds - pictureSeconds;
    const bool shownLate = outputs->shownLatenessSeconds > kShownLateSeconds;
    // The key frame skipped to: go on from it, evenly again.
    if (skip_ == SkipFrames::nonKey && lateness <= kBehindSeconds) {
        change(SkipFrames::bidirectional, pictureSeconds);
        aheadSince_.reset();
    }

    const bool settled = !changedAt_ || pictureSeconds - *changedAt_ >= kSettleSeconds;
    if (lateness > kBehindSeconds || shownLate) {
        aheadSince_.reset();
        if (settled) {
            if (skip_ == SkipFrames::none) {
                change(SkipFrames::nonReference, pictureSeconds);
            } else if (skip_ == SkipFrames::nonReference &&
                       (lateness > kDropLateSeconds || shownLate)) {
                change(SkipFrames::bidirectional, pictureSeconds);
            } else if (skip_ == SkipFrames::bidirectional && lateness > kFarBehindSeconds) {
                change(SkipFrames::nonKey, pictureSeconds);
            }
        }
    } else if (lateness <= -kAheadSeconds) {
        if (!aheadSince_) aheadSince_ = pictureSeconds;
        if (skip_ != SkipFrames::none && pictureSeconds - *aheadSince_ >= kCalmSeconds) {
            change(SkipFrames(int(skip_) - 1), pictureSeconds);
            aheadSince_.reset();
        }
    } else {
        aheadSince_.reset();
    }

    // (A hair under the gap, so that pictures a whole number of frames apart add up to it.)
    const bool gapTooLong =
        !lastPassedOn_ || pictureSeconds - *lastPassedOn_ >= kLongestGapSeconds - 1e-6;
    // The view is handed pictures late: the pictures before this one in the queue eat its lead.
    const double expectedLateness = lateness + std::max(0.0, outputs->shownLatenessSeconds);
    if (expectedLateness > kDropLateSeconds && !gapTooLong) return true;
    lastPassedOn_ = pictureSeconds;
    return false;
}

void DecodeCatchUp::change(SkipFrames skip, double pictureSeconds) {
    skip_ = skip;
    changedAt_ = pictureSeconds;
}

}  // namespace zv
