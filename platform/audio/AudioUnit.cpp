/*
 * Implements what all units share: parameters, stream formats, the input link and the render entry
 * point, leaving the actual processing to subclasses. Configuration is accepted until initialize()
 * succeeds and again after uninitialize(), with one atomic flag guarding both it and render(). On
 * the audio thread render() calls the subclass's process(), which can use pullInput() to fetch
 * data from a callback or from another unit's render(), so a chain runs as nested calls.
 * Parameters bypass the flag and can change at any time.
 */
#include "platform/audio/AudioUnit.h"

#include <algorithm>
#include <cstring>

namespace zv::platform {

namespace {

// The platform's default until a format is set: 44.1 kHz stereo planar float.
constexpr AudioStreamBasicDescription kDefaultFormat = planarFloatFormat(44100, 2);

// Both float and non-interleaved must be set, and other flag bits are ignored here. The rate test
// also turns away NaN, since comparing NaN with 0 is false.
bool isSupportedFormat(const AudioStreamBasicDescription& f) {
    return f.formatID == kAudioFormatLinearPCM &&
           (f.formatFlags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved)) ==
               (kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved) &&
           f.bitsPerChannel == 32 && f.bytesPerFrame == 4 && f.framesPerPacket == 1 &&
           f.channelsPerFrame >= 1 && f.channelsPerFrame <= kMaxAudioBuffers && f.sampleRate > 0;
}

void zeroFill(AudioBufferList& io, uint32_t frames) {
    for (uint32_t i = 0; i < io.numberBuffers; ++i) {
        if (io.buffers[i].data != nullptr) {
            // Clears 4 bytes per frame but never beyond the buffer's stated size: 512 frames need
            // 2048 bytes, and a buffer of 1024 bytes gets only 1024. Widening to size_t first
            // keeps the product from wrapping at 32 bits.
            std::memset(io.buffers[i].data, 0,
                        std::min<size_t>(io.buffers[i].dataByteSize, size_t(frames) * 4));
        }
    }
}

}  // namespace

AudioUnit::AudioUnit(const AudioComponentDescription& description)
    : description_(description), inputFormat_(kDefaultFormat), outputFormat_(kDefaultFormat) {}

AudioUnit::~AudioUnit() = default;

// At most kMaxParameters declarations fit, and the count is not checked here. Ids should be
// distinct, because findParameter() returns the first match.
void AudioUnit::declareParameter(const ParameterInfo& info) {
    Parameter& p = parameters_[size_t(parameterCount_++)];
    p.info = info;
    p.value.store(info.defaultValue, std::memory_order_relaxed);
}

const AudioUnit::Parameter* AudioUnit::findParameter(AudioUnitParameterID id) const {
    for (int i = 0; i < parameterCount_; ++i) {
        if (parameters_[size_t(i)].info.id == id) return &parameters_[size_t(i)];
    }
    return nullptr;
}

float AudioUnit::parameterValue(AudioUnitParameterID id) const {
    const Parameter* p = findParameter(id);
    // Relaxed order is enough because each parameter stands alone and publishes no other data.
    return p != nullptr ? p->value.load(std::memory_order_relaxed) : 0.0f;
}

OSStatus AudioUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, float value) {
    // The cast lets the setter share the const lookup; it is valid because this method is
    // non-const and parameters_ is not a const member.
    auto* p = const_cast<Parameter*>(findParameter(id));
    if (p == nullptr) return kAudioUnitErrInvalidParameter;
    if (p->info.scope != scope) return kAudioUnitErrInvalidScope;
    if (element != 0) return kAudioUnitErrInvalidElement;
    // Must come before the clamp, which would let NaN through because its comparisons with the
    // limits are all false.
    if (value != value) return kParamErr;  // NaN would poison the processing state
    // An out-of-range value still returns success: with a range of 0 to 1, setting 1.5 stores 1,
    // and getParameter() then reports 1.
    p->value.store(std::clamp(value, p->info.minValue, p->info.maxValue),
                   std::memory_order_relaxed);
    return kNoErr;
}

OSStatus AudioUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, float* outValue) const {
    const Parameter* p = findParameter(id);
    if (p == nullptr) return kAudioUnitErrInvalidParameter;
    if (p->info.scope != scope) return kAudioUnitErrInvalidScope;
    if (element != 0) return kAudioUnitErrInvalidElement;
    if (outValue == nullptr) return kParamErr;
    *outValue = p->value.load(std::memory_order_relaxed);
    return kNoErr;
}

OSStatus AudioUnit::setMaximumFramesPerSlice(uint32_t frames) {
    if (isInitialized()) return kAUGraphErrCannotDoInCurrentContext;
    if (frames == 0) return kParamErr;
    maxFramesPerSlice_ = frames;
    return kNoErr;
}

// Input and output formats are set separately and may differ for a while; initialize() is where a
// mismatch is refused.
OSStatus AudioUnit::setStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription& format) {
    if (isInitialized()) return kAUGraphErrCannotDoInCurrentContext;
    if (element != 0) return kAudioUnitErrInvalidElement;
    if (!isSupportedFormat(format)) return kAudioUnitErrFormatNotSupported;
    if (scope == kAudioUnitScopeInput) {
        inputFormat_ = format;
    } else if (scope == kAudioUnitScopeOutput && hasOutputFormat()) {
        outputFormat_ = format;
    } else {
        return kAudioUnitErrInvalidScope;
    }
    return kNoErr;
}

