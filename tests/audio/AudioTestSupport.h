#pragma once
// Shared by the audio tests: a render source that hands out frames built in the test, tone
// frames, the SDL driver switch and a little signal analysis.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/AudioFrame.h"
#include "engine/model/FrameOutput.h"

namespace zv::test {

constexpr double kPi = 3.14159265358979323846;

// Hands out its frames in order, then nothing. It lets go of each frame as it hands it out, so
// the output holds the last reference, as with the real media source. nextOutputFrame neither
// allocates nor locks, so the audio thread's allocations are the output's own.
class FakeRenderSource final : public OutputRenderSourceDelegate {
  public:
    explicit FakeRenderSource(std::vector<std::shared_ptr<MEFrame>> frames)
        : frames_(std::move(frames)) {}

    // Runs on the audio thread inside nextOutputFrame (for the allocation counter).
    std::function<void()> onRequest;

    double currentPlaybackTime() const override { return lastSeconds(); }
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override {
        if (onRequest) onRequest();
        if (type != MediaType::audio) return nullptr;
        const size_t i = next_.load(std::memory_order_relaxed);
        if (i >= frames_.size()) return nullptr;
        next_.store(i + 1, std::memory_order_release);
        return std::move(frames_[i]);
    }
    void setAudioTime(MediaTime time) override {
        lastValue_.store(time.value, std::memory_order_relaxed);
        lastTimescale_.store(time.timescale, std::memory_order_relaxed);
        reports_.fetch_add(1, std::memory_order_release);
    }
    void setVideoTime(MediaTime) override {}

    size_t framesTaken() const { return next_.load(std::memory_order_acquire); }
    bool drained() const { return framesTaken() == frames_.size(); }
    int reportCount() const { return reports_.load(std::memory_order_acquire); }
    int64_t lastValue() const { return lastValue_.load(std::memory_order_relaxed); }
    int32_t lastTimescale() const { return lastTimescale_.load(std::memory_order_relaxed); }
    double lastSeconds() const {
        const int32_t ts = lastTimescale();
        return ts == 0 ? 0 : double(lastValue()) / ts;
    }

  private:
    std::vector<std::shared_ptr<MEFrame>> frames_;
    std::atomic<size_t> next_{0};
    std::atomic<int64_t> lastValue_{0};
    std::atomic<int32_t> lastTimescale_{0};
    std::atomic<int> reports_{0};
};

// One planar-float frame; sample(channel, index) gives the values.
inline std::shared_ptr<AudioFrame> makeFrame(int samples, int channels, int64_t position,
                                             Timebase timebase,
                                             const std::function<float(int, int)>& sample) {
    auto frame = std::make_shared<AudioFrame>(int32_t(samples * sizeof(float)), channels);
    for (int c = 0; c < channels; ++c) {
        auto* plane = reinterpret_cast<float*>(frame->dataWrap().data()[size_t(c)]);
        for (int i = 0; i < samples; ++i) plane[i] = sample(c, i);
    }
    frame->setNumberOfSamples(samples);
    frame->setPosition(position);
    frame->setDuration(samples);
    frame->setSize(int64_t(samples) * channels * int64_t(sizeof(float)));
    frame->setTimebase(timebase);
    return frame;
}

// A sine on every channel, cut into frames, time base 1/rate.
inline std::vector<std::shared_ptr<MEFrame>> toneFrames(double frequency, double amplitudeDb,
                                                        double seconds, int rate = 44100,
                                                        int channels = 2, int frameSamples = 1024) {
    const double amplitude = std::pow(10.0, amplitudeDb / 20.0);
    const auto total = int64_t(seconds * rate);
    std::vector<std::shared_ptr<MEFrame>> frames;
    for (int64_t start = 0; start < total; start += frameSamples) {
        const int n = int(std::min<int64_t>(frameSamples, total - start));
        frames.push_back(makeFrame(n, channels, start, {1, rate}, [&](int, int i) {
            return float(amplitude * std::sin(2 * kPi * frequency * double(start + i) / rate));
        }));
    }
    return frames;
}

// Sets SDL's audio driver (and its options) for the graphs made while it lives; restores the
// test environment's dummy driver afterwards.
class ScopedSdlDriver {
  public:
    explicit ScopedSdlDriver(const std::string& driver,
                             const std::vector<std::pair<std::string, std::string>>& extra = {})
        : extra_(extra) {
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
        for (const auto& [k, v] : extra_) setenv(k.c_str(), v.c_str(), 1);
    }
    ~ScopedSdlDriver() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& kv : extra_) unsetenv(kv.first.c_str());
    }
    ScopedSdlDriver(const ScopedSdlDriver&) = delete;
    ScopedSdlDriver& operator=(const ScopedSdlDriver&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> extra_;
};

// Polls until done() or the watchdog runs out; false on time-out.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds watchdog = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + watchdog;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

inline std::vector<float> channel(const std::vector<float>& interleaved, int channels, int c) {
    std::vector<float> out;
    for (size_t i = size_t(c); i < interleaved.size(); i += size_t(channels)) {
        out.push_back(interleaved[i]);
    }
    return out;
}

// [first, last] sample above the level (linear), or {0, 0} when there is none.
inline std::pair<size_t, size_t> activeRange(const std::vector<float>& x, float level) {
    size_t first = x.size();
    size_t last = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > level) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first < x.size() ? std::make_pair(first, last) : std::make_pair(size_t(0), size_t(0));
}

inline double peakDb(const std::vector<float>& x, size_t from, size_t to) {
    float peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(x[i]));
    return 20 * std::log10(std::max(peak, 1e-30f));
}

// Power of one frequency over x[from, to) (Goertzel).
inline double powerAt(const std::vector<float>& x, size_t from, size_t to, double frequency,
                      double rate) {
    const double w = 2 * kPi * frequency / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double s = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The strongest frequency between lo and hi Hz: a 5 Hz scan refined to 0.25 Hz.
inline double dominantFrequency(const std::vector<float>& x, size_t from, size_t to, double rate,
                                double lo = 100, double hi = 5000) {
    auto best = [&](double a, double b, double step) {
        double bestF = a;
        double bestP = -1;
        for (double f = a; f <= b; f += step) {
            const double p = powerAt(x, from, to, f, rate);
            if (p > bestP) {
                bestP = p;
                bestF = f;
            }
        }
        return bestF;
    };
    const double coarse = best(lo, hi, 5);
    return best(coarse - 5, coarse + 5, 0.25);
}

}  // namespace zv::test
