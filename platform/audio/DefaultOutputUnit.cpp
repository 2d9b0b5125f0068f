#include "platform/audio/DefaultOutputUnit.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/dispatch/Log.h"
#include "platform/dispatch/ThreadName.h"

namespace zv::platform {

namespace {

// Frames per device callback. SDL's drivers pace 1024-frame buffers at real time; smaller ones
// run measurably fast on the dummy and disk drivers, and 23 ms at 44.1 kHz is a latency nobody
// hears next to a picture.
constexpr uint16_t kDeviceBufferFrames = 1024;
// The null output pulls the same amount per cycle, so the graph sees the same slices either way.
constexpr uint32_t kNullOutputFrames = kDeviceBufferFrames;
// After a stall longer than this many cycles the null output restarts its schedule instead of
// pulling the missed cycles in a burst.
constexpr int kNullOutputMaxLagCycles = 4;

// SDL's subsystem init/quit and device open/close are not safe to call from two threads at
// once; players may be built on different threads.
std::mutex& sdlMutex() {
    static std::mutex m;
    return m;
}

uint64_t monotonicNanoseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

DefaultOutputUnit::DefaultOutputUnit(const AudioComponentDescription& description)
    : AudioUnit(description) {}

DefaultOutputUnit::~DefaultOutputUnit() { uninitialize(); }

double DefaultOutputUnit::deviceLatencySeconds() const {
    return deviceRate_ > 0 ? deviceBufferFrames_ / deviceRate_ : 0;
}

OSStatus DefaultOutputUnit::initializeUnit() {
    const AudioStreamBasicDescription& f = format();
    planes_.assign(size_t(f.channelsPerFrame) * maximumFramesPerSlice(), 0.0f);
    sampleTime_ = 0;
    nullOutput_ = false;
    deviceLost_ = false;
    deviceId_ = 0;

    {
        std::lock_guard lock(sdlMutex());
        // SDL would otherwise take over SIGINT and SIGTERM to post quit events nobody reads here,
        // and the viewer would no longer end when asked to.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdlAudioInitialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (sdlAudioInitialised_) {
            SDL_AudioSpec want{};
            want.freq = int(std::lround(f.sampleRate));
            want.format = AUDIO_F32SYS;
            want.channels = uint8_t(f.channelsPerFrame);
            want.samples = kDeviceBufferFrames;
            want.callback = &DefaultOutputUnit::deviceCallback;
            want.userdata = this;
            SDL_AudioSpec have{};
            // No allowed changes: SDL converts to whatever the device really takes.
            deviceId_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (deviceId_ != 0) {
                deviceBufferFrames_ = have.samples;
                deviceRate_ = have.freq;
                // Device removals arrive as events; the watch sees them on the thread that posts
                // them, whether or not anyone reads SDL's event queue.
                if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {
                    SDL_AddEventWatch(&DefaultOutputUnit::eventWatch, this);
                    eventWatchAdded_ = true;
                }
            } else {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                sdlAudioInitialised_ = false;
            }
        }
    }
    if (deviceId_ == 0) {
        nullOutput_ = true;
        deviceBufferFrames_ = kNullOutputFrames;
        deviceRate_ = f.sampleRate;
    }
    // Also for a device: the null output takes over if it is lost.
    nullScratch_.assign(size_t(f.channelsPerFrame) * kNullOutputFrames, 0.0f);
    return kNoErr;
}

void DefaultOutputUnit::uninitializeUnit() {
    stop();
    std::lock_guard lock(sdlMutex());
    if (eventWatchAdded_.exchange(false)) {
        SDL_DelEventWatch(&DefaultOutputUnit::eventWatch, this);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    if (deviceId_ != 0) {
        SDL_CloseAudioDevice(deviceId_);  // joins SDL's audio thread
        deviceId_ = 0;
    }
    if (sdlAudioInitialised_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioInitialised_ = false;
    }
}

OSStatus DefaultOutputUnit::start() {
    if (!isInitialized()) return kAudioUnitErrUninitialized;
    if (isRunning()) return kNoErr;
    bool toDevice = false;
    {
        std::lock_guard lock(switchMutex_);
        running_.store(true, std::memory_order_release);
        if (nullOutput_ || deviceLost_.load())
            startNullThread_Locked();
        else
            toDevice = true;
    }
    if (toDevice) SDL_PauseAudioDevice(deviceId_, 0);
    return kNoErr;
}

OSStatus DefaultOutputUnit::stop() {
    if (!isRunning()) return kNoErr;
    std::thread pulling;
    {
        std::lock_guard lock(switchMutex_);
        pulling = stopNullThread_Locked();
        running_.store(false, std::memory_order_release);
    }
    if (pulling.joinable()) pulling.join();
    // Takes SDL's device lock: when it returns the callback is not running and will not run.
    if (deviceId_ != 0) SDL_PauseAudioDevice(deviceId_, 1);
    return kNoErr;
}

void DefaultOutputUnit::startNullThread_Locked() {
    if (nullThread_.joinable()) return;
    {
        std::lock_guard lock(nullMutex_);
        nullStop_ = false;
    }
    nullThread_ = std::thread([this] { nullOutputLoop(); });
}

std::thread DefaultOutputUnit::stopNullThread_Locked() {
    if (!nullThread_.joinable()) return {};
    {
        std::lock_guard lock(nullMutex_);
        nullStop_ = true;
    }
    nullWake_.notify_all();
    return std::move(nullThread_);
}

void DefaultOutputUnit::deviceLost() {
    if (deviceId_ == 0 || deviceLost_.exchange(true)) return;
    // From here the device callback renders nothing; taking SDL's device lock once waits for a
    // callback already under way, so the graph never has two threads pulling it.
    SDL_LockAudioDevice(deviceId_);
    SDL_UnlockAudioDevice(deviceId_);
    logMessage("audio", "the audio device was removed; playing on without sound");
    std::lock_guard lock(switchMutex_);
    if (running_.load(std::memory_order_acquire)) startNullThread_Locked();
}

int DefaultOutputUnit::eventWatch(void* userdata, SDL_Event* event) {
    auto* self = static_cast<DefaultOutputUnit*>(userdata);
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture &&
        event->adevice.which == self->deviceId_)
        self->deviceLost();
    return 1;
}

void DefaultOutputUnit::deviceCallback(void* userdata, uint8_t* stream, int len) {
    auto* self = static_cast<DefaultOutputUnit*>(userdata);
    if (self->deviceLost_.load(std::memory_order_acquire)) {
        std::memset(stream, 0, size_t(len));  // the null output pulls the graph now
        return;
    }
    const uint32_t bytesPerFrame = self->format().channelsPerFrame * sizeof(float);
    self->renderInterleaved(reinterpret_cast<float*>(stream), uint32_t(len) / bytesPerFrame);
}

void DefaultOutputUnit::nullOutputLoop() {
    setCurrentThreadName("OrvPlayer_DefaultOutputUnit_null");
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kNullOutputFrames / format().sampleRate));
    auto deadline = Clock::now();
    std::unique_lock lock(nullMutex_);
    while (!nullStop_) {
        lock.unlock();
        renderInterleaved(nullScratch_.data(), kNullOutputFrames);
        lock.lock();
        deadline += period;
        const auto now = Clock::now();
        if (now - deadline > period * kNullOutputMaxLagCycles) deadline = now;
        nullWake_.wait_until(lock, deadline, [this] { return nullStop_; });
    }
}

