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
// Threads:
//   - owner's thread: initialize/uninitialize, start/stop (never concurrently with each other);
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

    // Valid once initialised.
    bool isNullOutput() const { return nullOutput_; }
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
    void nullOutputLoop();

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

    std::thread nullThread_;  // owner's thread
    std::mutex nullMutex_;
    std::condition_variable nullWake_;
    bool nullStop_ = false;  // guarded by nullMutex_
};

}  // namespace zv::platform
