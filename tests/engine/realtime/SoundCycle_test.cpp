// The sound's real-time cycle, with a film playing through the media source and the audio
// output, must never allocate, free, lock or yield. This binary puts hooks in front of the
// allocation functions, the mutex and read-write lock calls, the semaphore waits and
// sched_yield, and counts every call made while a cycle runs on the pull thread. The test
// thread is that pull thread: it runs the output's cycles at real-time pace, as the device's
// callback would, while a view thread takes the pictures, and the film is played, sought, sent
// to the background and back and played to its end, so that every path the cycle can take (the
// wait for the first picture, the hand-over to the sound, a seek's flush, the pictures kept in
// step in the background, the stretcher at another speed, the end of the track) runs under the
// hooks.
//
// Under the sanitizers, which own malloc and the lock calls themselves, only operator new and
// delete are counted.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioGraphPlayer.h"
#include "engine/source/MEPlayerItem.h"
#include "platform/dispatch/Clock.h"
#include "support/Media.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_HOOK_LIBC 0
#else
#define ZV_HOOK_LIBC 1
#endif

namespace {

enum Kind { kAllocate, kFree, kLock, kWait, kKinds };
const char* const kKindNames[kKinds] = {"allocation", "free", "lock", "wait"};

// Set by the pull thread around each cycle; the hooks count only while it is set.
thread_local bool tInCycle = false;
// Set while a hook records a stack, so that what the unwinder calls is not counted.
thread_local bool tRecording = false;
std::atomic<long> gCounts[kKinds];

// The first few offences, with their stacks, for the failure message.
constexpr int kStacksKept = 6;
constexpr int kStackDepth = 16;
struct Offence {
    Kind kind;
    int depth;
    void* frames[kStackDepth];
};
Offence gOffences[kStacksKept];
std::atomic<int> gOffenceCount{0};

void note(Kind kind) {
    if (!tInCycle || tRecording) return;
    gCounts[kind].fetch_add(1, std::memory_order_relaxed);
#if ZV_HOOK_LIBC
    const int slot = gOffenceCount.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kStacksKept) return;
    tRecording = true;
    gOffences[slot].kind = kind;
    gOffences[slot].depth = backtrace(gOffences[slot].frames, kStackDepth);
    tRecording = false;
#endif
}

void resetCounts() {
    for (auto& c : gCounts) c = 0;
    gOffenceCount = 0;
}

std::string demangled(const char* symbol) {
    // backtrace_symbols: "binary(mangled+0x12) [0x...]"
    std::string s(symbol);
    const auto open = s.find('('), plus = s.find('+', open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
    const std::string mangled = s.substr(open + 1, plus - open - 1);
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || name == nullptr) return s;
    std::string out(name);
    std::free(name);
    return out;
}

// What the cycle did that it must not, where.
std::string offences() {
    std::ostringstream out;
    for (int k = 0; k < kKinds; ++k) out << kKindNames[k] << "s: " << gCounts[k].load() << "  ";
    const int kept = std::min(gOffenceCount.load(), kStacksKept);
    for (int i = 0; i < kept; ++i) {
        out << "\n" << kKindNames[gOffences[i].kind] << " in the cycle:";
        char** symbols = backtrace_symbols(gOffences[i].frames, gOffences[i].depth);
        for (int f = 2; symbols != nullptr && f < gOffences[i].depth; ++f)
            out << "\n    " << demangled(symbols[f]);
        std::free(symbols);
    }
    return out.str();
}

