#include "fuzz/MediaSourceRun.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/model/OrvOptions.h"
#include "engine/source/MEPlayerItem.h"

namespace zv::fuzz {

namespace {

using namespace std::chrono_literals;

// Idle wait between pulls while neither track has a frame: short, so a run is not dominated by
// waiting, and long enough not to starve the decode threads on two cores.
constexpr auto kIdleWait = 200us;

// What the source reports; the run ends on failure or once every track has drained.
class Recorder : public MEPlayerDelegate {
  public:
    void sourceOpened() override {}
    void sourceFailed(ErrorPtr) override { failed_ = true; }
    void sourceFinished(MediaType, bool allSatisfy) override {
        if (allSatisfy) allSatisfied_ = true;
    }
    void sourceLoadingChanged(const LoadingState&) override {}

    bool done() const { return failed_ || allSatisfied_; }
    void restart() { allSatisfied_ = false; }

  private:
    std::atomic<bool> failed_{false};        // written: engine threads; read: the run
    std::atomic<bool> allSatisfied_{false};  // written: engine threads and the run; read: the run
};

// An anonymous file that holds the input for the length of one run.
class MemoryFile {
  public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("zv-fuzz", MFD_CLOEXEC)) {
        size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

bool settled(MESourceState s) { return s == MESourceState::failed || s == MESourceState::closed; }

}  // namespace

void initialiseEngine() { OrvOptions::logLevel = LogLevel::panic; }

void playFromMemory(const uint8_t* data, size_t size, const std::vector<SeekRequest>& seeks) {
    MemoryFile file(data, size);
    if (!file.ok()) return;
    auto options = std::make_shared<OrvOptions>();
    // No hardware here; one decoding thread keeps a run reproducible.
    options->hardwareDecodeH264 = false;
    options->hardwareDecodeH265 = false;
    options->decoderOptions["threads"] = std::string("1");
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<MEPlayerItem> weak;
    {
        auto item = MEPlayerItem::make(file.path(), options);
        weak = item;
        item->setDelegate(recorder);
        item->prepare();
        size_t nextSeek = 0;
        int pulled = 0;
        for (;;) {
            const MESourceState s = item->state();
            if (recorder->done() || settled(s)) break;
            // Finished at opening (end of input there): nothing is reported and no track exists.
            if (s == MESourceState::finished && !item->videoTrack() && !item->audioTrack()) break;
            bool got = false;
            if (auto v = item->videoTrack())
                if (v->nextFrame()) got = true, ++pulled;
            if (auto a = item->audioTrack())
                if (a->nextFrame()) got = true, ++pulled;
            if (nextSeek < seeks.size() && pulled >= seeks[nextSeek].afterFrames &&
                s != MESourceState::opening && s != MESourceState::idle) {
                recorder->restart();
                item->seek(seeks[nextSeek].seconds, nullptr);
                ++nextSeek;
            }
            if (!got) std::this_thread::sleep_for(kIdleWait);
        }
        item->shutdown();
    }
    // The close operation holds the item until it has run: wait for it, so that runs do not pile
    // up threads and a hang in closing is caught as one.
    while (!weak.expired()) std::this_thread::sleep_for(kIdleWait);
}

}  // namespace zv::fuzz
