#include "engine/audio/mixer.h"

#include <algorithm>

#include "engine/audio/listener.h"
#include "engine/core/engine.h"

namespace engine::audio {

Mixer::Mixer() : backend_(std::make_unique<SilentBackend>()) {}

void Mixer::setBackend(std::unique_ptr<Backend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<SilentBackend>();
  hears_ = backend_->hears();
}

void Mixer::track(Source& source) {
  if (source.tracked_) return;
  source.tracked_ = true;
  sources_.emplace_back(&source);
}

void Mixer::afterLateUpdate() {
  // A hair of slack so frame steps that sum to a whole clip do not lose its last frame.
  pendingFrames_ += Engine::current().time().unscaledDeltaTime() * Clip::kSampleRate;
  // The count is never negative (the step is clamped to it), so truncating is its floor.
  auto frames = static_cast<std::size_t>(pendingFrames_ + 1e-6);
  pendingFrames_ = std::max(0.0, pendingFrames_ - static_cast<double>(frames));

  if (hears_) mix_.assign(frames, 0.0f);
  // One pass moves the sources on and drops those no longer playing, keeping the order of
  // the rest: nothing here runs game code that could add to the list.
  auto kept = sources_.begin();
  for (auto it = sources_.begin(); it != sources_.end(); ++it) {
    Source* s = it->get();
    if (s && s->playing_) {
      if (!s->clip)
        s->stop();
      else if (!paused_ || s->ignoreListenerPause)
        hears_ ? advance(*s, frames) : skip(*s, frames);
    }
    if (s && s->playing_) {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    } else if (s) {
      s->tracked_ = false;
    }
  }
  sources_.erase(kept, sources_.end());
  if (!hears_) return;
  for (float& sample : mix_) sample = std::clamp(sample, -1.0f, 1.0f);
  backend_->write(mix_);
}

void Mixer::advance(Source& s, std::size_t frames) {
  const std::vector<float>& samples = s.clip->samples();
  float volume = std::clamp(s.volume, 0.0f, 1.0f);
  std::size_t length = samples.size();
  for (std::size_t i = 0; i < frames; ++i) {
    if (s.position_ >= length) {
      if (!s.loop || length == 0) {
        s.playing_ = false;
        s.position_ = 0;
        return;
      }
      s.position_ = 0;
    }
    mix_[i] += samples[s.position_] * volume;
    ++s.position_;
  }
  // A one-shot that has just played its last frame is over now, not a frame later.
  if (!s.loop && s.position_ >= length) {
    s.playing_ = false;
    s.position_ = 0;
  }
}

void Mixer::skip(Source& s, std::size_t frames) {
  std::size_t length = s.clip->frameCount();
  if (frames == 0) {
    if (!s.loop && s.position_ >= length) {
      s.playing_ = false;
      s.position_ = 0;
    }
    return;
  }
  if (!s.loop || length == 0) {
    if (s.position_ + frames >= length) {
      s.playing_ = false;
      s.position_ = 0;
    } else {
      s.position_ += frames;
    }
    return;
  }
  // A loop wraps when it needs its next frame, so it may rest at its very end, as advance()
  // leaves it.
  s.position_ = (s.position_ + frames - 1) % length + 1;
}

void Listener::setPaused(bool paused) { Engine::current().system<Mixer>().setPaused(paused); }
bool Listener::paused() { return Engine::current().system<Mixer>().paused(); }

}  // namespace engine::audio
