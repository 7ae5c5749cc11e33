// Inputs kept up over several frames (a slider held, pedals pressed): each is fed before
// every frame until its time comes, then ended. Scripted runs and the monkey share it.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace engine::content {

class HeldInputs {
 public:
  // `every` runs before each frame while held (may be empty); `end` once, when let go.
  void hold(double until, std::function<void()> every, std::function<void()> end) {
    held_.push_back(Held{until, std::move(every), std::move(end)});
  }

  // Ends, in the order they were held, those due by `now` (within `tolerance`) and feeds
  // the rest.
  void beforeFrame(double now, double tolerance = 0) {
    for (std::size_t i = 0; i < held_.size();) {
      if (now + tolerance >= held_[i].until) {
        auto end = std::move(held_[i].end);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        end();
      } else {
        if (held_[i].every) held_[i].every();
        ++i;
      }
    }
  }

  // Lets go of everything still held, as at the end of a session.
  void endAll() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& h : held) h.end();
  }

  void clear() { held_.clear(); }
  bool empty() const { return held_.empty(); }

 private:
  struct Held {
    double until;
    std::function<void()> every;
    std::function<void()> end;
  };
  std::vector<Held> held_;
};

}  // namespace engine::content