void DefaultOutputUnit::renderInterleaved(float* interleaved, uint32_t frames) {
    const uint32_t channels = format().channelsPerFrame;
    const uint32_t maxFrames = maximumFramesPerSlice();
    if (!isInitialized() || planes_.empty()) {
        std::memset(interleaved, 0, size_t(frames) * channels * sizeof(float));
        return;
    }
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t slice = std::min(frames - done, maxFrames);
        AudioBufferList list;
        list.numberBuffers = channels;
        for (uint32_t c = 0; c < channels; ++c) {
            list.buffers[c].data = planes_.data() + size_t(c) * maxFrames;
            list.buffers[c].dataByteSize = slice * sizeof(float);
        }
        AudioTimeStamp ts;
        ts.sampleTime = sampleTime_;
        ts.hostTime = monotonicNanoseconds();
        ts.flags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        if (render(&flags, ts, 0, slice, list) != kNoErr) {
            for (uint32_t c = 0; c < channels; ++c) {
                std::memset(list.buffers[c].data, 0, slice * sizeof(float));
            }
        }
        float* out = interleaved + size_t(done) * channels;
        for (uint32_t c = 0; c < channels; ++c) {
            const float* src = planes_.data() + size_t(c) * maxFrames;
            for (uint32_t i = 0; i < slice; ++i) out[size_t(i) * channels + c] = src[i];
        }
        sampleTime_ += slice;
        done += slice;
    }
}

OSStatus DefaultOutputUnit::process(AudioUnitRenderActionFlags* ioActionFlags,
                                    const AudioTimeStamp& timeStamp, uint32_t frames,
                                    AudioBufferList& io) {
    return pullInput(ioActionFlags, timeStamp, frames, io);
}

}  // namespace zv::platform