void* newMemory(std::size_t size, std::size_t alignment = 0) {
    note(kAllocate);
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void deleteMemory(void* p) {
    if (p != nullptr) note(kFree);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return newMemory(size); }
void* operator new[](std::size_t size) { return newMemory(size); }
void* operator new(std::size_t size, std::align_val_t a) { return newMemory(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) {
    return newMemory(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return newMemory(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return newMemory(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { deleteMemory(p); }
void operator delete[](void* p) noexcept { deleteMemory(p); }
void operator delete(void* p, std::size_t) noexcept { deleteMemory(p); }
void operator delete[](void* p, std::size_t) noexcept { deleteMemory(p); }
void operator delete(void* p, std::align_val_t) noexcept { deleteMemory(p); }
void operator delete[](void* p, std::align_val_t) noexcept { deleteMemory(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { deleteMemory(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { deleteMemory(p); }

#if ZV_HOOK_LIBC
// glibc's own allocator entry points behind the public names, which this binary takes over.
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
// The next definition of `name` after this binary's (glibc's), looked up once.
template <class F>
F next(std::atomic<void*>& cache, const char* name) {
    void* f = cache.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = dlsym(RTLD_NEXT, name);
        cache.store(f, std::memory_order_release);
    }
    return reinterpret_cast<F>(f);
}
#define ZV_FORWARD(name, type, ...)           \
    static std::atomic<void*> cache{nullptr}; \
    return next<type>(cache, #name)(__VA_ARGS__)
}  // namespace

extern "C" {
void* malloc(size_t size) {
    note(kAllocate);
    return __libc_malloc(size);
}
void free(void* p) {
    if (p != nullptr) note(kFree);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) {
    note(kAllocate);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    note(kAllocate);
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    note(kAllocate);
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    note(kAllocate);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    note(kAllocate);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
    note(kLock);
    ZV_FORWARD(pthread_mutex_lock, int (*)(pthread_mutex_t*), m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    note(kLock);
    ZV_FORWARD(pthread_mutex_trylock, int (*)(pthread_mutex_t*), m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    note(kLock);
    ZV_FORWARD(pthread_rwlock_rdlock, int (*)(pthread_rwlock_t*), l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    note(kLock);
    ZV_FORWARD(pthread_rwlock_wrlock, int (*)(pthread_rwlock_t*), l);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) {
    note(kLock);
    ZV_FORWARD(pthread_rwlock_tryrdlock, int (*)(pthread_rwlock_t*), l);
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* l) {
    note(kLock);
    ZV_FORWARD(pthread_rwlock_trywrlock, int (*)(pthread_rwlock_t*), l);
}
int sched_yield() {
    note(kWait);
    ZV_FORWARD(sched_yield, int (*)());
}
int sem_wait(sem_t* s) {
    note(kWait);
    ZV_FORWARD(sem_wait, int (*)(sem_t*), s);
}
int sem_timedwait(sem_t* s, const struct timespec* t) {
    note(kWait);
    ZV_FORWARD(sem_timedwait, int (*)(sem_t*, const struct timespec*), s, t);
}
}
#endif

namespace zv {
namespace {

using namespace std::chrono_literals;

// What the media source reports, for the test to wait on.
class Recorder final : public MEPlayerDelegate {
  public:
    void sourceOpened() override {
        update([&] { opened = true; });
    }
    void sourceFailed(ErrorPtr) override {
        update([&] { failed = true; });
    }
    void sourceFinished(MediaType type, bool) override {
        if (type == MediaType::audio) update([&] { soundFinished = true; });
    }
    void sourceLoadingChanged(const LoadingState&) override {}

    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 30s, [&] { return pred(); });
    }
    bool opened = false, failed = false, soundFinished = false;  // guarded by mutex_

  private:
    template <class F>
    void update(F f) {
        {
            std::lock_guard lock(mutex_);
            f();
        }
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
};

// Pulls the audio output's cycles at real-time pace on its own thread, as the device's
// callback does; each cycle runs with the hooks counting.
class PullThread {
  public:
    explicit PullThread(AudioGraphPlayer& output) : output_(output) {
        thread_ = std::thread([this] { run(); });
    }
    ~PullThread() {
        stop_ = true;
        thread_.join();
    }
    int cycles() const { return cycles_.load(); }

  private:
    static constexpr uint32_t kFrames = 512;
    void run() {
        const auto& format = output_.audioStreamBasicDescription();
        std::vector<float> out(kFrames * format.channelsPerFrame);
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrames / format.sampleRate));
        auto deadline = std::chrono::steady_clock::now();
        while (!stop_) {
            tInCycle = true;
            output_.graph().renderCycle(out.data(), kFrames);
            tInCycle = false;
            ++cycles_;
            deadline += period;
            std::this_thread::sleep_until(deadline);  // pacing, outside the cycle
        }
    }
    AudioGraphPlayer& output_;
    std::atomic<bool> stop_{false};
    std::atomic<int> cycles_{0};
    std::thread thread_;
};

// Takes the pictures as a view would at its refreshes, and says each is on the screen.
class ViewThread {
  public:
    explicit ViewThread(MEPlayerItem& item) : item_(item) {
        thread_ = std::thread([this] {
            while (!stop_) {
                if (item_.nextOutputFrameAt(MediaType::video, platform::mediaClockSeconds()))
                    item_.pictureShown();
                std::this_thread::sleep_for(8ms);  // a refresh interval
            }
        });
    }
    ~ViewThread() {
        stop_ = true;
        thread_.join();
    }

  private:
    MEPlayerItem& item_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(SoundCycle, NeverAllocatesLocksOrWaitsWhileAFilmPlays) {
#if ZV_HOOK_LIBC
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder now, not inside the first cycle that offends
#endif
    auto options = std::make_shared<OrvOptions>();
    test::useSanitizerSafeDecoding(*options);
    auto recorder = std::make_shared<Recorder>();
    auto item = MEPlayerItem::make(test::mediaPath("av_h264_aac.mp4"), options);
    item->setDelegate(recorder);
    AudioGraphPlayer output;
    item->setOutputLatency(output.latencySeconds());
    output.setRenderSource(item);
    item->prepare();
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->opened || recorder->failed; }));
    ASSERT_FALSE(recorder->failed);

    resetCounts();
    {
        ViewThread view(*item);
        PullThread pull(output);
        // The sound starts with the first picture and drives the clock.
        EXPECT_TRUE(waitUntil([&] { return item->currentPlaybackTime() > 0.8; }))
            << "the sound never started";
        // A seek: what the cycle holds of the old place is flushed; sound from the new one plays.
        std::atomic<bool> sought{false};
        item->seek(0.4, [&](bool) { sought = true; });
        output.flush();
        EXPECT_TRUE(waitUntil([&] { return sought.load(); }));
        EXPECT_TRUE(waitUntil([&] {
            const double t = item->currentPlaybackTime();
            return t > 0.6 && t < 1.2;
        })) << "the sound did not play on from the seek";
        // In the background nobody draws: the sound keeps the pictures in step. At double
        // speed, so the stretcher runs under the hooks too.
        item->setBackground(true);
        output.setPlaybackRate(2.0f);
        EXPECT_TRUE(waitUntil([&] { return item->currentPlaybackTime() > 1.8; }));
        output.setPlaybackRate(1.0f);
        item->setBackground(false);
        // Played to its end.
        EXPECT_TRUE(recorder->waitFor([&] { return recorder->soundFinished; }))
            << "the sound never finished";
        EXPECT_GT(pull.cycles(), 100);
    }
    const std::string found = offences();
    for (int k = 0; k < kKinds; ++k) EXPECT_EQ(gCounts[k].load(), 0) << found;

    output.setRenderSource({});
    item->shutdown();
}

}  // namespace
}  // namespace zv
