#pragma once
// One value plus an optional observer called with (old, new) on every assignment, on the
// setter's thread, even when the value did not change. Safe to read and write from any thread;
// the observer runs outside the lock.
#include <functional>
#include <mutex>

namespace zv {

template <class T>
class OrvObservable {
  public:
    using Observer = std::function<void(const T& oldValue, const T& newValue)>;

    explicit OrvObservable(T initial = T{}) : value_(std::move(initial)) {}

    T wrappedValue() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void setWrappedValue(T v) {
        T old;
        Observer observer;
        {
            std::lock_guard lock(mutex_);
            old = value_;
            value_ = v;
            observer = observer_;
        }
        if (observer) observer(old, v);
    }
    OrvObservable& operator=(T v) {
        setWrappedValue(std::move(v));
        return *this;
    }
    operator T() const { return wrappedValue(); }

    // Installing a non-null observer calls it at once with (current, current).
    void setObserver(Observer observer) {
        T current;
        {
            std::lock_guard lock(mutex_);
            observer_ = observer;
            current = value_;
        }
        if (observer) observer(current, current);
    }

  private:
    mutable std::mutex mutex_;  // guards value_ and observer_
    T value_;
    Observer observer_;
};

}  // namespace zv