OSStatus AudioUnit::getStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    AudioStreamBasicDescription* outFormat) const {
    if (element != 0) return kAudioUnitErrInvalidElement;
    if (outFormat == nullptr) return kParamErr;
    if (scope == kAudioUnitScopeInput) {
        *outFormat = inputFormat_;
    } else if (scope == kAudioUnitScopeOutput && hasOutputFormat()) {
        *outFormat = outputFormat_;
    } else {
        return kAudioUnitErrInvalidScope;
    }
    return kNoErr;
}

OSStatus AudioUnit::setInputCallback(AudioUnitElement input,
                                     const AURenderCallbackStruct& callback) {
    if (isInitialized()) return kAUGraphErrCannotDoInCurrentContext;
    if (input != 0) return kAudioUnitErrInvalidElement;
    // Callback and connection exclude each other, and the later call wins.
    inputCallback_ = callback;
    inputUnit_ = nullptr;
    return kNoErr;
}

OSStatus AudioUnit::setInputConnection(AudioUnitElement input, AudioUnit* source) {
    if (isInitialized()) return kAUGraphErrCannotDoInCurrentContext;
    if (input != 0) return kAudioUnitErrInvalidElement;
    // A unit feeding itself would make render() and pullInput() call each other without end.
    if (source == this) return kAUGraphErrInvalidConnection;
    inputUnit_ = source;
    // Needed because pullInput() tries the callback first; one left behind would hide the new
    // connection. The source is not owned and must outlive its use here.
    inputCallback_ = {};
    return kNoErr;
}

OSStatus AudioUnit::addRenderNotify(AURenderCallback proc, void* refCon) {
    if (isInitialized()) return kAUGraphErrCannotDoInCurrentContext;
    if (proc == nullptr) return kParamErr;
    if (notifyCount_ == kMaxRenderNotifies) return kParamErr;
    // Duplicates are kept, so a callback added twice runs twice per phase, in the order added.
    notifies_[size_t(notifyCount_++)] = {proc, refCon};
    return kNoErr;
}

OSStatus AudioUnit::initialize() {
    if (isInitialized()) return kNoErr;
    // The comparison covers every field, so even flag bits or a packet size that
    // isSupportedFormat() ignores must agree.
    if (hasOutputFormat() && !(inputFormat_ == outputFormat_)) {
        return kAudioUnitErrFormatNotSupported;  // no unit here converts formats
    }
    // On failure the flag stays false and uninitialize() will not call uninitializeUnit(), so
    // initializeUnit() has to release whatever it had already acquired.
    if (OSStatus s = initializeUnit(); s != kNoErr) return s;
    // Set last, with release order paired with the acquire in isInitialized(): a thread that sees
    // true also sees the buffers and configuration written before it.
    initialized_.store(true, std::memory_order_release);
    return kNoErr;
}

void AudioUnit::uninitialize() {
    if (!isInitialized()) return;
    // Cleared before the resources go, so a render that starts later is refused. It does not wait
    // for a render already under way; the caller must have stopped the pulling first.
    initialized_.store(false, std::memory_order_release);
    uninitializeUnit();
}

OSStatus AudioUnit::pullInput(AudioUnitRenderActionFlags* ioActionFlags,
                              const AudioTimeStamp& timeStamp, uint32_t frames,
                              AudioBufferList& io) {
    if (inputCallback_.inputProc != nullptr) {
        return inputCallback_.inputProc(inputCallback_.inputProcRefCon, ioActionFlags, &timeStamp,
                                        0, frames, &io);
    }
    if (inputUnit_ != nullptr) return inputUnit_->render(ioActionFlags, timeStamp, 0, frames, io);
    // Without a source the caller still gets silence instead of stale samples, along with an error
    // status.
    zeroFill(io, frames);
    return kAudioUnitErrNoConnection;
}

OSStatus AudioUnit::render(AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp& timeStamp, uint32_t outputBus, uint32_t frames,
                           AudioBufferList& ioData) {
    if (!isInitialized()) return kAudioUnitErrUninitialized;
    if (outputBus != 0) return kAudioUnitErrInvalidElement;
    // Buffers are prepared for at most this many frames, so a larger request is refused outright.
    // This and the two checks above return with ioData untouched and no notification sent.
    if (frames > maxFramesPerSlice_) return kAudioUnitErrTooManyFramesToProcess;
    AudioUnitRenderActionFlags ownFlags = 0;
    // Gives process() and the notifications a valid flags pointer when the caller passes none.
    if (ioActionFlags == nullptr) ioActionFlags = &ownFlags;

    for (int i = 0; i < notifyCount_; ++i) {
        // Each notification gets its own copy, so the phase bit and any change it makes stay out
        // of the caller's flags.
        AudioUnitRenderActionFlags f = *ioActionFlags | kAudioUnitRenderActionPreRender;
        notifies_[size_t(i)].inputProc(notifies_[size_t(i)].inputProcRefCon, &f, &timeStamp,
                                       outputBus, frames, &ioData);
    }
    const OSStatus status = process(ioActionFlags, timeStamp, frames, ioData);
    // Runs even when process() failed, so each pre-render call has its matching post-render call.
    // Flags set by process() are visible here: if it raised the silence bit (16) on 0, a
    // notification sees 16 | 8 = 24.
    for (int i = 0; i < notifyCount_; ++i) {
        AudioUnitRenderActionFlags f = *ioActionFlags | kAudioUnitRenderActionPostRender;
        notifies_[size_t(i)].inputProc(notifies_[size_t(i)].inputProcRefCon, &f, &timeStamp,
                                       outputBus, frames, &ioData);
    }
    return status;
}

}  // namespace zv::platform
