#pragma once
// A ring of queue items with its own lock and condition. Packet queues expand; frame queues are
// bounded and block their producer when full until a consumer has taken half (back-pressure).
//
// Threads: any number of producers and consumers; every operation runs under `mutex_`, but for
// count() and flushCount(), which read copies kept in atomics and never lock. Waits are woken by a
// pop down to half capacity (producers), by a push into an empty buffer (consumers), and by flush
// and shutdown (everybody).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zv {

// Item is a pointer-like type (std::shared_ptr<Packet>, ...) whose pointee has position().
template <class Item>
class CircularBuffer {
  public:
    explicit CircularBuffer(int64_t initialCapacity = 256, bool sorted = false,
                            bool expanding = true)
        : expanding_(expanding), sorted_(sorted) {
        int64_t capacity = 1;
        while (capacity < initialCapacity) capacity <<= 1;
        buffer_.resize(size_t(capacity));
        maxCount_ = capacity;
        mask_ = uint64_t(capacity) - 1;
    }

    // Lock-free: the count as of the last change.
    int64_t count() const { return count_.load(std::memory_order_acquire); }
    // How many times the buffer has been flushed (or shut down): the run its items belong to.
    // Lock-free.
    uint64_t flushCount() const { return flushes_.load(std::memory_order_acquire); }

    int64_t maxCount() const {
        std::lock_guard lock(mutex_);
        return maxCount_;
    }

    void push(Item item) { push(std::move(item), nullptr); }

    // As push, but only into run `run` (a flushCount()): an item made for a run that a flush
    // has ended since is dropped, also when the flush comes while the push waits for room.
    // Whether it was stored.
    bool pushInRun(Item item, uint64_t run) { return push(std::move(item), &run); }

  private:
    bool push(Item item, const uint64_t* run) {
        std::unique_lock lock(mutex_);
        if (destroyed_ || (run != nullptr && *run != flushGeneration_)) return false;
        // Several producers on a bounded ring: never overwrite a slot that still holds an item.
        if (!expanding_) {
            uint64_t generation = flushGeneration_;
            cond_.wait(lock, [&] {
                return destroyed_ || generation != flushGeneration_ ||
                       int64_t(tailIndex_ - headIndex_) < maxCount_;
            });
            if (destroyed_ || (run != nullptr && *run != flushGeneration_)) return false;
        }
        buffer_[tailIndex_ & mask_] = std::move(item);
        if (sorted_) {
            uint64_t i = tailIndex_;
            while (headIndex_ < i) {
                auto& earlier = buffer_[(i - 1) & mask_];
                auto& later = buffer_[i & mask_];
                if (!earlier || !later) break;
                if (earlier->position() < later->position()) break;
                std::swap(earlier, later);
                --i;
            }
        }
        ++tailIndex_;
        countChanged_Locked();
        int64_t n = int64_t(tailIndex_ - headIndex_);
        if (n == maxCount_) {
            if (expanding_) {
                grow_Locked();
            } else {
                // Full: wait until a consumer has taken half, or a flush/shutdown. A loop on the
                // condition so a spurious wake-up cannot let the next push overwrite the head.
                uint64_t generation = flushGeneration_;
                cond_.wait(lock, [&] {
                    return destroyed_ || generation != flushGeneration_ ||
                           int64_t(tailIndex_ - headIndex_) <= (maxCount_ >> 1);
                });
            }
        } else if (n == 1) {
            cond_.notify_all();
        }
        return true;
    }

  public:
    // The head item, or null: when empty (after one wait if `wait`), when destroyed, or when the
    // predicate rejects the head (which then stays queued). `run`, if given, is set to the
    // flushCount() the item was taken in.
    Item pop(bool wait = false, const std::function<bool(const Item&)>& where = {},
             uint64_t* run = nullptr) {
        std::unique_lock lock(mutex_);
        if (run != nullptr) *run = flushGeneration_;
        if (destroyed_) return Item{};
        if (tailIndex_ == headIndex_) {
            if (!wait) return Item{};
            uint64_t generation = flushGeneration_;
            cond_.wait(lock, [&] {
                return destroyed_ || generation != flushGeneration_ || tailIndex_ != headIndex_;
            });
            if (destroyed_ || tailIndex_ == headIndex_) return Item{};
            if (run != nullptr) *run = flushGeneration_;
        }
        auto& slot = buffer_[headIndex_ & mask_];
        if (!slot) return Item{};
        if (where && !where(slot)) return Item{};
        Item item = std::move(slot);
        slot = Item{};
        ++headIndex_;
        countChanged_Locked();
        if (int64_t(tailIndex_ - headIndex_) == (maxCount_ >> 1)) cond_.notify_all();
        return item;
    }

    // Drops every item (released, not returned) and wakes every waiting producer and consumer.
    void flush() {
        std::vector<Item> dropped;
        {
            std::lock_guard lock(mutex_);
            flush_Locked(dropped);
        }
    }

    // As flush, but the items are appended to `dropped` for the caller to release when it
    // suits: releasing thousands of items costs milliseconds.
    void flush(std::vector<Item>& dropped) {
        std::lock_guard lock(mutex_);
        flush_Locked(dropped);
    }

    // Final: later pushes store nothing and pops return null; waiting threads return.
    void shutdown() {
        std::vector<Item> dropped;
        {
            std::lock_guard lock(mutex_);
            destroyed_ = true;
            flush_Locked(dropped);
        }
    }

  private:
    void flush_Locked(std::vector<Item>& dropped) {
        // Items are moved out so their destructors run after the lock is released.
        dropped.reserve(dropped.size() + size_t(tailIndex_ - headIndex_));
        for (auto& slot : buffer_)
            if (slot) dropped.push_back(std::move(slot));
        buffer_.assign(size_t(maxCount_), Item{});
        headIndex_ = tailIndex_ = 0;
        ++flushGeneration_;
        flushes_.store(flushGeneration_, std::memory_order_release);
        countChanged_Locked();
        cond_.notify_all();
    }

    void countChanged_Locked() {
        count_.store(int64_t(tailIndex_ - headIndex_), std::memory_order_release);
    }

    void grow_Locked() {
        std::vector<Item> grown;
        grown.reserve(size_t(maxCount_ * 2));
        uint64_t head = headIndex_ & mask_;
        for (uint64_t i = head; i < uint64_t(maxCount_); ++i)
            grown.push_back(std::move(buffer_[i]));
        for (uint64_t i = 0; i < head; ++i) grown.push_back(std::move(buffer_[i]));
        grown.resize(size_t(maxCount_ * 2));
        headIndex_ = 0;
        tailIndex_ = uint64_t(maxCount_);
        buffer_ = std::move(grown);
        maxCount_ *= 2;
        mask_ = uint64_t(maxCount_) - 1;
    }

    mutable std::mutex mutex_;  // guards every field below
    std::condition_variable cond_;
    std::vector<Item> buffer_;
    uint64_t headIndex_ = 0;        // items ever taken since the last flush
    uint64_t tailIndex_ = 0;        // items ever put since the last flush
    uint64_t flushGeneration_ = 0;  // lets a waiter tell a flush from a spurious wake-up
    const bool expanding_;
    const bool sorted_;
    bool destroyed_ = false;
    int64_t maxCount_ = 1;
    uint64_t mask_ = 0;
    // Copies of tailIndex_ - headIndex_ and flushGeneration_ for the lock-free readers; written
    // under mutex_ with the fields they copy.
    std::atomic<int64_t> count_{0};
    std::atomic<uint64_t> flushes_{0};
};

}  // namespace zv
