#pragma once
// A fixed ring between exactly one producer thread and one consumer thread that never
// allocates, locks or waits: the hand-over between a real-time thread and a worker.
//
// Threads: push() and room() belong to the producer, front() and pop() to the consumer; size()
// and empty() may be read by either (of the other's side, an estimate while both run). The slots
// are handed over by tail_ (written by the producer, released after the slot is filled) and head_
// (written by the consumer, released after the slot is emptied). A slot's item is moved in and out,
// never destroyed in the ring, so dropping what it held is up to whoever pops it.
#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace zv {

template <class T, size_t Capacity>
class SpscRing {
    static_assert(Capacity > 0, "a ring holds something");

  public:
    // Producer. False when full; the item then stays with the caller.
    bool push(T& item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= Capacity) return false;
        slots_[tail % Capacity] = std::move(item);
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Producer: how many more fit now.
    size_t room() const {
        return Capacity -
               (tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire));
    }

    // Consumer: the oldest item, or null when empty. Valid until pop().
    T* front() {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[head % Capacity];
    }
    // Consumer: moves the oldest item out; the ring must not be empty.
    T pop() {
        const size_t head = head_.load(std::memory_order_relaxed);
        T item = std::move(slots_[head % Capacity]);
        head_.store(head + 1, std::memory_order_release);
        return item;
    }
    bool empty() const {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

    size_t size() const {
        return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
    }
    static constexpr size_t capacity() { return Capacity; }

  private:
    std::array<T, Capacity> slots_{};
    // Apart, so the two threads do not share the cache line they write.
    alignas(64) std::atomic<size_t> head_{0};  // written: consumer; read: both
    alignas(64) std::atomic<size_t> tail_{0};  // written: producer; read: both
};

}  // namespace zv
