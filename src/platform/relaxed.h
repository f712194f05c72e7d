// A value shared between the main thread and a board thread: every load and store is an
// atomic, so a change takes effect at the next access without a data race. Relaxed values
// carry only themselves; a Handshake also hands over what its writer did before the store
// to the thread whose load sees it (acquire loads, release stores).
#pragma once

#include <atomic>

template <class T, std::memory_order LoadOrder, std::memory_order StoreOrder>
class SharedValue {
 public:
  constexpr SharedValue() noexcept : v_(T{}) {}
  constexpr SharedValue(T v) noexcept : v_(v) {}  // NOLINT(google-explicit-constructor)
  SharedValue(const SharedValue& o) noexcept : v_(o.load()) {}
  SharedValue& operator=(const SharedValue& o) noexcept {
    store(o.load());
    return *this;
  }
  SharedValue& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }  // NOLINT(google-explicit-constructor)
  T load() const noexcept { return v_.load(LoadOrder); }
  void store(T v) noexcept { v_.store(v, StoreOrder); }
  T exchange(T v) noexcept {
    return v_.exchange(v, LoadOrder == std::memory_order_relaxed ? std::memory_order_relaxed
                                                                 : std::memory_order_acq_rel);
  }

  // Replaces the value only while it is still `expected`; otherwise `expected` gets the value.
  bool compare_exchange(T& expected, T desired) noexcept {
    return v_.compare_exchange_strong(expected, desired,
                                      LoadOrder == std::memory_order_relaxed
                                          ? std::memory_order_relaxed
                                          : std::memory_order_acq_rel,
                                      LoadOrder);
  }

  // Read-modify-write from one writer thread: plain load and store, no locked instruction.
  SharedValue& operator+=(T d) noexcept {
    store(static_cast<T>(load() + d));
    return *this;
  }
  SharedValue& operator-=(T d) noexcept {
    store(static_cast<T>(load() - d));
    return *this;
  }
  SharedValue& operator|=(T d) noexcept {
    store(static_cast<T>(load() | d));
    return *this;
  }
  SharedValue& operator&=(T d) noexcept {
    store(static_cast<T>(load() & d));
    return *this;
  }
  SharedValue& operator^=(T d) noexcept {
    store(static_cast<T>(load() ^ d));
    return *this;
  }
  // Atomic read-modify-write, for bits that two threads change in the same value.
  T fetch_and(T d) noexcept { return v_.fetch_and(d, std::memory_order_acq_rel); }
  T fetch_or(T d) noexcept { return v_.fetch_or(d, std::memory_order_acq_rel); }
  SharedValue& operator++() noexcept { return *this += T(1); }
  SharedValue& operator--() noexcept { return *this -= T(1); }

 private:
  std::atomic<T> v_;
};

template <class T>
using Relaxed = SharedValue<T, std::memory_order_relaxed, std::memory_order_relaxed>;
template <class T>
using Handshake = SharedValue<T, std::memory_order_acquire, std::memory_order_release>;
