#pragma once
// One-shot delayed work on the main thread that can be cancelled: the views' auto-hide and the
// end of a wheel burst. A view holds a scheduler so tests can replace the clock with their own.
#include <functional>

namespace zv {

// Calls `task` once on the main thread about `seconds` from now; the returned function cancels
// it (a no-op once it ran). Cancelling twice is harmless.
using DelayScheduler =
    std::function<std::function<void()>(double seconds, std::function<void()> task)>;

// The real one, on Qt's event loop.
DelayScheduler mainThreadDelayScheduler();

}  // namespace zv
