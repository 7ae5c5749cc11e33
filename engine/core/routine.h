// Timed routines: C++20 coroutines owned by a component and resumed by the frame loop.
//
//   engine::Routine blink() {
//     while (true) { lamp->setActive(!lamp->activeSelf()); co_await engine::seconds(0.5); }
//   }
//   ...  startRoutine(blink());
//
// A routine may also `co_await` another Routine, which runs to its end first.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class Component;

namespace detail {

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame };

// Book-keeping of one started routine; owned by the engine's scheduler.
struct RoutineState {
  Component* owner = nullptr;
  std::coroutine_handle<> root;
  std::coroutine_handle<> resumePoint;  // the innermost routine, where the wait is
  WaitKind wait = WaitKind::None;
  double until = 0;               // clock value at which a timed wait is over
  std::uint64_t sinceFrame = 0;  // frame in which the wait began
  bool waitBeganAtEndOfFrame = false;
  bool running = false;
  bool cancelled = false;
  bool finished = false;
  std::exception_ptr error;
};

}  // namespace detail

class Routine {
 public:
  struct promise_type {
    detail::RoutineState* state = nullptr;
    std::coroutine_handle<> continuation;  // the routine awaiting this one, if nested
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        promise_type& p = h.promise();
        if (p.continuation) return p.continuation;
        if (p.state) {
          p.state->finished = true;
          p.state->error = p.error;
        }
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  // Awaiting a routine from another one runs it as a nested step.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept {
    handle_.promise().state = parent.promise().state;
    handle_.promise().continuation = parent;
    return handle_;
  }
  void await_resume() const {
    if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
  }

  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

namespace detail {
struct WaitAwaiter {
  WaitKind kind;
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes in the next frame's routine phase, whatever the time scale.
inline detail::WaitAwaiter nextFrame() { return {detail::WaitKind::NextFrame, 0}; }
// Resumes once `s` seconds of game time have passed; stands still at time scale 0.
// seconds(0) resumes next frame.
inline detail::WaitAwaiter seconds(double s) { return {detail::WaitKind::GameSeconds, s}; }
// Resumes once `s` seconds of real time have passed, also while the game is frozen.
inline detail::WaitAwaiter realSeconds(double s) { return {detail::WaitKind::RealSeconds, s}; }
// Resumes at the end of the current frame, after rendering.
inline detail::WaitAwaiter endOfFrame() { return {detail::WaitKind::EndOfFrame, 0}; }

}  // namespace engine
