// decode_pipeline_bench CLIP [THREADS]: decodes the video of CLIP through an AsyncPlayerItemTrack
// (demuxer -> packet queue -> decode thread -> converter -> output queue -> consumer thread) and
// prints the decoded frames per second.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "engine/decode/AssetTrack.h"
#include "engine/model/Packet.h"
#include "engine/pipeline/AsyncPlayerItemTrack.h"
#include "engine/pipeline/CodecCapacityDelegate.h"

namespace {

// The consumer's side: it sleeps until the track says its output changed (a frame queued) or
// that it has finished, as a player's output would, instead of polling.
class FinishFlag final : public zv::CodecCapacityDelegate {
  public:
    void capacityChanged(zv::PlayerItemTrackProtocol&) override { signal(); }
    void trackFinished(zv::PlayerItemTrackProtocol&) override {
        finished = true;
        signal();
    }
    // Waits for a change after `seen` (a value of changes()); the short bound only guards a
    // finish that no call reports.
    void waitForChange(long seen) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(5),
                          [&] { return changes_ != seen || finished.load(); });
    }
    long changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    std::atomic<bool> finished{false};

  private:
    void signal() {
        {
            std::lock_guard lock(mutex_);
            ++changes_;
        }
        changed_.notify_one();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    long changes_ = 0;  // guarded by mutex_: the decode thread counts, the consumer reads
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP [THREADS]\n", argv[0]);
        return 2;
    }
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, argv[1], nullptr, nullptr) != 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return 1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
    auto track = zv::AssetTrack::make(format->streams[index]);
    auto options = std::make_shared<zv::OrvOptions>();
    options->decoderOptions["threads"] = threads;  // 0: the library picks (as ffmpeg does)

    auto start = std::chrono::steady_clock::now();
    auto pipeline = std::make_shared<zv::AsyncPlayerItemTrack>(track, options);
    auto delegate = std::make_shared<FinishFlag>();
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();

    std::atomic<long> frames{0};
    std::thread consumer([&] {
        while (!delegate->finished.load()) {
            const long seen = delegate->changes();
            if (pipeline->nextFrame()) {
                ++frames;
            } else {
                delegate->waitForChange(seen);
            }
        }
    });
    for (;;) {
        auto packet = std::make_shared<zv::Packet>();
        if (av_read_frame(format, packet->corePacket()) < 0) break;
        if (packet->corePacket()->stream_index != index) continue;
        packet->fill();
        packet->setAssetTrack(track);
        pipeline->enqueuePacket(std::move(packet));
    }
    pipeline->setEndOfFile(true);
    consumer.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pipeline->shutdown();
    pipeline.reset();
    avformat_close_input(&format);
    std::printf("pipeline: %ld frames in %.3f s = %.1f fps (threads %d)\n", frames.load(), seconds,
                frames.load() / seconds, threads);
    return 0;
}
