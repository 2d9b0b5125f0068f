#pragma once
// One processing unit of the audio graph. A unit has one input (a render callback or another
// unit's output), one output, parameters and two properties: the maximum frames per slice and
// the stream format. The graph pulls: the output asks its input to render N frames into a
// buffer list, which asks its own input, and so on up to the input callback of the first unit.
//
// Threads:
//   - configuration (properties, connections, callbacks, initialize/uninitialize) happens on
//     the owner's thread while the unit is not rendering; it is refused once initialised, so
//     the audio thread never sees it change;
//   - render() runs on the real-time audio thread (one at a time) and touches the unit's
//     processing state, which no other thread touches while the graph runs;
//   - parameters are atomics: any thread writes, the audio thread reads them once per render.
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/audio/AudioTypes.h"

namespace zv::platform {

class AudioUnit {
  public:
    explicit AudioUnit(const AudioComponentDescription& description);
    virtual ~AudioUnit();
    AudioUnit(const AudioUnit&) = delete;
    AudioUnit& operator=(const AudioUnit&) = delete;

    // Any thread. Values outside a parameter's range are clamped to it.
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          float value);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          float* outValue) const;

    // Owner's thread, before initialize().
    OSStatus setMaximumFramesPerSlice(uint32_t frames);
    uint32_t maximumFramesPerSlice() const { return maxFramesPerSlice_; }
    // Only planar 32-bit float with 1...kMaxAudioBuffers channels is accepted.
    OSStatus setStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                             const AudioStreamBasicDescription& format);
    OSStatus getStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                             AudioStreamBasicDescription* outFormat) const;
    OSStatus setInputCallback(AudioUnitElement input, const AURenderCallbackStruct& callback);
    OSStatus setInputConnection(AudioUnitElement input, AudioUnit* source);
    OSStatus addRenderNotify(AURenderCallback proc, void* refCon);

    // Owner's thread. Initialising allocates every buffer the real-time path will use.
    OSStatus initialize();
    void uninitialize();
    bool isInitialized() const { return initialized_.load(std::memory_order_acquire); }

    // Audio thread. Renders `frames` (at most the maximum frames per slice) into ioData, whose
    // buffers the caller provides, one per channel of the stream format. Render notifications
    // run before (pre-render flag) and after (post-render flag) the unit's own work.
    OSStatus render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp& timeStamp,
                    uint32_t outputBus, uint32_t frames, AudioBufferList& ioData);

    // Seconds between data entering the unit and the same data leaving it.
    virtual double latencySeconds() const { return 0; }
    // Audio thread, from inside a render that pulls this unit's input: the input jumped in time
    // (a seek). A unit that measures its latency over time measures it afresh.
    virtual void inputJumped() {}

  protected:
    struct ParameterInfo {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        float minValue;
        float maxValue;
        float defaultValue;
    };
    // Constructors declare their parameters.
    void declareParameter(const ParameterInfo& info);
    // Fast read for the audio thread; the id must have been declared.
    float parameterValue(AudioUnitParameterID id) const;

    // The format the unit processes (its input format; units do not convert).
    const AudioStreamBasicDescription& format() const { return inputFormat_; }
    // Whether the unit's output format must match the input one (every unit but the output).
    virtual bool hasOutputFormat() const { return true; }

    // Renders the unit's input into io: the callback, the connected unit, or silence.
    OSStatus pullInput(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp& timeStamp,
                       uint32_t frames, AudioBufferList& io);

    // Called by initialize() after the common checks; allocate here.
    virtual OSStatus initializeUnit() { return kNoErr; }
    virtual void uninitializeUnit() {}
    // The unit's work for one slice, in place in io (audio thread).
    virtual OSStatus process(AudioUnitRenderActionFlags* ioActionFlags,
                             const AudioTimeStamp& timeStamp, uint32_t frames,
                             AudioBufferList& io) = 0;

  private:
    struct Parameter {
        ParameterInfo info{};
        std::atomic<float> value{0};
    };
    const Parameter* findParameter(AudioUnitParameterID id) const;

    // Seven parameters is the most any unit here has.
    static constexpr int kMaxParameters = 8;
    // A player adds one notification; a few more cost nothing.
    static constexpr int kMaxRenderNotifies = 4;

    const AudioComponentDescription description_;
    std::array<Parameter, kMaxParameters> parameters_;  // written: any; read: any (atomics)
    int parameterCount_ = 0;                            // constructor only

    // Configuration: owner's thread while not initialised; read by the audio thread after.
    uint32_t maxFramesPerSlice_ = 1156;  // the platform's usual default until someone sets it
    AudioStreamBasicDescription inputFormat_{};
    AudioStreamBasicDescription outputFormat_{};
    AURenderCallbackStruct inputCallback_{};
    AudioUnit* inputUnit_ = nullptr;
    std::array<AURenderCallbackStruct, kMaxRenderNotifies> notifies_{};
    int notifyCount_ = 0;
    std::atomic<bool> initialized_{false};  // written: owner; read: all
};

}  // namespace zv::platform
