// The ring buffer and the object pool against a plain mutex + deque, in the same run.
//   build/bench/zv_queue_bench
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/model/CircularBuffer.h"
#include "engine/model/ObjectPool.h"

namespace {

struct Item {
    int64_t pos;
    int64_t position() const { return pos; }
};
using ItemPtr = std::shared_ptr<Item>;

// The simplest queue a reviewer would write instead: mutex, condition, deque, bounded at 16.
class DequeQueue {
  public:
    // Blocks while 16 items are held. The wait gives up the mutex while it sleeps, so a pop can
    // get in and make room.
    void push(ItemPtr item) {
        std::unique_lock lock(mutex_);
        cond_.wait(lock, [&] { return items_.size() < 16; });
        items_.push_back(std::move(item));
        // Pushers and poppers sleep on the same condition, so waking just one could pick a thread
        // whose own test still fails.
        cond_.notify_all();
    }
    ItemPtr pop() {
        std::unique_lock lock(mutex_);
        cond_.wait(lock, [&] { return !items_.empty(); });
        auto item = std::move(items_.front());
        items_.pop_front();
        cond_.notify_all();
        return item;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<ItemPtr> items_;
};

// One producer thread pushes, the benchmark thread pops: ns per push+pop pair.
void BM_CircularBufferPushPopAcrossThreads(benchmark::State& state) {
    const bool expanding = state.range(0) != 0;
    zv::CircularBuffer<ItemPtr> buf(16, false, expanding);
    // Both sides run this many times. One push too few would leave the last pop waiting for ever;
    // too many could block the producer and hang the join.
    const int64_t total = int64_t(state.max_iterations);
    // One shared item is pushed every time, so the loop times reference counting and hand-over,
    // not allocation.
    auto item = std::make_shared<Item>(Item{1});
    std::thread producer([&] {
        for (int64_t i = 0; i < total; ++i) buf.push(item);
    });
    for (auto _ : state) {
        ItemPtr got;
        // An empty result means try again, so each iteration takes exactly one item.
        while (!(got = buf.pop(true))) {
        }
        benchmark::DoNotOptimize(got);
    }
    // The producer uses locals by reference and must end before they go.
    producer.join();
    state.SetLabel(expanding ? "expanding" : "bounded 16");
}
// Wall time, because CPU time would miss the waits for the other thread.
BENCHMARK(BM_CircularBufferPushPopAcrossThreads)->Arg(0)->Arg(1)->UseRealTime();

void BM_MutexDequePushPopAcrossThreads(benchmark::State& state) {
    DequeQueue q;
    const int64_t total = int64_t(state.max_iterations);
    auto item = std::make_shared<Item>(Item{1});
    std::thread producer([&] {
        for (int64_t i = 0; i < total; ++i) q.push(item);
    });
    for (auto _ : state) benchmark::DoNotOptimize(q.pop());
    producer.join();
    state.SetLabel("baseline bounded 16");
}
BENCHMARK(BM_MutexDequePushPopAcrossThreads)->UseRealTime();

struct Heavy {
    // Each new Heavy allocates and zero-fills this buffer.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096);
};

void BM_ObjectPoolObjectComeback(benchmark::State& state) {
    auto& pool = zv::ObjectPool::shared();
    for (auto _ : state) {
        auto h = pool.object<Heavy>("bench", [] { return std::make_unique<Heavy>(); });
        benchmark::DoNotOptimize(h.get());
        // Returned under the key it was asked for with, before the next cycle asks again.
        pool.comeback(std::move(h), "bench");
    }
}
BENCHMARK(BM_ObjectPoolObjectComeback);

// Baseline: what the pool saves, a fresh 4 KiB object per cycle.
void BM_NewDeleteBaseline(benchmark::State& state) {
    for (auto _ : state) {
        auto h = std::make_unique<Heavy>();
        benchmark::DoNotOptimize(h.get());
    }
}
BENCHMARK(BM_NewDeleteBaseline);

}  // namespace

BENCHMARK_MAIN();
