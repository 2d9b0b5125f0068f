#pragma once
// Shared by the pipeline tests: a delegate that records calls and a consumer that takes frames
// from a track on its own thread.
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/decode/DecodeTestSupport.h"
#include "engine/pipeline/CodecCapacityDelegate.h"
#include "engine/pipeline/FFPlayerItemTrack.h"

namespace zv::test {

class RecordingDelegate final : public CodecCapacityDelegate {
  public:
    void capacityChanged(PlayerItemTrackProtocol&) override { ++capacityChanges; }
    void trackFinished(PlayerItemTrackProtocol&) override { ++finishes; }
    void trackFailed(PlayerItemTrackProtocol&, ErrorPtr error) override {
        failedCode = error ? int(error->code()) : -1;
        ++failures;
    }
    std::optional<PresentationClock> presentationClock() const override {
        const double c = clock.load();
        if (std::isnan(c)) return std::nullopt;
        return PresentationClock{c, 0};
    }
    std::atomic<int> capacityChanges{0};
    std::atomic<int> finishes{0};
    std::atomic<int> failures{0};
    std::atomic<int> failedCode{0};  // the code of the last failure told; -1 for none given
    std::atomic<double> clock{NAN};  // the outputs' clock the track is told of; NaN: none
};

// Takes frames from a track on its own thread until the track reports finished (or stop()).
class Consumer {
  public:
    Consumer(std::shared_ptr<FFPlayerItemTrack> track, std::shared_ptr<RecordingDelegate> delegate)
        : track_(std::move(track)), delegate_(std::move(delegate)), thread_([this] { run(); }) {}
    ~Consumer() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Waits until the delegate has heard trackFinished `finishes` times.
    bool waitFinished(int finishes = 1) {
        return waitFor([&] { return delegate_->finishes.load() >= finishes; });
    }
    std::vector<std::shared_ptr<MEFrame>> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        frames_.clear();
    }

  private:
    void run() {
        while (!stop_) {
            if (auto frame = track_->nextFrame()) {
                std::lock_guard lock(mutex_);
                frames_.push_back(std::move(frame));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    std::shared_ptr<FFPlayerItemTrack> track_;
    std::shared_ptr<RecordingDelegate> delegate_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::shared_ptr<MEFrame>> frames_;
    std::thread thread_;
};

}  // namespace zv::test
