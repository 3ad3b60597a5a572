// What the process's background helpers share: their detached threads, and one helper object
// per process that a child of fork makes again for itself.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace vantrel::platform {

// Starts `count` detached threads running main(arg), each with a small stack; whether any
// started.
inline bool StartDetachedThreads(void* (*main)(void*), void* arg, int count) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, std::size_t{64} << 10);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    pthread_t t;
    if (pthread_create(&t, &attr, main, arg) == 0) any = true;
  }
  pthread_attr_destroy(&attr);
  return any;
}

// The one T of the process (T has a mutex `m`), made on first use and never destroyed: its
// detached threads wait on it until the process ends. A child of fork has none of those
// threads, so it gets a T of its own, made as the fork ends; the fork waits for the T's lock, so
// that no thread holds it in the child's copy, and the child's copy is left as it is, after
// T::LeftInChild() where T has one (to close what only the parent's threads would have closed).
template <class T>
class OnePerProcess {
 public:
  static T& Get() {
    static const bool made = [] {
      current_ = new T;
      pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
      return true;
    }();
    (void)made;
    return *current_;
  }

 private:
  static void BeforeFork() { current_->m.lock(); }
  static void AfterForkInParent() { current_->m.unlock(); }
  static void AfterForkInChild() {
    if constexpr (requires(T & t) { t.LeftInChild(); }) current_->LeftInChild();
    left_ = current_;
    current_ = new T;
  }

  static inline T* current_ = nullptr;
  static inline T* left_ = nullptr;  // kept reachable: its lock is held, and nothing uses it again
};

}  // namespace vantrel::platform
