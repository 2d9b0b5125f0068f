/*
 * Builds processing units from component descriptions and takes them through a fixed sequence:
 * add, open, connect, initialise, start, with stop, uninitialise and close undoing it. The nodes
 * own their units, while connections are raw pointers stored inside the units, so links and
 * callbacks end with close() and must be made again after a reopen. The flags open_ and
 * initialized_ decide which calls are accepted. Sound moves when the output unit pulls the chain;
 * the graph finds that unit by scanning its nodes.
 */
#include "platform/audio/AudioGraph.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/DefaultOutputUnit.h"
#include "platform/audio/DynamicsProcessorUnit.h"
#include "platform/audio/MixerUnit.h"
#include "platform/audio/TimePitchUnit.h"

namespace zv::platform {

namespace {

bool isOutput(const AudioComponentDescription& d) {
    return d.componentType == kAudioUnitTypeOutput &&
           d.componentSubType == kAudioUnitSubTypeDefaultOutput;
}

// Null means that no unit matches the description; addNode() and open() turn it into
// kAudioComponentErrNotFound.
std::unique_ptr<AudioUnit> makeUnit(const AudioComponentDescription& d) {
    if (d.componentManufacturer != kAudioUnitManufacturerApple) return nullptr;
    if (d.componentType == kAudioUnitTypeFormatConverter &&
        d.componentSubType == kAudioUnitSubTypeNewTimePitch) {
        return std::make_unique<TimePitchUnit>(d);
    }
    if (d.componentType == kAudioUnitTypeEffect &&
        d.componentSubType == kAudioUnitSubTypeDynamicsProcessor) {
        return std::make_unique<DynamicsProcessorUnit>(d);
    }
    if (d.componentType == kAudioUnitTypeMixer &&
        (d.componentSubType == kAudioUnitSubTypeEmbedded3DMixer ||
         d.componentSubType == kAudioUnitSubTypeMultiChannelMixer)) {
        return std::make_unique<MixerUnit>(d);
    }
    if (isOutput(d)) return std::make_unique<DefaultOutputUnit>(d);
    return nullptr;
}

}  // namespace

AudioGraph::AudioGraph() = default;

AudioGraph::~AudioGraph() { dispose(); }

// The result points into nodes_, so it holds only until addNode() grows the vector or dispose()
// clears it.
const AudioGraph::Node* AudioGraph::findNode(AUNode node) const {
    if (node < 0 || size_t(node) >= nodes_.size()) return nullptr;
    return &nodes_[size_t(node)];
}

DefaultOutputUnit* AudioGraph::outputUnit() const {
    for (const Node& n : nodes_) {
        if (n.unit != nullptr && isOutput(n.description)) {
            // The downcast relies on makeUnit() creating a DefaultOutputUnit for exactly the
            // descriptions isOutput() accepts; the two must change together.
            return static_cast<DefaultOutputUnit*>(n.unit.get());
        }
    }
    return nullptr;
}

OSStatus AudioGraph::addNode(const AudioComponentDescription& description, AUNode* outNode) {
    if (outNode == nullptr) return kParamErr;
    if (isOutput(description) && std::any_of(nodes_.begin(), nodes_.end(), [](const Node& n) {
            return isOutput(n.description);
        })) {
        return kAUGraphErrInvalidConnection;  // one graph, one device
    }
    Node node{description, nullptr};
    // An open graph gets its unit at once. Before open() a unit is made only to prove the
    // description is known, then discarded, so an unknown one is refused here and takes no index.
    if (open_) {
        node.unit = makeUnit(description);
        if (node.unit == nullptr) return kAudioComponentErrNotFound;
    } else if (makeUnit(description) == nullptr) {
        return kAudioComponentErrNotFound;
    }
    nodes_.push_back(std::move(node));
    *outNode = AUNode(nodes_.size() - 1);
    return kNoErr;
}

OSStatus AudioGraph::open() {
    if (open_) return kNoErr;
    for (Node& n : nodes_) {
        n.unit = makeUnit(n.description);
        if (n.unit == nullptr) return kAudioComponentErrNotFound;
    }
    open_ = true;
    return kNoErr;
}

OSStatus AudioGraph::connectNodeInput(AUNode sourceNode, uint32_t sourceOutput, AUNode destNode,
                                      uint32_t destInput) {
    const Node* src = findNode(sourceNode);
    const Node* dst = findNode(destNode);
    if (src == nullptr || dst == nullptr) return kAUGraphErrNodeNotFound;
    if (!open_) return kAUGraphErrCannotDoInCurrentContext;
    // Units have a single output, bus 0, and the output unit ends the chain, so it cannot feed
    // another node.
    if (sourceOutput != 0 || isOutput(src->description)) return kAUGraphErrInvalidConnection;
    return dst->unit->setInputConnection(destInput, src->unit.get());
}

OSStatus AudioGraph::nodeInfo(AUNode node, AudioComponentDescription* outDescription,
                              AudioUnit** outUnit) const {
    const Node* n = findNode(node);
    if (n == nullptr) return kAUGraphErrNodeNotFound;
    // The description is available before open(), and it is filled in even when the request for
    // the unit then fails.
    if (outDescription != nullptr) *outDescription = n->description;
    if (outUnit != nullptr) {
        if (!open_) return kAUGraphErrCannotDoInCurrentContext;
        *outUnit = n->unit.get();
    }
    return kNoErr;
}

OSStatus AudioGraph::setNodeInputCallback(AUNode destNode, uint32_t destInput,
                                          const AURenderCallbackStruct& callback) {
    const Node* dst = findNode(destNode);
    if (dst == nullptr) return kAUGraphErrNodeNotFound;
    if (!open_) return kAUGraphErrCannotDoInCurrentContext;
    return dst->unit->setInputCallback(destInput, callback);
}

OSStatus AudioGraph::initialize() {
    if (!open_) return kAUGraphErrCannotDoInCurrentContext;
    if (initialized_) return kNoErr;
    if (outputUnit() == nullptr) return kAUGraphErrNodeNotFound;
    for (Node& n : nodes_) {
        if (OSStatus s = n.unit->initialize(); s != kNoErr) {
            // Rolls back to a graph with no initialised unit. Units the loop had not reached, and
            // the one that failed, ignore the call because their own flag is still false.
            for (Node& m : nodes_) m.unit->uninitialize();
            return s;
        }
    }
    initialized_ = true;
    return kNoErr;
}

OSStatus AudioGraph::isInitialized(bool* outIsInitialized) const {
    if (outIsInitialized == nullptr) return kParamErr;
    *outIsInitialized = initialized_;
    return kNoErr;
}

OSStatus AudioGraph::start() {
    if (!initialized_) return kAudioUnitErrUninitialized;
    // No null check is needed: initialize() refuses a graph without an output, and close() clears
    // initialized_ before it destroys the units.
    return outputUnit()->start();
}

OSStatus AudioGraph::stop() {
    DefaultOutputUnit* out = outputUnit();
    // Having no output counts as already stopped, so stop() can be called before open() or after
    // close().
    if (out == nullptr) return kNoErr;
    return out->stop();
}

OSStatus AudioGraph::isRunning(bool* outIsRunning) const {
    if (outIsRunning == nullptr) return kParamErr;
    DefaultOutputUnit* out = outputUnit();
    *outIsRunning = out != nullptr && out->isRunning();
    return kNoErr;
}

OSStatus AudioGraph::uninitialize() {
    if (!initialized_) return kNoErr;
    stop();
    // The output first: once it is closed nothing pulls the units behind it.
    if (DefaultOutputUnit* out = outputUnit()) out->uninitialize();
    // This loop meets the output a second time, which is harmless because uninitialising a unit
    // twice does nothing.
    for (Node& n : nodes_) n.unit->uninitialize();
    initialized_ = false;
    return kNoErr;
}

OSStatus AudioGraph::close() {
    uninitialize();
    // Units go only after uninitialize() has stopped the output, since they hold raw pointers to
    // one another. The nodes keep their descriptions, so open() can make fresh units.
    for (Node& n : nodes_) n.unit.reset();
    open_ = false;
    return kNoErr;
}

void AudioGraph::dispose() {
    close();
    nodes_.clear();
}

double AudioGraph::latencySeconds() const {
    if (!initialized_) return 0;
    DefaultOutputUnit* out = outputUnit();
    double latency = 0;
    // Stays 1 when there is no time-pitch unit; with several, the last one in node order decides.
    float rate = 1.0f;
    for (const Node& n : nodes_) {
        latency += n.unit->latencySeconds();
        if (n.description.componentSubType == kAudioUnitSubTypeNewTimePitch) {
            n.unit->getParameter(kNewTimePitchParamRate, kAudioUnitScopeGlobal, 0, &rate);
        }
    }
    // With 0.05 s in the units, a device latency of 0.02 s and a rate of 2, the result is 0.05 +
    // 0.02 * 2 = 0.09 s of media.
    return latency + out->deviceLatencySeconds() * double(rate);
}

OSStatus AudioGraph::renderCycle(float* interleaved, uint32_t frames) {
    DefaultOutputUnit* out = outputUnit();
    if (!initialized_ || out == nullptr) return kAudioUnitErrUninitialized;
    // A running device already drives the chain, and a second render at the same time would share
    // the units' processing state.
    if (out->isRunning()) return kAUGraphErrCannotDoInCurrentContext;
    out->renderInterleaved(interleaved, frames);
    return kNoErr;
}

bool AudioGraph::isNullOutput() const {
    DefaultOutputUnit* out = outputUnit();
    return out != nullptr && initialized_ && out->isNullOutput();
}

}  // namespace zv::platform
