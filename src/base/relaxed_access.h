#pragma once

// Values that several threads read and write without a lock and without
// ordering: shared tables (hash table, history...) where lost or mixed updates
// are accepted, and flags or counters written by one thread and polled by
// others. Relaxed atomic access keeps that well defined and costs plain loads
// and stores.

#include <atomic>
#include <cstddef>

// Standard libraries without std::atomic_ref (the WebAssembly toolchain's)
// get the compiler's atomic builtins, which do the same job.
#if defined(__cpp_lib_atomic_ref)

template <class T>
inline constexpr std::size_t RelaxedAlignment = std::atomic_ref<T>::required_alignment;

template <class T>
inline T relaxed_load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
inline void relaxed_store(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

#else

// Lock-free access needs the value's own size as alignment.
template <class T>
inline constexpr std::size_t RelaxedAlignment = sizeof(T) > alignof(T) ? sizeof(T) : alignof(T);

template <class T>
inline T relaxed_load(const T& field) {
  T value;
  __atomic_load(&field, &value, __ATOMIC_RELAXED);
  return value;
}

template <class T>
inline void relaxed_store(T& field, T value) {
  __atomic_store(&field, &value, __ATOMIC_RELAXED);
}

#endif

// A single shared value read and written with relaxed access; copying copies
// the value.
template <typename T>
class SharedValue {
 public:
  constexpr SharedValue(T v = T()) : value_(v) {}
  SharedValue(const SharedValue& other) : value_(other.load()) {}
  SharedValue& operator=(const SharedValue& other) { return *this = other.load(); }
  SharedValue& operator=(T v) {
    relaxed_store(value_, v);
    return *this;
  }
  operator T() const { return load(); }
  T load() const { return relaxed_load(value_); }

 private:
  alignas(RelaxedAlignment<T>) T value_;
};
