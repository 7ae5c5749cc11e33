#include "engine/render/particles.h"

#include <algorithm>

#include "engine/core/clock.h"

namespace engine::render {

void Particles::play() {
  if (playing_) return;
  if (!loop && time_ >= duration) time_ = 0;
  playing_ = true;
}

void Particles::stop() { playing_ = false; }

void Particles::rewind() { time_ = 0; }

void Particles::onEnable() {
  if (playOnAwake) {
    rewind();
    play();
  }
}

void Particles::onDisable() { stop(); }

void Particles::onUpdate() {
  if (!playing_) return;
  time_ += Time::deltaTime();
  // Sums of frame steps land a hair short of a round duration; do not spend a frame on it.
  if (time_ < duration - 1e-7) return;
  if (loop && duration > 0) {
    while (time_ >= duration - 1e-7) time_ -= duration;
    time_ = std::max(0.0, time_);
  } else {
    time_ = duration;
    playing_ = false;
  }
}

void Particles::describe(TypeBuilder<Particles>& t) {
  t.field("duration", &Particles::duration)
      .field("loop", &Particles::loop)
      .field("playOnAwake", &Particles::playOnAwake)
      .method("play", &Particles::play)
      .method("stop", &Particles::stop)
      .method("rewind", &Particles::rewind);
}

}  // namespace engine::render
