#pragma once
// A graph of audio units that ends in the default output: nodes are added by component
// description, opened (the units are made), connected output → input, initialised (every unit
// allocates what its real-time path needs), started and stopped. The output pulls the chain on
// its real-time thread.
//
// Units this graph can make ('appl' manufacturer):
//   'aufc' 'nutp'  time-pitch (TimePitchUnit)
//   'aufx' 'dcmp'  dynamics processor (DynamicsProcessorUnit)
//   'aumx' '3dem' or 'mcmx'  mixer (MixerUnit)
//   'auou' 'def '  default output (DefaultOutputUnit), at most one per graph
//
// Threads: every call but isRunning() and latencySeconds() belongs to the owner's thread, one
// call at a time. Unit parameters may be set from any thread (see AudioUnit).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/AudioUnit.h"

namespace zv::platform {

class DefaultOutputUnit;

using AUNode = int32_t;

class AudioGraph {
  public:
    AudioGraph();
    ~AudioGraph();  // disposes
    AudioGraph(const AudioGraph&) = delete;
    AudioGraph& operator=(const AudioGraph&) = delete;

    OSStatus addNode(const AudioComponentDescription& description, AUNode* outNode);
    OSStatus open();
    OSStatus connectNodeInput(AUNode sourceNode, uint32_t sourceOutput, AUNode destNode,
                              uint32_t destInput);
    OSStatus nodeInfo(AUNode node, AudioComponentDescription* outDescription,
                      AudioUnit** outUnit) const;
    OSStatus setNodeInputCallback(AUNode destNode, uint32_t destInput,
                                  const AURenderCallbackStruct& callback);

    OSStatus initialize();
    OSStatus isInitialized(bool* outIsInitialized) const;
    OSStatus start();
    OSStatus stop();
    OSStatus isRunning(bool* outIsRunning) const;
    OSStatus uninitialize();
    OSStatus close();
    // Releases everything; the graph is empty afterwards.
    void dispose();

    // Media seconds between the data the input callback has just handed on and the sound that
    // leaves the loudspeaker now: the time-pitch units' latency plus the output device's buffer
    // (the latter scaled by the rate of the time-pitch unit in front of it, since the device
    // plays output frames and the clock counts media). 0 before initialise.
    double latencySeconds() const;

    // One output cycle without the device: what the device's callback does. For tests and
    // benchmarks, while the graph is initialised and not running.
    OSStatus renderCycle(float* interleaved, uint32_t frames);

    // Whether the output fell back to the null output (no device could be opened, or it was
    // lost while playing).
    bool isNullOutput() const;
    // The default output unit, if the graph has one (null before open).
    DefaultOutputUnit* outputUnit() const;

  private:
    struct Node {
        AudioComponentDescription description;
        std::unique_ptr<AudioUnit> unit;  // made by open()
    };
    const Node* findNode(AUNode node) const;

    std::vector<Node> nodes_;  // index = AUNode
    bool open_ = false;
    bool initialized_ = false;
};

}  // namespace zv::platform
