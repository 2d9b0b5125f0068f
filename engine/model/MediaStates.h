#pragma once
#include <cstdint>
#include <optional>

namespace zv {

// The media source's state (MEPlayerItem). Each change is one atomic store; closed and failed
// are final.
//
//   idle --prepare--> opening --open done--> opened --read starts--> reading
//
//   reading  --more than the buffer limit read----------> paused
//   paused   --below half of it, or not playable---------> reading
//   reading | paused | finished --seek-------------------> seeking
//   seeking  --seek steps done---------------------------> reading
//   reading  --end of input, not looping-----------------> finished
//   finished --next loop pass----------------------------> reading
//   opening | reading | ... --error----------------------> failed
//   any      --shutdown----------------------------------> closed
enum class MESourceState {
    idle,
    opening,
    opened,
    reading,
    seeking,
    paused,
    finished,
    closed,
    failed
};

enum class MECodecState { idle, decoding, flush, closed, failed, finished };

enum class MediaPlaybackState : int {
    idle = 0,
    playing = 1,
    paused = 2,
    seeking = 3,
    finished = 4,
    stopped = 5
};
inline std::optional<MediaPlaybackState> mediaPlaybackState(int v) {
    if (v < 0 || v > 5) return std::nullopt;
    return MediaPlaybackState(v);
}

enum class MediaLoadState : int { idle = 0, loading = 1, playable = 2 };
inline std::optional<MediaLoadState> mediaLoadState(int v) {
    if (v < 0 || v > 2) return std::nullopt;
    return MediaLoadState(v);
}

// The buffering snapshot handed from the media source to the player.
struct LoadingState {
    double loadedTime = 0;  // seconds: the least buffered duration over the tracks
    double progress = 0;    // percent of the forward buffer; may exceed 100
    int64_t packetCount = 0;
    int64_t frameCount = 0;
    bool isEndOfFile = false;
    bool isPlayable = false;
    bool isFirst = false;
    bool isSeek = false;
};

}  // namespace zv
