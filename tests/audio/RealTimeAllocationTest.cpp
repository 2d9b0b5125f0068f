// The real-time path must not allocate or free: this binary replaces the global allocation
// functions with versions that count calls made on the audio thread. The thread marks itself
// the first time the render source is asked for a frame; from then on every allocation and
// release on it counts, whoever makes it (our units, SoundTouch, SDL's loop around them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "audio/AudioGraphPlayer.h"
#include "audio/AudioTestSupport.h"

namespace {

thread_local bool tInCallback = false;
std::atomic<long> gCallbackAllocations{0};
std::atomic<long> gCallbackFrees{0};

void* countedAlloc(std::size_t size, std::size_t alignment = 0) {
    if (tInCallback) gCallbackAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void countedFree(void* p) {
    if (p != nullptr && tInCallback) gCallbackFrees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    return countedAlloc(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return countedAlloc(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }

namespace zv {
namespace {

TEST(RealTimeAllocationTest, AudioThreadNeitherAllocatesNorFreesWhilePlaying) {
    test::ScopedSdlDriver driver("dummy");
    AudioGraphPlayer player;
    // Frames the player holds last, so finishing each one would free on the audio thread if it
    // were dropped there; and both rates, so SoundTouch runs too.
    auto source = std::make_shared<test::FakeRenderSource>(test::toneFrames(440, -12, 6.0));
    source->onRequest = [] { tInCallback = true; };
    player.setRenderSource(source);
    gCallbackAllocations = 0;
    gCallbackFrees = 0;

    player.setPaused(false);
    ASSERT_TRUE(test::waitUntil([&] { return source->lastSeconds() > 1.5; }));
    player.setPlaybackRate(2.0f);
    ASSERT_TRUE(test::waitUntil([&] { return source->lastSeconds() > 4.0; }));
    player.setPlaybackRate(0.5f);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    player.setPaused(true);

    EXPECT_GT(source->reportCount(), 50);
    EXPECT_EQ(gCallbackAllocations.load(), 0);
    EXPECT_EQ(gCallbackFrees.load(), 0);
}

}  // namespace
}  // namespace zv
