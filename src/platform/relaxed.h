// A value shared between the main thread and a board thread: every load and store is a
// relaxed atomic, so a change takes effect at the next access without a data race.
#pragma once

#include <atomic>

template <class T>
class Relaxed {
 public:
  constexpr Relaxed() noexcept : v_(T{}) {}
  constexpr Relaxed(T v) noexcept : v_(v) {}  // NOLINT(google-explicit-constructor)
  Relaxed(const Relaxed& o) noexcept : v_(o.load()) {}
  Relaxed& operator=(const Relaxed& o) noexcept {
    store(o.load());
    return *this;
  }
  Relaxed& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }  // NOLINT(google-explicit-constructor)
  T load() const noexcept { return v_.load(std::memory_order_relaxed); }
  void store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }
  T exchange(T v) noexcept { return v_.exchange(v, std::memory_order_relaxed); }
  // Atomic read-modify-write, for bits that two threads change in the same value.
  T fetch_or(T d) noexcept { return v_.fetch_or(d, std::memory_order_relaxed); }
  T fetch_and(T d) noexcept { return v_.fetch_and(d, std::memory_order_relaxed); }

  // Read-modify-write from one writer thread: plain load and store, no locked instruction.
  Relaxed& operator+=(T d) noexcept {
    store(static_cast<T>(load() + d));
    return *this;
  }
  Relaxed& operator-=(T d) noexcept {
    store(static_cast<T>(load() - d));
    return *this;
  }
  Relaxed& operator|=(T d) noexcept {
    store(static_cast<T>(load() | d));
    return *this;
  }
  Relaxed& operator&=(T d) noexcept {
    store(static_cast<T>(load() & d));
    return *this;
  }
  Relaxed& operator^=(T d) noexcept {
    store(static_cast<T>(load() ^ d));
    return *this;
  }
  Relaxed& operator++() noexcept { return *this += T(1); }
  Relaxed& operator--() noexcept { return *this -= T(1); }

 private:
  std::atomic<T> v_;
};
