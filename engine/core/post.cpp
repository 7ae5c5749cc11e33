#include "engine/core/post.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/system.h"

namespace engine {
namespace {

struct Posted {
  std::string poster;
  std::function<void()> fn;
};

std::mutex& queueMutex() {
  static std::mutex m;
  return m;
}
std::vector<Posted>& queue() {
  static std::vector<Posted> q;
  return q;
}

// Set under the lock whenever the queue has calls, so a frame with none to run reads one
// flag instead of taking the lock. Constant-initialised, so it is ready before any static
// constructor can post, and needs no guard on each read.
std::atomic<bool> g_anyQueued{false};

std::vector<Posted> takeAll() {
  std::vector<Posted> taken;
  if (!g_anyQueued.load(std::memory_order_acquire)) return taken;
  std::lock_guard lock(queueMutex());
  taken.swap(queue());
  g_anyQueued.store(false, std::memory_order_relaxed);
  return taken;
}

// Made by an engine's first hand-over; when that engine ends, what it never ran is dropped
// here (on the main thread), so a call meant for objects of that engine cannot reach the
// next one's.
class PostedCalls : public System {
 public:
  ~PostedCalls() override {
    std::vector<Posted> left = takeAll();
    for (auto& p : left) log::info("posted by ", p.poster, ": dropped, the engine ended before it ran");
  }
};

}  // namespace

void post(std::string poster, std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(queueMutex());
  queue().push_back({std::move(poster), std::move(fn)});
  g_anyQueued.store(true, std::memory_order_release);
}

void detail::runPosted(Engine& engine) {
  engine.system<PostedCalls>();
  detail::publishLogStamp(engine.frameCount(), engine.time().time());
  if (!g_anyQueued.load(std::memory_order_acquire)) return;  // most frames: nothing handed over
  std::vector<Posted> due = takeAll();
  for (auto& p : due) engine.guard(nullptr, "posted by " + p.poster, p.fn);
  // The calls' captures are released here, on the main thread, too.
}

}  // namespace engine
