#pragma once
// The default output: hands the graph's sound to the system's audio device through SDL2, which
// calls back on its own real-time thread whenever the device wants more. SDL is asked for
// interleaved float at the graph's rate and channel count and converts to whatever the device
// takes.
//
// When no device can be opened (a machine without sound hardware or server) the unit falls back
// to a null output: a thread of its own that pulls the graph at real-time pace and discards the
// sound. Playback then goes on silently with a moving clock instead of freezing.
//
// When SDL reports the open device removed (unplugged, its server gone), the unit goes over to
// the null output the same way, says so once in the log ("audio"), and stays there until it is
// initialised again: the clock and the picture go on.
//
// Threads:
//   - owner's thread: initialize/uninitialize, start/stop (never concurrently with each other);
//   - whichever thread SDL reports the removal on: deviceLost() (switchMutex_ against start/stop;
//     no SDL call is made while switchMutex_ is held, so SDL's own lock never nests inside it);
//   - the pull thread (SDL's audio thread, or "OrvPlayer_DefaultOutputUnit_null" for the null
//   output) runs
//     renderInterleaved() and the whole graph upstream; it never allocates, locks or waits;
//   - running_ is atomic; nullStop_ is guarded by nullMutex_, which the pull thread takes only
//     between cycles, never while rendering.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioUnit.h"

union SDL_Event;

namespace zv::platform {

class DefaultOutputUnit final : public AudioUnit {
  public:
    explicit DefaultOutputUnit(const AudioComponentDescription& description);
    ~DefaultOutputUnit() override;

    // Owner's thread; only while initialised.
    OSStatus start();
    OSStatus stop();
    bool isRunning() const { return running_.load(std::memory_order_acquire); }

    // One device cycle: renders `frames` through the graph (in slices of at most the maximum
    // frames per slice) and writes them interleaved to `interleaved` (channels × frames floats).
    // The pull thread calls it; tests and benchmarks may call it directly while not running.
    void renderInterleaved(float* interleaved, uint32_t frames);

    // Valid once initialised. True also once the device has been lost.
    bool isNullOutput() const { return nullOutput_ || deviceLost_.load(); }
    // The SDL device being played to (0 for the null output).
    uint32_t sdlDeviceId() const { return deviceId_; }
    // The device has gone: silence it and pull the graph from the null output instead. Called by
    // SDL's event watch on a removal of our device; safe to call again (only the first counts).
    void deviceLost();
    // Seconds of sound the device holds between the graph and the loudspeaker (its buffer).
    double deviceLatencySeconds() const;

  protected:
    bool hasOutputFormat() const override { return false; }
    OSStatus initializeUnit() override;
    void uninitializeUnit() override;
    OSStatus process(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp& timeStamp,
                     uint32_t frames, AudioBufferList& io) override;

  private:
    static void deviceCallback(void* userdata, uint8_t* stream, int len);
    static int eventWatch(void* userdata, SDL_Event* event);
    void nullOutputLoop();
    // switchMutex_ held: starts the null output's thread.
    void startNullThread_Locked();
    // switchMutex_ held: tells the null output's thread to stop; the caller joins what it returns
    // once the lock is released.
    std::thread stopNullThread_Locked();

    // Owner's thread; fixed while initialised.
    uint32_t deviceId_ = 0;  // 0: no SDL device
    bool sdlAudioInitialised_ = false;
    bool nullOutput_ = false;
    uint32_t deviceBufferFrames_ = 0;
    double deviceRate_ = 0;
    std::vector<float> planes_;  // channels × max frames per slice; pull thread while running

    double sampleTime_ = 0;             // pull thread only
    std::vector<float> nullScratch_;    // null output's discarded cycle; pull thread only
    std::atomic<bool> running_{false};  // written: owner; read: any

    std::mutex switchMutex_;               // owner and deviceLost(): which output pulls
    std::atomic<bool> deviceLost_{false};  // written: deviceLost() (reset at initialise); read: any
    std::atomic<bool> eventWatchAdded_{false};  // owner's thread
    std::thread nullThread_;                    // switchMutex_
    std::mutex nullMutex_;
    std::condition_variable nullWake_;
    bool nullStop_ = false;  // guarded by nullMutex_
};

}  // namespace zv::platform
