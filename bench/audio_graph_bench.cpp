// CPU time of one 512-frame output cycle through the whole audio graph (render callback,
// time-pitch, dynamics, mixer, output interleave), pulled directly without a running device.
// The "budget" counter is that CPU time as a fraction of the 11.6 ms the cycle plays for at
// 44.1 kHz (printed with SI prefixes: 250u is 0.025 %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/AudioGraphPlayer.h"
#include "engine/model/AudioFrame.h"

namespace {

constexpr uint32_t kCycleFrames = 512;
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrameSamples = 1024;
constexpr int kLoopFrames = 64;  // 1.5 s of tone, handed out round and round

// Never runs dry; keeps its frames, so the graph's pull is all that is measured.
class LoopingSource final : public zv::OutputRenderSourceDelegate {
  public:
    LoopingSource() {
        for (int f = 0; f < kLoopFrames; ++f) {
            auto frame = std::make_shared<zv::AudioFrame>(kFrameSamples * 4, kChannels);
            for (int c = 0; c < kChannels; ++c) {
                auto* plane = reinterpret_cast<float*>(frame->dataWrap().data()[size_t(c)]);
                for (int i = 0; i < kFrameSamples; ++i) {
                    plane[i] =
                        float(0.5 * std::sin(2 * M_PI * 1000.0 * (f * kFrameSamples + i) / kRate));
                }
            }
            frame->setNumberOfSamples(kFrameSamples);
            frame->setDuration(kFrameSamples);
            frame->setPosition(int64_t(f) * kFrameSamples + 1);
            frame->setTimebase({1, kRate});
            frames_.push_back(frame);
        }
    }
    double currentPlaybackTime() const override { return 0; }
    std::shared_ptr<zv::MEFrame> nextOutputFrame(zv::MediaType) override {
        return frames_[next_++ % frames_.size()];
    }
    void setAudioTime(zv::MediaTime t) override { benchmark::DoNotOptimize(t); }
    void setVideoTime(zv::MediaTime) override {}

  private:
    std::vector<std::shared_ptr<zv::MEFrame>> frames_;
    size_t next_ = 0;
};

void BM_RenderCycle(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    zv::AudioGraphPlayer player;
    auto source = std::make_shared<LoopingSource>();
    player.setRenderSource(source);
    player.setPlaybackRate(float(state.range(0)) / 100.0f);
    std::vector<float> out(kCycleFrames * kChannels);
    for (int i = 0; i < 16; ++i) player.graph().renderCycle(out.data(), kCycleFrames);  // warm up
    for (auto _ : state) {
        player.graph().renderCycle(out.data(), kCycleFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["budget"] =
        benchmark::Counter(double(state.iterations()) * (double(kCycleFrames) / kRate),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("rate " + std::to_string(state.range(0) / 100.0).substr(0, 4));
}
BENCHMARK(BM_RenderCycle)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
