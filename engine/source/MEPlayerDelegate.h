#pragma once
#include "engine/model/MediaStates.h"
#include "engine/model/MediaType.h"
#include "engine/model/OrvPlayerErrorCode.h"

namespace zv {

// What the media source tells its player. Calls arrive on the engine's threads (open, read,
// decode, output); the player moves them to the main thread.
class MEPlayerDelegate {
  public:
    virtual ~MEPlayerDelegate() = default;
    virtual void sourceOpened() = 0;
    virtual void sourceFailed(ErrorPtr error) = 0;
    virtual void sourceFinished(MediaType type, bool allSatisfy) = 0;
    virtual void sourceLoadingChanged(const LoadingState& state) = 0;
    // The stream of `type` does not play, for `error` (no decoder for it, its decoder would not
    // open, or it failed on the data), while the rest of the media plays on. Media of which
    // nothing plays fails instead (sourceFailed). From the open or a decoding thread.
    virtual void sourceTrackFailed(MediaType type, ErrorPtr error) {
        (void)type;
        (void)error;
    }
    // The first picture after a seek is queued: a view need not wait for its next refresh to
    // show it. Once per seek, from the thread that queued it.
    virtual void sourceSeekPictureQueued() {}
};

}  // namespace zv
