#include "engine/audio/mixer.h"

#include <algorithm>

#include "engine/audio/listener.h"
#include "engine/core/engine.h"

namespace engine::audio {

Mixer::Mixer() : backend_(std::make_unique<SilentBackend>()) {}

void Mixer::setBackend(std::unique_ptr<Backend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<SilentBackend>();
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

  const bool hears = backend_->hears();
  if (hears) mix_.assign(frames, 0.0f);
  for (auto& ref : sources_) {
    Source* s = ref.get();
    if (!s || !s->playing_) continue;
    if (!s->clip) {
      s->stop();
      continue;
    }
    bool held = paused_ && !s->ignoreListenerPause;
    if (held) continue;
    if (hears)
      advance(*s, frames);
    else
      skip(*s, frames);
  }
  std::erase_if(sources_, [](const Ref<Source>& ref) {
    Source* s = ref.get();
    if (s && s->playing_) return false;
    if (s) s->tracked_ = false;
    return true;
  });
  if (!hears) return;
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
