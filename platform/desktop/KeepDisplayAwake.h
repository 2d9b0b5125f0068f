#pragma once
// The application's keep-display-awake flag: while set, one display-sleep assertion named
// "OrvPlayer is playing video" is held. Setting it to its current value does nothing.
//
// Threads: main thread; the flag itself is guarded so that reads from elsewhere are safe.
namespace zv::platform {

class KeepDisplayAwake {
  public:
    static constexpr const char* kAssertionName = "OrvPlayer is playing video";

    static bool isSet();
    static void set(bool keepAwake);
};

}  // namespace zv::platform
