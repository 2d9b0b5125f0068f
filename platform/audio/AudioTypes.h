#pragma once
// The vocabulary of the audio graph: status codes, four-character codes, scopes, parameter and
// property numbers, the stream description, buffer lists, time stamps and render callbacks.
// The numbers are fixed four-character codes and enumerations that callers store and compare.
#include <cstdint>

namespace zv::platform {

// Status of every graph and unit call; 0 is success. Callers of the real-time path may ignore
// it: a failing unit stays silent rather than stopping the graph.
using OSStatus = int32_t;
constexpr OSStatus kNoErr = 0;
constexpr OSStatus kParamErr = -50;
constexpr OSStatus kAUGraphErrNodeNotFound = -10860;
constexpr OSStatus kAUGraphErrInvalidConnection = -10861;
constexpr OSStatus kAUGraphErrCannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErrInvalidScope = -10866;
constexpr OSStatus kAudioUnitErrUninitialized = -10867;
constexpr OSStatus kAudioUnitErrFormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErrTooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErrInvalidElement = -10877;
constexpr OSStatus kAudioUnitErrInvalidParameter = -10878;
constexpr OSStatus kAudioUnitErrNoConnection = -10876;
constexpr OSStatus kAudioComponentErrNotFound = -66748;

// Four-character code, first character in the most significant byte: fourCC("lpcm").
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Which unit a node is: type, subtype and manufacturer codes.
struct AudioComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
};

constexpr uint32_t kAudioUnitManufacturerApple = fourCC("appl");
constexpr uint32_t kAudioUnitTypeFormatConverter = fourCC("aufc");
constexpr uint32_t kAudioUnitSubTypeNewTimePitch = fourCC("nutp");
constexpr uint32_t kAudioUnitTypeMixer = fourCC("aumx");
constexpr uint32_t kAudioUnitSubTypeEmbedded3DMixer = fourCC("3dem");
constexpr uint32_t kAudioUnitSubTypeMultiChannelMixer = fourCC("mcmx");
constexpr uint32_t kAudioUnitTypeEffect = fourCC("aufx");
constexpr uint32_t kAudioUnitSubTypeDynamicsProcessor = fourCC("dcmp");
constexpr uint32_t kAudioUnitTypeOutput = fourCC("auou");
constexpr uint32_t kAudioUnitSubTypeDefaultOutput = fourCC("def ");

using AudioUnitScope = uint32_t;
constexpr AudioUnitScope kAudioUnitScopeGlobal = 0;
constexpr AudioUnitScope kAudioUnitScopeInput = 1;
constexpr AudioUnitScope kAudioUnitScopeOutput = 2;

using AudioUnitElement = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitPropertyID = uint32_t;

// Property numbers; the units offer them as typed calls (setStreamFormat, ...).
constexpr AudioUnitPropertyID kAudioUnitPropertyStreamFormat = 8;
constexpr AudioUnitPropertyID kAudioUnitPropertyMaximumFramesPerSlice = 14;

// Time-pitch parameters (global scope).
constexpr AudioUnitParameterID kNewTimePitchParamRate = 0;

// Dynamics-processor parameters (global scope).
constexpr AudioUnitParameterID kDynamicsProcessorParamThreshold = 0;           // dB
constexpr AudioUnitParameterID kDynamicsProcessorParamHeadRoom = 1;            // dB
constexpr AudioUnitParameterID kDynamicsProcessorParamExpansionRatio = 2;      // ratio
constexpr AudioUnitParameterID kDynamicsProcessorParamExpansionThreshold = 3;  // dB
constexpr AudioUnitParameterID kDynamicsProcessorParamAttackTime = 4;          // seconds
constexpr AudioUnitParameterID kDynamicsProcessorParamReleaseTime = 5;         // seconds
constexpr AudioUnitParameterID kDynamicsProcessorParamOverallGain = 6;         // dB

// Mixer parameters (input scope, one element per input bus).
constexpr AudioUnitParameterID kMixerParamVolume = 0;  // linear gain 0...1
constexpr AudioUnitParameterID kMixerParamEnable = 1;  // 0 or 1

constexpr uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
constexpr uint32_t kAudioFormatFlagIsFloat = 0x1;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 0x20;

// The format on a unit's input or output. The graph carries one format only: planar 32-bit
// float, so bytes per frame are those of one channel's sample.
struct AudioStreamBasicDescription {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;

    bool operator==(const AudioStreamBasicDescription&) const = default;
};

// Planar 32-bit float at a rate and channel count: the one format the graph carries.
constexpr AudioStreamBasicDescription planarFloatFormat(double sampleRate, uint32_t channels) {
    AudioStreamBasicDescription f;
    f.sampleRate = sampleRate;
    f.formatID = kAudioFormatLinearPCM;
    f.formatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    f.bytesPerPacket = 4;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 4;
    f.channelsPerFrame = channels;
    f.bitsPerChannel = 32;
    return f;
}

// The most channels a buffer list carries; enough for 7.1.
constexpr uint32_t kMaxAudioBuffers = 8;

struct AudioBuffer {
    uint32_t numberChannels = 1;  // always 1: every buffer is one plane
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};

// One buffer per channel. Fixed-size so that building one on the audio thread allocates nothing.
struct AudioBufferList {
    uint32_t numberBuffers = 0;
    AudioBuffer buffers[kMaxAudioBuffers];
};

struct AudioTimeStamp {
    double sampleTime = 0;  // frames handed to the output since it started
    uint64_t hostTime = 0;  // monotonic clock, nanoseconds
    uint32_t flags = 0;
};
constexpr uint32_t kAudioTimeStampSampleTimeValid = 1;
constexpr uint32_t kAudioTimeStampHostTimeValid = 2;

using AudioUnitRenderActionFlags = uint32_t;
constexpr AudioUnitRenderActionFlags kAudioUnitRenderActionPreRender = 1u << 2;
constexpr AudioUnitRenderActionFlags kAudioUnitRenderActionPostRender = 1u << 3;
constexpr AudioUnitRenderActionFlags kAudioUnitRenderActionOutputIsSilence = 1u << 4;

// An input render callback or a render notification. Runs on the real-time audio thread: it
// must not allocate, lock or wait. `ioData` is null for notifications that carry no buffers.
using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                      uint32_t inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
    AURenderCallback inputProc = nullptr;
    void* inputProcRefCon = nullptr;
};

}  // namespace zv::platform
